// The backup and restore page: the archive lists and the watcher's
// refreshes, taking, deleting, copying and restoring archives, and the
// export and import of the lens data and jobs, with a temporary folder as
// the working folder and another as the removable drive.

#include "ui/tests/pages/PageFixture.h"

#include "dcs/lensdb/NDcsBinaryPz3DrillDB.h"
#include "dcs/lensdb/NDcsLensDatabases.h"
#include "machine/backup/NBackup.h"
#include "nutils/system/NCommandRunner.h"
#include "ui/pages/system/backup/PageBackupRestore.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <sstream>
#include <stdexcept>

using namespace NUtils;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using PageTest::kReboot;
using PageTest::kSync;

class BackupAnsweringLink : public FakeHmiCycleLink {
public:
    void SendCycleMessage(NCycleMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        asked.push_back(message.text.GetValue());
        if (stops)
            throw std::runtime_error("cycle stopped");
        message.responseId.SetValue(answer);
    }
    std::vector<std::string> Asked()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return asked;
    }
    std::atomic<int> answer{NCycleMessage::RES_OK};
    // The cycle stops while the question is shown.
    std::atomic<bool> stops{false};

private:
    std::mutex mMutex;
    std::vector<std::string> asked;
};

class PageBackupRestoreTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        // The fixture's own commands are not the page's.
        runner = std::make_shared<NFakeCommandRunner>();
        NCommandRunner::Replace(runner);
        previous = fs::current_path();
        fs::create_directories(folder.Path() / "work");
        fs::current_path(folder.Path() / "work");
        fs::create_directories(drive);
    }
    void TearDown() override
    {
        fs::current_path(previous);
        BindingFixture::TearDown();
    }

    PageBackupRestore::Options Options()
    {
        PageBackupRestore::Options options;
        options.runWatcher = false;
        options.backupSettleMs = 0;
        options.setupShutDown = [this] { ++shutDowns; };
        options.findDrives = [this] {
            std::lock_guard<std::mutex> lock(drivesMutex);
            return drives;
        };
        return options;
    }
    std::unique_ptr<PageBackupRestore> Make() { return std::make_unique<PageBackupRestore>(Options(), &link); }
    void Insert()
    {
        std::lock_guard<std::mutex> lock(drivesMutex);
        drives = {drive};
    }
    void Remove()
    {
        std::lock_guard<std::mutex> lock(drivesMutex);
        drives.clear();
    }
    // A file written `age` seconds ago.
    static std::string Write(const fs::path& path, const std::string& content, int age = 0)
    {
        if (!path.parent_path().empty())
            fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
        return path.string();
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::vector<std::string> Shown(NUIListParam& list)
    {
        std::vector<std::string> labels;
        for (unsigned i = 0; i < list.GetItemCount(); ++i)
            if (list.GetListItem(static_cast<int>(i))->IsDisplayed())
                labels.push_back(list.GetListItem(static_cast<int>(i))->GetLabel());
        return labels;
    }
    // The files under a folder, relative, sorted.
    static std::vector<std::string> Tree(const fs::path& root)
    {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file())
                files.push_back(fs::relative(it->path(), root).string());
        std::sort(files.begin(), files.end());
        return files;
    }
    bool Called(const std::vector<std::string>& command) const
    {
        const auto calls = runner->Calls();
        return std::find(calls.begin(), calls.end(), command) != calls.end();
    }

    fs::path previous;
    // The mount path holds "Kv4" and the patterns: only file names may count.
    std::string drive = (folder.Path() / "media" / "Kv4 frames.job stick").string();
    std::mutex drivesMutex;
    std::vector<std::string> drives;
    std::atomic<int> shutDowns{0};
    BackupAnsweringLink link;
    std::shared_ptr<NFakeCommandRunner> runner = std::make_shared<NFakeCommandRunner>();
    NScopedCommandRunner scoped{runner};
};

} // namespace

