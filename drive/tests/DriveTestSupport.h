#pragma once
// Shared fixture of the drive tests: a fresh simulated bus, a manual drive
// clock (pauses cost nothing and are recorded), a temporary folder with setup
// files, and a reader of the log lines written since the test began.

#include "drive/access/NTechnosoftClock.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "sim/drives/NTmlSimulation.h"
#include "nutils/param/NObserver.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/thread/NLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

// The log lines of one category written after construction, without their
// time stamps ("[ERR] source: message").
class LogTail {
public:
    explicit LogTail(int category) : mCategory(category)
    {
        NLog::GetInstance()->WriteAll();
        const std::string path = Path();
        mOffset = Read(path).size();
        mFile = FileId(path);
    }

    std::vector<std::string> Lines() const
    {
        const std::string text = Since();
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            const size_t tag = line.find('[');
            if (tag != std::string::npos && tag == 24)
                line = line.substr(tag);
            lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }
    // Lines holding the text.
    std::vector<std::string> Matching(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const auto& line : Lines())
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }
    size_t Count(const std::string& text) const { return Matching(text).size(); }
    // Lines equal to the text.
    size_t CountLine(const std::string& line) const
    {
        const auto lines = Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

private:
    // What was written since construction. The log starts a new file once
    // its file passes its size limit (the old one keeps its lines under the
    // name ending in 0); the lines of the old file past the offset come first.
    std::string Since() const
    {
        NLog::GetInstance()->WriteAll();
        const std::string path = Path();
        if (FileId(path) == mFile) {
            const std::string text = Read(path);
            return text.substr(std::min(mOffset, text.size()));
        }
        const std::string rotated = NLog::GetLogPath() + NLog::GetCategoryFileName(mCategory) + "0.log";
        const std::string before = FileId(rotated) == mFile ? Read(rotated) : std::string();
        return before.substr(std::min(mOffset, before.size())) + Read(path);
    }
    std::string Path() const { return NLog::GetInstance()->GetLogFileName(mCategory); }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::pair<dev_t, ino_t> FileId(const std::string& path)
    {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return {0, 0};
        return {info.st_dev, info.st_ino};
    }

    int mCategory;
    size_t mOffset = 0;
    std::pair<dev_t, ino_t> mFile{0, 0};
};

class DriveTest : public testing::Test {
protected:
    DriveTest() { Sim().Reset(); }
    ~DriveTest() override
    {
        mSystem.reset();
        Sim().Reset();
    }

    static NTmlSimulation& Sim() { return NTmlSimulation::Instance(); }

    // A setup file the simulated library accepts.
    std::string SetupFile(const std::string& name)
    {
        if (!mFolder.Exists(name))
            mFolder.WriteFile(name, "simulated setup of " + name);
        return mFolder / name;
    }
    NTechnosoftBoardSettings Settings(uint8_t id, const std::string& name)
    {
        return NTechnosoftBoardSettings(id, name, SetupFile(name + "_Axis.t.zip"));
    }
    static NTechnosoftCommunicationChannel UsbChannel()
    {
        return NTechnosoftCommunicationChannel("/dev/ttyACM2", 0, 0, 4, 115200);
    }

    // A drive system with the machine's three boards, opened for the calling
    // thread; the boards' settings get the axis conversions given.
    NTechnosoftMotionSystem& System()
    {
        if (!mSystem) {
            mSystem = std::make_unique<NTechnosoftMotionSystem>(UsbChannel());
            mSystem->AddBoard(Settings(3, "Y"));
            mSystem->AddBoard(Settings(4, "X"));
            mSystem->AddBoard(Settings(2, "C"));
            mSystem->InitCommunication();
        }
        return *mSystem;
    }
    NTechnosoftBoard& Board(const std::string& name) { return *System().GetBoard(name); }

    std::shared_ptr<NManualTechnosoftClock> mClock = std::make_shared<NManualTechnosoftClock>();
    NScopedTechnosoftClock mScopedClock{mClock};
    TempFolder mFolder;
    std::unique_ptr<NTechnosoftMotionSystem> mSystem;
};

namespace DriveTestHelpers {

// Counts the notifications it is sent.
class Counter : public NUtils::NObserver {
public:
    void UpdateObserver(NUtils::NObservable*, void*) override { ++mCount; }
    int mCount = 0;
};

} // namespace DriveTestHelpers

// Keys of an error and of its children, for compact comparisons.
inline std::string KeyOf(const NUtils::NWException& error)
{
    return error.GetErrorID().GetID().GetKey();
}

inline std::vector<std::string> ChildKeys(const NUtils::NWException& error)
{
    std::vector<std::string> keys;
    for (const auto& child : error.GetChildren())
        keys.push_back(KeyOf(child));
    return keys;
}

// Runs the call and returns the error it throws (fails the test when none).
template <typename Call>
NUtils::NWException ErrorOf(Call call)
{
    try {
        call();
    } catch (const NUtils::NWException& error) {
        return error;
    }
    ADD_FAILURE() << "no NWException was thrown";
    return NUtils::NWException();
}
