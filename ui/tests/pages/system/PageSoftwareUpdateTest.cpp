// The software-update page: the package list from apt's output, the versions
// offered, the online install judged by apt's status and the installed
// version, the drive's archives, their checked install in a fixed order, the
// drive watcher and the reboot question.

#include "ui/tests/pages/PageFixture.h"

#include "drive/access/NTechnosoftSw.h"
#include "nutils/system/NCommandRunner.h"
#include "ui/pages/common/PageSystemHelpers.h"
#include "ui/pages/system/update/PageSoftwareUpdate.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <deque>
#include <sstream>

using namespace NUtils;
using namespace std::chrono_literals;
using NPage::CommandLine;
namespace fs = std::filesystem;

namespace {

// These are compared as whole argument vectors. If the page adds or changes one argument, the
// command no longer matches, Machine::Answer gives its default answer and the checks on Calls()
// fail.
const CommandLine kClock = {"sudo", "/usr/bin/timedatectl"};
const CommandLine kNtpOn = {"sudo", "/usr/bin/timedatectl", "set-ntp", "true"};
const CommandLine kNtpOff = {"sudo", "/usr/bin/timedatectl", "set-ntp", "false"};
const CommandLine kAptUpdate = {"sudo", "apt", "update"};
const CommandLine kAptList = {"apt", "list", "-a", "arvex-app"};
using PageTest::kReboot;
using PageTest::kSync;

// Takes a package with its version, as in arvex-app=1.7.0, or the path of a .deb file.
// Machine::Answer and several tests recognise an install by its six arguments with "install"
// third, so a change of shape here has to be made there too.
CommandLine Install(const std::string& what)
{
    return {"sudo", "/usr/bin/apt", "install", "-y", "--allow-downgrades", what};
}

// A link whose operator gives the queued answers and remembers the questions.
class UpdateAnsweringLink : public FakeHmiCycleLink {
public:
    // Answers before it returns, so the page goes on at once with the chosen response. A message
    // that is not an input with an OK button fails the test from here.
    void SendCycleMessage(NCycleMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        asked.push_back(message.text.GetValue());
        EXPECT_EQ(message.type.GetValue(), NCycleMessage::MSG_TYPE_INPUT);
        EXPECT_EQ(message.buttons.GetValue(), NCycleMessage::MSG_BUTTONS_OK);
        message.responseId.SetValue(answer);
    }
    std::vector<std::string> Asked()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return asked;
    }
    // Also puts the answer back to OK, so a test that wants another answer sets it after this
    // call, not before.
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        asked.clear();
        answer = NCycleMessage::RES_OK;
    }
    int answer = NCycleMessage::RES_OK;

private:
    std::mutex mMutex;
    std::vector<std::string> asked;
};

// The machine's commands: apt's list before and after an install, apt's
// install status, and unzip writing the archive's files.
struct Machine {
    std::mutex mutex;
    std::string clock = "System clock synchronized: yes\n";
    // apt list answers with this text until an install succeeds and with listAfter from then on.
    // That change is how a test decides which version counts as installed afterwards.
    std::string listBefore;
    std::string listAfter;
    // Serves for every install command: it is the status returned, and 0 is also what switches the
    // package list to listAfter.
    int installStatus = 0;
    std::string installOutput = "Setting up arvex-app\n";
    bool installed = false;
    std::vector<std::string> archiveFiles; // written by unzip under <d>/arvex-app/
    int unzipStatus = 0;

