#pragma once
// The process's standard output, written without waiting on its reader.
//
// Many threads write progress lines to standard output, the machine's
// time-critical ones among them (the cycle, the parts' update, the MQTT
// link with its heartbeat). Standard output is often a pipe (a terminal
// program, a service manager's journal, a test runner): when its reader
// falls behind, the pipe fills and every write waits until it reads again,
// so a busy reader could hold the machine's threads for seconds. Decouple
// puts a pipe of the process's own in place of standard output, drained at
// once by a thread into memory, and a second thread hands that on to the
// real output as fast as its reader takes it. A writer then waits on
// nothing but the drain.
//
// - Standard error that goes to the same place as standard output (a
//   terminal, `2>&1`, a test runner's pipe) goes through the same pipe, so
//   the two keep their order as written. Standard error that goes elsewhere
//   is left as it is.
// - Standard output's stdio buffer is flushed at each line: a line is
//   handed on once written, at once on a terminal, and a crash loses none.
// - What the reader has not taken is held up to a bound (kMaxHeld); a line
//   that begins past it is dropped whole, and a line of its own says how
//   much, where the drop was.
// - At exit (and on Flush) what is held is handed on, for as long as the
//   reader takes it within kExitWait.
// - At a crash (abort, a fatal signal, std::terminate, a sanitizer's report)
//   the process's crash path (NFatalSignal) sets the dying mark first, then
//   has what is held written straight to the real output, without waiting
//   on its reader (non-blocking) nor on any other thread, until the crash's
//   deadline (kCrashWait after the crash) at most. A reader that keeps up
//   still gets every line, in order; a stalled one gets what its pipe
//   takes. The handler runs on the thread's alternate signal stack, so a
//   stack overflow takes the same path.
//
// Children started afterwards inherit the same standard output. A child
// forked without exec writes into the same pipe and never waits on what its
// parent held.

#include "nutils/system/NFatalSignal.h"

#include <chrono>
#include <cstddef>

namespace NUtils {

class NStandardOutput {
public:
    static constexpr std::size_t kMaxHeld = std::size_t{64} << 20;
    static constexpr std::chrono::seconds kExitWait{30};
    // The crash's bound (well below the I/O daemon's 2 s watch on the application).
    static constexpr std::chrono::milliseconds kCrashWait = NFatalSignal::kCrashWait;

    // Once per process; later calls do nothing. False when standard output
    // could not be decoupled (it is then left as it was).
    static bool Decouple(std::size_t maxHeld = kMaxHeld);
    // Waits until everything written to standard output so far has reached
    // the real output, for at most the time given. False on time-out.
    static bool Flush(std::chrono::milliseconds wait = kExitWait);
    // Bytes of standard output dropped so far because the reader fell too
    // far behind.
    static std::size_t Dropped();
    // What the crash path does for the decoupled outputs, for a fatal-signal
    // handler of someone else's that replaced it: sets the dying mark, stops
    // the threads that drain and hand on, and writes what every decoupled
    // descriptor holds straight to its real output, as far as the reader
    // takes it before the crash's deadline (async-signal-safe; waits on no
    // other thread). Output written after it is not handed on.
    static void HandOnBeforeDeath() noexcept;

    // The same for any descriptor open for writing: what is written to it
    // from now on goes through the process's own pipe and threads to what it
    // was. The object lives as long as the process (its threads do); nullptr
    // when the descriptor could not be decoupled.
    static NStandardOutput* DecoupleDescriptor(int fd, std::size_t maxHeld);
    bool FlushAll(std::chrono::milliseconds wait);
    std::size_t DroppedBytes() const;

    struct State;

private:
    explicit NStandardOutput(State* state) : mState(state) {}
    State* mState;
};

} // namespace NUtils
