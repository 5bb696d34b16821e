#include "nutils/system/NStandardOutput.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace NUtils {

namespace {

struct Decoupled {
    int realFd = -1; // the standard output the process was given
    int drainFd = -1; // the read end of the process's own pipe
    std::size_t maxHeld = 0;
    std::mutex lock; // the members below
    std::condition_variable changed;
    std::string held;
    std::size_t dropped = 0;   // in all
    std::size_t untold = 0;    // dropped and not yet said
    bool handing = false;      // the hand-on thread is writing
    pid_t owner = 0;           // the process whose threads drain and hand on
};

// Made once and never destroyed: its threads run until the process ends.
std::atomic<NStandardOutput*> gStandard{nullptr};
std::once_flag gOnce;

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Drain(Decoupled* d)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(d->drainFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // every writer is gone
        {
            std::lock_guard<std::mutex> guard(d->lock);
            const auto size = static_cast<std::size_t>(n);
            if (d->held.size() + size > d->maxHeld) {
                d->dropped += size;
                d->untold += size;
            } else {
                d->held.append(buffer, size);
            }
        }
        d->changed.notify_all();
    }
}

void HandOn(Decoupled* d)
{
    std::string out;
    for (;;) {
        std::size_t untold = 0;
        {
            std::unique_lock<std::mutex> guard(d->lock);
            d->handing = false;
            d->changed.notify_all();
            d->changed.wait(guard, [d] { return !d->held.empty() || d->untold > 0; });
            out.clear();
            out.swap(d->held);
            // Said once the reader has caught up with what was held.
            if (out.empty()) {
                untold = d->untold;
                d->untold = 0;
            }
            d->handing = true;
        }
        if (untold > 0) {
            const std::string note = "[" + std::to_string(untold) +
                                     " bytes of standard output dropped: its reader fell behind]\n";
            WriteAll(d->realFd, note.data(), note.size());
        }
        if (!out.empty() && !WriteAll(d->realFd, out.data(), out.size())) {
            // The real output is gone (its reader closed it): nothing more
            // can reach it, and the writers must still never wait.
            std::lock_guard<std::mutex> guard(d->lock);
            d->maxHeld = 0;
        }
    }
}

void FlushAtExit()
{
    NStandardOutput::Flush();
}

} // namespace

// The decoupling and its handle in one block, reachable from its threads
// for the life of the process.
struct NStandardOutput::State {
    Decoupled d;
    NStandardOutput handle;
    State() : handle(this) {}
};

NStandardOutput* NStandardOutput::DecoupleDescriptor(int fd, std::size_t maxHeld)
{
    if (fd == STDOUT_FILENO)
        std::fflush(stdout);
    const int realFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (realFd < 0)
        return nullptr;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ::close(realFd);
        return nullptr;
    }
    // Room for a burst while the drain thread waits for a core.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    // dup2 leaves the descriptor inheritable, as it was.
    if (::dup2(ends[1], fd) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        ::close(realFd);
        return nullptr;
    }
    ::close(ends[1]);
    auto* state = new State;
    Decoupled* d = &state->d;
    d->realFd = realFd;
    d->drainFd = ends[0];
    d->maxHeld = maxHeld;
    d->owner = ::getpid();
    std::thread(Drain, d).detach();
    std::thread(HandOn, d).detach();
    return &state->handle;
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
    for (;;) {
        int unread = 0;
        if (::ioctl(d->drainFd, FIONREAD, &unread) != 0)
            unread = 0;
        {
            std::unique_lock<std::mutex> guard(d->lock);
            if (unread == 0 && d->held.empty() && d->untold == 0 && !d->handing)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            d->changed.wait_for(guard, std::chrono::milliseconds(5));
        }
    }
}

std::size_t NStandardOutput::DroppedBytes() const
{
    std::lock_guard<std::mutex> guard(mState->d.lock);
    return mState->d.dropped;
}

bool NStandardOutput::Decouple(std::size_t maxHeld)
{
    std::call_once(gOnce, [maxHeld] {
        if (NStandardOutput* standard = DecoupleDescriptor(STDOUT_FILENO, maxHeld)) {
            gStandard = standard;
            std::atexit(FlushAtExit);
        }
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
