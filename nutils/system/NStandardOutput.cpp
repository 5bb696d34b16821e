#include "nutils/system/NStandardOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

// Present when a sanitizer is linked in: called once it has reported and
// before it ends the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace NUtils {

namespace {

// A line begun within the bound may run past it by this much before the
// rest of it is dropped.
constexpr std::size_t kLineRoom = std::size_t{64} << 10;
// Room kept for the drop notes beyond everything else.
constexpr std::size_t kNoteRoom = 256;

// One decoupled descriptor. What is held lives in a ring written by the
// drain thread only and read by the hand-on thread only: neither takes a
// lock nor allocates, so a crash handler can wait for them to hand on what
// is held whatever state the crashing thread left the heap or a lock in.
struct Decoupled {
    int realFd = -1; // the output the process was given
    int realErrFd = -1; // the same for standard error, when it shares the pipe
    int drainFd = -1; // the read end of the process's own pipe
    std::size_t maxHeld = 0;
    char* ring = nullptr;
    std::size_t capacity = 0;
    std::size_t releaseBatch = 0;
    pid_t owner = 0; // the process whose threads drain and hand on

    // Positions in the stream of bytes: [tail, head) is held.
    std::atomic<std::uint64_t> head{0}; // written by the drain thread
    std::atomic<std::uint64_t> tail{0}; // written by the hand-on thread
    std::atomic<std::uint32_t> wake{0}; // bumped when head moves
    std::atomic<bool> busy{false}; // the drain thread has read what it has not yet held
    std::atomic<bool> closed{false}; // every writer is gone
    std::atomic<bool> broken{false}; // the real output takes nothing more
    std::atomic<std::size_t> dropped{0}; // in all
    std::atomic<std::size_t> untold{0}; // dropped and not yet said
    std::atomic<long> drainThread{0};
    std::atomic<long> handThread{0};

    // The drain thread's own.
    bool atLineStart = true;
    bool dropping = false; // the line under way is dropped
    bool cut = false; // a line was cut short: a note begins on a line of its own
    std::uint64_t released = 0; // pages below are given back
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free && std::atomic<long>::is_always_lock_free,
              "the crash path reads these from a signal handler");

// Every decoupled descriptor, for the crash path.
constexpr std::size_t kMaxDecoupled = 64;
std::atomic<Decoupled*> gAll[kMaxDecoupled];
std::atomic<std::size_t> gCount{0};

// Made once and never destroyed: its threads run until the process ends.
std::atomic<NStandardOutput*> gStandard{nullptr};
Decoupled* gStandardState = nullptr;
std::once_flag gOnce;

long ThreadId()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

std::size_t PageSize()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

void Copy(Decoupled* d, std::uint64_t at, const char* data, std::size_t size)
{
    const std::size_t index = static_cast<std::size_t>(at % d->capacity);
    const std::size_t first = size < d->capacity - index ? size : d->capacity - index;
    std::memcpy(d->ring + index, data, first);
    std::memcpy(d->ring, data + first, size - first);
}

// Says what was dropped, on a line of its own; false when there is no room
// for it yet.
bool SayDropped(Decoupled* d, std::uint64_t& head)
{
    const std::size_t untold = d->untold.load();
    char digits[24];
    int count = 0;
    for (std::size_t n = untold; count == 0 || n > 0; n /= 10)
        digits[count++] = static_cast<char>('0' + n % 10);
    char note[160];
    std::size_t size = 0;
    if (d->cut)
        note[size++] = '\n';
    note[size++] = '[';
    while (count > 0)
        note[size++] = digits[--count];
    static constexpr char kSaid[] = " bytes of standard output dropped: its reader fell behind]\n";
    std::memcpy(note + size, kSaid, sizeof kSaid - 1);
    size += sizeof kSaid - 1;
    if (d->capacity - (head - d->tail.load(std::memory_order_acquire)) < size)
        return false;
    Copy(d, head, note, size);
    head += size;
    d->untold.fetch_sub(untold);
    d->cut = false;
    return true;
}

// Gives back the pages of what was handed on, unless the ring is to take
// them again soon: a reader that once fell far behind does not leave the
// process holding the bound for good. Only the drain thread writes the
// ring, so what it gives back is not written meanwhile.
void ReleaseHandedOn(Decoupled* d, std::uint64_t head)
{
    const std::uint64_t page = PageSize();
    const std::uint64_t tail = d->tail.load(std::memory_order_acquire);
    std::uint64_t from = d->released;
    // Nor a page that shares its place in the ring with what is held.
    if (head > d->capacity && from < head - d->capacity)
        from = (head - d->capacity + page - 1) / page * page;
    const std::uint64_t to = tail / page * page;
    if (to <= from || to - from < d->releaseBatch)
        return;
    for (std::uint64_t at = from; at < to;) {
        const std::size_t index = static_cast<std::size_t>(at % d->capacity);
        const std::uint64_t size = std::min<std::uint64_t>(to - at, d->capacity - index);
        ::madvise(d->ring + index, static_cast<std::size_t>(size), MADV_DONTNEED);
        at += size;
    }
    d->released = to;
}

// Holds what was read, line by line: a line that begins with the bound
// reached is dropped whole, and so is the rest of one that outgrows the
// room it may run past the bound by.
void Hold(Decoupled* d, const char* data, std::size_t size)
{
    std::uint64_t head = d->head.load(std::memory_order_relaxed);
    while (size > 0) {
        const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - data) + 1 : size;
        if (d->atLineStart) {
            const std::uint64_t held = head - d->tail.load(std::memory_order_acquire);
            d->dropping = d->broken.load() || held >= d->maxHeld;
            // Room is sure below the bound: the note goes where the drop was.
            if (!d->dropping && d->untold.load() > 0)
                SayDropped(d, head);
        }
        if (!d->dropping) {
            const std::uint64_t held = head - d->tail.load(std::memory_order_acquire);
            const std::uint64_t room = held + kNoteRoom < d->capacity ? d->capacity - kNoteRoom - held : 0;
            if (length <= room) {
                Copy(d, head, data, length);
                head += length;
            } else {
                d->dropping = true;
                d->cut = true;
            }
        }
        if (d->dropping) {
            d->dropped.fetch_add(length);
            d->untold.fetch_add(length);
        }
        d->atLineStart = end != nullptr;
        data += length;
        size -= length;
    }
    d->head.store(head, std::memory_order_release);
}

