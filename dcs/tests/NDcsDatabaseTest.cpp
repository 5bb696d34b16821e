// Lens databases: saving, loading and merging with each kind's labels, the
// naming rule, loose files, the refresh thread, refused names, the tree's
// lists, renames, deletes, export, and use from several threads.

#include "dcs/lensdb/NDcsLensDatabases.h"
#include "dcs/tests/DcsTestSupport.h"

#include "LensDbFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "nutils/param/NListParam.h"
#include "nutils/param/NObserver.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/text/NWException.h"

using dcstest::KeyOf;

namespace {

// Builds a packet with one record per line, in the given order. Lines turns the records back into
// text in packet order, so a test can check both the content and the place of a record after a
// load.
NDcsPacket Packet(const std::vector<std::string>& lines)
{
    NDcsPacket packet;
    for (const auto& line : lines) {
        packet.addRecord(std::make_unique<NDcsRecord>(line));
    }
    return packet;
}

std::vector<std::string> Lines(const NDcsPacket& packet)
{
    std::vector<std::string> lines;
    for (const auto& record : packet.GetRecords()) {
        lines.push_back(record->ToString());
    }
    return lines;
}

std::vector<std::string> ListLabels(const NUtils::NListParam& list)
{
    std::vector<std::string> labels;
    for (unsigned i = 0; i < list.GetItemCount(); ++i) {
        labels.push_back(list.GetListItem(static_cast<int>(i))->GetLabel());
    }
    return labels;
}

std::vector<int> Ids(const NUtils::NListParam& list)
{
    std::vector<int> ids;
    for (unsigned i = 0; i < list.GetItemCount(); ++i) {
        ids.push_back(list.GetListItem(static_cast<int>(i))->GetId());
    }
    return ids;
}

// The quotes around Alpha stay in the written record but do not get into the folder and file
// names. _PRIV and DBL show which kinds of database leave them out.
const std::vector<std::string> kFrameJob = {
    "REQ=EDG", "FMFR=\"Alpha\"", "FRAM=A1", "EYESIZ=52", "HBOX=50;50", "TRCFMT=1;400;E;R;F", "_PRIV=1", "DBL=18"};

// Counts notifications and ignores their arguments. It is registered by plain pointer, so it has
// to be removed again before it goes out of scope.
class Counter : public NUtils::NObserver {
public:
    void UpdateObserver(NUtils::NObservable*, void*) override { ++mCount; }
    int mCount = 0;
};

} // namespace

using LensDb = LensDbFixture;

TEST_F(LensDb, SaveNamesTheFileAndWritesTheKindsLabels)
{
    // The second argument limits the number of files the database will work with; 10000 is far
    // above what these tests write.
    NDcsFrameDatabase frames("frames", 10000);
    NDcsDrillDatabase drill("drill", 10000);
    NDcsChemistrieDatabase chem("chemistrie", 10000);

    const NDcsPacket job = Packet(kFrameJob);
    EXPECT_TRUE(frames.SaveInfo(job, false, false));
    // The path is the manufacturer folder, then manufacturer, model, eye size and the word Eye,
    // with an extension for the kind. REQ=EDG is written as REQ=FRM. This three-argument call
    // leaves out _PRIV and DBL, whereas the two-argument SaveInfo in the next test does write DBL.
    EXPECT_EQ(ReadFile("frames/Alpha/Alpha A1 52 Eye.frame"),
              "REQ=FRM\nFMFR=\"Alpha\"\nFRAM=A1\nEYESIZ=52\nHBOX=50;50\nTRCFMT=1;400;E;R;F\n");
    EXPECT_TRUE(drill.SaveInfo(job, false));
    // Drill files keep a short set of labels, so HBOX, TRCFMT, _PRIV and DBL are dropped here,
    // while the chemistry file below keeps every record of the job.
    EXPECT_EQ(ReadFile("drill/Alpha/Alpha A1 52 Eye.drill"), "REQ=FRM\nFMFR=\"Alpha\"\nFRAM=A1\nEYESIZ=52\n");
    EXPECT_TRUE(chem.SaveInfo(job, false));
    EXPECT_EQ(ReadFile("chemistrie/Alpha/Alpha A1 52 Eye.chem"),
              "REQ=FRM\nFMFR=\"Alpha\"\nFRAM=A1\nEYESIZ=52\nHBOX=50;50\nTRCFMT=1;400;E;R;F\n_PRIV=1\nDBL=18\n");
    // The caller's packet is never changed.
    EXPECT_EQ(Lines(job).front(), "REQ=EDG");

    // "*" with other labels is an ordinary set.
    EXPECT_TRUE(frames.NDcsDatabase::SaveInfo(Packet({"FMFR=Beta", "FRAM=B", "EYESIZ=1", "DBL=2"}), {"*", "FMFR"},
                                              false));
    // The file name uses FRAM and EYESIZ from the packet, although the label set lets just FMFR
    // into the file.
    EXPECT_EQ(ReadFile("frames/Beta/Beta B 1 Eye.frame"), "FMFR=Beta\n");
}

