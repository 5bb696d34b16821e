// A descriptor decoupled from its reader: writers never wait on a reader
// that does not read, what it holds reaches the reader in order once it
// reads, and what is past the bound is dropped whole lines at a time and
// said. A program with its standard output decoupled (this one, started
// again as a child) loses nothing it wrote before it crashes, keeps its
// standard output and error in the order written, and shows a line on a
// terminal at once; a child forked from it never waits on what it held.

#include "nutils/system/NStandardOutput.h"

#include "nutils/system/NFatalSignal.h"
#include "nutils/thread/NThread.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <future>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A sanitizer's own handler takes a crash over (AddressSanitizer's and
// ThreadSanitizer's alike).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// AddressSanitizer's handler writes its report where the child's output goes.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#else
constexpr bool kAddressSanitized = false;
#endif

// The child's descriptors besides its standard output and error: it says
// on one that it has written everything, and waits on the other until the
// test lets it go.
constexpr int kChildWrittenFd = 9;
constexpr int kChildHoldFd = 10;
// Where a child's heartbeat stand-in beats, and where it says when it crashes.
constexpr int kChildBeatFd = 11;

std::int64_t MonotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * std::int64_t{1000000000} + now.tv_nsec;
}

void Stamp(char kind)
{
    char line[32];
    const int size = std::snprintf(line, sizeof line, "%c%lld\n", kind, static_cast<long long>(MonotonicNs()));
    (void)!::write(kChildBeatFd, line, static_cast<std::size_t>(size));
}

// Beats as the link's heartbeat does: the time first, then the look at the
// dying mark, so every beat's time lies before the mark was set.
void BeatUntilDying()
{
    for (;;) {
        const std::int64_t at = MonotonicNs();
        if (NUtils::NFatalSignal::IsDying())
            return;
        char line[32];
        const int size = std::snprintf(line, sizeof line, "b%lld\n", static_cast<long long>(at));
        (void)!::write(kChildBeatFd, line, static_cast<std::size_t>(size));
        const timespec step{0, 1000000};
        ::nanosleep(&step, nullptr);
    }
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

// The handler the crash handler goes on to: says it ran (so the crash path
// ran, on the alternate stack), then the fault ends the process by default.
void SayHandled(int, siginfo_t*, void*)
{
    (void)!::write(kChildWrittenFd, "h", 1);
    ::signal(SIGSEGV, SIG_DFL);
}

class OverflowingThread : public NThread {
public:
    OverflowingThread() : NThread(this, NORMAL, "overflow") {}
    void Execute() override { Deeper(0); }
};

std::string ChildLine(int i)
{
    return std::string(i % 3 == 2 ? "e" : "o") + std::to_string(i) + " Receiving true for eStopPressed from MQTT server";
}

// This program started again by the tests below: standard output is
// decoupled as in every program of the project, then the child writes and
// ends as it is asked to. Runs before main, and never returns there.
int RunChildIfAsked()
{
    const char* mode = std::getenv("ARVEX_STDOUT_CHILD");
    if (mode == nullptr)
        return 0;
    const std::string how = mode;
    if (how.rfind("overflow", 0) == 0) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        action.sa_sigaction = SayHandled;
        ::sigaction(SIGSEGV, &action, nullptr);
    }
    NUtils::NStandardOutput::Decouple();
    if (how == "stalled")
        std::thread(BeatUntilDying).detach();
    if (how == "terminal") {
        std::printf("a line on the terminal\n");
        char c = 0;
        while (::read(kChildHoldFd, &c, 1) < 0 && errno == EINTR) {
        }
        std::_Exit(0);
    }
    // Standard output and error by turns, through the streams as a
    // program writes them (each line ended, not flushed).
    const int lines = std::atoi(std::getenv("ARVEX_STDOUT_LINES"));
    for (int i = 0; i < lines; ++i) {
        if (i % 3 == 2)
            std::cerr << ChildLine(i) << '\n';
        else
            std::cout << ChildLine(i) << '\n';
    }
    (void)!::write(kChildWrittenFd, "w", 1);
    if (how == "stalled") {
        Stamp('c');
        std::abort();
    }
    if (how == "overflow")
        Deeper(0);
    if (how == "overflow-thread") {
        (new OverflowingThread)->Resume();
        for (;;)
            ::pause();
    }
    if (how == "abort")
        std::abort();
    if (how == "segv") {
        int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    if (how == "terminate")
        std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
    if (how == "exit")
        std::exit(3);
    if (how == "quick_exit")
        std::quick_exit(4);
    std::_Exit(99);
}

[[maybe_unused]] const int gChildRun = RunChildIfAsked();

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe()
    {
        for (int fd : {read, write})
            if (fd >= 0)
                ::close(fd);
    }
    std::string ReadAll(std::size_t expected, std::chrono::milliseconds within)
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + within;
        ::fcntl(read, F_SETFL, O_NONBLOCK);
        char buffer[65536];
        while (got.size() < expected && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::read(read, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(1ms);
        }
        return got;
    }
};