void Wake(Decoupled* d)
{
    d->wake.fetch_add(1, std::memory_order_release);
    d->wake.notify_one();
}

// The drop note waits for a line's end unless nothing more comes for this
// long.
constexpr int kNoteWaitMs = 20;

void Drain(Decoupled* d)
{
    d->drainThread = ThreadId();
    const std::unique_ptr<char[]> owned(new char[kLineRoom]);
    char* const chunk = owned.get();
    for (;;) {
        pollfd ready{d->drainFd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, d->untold.load() > 0 ? kNoteWaitMs : -1);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0) {
            // Quiet: the drop is said, at the end of a line or in the middle
            // of one dropped whole (then on a line of its own).
            std::uint64_t head = d->head.load(std::memory_order_relaxed);
            if ((d->atLineStart || d->dropping) && SayDropped(d, head)) {
                d->head.store(head, std::memory_order_release);
                Wake(d);
            }
            continue;
        }
        d->busy = true;
        const ssize_t n = ::read(d->drainFd, chunk, kLineRoom);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            d->busy = false;
            continue;
        }
        if (n <= 0) {
            // Every writer is gone: what is left to say is said.
            std::uint64_t head = d->head.load(std::memory_order_relaxed);
            while (d->untold.load() > 0 && !SayDropped(d, head)) {
                d->busy = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(kNoteWaitMs));
            }
            d->head.store(head, std::memory_order_release);
            d->closed = true;
            d->busy = false;
            Wake(d);
            return;
        }
        Hold(d, chunk, static_cast<std::size_t>(n));
        ReleaseHandedOn(d, d->head.load(std::memory_order_relaxed));
        d->busy = false;
        Wake(d);
    }
}

