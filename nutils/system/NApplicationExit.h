#pragma once
// The application's own end. Any thread may ask for it: the exit page, the
// cycle when a simulated machine would power off or reboot its host, the
// termination signals. The main loop waits for the request and then ends the
// application in order: the cycle ends, the setup files and counters are
// saved, the threads stop. Nothing here kills a process.

#include <chrono>
#include <string>

namespace NUtils {

class NApplicationExit {
public:
    // The first request's reason is kept; later requests change nothing.
    static void Request(const std::string& reason);
    static bool IsRequested();
    // Why the end was asked for (empty while it was not).
    static std::string Reason();
    // Waits until the end is asked for, at most the time given; true when it was.
    static bool WaitFor(std::chrono::milliseconds timeout);
    // Forgets a request (tests).
    static void Reset();
};

} // namespace NUtils
