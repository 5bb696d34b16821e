#pragma once
// The process's crash path: what runs when a fatal signal (a crash) ends it.
//
// One handler takes every fatal signal (abort, a segmentation fault, a bus
// error, an illegal instruction, ...). In this order it
// - sets the dying mark, before anything else. What commands the machine
//   or tells its peers the application lives checks it: the heartbeat to
//   the I/O daemon, every MQTT publication, the profile worker's points to
//   the drives and the cycle's next state. A crashed application falls
//   silent and commands nothing from then on, though its threads still run
//   the short while the handler takes;
// - starts the crash's one deadline (kCrashWait), before any write or fsync;
// - on a segmentation fault, when a trace log was set (SetTraceLog): says
//   "--- Stack Trace---" on standard error, without ever waiting on its
//   reader, writes the stack trace into the log and syncs it;
// - hands on what the process's decoupled outputs hold (SetHandOn), within
//   what is left of the deadline;
// - goes on to a handler of someone else's that was there before (a
//   sanitizer's, a test's), then ends the process as killed by the signal.
// A fault inside the handler itself (a trace taken on a smashed stack) does
// not run the handler again: the process ends at once, by the signal, with
// what was written so far. A second thread that crashes meanwhile waits for
// the first to end the process.
//
// An alternate signal stack per thread: the handler runs on it (SA_ONSTACK),
// so a stack overflow takes the same path, where the thread's own stack has
// no room left. Every thread of the project is made by NUtils::StartThread
// (nutils/thread/NThreadStart.h), which gives it one; the main thread gets
// one when the handler is installed.
//
// MarkDying, IsDying and Deadline are async-signal-safe.

#include <atomic>
#include <chrono>
#include <ctime>

namespace NUtils {

class NFatalSignal {
public:
    // Well below the I/O daemon's 2 s watch on the application.
    static constexpr std::chrono::milliseconds kCrashWait{500};

    // Sets the dying mark; it is never cleared.
    static void MarkDying() noexcept { sDying.store(true); }
    static bool IsDying() noexcept { return sDying.load(); }

    // Gives the calling thread an alternate signal stack for the rest of its
    // life, unless it has one (its own or one a sanitizer set up). Does
    // nothing more on later calls.
    static void ProvideSignalStack() noexcept;

    // Installs the handler for every fatal signal (and as a sanitizer's
    // death callback), keeping what was there before to go on to. Once per
    // process; later calls do nothing.
    static void InstallHandler() noexcept;

    // Where a segmentation fault's stack trace goes: the file is opened now
    // (created when missing, left as it is: the previous trace stays until a
    // crash replaces it), and again at the crash when it could not be now.
    // The trace takes the place of whatever handled the fault before. Setting
    // it again opens the file again.
    static void SetTraceLog(const char* path);

    // What the handler hands on before the process ends, called with the
    // crash's deadline; must be async-signal-safe. One, set once.
    using HandOn = void (*)(const timespec& deadline) noexcept;
    static void SetHandOn(HandOn handOn) noexcept;

    // The crash's deadline on the monotonic clock: kCrashWait after the
    // first call (the handler's first step). Every later pass (a sanitizer's
    // report after the handler) gets no more time than the first had left.
    static timespec Deadline() noexcept;

    // The handler itself, for whoever must call it from a handler of its own.
    static void Handle(int signalNumber, void* info, void* context) noexcept;

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "read and set from signal handlers");
    static inline std::atomic<bool> sDying{false};
};

} // namespace NUtils