void HandOn(Decoupled* d)
{
    d->handThread = ThreadId();
    std::uint64_t tail = d->tail.load();
    for (;;) {
        const std::uint32_t woken = d->wake.load(std::memory_order_acquire);
        const std::uint64_t head = d->head.load(std::memory_order_acquire);
        if (head == tail) {
            if (d->closed.load())
                return;
            d->wake.wait(woken);
            continue;
        }
        if (d->broken.load()) {
            // The real output is gone (its reader closed it): nothing more
            // can reach it, and the writers must still never wait.
            tail = head;
            d->tail.store(tail, std::memory_order_release);
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(tail % d->capacity);
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(head - tail, d->capacity - index));
        const ssize_t n = ::write(d->realFd, d->ring + index, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd ready{d->realFd, POLLOUT, 0};
                ::poll(&ready, 1, 100);
                continue;
            }
            d->broken = true;
            continue;
        }
        tail += static_cast<std::uint64_t>(n);
        d->tail.store(tail, std::memory_order_release);
    }
}

// Everything written so far has reached the real output (or can never).
// Async-signal-safe.
bool Settled(Decoupled* d)
{
    int unread = 0;
    if (::ioctl(d->drainFd, FIONREAD, &unread) != 0)
        unread = 0;
    if (unread > 0 || d->busy.load())
        return false;
    if (d->broken.load())
        return true;
    return d->untold.load() == 0 && d->tail.load() == d->head.load();
}

bool Pause(const timespec& deadline)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
        return false;
    const timespec step{0, 1000000};
    ::nanosleep(&step, nullptr);
    return true;
}


// The signals a crash ends the process with, and what handled them before.
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS, SIGTRAP};
struct sigaction gPrevious[sizeof kFatalSignals / sizeof kFatalSignals[0]];

void OnFatalSignal(int signalNumber, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    NStandardOutput::HandOnBeforeDeath();
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        if (kFatalSignals[i] != signalNumber)
            continue;
        const struct sigaction& previous = gPrevious[i];
        if ((previous.sa_flags & SA_SIGINFO) != 0) {
            if (previous.sa_sigaction != nullptr)
                previous.sa_sigaction(signalNumber, info, context);
        } else if (previous.sa_handler == SIG_DFL) {
            // Ends the process as killed by the signal once this returns:
            // it is blocked until then.
            ::sigaction(signalNumber, &previous, nullptr);
            ::raise(signalNumber);
        } else if (previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signalNumber);
        }
        break;
    }
    errno = savedErrno;
}

void InstallCrashHandlers()
{
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        action.sa_sigaction = OnFatalSignal;
        ::sigaction(kFatalSignals[i], &action, &gPrevious[i]);
    }
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback([] { NStandardOutput::HandOnBeforeDeath(); });
}

bool SameFile(int a, int b)
{
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino && first.st_rdev == second.st_rdev;
}

} // namespace

// The decoupling and its handle in one block, reachable from its threads
// for the life of the process.
struct NStandardOutput::State {
    Decoupled d;
    NStandardOutput handle;
    State() : handle(this) {}
};

