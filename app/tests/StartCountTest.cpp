// Which starts count as failed starts, with the whole start-up: a start the
// machine refuses before it is built (another controller holds the daemon)
// is none, however often it happens, and the settings stay; a start that
// dies while the machine is built is one, and enough of them set the
// settings aside, which the start says.
#include "AppTestSupport.h"

#include "app/system/SystemKv4.h"
#include "machine/core/NMachine.h"
#include "machine/io/common/NControllerPresence.h"
#include "nutils/thread/NLog.h"
#include "sim/hardware/NSimulatedSpindleDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Names the working folder of a start made in a new process of this program.
constexpr const char* kStartFolderVariable = "ARVEX_TEST_START_FOLDER";
// A settings file of the technician's: the fall-back takes it away.
constexpr const char* kWheels = "<root>the technician's wheel stack</root>";

// A machine on its hardware variants over simulated hardware (as run.sh
// runs it), whose I/O daemon is on the broker at the address: a start
// takes the claim on that daemon before the machine is built.
void WriteMachine(const TempFolder& folder, const std::string& address)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n";
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"SimulationMode", "false"},  {"SimulatedHardware", "true"}, {"OperatorDoor_Rev", "A"},
             {"LensClamp_Rev", "Sim"},     {"Spindle_Rev", "A"},          {"Probe_Rev", "Sim"},
             {"Mister_Rev", "A"},          {"Vacuum_Rev", "A"},           {"Safety_Rev", "A"},
             {"DrillRevision", "A"},       {"MqttAddr", address},         {"SerialNumber", "SIM0001"}})
        xml += "<" + key + " valid=\"yes\" empty=\"no\">" + value + "</" + key + ">\n";
    xml += "</hardware>\n</root>\n";
    folder.WriteFile("setup/machine.xml", xml);
    folder.WriteFile("setup/wheelstack.xml", kWheels);
}