    // Stands in for the operating system: the command's arguments choose the answer, and the
    // fields set by the test fill it. A command it does not recognise, such as the sync, the
    // reboot or apt update, succeeds with no output.
    NCommandResult Answer(const CommandLine& argv)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (argv == kClock)
            return {0, clock};
        if (argv == kAptList)
            return {0, installed ? listAfter : listBefore};
        if (argv.size() == 6 && argv[2] == "install") {
            // Set anew by each install, so after several packages it tells how the last one went.
            installed = installStatus == 0;
            return {installStatus, installOutput};
        }
        if (!argv.empty() && argv[0] == "unzip") {
            // A failed unzip writes nothing. A successful one creates the files under its last
            // argument, the target directory, each with its own name as content, so the page finds
            // real files to hand to apt.
            if (unzipStatus == 0)
                for (const std::string& name : archiveFiles) {
                    fs::create_directories(fs::path(argv.back()) / "arvex-app");
                    std::ofstream(fs::path(argv.back()) / "arvex-app" / name) << name;
                }
            return {unzipStatus, ""};
        }
        return {0, ""};
    }
};

// Runs the page against a scripted machine, a scripted operator and a folder that plays the drive.
// Most tests make the page without its watcher thread and call the refreshes or MonitorPass
// themselves, so the lists change at known points.
class PageSoftwareUpdateTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        // The fixture's own commands are not the page's.
        runner = std::make_shared<NFakeCommandRunner>([this](const CommandLine& argv) { return machine.Answer(argv); });
        NCommandRunner::Replace(runner);
        // The folder exists from the start but is no drive to the page until Insert puts it into
        // drives.
        fs::create_directories(drive);
    }

    // The short clock wait keeps tests with an unsynchronised clock quick, and packageRoot keeps
    // unpacked files in the temporary folder. The page holds references to this fixture's members,
    // so it must not outlive the test.
    std::unique_ptr<PageSoftwareUpdate> Make(bool simulation = false,
                                             std::chrono::milliseconds clockWait = std::chrono::milliseconds(50))
    {
        PageSoftwareUpdate::Options options;
        options.simulation = simulation;
        options.runWatcher = false;
        options.clockWait = clockWait;
        options.packageRoot = folder / "packages";
        // Called whenever the page looks for drives. It returns a copy made under the lock, so
        // Insert and Remove can change the list while a page is using an earlier answer.
        options.findDrives = [this] {
            std::lock_guard<std::mutex> lock(drivesMutex);
            return drives;
        };
        return std::make_unique<PageSoftwareUpdate>(options, &link);
    }
    // Changes just what findDrives returns. The page notices at its next refresh or watcher pass,
    // not here.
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
    // An archive on the drive, written `age` seconds ago, with its digest unless told not to.
    std::string Archive(const std::string& name, int age, bool digest = true)
    {
        const std::string path = (fs::path(drive) / name).string();
        // The unnamed stream closes at the end of this statement, so the content is complete
        // before its time is set and its digest computed.
        std::ofstream(path) << "zip " << name;
        // Set by hand because files written moments apart could carry equal times, and the order
        // of the drive list depends on them. It has to follow the write, which would renew the
        // time.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
        // The digest is taken from the content as it is now, so a test that alters the archive
        // later gets a file that no longer matches it.
        if (digest)
            std::ofstream(path + ".sha256") << NTechnosoftSw::ComputeDigest(path) << "  " << name << "\n";
        return path;
    }
    // Gives the labels the operator would see. Hidden items still count in GetItemCount, so the
    // count alone would not do.
    static std::vector<std::string> Shown(NUIListParam& list)
    {
        std::vector<std::string> labels;
        for (unsigned i = 0; i < list.GetItemCount(); ++i)
            if (list.GetListItem(static_cast<int>(i))->IsDisplayed())
                labels.push_back(list.GetListItem(static_cast<int>(i))->GetLabel());
        return labels;
    }
    std::vector<CommandLine> Calls() const { return runner->Calls(); }
    bool Called(const CommandLine& command) const
    {
        // Kept in a variable because Calls() returns a new vector each time; begin and end taken
        // from two calls would belong to different vectors.
        const auto calls = Calls();
        return std::find(calls.begin(), calls.end(), command) != calls.end();
    }

    std::string drive = folder / "media/usb0";
    std::mutex drivesMutex;
    std::vector<std::string> drives;
    Machine machine;
    UpdateAnsweringLink link;
    // The lambda reads machine when a command runs, not now, so a test can change the answers
    // after the runner is made.
    std::shared_ptr<NFakeCommandRunner> runner =
        std::make_shared<NFakeCommandRunner>([this](const CommandLine& argv) { return machine.Answer(argv); });
    NScopedCommandRunner scoped{runner};
};

