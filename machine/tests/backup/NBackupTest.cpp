// Backups: archive names and contents, the daily backup and the limits on
// the archives kept, and backups taken from several threads at once.

#include "BackupFixtures.h"

#include "machine/backup/NSystemOperations.h"
#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace BackupTest;

namespace {

class BackupTestCase : public BackupFixture {
protected:
    // Writes 16 files. A standard backup takes 9 of them; the two password files, the two .txt
    // files under setup/, logs/other.txt, jobs/ and frames/ stay out.
    void WriteWorkingFolder()
    {
        for (const char* path :
             {"setup/machine.xml", "setup/prefs.xml.tmp", "setup/password.xml", "setup/password.xml.tmp",
              "setup/notes.txt", "setup/process/p.xml", "setup/process/p.txt", "setup/toolstore/t.xml",
              "setup/toolstore/t 1.counters.xml", "logs/cycle.log", "logs/job.csv", "logs/other.txt",
              "temp/LastJobData/shape.xml", "temp/x.bin", "jobs/j.xml", "frames/f.xml"})
            mFolder.WriteFile(path, std::string("content of ") + path);
    }
};

TEST_F(BackupTestCase, ArchivesAreNamedAfterTheSerialNumberAndTimeAndHoldTheSystemFiles)
{
    WriteWorkingFolder();
    auto backup = MakeBackup(&mSerial);
    NUtils::NDoubleParam progress(true);
    progress.Init(0.0, 0.0, 100.0, "progress");
    // The source folder is absolute here, yet the entry names expected below are relative to it.
    backup->Execute(NBackup::STANDARD, "./backups/", mFolder.Path().string() + "/", &progress);

    // Date and time parts carry no leading zeros: 7 March, 09:05:02 becomes 2024-3-7_9-5-2.
    const std::string archive = "./backups/Kv4_0000_2024-3-7_9-5-2.zip";
    EXPECT_EQ(backup->GetLastFileName(), archive);
    const auto entries = ReadZip(archive);
    EXPECT_EQ(Names(entries),
              (std::vector<std::string>{"logs/cycle.log", "logs/job.csv", "setup/machine.xml",
                                        "setup/prefs.xml.tmp", "setup/process/p.xml", "setup/toolstore/t 1.counters.xml",
                                        "setup/toolstore/t.xml", "temp/LastJobData/shape.xml", "temp/x.bin"}));
    EXPECT_EQ(entries.at("setup/machine.xml"), "content of setup/machine.xml");
    EXPECT_EQ(backup->GetNumFilesToZip().GetValue(), 9);
    EXPECT_EQ(backup->GetNumFilesZipped().GetValue(), 9);
    EXPECT_DOUBLE_EQ(progress.GetValue(), 100.0);

    // The system files come folder by folder: setup, process, toolstore, logs, temp.
    const std::vector<std::string>& list = backup->GetFileList();
    // Stops the test here on a wrong size, before positions are compared.
    ASSERT_EQ(list.size(), 9u);
    // Gives the index in the list. A path that is missing yields 9, which is past every real
    // index.
    auto at = [&](const std::string& path) { return std::find(list.begin(), list.end(), path) - list.begin(); };
    EXPECT_LT(at("setup/machine.xml"), at("setup/process/p.xml"));
    EXPECT_LT(at("setup/process/p.xml"), at("setup/toolstore/t.xml"));
    EXPECT_LT(at("setup/toolstore/t.xml"), at("logs/cycle.log"));
    EXPECT_LT(at("logs/cycle.log"), at("logs/job.csv"));
    EXPECT_LT(at("logs/job.csv"), at("temp/x.bin"));
}

TEST_F(BackupTestCase, ArchiveNamesStayInTheirFolderAndNeverCollide)
{
    WriteWorkingFolder();
    struct Case {
        bool withSerial;
        const char* serial;
        const char* name;
    };
    // The order matters: the first three rows share serial and time, so the second and third find
    // the name taken and get _1 and _2. In the fourth row the slashes of the serial turn into
    // underscores, which keeps the archive in backups/.
    const Case cases[] = {
        {true, "0000", "Kv4_0000_2024-3-7_9-5-2.zip"},
        {true, "0000", "Kv4_0000_2024-3-7_9-5-2_1.zip"}, // the same second again
        {true, "0000", "Kv4_0000_2024-3-7_9-5-2_2.zip"},
        {true, "../../x", "Kv4_.._.._x_2024-3-7_9-5-2.zip"},
        {false, "", "Kv4_2024-3-7_9-5-2.zip"},
    };
    for (const Case& c : cases) {
        mSerial.SetValue(c.serial);
        // Without a serial parameter the name drops that part together with its underscore.
        auto backup = MakeBackup(c.withSerial ? &mSerial : nullptr);
        backup->Execute(NBackup::STANDARD, "./backups/", "", nullptr);
        EXPECT_EQ(backup->GetLastFileName(), std::string("./backups/") + c.name);
        // Checked right after the run, since later rounds may remove this archive again.
        EXPECT_TRUE(mFolder.Exists(std::string("backups/") + c.name)) << c.name;
    }
    // Of today's archives the newest and two others stay.
    EXPECT_EQ(Backups().size(), 3u);
    EXPECT_FALSE(mFolder.Exists("x_2024-3-7_9-5-2.zip"));

    // Two-digit values this time, to go with the single digits above.
    mNow.SetMonth(12);
    mNow.SetDay(25);
    mNow.SetHour(23);
    auto backup = MakeBackup(&mSerial);
    // Set after the backup object was built: the serial is read when Execute runs, not when
    // MakeBackup does.
    mSerial.SetValue("A7");
    backup->Execute(NBackup::STANDARD, "./backups/", "", nullptr);
    EXPECT_EQ(backup->GetLastFileName(), "./backups/Kv4_A7_2024-12-25_23-5-2.zip");
}

TEST_F(BackupTestCase, AWholeFolderBackupHoldsEveryFileButThePasswords)
{
    WriteWorkingFolder();
    // A link back to the working folder. If the backup followed it, files would turn up again
    // below setup/loop and the count of 14 would not hold.
    std::filesystem::create_directory_symlink(mFolder.Path(), mFolder.Path() / "setup/loop");
    std::filesystem::create_directories(mFolder.Path() / "usb");
    auto backup = MakeBackup(&mSerial);
    // With "./" as the source, the entry names keep that prefix, as in "./jobs/j.xml".
    backup->Execute(NBackup::WHOLE_FOLDER, "./usb/", "./", nullptr);
    EXPECT_EQ(backup->GetLastFileName(), "./usb/SystemBackup.zip");
    const std::vector<std::string> names = Names(ReadZip("./usb/SystemBackup.zip"));
    // All 16 files less password.xml and password.xml.tmp. The archive being written in usb/ is
    // not among them.
    EXPECT_EQ(names.size(), 14u);
    for (const char* name : {"./jobs/j.xml", "./frames/f.xml", "./setup/notes.txt", "./temp/x.bin"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // Looks for the word anywhere in the name, so the .tmp copy is covered too.
    for (const std::string& name : names)
        EXPECT_EQ(name.find("password"), std::string::npos) << name;

    // The next one gets a name of its own; backups/ stays as it was.
    backup->Execute(NBackup::WHOLE_FOLDER, "./usb/", "./", nullptr);
    EXPECT_EQ(backup->GetLastFileName(), "./usb/SystemBackup_1.zip");
    EXPECT_TRUE(Backups().empty());
}

TEST_F(BackupTestCase, AnArchiveThatCannotBeWrittenIsAnError)
{
    WriteWorkingFolder();
    // One object serves both rounds, so a failed backup must leave it able to run, and fail,
    // again.
    auto backup = MakeBackup(&mSerial);
    struct Case {
        const char* folder;
        const char* key;
        unsigned children;
    };
    // A missing folder gives the write error with nothing stacked on it. A regular file used as a
    // folder gives the create error with one stacked error.
    const Case cases[] = {{"./no/such/folder/", "ERR_WRITE_ARCHIVE", 0}, {"./setup/machine.xml/", "ERR_CREATE_ARCHIVE", 1}};
    for (const Case& c : cases) {
        try {
            backup->Execute(NBackup::STANDARD, c.folder, "", nullptr);
            // Reached only if Execute returns normally.
            ADD_FAILURE() << "a backup into " << c.folder << " passed";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(e.GetErrorID().GetID().GetKey(), c.key) << c.folder;
            EXPECT_EQ(e.GetNumberOfErrorStacked(), c.children) << c.folder;
        }
    }
    // Nothing to back up: no archive, no error.
    WorkingFolder empty;
    auto nothing = MakeBackup(&mSerial);
    EXPECT_NO_THROW(nothing->Execute(NBackup::STANDARD, "./backups/", "", nullptr));
    EXPECT_TRUE(std::filesystem::is_empty(empty.Path() / "backups"));
}

TEST_F(BackupTestCase, TheDailyBackupIsTakenWhenTheNewestArchiveIsMoreThanADayOld)
{
    WriteWorkingFolder();
    auto backup = MakeBackup(&mSerial);
    // 999 is the answer when there is no archive at all.
    EXPECT_DOUBLE_EQ(backup->DaysSinceLastBackup(), 999.0);
    Aged("backups/notes.txt", 10); // not an archive
    EXPECT_DOUBLE_EQ(backup->DaysSinceLastBackup(), 999.0);

    struct Case {
        int64_t age;
        bool taken;
    };
    // One minute below a day (0.9993 days) takes no backup and one minute above (1.0007 days)
    // does. An age of 40 days is reported as 30, the upper limit.
    const Case cases[] = {{86400 - 60, false}, {86400 + 60, true}, {40 * 86400, true}};
    for (const Case& c : cases) {
        // Removes the archive of the former round, which would otherwise be the newest.
        std::filesystem::remove_all(mFolder.Path() / "backups");
        // The name says 1 January in every round while the write time varies, so the result shows
        // that the age comes from the write time.
        Aged("backups/Kv4_0000_2024-1-1_1-1-1.zip", c.age);
        const double days = backup->DaysSinceLastBackup();
        EXPECT_NEAR(days, std::min(30.0, static_cast<double>(c.age) / 86400.0), 0.01) << c.age;
        backup->TakeDailyBackup();
        EXPECT_EQ(mFolder.Exists("backups/Kv4_0000_2024-3-7_9-5-2.zip"), c.taken) << c.age;
    }
    // Now the folder itself is gone; the daily backup has to create it.
    std::filesystem::remove_all(mFolder.Path() / "backups");
    backup->TakeDailyBackup();
    EXPECT_EQ(Backups(), (std::vector<std::string>{"Kv4_0000_2024-3-7_9-5-2.zip"}));
    // 0.01 days is about 14 minutes. The age follows the real clock, although mNow stands in 2024.
    EXPECT_LT(backup->DaysSinceLastBackup(), 0.01);
}

TEST_F(BackupTestCase, OnlyNineteenArchivesStayAndOtherFilesAreLeftAlone)
{
    WriteWorkingFolder();
    // The ages run from 30 days for 2023-1-1 down to 12 days for 2023-1-19, so the first name is
    // the oldest.
    for (int i = 0; i < 19; ++i)
        Aged("backups/Kv4_0000_2023-1-" + std::to_string(i + 1) + "_1-0-0.zip", (30 - i) * 86400);
    // Both files are older than all the archives, and other.zip even has the right extension. They
    // would go first if age or extension alone decided.
    Aged("backups/readme.txt", 100 * 86400);
    Aged("backups/other.zip", 90 * 86400);
    auto backup = MakeBackup(&mSerial);
    // Makes the twentieth archive, one more than may stay.
    backup->Execute(NBackup::STANDARD, "./backups/", "", nullptr);
    const std::vector<std::string> left = Backups();
    // 19 archives and the two other files.
    EXPECT_EQ(left.size(), 19u + 2u);
    // The oldest archive went; the older files that are no archives stay.
    EXPECT_EQ(std::count(left.begin(), left.end(), "Kv4_0000_2023-1-1_1-0-0.zip"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "Kv4_0000_2023-1-2_1-0-0.zip"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "readme.txt"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "other.zip"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "Kv4_0000_2024-3-7_9-5-2.zip"), 1);

    // A backup into another folder limits backups/ all the same.
    std::filesystem::create_directories(mFolder.Path() / "usb");
    // Three archives older than the rest bring backups/ to 22 archives. The backup into usb/ must
    // remove three again, which gives 19 + 2 = 21 files.
    for (int i = 0; i < 3; ++i)
        Aged("backups/Kv4_0000_2022-6-" + std::to_string(i + 1) + "_1-0-0.zip", (400 - i) * 86400);
    backup->Execute(NBackup::STANDARD, "./usb/", "", nullptr);
    EXPECT_EQ(Backups().size(), 21u);
    EXPECT_TRUE(mFolder.Exists("usb/Kv4_0000_2024-3-7_9-5-2.zip"));
}

TEST_F(BackupTestCase, OfTodaysArchivesTheNewestAndTwoOthersStay)
{
    WriteWorkingFolder();
    // Taken today at 9, 10 and 11 o'clock; yesterday's and other days' stay.
    Aged("backups/Kv4_0000_2024-3-7_9-0-0.zip", 3 * 3600);
    Aged("backups/Kv4_0000_2024-3-7_10-0-0.zip", 2 * 3600);
    // With the two above, three archives of today exist before the backup, which adds a fourth, so
    // one has to go.
    Aged("backups/Kv4_0000_2024-3-7_11-0-0.zip", 1 * 3600);
    // Less than 24 hours old, but its name carries the 6th, so it is not counted as today's.
    Aged("backups/Kv4_0000_2024-3-6_11-0-0.zip", 23 * 3600);
    // The 17th also ends in a 7. It must not be taken for the 7th.
    Aged("backups/Kv4_0000_2024-3-17_11-0-0.zip", 10 * 86400);
    mNow.SetHour(12);
    auto backup = MakeBackup(&mSerial);
    backup->Execute(NBackup::STANDARD, "./backups/", "", nullptr);
    // The first by path order goes (10 sorts before 9), not the oldest.
    EXPECT_EQ(Backups(),
              (std::vector<std::string>{"Kv4_0000_2024-3-17_11-0-0.zip", "Kv4_0000_2024-3-6_11-0-0.zip",
                                        "Kv4_0000_2024-3-7_11-0-0.zip", "Kv4_0000_2024-3-7_12-5-2.zip",
                                        "Kv4_0000_2024-3-7_9-0-0.zip"}));
    // The path comes back without the leading "./" that was passed to Execute.
    const auto [newest, age] = backup->GetNewestBackup();
    EXPECT_EQ(newest, "backups/Kv4_0000_2024-3-7_12-5-2.zip");
    // The file was written a moment ago by the real clock; 2 leaves some slack.
    EXPECT_LE(age, 2);
}

TEST_F(BackupTestCase, BackupsFromSeveralThreadsTakeTurnsWithTheArchive)
{
    WriteWorkingFolder();
    std::filesystem::create_directories(mFolder.Path() / "usb");
    // Each thread gets an object of its own, so what they contend for is the files on disk. The
    // serial and the clock are only read.
    std::vector<std::unique_ptr<NBackup>> backups;
    for (int i = 0; i < 4; ++i)
        backups.push_back(MakeBackup(&mSerial));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // References into the vector hold because it no longer grows once the threads start.
    for (auto& backup : backups)
        threads.emplace_back([&failures, &backup] {
            try {
                backup->Execute(NBackup::STANDARD, "./usb/", "", nullptr);
            } catch (...) {
                // An exception that left the thread function would end the whole program, so it is
                // counted instead.
                ++failures;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // All four run with the same serial and the same second, so four different names mean that no
    // backup wrote over another's archive.
    std::set<std::string> names;
    for (auto& backup : backups) {
        names.insert(backup->GetLastFileName());
        // Nine entries show that the archive is complete and readable.
        EXPECT_EQ(ReadZip(backup->GetLastFileName()).size(), 9u) << backup->GetLastFileName();
    }
    EXPECT_EQ(names.size(), 4u);
}

TEST_F(BackupTestCase, SystemOperationsHoldTheServicesAndTheWarningLevel)
{
    WriteWorkingFolder();
    mFolder.WriteFile("logs/machine.log", "x");
    NSystemOperations operations(&mSerial);
    // Four files lie in logs/ by now, of which the log model lists two.
    EXPECT_EQ(operations.GetLogModel().GetFileNames().size(), 2u);
    EXPECT_EQ(operations.GetMaintWarningLevel().GetValue(), 0);
    EXPECT_EQ(operations.GetMaintWarningLevel().GetName(), "MaintWarningLevel");
    EXPECT_EQ(operations.GetBackup().GetNumFilesToZip().GetName(), "NumFilesToZip");
    EXPECT_EQ(operations.GetRestore().GetTotalRestoreFiles().GetName(), "TotalRestoreFiles");
    operations.GetMaintWarningLevel().SetValue(2);
    // An update with neither source nor argument is enough to bring the level from 2 back to 0.
    operations.UpdateObserver(nullptr, nullptr);
    EXPECT_EQ(operations.GetMaintWarningLevel().GetValue(), 0);
}

} // namespace