std::string Lines(std::size_t count, char mark)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += std::string(1, mark) + std::to_string(i) + " Receiving true for eStopPressed from MQTT server\n";
    return text;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

TEST(StandardOutput, WritersNeverWaitOnAReaderThatDoesNotReadAndLoseNothingWithinTheBound)
{
    Pipe out; // a reader that reads nothing until the end
    ASSERT_GE(out.write, 0);
    NUtils::NStandardOutput* decoupled = NUtils::NStandardOutput::DecoupleDescriptor(out.write, 8u << 20);
    ASSERT_NE(decoupled, nullptr);

    // Far more than the pipe holds (64 KiB): without the decoupling the
    // writer waits for ever.
    const std::string text = Lines(40000, 'a');
    ASSERT_GT(text.size(), std::size_t{2} << 20);
    auto written = std::async(std::launch::async, [&] { return WriteAll(out.write, text); });
    const bool promptly = written.wait_for(60s) == std::future_status::ready;
    std::string got;
    if (!promptly)
        got = out.ReadAll(text.size(), 120s); // lets the writer end
    ASSERT_TRUE(promptly) << "the writer waited on the reader";
    EXPECT_TRUE(written.get());

    got = out.ReadAll(text.size(), 120s);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text) << "not in order or not whole";
    EXPECT_TRUE(decoupled->FlushAll(10s));
    EXPECT_EQ(decoupled->DroppedBytes(), 0u);
}

TEST(StandardOutput, PastTheBoundOutputIsDroppedAndSaidOnceTheReaderCatchesUp)
{
    Pipe out;
    ASSERT_GE(out.write, 0);
    NUtils::NStandardOutput* decoupled = NUtils::NStandardOutput::DecoupleDescriptor(out.write, 256u << 10);
    ASSERT_NE(decoupled, nullptr);

    const std::string text = Lines(60000, 'b');
    auto written = std::async(std::launch::async, [&] { return WriteAll(out.write, text); });
    const bool promptly = written.wait_for(60s) == std::future_status::ready;
    if (!promptly)
        out.ReadAll(text.size(), 120s); // lets the writer end
    ASSERT_TRUE(promptly) << "the writer waited on the reader";
    EXPECT_TRUE(written.get());

    // The reader catches up: everything handed on arrives.
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        got += out.ReadAll(1, 100ms);
        if (decoupled->FlushAll(0ms)) {
            got += out.ReadAll(1, 100ms);
            break;
        }
    }
    // What came through is the text less what was dropped, and each drop
    // is said with its size.
    const std::string said = " bytes of standard output dropped: its reader fell behind]\n";
    std::size_t toldDropped = 0;
    std::string kept;
    for (std::size_t at = 0; at < got.size();) {
        const std::size_t note = got.find('[', at);
        const std::size_t end = note == std::string::npos ? std::string::npos : got.find(said, note);
        if (note == std::string::npos || end == std::string::npos) {
            kept += got.substr(at);
            break;
        }
        kept += got.substr(at, note - at);
        toldDropped += std::stoul(got.substr(note + 1, end - note - 1));
        at = end + said.size();
    }
    EXPECT_GT(decoupled->DroppedBytes(), 0u);
    EXPECT_EQ(toldDropped, decoupled->DroppedBytes());
    EXPECT_EQ(kept.size() + toldDropped, text.size());
    EXPECT_EQ(kept.substr(0, 4096), text.substr(0, 4096));
}

