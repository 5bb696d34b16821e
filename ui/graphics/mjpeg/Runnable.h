#pragma once

#include <atomic>

namespace brenlow::utils {

// The run state of a listener or publisher, written by one thread and read
// by others.
class Runnable {
public:
    enum State : int {
        Idle = 1,
        Starting = 2,
        Running = 3,
        Stopping = 4,
        Stopped = 5,
    };

    State getState() const { return state_.load(); }

protected:
    void setState(State state) { state_.store(state); }

private:
    std::atomic<State> state_{Idle};
};

} // namespace brenlow::utils
