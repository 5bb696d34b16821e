#pragma once
// What the process needs when a fatal signal (a crash) ends it.
//
// - The dying mark: set first thing by every fatal-signal handler, before
//   anything else is done there. The threads that tell the machine's peers
//   the application lives (the heartbeat to the I/O daemon) check it before
//   each beat, so a crashed application falls silent at once, though its
//   other threads still run the short while the handler takes.
// - An alternate signal stack per thread: a handler asked to run on it
//   (SA_ONSTACK) then runs after a stack overflow too, where the thread's own
//   stack has no room left. The project's thread helpers give each of their
//   threads one; the main thread gets one when standard output is decoupled
//   and when the crash handler is installed.
//
// Both are async-signal-safe to use from a handler.

#include <atomic>

namespace NUtils {

class NFatalSignal {
public:
    // Sets the dying mark; it is never cleared.
    static void MarkDying() noexcept { sDying.store(true); }
    static bool IsDying() noexcept { return sDying.load(); }

    // Gives the calling thread an alternate signal stack for the rest of its
    // life, unless it has one (its own or one a sanitizer set up). Does
    // nothing more on later calls.
    static void ProvideSignalStack() noexcept;

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "read and set from signal handlers");
    static inline std::atomic<bool> sDying{false};
};

} // namespace NUtils
