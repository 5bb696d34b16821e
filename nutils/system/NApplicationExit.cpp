/*
 * Keeps one process-wide request to end the application, with its reason, under a mutex. Request
 * sets both and wakes the threads blocked in WaitFor; nothing here ends the application itself.
 */
#include "nutils/system/NApplicationExit.h"

#include <condition_variable>
#include <mutex>

namespace NUtils {

namespace {

struct ExitState {
    std::mutex mutex;
    std::condition_variable requested;
    bool isRequested = false;
    std::string reason;
};

ExitState& State()
{
    static ExitState state;
    return state;
}

} // namespace

void NApplicationExit::Request(const std::string& reason)
{
    ExitState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Flag and reason change under one lock, so the first reason stays and no reader sees one
        // without the other.
        if (state.isRequested)
            return;
        state.isRequested = true;
        state.reason = reason;
    }
    // Sent after the lock is released, so woken threads need not wait for it.
    state.requested.notify_all();
}

bool NApplicationExit::IsRequested()
{
    ExitState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.isRequested;
}

std::string NApplicationExit::Reason()
{
    ExitState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.reason;
}

bool NApplicationExit::WaitFor(std::chrono::milliseconds timeout)
{
    ExitState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    // The flag is tested before waiting and at each wake-up, so an earlier request returns at
    // once.
    return state.requested.wait_for(lock, timeout, [&] { return state.isRequested; });
}

void NApplicationExit::Reset()
{
    ExitState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.isRequested = false;
    state.reason.clear();
}

} // namespace NUtils