// With versions 1.7.0 and 1.5.2 and 1.5.2 installed, the header is followed by "arvex-app/stable
// 1.7.0 arm64" and "arvex-app/stable 1.5.2 arm64 [installed]". By default no line is marked.
std::string AptList(const std::vector<std::string>& versions, const std::string& installed = "")
{
    std::string out = "Listing... Done\n";
    for (const std::string& v : versions)
        out += "arvex-app/stable " + v + " arm64" + (v == installed ? " [installed]" : "") + "\n";
    return out;
}

} // namespace

TEST(AptPackage, ParsesTheLinesOfAptList)
{
    // The suite ends at the comma, so "stable,now" gives stable. A line without a slash gives
    // nothing at all, and one that stops after the suite keeps just its name; having no version,
    // neither can become an offer.
    struct Case {
        const char* line;
        const char* name;
        const char* suite;
        const char* version;
        const char* architecture;
    } cases[] = {
        {"arvex-app/stable,now 1.6.0~alpha.56 amd64 [installed]", "arvex-app", "stable", "1.6.0~alpha.56", "amd64"},
        {"arvex-app/now 1.5.2 amd64 [installed,local]", "arvex-app", "now", "1.5.2", "amd64"},
        {"arvex-app/bookworm 2:1.7-1 arm64", "arvex-app", "bookworm", "2:1.7-1", "arm64"},
        {"Listing... Done", "", "", "", ""},
        {"arvex-app/stable", "arvex-app", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const AptPackage p(c.line);
        EXPECT_EQ(p.name, c.name) << c.line;
        EXPECT_EQ(p.suite, c.suite) << c.line;
        EXPECT_EQ(p.version, c.version) << c.line;
        EXPECT_EQ(p.architecture, c.architecture) << c.line;
    }
    const auto packages = PageSoftwareUpdate::ParsePackageList("Listing... Done\r\narvex-app/stable 1.7 amd64\r\n"
                                                                "arvex-app/stable 1.6 amd64");
    ASSERT_EQ(packages.size(), 2u) << "the header has no version; a last line without a line end counts";
    EXPECT_EQ(packages[0].architecture, "amd64") << "a CR of a CRLF line end is no part of the architecture";
    EXPECT_EQ(packages[1].version, "1.6");
}

TEST(AptPackage, OffersOnlyVersionsOfTheApplicationNotOlderByDebiansRules)
{
    // Out of order on purpose: the offers keep the order of the input. With new versions only,
    // alpha.9 goes because 9 is compared with 56 as a number, while alpha.100 stays; 1.6.0 stays
    // because a tilde sorts before the end of a version.
    const auto packages = PageSoftwareUpdate::ParsePackageList(AptList(
        {"1.6.0~beta.1", "1.6.0~alpha.56", "1.6.0~alpha.9", "1.6.0", "1.5.9", "1.6.0~alpha.100", "1.0;reboot"}));
    EXPECT_EQ(PageSoftwareUpdate::OfferedVersions(packages, false),
              (std::vector<std::string>{"1.6.0~beta.1", "1.6.0~alpha.56", "1.6.0~alpha.9", "1.6.0", "1.5.9",
                                        "1.6.0~alpha.100"}))
        << "a text that is no version never becomes an offer";
    // A beta comes after every alpha; the application's own version stays.
    EXPECT_EQ(PageSoftwareUpdate::OfferedVersions(packages, true),
              (std::vector<std::string>{"1.6.0~beta.1", "1.6.0~alpha.56", "1.6.0", "1.6.0~alpha.100"}));
    EXPECT_TRUE(PageSoftwareUpdate::OfferedVersions(
                    PageSoftwareUpdate::ParsePackageList("other/stable 9.9 amd64\n"), false)
                    .empty())
        << "another package's versions are not offered";
}

TEST_F(PageSoftwareUpdateTest, PublishesTwoTabsSharingTheStatusAndTheCommand)
{
    auto page = Make();
    // The page is written to memory and read back, so the checks see what a receiver would,
    // including the __isset flags that reading fills in.
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    static_cast<const UxPage&>(*page).write(&protocol);
    UxPage read;
    read.read(&protocol);
    ASSERT_TRUE(read.__isset.pageDataTree);
    EXPECT_EQ(read.id, "update");
    std::ostringstream text;
    read.printTo(text);
    EXPECT_TRUE(MatchesGoldenText("pages/update_page.txt", text.str()));
    EXPECT_FALSE(page->GetInstallOnlineButton().IsEnabled());
    EXPECT_FALSE(page->GetInstallUsbButton().IsEnabled());
    EXPECT_EQ(page->GetStatusText(), "Waiting...");
    EXPECT_TRUE(Shown(page->GetOnlineList()).empty());
    EXPECT_TRUE(Calls().empty()) << "nothing runs before the operator asks";
}

TEST_F(PageSoftwareUpdateTest, RefreshListsTheFirstTenVersionsAndEnablesInstallOnlyWithAChoice)
{
    std::vector<std::string> versions;
    // Two more than the list shows: 1.7.10 and 1.7.11 are the ones left out, because the list
    // follows apt's order.
    for (int i = 0; i < 12; ++i)
        versions.push_back("1.7." + std::to_string(i));
    machine.listBefore = AptList(versions);
    auto page = Make();
    // The refresh is done when SetValue returns, so the checks below need no waiting.
    page->GetCommandParam().SetValue("REFRESH_LISTS");
    EXPECT_EQ(page->GetCommandParam().GetValue(), "");
    EXPECT_EQ(Shown(page->GetOnlineList()), std::vector<std::string>(versions.begin(), versions.begin() + 10));
    EXPECT_EQ(page->GetOnlineList().GetLabel(), "1.7.0") << "the first version is the current choice";
    EXPECT_TRUE(page->GetInstallOnlineButton().IsEnabled());
    EXPECT_EQ(page->GetStatusText(), "Waiting...");
    EXPECT_EQ(Calls(), (std::vector<CommandLine>{kClock, kNtpOn, kNtpOff, kAptUpdate, kAptList}))
        << "a synchronised clock is not asked again; network time goes off again on the machine";

    // "New Software Only?" with every version older: nothing to choose, nothing to install.
    machine.listBefore = AptList({"1.5.0", "1.6.0~alpha.1"});
    // Changing the option alone reads apt's list again: the 1.7 versions from before would have
    // passed the filter, so an empty list shows that the new text was used.
    page->GetNewOnlyParam().SetValue(true);
    EXPECT_TRUE(Shown(page->GetOnlineList()).empty());
    EXPECT_FALSE(page->GetInstallOnlineButton().IsEnabled());

    machine.listBefore = "Listing... Done\n";
    // The filter is off now, so the two older versions would show if the list had not been read
    // again.
    page->GetNewOnlyParam().SetValue(false);
    EXPECT_TRUE(Shown(page->GetOnlineList()).empty());
    EXPECT_FALSE(page->GetInstallOnlineButton().IsEnabled());
}

TEST_F(PageSoftwareUpdateTest, TheHmiMayWriteOnlyTheButtonsWords)
{
    machine.listBefore = AptList({"1.7.0"});
    auto page = Make();
    StartInbound();
    RefusalsToldTo telling(&link);
    const std::string address = "amqp://pageSoftwareUpdate_Command_Value";
    struct Case {
        std::string written;
        bool taken;
    };
    // The accepted word comes last, so the refused ones are tried while no command has run.
    // Matching is exact: the lower-case word is refused.
    const std::vector<Case> cases = {
        {"FORMAT", false}, {"refresh_lists", false}, {std::string(100000, 'I'), false}, {"REFRESH_LISTS", true}};
    for (const Case& c : cases) {
        // Cut to 40 characters because one case writes 100000.
        SCOPED_TRACE(c.written.substr(0, 40));
        const std::size_t told = link.Errors().size();
        const std::size_t calls = Calls().size();
        Write(address, c.written);
        // Empty either way: a refused word is not taken, an accepted one is cleared after its
        // work. The number of calls is what tells the two apart.
        EXPECT_EQ(page->GetCommandParam().GetValue(), "");
        const std::vector<std::string> errors = link.Errors();
        ASSERT_EQ(errors.size(), told + (c.taken ? 0 : 1));
        if (c.taken) {
            EXPECT_GT(Calls().size(), calls) << "the lists are refreshed";
            continue;
        }
        EXPECT_NE(errors.back().find("Command was not changed"), std::string::npos) << errors.back();
        EXPECT_EQ(Calls().size(), calls) << "nothing runs";
    }
}

TEST_F(PageSoftwareUpdateTest, InSimulationNetworkTimeStaysOnAndAnUnsyncedClockDoesNotStopTheRefresh)
{
    machine.clock = "System clock synchronized: no\n";
    machine.listBefore = AptList({"1.7.0"});
    auto page = Make(true);
    page->RefreshOnlineList();
    EXPECT_FALSE(Called(kNtpOff));
    const auto calls = Calls();
    // A lower bound, because how often the clock is asked within the wait depends on the speed of
    // the host.
    EXPECT_GE(std::count(calls.begin(), calls.end(), kClock), 2) << "the clock is asked again while it waits";
    EXPECT_EQ(Shown(page->GetOnlineList()), std::vector<std::string>{"1.7.0"});

    // A wait no longer than one pause (as a busy host makes any wait): the
    // clock is still asked again after it.
    runner = std::make_shared<NFakeCommandRunner>([this](const CommandLine& argv) { return machine.Answer(argv); });
    // Calls() reads the member runner, so the new one is both stored there and put in place; the
    // count for the second page then starts at zero.
    NScopedCommandRunner scope(runner);
    auto hurried = Make(true, std::chrono::milliseconds(1));
    hurried->RefreshOnlineList();
    const auto hurriedCalls = Calls();
    // Exactly two: one look before the pause and one after it, although the wait of 1 ms is over
    // by then.
    EXPECT_EQ(std::count(hurriedCalls.begin(), hurriedCalls.end(), kClock), 2) << "the last look was skipped";
}

TEST_F(PageSoftwareUpdateTest, AnInstallCountsByAptsStatusAndTheInstalledVersion)
{
    struct Case {
        // The last two cases separate the two conditions for success: status 100 fails whatever
        // the list says, and status 0 fails when the list marks 1.6.0~alpha.56 as installed
        // although 1.7.0 was chosen.
        const char* name;
        std::string choose;
        int status;
        std::string installedAfter; // "" for the version chosen
        int answer;
        std::string question; // "" for none
        bool reboots;
    } cases[] = {
        {"upgrade, OK", "1.7.0", 0, "", NCycleMessage::RES_OK, "Software update complete, press OK to reboot", true},
        {"downgrade, OK", "1.5.2", 0, "", NCycleMessage::RES_OK, "Software downgrade complete, press OK to reboot",
         true},
        {"upgrade, declined", "1.7.0", 0, "", NCycleMessage::RES_CANCEL,
         "Software update complete, press OK to reboot", false},
        {"apt failed", "1.7.0", 100, "", NCycleMessage::RES_OK, "", false},
        {"status 0 but another version", "1.7.0", 0, "1.6.0~alpha.56", NCycleMessage::RES_OK, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner = std::make_shared<NFakeCommandRunner>([this](const CommandLine& argv) { return machine.Answer(argv); });
        NScopedCommandRunner scope(runner);
        link.Reset();
        // Has to follow Reset, which sets the answer back to OK.
        link.answer = c.answer;
        // Left true by a successful case, it would make the first refresh of the next one read
        // listAfter.
        machine.installed = false;
        machine.installStatus = c.status;
        // Says "upgraded" in the downgrade and the failed cases as well, so a page that judged by
        // apt's text instead of status and version would fail them.
        machine.installOutput = "The following packages will be upgraded:\n  arvex-app\n";
        machine.listBefore = AptList({"1.7.0", "1.6.0~alpha.56", "1.5.2"}, "1.6.0~alpha.56");
        machine.listAfter = AptList({"1.7.0", "1.6.0~alpha.56", "1.5.2"},
                                    c.installedAfter.empty() ? c.choose : c.installedAfter);
        auto page = Make();
        page->RefreshOnlineList();
        // Ids count from 1 in list order: 1.7.0 is the first item and 1.5.2 the third. With
        // 1.6.0~alpha.56 marked as installed, the first is an upgrade and the third a downgrade.
        page->GetOnlineList().GoToID(c.choose == "1.7.0" ? 1 : 3, NListParam::CURRENT_MOVED);
        page->GetCommandParam().SetValue("INSTALL_ONLINE");
        EXPECT_TRUE(Called(Install("arvex-app=" + c.choose)));
        if (c.question.empty()) {
            EXPECT_TRUE(link.Asked().empty()) << "no reboot is offered after a failed install";
            // Found at position 0, so the status has to begin with this text; what follows differs
            // with the cause.
            EXPECT_EQ(page->GetStatusText().rfind("Error installing... ", 0), 0u) << page->GetStatusText();
        } else {
            EXPECT_EQ(link.Asked(), std::vector<std::string>{c.question});
        }
        // Sync and reboot go together and need the operator's OK: the declined upgrade asks its
        // question but runs neither.
        EXPECT_EQ(Called(kSync), c.reboots);
        EXPECT_EQ(Called(kReboot), c.reboots);
    }
}

TEST_F(PageSoftwareUpdateTest, OnlyAnOfferedVersionIsInstalled)
{
    machine.listBefore = "Listing... Done\n";
    auto page = Make();
    page->RefreshOnlineList();
    page->GetCommandParam().SetValue("INSTALL_ONLINE");
    // Joins the first and third arguments, so an install reads "sudoinstall". The size check is
    // for short commands such as the clock query, which has no third argument.
    for (const CommandLine& call : Calls())
        EXPECT_NE(call.at(0) + (call.size() > 2 ? call[2] : ""), "sudoinstall") << "nothing to install";
    EXPECT_EQ(page->GetStatusText(), "Error installing... no version selected");
    EXPECT_TRUE(link.Asked().empty());
}

TEST_F(PageSoftwareUpdateTest, TheDriveListShowsTheTenNewestArchivesAndKeepsThemWhenTheDriveGoes)
{
    auto page = Make();
    page->RefreshUSBList();
    EXPECT_FALSE(page->GetInstallUsbButton().IsEnabled()) << "no drive";

    std::vector<std::string> newestFirst;
    // Age grows with i, so arvex-app_0.zip is the newest and the last two, 10 and 11, fall off the
    // list.
    for (int i = 0; i < 12; ++i)
        newestFirst.push_back(Archive("arvex-app_" + std::to_string(i) + ".zip", 10 + i));
    // This and the two files below are newer than the matching archives, so they would head the
    // list if a wrong name, a wrong ending or a subfolder were let in.
    Archive("other.zip", 1);
    Archive("arvex-app.tar", 1);
    fs::create_directories(fs::path(drive) / "sub");
    std::ofstream((fs::path(drive) / "sub" / "arvex-app_sub.zip").string()) << "x";
    Insert();
    page->RefreshUSBList();
    EXPECT_EQ(Shown(page->GetUsbList()), std::vector<std::string>(newestFirst.begin(), newestFirst.begin() + 10));
    EXPECT_TRUE(page->GetInstallUsbButton().IsEnabled());

    Remove();
    page->RefreshUSBList();
    EXPECT_FALSE(page->GetInstallUsbButton().IsEnabled());
    EXPECT_EQ(Shown(page->GetUsbList()).size(), 10u) << "the list keeps its labels without a drive";
}

TEST_F(PageSoftwareUpdateTest, AnArchiveInstallsItsPackagesInOrderThenAsksForTheReboot)
{
    // In the reverse of the order expected below, so neither the order given nor the alphabetical
    // one would pass.
    machine.archiveFiles = {"arvex-app_1.7_arm64.deb", "hmi-connector_2_arm64.deb", "hmi-server_3_arm64.deb",
                            "libextra_1_arm64.deb", "readme.txt"};
    const std::string archive = Archive("arvex-app-1.7.zip", 5);
    Insert();
    auto page = Make();
    page->RefreshUSBList();
    page->GetCommandParam().SetValue("INSTALL_USB");

    // Where Machine's unzip puts the files when the page unpacks into its packageRoot.
    const std::string unpacked = (fs::path(folder / "packages") / "arvex-app").string() + "/";
    std::vector<CommandLine> installs;
    for (const CommandLine& call : Calls())
        if (call.size() == 6 && call[2] == "install")
            installs.push_back(call);
    EXPECT_EQ(installs, (std::vector<CommandLine>{Install(unpacked + "libextra_1_arm64.deb"),
                                                  Install(unpacked + "hmi-server_3_arm64.deb"),
                                                  Install(unpacked + "hmi-connector_2_arm64.deb"),
                                                  Install(unpacked + "arvex-app_1.7_arm64.deb")}))
        << "dependencies first, the application last; a file that is no package is not handed to apt";
    const auto calls = Calls();
    const auto unzip = std::find_if(calls.begin(), calls.end(), [](const CommandLine& c) { return c[0] == "unzip"; });
    ASSERT_NE(unzip, calls.end());
    EXPECT_NE(unzip->at(2), archive) << "the checked copy is unpacked, not the file on the drive";
    EXPECT_EQ(link.Asked(), std::vector<std::string>{"Software update complete, press OK to reboot"});
    EXPECT_TRUE(Called(kReboot));
}

TEST_F(PageSoftwareUpdateTest, NothingIsInstalledFromAnArchiveThatFailsItsChecks)
{
    // spoil runs after the archive and its digest are written. installsAny tells whether apt was
    // reached: the first three cases stop before it, while the last installs libx.deb and still
    // offers no reboot, because the application's own package is not there.
    struct Case {
        const char* name;
        std::function<void(const std::string& archive)> spoil;
        std::vector<std::string> files;
        int unzipStatus;
        int installStatus;
        bool installsAny;
    } cases[] = {
        {"no digest", [](const std::string& a) { fs::remove(a + ".sha256"); }, {"arvex-app_1.deb"}, 0, 0, false},
        {"changed after its digest", [](const std::string& a) { std::ofstream(a, std::ios::app) << "tampered"; },
         {"arvex-app_1.deb"}, 0, 0, false},
        {"unzip failed", [](const std::string&) {}, {"arvex-app_1.deb"}, 9, 0, false},
        {"apt failed", [](const std::string&) {}, {"libx.deb", "arvex-app_1.deb"}, 0, 100, true},
        {"no application package", [](const std::string&) {}, {"libx.deb"}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner = std::make_shared<NFakeCommandRunner>([this](const CommandLine& argv) { return machine.Answer(argv); });
        NScopedCommandRunner scope(runner);
        link.Reset();
        machine.archiveFiles = c.files;
        machine.unzipStatus = c.unzipStatus;
        machine.installStatus = c.installStatus;
        // Removes the archive and digest of the case before, so a missing digest is really
        // missing.
        fs::remove_all(drive);
        fs::create_directories(drive);
        c.spoil(Archive("arvex-app.zip", 5));
        Insert();
        auto page = Make();
        page->RefreshUSBList();
        page->InstallUSB();
        int installs = 0;
        for (const CommandLine& call : Calls())
            installs += call.size() == 6 && call[2] == "install";
        EXPECT_EQ(installs > 0, c.installsAny);
        if (c.installStatus != 0) {
            // The apt case has two packages; the first returns 100, so the second is not tried.
            EXPECT_EQ(installs, 1) << "the first failure stops the install";
        }
        EXPECT_TRUE(link.Asked().empty()) << "no reboot offered";
        EXPECT_FALSE(Called(kReboot));
    }
}

TEST_F(PageSoftwareUpdateTest, AnArchiveNoLongerOnTheDriveIsNotOpened)
{
    Archive("arvex-app.zip", 5);
    Insert();
    auto page = Make();
    page->RefreshUSBList();
    // Removed after the refresh, so the list still shows the archive and the install itself has to
    // notice that it has gone. Not even unzip is started.
    fs::remove(fs::path(drive) / "arvex-app.zip");
    page->InstallUSB();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(page->GetStatusText(), "Error installing... no archive selected on the drive");
}

TEST_F(PageSoftwareUpdateTest, TheWatcherRefreshesOnDriveAndArchiveChanges)
{
    auto page = Make();
    page->MonitorPass();
    EXPECT_FALSE(page->HasDrive());

    Archive("arvex-app.zip", 5);
    Insert();
    // A pass does its work before it returns, so the list can be checked straight away without a
    // thread.
    page->MonitorPass(); // the drive (trigger 2), then its archive count (trigger 3)
    EXPECT_EQ(Shown(page->GetUsbList()).size(), 1u);
    EXPECT_TRUE(page->GetInstallUsbButton().IsEnabled());
    EXPECT_EQ(page->GetTrigger().GetValue(), 0) << "each request is answered and set back";

    // The drive stays the same here; the change from one archive to two is what makes the next
    // pass refresh.
    Archive("arvex-app-2.zip", 1);
    page->MonitorPass();
    EXPECT_EQ(Shown(page->GetUsbList()).size(), 2u);

    Remove();
    page->MonitorPass();
    EXPECT_FALSE(page->GetInstallUsbButton().IsEnabled());
    EXPECT_EQ(Shown(page->GetUsbList()).size(), 2u);

    // A drive that goes between the count and the look-up does not end the
    // watching: the next pass lists the archives of the drive found then.
    std::deque<std::vector<std::string>> answers = {{drive}, {drive}, {}, {}};
    PageSoftwareUpdate::Options options;
    options.runWatcher = false;
    options.packageRoot = folder / "packages";
    // Needs no lock: without the watcher thread the looks come from the calls in this test. It
    // refers to answers, which is declared before the page and so outlives it.
    options.findDrives = [&] {
        if (answers.empty())
            return std::vector<std::string>{drive};
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    };
    PageSoftwareUpdate flaky(options, &link);
    flaky.MonitorPass();
    // Shows that a single pass looked at least four times, so the drive did vanish in the middle
    // of it.
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(Shown(flaky.GetUsbList()).empty());
    flaky.MonitorPass();
    EXPECT_EQ(Shown(flaky.GetUsbList()).size(), 2u);
}

TEST_F(PageSoftwareUpdateTest, TheWatcherThreadRunsUntilThePageGoes)
{
    Archive("arvex-app.zip", 5);
    Insert();
    // Built here rather than with Make, which turns the watcher off; the short period keeps the
    // wait below brief.
    PageSoftwareUpdate::Options options;
    options.watchPeriod = 10ms;
    options.packageRoot = folder / "packages";
    options.findDrives = [this] {
        std::lock_guard<std::mutex> lock(drivesMutex);
        return drives;
    };
    auto page = std::make_unique<PageSoftwareUpdate>(options, &link);
    // No refresh is called here, so the button can become enabled only through the watcher thread.
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return page->GetInstallUsbButton().IsEnabled(); }, 10000))
        << "the watcher did not list the drive's archive";
    const auto start = std::chrono::steady_clock::now();
    // The destructor has to end the watcher thread; the time limit below catches one that is slow
    // to stop.
    page.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}
