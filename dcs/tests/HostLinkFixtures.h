/*
 * Replaces the link's outside partners with objects whose behaviour a test sets and inspects.
 * FakeJob turns a packet into plain strings, while FakeLookup adds three frame records to the
 * packet it is given, declines, or throws. A packet completed by the lookup can then go to the
 * job, whose frame description shows whether the records arrived. The environment builder leaves
 * only the connection and init types to the test, and the folder and line reader serve tests that
 * work with files.
 */
#pragma once
// Stand-ins for the job and the lens databases, and the environment the host
// link tests start from (short time-outs, the edger's trace offers and labels).

#include "dcs/link/NDcsEnvironment.h"
#include "dcs/link/NDcsLinkSeams.h"
#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/NDcsParser.h"
#include "dcs/tests/DcsTestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "nutils/text/NWException.h"

namespace dcstest {

struct FakeJob : NDcsJobTarget {
    void Parse(const NDcsPacket& packet) override
    {
        parsed = true;
        // Only the record list starts afresh: a second packet without a JOB record leaves the
        // number of the first one in place, and the frame fields behave alike.
        records.clear();
        for (const auto& record : packet.GetRecords()) {
            records.push_back(record->ToString());
            const std::string label = record->GetLabel() ? record->GetLabel()->Get() : "";
            // A record without values counts as empty text, so value 0 is read only where there is
            // one.
            const std::string value = record->GetNumberOfValue() ? record->GetValue(0)->Get() : "";
            if (label == "JOB") number = value;
            if (label == "FMFR") maker = value;
            if (label == "FRAM") model = value;
            if (label == "EYESIZ") eyeSize = value;
        }
    }
    std::string GetNumber() const override { return number; }
    void SetNumber(const std::string& text) override { number = text; }
    // Before any frame record arrives this gives two spaces and a question mark, since only the
    // eye size has a default text.
    std::string GetFrameDescription() const override { return maker + " " + model + " " + eyeSize; }
    void SetMergedWithFrameFile(bool value) override { merged = value; }

    bool parsed = false;
    bool merged = false;
    std::string number;
    std::string maker, model, eyeSize = "?";
    std::vector<std::string> records;
};

// A database that knows the frame (adds its records), knows nothing, or fails.
struct FakeLookup : NDcsLensLookup {
    enum Mode { Knows, Unknown, Throws };
    explicit FakeLookup(Mode m) : mode(m) {}
    bool LoadInfo(NDcsPacket& packet) override
    {
        // Counted before the mode is looked at, so calls that decline or throw count too.
        ++calls;
        if (mode == Throws) throw NUtils::NWException("database broken");
        if (mode == Unknown) return false;
        for (const char* text : {"FMFR=ACME", "FRAM=Air", "EYESIZ=52"}) {
            packet.addRecord(std::make_unique<NDcsRecord>(text));
        }
        return true;
    }
    Mode mode;
    int calls = 0;
};

inline NDcsEnvironment HostEnvironment(int connectionType, int initType)
{
    NDcsEnvironment e;
    e.mRequestDelay = 0;
    e.mResponseTimeout = 400;
    e.mDataTimeout = 400;
    e.mConnectionType = connectionType;
    e.mINitType = initType;
    e.mRollType = 0;
    e.mAddress = "127.0.0.1";
    e.mDeviceType = "EDG";
    e.mVendor = "ZRV";
    // Makes six offers: 400 and 800 points, each with the three spacings, all in format 1 for side
    // B.
    for (std::uint32_t points : {400u, 800u}) {
        for (char spacing : {'E', 'U', 'C'}) {
            e.AddTrcfmt(1, points, spacing, 'B');
        }
    }
    e.AddDef(NDcsParser::EdgerDefRecords());
    return e;
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : mPath(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
    {
        // The name is unique per process, not per object: a second object of the same name would
        // empty the folder of the first.
        std::filesystem::remove_all(mPath);
        std::filesystem::create_directories(mPath / "temp");
    }
    ~TempFolder() { std::filesystem::remove_all(mPath); }
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

} // namespace dcstest
