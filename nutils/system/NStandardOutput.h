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
// nothing but the drain. What the reader has not taken is held up to a bound
// (kMaxHeld); beyond it, output is dropped, and a line says how much, once
// the reader has caught up. At exit (and on Flush) what is held is handed
// on, for as long as the reader takes it within kExitWait.
//
// Children started afterwards inherit the same standard output. Standard
// error is left as it is (error reports, a sanitizer's, go straight out).

#include <chrono>
#include <cstddef>

namespace NUtils {

class NStandardOutput {
public:
    static constexpr std::size_t kMaxHeld = std::size_t{64} << 20;
    static constexpr std::chrono::seconds kExitWait{30};

    // Once per process; later calls do nothing. False when standard output
    // could not be decoupled (it is then left as it was).
    static bool Decouple(std::size_t maxHeld = kMaxHeld);
    // Waits until everything written to standard output so far has reached
    // the real output, for at most the time given. False on time-out.
    static bool Flush(std::chrono::milliseconds wait = kExitWait);
    // Bytes of standard output dropped so far because the reader fell too
    // far behind.
    static std::size_t Dropped();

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
