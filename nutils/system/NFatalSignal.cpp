#include "nutils/system/NFatalSignal.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Present when a sanitizer is linked in: called once it has reported and
// before it ends the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace NUtils {

namespace {

// Room for a handler that writes a stack trace and hands on what standard
// output holds, beyond what the system asks as its least.
constexpr std::size_t kSignalStackRoom = std::size_t{64} << 10;

// The calling thread's alternate stack, given back when the thread ends:
// taken out of use first, so that a signal after it never runs on freed
// memory.
class ThreadSignalStack {
public:
    ThreadSignalStack()
    {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
            return; // the thread has one already
        const long page = ::sysconf(_SC_PAGESIZE);
        mPage = page > 0 ? static_cast<std::size_t>(page) : 4096;
        const long least = ::sysconf(_SC_MINSIGSTKSZ);
        const std::size_t size = kSignalStackRoom + (least > 0 ? static_cast<std::size_t>(least) : SIGSTKSZ);
        mSize = (size + mPage - 1) / mPage * mPage;
        // A guard page below: a handler that outgrows the stack faults
        // rather than writing over what lies beneath.
        void* memory = ::mmap(nullptr, mSize + mPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                              -1, 0);
        if (memory == MAP_FAILED)
            return;
        ::mprotect(memory, mPage, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(memory) + mPage;
        stack.ss_size = mSize;
        stack.ss_flags = 0;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, mSize + mPage);
            return;
        }
        mMemory = memory;
    }
    ~ThreadSignalStack()
    {
        if (mMemory == nullptr)
            return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(mMemory) + mPage) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            if (::sigaltstack(&off, nullptr) != 0)
                return; // still in use (never so at a thread's end): kept
        }
        ::munmap(mMemory, mSize + mPage);
    }
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void* mMemory = nullptr;
    std::size_t mSize = 0;
    std::size_t mPage = 0;
};

// The signals a crash ends the process with, and what handled them before.
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS, SIGTRAP};
constexpr std::size_t kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction gPrevious[kFatalCount];
std::atomic<bool> gInstalled{false};

std::atomic<NFatalSignal::HandOn> gHandOn{nullptr};

// The trace log: its descriptor, or its path to open at the crash.
std::atomic<int> gTraceFd{-1};
std::atomic<bool> gTraceWanted{false};
char gTracePath[PATH_MAX];

// The thread in the handler (0 while none is).
std::atomic<long> gHandling{0};
// The crash's deadline, in nanoseconds of the monotonic clock (0 before it).
std::atomic<std::int64_t> gDeadline{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<long>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "read and set from signal handlers");

long CallingThread()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

bool Before(const timespec& deadline)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec < deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec < deadline.tv_nsec);
}