// A child run of this program (RunChildIfAsked) with standard output and
// error both on `out`.
class Child {
public:
    Child(const std::string& mode, int lines, int out, const std::string& tempFolder, int beats = -1)
    {
        char exe[4096] = {};
        const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (length <= 0)
            return;
        int written[2];
        int hold[2];
        if (::pipe2(written, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "TMPDIR=", 7) != 0)
                env.emplace_back(*e);
        env.push_back("ARVEX_STDOUT_CHILD=" + mode);
        env.push_back("ARVEX_STDOUT_LINES=" + std::to_string(lines));
        // What the child's start leaves behind goes with the test's folder.
        env.push_back("TMPDIR=" + tempFolder);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {exe, nullptr};
        mPid = ::fork();
        if (mPid == 0) {
            // Out of the way of the numbers they go to first.
            const int from[] = {out, written[1], hold[0], beats};
            int moved[4];
            for (int i = 0; i < 4; ++i)
                moved[i] = from[i] < 0 ? -1 : ::fcntl(from[i], F_DUPFD, 64);
            ::dup2(moved[0], STDOUT_FILENO);
            ::dup2(moved[0], STDERR_FILENO);
            ::dup2(moved[1], kChildWrittenFd);
            ::dup2(moved[2], kChildHoldFd);
            if (moved[3] >= 0)
                ::dup2(moved[3], kChildBeatFd);
            ::execve(exe, argv, envp.data());
            ::_exit(127);
        }
        ::close(written[1]);
        ::close(hold[0]);
        mWritten = written[0];
        mHold = hold[1];
    }
    ~Child()
    {
        Release();
        if (mPid > 0 && !mStatus) {
            ::kill(mPid, SIGKILL);
            Wait(120s);
        }
        if (mWritten >= 0)
            ::close(mWritten);
    }
    bool Started() const { return mPid > 0; }
    // What the child said on kChildWrittenFd, once it has ended.
    std::string Said()
    {
        std::string said;
        char c = 0;
        while (::read(mWritten, &c, 1) == 1)
            said += c;
        return said;
    }
    // Lets the child end (one waiting on kChildHoldFd).
    void Release()
    {
        if (mHold >= 0)
            ::close(mHold);
        mHold = -1;
    }
    // True once the child has said it has written everything.
    bool WaitWritten(std::chrono::milliseconds guard)
    {
        pollfd ready{mWritten, POLLIN, 0};
        return ::poll(&ready, 1, static_cast<int>(guard.count())) == 1;
    }
    // Its wait status once it has ended; nothing when it has not within the
    // (hang) guard, and then it is killed.
    std::optional<int> Wait(std::chrono::milliseconds guard)
    {
        const auto deadline = std::chrono::steady_clock::now() + guard;
        while (!mStatus) {
            int status = 0;
            const pid_t done = ::waitpid(mPid, &status, WNOHANG);
            if (done == mPid)
                mStatus = status;
            else if (done < 0 && errno != EINTR)
                break;
            else if (std::chrono::steady_clock::now() >= deadline)
                break;
            else
                std::this_thread::sleep_for(5ms);
        }
        if (!mStatus && mPid > 0) {
            ::kill(mPid, SIGKILL);
            int status = 0;
            ::waitpid(mPid, &status, 0);
            mStatus = status;
            return std::nullopt;
        }
        return mStatus;
    }

private:
    pid_t mPid = -1;
    int mWritten = -1;
    int mHold = -1;
    std::optional<int> mStatus;
};

