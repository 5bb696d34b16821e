// Restores: which entries come back, and archives that must change nothing.

#include "BackupFixtures.h"

#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace BackupTest;

namespace {

// Twelve entries, counting the folder setup/sub/. The file contents begin with "restored", which
// is how Restored() tells them from the "old" files on disk.
const std::vector<ZipEntry> kArchive = {
    {"setup/machine.xml", "restored machine"},
    {"setup/machine.counters.xml", "restored counters"},
    {"setup/toolstore/t.xml", "restored tool"},
    {"setup/toolstore/t 1.counters.xml", "restored tool counters"},
    {"setup/sub/", ""},
    {"setup/sub/deep.xml", "restored deep"},
    {"logs/cycle.log", "restored log"},
    {"logs/job.csv", "restored csv"},
    {"temp/x.xml", "restored temp"},
    {"jobs/j.xml", "restored job"},
    {"frames/f.xml", "restored frame"},
    {"other/o.xml", "restored other"},
};

class RestoreTest : public BackupFixture {
protected:
    // Puts an "old" file behind most archive entries. setup/toolstore/mine.xml has no counterpart
    // in the archive, so it shows whether the tool store was merged or replaced.
    RestoreTest()
    {
        for (const char* path : {"setup/machine.xml", "setup/machine.counters.xml", "setup/toolstore/t.xml",
                                 "setup/toolstore/t 1.counters.xml", "setup/toolstore/mine.xml", "logs/cycle.log",
                                 "logs/job.csv", "temp/x.xml", "jobs/j.xml", "frames/f.xml"})
            mFolder.WriteFile(path, "old");
    }

    // Files of the working folder that a restore wrote.
    std::vector<std::string> Restored() const
    {
        std::vector<std::string> restored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mFolder.Path())) {
            // Folders have no content to read.
            if (!entry.is_regular_file())
                continue;
            const std::string path = std::filesystem::relative(entry.path(), mFolder.Path()).generic_string();
            // rfind with position 0 is a starts-with test. Archives lying in the folder do not
            // match, as a zip file with entries starts with "PK".
            if (mFolder.ReadFile(path).rfind("restored", 0) == 0)
                restored.push_back(path);
        }
        // The expected lists are sorted, while directory iteration has no fixed order.
        std::sort(restored.begin(), restored.end());
        return restored;
    }

    // Returns the key of the NWException thrown by the action, or an empty string if nothing was
    // thrown. Other exception types pass through and fail the test.
    static std::string KeyOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const NUtils::NWException& e) {
            return e.GetErrorID().GetID().GetKey();
        }
        return "";
    }
};

TEST_F(RestoreTest, TheFlagsChooseWhichEntriesComeBack)
{
    WriteZip("archive.zip", kArchive);
    struct Case {
        unsigned flags;
        bool counters;
        bool toolStore;
        std::vector<std::string> restored;
        int processed;
    };
    const std::vector<Case> cases = {
        {255, false, false,
         {"frames/f.xml", "jobs/j.xml", "logs/cycle.log", "setup/machine.xml", "setup/sub/deep.xml"}, 9},
        {1, false, false, {"logs/cycle.log", "setup/machine.xml", "setup/sub/deep.xml"}, 9},
        {2, false, false, {"jobs/j.xml"}, 9},
        {4, false, false, {"frames/f.xml"}, 9},
        {1, true, false, {"logs/cycle.log", "setup/machine.counters.xml", "setup/machine.xml", "setup/sub/deep.xml"},
         10},
        {1, false, true,
         {"logs/cycle.log", "setup/machine.counters.xml", "setup/machine.xml", "setup/sub/deep.xml",
          "setup/toolstore/t 1.counters.xml", "setup/toolstore/t.xml"},
         12},
    };
    for (const Case& c : cases) {
        // Undoes the former round: files marked "restored" would be reported again, and mine.xml
        // may have been removed with the tool store.
        for (const char* path : {"setup/machine.xml", "setup/machine.counters.xml", "setup/toolstore/t.xml",
                                 "setup/toolstore/t 1.counters.xml", "setup/toolstore/mine.xml", "logs/cycle.log",
                                 "jobs/j.xml", "frames/f.xml", "setup/sub/deep.xml"})
            mFolder.WriteFile(path, "old");
        auto restore = MakeRestore();
        // The counter belongs to the fixture and grows over the rounds, so the difference is
        // compared.
        const int shutDowns = mShutDowns.load();
        EXPECT_EQ(restore->RestoreBackup(c.flags, "archive.zip", "./backups/", c.counters, c.toolStore), 0);
        EXPECT_EQ(Restored(), c.restored) << c.flags << c.counters << c.toolStore;
        EXPECT_EQ(mShutDowns, shutDowns + 1);
        EXPECT_EQ(restore->GetTotalRestoreFiles().GetValue(), 12);
        EXPECT_EQ(restore->GetNumFilesRestored().GetValue(), c.processed) << c.flags << c.counters << c.toolStore;
        // The last entry is reported even though no flag writes it to disk.
        EXPECT_EQ(restore->GetFileProcessed().GetValue(), "other/o.xml");
        // The tool store is replaced, not merged, when the archive brings one.
        EXPECT_EQ(mFolder.Exists("setup/toolstore/mine.xml"), !c.toolStore);
        // The staging folder must not remain after a restore.
        EXPECT_FALSE(mFolder.Exists(NRestore::kStagingFolder));
    }
}