TEST_F(LensDb, OverwriteMissingInfoAndTheLockAfterAFailure)
{
    NDcsFrameDatabase frames("frames", 10000);
    EXPECT_TRUE(frames.SaveInfo(Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=52", "DBL=1"}), false));
    // Without overwrite an existing file makes SaveInfo return false and keeps DBL=1. This is an
    // ordinary result and not an exception.
    EXPECT_FALSE(frames.SaveInfo(Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=52", "DBL=2"}), false));
    EXPECT_EQ(ReadFile("frames/Alpha/Alpha A1 52 Eye.frame"), "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nDBL=1\n");
    EXPECT_TRUE(frames.SaveInfo(Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=52", "DBL=3"}), true));
    EXPECT_EQ(ReadFile("frames/Alpha/Alpha A1 52 Eye.frame"), "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nDBL=3\n");

    // Manufacturer, model and eye size are all needed to build the file name. The cases lack the
    // eye size, hold a quoted empty manufacturer, and lack the manufacturer altogether.
    for (const auto& lines : std::vector<std::vector<std::string>>{
             {"FMFR=Alpha", "FRAM=A1"}, {"FMFR=\"\"", "FRAM=A1", "EYESIZ=52"}, {"FRAM=A1", "EYESIZ=52"}}) {
        NDcsPacket packet = Packet(lines);
        try {
            frames.SaveInfo(packet, true);
            ADD_FAILURE() << "saved without frame information";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), "ERR_FRAME_INFO_MISSING");
        }
        EXPECT_THROW(frames.LoadInfo(&packet), NUtils::NWException);
    }
    // The lock is free again.
    EXPECT_TRUE(frames.SaveInfo(Packet({"FMFR=Alpha", "FRAM=A2", "EYESIZ=50"}), false));
}

TEST_F(LensDb, NamesThatWouldLeaveTheFolderAreRefused)
{
    NDcsFrameDatabase frames("frames", 10000);
    WriteFile("outside.txt", "keep");
    // The three values become parts of a path, so a separator, a leading dot or a control
    // character is refused. FRAM=x/../../../outside, for one, would climb out of frames into the
    // folder above it.
    for (const auto& lines : std::vector<std::vector<std::string>>{
             {"FMFR=..", "FRAM=A1", "EYESIZ=52"},
             {"FMFR=a/../..", "FRAM=A1", "EYESIZ=52"},
             {"FMFR=Alpha", "FRAM=x/../../../outside", "EYESIZ=52"},
             {"FMFR=/tmp", "FRAM=A1", "EYESIZ=52"},
             {"FMFR=Alpha", "FRAM=A1", "EYESIZ=5\\2"},
             {"FMFR=.hidden", "FRAM=A1", "EYESIZ=52"},
             {"FMFR=Al\tpha", "FRAM=A1", "EYESIZ=52"}}) {
        try {
            frames.SaveInfo(Packet(lines), true);
            ADD_FAILURE() << lines[0] << " " << lines[1] << " " << lines[2];
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), "ERR_INVALID_NAME");
        }
    }
    // No file may be left behind, not even a temporary one, so the names have to be checked before
    // any writing begins.
    EXPECT_EQ(Tree("frames"), std::vector<std::string>{});
    EXPECT_EQ(ReadFile("outside.txt"), "keep");
    EXPECT_TRUE(NDcsDatabase::IsSafeName("Alpha A1 52"));
    EXPECT_FALSE(NDcsDatabase::IsSafeName(""));
}

// A save never writes through a link: not through a manufacturer folder that
// is one (wherever it leads, inside the database or out), nor through the
// file itself, nor through the temporary file beside it. The names are
// checked as text below the database folder, so any link there is refused.
TEST_F(LensDb, SavesNeverWriteThroughALink)
{
    namespace fs = std::filesystem;
    WriteFile("outside/kept.txt", "kept");
    // The link targets are absolute, because a relative target would be resolved from the folder
    // that holds the link and not from the working folder.
    const fs::path outside = fs::absolute("outside");
    NDcsFrameDatabase frames("frames", 10000);
    // This save creates frames/Alpha, which the links below need as a parent folder and as a
    // target.
    ASSERT_TRUE(frames.SaveInfo(Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=52"}), false));
    fs::create_directory_symlink(outside, "frames/Out");
    fs::create_directory_symlink(fs::absolute("frames/Alpha"), "frames/Inner");
    fs::create_symlink(outside / "kept.txt", "frames/Alpha/Alpha L1 52 Eye.frame");

    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool overwrite;
    };
    // In the last case a link throws where a plain existing file would make SaveInfo return false,
    // so a caller cannot mistake it for a file that is merely there already.
    for (const Case& c : std::vector<Case>{
             {"manufacturer folder a link out", {"FMFR=Out", "FRAM=A1", "EYESIZ=52"}, true},
             {"manufacturer folder a link in", {"FMFR=Inner", "FRAM=A1", "EYESIZ=52"}, true},
             {"file a link, overwrite", {"FMFR=Alpha", "FRAM=L1", "EYESIZ=52"}, true},
             {"file a link", {"FMFR=Alpha", "FRAM=L1", "EYESIZ=52"}, false}}) {
        try {
            frames.SaveInfo(Packet(c.lines), c.overwrite);
            ADD_FAILURE() << c.what << ": saved";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), "ERR_INVALID_NAME") << c.what;
        }
        EXPECT_EQ(Tree("outside"), std::vector<std::string>{"kept.txt"}) << c.what;
        EXPECT_EQ(ReadFile("outside/kept.txt"), "kept") << c.what;
    }
    // Inner points to frames/Alpha, so a save that followed the link would have put its file here.
    EXPECT_FALSE(Exists("frames/Alpha/Inner A1 52 Eye.frame"));
    EXPECT_TRUE(fs::is_symlink("frames/Alpha/Alpha L1 52 Eye.frame"));

    // The temporary name is a link out, or a half file left by a write
    // that was cut short: the save makes its temporary file anew.
    fs::create_symlink(outside / "kept.txt", "frames/Alpha/Alpha A2 52 Eye.frame.tmp~");
    WriteFile("frames/Alpha/Alpha A1 52 Eye.frame.tmp~", "FMFR=Al");
    // Opening the temporary name as it stands would write through the link into outside/kept.txt.
    // Whatever bears that name has to be removed first, and the stale text FMFR=Al must not get
    // into the result either.
    EXPECT_TRUE(frames.SaveInfo(Packet({"FMFR=Alpha", "FRAM=A2", "EYESIZ=52"}), false));
    EXPECT_TRUE(frames.SaveInfo(Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=52", "DBL=4"}), true));
    EXPECT_EQ(ReadFile("outside/kept.txt"), "kept");
    EXPECT_EQ(ReadFile("frames/Alpha/Alpha A2 52 Eye.frame"), "FMFR=Alpha\nFRAM=A2\nEYESIZ=52\n");
    EXPECT_EQ(ReadFile("frames/Alpha/Alpha A1 52 Eye.frame"), "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nDBL=4\n");
    EXPECT_FALSE(Exists("frames/Alpha/Alpha A1 52 Eye.frame.tmp~"));
    // is_symlink is also false for a name that does not exist, so this holds whether the temporary
    // name is gone or is a plain file.
    EXPECT_FALSE(fs::is_symlink("frames/Alpha/Alpha A2 52 Eye.frame.tmp~"));
}

// What cannot be written leaves what was there: a folder in the place of
// the file, a plain file in the place of the manufacturer folder.
TEST_F(LensDb, AWriteThatCannotCompleteKeepsWhatWasThere)
{
    NDcsFrameDatabase frames("frames", 10000);
    // The inner file makes the folder non-empty and lets the Tree check below show that its
    // contents survived. The saves use overwrite, so the exception comes from the write and not
    // from the name being taken.
    WriteFile("frames/Alpha/Alpha A1 52 Eye.frame/inner.txt", "inner");
    WriteFile("frames/Beta", "not a folder");
    for (const auto& lines : std::vector<std::vector<std::string>>{{"FMFR=Alpha", "FRAM=A1", "EYESIZ=52"},
                                                                    {"FMFR=Beta", "FRAM=B1", "EYESIZ=50"}}) {
        try {
            frames.SaveInfo(Packet(lines), true);
            ADD_FAILURE() << lines[0] << ": saved";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), "ERR_WRITE_FAILED") << lines[0];
        }
    }
    EXPECT_EQ(Tree("frames"), (std::vector<std::string>{"Alpha/Alpha A1 52 Eye.frame/inner.txt", "Beta"}));
    EXPECT_EQ(ReadFile("frames/Beta"), "not a folder");
}

TEST(LensDbPaths, RelativePathsBelowTheFolderByTheirText)
{
    // The rule looks at the text alone: a/../b would resolve to a place below the folder but is
    // refused for its ".." part. Empty parts, as in a//b and a/, are refused too, while "..." is
    // an ordinary name. The two NUL cases pass their length, because a string made from the bare
    // literal would stop at the NUL and become "a", which is accepted.
    for (const auto& [path, below] : std::vector<std::pair<std::string, bool>>{
             {"Alpha/Alpha A1 52 Eye.drill", true},
             {"a", true},
             {"...", true},
             {"a b/c.d", true},
             {"", false},
             {"/etc/passwd", false},
             {"a//b", false},
             {"a/", false},
             {".", false},
             {"..", false},
             {"a/..", false},
             {"a/../b", false},
             {"./a", false},
             {std::string("a\0/../b", 7), false},
             {std::string("a\0b", 3), false}}) {
        EXPECT_EQ(NDcsDBFolder::IsLexicallyBelow(path), below) << path;
    }
}

TEST_F(LensDb, LoadMergesStoredRecordsOfTheKindsLabels)
{
    WriteFile("frames/Alpha/Alpha A1 52 Eye.frame", "REQ=FRM\nFMFR=Alpha\nFRAM=A1\nEYESIZ=52\nHBOX=51\nFED=\nXYZ=7\n");
    WriteFile("drill/Alpha/Alpha A1 52 Eye.drill",
              "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nTRCFMT=1;400;E;R;F\nHBOX=51\nDRILLE=R;C;1;2;1;1;2;0;1;F;0;;;;;;0\n");
    NDcsFrameDatabase frames("frames", 10000);
    NDcsDrillDatabase drill("drill", 10000);

    NDcsPacket job = Packet({"JOB=7", "FMFR=alpha", "FRAM=a1", "EYESIZ=52", "HBOX=40", "FED=3"});
    // A load searches the tree that a refresh has built, so a file that is already on disk is not
    // found yet.
    EXPECT_FALSE(frames.LoadInfo(&job)) << "nothing before the first refresh";
    frames.RefreshDataBaseContents();
    drill.RefreshDataBaseContents();

    // Names are matched without regard to case, so alpha and a1 find Alpha and A1. Job records
    // whose label is merged are removed and the stored ones appended in file order: HBOX=40 gives
    // way to HBOX=51, while FED=3 stays because the stored FED is empty.
    ASSERT_TRUE(frames.LoadInfo(&job));
    // A stored record without a value is never merged; every other stored record is.
    EXPECT_EQ(Lines(job), (std::vector<std::string>{"JOB=7", "FED=3", "REQ=FRM", "FMFR=Alpha", "FRAM=A1",
                                                    "EYESIZ=52", "HBOX=51", "XYZ=7"}));
    // A successful frame load also writes what it merged to this file, without the job's own JOB
    // and FED records.
    EXPECT_EQ(ReadFile("temp/LastFrame.frame"), "REQ=FRM\nFMFR=Alpha\nFRAM=A1\nEYESIZ=52\nHBOX=51\nXYZ=7\n");

    NDcsPacket drillJob = Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=52", "HBOX=40"});
    ASSERT_TRUE(drill.LoadInfo(&drillJob));
    // The drill kind merges its own labels alone. The stored TRCFMT and HBOX are passed over, so
    // HBOX=40 survives from the job and stands in front of the appended records.
    EXPECT_EQ(Lines(drillJob), (std::vector<std::string>{"HBOX=40", "FMFR=Alpha", "FRAM=A1", "EYESIZ=52",
                                                         "DRILLE=R;C;1;2;1;1;2;0;1;F;0;;;;;;0"}));

    NDcsPacket unknown = Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=54"});
    EXPECT_FALSE(frames.LoadInfo(&unknown));
    // A load that finds nothing leaves the packet as it was.
    EXPECT_EQ(unknown.GetNumberOfRecords(), 3u);
}

TEST_F(LensDb, LoadWithASetMatchingNothingAndTheChemistryFallback)
{
    // The file name says Alpha A1 52, but the records inside have no values for these labels. The
    // search goes by the records, so the name alone does not produce a match.
    WriteFile("drill/Alpha/Alpha A1 52 Eye.drill", "HBOX=51\nFMFR=\nFRAM=\nEYESIZ=\n");
    WriteFile("chemistrie/Alpha/Alpha A1 52 Eye.chem", "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nLMATID=70\n");
    WriteFile("frames/Alpha/Alpha A1 52 Eye.frame", "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\n");
    NDcsDrillDatabase drill("drill", 10000);
    NDcsChemistrieDatabase chem("chemistrie", 10000);
    NDcsFrameDatabase frames("frames", 10000);
    drill.RefreshDataBaseContents();
    chem.RefreshDataBaseContents();
    frames.RefreshDataBaseContents();

    // The drill file holds no FRAM line with the model: nothing is found.
    NDcsPacket job = Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=52"});
    EXPECT_FALSE(drill.LoadInfo(&job));
    EXPECT_EQ(job.GetNumberOfRecords(), 3u);

    // Chemistry data of the model serve any eye size; frame data do not.
    NDcsPacket other = Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=49"});
    EXPECT_TRUE(chem.LoadInfo(&other));
    EXPECT_EQ(Lines(other).back(), "LMATID=70");
    NDcsPacket frame = Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=49"});
    EXPECT_FALSE(frames.LoadInfo(&frame));
}

TEST_F(LensDb, LooseFilesAreSweptIntoManufacturerFolders)
{
    // The first word of a loose file's name becomes its folder, and both folder and file end up in
    // lower case. abc.frame has no space, so its whole name serves as the folder. A name that
    // begins with a space has no first word and stays where it is, as do .frame and the file with
    // another extension.
    WriteFile("frames/Alpha A1 52 Eye.frame", "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\n");
    WriteFile("frames/abc.frame", "FMFR=abc\n");
    WriteFile("frames/ leading.frame", "x");
    WriteFile("frames/.frame", "x");
    WriteFile("frames/notes.txt", "x");
    NDcsFrameDatabase frames("frames", 10000);
    frames.RefreshDataBaseContents();
    EXPECT_EQ(Tree("frames"), (std::vector<std::string>{" leading.frame", ".frame", "abc.frame/abc.frame",
                                                       "alpha/alpha a1 52 eye.frame", "notes.txt"}));
    // The two folders made by the sweep count as manufacturers; the files left beside them do not.
    EXPECT_EQ(frames.GetNumberOfManufacturers(), 2u);
}

TEST_F(LensDb, ManufacturersDifferingInCaseAreOne)
{
    // On a file system that tells case apart these are two folders, yet the tree must hold a
    // single manufacturer for both.
    WriteFile("frames/Alpha/Alpha A1 52 Eye.frame", "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\n");
    WriteFile("frames/alpha/alpha b1 50 eye.frame", "FMFR=alpha\nFRAM=B1\nEYESIZ=50\n");
    NDcsFrameDatabase frames("frames", 10000);
    frames.RefreshDataBaseContents();
    EXPECT_EQ(frames.GetNumberOfManufacturers(), 1u);
}

TEST_F(LensDb, TooManyFilesStopsSavesAndLoadsUntilARefreshFindsFewer)
{
    WriteFile("frames/A/A x 1 Eye.frame", "FMFR=A\nFRAM=x\nEYESIZ=1\n");
    WriteFile("frames/A/A x 2 Eye.frame", "FMFR=A\nFRAM=x\nEYESIZ=2\n");
    WriteFile("frames/A/A x 3 Eye.frame", "FMFR=A\nFRAM=x\nEYESIZ=3\n");
    // Three files stand against a limit of 2. After one is removed the database is refreshed, so
    // that the files are counted again; two files equal the limit and are accepted.
    NDcsFrameDatabase frames("frames", 2);
    frames.RefreshDataBaseContents();
    EXPECT_TRUE(frames.IsTooManyFiles());
    NDcsPacket packet = Packet({"FMFR=A", "FRAM=x", "EYESIZ=1"});
    try {
        // Overwrite does not get past the limit: the file exists and could be replaced, but the
        // save still throws.
        frames.SaveInfo(packet, true);
        ADD_FAILURE();
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(KeyOf(e), "ERR_TOO_MANY_FILES");
    }
    EXPECT_THROW(frames.LoadInfo(&packet), NUtils::NWException);
    std::filesystem::remove("frames/A/A x 3 Eye.frame");
    frames.RefreshDataBaseContents();
    EXPECT_FALSE(frames.IsTooManyFiles());
    EXPECT_TRUE(frames.LoadInfo(&packet));
}

TEST_F(LensDb, RefreshThreadBuildsTheTreeAndRefreshesPickUpChanges)
{
    WriteFile("drill/Alpha/Alpha A1 52 Eye.drill", "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nDRILLE=R;C;1;1;1;1;1;0;1;F;0\n");
    NDcsDrillDatabase drill("drill", 10000);
    drill.Resume();
    // The refresh thread runs beside the test, so the test polls for its first result: at most 200
    // times 10 ms, about two seconds, and less once a manufacturer shows up.
    for (int i = 0; i < 200 && drill.GetNumberOfManufacturers() == 0; ++i) {
        NThread::Sleep(10);
    }
    ASSERT_EQ(drill.GetNumberOfManufacturers(), 1u);

    // Added, changed and removed files are seen at the next refresh.
    WriteFile("drill/Beta/Beta B1 50 Eye.drill", "FMFR=Beta\nFRAM=B1\nEYESIZ=50\nDRILLE=R;C;2;2;1;2;2;0;1;F;0\n");
    // The new text is exactly as long as the old one, so the change cannot be told from the file
    // size.
    WriteFile("drill/Alpha/Alpha A1 52 Eye.drill", "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nDRILLE=R;C;9;9;1;9;9;0;1;F;0\n");
    drill.RefreshDataBaseContents();
    NDcsPacket beta = Packet({"FMFR=Beta", "FRAM=B1", "EYESIZ=50"});
    EXPECT_TRUE(drill.LoadInfo(&beta));
    NDcsPacket alpha = Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=52"});
    ASSERT_TRUE(drill.LoadInfo(&alpha));
    EXPECT_EQ(Lines(alpha).back(), "DRILLE=R;C;9;9;1;9;9;0;1;F;0");

    std::filesystem::remove_all("drill/Beta");
    drill.RefreshDataBaseContents();
    NDcsPacket gone = Packet({"FMFR=Beta", "FRAM=B1", "EYESIZ=50"});
    EXPECT_FALSE(drill.LoadInfo(&gone));
    EXPECT_EQ(drill.GetNumberOfManufacturers(), 1u);
}

// Adds a refreshed frame database with three manufacturers to the fixture. HBOX is 1, 2 and 3 in
// the files of Alpha, so a test can tell whose content survived a rename. Metal brings names in
// mixed case and an eye size of two values. Zeta has a single file, so deleting that file empties
// its folder.
class LensDbTree : public LensDbFixture {
protected:
    void SetUp() override
    {
        LensDbFixture::SetUp();
        WriteFile("frames/Alpha/Alpha A1 52 Eye.frame", "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nHBOX=1\n");
        WriteFile("frames/Alpha/Alpha A1 54 Eye.frame", "FMFR=Alpha\nFRAM=A1\nEYESIZ=54\nHBOX=2\n");
        WriteFile("frames/Alpha/Alpha B2 50 Eye.frame", "FMFR=Alpha\nFRAM=B2\nEYESIZ=50\nHBOX=3\n");
        WriteFile("frames/Metal/Metal X1 48 Eye.frame", "FMFR=Metal\nFRAM=X1\nEYESIZ=48\n");
        WriteFile("frames/Metal/Metal y2 48 Eye.frame", "FMFR=Metal\nFRAM=y2\nEYESIZ=48\n");
        WriteFile("frames/Metal/Metal AX 48 Eye.frame", "FMFR=Metal\nFRAM=AX\nEYESIZ=48;48\n");
        WriteFile("frames/Zeta/Zeta Z 1 Eye.frame", "FMFR=Zeta\nFRAM=Z\nEYESIZ=1\n");
        mFrames = std::make_unique<NDcsFrameDatabase>("frames", 10000);
        mFrames->RefreshDataBaseContents();
    }
    void TearDown() override
    {
        // The database is destroyed first, while the set-up of the base fixture still stands;
        // SetUp works in the opposite order.
        mFrames.reset();
        LensDbFixture::TearDown();
    }
    // The lookup ignores case, as "metal" finds Metal. Most tests use the result without a check,
    // so the name has to be in the tree.
    NDcsDBMfr* Mfr(const std::string& name) { return mFrames->GetManufacturer(name, false); }
    std::vector<std::string> ModelNames(const std::string& mfr)
    {
        NUtils::NListParam list;
        Mfr(mfr)->FillModelList(list, false, false, "");
        auto names = ListLabels(list);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The labels are sorted so that a test does not depend on the order of the list. The model is
    // looked up and used unchecked, so the tests fill the model list before they call this.
    std::vector<std::string> EyeNames(const std::string& mfr, const std::string& model)
    {
        NUtils::NListParam list;
        Mfr(mfr)->GetModel(model, false)->FillEyeSizeList(list, false, false, "");
        auto names = ListLabels(list);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<NDcsFrameDatabase> mFrames;
};

TEST_F(LensDbTree, FilteredListsCarryNodePositionsAndNodes)
{
    NUtils::NListParam list;
    mFrames->FillManufacturerList(list, false, "al");
    auto labels = ListLabels(list);
    // The filter matches inside a name and ignores case: "al" finds Alpha and Metal but not Zeta.
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()), (std::set<std::string>{"Alpha", "Metal"}));
    for (unsigned i = 0; i < list.GetItemCount(); ++i) {
        auto* item = list.GetListItem(static_cast<int>(i));
        // An item's id is the position of the node in the database, not in the list. Both ways
        // must lead to the same manufacturer even when the filter has skipped some.
        EXPECT_EQ(mFrames->GetManufacturerAt(static_cast<std::size_t>(item->GetId())), item->GetItem());
    }
    mFrames->FillManufacturerList(list, true, "*");
    // Three manufacturers and a leading entry that has id -1 and no node. The count also shows
    // that a fill replaces the old items: with the two from the first fill left in, it would be 6.
    EXPECT_EQ(list.GetItemCount(), 4u);
    EXPECT_EQ(list.GetListItem(0)->GetId(), -1);
    EXPECT_EQ(list.GetListItem(0)->GetItem(), nullptr);

    NUtils::NListParam models;
    Mfr("metal")->FillModelList(models, false, false, "x");
    labels = ListLabels(models);
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()), (std::set<std::string>{"X1", "AX"}));
    // A set hides a model that is listed twice, so the count is checked as well.
    EXPECT_EQ(models.GetItemCount(), 2u);
    (void)Ids(models);

    // A value per eye makes one eye-size name that a single-eye load does not find.
    EXPECT_EQ(EyeNames("Metal", "AX"), (std::vector<std::string>{"48;48"}));
    NDcsPacket job = Packet({"FMFR=Metal", "FRAM=AX", "EYESIZ=48"});
    EXPECT_FALSE(mFrames->LoadInfo(&job));
}