// The entries of the working folder whose names begin with "setup".
std::vector<std::string> SetupFolders(const TempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (entry.path().filename().string().rfind("setup", 0) == 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The start counter's content; "(none)" without the file.
std::string Counter(const TempFolder& folder)
{
    return folder.Exists("logs/StartupLog.log") ? folder.ReadFile("logs/StartupLog.log") : "(none)";
}

// Another process holding this host's claim on the daemon at the address,
// as a running controller does, until it goes.
class OtherController {
public:
    explicit OtherController(const std::string& address)
    {
        int toHolder[2];
        int fromHolder[2];
        if (::pipe(toHolder) != 0 || ::pipe(fromHolder) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            ::close(toHolder[1]);
            ::close(fromHolder[0]);
            const char answer = NControllerPresence::ClaimOnThisHost(address) ? 's' : 'r';
            (void)!::write(fromHolder[1], &answer, 1);
            char byte = 0;
            (void)!::read(toHolder[0], &byte, 1);
            ::_exit(0);
        }
        ::close(toHolder[0]);
        ::close(fromHolder[1]);
        mTo = toHolder[1];
        char answer = 0;
        mHolds = ::read(fromHolder[0], &answer, 1) == 1 && answer == 's';
        ::close(fromHolder[0]);
    }
    ~OtherController() { Go(); }
    bool Holds() const { return mHolds; }
    void Go()
    {
        if (mPid <= 0)
            return;
        ::close(mTo);
        int status = 0;
        ::waitpid(mPid, &status, 0);
        mPid = -1;
    }

private:
    pid_t mPid = -1;
    int mTo = -1;
    bool mHolds = false;
};

SystemKv4Options Options()
{
    SystemKv4Options options;
    options.makeStateMaker = [] { return std::make_shared<AppTest::IdleStateMaker>(); };
    // Nothing answers for the HMI.
    options.hmiSettings.brokerUrl = "amqp://guest:guest@127.0.0.1:" + std::to_string(AppTest::UnusedPort()) + "/";
    return options;
}

TEST(AppStartCount, RefusedStartsAreNoFailedStartsAndTheNextStartKeepsTheSettings)
{
    // No start since the last one that came up, and two that died since.
    for (const char* earlier : {"(none)", "1"}) {
        SCOPED_TRACE(earlier);
        AppTest::MachineFolder folder;
        if (std::string(earlier) != "(none)")
            folder.WriteFile("logs/StartupLog.log", earlier);
        const std::string address = "tcp://127.0.0.1:" + std::to_string(AppTest::UnusedPort());
        WriteMachine(folder, address);
        const std::vector<std::string> setupFolders = SetupFolders(folder);

        OtherController other(address);
        ASSERT_TRUE(other.Holds());
        for (int start = 1; start <= 10; ++start) {
            SCOPED_TRACE(start);
            char name[] = "arvex-app";
            char* argv[] = {name, nullptr};
            int argc = 1;
            SystemKv4 system(argc, argv, Options());
            EXPECT_EQ(system.GetExitCode(), SystemKv4::kExitStartupFailed);
            EXPECT_NE(system.GetFailure().find("Another edger application already controls the I/O daemon"),
                      std::string::npos)
                << system.GetFailure();
            EXPECT_EQ(system.GetMachine(), nullptr);
            EXPECT_EQ(Counter(folder), earlier);
            EXPECT_EQ(SetupFolders(folder), setupFolders);
            EXPECT_EQ(folder.ReadFile("setup/wheelstack.xml"), kWheels);
        }
        other.Go();

        // The other has gone: this start goes on, on the settings as they were.
        char name[] = "arvex-app";
        char mode[] = "--xliff";
        char* argv[] = {name, mode, nullptr};
        int argc = 2;
        SystemKv4 system(argc, argv, Options());
        EXPECT_EQ(system.GetExitCode(), 0) << system.GetFailure();
        ASSERT_NE(system.GetMachine(), nullptr);
        EXPECT_EQ(system.GetMachine()->GetSerialNumber()->GetValue(), "SIM0001");
        EXPECT_EQ(SetupFolders(folder), setupFolders);
        EXPECT_EQ(folder.ReadFile("setup/wheelstack.xml"), kWheels);
        // It counts itself until the cycle's start-up clears the counter.
        EXPECT_EQ(Counter(folder), std::string(earlier) == "(none)" ? "0" : "2");
    }
}

// A start in a new process of this program, in the working folder: it dies
// while the machine is built. Its exit status, and what it wrote on standard
// error.
struct DeadStart {
    int status = 0;
    std::string said;
};

DeadStart StartThatDies(const TempFolder& folder)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args{self, "--gtest_filter=DISABLED_AppStartThatDies.*", "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables{std::string(kStartFolderVariable) + "=" + folder.Path().string()};
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string(*variable).rfind(std::string(kStartFolderVariable) + "=", 0) != 0)
            variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const std::string errFile = (folder.Path() / "logs" / "start.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    DeadStart dead;
    const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        dead.status = -1;
        return dead;
    }
    ::waitpid(pid, &dead.status, 0);
    dead.said = folder.ReadFile("logs/start.err");
    // The test folders the process made for itself; it could not remove them.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
        if (entry.path().filename().string().rfind("arvex_test_" + std::to_string(pid) + "_", 0) == 0)
            fs::remove_all(entry.path(), ec);
    return dead;
}

// The start that dies: the simulated spindle drive, made while the machine
// is built (after the claim on the daemon), kills the process.
TEST(DISABLED_AppStartThatDies, WhileTheMachineIsBuilt)
{
    const char* folder = std::getenv(kStartFolderVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "only started by AppStartCount";
    ASSERT_EQ(::chdir(folder), 0);
    NLog::SetLogPath(std::string(folder) + "/logs/");
    NUtils::NScopedCommandRunner runner(std::make_shared<NUtils::NFakeCommandRunner>());
    SystemKv4Options options = Options();
    options.simulatedHardware.makeSpindleDrive = []() -> std::unique_ptr<NSimulatedSpindleDrive> {
        ::kill(::getpid(), SIGKILL);
        return nullptr;
    };
    char name[] = "arvex-app";
    char* argv[] = {name, nullptr};
    int argc = 1;
    SystemKv4 system(argc, argv, options);
    ADD_FAILURE() << "the start did not die: " << system.GetFailure();
}

// A start that dies while the machine is built counts, start after start;
// after four of them the next start sets the settings aside and says so,
// on standard error and in the machine's log.
TEST(AppStartCount, AStartThatDiesCountsAndSettingTheSettingsAsideIsSaid)
{
    AppTest::MachineFolder folder;
    WriteMachine(folder, "tcp://127.0.0.1:" + std::to_string(AppTest::UnusedPort()));
    const std::string here = folder.Path().lexically_normal().string();
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        const DeadStart dead = StartThatDies(folder);
        ASSERT_TRUE(WIFSIGNALED(dead.status) && WTERMSIG(dead.status) == SIGKILL) << dead.status << dead.said;
        EXPECT_EQ(Counter(folder), std::to_string(start));
        EXPECT_EQ(folder.ReadFile("setup/wheelstack.xml"), kWheels);
        EXPECT_EQ(dead.said.find("Setup set aside"), std::string::npos) << dead.said;
    }
    const DeadStart dead = StartThatDies(folder);
    ASSERT_TRUE(WIFSIGNALED(dead.status) && WTERMSIG(dead.status) == SIGKILL) << dead.status << dead.said;
    EXPECT_EQ(Counter(folder), "4");
    EXPECT_FALSE(folder.Exists("setup/wheelstack.xml"));
    EXPECT_EQ(folder.ReadFile("setup_Error/wheelstack.xml"), kWheels);
    const std::string notice = "arvex-app: Setup set aside: 4 starts in a row did not complete start-up (counted in " +
                               here + "/logs/StartupLog.log). The settings in " + here + "/setup are kept in " +
                               here + "/setup_Error; this start uses the factory settings, with only machine.xml kept.";
    EXPECT_NE(dead.said.find(notice + "\n"), std::string::npos) << dead.said;
    std::ifstream log(folder.Path() / "logs" / (std::string(NLog::GetCategoryFileName(NLog::LOG_MACHINE)) + ".log"));
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find(notice.substr(std::string("arvex-app: ").size())), std::string::npos) << logged;
}

} // namespace
