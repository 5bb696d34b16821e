#include "nutils/system/NStandardOutput.h"
#include "nutils/system/NFatalSignal.h"
#include "nutils/thread/NThreadStart.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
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

namespace NUtils {

namespace {

// A line begun within the bound may run past it by this much before the
// rest of it is dropped.
constexpr std::size_t kLineRoom = std::size_t{64} << 10;
// Room kept for the drop notes beyond everything else.
constexpr std::size_t kNoteRoom = 256;

// How the real output is written without waiting on its reader.
enum class NoWait {
    Plain, // a file: a write never waits on a reader
    Socket, // sent with MSG_DONTWAIT
    Own, // a pipe or terminal opened again on a description of its own, non-blocking
    Guarded, // one that could not be opened again: a page at a time, once poll finds room
};

// One decoupled descriptor. What is held lives in a ring written by the
// drain thread only and read by the hand-on thread only: neither takes a
// lock nor allocates, nor waits inside a write, so at a crash the handler
// takes the ring over from them (they stop for good) and hands on what is
// held itself, whatever state the crashing thread left the heap or a lock in.
struct Decoupled {
    int realFd = -1; // the output the process was given
    int noWaitFd = -1; // what is written to (realFd, or its own non-blocking description)
    NoWait noWait = NoWait::Plain;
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
    std::atomic<bool> writing{false}; // the hand-on thread is between a write and its tail
    std::atomic<bool> takenOver{false}; // a crash handler hands on: the two threads stop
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

// A drain or hand-on thread whose ring a crash handler took over stops
// here; the process ends meanwhile.
[[noreturn]] void Stopped()
{
    for (;;)
        ::pause();
}

// Writes what the real output takes now; -1 with EAGAIN when it takes
// nothing yet. Never waits on the reader.
ssize_t WriteNoWait(const Decoupled* d, const char* data, std::size_t size)
{
    switch (d->noWait) {
    case NoWait::Socket:
        return ::send(d->noWaitFd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    case NoWait::Guarded: {
        pollfd ready{d->noWaitFd, POLLOUT, 0};
        if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) {
            if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) {
                errno = EAGAIN;
                return -1;
            }
        }
        return ::write(d->noWaitFd, data, size < PIPE_BUF ? size : PIPE_BUF);
    }
    case NoWait::Plain:
    case NoWait::Own:
        break;
    }
    return ::write(d->noWaitFd, data, size);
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
        // Set before the take-over is looked at, as the crash handler sets
        // that before it looks at this: one of the two sees the other.
        d->busy = true;
        if (d->takenOver.load()) {
            d->busy = false;
            Stopped();
        }
        if (polled == 0) {
            // Quiet: the drop is said, at the end of a line or in the middle
            // of one dropped whole (then on a line of its own).
            std::uint64_t head = d->head.load(std::memory_order_relaxed);
            if ((d->atLineStart || d->dropping) && SayDropped(d, head)) {
                d->head.store(head, std::memory_order_release);
                Wake(d);
            }
            d->busy = false;
            continue;
        }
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
                d->busy = true;
                if (d->takenOver.load()) {
                    d->busy = false;
                    Stopped();
                }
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
        // Set before the take-over is looked at (see Drain).
        d->writing = true;
        if (d->takenOver.load()) {
            d->writing = false;
            Stopped();
        }
        if (d->broken.load()) {
            // The real output is gone (its reader closed it): nothing more
            // can reach it, and the writers must still never wait.
            tail = head;
            d->tail.store(tail, std::memory_order_release);
            d->writing = false;
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(tail % d->capacity);
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(head - tail, d->capacity - index));
        const ssize_t n = WriteNoWait(d, d->ring + index, size);
        const int error = errno;
        if (n >= 0) {
            tail += static_cast<std::uint64_t>(n);
            d->tail.store(tail, std::memory_order_release);
        } else if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK) {
            d->broken = true;
        }
        d->writing = false;
        if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            // The reader takes nothing yet: wait for room outside the write.
            pollfd ready{d->noWaitFd, POLLOUT, 0};
            ::poll(&ready, 1, 100);
        }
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

// The crash path's handing on: the thread at it (0 when none is).
std::atomic<long> gHandingOn{0};
// What the handing on reads from the process's own pipe on its way out.
char gCrashChunk[std::size_t{64} << 10];

// Writes what the real output's reader takes of it up to the deadline;
// the bytes written.
std::size_t WriteBeforeDeath(Decoupled* d, const char* data, std::size_t size, const timespec& deadline)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = WriteNoWait(d, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return done;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long left = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000 +
                               (deadline.tv_nsec - now.tv_nsec) / 1000000;
        if (left <= 0)
            return done;
        pollfd ready{d->noWaitFd, POLLOUT, 0};
        ::poll(&ready, 1, static_cast<int>(left < 50 ? left : 50));
    }
    return done;
}