TEST_F(RestoreTest, ABackupComesBackWholeWithoutCountersAndToolStore)
{
    // These contents go into the archive; the loop after the backup then changes the files on
    // disk, so that a restore becomes visible.
    mFolder.WriteFile("setup/machine.xml", "<machine>backed up</machine>");
    mFolder.WriteFile("setup/process/p.xml", "process backed up");
    auto backup = MakeBackup(&mSerial);
    backup->Execute(NBackup::STANDARD, "./backups/", "", nullptr);

    for (const char* path : {"setup/machine.xml", "setup/process/p.xml", "setup/machine.counters.xml",
                             "setup/toolstore/t.xml", "logs/job.csv"})
        mFolder.WriteFile(path, "changed since");
    // A file that has gone altogether has to come back as well.
    std::filesystem::remove(mFolder.Path() / "logs/cycle.log");
    auto restore = MakeRestore();
    // Execute and RestoreBackup take the same selection value.
    restore->RestoreBackup(NBackup::STANDARD, backup->GetLastFileName(), "./backups/", false, false);
    EXPECT_EQ(mFolder.ReadFile("setup/machine.xml"), "<machine>backed up</machine>");
    EXPECT_EQ(mFolder.ReadFile("setup/process/p.xml"), "process backed up");
    EXPECT_EQ(mFolder.ReadFile("logs/cycle.log"), "old");
    // Left as they were changed: counters and tool store because their switches are off, and the
    // .csv file because a restore does not write it.
    for (const char* path : {"setup/machine.counters.xml", "setup/toolstore/t.xml", "logs/job.csv"})
        EXPECT_EQ(mFolder.ReadFile(path), "changed since") << path;
    EXPECT_EQ(mFolder.ReadFile("temp/x.xml"), "old");
}

TEST_F(RestoreTest, ArchivesThatWouldWriteOutsideTheWorkingFolderChangeNothing)
{
    struct Case {
        const char* what;
        ZipEntry entry;
    };
    // Each row spoils the name or the file type of one entry. The modes of the link and the device
    // travel in the external attributes that WriteZip sets.
    const Case cases[] = {
        {"absolute", {"/tmp/evil.xml", "restored evil"}},
        {"parent", {"../evil.xml", "restored evil"}},
        {"parent inside", {"setup/../../evil.xml", "restored evil"}},
        {"backslashes", {"setup\\..\\..\\evil.xml", "restored evil"}},
        {"line end", {"setup/a\nb.xml", "restored evil"}},
        {"link", {"setup/link.xml", "/etc/passwd", S_IFLNK | 0777}},
        {"device", {"setup/dev", "", S_IFCHR | 0600}},
        {"staging", {".restore/files/setup/machine.xml", "restored evil"}},
    };
    for (const Case& c : cases) {
        // An ordinary entry comes first. It must not be written either, so the whole archive has
        // to be checked before the first change to the working folder.
        WriteZip("archive.zip", {{"setup/machine.xml", "restored machine"}, c.entry});
        auto restore = MakeRestore();
        // The tool store is asked for, so mine.xml would be lost if the old store were removed
        // before the check.
        EXPECT_EQ(KeyOf([&] { restore->RestoreBackup(0xffff, "archive.zip", "", false, true); }), "ERR_UNSAFE_ENTRY")
            << c.what;
        EXPECT_EQ(KeyOf([&] { restore->RestoreBackup(255, "archive.zip", "", true, true); }), "ERR_UNSAFE_ENTRY")
            << c.what;
        EXPECT_TRUE(Restored().empty()) << c.what;
        // The count is never reset between rounds, so 0 covers all the failed restores so far.
        EXPECT_EQ(mShutDowns, 0) << c.what;
        EXPECT_TRUE(mFolder.Exists("setup/toolstore/mine.xml")) << c.what;
        EXPECT_FALSE(mFolder.Exists(NRestore::kStagingFolder)) << c.what;
    }
    // One level above the working folder, where the "../evil.xml" entries point.
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path().parent_path() / "evil.xml"));

    // Counter and tool-store entries that the flags leave out are not looked at.
    WriteZip("archive.zip", {{"setup/machine.xml", "restored machine"}, {"../toolstore/x", "evil"}});
    // An empty key means that the restore went through. "../toolstore/x" counts as a tool-store
    // entry, and with that switch off it is passed over before its path is checked.
    EXPECT_EQ(KeyOf([&] { MakeRestore()->RestoreBackup(255, "archive.zip", "", false, false); }), "");
    EXPECT_EQ(Restored(), (std::vector<std::string>{"setup/machine.xml"}));
}

