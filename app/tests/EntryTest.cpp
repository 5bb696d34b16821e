// The process entry: the working-folder rule and the crash handler, which is
// tested in forked children that really take a segmentation fault.
#include "app/entry/NCrashHandler.h"
#include "app/entry/NTerminationSignals.h"
#include "nutils/system/NApplicationExit.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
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
    EXPECT_FALSE(AlreadyRunning());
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

} // namespace