TEST_F(PageBackupRestoreTest, PublishesFiveSectionsWithTheirButtonsAndProgress)
{
    auto page = Make();
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    static_cast<const UxPage&>(*page).write(&protocol);
    UxPage read;
    read.read(&protocol);
    ASSERT_TRUE(read.__isset.pageDataTree);
    EXPECT_EQ(read.id, "backup");
    ASSERT_EQ(read.pageDataTree->listItems.size(), 5u);
    const UxWidgetGroup& local = read.pageDataTree->listItems[0].tabs.at(0).groups.at(0);
    ASSERT_EQ(local.widgets.size(), 8u);
    EXPECT_EQ(local.widgets[3].actionWidget->valueData.value, "amqp://pagebackuprestore_local_CreateBackup");
    EXPECT_EQ(local.widgets[3].actionWidget->value_URI, "amqp://pagebackuprestore_Command_Value");
    EXPECT_EQ(local.widgets[1].progressBarWidget->currentValue.value_URI,
              "amqp://page_backuprestore__ProgressBarValue_Value");
    std::ostringstream text;
    read.printTo(text);
    EXPECT_TRUE(MatchesGoldenText("pages/backup_page.txt", text.str()));
}

TEST_F(PageBackupRestoreTest, TheListsShowTheFortyNewestArchivesAndTheNewestName)
{
    auto page = Make();
    EXPECT_TRUE(Shown(page->GetLocalList()).empty());
    EXPECT_EQ(page->GetLastBackupName().GetValue(), "");

    std::vector<std::string> newestFirst;
    for (int i = 0; i < 41; ++i)
        newestFirst.push_back(Write("backups/Kv4_0001_" + std::to_string(100 + i) + ".zip", "z", 10 + i));
    Write("backups/notes.txt", "n", 1);
    Write("backups/Kv4_0001.tar", "n", 1);
    page->UpdateLocalLists();
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i)
        expected.push_back("./backups/Kv4_0001_" + std::to_string(100 + i) + ".zip");
    EXPECT_EQ(Shown(page->GetLocalList()), expected);
    EXPECT_EQ(page->GetLastBackupName().GetValue(), "Kv4_0001_100.zip");

    // The watcher: a drive with two archives, then its removal.
    Write(fs::path(drive) / "Kv4_0001_old.zip", "u", 20);
    Write(fs::path(drive) / "Kv4_0001_new.zip", "u", 5);
    Write(fs::path(drive) / "photo.zip", "u", 1);
    Insert();
    page->MonitorPass();
    EXPECT_TRUE(page->HasDrive());
    EXPECT_EQ(Shown(page->GetUsbList()), (std::vector<std::string>{(fs::path(drive) / "Kv4_0001_new.zip").string(),
                                                                   (fs::path(drive) / "Kv4_0001_old.zip").string()}));
    EXPECT_EQ(page->GetLastRemoteBackupName().GetValue(), "Kv4_0001_new.zip");
    EXPECT_EQ(page->GetTrigger().GetValue(), 0);

    Remove();
    page->MonitorPass();
    EXPECT_FALSE(page->HasDrive());
    EXPECT_EQ(Shown(page->GetUsbList()).size(), 2u) << "the USB list keeps its entries without a drive";

    fs::remove("backups/Kv4_0001_100.zip");
    page->MonitorPass();
    EXPECT_EQ(page->GetLastBackupName().GetValue(), "Kv4_0001_101.zip") << "a local change refreshes the list";
}

TEST_F(PageBackupRestoreTest, ABackupShowsProgressUntilTheRefreshFindsItsArchive)
{
    Write("setup/machine.xml", "<machine/>");
    auto page = Make();
    page->GetCommandParam().SetValue("amqp://pagebackuprestore_local_CreateBackup");
    EXPECT_EQ(page->GetCommandParam().GetValue(), "");
    EXPECT_TRUE(page->GetProgressVisible().GetValue());
    page->WaitForWorkers();
    page->UpdateLocalLists();
    ASSERT_EQ(Shown(page->GetLocalList()).size(), 1u) << "no archive was written";
    EXPECT_EQ(page->GetProgress().GetValue(), 100.0);
    EXPECT_EQ(page->GetLastBackupName().GetValue().rfind("Kv4", 0), 0u) << page->GetLastBackupName().GetValue();

    // To the drive: nothing without one, the drive's top folder with one.
    page->HandleCreateBackup("amqp://pagebackuprestore_usb_CreateBackup");
    page->WaitForWorkers();
    EXPECT_TRUE(Tree(drive).empty());
    Insert();
    page->HandleCreateBackup("amqp://pagebackuprestore_usb_CreateBackup");
    page->WaitForWorkers();
    EXPECT_EQ(Tree(drive).size(), 1u);
}

