// One machine has one controller: before its link connects, the edger
// application asks the broker whether another one answers there, on a
// client of its own that leaves everything as it found it.
#include "IoTestSupport.h"

#include "data/DataGroup.h"
#include "data/sync/mqtt/MqttClient.h"
#include "machine/io/common/NControllerPresence.h"
#include "machine/tests/MachineTestSupport.h"
#include "nutils/text/NWException.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

using ArvexTest::WaitUntil;
using MachineTestSupport::MsSince;
using Clock = std::chrono::steady_clock;

namespace {

// The running application's link, as the machine sets it up.
struct RunningApplication {
    explicit RunningApplication(const IoTest::Mosquitto& broker, bool heartbeat = true)
        : link(broker.Address(), "mrv-io", &root, 100)
    {
        link.SetLastWill("kv4/application/currentState", "DISCONNECTED");
        link.SetIsConnectedMessage("kv4/application/currentState", "CONNECTED");
        link.SetStopMessage("kv4/application/currentState", "DISCONNECTED");
        if (heartbeat)
            link.SetHeartbeat("kv4/application/heartbeat", 250);
        link.SetConnectionHandler([this](bool up) {
            if (up)
                ++connections;
        });
    }
    DataGroup root{"kv4"};
    MqttClient link;
    std::atomic<int> connections{0};
};

// A start checked in a forked child runs the MQTT link's threads there.
// ThreadSanitizer stops a forked child that starts threads (it cannot
// follow them), so those tests run in the other builds only.
#if defined(__SANITIZE_THREAD__)
constexpr bool kForkedChildMayStartThreads = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) // clang's way of saying it
constexpr bool kForkedChildMayStartThreads = false;
#else
constexpr bool kForkedChildMayStartThreads = true;
#endif
#else
constexpr bool kForkedChildMayStartThreads = true;
#endif

std::string RetainedOn(const IoTest::Mosquitto& broker, const std::string& topic)
{
    return NUtils::NCommandRunner::Instance()
        .Run({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port()), "-t", topic, "-C", "1", "-W",
              "1"})
        .mOutput;
}

TEST(ControllerPresence, AnotherApplicationAnsweringOnTheBrokerIsFoundAndLeftAlone)
{
    IO_TEST_BROKER(broker);
    // Nobody there: the answer comes within the time a retained state takes,
    // without waiting for a connection or a heartbeat. Those waits are made
    // a minute long here: only waiting for them takes that, not a busy host.
    NControllerPresence::Timing timing;
    timing.connectMs = 60000;
    timing.heartbeatMs = 60000;
    auto start = Clock::now();
    EXPECT_FALSE(NControllerPresence::AnotherIsRunning(broker.Address(), timing));
    EXPECT_LT(MsSince(start), 30000);

    RunningApplication first(broker);
    first.link.Start();
    ASSERT_TRUE(WaitUntil([&] { return first.link.IsConnected(); }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return RetainedOn(broker, "kv4/application/currentState") == "CONNECTED\n"; }, 5000));

    EXPECT_TRUE(NControllerPresence::AnotherIsRunning(broker.Address()));
    try {
        NControllerPresence::CheckNoOther(broker.Address());
        ADD_FAILURE() << "a second controller was let start";
    } catch (const NUtils::NWException& e) {
        EXPECT_NE(std::string(e.GetText().GetUTF8()).find("Another edger application already controls the I/O daemon on the "
                                             "broker " + broker.Address()),
                  std::string::npos)
            << e.ToString();
    }
    // The first kept its one connection and its state on the broker.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(first.link.IsConnected());
    EXPECT_EQ(first.connections.load(), 1);
    EXPECT_EQ(RetainedOn(broker, "kv4/application/currentState"), "CONNECTED\n");

    // It ends: the next start goes ahead.
    first.link.Stop();
    ASSERT_EQ(RetainedOn(broker, "kv4/application/currentState"), "DISCONNECTED\n");
    EXPECT_FALSE(NControllerPresence::AnotherIsRunning(broker.Address()));
    EXPECT_NO_THROW(NControllerPresence::CheckNoOther(broker.Address()));
}

