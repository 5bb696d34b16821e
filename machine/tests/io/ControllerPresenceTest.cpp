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
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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
    // Nobody there: the answer comes within the time a retained state takes.
    auto start = Clock::now();
    EXPECT_FALSE(NControllerPresence::AnotherIsRunning(broker.Address()));
    EXPECT_LT(MsSince(start), 2000);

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
    const auto start = Clock::now();
    EXPECT_FALSE(NControllerPresence::AnotherIsRunning(broker.Address()));
    EXPECT_LT(MsSince(start), 4000);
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

TEST(ControllerPresence, TheHostClaimNamesTheDaemonWhateverItsAddressIsSpelledAndLiesInTheLockFolder)
{
    LockFolder folder;
    const std::string usual = NControllerPresence::ClaimFile("tcp://localhost:1883");
    EXPECT_EQ(std::filesystem::path(usual).parent_path(), folder.Folder().Path());
    for (const char* same : {"tcp://localhost:1883", "localhost:1883", "tcp://127.0.0.1:1883", "TCP://LocalHost",
                             "mqtt://[::1]:1883", "tcp://localhost:1883/"})
        EXPECT_EQ(NControllerPresence::ClaimFile(same), usual) << same;
    for (const char* other : {"tcp://localhost:1884", "tcp://10.1.2.3:1883", "tcp://edger-2:1883"})
        EXPECT_NE(NControllerPresence::ClaimFile(other), usual) << other;
    // Nothing of the address leaves the folder, and the name stays short.
    for (const std::string odd : {std::string("tcp://../../etc/passwd:1883"), std::string(4000, 'a')}) {
        const std::filesystem::path file = NControllerPresence::ClaimFile(odd);
        EXPECT_EQ(file.parent_path(), folder.Folder().Path()) << odd;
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
    EXPECT_EQ(folder.Folder().ReadFile(std::filesystem::path(NControllerPresence::ClaimFile(address)).filename()),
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

} // namespace
