// The frame's DBL as every reader of a job takes it: the job's own parameter,
// a host's packet, a local DCS job file and the tray's saved job file. Labs
// write the whole millimetres with decimals ("20.00", "18.5"); every reader
// takes them rounded, halves away from zero, and refuses the same texts.

#include "dcs/link/NDcsConnectionToLocalFile.h"
#include "dcs/link/NDcsJobLink.h"
#include "dcs/protocol/NDcsPacket.h"
#include "job/tray/NTray.h"
#include "nutils/system/NCommandRunner.h"

#include "HostLinkFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dcstest;

namespace {

struct Dbl {
    int value;
    bool valid;
    bool operator==(const Dbl& other) const { return value == other.value && valid == other.valid; }
};

std::ostream& operator<<(std::ostream& out, const Dbl& dbl)
{
    return out << dbl.value << (dbl.valid ? " (valid)" : " (not valid)");
}

Dbl Of(const NJob::NTray& tray) { return {tray.Frame.DBL.GetValue(), tray.Frame.DBL.IsValid()}; }

void PutText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct Path {
    const char* name;
    std::function<Dbl(const std::string&)> read; // the DBL a fresh job gets from the text
};

std::vector<Path> Paths(const std::filesystem::path& folder)
{
    return {
        {"the job's parameter",
         [](const std::string& text) {
             NJob::NTray tray;
             tray.Frame.DBL.SetValueAsString(text);
             return Of(tray);
         }},
        {"a host's packet",
         [](const std::string& text) {
             NJob::NTray tray;
             NDcsPacket packet("JOB=D1\r\nDO=B\r\nDBL=" + text + "\r\n");
             packet.Parse(&tray, nullptr);
             return Of(tray);
         }},
        {"a local DCS job file",
         [folder](const std::string& text) {
             PutText(folder / "jobs" / "D1.job", "JOB=D1\r\nDO=B\r\nDBL=" + text + "\r\n");
             NDcsEnvironment environment;
             environment.mConnectionType = 1;
             environment.mJobFolder = (folder / "jobs").string();
             environment.mJobExtension = "job";
             NDcsConnectionToLocalFile session(environment);
             session.SetWorkingFolder(folder.string());
             NJob::NTray tray;
             NDcsTrayTarget target(tray, nullptr);
             session.DownloadJob("D1", target, nullptr, nullptr);
             return Of(tray);
         }},
        {"the tray's job file",
         [folder](const std::string& text) {
             const std::string path = (folder / "D1.xml").string();
             {
                 NJob::NTray saved;
                 saved.Number.SetValue("D1");
                 saved.Frame.DBL = 33;
                 EXPECT_TRUE(saved.SaveToXml(path));
             }
             std::string xml;
             {
                 std::ifstream in(path, std::ios::binary);
                 xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
             }
             // The saved DBL's text replaced by the case's.
             const std::size_t open = xml.find("<DBL ");
             const std::size_t value = xml.find('>', open) + 1;
             EXPECT_NE(open, std::string::npos);
             EXPECT_EQ(xml.compare(value, 9, "33</DBL>\n"), 0) << xml.substr(open, 60);
             xml.replace(value, 2, text);
             PutText(path, xml);
             NJob::NTray tray;
             try {
                 tray.ReadFromXml(path);
             } catch (const NUtils::NWException& e) {
                 ADD_FAILURE() << e.GetText().Str();
             }
             return Of(tray);
         }},
    };
}

} // namespace

TEST(NDcsDblPaths, EveryReaderTakesTheLabsDecimalsRoundedAndRefusesTheSameTexts)
{
    NUtils::NScopedCommandRunner commands{std::make_shared<NUtils::NFakeCommandRunner>()};
    TempFolder folder("dcs_dbl_paths");
    const Dbl refused{0, true}; // a fresh job's DBL, as before the text
    struct Case {
        const char* text;
        Dbl expected;
    };
    const Case cases[] = {
        {"20.00", {20, true}},  {"18.5", {19, true}},   {"17.49", {17, true}}, {"20", {20, true}},
        {"40.4", {40, true}},   {"0.5", {1, true}},     {"abc", refused},      {"1e400", refused},
        {"nan", refused},       {"inf", refused},       {"1e10", refused},     {"20.0.0", refused},
    };
    for (const Path& path : Paths(folder.Path())) {
        SCOPED_TRACE(path.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(path.read(c.text), c.expected);
        }
        // Outside DBL's range, a decimal text goes as the whole number it
        // rounds to (halves away from zero) goes on the same reader; never
        // a usable DBL.
        for (const auto& [text, whole] : {std::pair{"-1.5", "-2"}, std::pair{"40.5", "41"}}) {
            SCOPED_TRACE(text);
            const Dbl got = path.read(text);
            EXPECT_EQ(got, path.read(whole));
            EXPECT_FALSE(got.valid && (got.value < 0 || got.value > 40)) << got;
        }
    }
}