// A "CONNECTED" left without a heartbeat (an application gone while the
// broker did not publish its will) is no controller.
TEST(ControllerPresence, AStateLeftWithoutAHeartbeatIsNoController)
{
    IO_TEST_BROKER(broker);
    NUtils::NCommandRunner::Instance().Run({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port()),
                                            "-q", "1", "-r", "-t", "kv4/application/currentState", "-m",
                                            "CONNECTED"});
    // It waits for the heartbeat only: the connection and the retained state
    // end their (here minute-long) waits as they come.
    NControllerPresence::Timing timing;
    timing.connectMs = 60000;
    timing.stateMs = 60000;
    const auto start = Clock::now();
    EXPECT_FALSE(NControllerPresence::AnotherIsRunning(broker.Address(), timing));
    EXPECT_LT(MsSince(start), 30000);
}

// The host's lock folder for the claims, set for the test.
class LockFolder {
public:
    LockFolder()
    {
        const char* previous = std::getenv("ARVEX_LOCK_DIR");
        mPrevious = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("ARVEX_LOCK_DIR", mFolder.Path().c_str(), 1);
    }
    ~LockFolder()
    {
        if (mPrevious)
            ::setenv("ARVEX_LOCK_DIR", mPrevious->c_str(), 1);
        else
            ::unsetenv("ARVEX_LOCK_DIR");
    }
    const TempFolder& Folder() const { return mFolder; }

private:
    TempFolder mFolder;
    std::optional<std::string> mPrevious;
};

// A loopback broker address nothing listens on (bound once, then let go).
std::string BrokerDownAddress()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// The host's name as the system gives it.
std::string HostName()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// An IPv4 address of one of this host's interfaces other than loopback, if any.
std::optional<std::string> InterfaceAddress()
{
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (const ifaddrs* it = interfaces; it != nullptr && !found; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr ip = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
        if ((ntohl(ip.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        found = ::inet_ntop(AF_INET, &ip, text, sizeof text);
    }
    ::freeifaddrs(interfaces);
    return found;
}

TEST(ControllerPresence, TheHostClaimNamesTheDaemonWhateverItsAddressIsSpelledAndLiesInTheLockFolder)
{
    LockFolder folder;
    const std::string usual = NControllerPresence::ClaimFile("tcp://localhost:1883");
    EXPECT_EQ(std::filesystem::path(usual).parent_path(), folder.Folder().Path() / "arvex");
    EXPECT_EQ(NControllerPresence::LockFolder(), (folder.Folder().Path() / "arvex").string());
    // This host's broker on its port, spelled every way a machine.xml may spell it.
    std::vector<std::string> same{"tcp://localhost:1883",
                                  "localhost:1883",
                                  "tcp://127.0.0.1:1883",
                                  "TCP://LocalHost",
                                  "mqtt://[::1]:1883",
                                  "tcp://localhost:1883/",
                                  "tcp://0.0.0.0:1883",
                                  "tcp://[::]:1883",
                                  "tcp://[::ffff:127.0.0.1]:1883",
                                  "tcp://[0:0:0:0:0:0:0:1]:1883",
                                  "tcp://127.0.1.1:1883",
                                  "tcp://127.1:1883",
                                  "tcp://localhost.:1883",
                                  "tcp://LOCALHOST.:01883",
                                  "tcp://localhost:0001883",
                                  "tcp://" + HostName() + ":1883",
                                  "tcp://" + HostName() + ".:1883",
                                  "tcp://edger.localhost:1883",
                                  ""};
    if (const auto own = InterfaceAddress()) {
        same.push_back("tcp://" + *own + ":1883");
        same.push_back("tcp://[::ffff:" + *own + "]:1883");
    }
    for (const std::string& spelling : same)
        EXPECT_EQ(NControllerPresence::ClaimFile(spelling), usual) << spelling;
    // Another broker, whatever the spelling.
    for (const char* other : {"tcp://localhost:1884", "tcp://localhost:18830", "tcp://localhost:0", "ssl://localhost",
                              "tcp://10.1.2.3:1883", "tcp://edger-2:1883"})
        EXPECT_NE(NControllerPresence::ClaimFile(other), usual) << other;
    // One other broker under its spellings.
    const std::string remote = NControllerPresence::ClaimFile("tcp://10.1.2.3:1883");
    for (const char* same : {"10.1.2.3", "tcp://[::ffff:10.1.2.3]:01883", "mqtt://10.1.2.3:1883/"})
        EXPECT_EQ(NControllerPresence::ClaimFile(same), remote) << same;
    EXPECT_EQ(NControllerPresence::ClaimFile("tcp://Edger-2.:01883"), NControllerPresence::ClaimFile("edger-2"));
    EXPECT_EQ(NControllerPresence::ClaimFile("ssl://localhost"), NControllerPresence::ClaimFile("ssl://127.0.0.1:8883"));
    // Nothing of the address leaves the folder, and the name stays short.
    for (const std::string& odd : {std::string("tcp://../../etc/passwd:1883"), std::string(4000, 'a'),
                                  std::string("tcp://[") + std::string(300, ':') + "]:1883"}) {
        const std::filesystem::path file = NControllerPresence::ClaimFile(odd);
        EXPECT_EQ(file.parent_path(), folder.Folder().Path() / "arvex") << odd;
        EXPECT_LT(file.filename().string().size(), 160u);
    }
}

// Starts that meet at the same instant on one host, each in a process of its
// own and the broker down (so it cannot tell them apart): exactly one goes
// ahead and the others are refused with the clear message, while the one
// that went ahead keeps its claim; once it has ended, the next start goes
// ahead. Round after round.
TEST(ControllerPresence, OfStartsAtTheSameInstantOnOneHostExactlyOneGoesAheadEvenWithTheBrokerDown)
{
    if (!kForkedChildMayStartThreads)
        GTEST_SKIP() << "a forked child that starts threads is stopped by ThreadSanitizer";
    LockFolder folder;
    const std::string address = BrokerDownAddress();
    constexpr int kRounds = 8;
    constexpr int kStarts = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int go[2];
        int answers[2];
        int end[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(answers), 0);
        ASSERT_EQ(::pipe(end), 0);
        std::vector<pid_t> starts;
        for (int i = 0; i < kStarts; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(go[1]);
                ::close(answers[0]);
                ::close(end[1]);
                char byte = 0;
                (void)!::read(go[0], &byte, 1); // all start together
                char answer = 'x';
                try {
                    NControllerPresence::CheckNoOther(address);
                    answer = 's';
                } catch (const NUtils::NWException& e) {
                    const std::string text = e.GetText().GetUTF8();
                    if (text.find("Another edger application already controls the I/O daemon on the broker " +
                                  address) != std::string::npos)
                        answer = 'r';
                }
                (void)!::write(answers[1], &answer, 1);
                // The one that went ahead runs on until every start has answered.
                (void)!::read(end[0], &byte, 1);
                ::_exit(answer == 's' && !NControllerPresence::ClaimOnThisHost("tcp://localhost:1") ? 3 : 0);
            }
            starts.push_back(pid);
        }
        ::close(go[0]);
        ::close(answers[1]);
        ::close(end[0]);
        ASSERT_EQ(::write(go[1], std::string(kStarts, 'g').data(), kStarts), kStarts);
        std::string said;
        char answer = 0;
        while (said.size() < kStarts && ::read(answers[0], &answer, 1) == 1)
            said += answer;
        ::close(go[1]);
        ::close(end[1]); // the starts end
        for (pid_t pid : starts) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        ::close(answers[0]);
        EXPECT_EQ(std::count(said.begin(), said.end(), 's'), 1) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), 'r'), kStarts - 1) << said;
    }
}