TEST_F(PageBackupRestoreTest, DeleteTransferAndDeleteAllTouchOnlyTheirPlace)
{
    Write("backups/Kv4_1_old.zip", "old local", 20);
    Write("backups/Kv4_1_new.zip", "new local", 10);
    Write("backups/notes.txt", "n", 1);
    Write(fs::path(drive) / "Kv4_1_usb.zip", "usb", 5);
    Write(fs::path(drive) / "Kv4_settings.txt", "kv4 text", 5);
    Write(fs::path(drive) / "photo.jpg", "p", 5);
    Write("backups/Kv4_1_usb.zip", "stale", 30);
    Insert();
    auto page = Make();

    // Before a choice the newest archive is the current entry.
    page->GetCommandParam().SetValue("amqp://pagebackuprestore_usb_TransferBackup");
    EXPECT_EQ(Read("backups/Kv4_1_usb.zip"), "usb") << "a same-named file is replaced";
    page->UpdateLocalLists();
    page->GetCommandParam().SetValue("amqp://pagebackuprestore_local_TransferBackup");
    EXPECT_EQ(Read(fs::path(drive) / "Kv4_1_usb.zip"), "usb");
    page->GetCommandParam().SetValue("amqp://pagebackuprestore_local_DeleteBackup");
    EXPECT_FALSE(fs::exists("backups/Kv4_1_usb.zip")) << "the newest local archive goes";
    EXPECT_TRUE(fs::exists("backups/Kv4_1_new.zip"));
    for (const std::string& name : Tree(drive))
        EXPECT_EQ(name.find(".part"), std::string::npos) << "a copy leaves no temporary file: " << name;

    // "DeleteAllBackups" holds no "DeleteBackup": it empties the folder, whatever is in it.
    page->GetCommandParam().SetValue("amqp://pagebackuprestore_local_DeleteAllBackups");
    EXPECT_TRUE(fs::is_directory("backups"));
    EXPECT_TRUE(Tree("backups").empty());
    EXPECT_EQ(page->GetCommandParam().GetValue(), "");

    page->GetCommandParam().SetValue("amqp://pagebackuprestore_usb_DeleteAllBackups");
    EXPECT_EQ(Tree(drive), std::vector<std::string>{"photo.jpg"})
        << "every file named Kv4 goes, and only those, though the mount path holds Kv4";
}

TEST_F(PageBackupRestoreTest, AnUnreadableSourceLeavesTheDestinationAsItWas)
{
    Write("dest.zip", "kept");
    fs::create_directories("unreadable.zip");
    EXPECT_FALSE(PageBackupRestore::CopyFileWhole("unreadable.zip", "dest.zip", true));
    EXPECT_FALSE(PageBackupRestore::CopyFileWhole("missing.zip", "dest.zip", true));
    EXPECT_EQ(Read("dest.zip"), "kept");
    Write("source.zip", "new");
    EXPECT_FALSE(PageBackupRestore::CopyFileWhole("source.zip", "dest.zip", false)) << "no overwrite";
    EXPECT_TRUE(PageBackupRestore::CopyFileWhole("source.zip", "dest.zip", true));
    EXPECT_EQ(Read("dest.zip"), "new");
    EXPECT_FALSE(fs::exists("dest.zip.part"));
}

TEST_F(PageBackupRestoreTest, ARestoreHappensOnlyAfterTheOperatorAgreesToTheReboot)
{
    Write("setup/machine.xml", "<machine serial='1'/>");
    {
        NBackup backup(nullptr);
        backup.SetSettleTimeMs(0);
        backup.Execute(NBackup::STANDARD, "./backups/", fs::current_path().string() + "/", nullptr);
    }
    Write("setup/machine.xml", "<changed/>");
    auto page = Make();
    ASSERT_EQ(Shown(page->GetLocalList()).size(), 1u);

    link.answer = NCycleMessage::RES_CANCEL;
    page->GetCommandParam().SetValue("amqp://pagebackuprestore_local_RestoreBackup");
    page->WaitForWorkers();
    EXPECT_EQ(link.Asked(), std::vector<std::string>{"Press OK to reboot"});
    EXPECT_EQ(Read("setup/machine.xml"), "<changed/>") << "a declined reboot restores nothing";
    EXPECT_EQ(shutDowns, 0) << "and leaves the setup files' saving running";
    EXPECT_FALSE(Called(kReboot));

    link.stops = true;
    page->GetCommandParam().SetValue("amqp://pagebackuprestore_local_RestoreBackup");
    page->WaitForWorkers();
    EXPECT_EQ(link.Asked().size(), 2u);
    EXPECT_EQ(Read("setup/machine.xml"), "<changed/>") << "a question ended by the cycle's stop is no OK";
    EXPECT_FALSE(Called(kReboot));

    link.stops = false;
    link.answer = NCycleMessage::RES_OK;
    page->GetCommandParam().SetValue("amqp://pagebackuprestore_local_RestoreBackup");
    page->WaitForWorkers();
    EXPECT_EQ(Read("setup/machine.xml"), "<machine serial='1'/>");
    EXPECT_EQ(shutDowns, 1);
    EXPECT_TRUE(Called(kSync));
    EXPECT_TRUE(Called(kReboot));
}