TEST_F(LensDbTree, ModelsAreReadAgainOnEachFillAndNamesDifferingInCaseAreOne)
{
    WriteFile("frames/Alpha/Alpha a1 56 Eye.frame", "FMFR=Alpha\nFRAM=a1\nEYESIZ=56\n");
    NUtils::NListParam first;
    Mfr("Alpha")->FillModelList(first, false, false, "");
    NUtils::NListParam second;
    Mfr("Alpha")->FillModelList(second, false, false, "");
    // A1 and a1 count as one model and B2 is the other.
    EXPECT_EQ(second.GetItemCount(), 2u);
    // Each fill builds new model nodes. Since the old nodes stay allocated, a new one cannot land
    // on the same address, which is what makes this comparison of pointers meaningful.
    EXPECT_NE(first.GetListItem(0)->GetItem(), second.GetListItem(0)->GetItem());
    // Items of the fill before still point at live nodes.
    EXPECT_EQ(static_cast<NDcsDBModel*>(first.GetListItem(0)->GetItem())->GetMfr(), Mfr("Alpha"));
}

TEST_F(LensDbTree, RenameEyeSizeMovesTheFileAndMergesTheDuplicate)
{
    NDcsDBModel* a1 = Mfr("Alpha")->GetModel("A1", true);
    Mfr("Alpha")->FillModelList(*std::make_unique<NUtils::NListParam>(), false, false, "");
    // The fill has replaced the model nodes, so the pointer taken before it no longer belongs to
    // the tree and is fetched again. CreateEyeSizes then sets up the eye sizes that the renames
    // work on.
    a1 = Mfr("Alpha")->GetModel("A1", false);
    a1->CreateEyeSizes();
    // Eye size 54 already exists with HBOX=2. The renamed 52 takes its place, so HBOX=1 remains,
    // EYESIZ is rewritten inside the file, and one eye size is left with its path updated.
    ASSERT_TRUE(a1->RenameEyeSize("52", "54"));
    EXPECT_EQ(Tree("frames/Alpha"), (std::vector<std::string>{"Alpha A1 54 Eye.frame", "Alpha B2 50 Eye.frame"}));
    EXPECT_EQ(ReadFile("frames/Alpha/Alpha A1 54 Eye.frame"), "FMFR=Alpha\nFRAM=A1\nEYESIZ=54\nHBOX=1\n");
    ASSERT_EQ(a1->GetNumberOfEyeSizes(), 1u);
    EXPECT_EQ(a1->GetEyeSizeAt(0)->GetPacketPath(), "frames/Alpha/Alpha A1 54 Eye.frame");

    // A name that would leave the folder changes nothing.
    EXPECT_FALSE(a1->RenameEyeSize("54", "../../x"));
    EXPECT_EQ(Tree("frames/Alpha"), (std::vector<std::string>{"Alpha A1 54 Eye.frame", "Alpha B2 50 Eye.frame"}));
    // Renaming to the same name keeps the file.
    EXPECT_TRUE(a1->RenameEyeSize("54", "54"));
    // With equal names, writing the new file and then removing the old one would delete the sole
    // copy, so this case needs the check of its own.
    EXPECT_EQ(ReadFile("frames/Alpha/Alpha A1 54 Eye.frame"), "FMFR=Alpha\nFRAM=A1\nEYESIZ=54\nHBOX=1\n");
}