// A start while the broker is down, with another process holding the claim:
// refused; the holder keeps it; once the holder has ended, the start goes
// ahead (nobody on the broker can tell otherwise). A claim this process
// already holds stays its own.
TEST(ControllerPresence, AStartWhileTheBrokerIsDownIsRefusedWhileAnotherHoldsTheClaim)
{
    if (!kForkedChildMayStartThreads)
        GTEST_SKIP() << "a forked child that starts threads is stopped by ThreadSanitizer";
    LockFolder folder;
    const std::string address = BrokerDownAddress();
    int toHolder[2];
    int fromHolder[2];
    ASSERT_EQ(::pipe(toHolder), 0);
    ASSERT_EQ(::pipe(fromHolder), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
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
    char started = 0;
    ASSERT_EQ(::read(fromHolder[0], &started, 1), 1);
    ASSERT_EQ(started, 's');

    // A check in a process of its own: the claim is per open file.
    auto checkInChild = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                NControllerPresence::CheckNoOther(address);
                ::_exit(0);
            } catch (const NUtils::NWException& e) {
                const std::string text = e.GetText().GetUTF8();
                ::_exit(text.find("Another edger application already controls the I/O daemon on the broker " +
                                  address + ": this one does not start.") != std::string::npos
                            ? 7
                            : 8);
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(checkInChild(), 7);
    EXPECT_EQ(folder.Folder().ReadFile("arvex/" + std::filesystem::path(NControllerPresence::ClaimFile(address))
                                                      .filename()
                                                      .string()),
              std::to_string(holder) + "\n");

    ASSERT_EQ(::write(toHolder[1], "x", 1), 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    ::close(toHolder[1]);
    ::close(fromHolder[0]);
    EXPECT_EQ(checkInChild(), 0);

    EXPECT_TRUE(NControllerPresence::ClaimOnThisHost(address));
    EXPECT_TRUE(NControllerPresence::ClaimOnThisHost(address)) << "its own claim, kept";
}

// A lock folder where no claim can be made stops the start with the reason.
TEST(ControllerPresence, AClaimThatCannotBeMadeStopsTheStartWithTheReason)
{
    LockFolder folder;
    folder.Folder().WriteFile("not-a-folder", "");
    ::setenv("ARVEX_LOCK_DIR", (folder.Folder().Path() / "not-a-folder").c_str(), 1);
    try {
        NControllerPresence::CheckNoOther(BrokerDownAddress());
        ADD_FAILURE() << "started without a claim";
    } catch (const NUtils::NWException& e) {
        EXPECT_NE(std::string(e.GetText().GetUTF8()).find("cannot be taken"), std::string::npos) << e.ToString();
    }
}

// What a claim did: "claimed", "held" (by another process) or the reason it
// could not be made.
std::string ClaimOutcome(const std::string& address)
{
    try {
        return NControllerPresence::ClaimOnThisHost(address) ? "claimed" : "held";
    } catch (const NUtils::NWException& e) {
        return e.GetText().GetUTF8();
    }
}

// The claims lie in a folder of the application's own; the claim file is a
// plain file of its own, and what it finds planted there (a link to a file
// of the user's, another's folder) is refused with the reason and left as
// it was: a file the link points to keeps its content.
TEST(ControllerPresence, TheClaimIsMadeOnlyInAFolderAndAFileOfItsOwn)
{
    using std::filesystem::path;
    const std::string address = "tcp://localhost:1883";
    {
        LockFolder folder;
        ASSERT_EQ(ClaimOutcome(address), "claimed");
        const path claims = NControllerPresence::LockFolder();
        struct stat info {};
        ASSERT_EQ(::lstat(claims.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
        ASSERT_EQ(::lstat(NControllerPresence::ClaimFile(address).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(folder.Folder().ReadFile("arvex/" + path(NControllerPresence::ClaimFile(address)).filename().string()),
                  std::to_string(::getpid()) + "\n");
    }

    const bool root = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    struct Planted {
        const char* what;
        bool needsRoot;
        // Plants it, given the claims folder, the claim file and a file of
        // the user's outside the folder.
        std::function<void(const path& claims, const path& file, const path& precious)> plant;
        const char* reason;
    };
    const std::vector<Planted> planted{
        {"the claim file is a link to another file", false,
         [](const path&, const path& file, const path& precious) {
             ASSERT_EQ(::symlink(precious.c_str(), file.c_str()), 0);
         },
         "a link, not a file"},
        {"the claim file is a dangling link", false,
         [](const path&, const path& file, const path& precious) {
             ASSERT_EQ(::symlink((precious.string() + ".new").c_str(), file.c_str()), 0);
         },
         "a link, not a file"},
        {"the claim file is a second name of another file", false,
         [](const path&, const path& file, const path& precious) {
             ASSERT_EQ(::link(precious.c_str(), file.c_str()), 0);
         },
         "the file has other links"},
        {"the claim file is a pipe", false,
         [](const path&, const path& file, const path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "not a plain file"},
        {"the claim file is a folder", false,
         [](const path&, const path& file, const path&) { ASSERT_EQ(::mkdir(file.c_str(), 0700), 0); },
         "Is a directory"},
        {"the claims folder is a link to another folder", false,
         [](const path& claims, const path&, const path& precious) {
             ::rmdir(claims.c_str());
             ASSERT_EQ(::symlink(precious.parent_path().c_str(), claims.c_str()), 0);
         },
         "not a folder (a link or a file)"},
        {"the claims folder is a file", false,
         [](const path& claims, const path&, const path&) {
             ::rmdir(claims.c_str());
             ASSERT_EQ(::close(::open(claims.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
         },
         "not a folder (a link or a file)"},
        {"others may write in the claims folder", false,
         [](const path& claims, const path&, const path&) { ASSERT_EQ(::chmod(claims.c_str(), 0777), 0); },
         "others may write in the folder"},
        {"the group may write in the claims folder", false,
         [](const path& claims, const path&, const path&) { ASSERT_EQ(::chmod(claims.c_str(), 0770), 0); },
         "others may write in the folder"},
        {"the claims folder is another user's", true,
         [](const path& claims, const path&, const path&) { ASSERT_EQ(::chown(claims.c_str(), kNobody, kNobody), 0); },
         "the folder belongs to another user"},
        {"the claim file is another user's", true,
         [](const path&, const path& file, const path&) {
             ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
             ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
         },
         "the file belongs to another user"},
    };
    for (const Planted& found : planted) {
        SCOPED_TRACE(found.what);
        if (found.needsRoot && !root)
            continue; // only root makes another user's files
        LockFolder folder;
        const path claims = NControllerPresence::LockFolder();
        const path file = NControllerPresence::ClaimFile(address);
        folder.Folder().WriteFile("precious/keep.txt", "not to be touched");
        const path precious = folder.Folder().Path() / "precious" / "keep.txt";
        ASSERT_EQ(::mkdir(claims.c_str(), 0700), 0);
        found.plant(claims, file, precious);
        if (::testing::Test::HasFatalFailure())
            continue;
        const std::string outcome = ClaimOutcome(address);
        EXPECT_NE(outcome.find("cannot be taken"), std::string::npos) << outcome;
        EXPECT_NE(outcome.find(found.reason), std::string::npos) << outcome;
        EXPECT_EQ(folder.Folder().ReadFile("precious/keep.txt"), "not to be touched");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(precious.parent_path()),
                                std::filesystem::directory_iterator()),
                  1);
        EXPECT_THROW(NControllerPresence::CheckNoOther(address), NUtils::NWException);
    }
}

// What the body answers in a process of its own, as the user when one is
// given (only root can act as another user); "(could not become the user)"
// when it cannot.
std::string InProcessOfItsOwn(std::optional<uid_t> user, const std::function<std::string()>& body)
{
    int fromChild[2];
    if (::pipe(fromChild) != 0)
        return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fromChild[0]);
        std::string answer = "(could not become the user)";
        if (!user || (::setgroups(0, nullptr) == 0 && ::setgid(*user) == 0 && ::setuid(*user) == 0))
            answer = body();
        (void)!::write(fromChild[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(fromChild[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = ::read(fromChild[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<size_t>(got));
    ::close(fromChild[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}

// An environment variable unset, or set, for the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : mName(name)
    {
        if (const char* previous = std::getenv(name))
            mPrevious = previous;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (mPrevious)
            ::setenv(mName.c_str(), mPrevious->c_str(), 1);
        else
            ::unsetenv(mName.c_str());
    }

private:
    std::string mName;
    std::optional<std::string> mPrevious;
};

// A temporary folder in /tmp, which every user may pass through (the test's
// own temporary folders are private).
class SharedTempFolder {
public:
    SharedTempFolder()
    {
        char name[] = "/tmp/arvex-claims-XXXXXX";
        if (::mkdtemp(name) != nullptr)
            mPath = name;
    }
    ~SharedTempFolder()
    {
        std::error_code ec;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ec);
    }
    SharedTempFolder(const SharedTempFolder&) = delete;
    SharedTempFolder& operator=(const SharedTempFolder&) = delete;
    const std::filesystem::path& Path() const { return mPath; }
    void WriteFile(const std::string& name, const std::string& content) const
    {
        std::ofstream(mPath / name, std::ios::binary) << content;
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(mPath / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path mPath;
};

// A host folder of claims of the test's own, put in place of the host's for
// the scope (the lock folder unset): the folder "claims" in a temporary
// folder only its owner may change, with the owner, group and mode given.
// As root the folder is root's, of a group of the test's choosing, that
// other users pass through to it; another user simulates it with itself
// and its own group.
class HostFolder {
public:
    static constexpr gid_t kTestGroup = 47011;
    static bool Root() { return ::geteuid() == 0; }
    explicit HostFolder(mode_t mode = 03770, std::optional<gid_t> group = std::nullopt)
        : mUnset("ARVEX_LOCK_DIR", nullptr), mOwner(::geteuid()),
          mGroup(group ? *group : Root() ? kTestGroup : ::getegid())
    {
        std::filesystem::permissions(mAbove.Path(), std::filesystem::perms::owner_all |
                                                        std::filesystem::perms::group_exec |
                                                        std::filesystem::perms::others_exec);
        if (::mkdir(Path().c_str(), 0700) != 0 || ::chown(Path().c_str(), mOwner, mGroup) != 0 ||
            ::chmod(Path().c_str(), mode) != 0)
            ADD_FAILURE() << "cannot make " << Path();
        NControllerPresence::SetHostPlace(NControllerPresence::HostPlace{Path(), mOwner, mGroup});
    }
    ~HostFolder() { NControllerPresence::SetHostPlace(std::nullopt); }
    std::string Path() const { return (mAbove.Path() / "claims").string(); }
    const SharedTempFolder& Above() const { return mAbove; }
    uid_t Owner() const { return mOwner; }
    gid_t Group() const { return mGroup; }

private:
    ScopedVariable mUnset;
    SharedTempFolder mAbove;
    uid_t mOwner;
    gid_t mGroup;
};

// What the body answers in a process of its own, run as the user with the
// group given as its only one.
std::string AsMemberOf(uid_t user, gid_t group, const std::function<std::string()>& body)
{
    return InProcessOfItsOwn(std::nullopt, [&] {
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            return std::string("(could not become the user)");
        return body();
    });
}

// Unless the lock folder is set, the claims lie in the host's folder for
// them whoever starts: root, a service user without a login session, a user
// with a runtime folder of its own. Never in a folder of the user's.
TEST(ControllerPresence, ByDefaultTheClaimsLieInTheHostsFolderWhoeverStarts)
{
    ScopedVariable unset("ARVEX_LOCK_DIR", nullptr);
    const std::string expected = std::string(NControllerPresence::kHostFolder);
    EXPECT_EQ(expected, "/run/arvex");
    EXPECT_EQ(NControllerPresence::LockFolder(), expected);
    EXPECT_EQ(std::filesystem::path(NControllerPresence::ClaimFile("tcp://localhost:1883")).parent_path(), expected);
    {
        TempFolder runtime;
        ScopedVariable set("XDG_RUNTIME_DIR", runtime.Path().c_str());
        EXPECT_EQ(NControllerPresence::LockFolder(), expected);
    }
    if (!HostFolder::Root())
        return; // only root can act as another user
    for (uid_t user : {uid_t{65534}, uid_t{65533}}) {
        EXPECT_EQ(InProcessOfItsOwn(user, [] { return NControllerPresence::LockFolder(); }), expected) << user;
        ScopedVariable set("XDG_RUNTIME_DIR", ("/run/user/" + std::to_string(user)).c_str());
        EXPECT_EQ(InProcessOfItsOwn(user, [] { return NControllerPresence::LockFolder(); }), expected) << user;
    }
}

// The host's folder is used only as the install step makes it; one another
// user could redirect, plant in or read is refused with the reason, left as
// it was, and stops the start.
TEST(ControllerPresence, TheHostsFolderIsUsedOnlyWithItsOwnerGroupAndMode)
{
    using std::filesystem::path;
    const std::string address = BrokerDownAddress();
    {
        HostFolder folder;
        ASSERT_EQ(ClaimOutcome(address), "claimed");
        struct stat info {};
        ASSERT_EQ(::lstat(NControllerPresence::ClaimFile(address).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0660u) << "the group's users may take it in turn";
        EXPECT_EQ(info.st_gid, folder.Group());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()),
                  1) << "what the claim was made under is gone";
    }
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char* what;
        bool needsRoot;
        // Makes it so, given the folder and the claim file.
        std::function<void(const HostFolder& folder, const path& file)> plant;
        const char* reason;
    };
    auto mode = [](mode_t m) {
        return [m](const HostFolder& folder, const path&) { ASSERT_EQ(::chmod(folder.Path().c_str(), m), 0); };
    };
    const std::vector<Case> cases{
        {"mode 0770: a user of the group may remove another's claim", false, mode(0770), "mode is 0770, not 3770"},
        {"mode 2770: no sticky bit", false, mode(02770), "mode is 2770, not 3770"},
        {"mode 1770: no setgid bit", false, mode(01770), "mode is 1770, not 3770"},
        {"mode 3777: anyone may write in it", false, mode(03777), "mode is 3777, not 3770"},
        {"mode 3775: anyone may look in it", false, mode(03775), "mode is 3775, not 3770"},
        {"mode 3750: the group may not make claims", false, mode(03750), "mode is 3750, not 3770"},
        {"the folder is not there", false,
         [](const HostFolder& folder, const path&) { ASSERT_EQ(::rmdir(folder.Path().c_str()), 0); },
         "there is no such folder; scripts/host-setup.sh makes it"},
        {"the folder is a link to one as it should be", false,
         [](const HostFolder& folder, const path&) {
             const std::string real = folder.Path() + ".real";
             ASSERT_EQ(::rename(folder.Path().c_str(), real.c_str()), 0);
             ASSERT_EQ(::symlink(real.c_str(), folder.Path().c_str()), 0);
         },
         "not a folder (a link or a file)"},
        {"the folder is a file", false,
         [](const HostFolder& folder, const path&) {
             ASSERT_EQ(::rmdir(folder.Path().c_str()), 0);
             ASSERT_EQ(::close(::open(folder.Path().c_str(), O_CREAT | O_WRONLY, 0600)), 0);
         },
         "not a folder (a link or a file)"},
        {"others may change the folder above", false,
         [](const HostFolder& folder, const path&) {
             ASSERT_EQ(::chmod(folder.Above().Path().c_str(), 0777), 0);
         },
         "the folder above the claims may be changed by another user"},
        {"the folder is another user's", true,
         [](const HostFolder& folder, const path&) { ASSERT_EQ(::chown(folder.Path().c_str(), kNobody, -1), 0); },
         "the folder does not belong to root"},
        {"the folder has another group", true,
         [](const HostFolder& folder, const path&) { ASSERT_EQ(::chown(folder.Path().c_str(), -1, kNobody), 0); },
         "the folder's group is not arvex"},
        {"the claim file is a link", false,
         [](const HostFolder& folder, const path& file) {
             ASSERT_EQ(::symlink((folder.Above().Path() / "elsewhere").c_str(), file.c_str()), 0);
         },
         "a link, not a file"},
        {"the claim file is a second name of another file", false,
         [](const HostFolder& folder, const path& file) {
             const path precious = folder.Above().Path() / "precious";
             ASSERT_EQ(::chown(precious.c_str(), -1, folder.Group()), 0);
             ASSERT_EQ(::chmod(precious.c_str(), 0660), 0);
             ASSERT_EQ(::link(precious.c_str(), file.c_str()), 0);
         },
         "the file has other links"},
        {"others may use the claim file", false,
         [](const HostFolder&, const path& file) {
             ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
             ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
         },
         "others may use the file"},
        {"the claim file has another group", true,
         [](const HostFolder&, const path& file) {
             ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0660)), 0);
             ASSERT_EQ(::chown(file.c_str(), -1, kNobody), 0);
         },
         "the file's group is not arvex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !HostFolder::Root())
            continue; // only root makes another user's files
        HostFolder folder;
        folder.Above().WriteFile("precious", "not to be touched");
        const path file = NControllerPresence::ClaimFile(address);
        c.plant(folder, file);
        if (::testing::Test::HasFatalFailure())
            continue;
        struct stat before {};
        const bool there = ::lstat(folder.Path().c_str(), &before) == 0;
        const std::string outcome = ClaimOutcome(address);
        EXPECT_NE(outcome.find("cannot be taken"), std::string::npos) << outcome;
        EXPECT_NE(outcome.find(c.reason), std::string::npos) << outcome;
        EXPECT_THROW(NControllerPresence::CheckNoOther(address), NUtils::NWException);
        struct stat after {};
        EXPECT_EQ(::lstat(folder.Path().c_str(), &after) == 0, there);
        if (there) {
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
        }
        EXPECT_EQ(folder.Above().ReadFile("precious"), "not to be touched");
    }
}

// Starts by different users of the application's group on one daemon, at
// the same instant, each in a process of its own: exactly one holds the
// claim, the others find it held; once it has ended, another goes ahead.
// Without root (who alone can act as other users) the starts are the
// test's own user's.
TEST(ControllerPresence, StartsByDifferentUsersOnOneDaemonLeaveExactlyOne)
{
    HostFolder folder;
    const std::string address = BrokerDownAddress();
    const bool root = HostFolder::Root();
    const std::vector<uid_t> users = root ? std::vector<uid_t>{0, 65534, 65533, 65532}
                                          : std::vector<uid_t>{::geteuid(), ::geteuid(), ::geteuid()};
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int go[2];
        int answers[2];
        int end[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(answers), 0);
        ASSERT_EQ(::pipe(end), 0);
        std::vector<pid_t> starts;
        // A different user first in each round.
        for (std::size_t i = 0; i < users.size(); ++i) {
            const uid_t user = users[(i + static_cast<std::size_t>(round)) % users.size()];
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(go[1]);
                ::close(answers[0]);
                ::close(end[1]);
                const gid_t group = folder.Group();
                char answer = 'u';
                if (!root || (::setgroups(1, &group) == 0 && ::setgid(group) == 0 && ::setuid(user) == 0)) {
                    char byte = 0;
                    (void)!::read(go[0], &byte, 1); // all start together
                    const std::string outcome = ClaimOutcome(address);
                    answer = outcome == "claimed" ? 's' : outcome == "held" ? 'r' : 'x';
                }
                (void)!::write(answers[1], &answer, 1);
                // The one that went ahead holds on until every start has answered.
                char byte = 0;
                (void)!::read(end[0], &byte, 1);
                ::_exit(0);
            }
            starts.push_back(pid);
        }
        ::close(go[0]);
        ::close(answers[1]);
        ::close(end[0]);
        ::close(go[1]); // they go
        std::string said;
        char answer = 0;
        while (said.size() < users.size() && ::read(answers[0], &answer, 1) == 1)
            said += answer;
        ::close(end[1]); // the starts end
        for (pid_t pid : starts) {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        ::close(answers[0]);
        EXPECT_EQ(std::count(said.begin(), said.end(), 's'), 1)
            << said << " (s: went ahead, r: found it held, x: could not claim, u: could not become the user)";
        EXPECT_EQ(std::count(said.begin(), said.end(), 'r'), static_cast<long>(users.size()) - 1) << said;
    }
}

// A user outside the application's group cannot reach the claims at all:
// it can neither look in the folder nor open a claim file to hold a lock on
// it (which would keep every start out with a false "another application")
// nor make anything there; its own start is refused with the reason, and the
// next start of the group's goes ahead.
TEST(ControllerPresence, AUserOutsideTheGroupCannotReachTheClaims)
{
    if (!HostFolder::Root())
        GTEST_SKIP() << "only root can act as another user";
    HostFolder folder;
    const std::string address = BrokerDownAddress();
    const std::string file = NControllerPresence::ClaimFile(address);
    // A start before left its claim file behind.
    ASSERT_EQ(AsMemberOf(65534, folder.Group(), [&] { return ClaimOutcome(address); }), "claimed");
    constexpr uid_t kOutsider = 65533;
    constexpr gid_t kOutsidersGroup = 65533;
    const std::string reached = AsMemberOf(kOutsider, kOutsidersGroup, [&] {
        std::string reached;
        if (const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            reached += ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? "held a lock on the claim; " : "opened the claim; ";
            ::close(fd);
        }
        if (DIR* listing = ::opendir(folder.Path().c_str())) {
            reached += "looked in the folder; ";
            ::closedir(listing);
        }
        const std::string planted = folder.Path() + "/planted";
        if (const int fd = ::open(planted.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666); fd >= 0) {
            reached += "made a file there; ";
            ::close(fd);
        }
        return reached;
    });
    EXPECT_EQ(reached, "") << "a user outside the group " << reached;
    const std::string outcome = AsMemberOf(kOutsider, kOutsidersGroup, [&] { return ClaimOutcome(address); });
    EXPECT_NE(outcome.find("this user is not in the group arvex"), std::string::npos) << outcome;
    EXPECT_EQ(AsMemberOf(65532, folder.Group(), [&] { return ClaimOutcome(address); }), "claimed");
    EXPECT_EQ(ClaimOutcome(address), "claimed");
}

// An account added to the group after its login: the group database has it
// in the group, its process (started before) is not. Its start is refused
// with that said, and that the group counts from its next login; it is not
// told it is outside the group.
TEST(ControllerPresence, AnAccountAddedSinceItsLoginIsToldTheGroupCountsFromItsNextLogin)
{
    if (!HostFolder::Root())
        GTEST_SKIP() << "only root can act as another user";
    // nobody, with its own group (from the user database) as the folder's.
    constexpr uid_t kNobody = 65534;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* account = nullptr;
    if (::getpwuid_r(kNobody, &entry, buffer.data(), buffer.size(), &account) != 0 || account == nullptr)
        GTEST_SKIP() << "no user " << kNobody << " on this host";
    const gid_t accountsGroup = account->pw_gid;
    const gid_t otherGroup = accountsGroup == 65533 ? 65532 : 65533;
    HostFolder folder(03770, accountsGroup);
    const std::string address = BrokerDownAddress();
    const std::string outcome = AsMemberOf(kNobody, otherGroup, [&] { return ClaimOutcome(address); });
    EXPECT_NE(outcome.find("cannot be taken"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("this account is in the group arvex, but this process is not: the group counts from "
                           "the account's next login (or `newgrp arvex`)"),
              std::string::npos)
        << outcome;
    EXPECT_EQ(outcome.find("not in the group"), std::string::npos) << outcome;
    // Once its process has the group (its next login), it goes ahead.
    EXPECT_EQ(AsMemberOf(kNobody, accountsGroup, [&] { return ClaimOutcome(address); }), "claimed");
}

} // namespace