TEST_F(PageBackupRestoreTest, AFailedRestoreReportsAndDoesNotReboot)
{
    Write("backups/Kv4_broken.zip", "not a zip");
    Write("setup/machine.xml", "<machine/>");
    auto page = Make();
    page->HandleRestoreBackup("amqp://pagebackuprestore_local_RestoreBackup");
    page->WaitForWorkers();
    EXPECT_EQ(link.Errors().size(), 1u);
    EXPECT_FALSE(Called(kReboot));
    EXPECT_EQ(Read("setup/machine.xml"), "<machine/>");
}

TEST_F(PageBackupRestoreTest, ExportCopiesTheTreeOrExportsThroughTheDatabaseWithFilters)
{
    Write("frames/Alpha/Alpha A1 52 Eye.frame", "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\n");
    Write("frames/Metal/Metal X1 48 Eye.frame", "FMFR=Metal\nFRAM=X1\nEYESIZ=48\n");
    Write("frames/Alpha/notes.txt", "n");
    Write("jobs/1/j1.job", "j");
    Write(fs::path(drive) / "frames/Alpha/Alpha A1 52 Eye.frame", "old");
    NDcsFrameDatabase frames("frames", 10000);
    frames.RefreshDataBaseContents();
    auto options = Options();
    options.frames = &frames;
    auto page = std::make_unique<PageBackupRestore>(options, &link);

    page->HandleExport("amqp://pagebackuprestore_frames_Export");
    EXPECT_EQ(Read(fs::path(drive) / "frames/Alpha/Alpha A1 52 Eye.frame"), "old") << "no export without a drive";
    Insert();
    page->HandleExport("amqp://pagebackuprestore_frames_Export");
    EXPECT_EQ(Tree(fs::path(drive) / "frames"),
              (std::vector<std::string>{"Alpha/Alpha A1 52 Eye.frame", "Metal/Metal X1 48 Eye.frame"}));
    EXPECT_EQ(Read(fs::path(drive) / "frames/Alpha/Alpha A1 52 Eye.frame"), "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\n")
        << "a file of the same name is replaced";
    EXPECT_EQ(page->GetProgress().GetValue(), 100.0);

    // With a filter, the database exports its matches (case-sensitive) into manufacturer folders.
    for (const auto& [filter, expected] :
         {std::pair<std::string, std::vector<std::string>>{"Al", {"Alpha/Alpha A1 52 Eye.frame"}},
          std::pair<std::string, std::vector<std::string>>{"alp", {}}}) {
        fs::remove_all(fs::path(drive) / "frames");
        page->GetMfrFilter().SetValue(filter);
        page->HandleExport("amqp://pagebackuprestore_frames_Export");
        EXPECT_EQ(Tree(fs::path(drive) / "frames"), expected) << filter;
    }
    page->HandleExport("amqp://pagebackuprestore_jobs_Export");
    EXPECT_EQ(Tree(fs::path(drive) / "jobs"), std::vector<std::string>{"1/j1.job"}) << "jobs ignore the filters";
}