TEST_F(LensDbTree, RenameModelOntoAnExistingModelKeepsOneModelWithAllEyeSizes)
{
    NUtils::NListParam list;
    Mfr("Alpha")->FillModelList(list, false, false, "");
    NDcsDBModel* a1 = Mfr("Alpha")->GetModel("A1", false);
    NDcsDBModel* b2 = Mfr("Alpha")->GetModel("B2", false);
    a1->CreateEyeSizes();
    b2->CreateEyeSizes();
    // The renamed node survives and takes over the eye sizes of the model that held the name: 52
    // and 54 from A1 and 50 from B2 make three. b2 is no longer in the tree after this call.
    ASSERT_TRUE(Mfr("Alpha")->RenameModel(a1, "B2"));
    ASSERT_EQ(Mfr("Alpha")->GetNumberOfModels(), 1u);
    EXPECT_EQ(Mfr("Alpha")->GetModelAt(0), a1);
    EXPECT_EQ(a1->GetNumberOfEyeSizes(), 3u);
    EXPECT_EQ(Tree("frames/Alpha"), (std::vector<std::string>{"Alpha B2 50 Eye.frame", "Alpha B2 52 Eye.frame",
                                                             "Alpha B2 54 Eye.frame"}));
    EXPECT_EQ(ReadFile("frames/Alpha/Alpha B2 52 Eye.frame"), "FMFR=Alpha\nFRAM=B2\nEYESIZ=52\nHBOX=1\n");
    EXPECT_EQ(EyeNames("Alpha", "B2"), (std::vector<std::string>{"50", "52", "54"}));
}