std::string ReadToEnd(int fd)
{
    std::string got;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

// The child's lines found in what was read, in the order read, less the
// lines of others (a sanitizer's report).
std::vector<std::string> ChildLines(const std::string& got)
{
    static const std::regex ours("^[oe][0-9]+ Receiving true for eStopPressed from MQTT server$");
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < got.size()) {
        std::size_t end = got.find('\n', at);
        if (end == std::string::npos)
            end = got.size();
        std::string line = got.substr(at, end - at);
        if (std::regex_match(line, ours) || line.find("Receiving") != std::string::npos)
            lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

enum class Reader { File, Pipe, LatePipe };

struct CrashCase {
    const char* mode;
    int signal; // the child ends killed by it; 0: it exits with `code`
    int code;
};

TEST(StandardOutput, WhatIsWrittenBeforeACrashOrAnExitReachesTheReaderWholeAndInOrder)
{
    const CrashCase cases[] = {
        {"abort", SIGABRT, 0},
        {"segv", SIGSEGV, 0},
        {"terminate", SIGABRT, 0},
        {"exit", 0, 3},
        {"quick_exit", 0, 4},
    };
    constexpr int kLines = 5000;
    TempFolder folder;
    for (const CrashCase& c : cases) {
        for (Reader reader : {Reader::File, Reader::Pipe, Reader::LatePipe}) {
            const char* readerName = reader == Reader::File ? "a file" : reader == Reader::Pipe ? "a pipe" : "a late pipe";
            SCOPED_TRACE(std::string(c.mode) + " with " + readerName + " as reader");
            std::string got;
            std::optional<int> status;
            if (reader == Reader::File) {
                const std::string path = folder / (std::string(c.mode) + ".out");
                const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                ASSERT_GE(file, 0);
                Child child(c.mode, kLines, file, folder.Path().string());
                ::close(file);
                ASSERT_TRUE(child.Started());
                status = child.Wait(120s);
                got = folder.ReadFile(std::string(c.mode) + ".out");
            } else {
                Pipe out;
                ASSERT_GE(out.read, 0);
                Child child(c.mode, kLines, out.write, folder.Path().string());
                ::close(out.write);
                out.write = -1;
                ASSERT_TRUE(child.Started());
                if (reader == Reader::LatePipe) {
                    // The reader comes once the child has written it all
                    // (and is ending), as a busy one does.
                    ASSERT_TRUE(child.WaitWritten(120s));
                    std::this_thread::sleep_for(300ms);
                }
                // Read to the end: the child's writing ends are all closed
                // once it is gone (or killed by the hang guard).
                auto reading = std::async(std::launch::async, [&] { return ReadToEnd(out.read); });
                status = child.Wait(120s);
                got = reading.get();
            }
            ASSERT_TRUE(status.has_value()) << "the child did not end";
            if (c.signal == 0) {
                EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.code) << "wait status " << *status;
            } else if (!kSanitized || c.signal == SIGABRT) {
                // The crash went on to the handler there before (here the
                // default one).
                EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << "wait status " << *status;
            } else {
                // A sanitizer's handler reports the crash and ends the
                // process with a failure (or an abort, as it may be told
                // to): its report arrives too.
                EXPECT_TRUE((WIFEXITED(*status) && WEXITSTATUS(*status) != 0) ||
                            (WIFSIGNALED(*status) && (WTERMSIG(*status) == SIGABRT || WTERMSIG(*status) == c.signal)))
                    << "wait status " << *status;
                if (kAddressSanitized)
                    EXPECT_NE(got.find("Sanitizer"), std::string::npos)
                        << got.substr(got.size() > 2000 ? got.size() - 2000 : 0);
            }
            const std::vector<std::string> lines = ChildLines(got);
            std::size_t lost = 0;
            std::size_t misplaced = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(kLines); ++i) {
                if (i >= lines.size())
                    ++lost;
                else if (lines[i] != ChildLine(static_cast<int>(i)))
                    ++misplaced;
            }
            // A crash hands on for a short bound only: a reader that comes
            // late gets what reached it by then, whole lines in order. An
            // exit waits for it.
            const bool boundByCrash = c.signal != 0 && reader == Reader::LatePipe;
            EXPECT_TRUE(boundByCrash || lines.size() == static_cast<std::size_t>(kLines)) << lines.size() << " lines";
            EXPECT_TRUE(boundByCrash || lost == 0) << lost << " lines lost";
            EXPECT_EQ(misplaced, 0u) << "lines out of order or not whole (standard output and error by turns)";
        }
    }
}