namespace {

NStandardOutput::State* Make(int fd, int sharedFd, std::size_t maxHeld)
{
    std::fflush(nullptr);
    const int realFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (realFd < 0)
        return nullptr;
    const int realErrFd = sharedFd >= 0 ? ::fcntl(sharedFd, F_DUPFD_CLOEXEC, 3) : -1;
    const std::size_t page = PageSize();
    // A line's first piece always fits below the bound, a note before it too.
    const std::size_t capacity = (maxHeld + kLineRoom + 2 * kNoteRoom + page - 1) / page * page;
    // Pages are taken as the ring first reaches them.
    void* ring = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    int ends[2] = {-1, -1};
    if ((sharedFd >= 0 && realErrFd < 0) || ring == MAP_FAILED || ::pipe2(ends, O_CLOEXEC) != 0) {
        if (ring != MAP_FAILED)
            ::munmap(ring, capacity);
        ::close(realFd);
        if (realErrFd >= 0)
            ::close(realErrFd);
        return nullptr;
    }
    // Room for a burst while the drain thread waits for a core.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    // dup2 leaves the descriptors inheritable, as they were.
    if (::dup2(ends[1], fd) < 0 || (sharedFd >= 0 && ::dup2(ends[1], sharedFd) < 0)) {
        if (sharedFd >= 0)
            ::dup2(realErrFd, sharedFd);
        ::dup2(realFd, fd);
        ::close(ends[0]);
        ::close(ends[1]);
        ::close(realFd);
        if (realErrFd >= 0)
            ::close(realErrFd);
        ::munmap(ring, capacity);
        return nullptr;
    }
    ::close(ends[1]);
    auto* state = new NStandardOutput::State;
    Decoupled* d = &state->d;
    d->realFd = realFd;
    d->realErrFd = realErrFd;
    d->drainFd = ends[0];
    d->maxHeld = maxHeld;
    d->ring = static_cast<char*>(ring);
    d->capacity = capacity;
    d->releaseBatch = std::max(page, std::min(std::size_t{256} << 10, capacity / 4 / page * page));
    d->owner = ::getpid();
    const std::size_t slot = gCount.fetch_add(1);
    if (slot < kMaxDecoupled)
        gAll[slot] = d;
    std::thread(Drain, d).detach();
    std::thread(HandOn, d).detach();
    return state;
}

void FlushAtExit()
{
    NStandardOutput* standard = gStandard.load();
    Decoupled* d = gStandardState;
    if (standard == nullptr || d == nullptr || ::getpid() != d->owner)
        return;
    if (!standard->FlushAll(NStandardOutput::kExitWait))
        return;
    // What is written after this (by the destructors that run later) goes
    // straight out, not into a pipe nobody drains once the process is gone.
    std::fflush(nullptr);
    ::dup2(d->realFd, STDOUT_FILENO);
    if (d->realErrFd >= 0)
        ::dup2(d->realErrFd, STDERR_FILENO);
    // What got into the pipe meanwhile.
    standard->FlushAll(NStandardOutput::kExitWait);
}

} // namespace

NStandardOutput* NStandardOutput::DecoupleDescriptor(int fd, std::size_t maxHeld)
{
    State* state = Make(fd, -1, maxHeld);
    return state == nullptr ? nullptr : &state->handle;
}

bool NStandardOutput::FlushAll(std::chrono::milliseconds wait)
{
    std::fflush(stdout);
    Decoupled* d = &mState->d;
    // A child forked without the threads: the parent's drain reads what it
    // wrote; what the parent held at the fork is not the child's to wait on.
    if (::getpid() != d->owner)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!Settled(d)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::size_t NStandardOutput::DroppedBytes() const
{
    return mState->d.dropped.load();
}

void NStandardOutput::HandOnBeforeDeath() noexcept
{
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kExitWait.count();
    const pid_t self = ::getpid();
    const long thread = ThreadId();
    const std::size_t count = std::min(gCount.load(), kMaxDecoupled);
    for (std::size_t i = 0; i < count; ++i) {
        Decoupled* d = gAll[i].load();
        // Not in a forked child, nor when it is one of the threads waited
        // for that ends the process.
        if (d == nullptr || d->owner != self || d->drainThread.load() == thread || d->handThread.load() == thread)
            continue;
        while (!Settled(d) && Pause(deadline)) {
        }
    }
}

bool NStandardOutput::Decouple(std::size_t maxHeld)
{
    std::call_once(gOnce, [maxHeld] {
        // Standard error that goes where standard output goes shares its
        // pipe: the two then reach it in the order written.
        const bool shared = SameFile(STDOUT_FILENO, STDERR_FILENO);
        State* state = Make(STDOUT_FILENO, shared ? STDERR_FILENO : -1, maxHeld);
        if (state == nullptr)
            return;
        // A line goes out once written: at once on a terminal, in order
        // with standard error, and not lost in the stdio buffer at a crash.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        gStandardState = &state->d;
        gStandard = &state->handle;
        std::atexit(FlushAtExit);
        std::at_quick_exit(FlushAtExit);
        InstallCrashHandlers();
    });
    return gStandard.load() != nullptr;
}

bool NStandardOutput::Flush(std::chrono::milliseconds wait)
{
    NStandardOutput* standard = gStandard.load();
    if (standard == nullptr) {
        std::fflush(stdout);
        return true;
    }
    return standard->FlushAll(wait);
}

std::size_t NStandardOutput::Dropped()
{
    NStandardOutput* standard = gStandard.load();
    return standard == nullptr ? 0 : standard->DroppedBytes();
}

} // namespace NUtils