TEST_F(LensDbTree, RenameManufacturerMovesEveryFileAndNotifies)
{
    Counter counter;
    mFrames->mRefreshContents.AddObserver(&counter);
    // Renaming to the same name succeeds but changes nothing, so observers are not told.
    EXPECT_TRUE(mFrames->RenameManufacturer("Alpha", "Alpha"));
    EXPECT_EQ(counter.mCount, 0);
    // A refused name returns false here, whereas SaveInfo throws. Observers hear nothing of these
    // calls either, as the count is still 1 after the real rename below.
    EXPECT_FALSE(mFrames->RenameManufacturer("Alpha", ".."));
    EXPECT_FALSE(mFrames->RenameManufacturer("Alpha", "a/b"));
    EXPECT_EQ(Tree("frames/Alpha").size(), 3u);

    ASSERT_TRUE(mFrames->RenameManufacturer("Alpha", "Beta"));
    EXPECT_FALSE(Exists("frames/Alpha"));
    EXPECT_EQ(Tree("frames/Beta"), (std::vector<std::string>{"Beta A1 52 Eye.frame", "Beta A1 54 Eye.frame",
                                                            "Beta B2 50 Eye.frame"}));
    EXPECT_EQ(ReadFile("frames/Beta/Beta A1 52 Eye.frame"), "FMFR=Beta\nFRAM=A1\nEYESIZ=52\nHBOX=1\n");
    EXPECT_TRUE(mFrames->mRefreshContents.GetValue());
    // Three files have moved, but there is one notification for the whole rename.
    EXPECT_EQ(counter.mCount, 1);
    // The counter lives on the stack of this test while the database lasts until TearDown, so it
    // has to be taken off here.
    mFrames->mRefreshContents.RemoveObserver(&counter);
    EXPECT_NE(Mfr("Alpha"), nullptr) << "the list shows the old name until the next refresh";
    mFrames->RefreshDataBaseContents();
    NDcsPacket job = Packet({"FMFR=Beta", "FRAM=A1", "EYESIZ=54"});
    EXPECT_TRUE(mFrames->LoadInfo(&job));
}