TEST_F(PageBackupRestoreTest, ExportWritesOnlyBelowTheDriveAndFollowsNoLinkOnIt)
{
    Write("frames/Alpha/Alpha A1 52 Eye.frame", "FMFR=Alpha\nFRAM=A1\nEYESIZ=52\n");
    Write("frames/Metal/Metal X1 48 Eye.frame", "FMFR=Metal\nFRAM=X1\nEYESIZ=48\n");
    Write("backups/Kv4_1_new.zip", "new local", 10);
    const fs::path outside = folder.Path() / "outside";
    Write(outside / "kept.txt", "kept");
    NDcsFrameDatabase frames("frames", 10000);
    frames.RefreshDataBaseContents();
    auto options = Options();
    options.frames = &frames;
    auto page = std::make_unique<PageBackupRestore>(options, &link);
    Insert();
    const auto outsideUntouched = [&](const std::string& what) {
        EXPECT_EQ(Tree(outside), std::vector<std::string>{"kept.txt"}) << what;
        EXPECT_EQ(Read(outside / "kept.txt"), "kept") << what;
    };

    // The drive's export folder itself is a link.
    fs::create_directory_symlink(outside, fs::path(drive) / "frames");
    page->HandleExport("amqp://pagebackuprestore_frames_Export");
    outsideUntouched("export folder a link");
    page->GetMfrFilter().SetValue("Al");
    page->HandleExport("amqp://pagebackuprestore_frames_Export");
    outsideUntouched("export folder a link, through the database");
    page->GetMfrFilter().SetValue("");
    fs::remove(fs::path(drive) / "frames");

    // A sub-folder is a link: the others are still exported.
    fs::create_directories(fs::path(drive) / "frames");
    fs::create_directory_symlink(outside, fs::path(drive) / "frames" / "Alpha");
    page->HandleExport("amqp://pagebackuprestore_frames_Export");
    outsideUntouched("sub-folder a link");
    EXPECT_EQ(Read(fs::path(drive) / "frames/Metal/Metal X1 48 Eye.frame"), "FMFR=Metal\nFRAM=X1\nEYESIZ=48\n");
    page->GetMfrFilter().SetValue("Al");
    page->HandleExport("amqp://pagebackuprestore_frames_Export");
    outsideUntouched("sub-folder a link, through the database");
    page->GetMfrFilter().SetValue("");
    fs::remove(fs::path(drive) / "frames" / "Alpha");

    // A file, or the temporary name beside it, is a link to a file outside.
    fs::create_directories(fs::path(drive) / "frames" / "Alpha");
    fs::create_symlink(outside / "kept.txt", fs::path(drive) / "frames/Alpha/Alpha A1 52 Eye.frame.part");
    fs::remove(fs::path(drive) / "frames/Metal/Metal X1 48 Eye.frame");
    fs::create_symlink(outside / "kept.txt", fs::path(drive) / "frames/Metal/Metal X1 48 Eye.frame");
    page->HandleExport("amqp://pagebackuprestore_frames_Export");
    outsideUntouched("files links");
    page->GetMfrFilter().SetValue("Metal");
    page->HandleExport("amqp://pagebackuprestore_frames_Export");
    outsideUntouched("file a link, through the database");
    page->GetMfrFilter().SetValue("");

    // An archive copied onto the drive does not go through a link either.
    fs::create_symlink(outside / "kept.txt", fs::path(drive) / "Kv4_1_new.zip.part");
    page->UpdateLocalLists();
    page->GetCommandParam().SetValue("amqp://pagebackuprestore_local_TransferBackup");
    outsideUntouched("archive transfer");
    fs::remove(fs::path(drive) / "Kv4_1_new.zip.part");
    page->GetCommandParam().SetValue("amqp://pagebackuprestore_local_TransferBackup");
    EXPECT_EQ(Read(fs::path(drive) / "Kv4_1_new.zip"), "new local") << "without the link it is copied";
}

TEST_F(PageBackupRestoreTest, ImportTakesTheFoldersAndTheLooseFilesByTheirRules)
{
    Insert();
    Write(fs::path(drive) / "frames/XYZ 123.FRAME", "xyz");
    Write(fs::path(drive) / "ABC.frame", "abc");
    Write(fs::path(drive) / ".. escape.frame", "out");
    Write(fs::path(drive) / "JOB1.job", "job");
    Write(fs::path(drive) / "chemistrie/c.chem", "c");
    Write(fs::path(drive) / "loose.chem", "l");
    Write("frames/XYZ/xyz 123.frame", "stale");
    auto page = Make();

    page->HandleImport("amqp://pagebackuprestore_frames_Import");
    EXPECT_EQ(Tree("frames"), (std::vector<std::string>{"ABC.frame/abc.frame", "XYZ 123.FRAME", "XYZ/xyz 123.frame"}))
        << "a name that would leave the folder is not taken";
    EXPECT_EQ(Read("frames/XYZ/xyz 123.frame"), "xyz");
    EXPECT_FALSE(fs::exists(".. escape.frame"));
    EXPECT_FALSE(fs::exists("frames/../.. escape.frame"));

    page->HandleImport("amqp://pagebackuprestore_jobs_Import");
    EXPECT_EQ(Tree("jobs"), std::vector<std::string>{"job1.job"});
    page->HandleImport("amqp://pagebackuprestore_chemistrie_Import");
    EXPECT_EQ(Tree("chemistrie"), std::vector<std::string>{"c.chem"}) << "no loose chemistry files";

    // A drive without a drills folder gets one.
    page->HandleImport("amqp://pagebackuprestore_drills_Import");
    EXPECT_TRUE(fs::is_directory(fs::path(drive) / "drill"));
}

