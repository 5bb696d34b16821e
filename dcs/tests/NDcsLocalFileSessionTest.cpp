// Local job files: finding the file by job number, the CRC check, the temp
// copies and completion from the lens databases.

#include "dcs/link/NDcsConnectionToLocalFile.h"

#include "HostLinkFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace dcstest;

namespace {

NDcsEnvironment FileEnvironment(const std::filesystem::path& folder, const std::string& jobs, const std::string& ext)
{
    NDcsEnvironment e;
    e.mConnectionType = 1;
    e.mJobFolder = (folder / jobs).string();
    e.mJobExtension = ext;
    return e;
}

void PutFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string JobText(const char* number)
{
    NDcsPacket p;
    p.addRecord(std::make_unique<NDcsRecord>(std::string("JOB=") + number));
    p.addRecord(std::make_unique<NDcsRecord>("LTYPE=SV"));
    return p.toBinary(true);
}

} // namespace

TEST(DcsLocalFileSession, FindsTheJobFile)
{
    struct Case {
        const char* name;
        std::vector<std::string> files; // in the job folder
        const char* number;
        const char* folderSuffix;       // appended to the job folder
        const char* extension;
        const char* expected;           // file name found; nullptr: none
    };
    const Case cases[] = {
        {"direct", {"4711.job", "004711.job"}, "4711", "", "job", "4711.job"},
        {"00 prefix, other case", {"004711.JOB"}, "4711", "", "job", "004711.JOB"},
        {"lower-case name", {"ab12.job"}, "AB12", "", "job", "ab12.job"},
        {"exact case first", {"AB12.job", "ab12.job"}, "AB12", "", "job", "AB12.job"},
        {"folder slash and dotted extension", {"4711.job"}, "4711", "/", ".job", "4711.job"},
        {"missing", {"4712.job"}, "4711", "", "job", nullptr},
        {"path out of the folder", {"4711.job"}, "../jobs/4711", "", "job", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("dcs_local_find");
        for (const auto& file : c.files) {
            PutFile(folder.Path() / "jobs" / file, JobText("1"));
        }
        auto environment = FileEnvironment(folder.Path(), "jobs", c.extension);
        environment.mJobFolder += c.folderSuffix;
        NDcsConnectionToLocalFile session(environment);
        try {
            const std::string found = session.FindJobFile(c.number);
            ASSERT_NE(c.expected, nullptr) << found;
            EXPECT_EQ(found, (folder.Path() / "jobs" / c.expected).string());
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(c.expected, nullptr);
            EXPECT_EQ(KeyOf(e), "ERR_NO_LOCAL_FILE");
        }
    }
}

TEST(DcsLocalFileSession, DownloadsCompletesAndKeepsCopies)
{
    TempFolder folder("dcs_local_download");
    const std::string text = JobText("4711");
    PutFile(folder.Path() / "jobs" / "4711.job", text);
    NDcsConnectionToLocalFile session(FileEnvironment(folder.Path(), "jobs", "job"));
    session.SetWorkingFolder(folder.Path().string());
    FakeJob job;
    FakeLookup frames(FakeLookup::Knows);
    session.DownloadJob("4711", job, &frames, nullptr);

    EXPECT_EQ(job.number, "4711 (ACME Air 52)");
    EXPECT_TRUE(job.merged);
    EXPECT_EQ(ReadFile(folder.Path() / "temp" / "LastJobDownload.job"), text);
    EXPECT_EQ(ReadLines(folder.Path() / "temp" / "LastJob.job"),
              (std::vector<std::string>{"JOB=4711", "LTYPE=SV", "FMFR=ACME", "FRAM=Air", "EYESIZ=52"}));

    // The same file again, without databases: nothing added, nothing merged.
    FakeJob plain;
    session.DownloadJob("4711", plain, nullptr, nullptr);
    EXPECT_EQ(plain.number, "4711");
    EXPECT_FALSE(plain.merged);
}

TEST(DcsLocalFileSession, FileWithoutCrcPassesAndWrongCrcFails)
{
    TempFolder folder("dcs_local_crc");
    PutFile(folder.Path() / "jobs" / "1.job", "JOB=1\r\nLTYPE=SV\r\n");
    std::string bad = JobText("2");
    bad.insert(bad.find("LTYPE"), "X");
    PutFile(folder.Path() / "jobs" / "2.job", bad);
    NDcsConnectionToLocalFile session(FileEnvironment(folder.Path(), "jobs", "job"));
    session.SetWorkingFolder(folder.Path().string());

    FakeJob plain;
    session.DownloadJob("1", plain, nullptr, nullptr);
    EXPECT_TRUE(plain.parsed);
    std::filesystem::remove(folder.Path() / "temp" / "LastJobDownload.job");
    std::filesystem::remove(folder.Path() / "temp" / "LastJob.job");

    FakeJob damaged;
    try {
        session.DownloadJob("2", damaged, nullptr, nullptr);
        FAIL() << "a file with a wrong CRC was accepted";
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetText().Str(), "Received CRC does not match calcualated CRC");
    }
    EXPECT_FALSE(damaged.parsed);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "temp" / "LastJobDownload.job"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "temp" / "LastJob.job"));
}

