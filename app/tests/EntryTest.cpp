// The process entry: the working-folder rule and the crash handler, which is
// tested in forked children that really take a segmentation fault.
#include "app/entry/NCrashHandler.h"
#include "app/entry/NTerminationSignals.h"
#include "nutils/system/NApplicationExit.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/system/NFatalSignal.h"
#include "nutils/thread/NThread.h"
#include "nutils/thread/NThreadPool.h"
#include "nutils/thread/NThreadStart.h"

#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(AppEntry, TheInstallFolderIsUsedWhenTheStartFolderLiesInsideIt)
{
    const struct {
        const char* start;
        const char* expected;
    } cases[] = {
        {"/home/user/opt/quintrel/arvex/build", "/opt/quintrel/arvex/"},
        {"/opt/quintrel/arvex", "/opt/quintrel/arvex/"},
        {"/opt/quintrel/arvex/", "/opt/quintrel/arvex/"},
        {"/tmp", "/tmp"},
        {"/opt/quintrel/arve", "/opt/quintrel/arve"},
        {"/opt/Quintrel/arvex", "/opt/Quintrel/arvex"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveWorkingFolder(c.start), c.expected) << c.start;
}

// Runs the body in a forked child inside the folder, with standard error
// going to a file there; returns the child's wait status.
template <class Body>
int InChild(const std::filesystem::path& folder, Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(90);
        const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0)
            ::_exit(91);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A real fault; under the address sanitizer, whose own handler catches real
// faults first, a raised one.
void Crash()
{
#if defined(__SANITIZE_ADDRESS__)
    ::raise(SIGSEGV);
#else
    // The pointer itself is volatile: the compiler cannot know it is null
    // and drop the store.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
#endif
}

// One controller per working folder: a start on a folder whose lock another
// process holds is refused at once and names it; the holder keeps its lock;
// once it has ended (however), the folder is free again. Each start is a
// process of its own (the lock is the process's).
TEST(AppEntry, ASecondStartOnTheSameWorkingFolderIsRefusedAndLeavesTheFirstAlone)
{
    TempFolder folder;
    TempFolder other;
    int toFirst[2];
    int fromFirst[2];
    ASSERT_EQ(::pipe(toFirst), 0);
    ASSERT_EQ(::pipe(fromFirst), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(toFirst[1]);
        ::close(fromFirst[0]);
        const char answer = AlreadyRunning(folder.Path().string()) ? 'r' : 's';
        (void)!::write(fromFirst[1], &answer, 1);
        char go = 0;
        (void)!::read(toFirst[0], &go, 1); // runs until told to end
        // Still its own after the second start: the lock is held, with its process id in it.
        const int probe = ::open((folder.Path() / kInstanceLockFile).c_str(), O_RDONLY | O_CLOEXEC);
        const bool held = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        ::_exit(held && folder.ReadFile(kInstanceLockFile) == std::to_string(::getpid()) ? 0 : 3);
    }
    ::close(toFirst[0]);
    ::close(fromFirst[1]);
    char started = 0;
    ASSERT_EQ(::read(fromFirst[0], &started, 1), 1);
    EXPECT_EQ(started, 's');

    // A second start on the same folder, and one on another folder.
    const int refused = InChild(folder.Path(), [&] { ::_exit(AlreadyRunning(folder.Path().string()) ? 7 : 0); });
    ASSERT_TRUE(WIFEXITED(refused));
    EXPECT_EQ(WEXITSTATUS(refused), 7);
    const std::string said = folder.ReadFile("stderr.txt");
    EXPECT_NE(said.find("another arvex-app (process " + std::to_string(first) + ") already runs in " +
                        folder.Path().string()),
              std::string::npos)
        << said;
    const int elsewhere = InChild(other.Path(), [&] { ::_exit(AlreadyRunning(other.Path().string()) ? 7 : 0); });
    EXPECT_EQ(WEXITSTATUS(elsewhere), 0);

    (void)!::write(toFirst[1], "x", 1);
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first lost its lock";
    ::close(toFirst[1]);
    ::close(fromFirst[0]);

    // The first has ended: the folder is free.
    const int again = InChild(folder.Path(), [&] { ::_exit(AlreadyRunning(folder.Path().string()) ? 7 : 0); });
    EXPECT_EQ(WEXITSTATUS(again), 0);
}

TEST(AppEntry, ASegmentationFaultLeavesAStackTraceAndEndsTheProcessBySignal)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "logs");
    folder.WriteFile("logs/segfault.log", "the previous crash\n");

    const int status = InChild(folder.Path(), [] {
        InstallSegfaultHandler();
        Crash();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(folder.ReadFile("stderr.txt"), "--- Stack Trace---\n");
    const std::string trace = folder.ReadFile("logs/segfault.log");
    EXPECT_EQ(trace.find("the previous crash"), std::string::npos) << "replaced, not appended";
    EXPECT_NE(trace.find("app_tests"), std::string::npos) << trace;
    EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 3);
}