// An import reads nothing through a link on the drive, which could lead
// anywhere: a folder link among a kind's folders, a kind's folder that is a
// link, and a link on the way to the drill database are not followed, while
// the plain folders and files beside them still come in.
TEST_F(PageBackupRestoreTest, ImportFollowsNoLinkOnTheDrive)
{
    Insert();
    const fs::path outside = folder.Path() / "outside";
    Write(outside / "Linked L1 50 Eye.frame", "linked");
    Write(outside / "LINKED.job", "linked");
    Write(outside / "DrillDB.dat", "not a database");
    Write(fs::path(drive) / "frames/Plain/Plain P1 50 Eye.frame", "plain");
    fs::create_directory_symlink(outside, fs::path(drive) / "frames" / "Linked");
    fs::create_directory_symlink(outside, fs::path(drive) / "jobs");
    fs::create_directory_symlink(outside, fs::path(drive) / "Data");
    NDcsDrillDatabase drills("drill", 10000);
    auto options = Options();
    options.drills = &drills;
    auto page = std::make_unique<PageBackupRestore>(options, &link);

    page->HandleImport("amqp://pagebackuprestore_frames_Import");
    EXPECT_EQ(Tree("frames"), std::vector<std::string>{"Plain/Plain P1 50 Eye.frame"}) << "a folder link among frames";
    page->HandleImport("amqp://pagebackuprestore_jobs_Import");
    EXPECT_TRUE(Tree("jobs").empty()) << "the jobs folder a link";
    page->HandleImport("amqp://pagebackuprestore_drills_Import");
    EXPECT_EQ(page->GetDrillImporter(), nullptr) << "the drill database behind a link";
    EXPECT_EQ(Tree(outside), (std::vector<std::string>{"DrillDB.dat", "LINKED.job", "Linked L1 50 Eye.frame"}));

    // Without the links the same files come in.
    fs::remove(fs::path(drive) / "jobs");
    Write(fs::path(drive) / "jobs/LINKED.job", "linked");
    page->HandleImport("amqp://pagebackuprestore_jobs_Import");
    EXPECT_EQ(Tree("jobs"), (std::vector<std::string>{"LINKED.job", "linked.job"}))
        << "as the folder's tree and as a loose file";
}

TEST_F(PageBackupRestoreTest, TheBinaryDrillDatabaseImportsTheFirstFileFound)
{
    Insert();
    // Bytes of no whole record of either version: what is left over tells which was read.
    Write(fs::path(drive) / "Data/DrillDB2.dat", std::string(500, '\0'));
    Write(fs::path(drive) / "DrillDB.dat", std::string(300, '\0'));
    NDcsDrillDatabase drills("drill", 10000);
    auto options = Options();
    options.drills = &drills;
    auto page = std::make_unique<PageBackupRestore>(options, &link);
    EXPECT_EQ(page->GetDrillImporter(), nullptr);
    page->HandleImport("amqp://pagebackuprestore_drills_Import");
    NDcsBinaryPz3DrillDB* importer = page->GetDrillImporter();
    ASSERT_NE(importer, nullptr);
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return importer->IsDone(); }, 120000)) << "the import did not end";
    EXPECT_EQ(importer->GetIgnoredBytes(), 500u) << "Data/DrillDB2.dat is read, as version 2";
    EXPECT_EQ(page->GetProgress().GetValue(), 100.0);
}

TEST_F(PageBackupRestoreTest, TheWatcherThreadRunsUntilThePageGoes)
{
    auto options = Options();
    options.runWatcher = true;
    options.watchPeriod = 10ms;
    auto page = std::make_unique<PageBackupRestore>(options, &link);
    Write("backups/Kv4_new.zip", "z");
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return Shown(page->GetLocalList()).size() == 1; }, 10000))
        << "the watcher did not list the new archive";
    const auto start = std::chrono::steady_clock::now();
    page.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}