// A crash while the reader reads nothing (a journal under load, a terminal
// on hold): the process ends at once, not when the reader comes back, and
// its heartbeat falls silent first. The heartbeat stand-in looks at the
// dying mark as the link's heartbeat does; the crash handler spends its
// whole bound on a reader that never reads, so every beat must lie that
// bound before the end. Times are the system's monotonic clock, the
// child's own stamps against the moment its end is seen.
TEST(StandardOutput, ACrashWithAStalledReaderEndsAtOnceAndItsHeartbeatFallsSilentFirst)
{
    // Far more than the pipes hold: most of it is held at the crash.
    constexpr int kLines = 40000;
    TempFolder folder;
    Pipe out; // never read while the child lives
    Pipe beats;
    ASSERT_GE(out.read, 0);
    ASSERT_GE(beats.read, 0);
    Child child("stalled", kLines, out.write, folder.Path().string(), beats.write);
    ::close(out.write);
    out.write = -1;
    ::close(beats.write);
    beats.write = -1;
    ASSERT_TRUE(child.Started());
    auto beating = std::async(std::launch::async, [&] { return ReadToEnd(beats.read); });
    const std::optional<int> status = child.Wait(120s);
    const std::int64_t endSeen = MonotonicNs();
    ASSERT_TRUE(status.has_value()) << "the child did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT) << "wait status " << *status;

    std::int64_t crashed = 0;
    std::int64_t lastBeat = 0;
    std::size_t beatCount = 0;
    std::istringstream stamps(beating.get());
    for (std::string line; std::getline(stamps, line);) {
        if (line.size() < 2)
            continue;
        const std::int64_t at = std::stoll(line.substr(1));
        if (line[0] == 'c')
            crashed = at;
        else if (line[0] == 'b') {
            lastBeat = std::max(lastBeat, at);
            ++beatCount;
        }
    }
    ASSERT_NE(crashed, 0) << "the child did not come to its crash";
    ASSERT_GT(beatCount, 0u);
    EXPECT_LT(endSeen - crashed, std::int64_t{1000000000})
        << "the crash took " << (endSeen - crashed) / 1000000 << " ms to end the process";
    const std::int64_t bound = std::chrono::nanoseconds(NUtils::NStandardOutput::kCrashWait).count();
    EXPECT_LE(lastBeat, endSeen - bound) << "a beat " << (endSeen - lastBeat) / 1000000
                                         << " ms before the end: the heartbeat went on during the crash";

    // What the reader gets afterwards: the lines in order, the last one cut
    // where the pipe was full.
    std::vector<std::string> lines = ChildLines(ReadToEnd(out.read));
    ASSERT_GT(lines.size(), 1u);
    const std::string whole = ChildLine(static_cast<int>(lines.size() - 1));
    EXPECT_EQ(lines.back(), whole.substr(0, lines.back().size()));
    lines.pop_back();
    std::size_t misplaced = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        misplaced += lines[i] != ChildLine(static_cast<int>(i)) ? 1 : 0;
    EXPECT_EQ(misplaced, 0u);
}

// A stack overflow leaves the faulting thread no stack for a handler: on the
// main thread and on a thread of the project's helper, the crash path still
// runs (on the thread's alternate stack), hands on everything to a reader
// that keeps up, and goes on to the handler there before.
TEST(StandardOutput, AStackOverflowTakesTheCrashPathToo)
{
    constexpr int kLines = 5000;
    TempFolder folder;
    for (const char* mode : {"overflow", "overflow-thread"}) {
        SCOPED_TRACE(mode);
        Pipe out;
        ASSERT_GE(out.read, 0);
        Child child(mode, kLines, out.write, folder.Path().string());
        ::close(out.write);
        out.write = -1;
        ASSERT_TRUE(child.Started());
        auto reading = std::async(std::launch::async, [&] { return ReadToEnd(out.read); });
        const std::optional<int> status = child.Wait(120s);
        const std::string got = reading.get();
        ASSERT_TRUE(status.has_value()) << "the child did not end";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << "wait status " << *status;
        EXPECT_EQ(child.Said(), "wh") << "the crash path did not run";
        const std::vector<std::string> lines = ChildLines(got);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
        std::size_t misplaced = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            misplaced += lines[i] != ChildLine(static_cast<int>(i)) ? 1 : 0;
        EXPECT_EQ(misplaced, 0u);
    }
}

TEST(StandardOutput, ATerminalShowsALineOnceItIsWritten)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const char* name = ::ptsname(master);
    ASSERT_NE(name, nullptr);
    const int terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    TempFolder folder;
    std::string got;
    {
        // The child writes one line (ended, not flushed) and then waits
        // until it is let go: the line must come meanwhile.
        Child child("terminal", 0, terminal, folder.Path().string());
        ::close(terminal);
        ASSERT_TRUE(child.Started());
        const auto guard = std::chrono::steady_clock::now() + 120s;
        while (got.find("a line on the terminal") == std::string::npos && std::chrono::steady_clock::now() < guard) {
            pollfd ready{master, POLLIN, 0};
            if (::poll(&ready, 1, 100) != 1)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
                break;
        }
        child.Release();
        const std::optional<int> status = child.Wait(120s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    }
    ::close(master);
    EXPECT_NE(got.find("a line on the terminal"), std::string::npos)
        << "the line was held while the program went on; got: " << got;
}