TEST_F(LensDbTree, RenameThatCannotWriteKeepsTheOldFiles)
{
    NDcsDBModel* a1 = Mfr("Alpha")->GetModel("A1", true);
    a1->CreateEyeSizes();
    // A folder where the new file would go makes the write fail.
    std::filesystem::create_directories("frames/Alpha/Alpha A9 52 Eye.frame");
    // The new file has to be written before the old one is given up. The model keeps its old name
    // as well, so the node still agrees with the file on disk.
    EXPECT_FALSE(Mfr("Alpha")->RenameModel(a1, "A9"));
    EXPECT_EQ(ReadFile("frames/Alpha/Alpha A1 52 Eye.frame"), "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\nHBOX=1\n");
    EXPECT_EQ(a1->GetName(), "A1");
}

TEST_F(LensDbTree, DeletesRemoveFilesAndEmptyFolders)
{
    // With true, GetModel finds the model although no model list has been filled before; the
    // result is used unchecked.
    NDcsDBModel* z = Mfr("Zeta")->GetModel("Z", true);
    z->CreateEyeSizes();
    z->DeleteEyeSize("1");
    EXPECT_FALSE(Exists("frames/Zeta")) << "the last eye size takes its folder";

    NUtils::NListParam list;
    Mfr("Alpha")->FillModelList(list, false, false, "");
    // This overload takes a name and ignores its case; the one used for Metal below takes the
    // node.
    mFrames->DeleteMfr("alpha");
    EXPECT_FALSE(Exists("frames/Alpha"));
    EXPECT_TRUE(mFrames->mRefreshContents.GetValue());
    // Items filled before the delete still point at live nodes.
    EXPECT_EQ(static_cast<NDcsDBModel*>(list.GetListItem(0)->GetItem())->GetNumberOfEyeSizes(), 0u);

    mFrames->DeleteMfr(Mfr("Metal"));
    EXPECT_FALSE(Exists("frames/Metal"));
    // All three manufacturers are gone by now, yet the database's own folder has to remain.
    EXPECT_TRUE(Exists("frames"));
}

