#pragma once
// Shared helpers of the machine-core tests: a private setup folder with a
// machine.xml of the test's choice, a part whose updates the test steers, and
// a clock the test moves.

#include "machine/part/NPart.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/thread/NLog.h"

#include "../part/PartTestSupport.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace CoreTest {

// A working folder with setup/ as the setup system's folder for the test,
// and a fake command runner (nothing the machine runs really runs).
class MachineFolder : public WorkingFolder {
public:
    MachineFolder()
        : mRunner(std::make_shared<NUtils::NFakeCommandRunner>()), mScopedRunner(mRunner),
          mPrevious(NSetupSystem::GetPath())
    {
        std::filesystem::create_directories(Path() / "setup");
        NSetupSystem::SetPath(Path().string() + "/setup/");
    }
    ~MachineFolder() { NSetupSystem::SetPath(mPrevious); }

    // machine.xml's hardware group with these values (others missing).
    void WriteMachineXml(const std::map<std::string, std::string>& values) const
    {
        std::ostringstream xml;
        xml << "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n";
        for (const auto& [key, value] : values)
            xml << "<" << key << " valid=\"yes\" empty=\"no\">" << value << "</" << key << ">\n";
        xml << "</hardware>\n</root>\n";
        WriteFile("setup/machine.xml", xml.str());
    }
    // A real machine whose I/O parts are all absent but the ones given.
    void WriteRealMachine(const std::map<std::string, std::string>& revisions) const
    {
        std::map<std::string, std::string> values{{"SimulationMode", "false"}, {"OperatorDoor_Rev", "B"},
                                                  {"LensClamp_Rev", "B"},      {"Spindle_Rev", "B"},
                                                  {"Probe_Rev", "B"},          {"Mister_Rev", "B"},
                                                  {"Vacuum_Rev", "B"},         {"Safety_Rev", "B"},
                                                  {"DrillRevision", "B"}};
        for (const auto& [key, value] : revisions)
            values[key] = value;
        WriteMachineXml(values);
    }

    NUtils::NFakeCommandRunner& Runner() { return *mRunner; }

private:
    std::shared_ptr<NUtils::NFakeCommandRunner> mRunner;
    NUtils::NScopedCommandRunner mScopedRunner;
    std::string mPrevious;
};

// A clock the test sets; parts may move it while they update.
struct FakeClock {
    std::atomic<uint64_t> now{1000};
    std::function<uint64_t()> Source()
    {
        return [this] { return now.load(); };
    }
};

class UpdatePart : public TestPart {
public:
    explicit UpdatePart(const std::string& uid) : TestPart(uid) {}
    bool SlowUpdate(bool running) override
    {
        ++slow;
        lastRunning = running;
        if (onSlow)
            onSlow();
        if (slowThrows)
            throw NUtils::NWException("slow update failed");
        return slowResult;
    }
    void FastUpdate(bool) override
    {
        ++fast;
        if (fastThrows)
            throw NUtils::NWException("fast update failed");
    }
    std::atomic<int> slow{0};
    std::atomic<int> fast{0};
    std::atomic<bool> slowResult{true};
    std::atomic<bool> slowThrows{false};
    std::atomic<bool> fastThrows{false};
    std::atomic<bool> lastRunning{false};
    std::function<void()> onSlow;
};

// Everything the log wrote to a category's file so far.
inline std::string ReadLog(int category)
{
    NLog::GetInstance()->WriteAll();
    std::ifstream in(NLog::GetInstance()->GetLogFileName(category));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The captured output of an apt command, from the test data.
inline std::string Captured(const std::string& name)
{
    std::ifstream in(std::string(ARVEX_TEST_DATA) + "/apt/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

} // namespace CoreTest