// Lines of many lengths, written in pieces that end anywhere in a line.
TEST(StandardOutput, PastTheBoundWholeLinesAreDroppedAndEachDropIsSaidOnALineOfItsOwn)
{
    Pipe out;
    ASSERT_GE(out.write, 0);
    NUtils::NStandardOutput* decoupled = NUtils::NStandardOutput::DecoupleDescriptor(out.write, 256u << 10);
    ASSERT_NE(decoupled, nullptr);

    std::vector<std::string> lines;
    std::string text;
    for (int i = 0; i < 30000; ++i) {
        lines.push_back("d" + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i * 37 % 300), 'x'));
        text += lines.back() + "\n";
    }
    auto written = std::async(std::launch::async, [&] {
        for (std::size_t at = 0; at < text.size(); at += 777)
            if (!WriteAll(out.write, text.substr(at, 777)))
                return false;
        return true;
    });
    const bool promptly = written.wait_for(60s) == std::future_status::ready;
    if (!promptly)
        out.ReadAll(text.size(), 120s); // lets the writer end
    ASSERT_TRUE(promptly) << "the writer waited on the reader";
    EXPECT_TRUE(written.get());

    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        got += out.ReadAll(1, 100ms);
        if (decoupled->FlushAll(0ms)) {
            got += out.ReadAll(1, 100ms);
            break;
        }
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\n');
    static const std::regex note("^\\[([0-9]+) bytes of standard output dropped: its reader fell behind\\]$");
    std::size_t next = 0; // the first of the lines that may come next
    std::size_t kept = 0;
    std::size_t told = 0;
    std::size_t notes = 0;
    std::size_t strange = 0;
    std::size_t at = 0;
    while (at < got.size()) {
        std::size_t end = got.find('\n', at);
        if (end == std::string::npos)
            end = got.size();
        const std::string line = got.substr(at, end - at);
        at = end + 1;
        std::smatch said;
        if (std::regex_match(line, said, note)) {
            told += std::stoul(said[1]);
            ++notes;
            continue;
        }
        // A line written: a whole one, later than the one before.
        std::size_t i = next;
        while (i < lines.size() && lines[i] != line)
            ++i;
        if (i == lines.size()) {
            if (++strange <= 3)
                ADD_FAILURE() << "not a line written nor a note: " << line.substr(0, 120);
            continue;
        }
        kept += line.size() + 1;
        next = i + 1;
    }
    EXPECT_EQ(strange, 0u);
    EXPECT_GT(notes, 0u);
    EXPECT_GT(decoupled->DroppedBytes(), 0u);
    EXPECT_EQ(told, decoupled->DroppedBytes());
    EXPECT_EQ(kept + told, text.size());
}

// A child forked (without exec) from a process whose output is decoupled
// has none of its threads: what the parent held is the parent's to hand
// on, and the child must not wait for it.
TEST(StandardOutput, AForkedChildNeverWaitsOnWhatItsParentHeld)
{
    Pipe out; // read by nobody until the end: the parent holds its output
    ASSERT_GE(out.write, 0);
    NUtils::NStandardOutput* decoupled = NUtils::NStandardOutput::DecoupleDescriptor(out.write, 8u << 20);
    ASSERT_NE(decoupled, nullptr);
    const std::string text = Lines(20000, 'f');
    ASSERT_TRUE(WriteAll(out.write, text));
    ASSERT_FALSE(decoupled->FlushAll(0ms)) << "nothing held: the check below shows nothing";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A wait for good, but for the check.
        const bool flushed = decoupled->FlushAll(std::chrono::hours(24));
        ::_exit(flushed ? 0 : 1);
    }
    int status = 0;
    bool ended = false;
    const auto guard = std::chrono::steady_clock::now() + 120s;
    while (!ended && std::chrono::steady_clock::now() < guard) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            std::this_thread::sleep_for(5ms);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    // The parent's held output still reaches the reader, whole.
    const std::string got = out.ReadAll(text.size(), 120s);
    EXPECT_TRUE(got == text) << "not in order or not whole";
    ASSERT_TRUE(ended) << "the forked child waited on what its parent held";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

} // namespace