TEST_F(LensDbTree, ExportCopiesTheFilteredFiles)
{
    // The third argument selects the model: both A1 files are copied, B2 and the other
    // manufacturers are left out, and the manufacturer folder is repeated below the target.
    mFrames->ExportTo("out", "", "A1", "", true);
    EXPECT_EQ(Tree("out"), (std::vector<std::string>{"Alpha/Alpha A1 52 Eye.frame", "Alpha/Alpha A1 54 Eye.frame"}));
    EXPECT_EQ(ReadFile("out/Alpha/Alpha A1 54 Eye.frame"), ReadFile("frames/Alpha/Alpha A1 54 Eye.frame"));
    mFrames->ExportTo("none", "Nobody", "", "", true);
    // When no file matches, the target folder is not created.
    EXPECT_FALSE(Exists("none"));
}

TEST_F(LensDbTree, TreeStaysConsistentUnderConcurrentUse)
{
    // Four threads share the database: one refreshes, one loads, one walks the lists, and one
    // saves and deletes. The writer sets stop when it is done, which ends the loops of the other
    // three. An exception that left one of these threads would end the whole process through
    // std::terminate.
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::atomic<int> refreshes{0};
    std::atomic<int> fills{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!stop) {
            mFrames->RefreshDataBaseContents();
            ++refreshes;
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            // Each pass needs a new packet, because a successful load merges records into it.
            NDcsPacket job = Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=52"});
            if (mFrames->LoadInfo(&job)) {
                ++loads;
            }
        }
    });
    threads.emplace_back([&] {
        NUtils::NListParam mfrs;
        NUtils::NListParam models;
        while (!stop) {
            mFrames->FillManufacturerList(mfrs, false, "");
            for (unsigned i = 0; i < mfrs.GetItemCount(); ++i) {
                // These node pointers are used while another thread refreshes the tree, so the
                // walk depends on replaced nodes staying alive.
                auto* mfr = static_cast<NDcsDBMfr*>(mfrs.GetListItem(static_cast<int>(i))->GetItem());
                mfr->FillModelList(models, false, false, "");
                for (unsigned m = 0; m < models.GetItemCount(); ++m) {
                    auto* model = static_cast<NDcsDBModel*>(models.GetListItem(static_cast<int>(m))->GetItem());
                    EXPECT_FALSE(model->GetName().empty());
                }
            }
            ++fills;
        }
    });
    threads.emplace_back([&] {
        // The readers run from before the first write to after the last one
        // (on a busy machine a reader may otherwise not have begun at all).
        const auto eachReaderPassed = [&](int refreshed, int filled) {
            // Waits until both counters have passed the given values and a load has succeeded, or
            // until the time limit. The result is not used: after a timeout the writer goes on and
            // sets stop, so the threads can still be joined.
            return ArvexTest::WaitUntil([&] { return refreshes > refreshed && fills > filled && loads > 0; }, 10000);
        };
        eachReaderPassed(0, 0);
        for (int i = 0; i < 40; ++i) {
            mFrames->SaveInfo(Packet({"FMFR=Gamma", "FRAM=G", "EYESIZ=" + std::to_string(i)}), true);
            // Gamma is in the tree only after a refresh has seen a saved file, and G may be
            // missing too. Both lookups can therefore give null, and then nothing is deleted in
            // this pass.
            if (NDcsDBMfr* gamma = mFrames->GetManufacturer("Gamma", false)) {
                if (NDcsDBModel* g = gamma->GetModel("G", true)) {
                    g->DeleteEyeSize(std::to_string(i));
                }
            }
        }
        // Both counters are read into ints at the call, so this waits for a further refresh and a
        // further complete walk after the last write.
        eachReaderPassed(refreshes, fills);
        stop = true;
    });
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_GT(loads.load(), 0);
    mFrames->RefreshDataBaseContents();
    // The writer has not touched the Alpha files, so this load must succeed whatever order the
    // threads ran in.
    NDcsPacket job = Packet({"FMFR=Alpha", "FRAM=A1", "EYESIZ=54"});
    EXPECT_TRUE(mFrames->LoadInfo(&job));
}