// Deeper and deeper until the stack has no room left.
volatile int gDepth = 0;
int Deeper(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    gDepth = depth;
    if (gDepth < 0)
        return 0;
    return Deeper(depth + 1) + frame[0];
}

// A stack overflow leaves the thread no stack of its own for the handler:
// it runs on the alternate one and still leaves its trace.
TEST(AppEntry, AStackOverflowStillLeavesAStackTraceAndEndsTheProcessBySignal)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "logs");
    folder.WriteFile("logs/segfault.log", "the previous crash\n");
    const int status = InChild(folder.Path(), [] {
        InstallSegfaultHandler();
        Deeper(0);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(folder.ReadFile("stderr.txt"), "--- Stack Trace---\n");
    const std::string trace = folder.ReadFile("logs/segfault.log");
    EXPECT_EQ(trace.find("the previous crash"), std::string::npos) << "no trace written";
    EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;
}

// Every thread of the project has an alternate stack: an overflow on any of
// them still leaves its trace and ends the process by the signal (without
// one the kernel ends it silently: no trace, no line on standard error).
class OverflowingThread : public NThread {
public:
    OverflowingThread() : NThread(this, NORMAL, "overflow") {}
    void Execute() override { Deeper(0); }
};

class OverflowingThreadNew : public NThreadNew {
public:
    OverflowingThreadNew() : NThreadNew("overflow") {}
    void Execute() override { Deeper(0); }
};

TEST(AppEntry, AStackOverflowOnAnyThreadOfTheProjectLeavesAStackTraceAndEndsTheProcessBySignal)
{
    const struct {
        const char* maker;
        void (*start)();
    } cases[] = {
        {"StartThread", [] { NUtils::StartThread([] { Deeper(0); }).detach(); }},
        {"NThread", [] { (new OverflowingThread)->Resume(); }},
        {"NThreadNew", [] { (new OverflowingThreadNew)->Resume(); }},
        {"NThreadPool",
         [] {
             auto* pool = new NThreadPool("overflow");
             pool->Run(pool->Reserve(), [] { Deeper(0); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maker);
        TempFolder folder;
        std::filesystem::create_directories(folder.Path() / "logs");
        folder.WriteFile("logs/segfault.log", "the previous crash\n");
        const int status = InChild(folder.Path(), [&c] {
            InstallSegfaultHandler();
            c.start();
            for (;;)
                ::pause();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        EXPECT_EQ(folder.ReadFile("stderr.txt"), "--- Stack Trace---\n");
        const std::string trace = folder.ReadFile("logs/segfault.log");
        EXPECT_EQ(trace.find("the previous crash"), std::string::npos) << "no trace written";
        EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;
    }
}

// A fault inside the handler (here in its last step; a trace taken on a
// smashed stack is the usual one) does not run the handler again: the
// process ends by the signal at once, with the report as written so far.
TEST(AppEntry, AFaultInsideTheHandlerEndsTheProcessWithTheReportWrittenSoFar)
{
    const struct {
        const char* fault;
        NUtils::NFatalSignal::HandOn handOn;
        int endsBy;
    } cases[] = {
        {"segmentation fault",
         [](const timespec&) noexcept {
             volatile int* volatile nowhere = nullptr;
             *nowhere = 2;
         },
         SIGSEGV},
        {"abort", [](const timespec&) noexcept { std::abort(); }, SIGABRT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TempFolder folder;
        std::filesystem::create_directories(folder.Path() / "logs");
        const int status = InChild(folder.Path(), [&c] {
            InstallSegfaultHandler();
            NUtils::NFatalSignal::SetHandOn(c.handOn);
            Crash();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.endsBy);
        EXPECT_EQ(folder.ReadFile("stderr.txt"), "--- Stack Trace---\n") << "the handler ran again";
        const std::string trace = folder.ReadFile("logs/segfault.log");
        EXPECT_NE(trace.find("app_tests"), std::string::npos) << trace;
    }
}

// The dying mark comes first: a thread that looks at it sees it set while
// the handler is still at its trace (a log that takes no more: a FIFO
// nobody reads, full), not once the trace and its sync are done.
TEST(AppEntry, ASegmentationFaultSetsTheDyingMarkBeforeItsTrace)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "logs");
    const std::string log = (folder.Path() / "logs/segfault.log").string();
    ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
    int seen[2];
    ASSERT_EQ(::pipe(seen), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(seen[0]);
        if (::chdir(folder.Path().c_str()) != 0)
            ::_exit(90);
        const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, STDERR_FILENO);
        // The reader that never reads, then the log filled to the brim.
        const int reader = ::open("logs/segfault.log", O_RDONLY | O_NONBLOCK);
        InstallSegfaultHandler();
        const int filler = ::open("logs/segfault.log", O_WRONLY | O_NONBLOCK);
        if (reader < 0 || filler < 0)
            ::_exit(92);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        NUtils::StartThread([out = seen[1]] {
            while (!NUtils::NFatalSignal::IsDying())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            (void)!::write(out, "d", 1);
        }).detach();
        Crash();
        ::_exit(93);
    }
    ASSERT_GT(pid, 0);
    ::close(seen[1]);
    pollfd ready{seen[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, 30000);
    char said = 0;
    const bool told = polled == 1 && ::read(seen[0], &said, 1) == 1 && said == 'd';
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(seen[0]);
    EXPECT_TRUE(told) << "the mark was not set while the handler wrote its trace";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// Standard error is a pipe whose reader reads nothing and which is full:
// the handler's line there does not wait on it, and the process still ends
// by the signal with its trace written.
TEST(AppEntry, AStalledStandardErrorDoesNotHoldTheHandler)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "logs");
    int full[2];
    ASSERT_EQ(::pipe(full), 0);
    // Filled through a description of its own: the child's stays blocking.
    const std::string end = "/proc/self/fd/" + std::to_string(full[1]);
    const int filler = ::open(end.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.Path().c_str()) != 0 || ::dup2(full[1], STDERR_FILENO) < 0)
            ::_exit(90);
        InstallSegfaultHandler();
        Crash();
        ::_exit(93);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    const bool ended = ArvexTest::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                            std::chrono::seconds(30));
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(full[0]);
    ::close(full[1]);
    ASSERT_TRUE(ended) << "the handler waited on the reader of standard error";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;
    const std::string trace = folder.ReadFile("logs/segfault.log");
    EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;
}

TEST(AppEntry, TheTraceIsKeptUntilTheNextCrash)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "logs");
    folder.WriteFile("logs/segfault.log", "the previous crash\n");
    // Installing the handler (every start does) must not wipe the last trace.
    const int status = InChild(folder.Path(), [] { InstallSegfaultHandler(); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(folder.ReadFile("logs/segfault.log"), "the previous crash\n");
}

TEST(AppEntry, WithoutTheLogFolderOnlyTheErrorLineIsWritten)
{
    TempFolder folder;
    const int status = InChild(folder.Path(), [] {
        InstallSegfaultHandler();
        ::raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(folder.ReadFile("stderr.txt"),
              "error openning segfault log, caught segfault: No such file or directory\n");
    EXPECT_FALSE(folder.Exists("logs"));
}

TEST(AppEntry, ALogFolderMadeAfterStartUpStillGetsTheTrace)
{
    TempFolder folder;
    const int status = InChild(folder.Path(), [] {
        InstallSegfaultHandler();
        std::filesystem::create_directories("logs");
        Crash();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_NE(folder.ReadFile("logs/segfault.log").find("app_tests"), std::string::npos);
}

TEST(AppEntry, TheFirstTerminationSignalAsksForAnOrderlyEndAndASecondEndsTheProcessAtOnce)
{
    TempFolder folder;
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        const int status = InChild(folder.Path(), [signalNumber] {
            InstallTerminationSignals(60);
            ::raise(signalNumber);
            if (!NUtils::NApplicationExit::WaitFor(std::chrono::seconds(20)))
                ::_exit(3);
            if (NUtils::NApplicationExit::Reason() != (signalNumber == SIGTERM ? "SIGTERM" : "SIGINT"))
                ::_exit(4);
            // The orderly end hangs; the operator (or the service manager) insists.
            ::raise(SIGTERM);
            ::_exit(5);
        });
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    }
}

TEST(AppEntry, AnOrderlyEndThatDoesNotFinishInTimeEndsTheProcess)
{
    TempFolder folder;
    const int status = InChild(folder.Path(), [] {
        InstallTerminationSignals(1);
        ::raise(SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        ::_exit(6);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Under an address-space limit too small for it, the application does not
// start: it ends at once with the reason and a non-zero status, never by an
// abort part way (a thread, a library or the allocator out of room).
TEST(AppEntry, UnderAnAddressSpaceLimitTooSmallTheStartEndsWithTheReasonNotAnAbort)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
#endif
    TempFolder folder;
    NUtils::NSystemCommandRunner runner;
    for (const char* limitKb : {"600000", "800000", "1000000", "1300000"}) {
        SCOPED_TRACE(limitKb);
        // Nothing the application might run is found, and its HMI broker is nowhere.
        const NUtils::NCommandResult result =
            runner.Run({"/bin/sh", "-c",
                        std::string("cd \"$1\" && PATH=/nonexistent ARVEX_HMI_AMQP_URL=amqp://127.0.0.1:1 && "
                                    "export PATH ARVEX_HMI_AMQP_URL && ulimit -v ") +
                            limitKb + " && \"$0\" 2>&1; echo \"status $?\"",
                        ARVEX_APP_PROGRAM, folder.Path().string()});
        EXPECT_NE(result.mOutput.find("status 1\n"), std::string::npos) << result.mOutput;
        EXPECT_NE(result.mOutput.find("arvex-app: the process's address space is limited to"), std::string::npos)
            << result.mOutput;
    }
}

} // namespace
