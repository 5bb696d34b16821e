#pragma once
// The main loop's heartbeat towards the HMI server. A pulse that fails
// (the broker link is down and its queue full, or the service refuses)
// must not end the application in the middle of a cycle: the failure is
// reported, the link is asked to connect again, and the next pulse tries
// anew.

#include <functional>
#include <string>

class NHeartbeat {
public:
    NHeartbeat(std::function<void()> pulse, std::function<void()> reconnect);

    // One pulse; false when it failed (the reconnect was then attempted).
    // Never throws.
    bool Pulse();
    int Failures() const { return mFailures; }
    const std::string& LastError() const { return mLastError; }

private:
    std::function<void()> mPulse;
    std::function<void()> mReconnect;
    int mFailures = 0;
    std::string mLastError;
};