TEST_F(RestoreTest, MissingEmptyOrDamagedArchivesAreErrorsThatChangeNothing)
{
    // The 22-byte end record alone, a 4-byte signature and 18 zero bytes, is a valid zip file
    // without entries.
    std::ofstream("empty.zip", std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
    mFolder.WriteFile("damaged.zip", "this is no zip archive");
    struct Case {
        const char* archive;
        const char* key;
    };
    // The folder "setup" exists but is reported as missing, the same as a name that is not there.
    const Case cases[] = {{"missing.zip", "ERR_ARCHIVE_MISSING"},
                          {"empty.zip", "ERR_ARCHIVE_EMPTY"},
                          {"damaged.zip", "ERR_ARCHIVE_OPEN"},
                          {"setup", "ERR_ARCHIVE_MISSING"}};
    for (const Case& c : cases) {
        auto restore = MakeRestore();
        EXPECT_EQ(KeyOf([&] { restore->RestoreBackup(255, c.archive, "", false, true); }), c.key) << c.archive;
        EXPECT_EQ(mShutDowns, 0) << c.archive;
        // The tool-store switch is on, so this shows that the old store is not touched before the
        // archive has proved usable.
        EXPECT_TRUE(mFolder.Exists("setup/toolstore/mine.xml")) << c.archive;
    }
}

TEST_F(RestoreTest, AToolStoreIsReplacedOnlyByOneTheArchiveBrings)
{
    WriteZip("archive.zip", {{"setup/machine.xml", "restored machine"}});
    // The switch alone does not empty the tool store; the archive holds no entry for it.
    MakeRestore()->RestoreBackup(255, "archive.zip", "", false, true);
    EXPECT_TRUE(mFolder.Exists("setup/toolstore/mine.xml"));
    EXPECT_EQ(mFolder.ReadFile("setup/machine.xml"), "restored machine");
}

TEST_F(RestoreTest, AWholeFolderArchiveComesBackBelowTheWorkingFolder)
{
    // The wanted contents are on disk before the backup and replaced by "old" after it, so only a
    // restore can bring them back.
    mFolder.WriteFile("setup/machine.xml", "restored machine");
    mFolder.WriteFile("jobs/j.xml", "restored job");
    std::filesystem::create_directories(mFolder.Path() / "usb");
    auto backup = MakeBackup(&mSerial);
    // A whole-folder backup keeps this prefix in its entry names, unlike a standard one.
    const std::string absolute = mFolder.Path().string() + "/";
    backup->Execute(NBackup::WHOLE_FOLDER, "./usb/", absolute, nullptr);
    const std::string archive = backup->GetLastFileName();
    mFolder.WriteFile("setup/machine.xml", "old");
    mFolder.WriteFile("jobs/j.xml", "old");

    // The entries carry the folder they were taken from.
    EXPECT_EQ(KeyOf([&] { MakeRestore()->RestoreBackup(0xffff, archive, "", false, false); }), "ERR_UNSAFE_ENTRY");
    EXPECT_EQ(mFolder.ReadFile("setup/machine.xml"), "old");
    // Passing the folder of the backup strips it from the names, which makes them relative to the
    // working folder.
    MakeRestore()->RestoreBackup(0xffff, archive, absolute, false, false);
    EXPECT_EQ(mFolder.ReadFile("setup/machine.xml"), "restored machine");
    EXPECT_EQ(mFolder.ReadFile("jobs/j.xml"), "restored job");

    // Taken from "./", the names are relative already.
    backup->Execute(NBackup::WHOLE_FOLDER, "./usb/", "./", nullptr);
    mFolder.WriteFile("jobs/j.xml", "old");
    // The last file name is asked for again because the second archive in usb/ needs a name of its
    // own.
    MakeRestore()->RestoreBackup(0xffff, backup->GetLastFileName(), "./", false, false);
    EXPECT_EQ(mFolder.ReadFile("jobs/j.xml"), "restored job");
}

TEST_F(RestoreTest, ARestoreAndBackupsTakeTurnsWithTheArchive)
{
    // The same text is in the archive and on disk, so whichever thread goes first, the file must
    // end up with it.
    mFolder.WriteFile("setup/machine.xml", "restored machine");
    auto first = MakeBackup(&mSerial);
    first->Execute(NBackup::STANDARD, "./backups/", "", nullptr);
    const std::string archive = first->GetLastFileName();

    std::filesystem::create_directories(mFolder.Path() / "usb");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Three backups read the folder while one restore writes to it. The objects are made inside
    // the threads and share nothing but the files, the fixture's serial and clock, and its
    // shutdown counter.
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            try {
                MakeBackup(&mSerial)->Execute(NBackup::STANDARD, "./usb/", "", nullptr);
            } catch (...) {
                ++failures;
            }
        });
    threads.emplace_back([&] {
        try {
            MakeRestore()->RestoreBackup(255, archive, "", false, false);
        } catch (...) {
            // Caught here because an exception leaving a thread would end the program.
            ++failures;
        }
    });
    // The lambdas refer to local variables, so all threads must finish before those are read or go
    // out of scope.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mFolder.ReadFile("setup/machine.xml"), "restored machine");
    // Same serial, same second, yet three files: no backup replaced another's archive.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder.Path() / "usb"),
                            std::filesystem::directory_iterator()),
              3);
}

} // namespace
