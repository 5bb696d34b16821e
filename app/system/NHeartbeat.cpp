/*
 * Turns whatever the pulse callback throws into text, a failure count and a log entry, then makes
 * one attempt at the reconnect callback, so that the main loop carries on.
 */
#include "app/system/NHeartbeat.h"

#include "hmi/connector/QuintrelServiceException.h"
#include "nutils/thread/NLog.h"

#include <cstdio>
#include <exception>

namespace {
NLogSource gSource{"SystemKv4"};

std::string TextOf(std::exception_ptr error)
{
    // The service exception carries its text in GetMessage, so it is caught ahead of
    // std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const Quintrel::Services::Connector::QuintrelServiceException& e) {
        return e.GetMessage();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}
} // namespace

NHeartbeat::NHeartbeat(std::function<void()> pulse, std::function<void()> reconnect)
    : mPulse(std::move(pulse)), mReconnect(std::move(reconnect))
{
}

bool NHeartbeat::Pulse()
{
    try {
        // An empty pulse function throws std::bad_function_call here and so counts as a failed
        // pulse.
        mPulse();
        return true;
    } catch (...) {
        mLastError = TextOf(std::current_exception());
    }
    // Counts failures over the whole run; a later good pulse resets neither this nor mLastError.
    ++mFailures;
    std::printf("Heartbeat failed: %s; connecting to the HMI broker again\n", mLastError.c_str());
    NLog::Log(&gSource, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Heartbeat failed: %s", mLastError.c_str());
    try {
        if (mReconnect)
            mReconnect();
    } catch (...) {
        const std::string why = TextOf(std::current_exception());
        std::printf("Reconnect failed: %s; trying again at the next heartbeat\n", why.c_str());
        NLog::Log(&gSource, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Reconnect failed: %s", why.c_str());
    }
    std::fflush(stdout);
    return false;
}