TEST(DcsIdentityRecords, InterfaceAndDefinitionLines)
{
    auto lines = [](const NDcsPacket& p) {
        std::vector<std::string> out;
        for (const auto& r : p.GetRecords()) out.push_back(r->ToString());
        return out;
    };
    NDcsEnvironment one;
    one.AddTrcfmt(2, 800, 'U', 'B');
    one.AddDef("X");
    NDcsConnectionToLocalFile a(one);
    NDcsPacket p1;
    a.AddInterfaceRecords(p1);
    a.AddDefinitionRecords(p1);
    EXPECT_EQ(lines(p1), (std::vector<std::string>{"TRCFMT=2;800;U;B", "DRLFMT=C", "DRLFMT=E", "DRLFMT=B",
                                                   "DEF=FIRSTREQ", "D=X", "ENDDEF=FIRSTREQ"}));

    NDcsConnectionToLocalFile empty{NDcsEnvironment()};
    NDcsPacket p2;
    empty.AddInterfaceRecords(p2);
    empty.AddDefinitionRecords(p2);
    EXPECT_EQ(lines(p2), (std::vector<std::string>{"DRLFMT=C", "DRLFMT=E", "DRLFMT=B", "DEF=FIRSTREQ",
                                                   "ENDDEF=FIRSTREQ"}));

    // A line that reaches exactly 70 characters takes one more label.
    NDcsEnvironment edge;
    edge.AddDef(std::string(68, 'A')); // "D=" + 68 = 70
    edge.AddDef("B");
    edge.AddDef("C");
    NDcsConnectionToLocalFile b(edge);
    NDcsPacket p3;
    b.AddDefinitionRecords(p3);
    EXPECT_EQ(lines(p3), (std::vector<std::string>{"DEF=FIRSTREQ", "D=" + std::string(68, 'A') + ";B", "D=C",
                                                   "ENDDEF=FIRSTREQ"}));
}

TEST(DcsLeadingZeros, StrippedOnlyWhenTheOptionAsks)
{
    struct Probe : NDcsConnection {
        explicit Probe(NDcsLinkOptions* o) : NDcsConnection(NDcsEnvironment(), o, DCS_CONN_HOST, "probe") {}
    };
    NDcsLinkOptions on;
    on.mStripLeadingZeros = true;
    NDcsLinkOptions off;
    Probe stripping(&on), keeping(&off), none(nullptr);
    EXPECT_EQ(stripping.StripLeadingZeros("000123"), "123");
    EXPECT_EQ(stripping.StripLeadingZeros("000"), "");
    EXPECT_EQ(keeping.StripLeadingZeros("000123"), "000123");
    EXPECT_EQ(none.StripLeadingZeros("007"), "007");
}