// Ends the process as killed by the signal: its default action, unblocked,
// raised again. Should that not end it, it ends anyway.
[[noreturn]] void EndBy(int signalNumber)
{
    struct sigaction fallback {};
    sigemptyset(&fallback.sa_mask);
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signalNumber, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

// Writes text to standard error as far as it takes it now: never waits on
// its reader (a stalled pipe, a terminal on hold).
void SayNoWait(const char* text)
{
    const std::size_t size = std::strlen(text);
    struct stat error {};
    if (::fstat(STDERR_FILENO, &error) != 0)
        return;
    if (S_ISSOCK(error.st_mode)) {
        (void)!::send(STDERR_FILENO, text, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        return;
    }
    if (!S_ISFIFO(error.st_mode) && !S_ISCHR(error.st_mode)) {
        // A file: a write never waits on a reader.
        (void)!::write(STDERR_FILENO, text, size);
        return;
    }
    // A pipe or a terminal: written through a description of its own,
    // non-blocking, as the one it shares with others stays as it is.
    const int own = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
        (void)!::write(own, text, size);
        ::close(own);
        return;
    }
    // Without /proc: only what fits at once.
    pollfd ready{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0)
        (void)!::write(STDERR_FILENO, text, size < PIPE_BUF ? size : PIPE_BUF);
}

// The segmentation fault's stack trace, in the trace log.
void WriteTrace()
{
    int fd = gTraceFd.load();
    if (fd >= 0) {
        (void)!::ftruncate(fd, 0);
        ::lseek(fd, 0, SEEK_SET);
    } else {
        fd = ::open(gTracePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        const int openError = errno;
        // perror is not safe in a signal handler: the same line, by hand.
        SayNoWait(openError == ENOENT   ? "error openning segfault log, caught segfault: No such file or directory\n"
                  : openError == EACCES ? "error openning segfault log, caught segfault: Permission denied\n"
                                        : "error openning segfault log, caught segfault: cannot open the file\n");
        return;
    }
    SayNoWait("--- Stack Trace---\n");
    void* frames[32];
    const int count = ::backtrace(frames, 32);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
}

std::size_t SlotOf(int signalNumber)
{
    for (std::size_t i = 0; i < kFatalCount; ++i)
        if (kFatalSignals[i] == signalNumber)
            return i;
    return kFatalCount;
}

void OnFatalSignal(int signalNumber, siginfo_t* info, void* context)
{
    NFatalSignal::Handle(signalNumber, info, context);
}

} // namespace

void NFatalSignal::ProvideSignalStack() noexcept
{
    thread_local const ThreadSignalStack stack;
    (void)stack;
}

timespec NFatalSignal::Deadline() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t wait = std::chrono::duration_cast<std::chrono::nanoseconds>(kCrashWait).count();
    std::int64_t deadline = 0;
    gDeadline.compare_exchange_strong(deadline, now.tv_sec * std::int64_t{1000000000} + now.tv_nsec + wait);
    deadline = gDeadline.load();
    return timespec{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
}

void NFatalSignal::SetHandOn(HandOn handOn) noexcept
{
    gHandOn.store(handOn);
}

void NFatalSignal::Handle(int signalNumber, void* info, void* context) noexcept
{
    // First: nothing of the machine is commanded from now on.
    MarkDying();
    const long self = CallingThread();
    long none = 0;
    if (!gHandling.compare_exchange_strong(none, self)) {
        // A fault inside the handler (the same signal is blocked there, so
        // this is another one, or abort): the report stays as written so far.
        if (none == self)
            EndBy(signalNumber);
        // Another thread's crash ends the process: this one waits for it.
        const timespec deadline = Deadline();
        while (Before(deadline)) {
            const timespec step{0, 1000000};
            ::nanosleep(&step, nullptr);
        }
        EndBy(signalNumber);
    }
    const timespec deadline = Deadline();
    // A reader that has closed its end: a write fails rather than ending the
    // process by SIGPIPE before the crash's own signal.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    if (signalNumber == SIGSEGV && gTraceWanted.load())
        WriteTrace();
    if (const HandOn handOn = gHandOn.load())
        handOn(deadline);
    const std::size_t slot = SlotOf(signalNumber);
    if (slot < kFatalCount && gInstalled.load()) {
        const struct sigaction& previous = gPrevious[slot];
        if ((previous.sa_flags & SA_SIGINFO) != 0) {
            if (previous.sa_sigaction != nullptr)
                previous.sa_sigaction(signalNumber, static_cast<siginfo_t*>(info), context);
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signalNumber);
        }
    }
    EndBy(signalNumber);
}

void NFatalSignal::InstallHandler() noexcept
{
    ProvideSignalStack();
    if (gInstalled.exchange(true))
        return;
    for (std::size_t i = 0; i < kFatalCount; ++i) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        // Not SA_NODEFER: a fault of the same kind inside the handler ends
        // the process by the kernel's hand instead of running it again.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        action.sa_sigaction = OnFatalSignal;
        ::sigaction(kFatalSignals[i], &action, &gPrevious[i]);
    }
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback([] {
            MarkDying();
            if (const HandOn handOn = gHandOn.load())
                handOn(Deadline());
        });
}

void NFatalSignal::SetTraceLog(const char* path)
{
    // The first backtrace loads the unwinder (which allocates): done here,
    // not in the handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);
    std::strncpy(gTracePath, path, sizeof gTracePath - 1);
    gTracePath[sizeof gTracePath - 1] = '\0';
    const int fd = ::open(gTracePath, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int previous = gTraceFd.exchange(fd);
    if (previous >= 0)
        ::close(previous);
    gTraceWanted = true;
    InstallHandler();
    // The trace takes the place of what handled the fault before.
    gPrevious[SlotOf(SIGSEGV)] = {};
}

} // namespace NUtils