// At a crash, on the crashing thread: the drain and hand-on threads stop
// (neither waits on anything between two looks at the take-over), then what
// is held and what is still in the process's own pipe go straight to the
// real output, in order, for as long as its reader takes them within the
// deadline. Async-signal-safe.
void HandOnNow(Decoupled* d, long thread, const timespec& deadline)
{
    d->takenOver = true;
    // A crash on one of the two threads itself leaves it where it was.
    while ((d->busy.load() && d->drainThread.load() != thread) ||
           (d->writing.load() && d->handThread.load() != thread)) {
        if (!Pause(deadline))
            return;
    }
    if (d->broken.load())
        return;
    std::uint64_t tail = d->tail.load();
    const std::uint64_t head = d->head.load();
    while (tail < head) {
        const std::size_t index = static_cast<std::size_t>(tail % d->capacity);
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(head - tail, d->capacity - index));
        const std::size_t written = WriteBeforeDeath(d, d->ring + index, size, deadline);
        tail += written;
        d->tail = tail;
        if (written < size)
            return;
    }
    // Nobody else reads the pipe now: a read of what it has never waits.
    for (;;) {
        int unread = 0;
        if (::ioctl(d->drainFd, FIONREAD, &unread) != 0 || unread <= 0)
            return;
        const std::size_t want = std::min(static_cast<std::size_t>(unread), sizeof gCrashChunk);
        const ssize_t n = ::read(d->drainFd, gCrashChunk, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || WriteBeforeDeath(d, gCrashChunk, static_cast<std::size_t>(n), deadline) < static_cast<std::size_t>(n))
            return;
    }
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
    d->noWaitFd = realFd;
    struct stat real {};
    if (::fstat(realFd, &real) == 0 && S_ISSOCK(real.st_mode)) {
        d->noWait = NoWait::Socket;
    } else if (::fstat(realFd, &real) == 0 && (S_ISREG(real.st_mode) || S_ISBLK(real.st_mode))) {
        d->noWait = NoWait::Plain;
    } else {
        // A pipe, a terminal: non-blocking on a description of the process's
        // own, as the one it shares with others (a shell's terminal) stays
        // as it is.
        char path[40];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", realFd);
        const int own = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        d->noWait = own >= 0 ? NoWait::Own : NoWait::Guarded;
        if (own >= 0)
            d->noWaitFd = own;
    }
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
    NUtils::StartThread(Drain, d).detach();
    NUtils::StartThread(HandOn, d).detach();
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

namespace {

// The crash path's step for the decoupled outputs (NFatalSignal calls it).
void HandOnAll(const timespec& deadline) noexcept
{
    // One thread hands on at a time; another that crashes meanwhile waits
    // for it, and a crash inside the handing on itself goes straight on. A
    // later pass hands on what was written since (a sanitizer's report).
    const long thread = ThreadId();
    for (long none = 0; !gHandingOn.compare_exchange_strong(none, thread); none = 0) {
        if (none == thread || !Pause(deadline))
            return;
    }
    // A reader that has closed its end: the write fails rather than ending
    // the process by SIGPIPE before the crash's own signal.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const pid_t self = ::getpid();
    const std::size_t count = std::min(gCount.load(), kMaxDecoupled);
    for (std::size_t i = 0; i < count; ++i) {
        Decoupled* d = gAll[i].load();
        // Not in a forked child: what its parent held is not its own.
        if (d != nullptr && d->owner == self)
            HandOnNow(d, thread, deadline);
    }
    gHandingOn = 0;
}

} // namespace

void NStandardOutput::HandOnBeforeDeath() noexcept
{
    NFatalSignal::MarkDying();
    HandOnAll(NFatalSignal::Deadline());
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
        // At a crash the crash path hands on what is held.
        NFatalSignal::SetHandOn(HandOnAll);
        NFatalSignal::InstallHandler();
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
