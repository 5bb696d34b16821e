/*
 * Parses the command line, opens the system log, installs signal handlers and runs the controller
 * until Run returns, passing that result on as the exit status. The handlers do nothing but set
 * atomic flags, whose addresses are handed to the system object. The flags for the simulated door,
 * e-stop and supply are connected only with --sim.
 */
#include "plc/src/system/SysLog.h"
#include "plc/src/system/kv4/System_Kv4.h"

#include <syslog.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> gStopSignal{false};

std::atomic<bool> gDoorJam{false};
std::atomic<bool> gEStop{false};
std::atomic<bool> gSupplyFault{false};
// A signal handler may use an atomic only if it is lock-free; a lock could be held by the very
// thread the signal interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int) { gStopSignal = true; }
void OnJamSignal(int aSignal) { gDoorJam = aSignal == SIGUSR1; }
// SIGRTMIN presses the simulated e-stop, +1 releases it; +2 fails the 24 V
// supply, +3 brings it back.
void OnSafetySignal(int aSignal) {
    // The offset picks both flag and value: 0 and 1 set the e-stop flag to true and false, 2 and 3
    // do the same for the supply flag.
    const int which = aSignal - SIGRTMIN;
    if (which < 2) gEStop = which == 0;
    else gSupplyFault = which == 2;
}

void PrintUsage(FILE* aOut) {
    std::fprintf(aOut,
                 "Usage: morvane-plc [options]\n"
                 "  --sim             run on the simulated I2C bus instead of %s;\n"
                 "                    SIGUSR1 then jams the simulated door, SIGUSR2 frees it;\n"
                 "                    SIGRTMIN presses the simulated e-stop, SIGRTMIN+1 releases it;\n"
                 "                    SIGRTMIN+2 fails the 24 V supply, SIGRTMIN+3 restores it\n"
                 "  --broker URL      MQTT broker (default %s)\n"
                 "  --client-id ID    MQTT client id (default %s)\n"
                 "  --stderr          copy the system log lines to standard error\n"
                 "  --help            show this help\n",
                 System_Kv4::I2C_DEVICE, System_Kv4::DEFAULT_BROKER, System_Kv4::DEFAULT_CLIENT_ID);
}

}  // namespace

int main(int argc, char** argv) {
    System_Kv4::Options options;
    bool copyToStderr = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            PrintUsage(stdout);
            return 0;
        } else if (arg == "--sim") {
            options.simulate = true;
        } else if (arg == "--stderr") {
            copyToStderr = true;
        } else if ((arg == "--broker" || arg == "--client-id") && i + 1 < argc) {
            (arg == "--broker" ? options.broker : options.clientId) = argv[++i];
        } else {
            // An option that needs a value also lands here when it is the last argument, because
            // the branch above requires i + 1 < argc.
            std::fprintf(stderr, "morvane-plc: unknown or incomplete option '%s'\n", argv[i]);
            PrintUsage(stderr);
            return 2;
        }
    }

    openlog("morvane-plc", LOG_PID | (copyToStderr ? LOG_PERROR : 0), LOG_DAEMON);

    // Value-initialised, so sa_flags is 0: without SA_RESTART, a blocking call such as a sleep can
    // return early with EINTR when a stop signal arrives.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    if (options.simulate) {
        options.doorJam = &gDoorJam;
        struct sigaction jam {};
        jam.sa_handler = OnJamSignal;
        sigemptyset(&jam.sa_mask);
        sigaction(SIGUSR1, &jam, nullptr);
        sigaction(SIGUSR2, &jam, nullptr);
        options.eStop = &gEStop;
        options.supplyFault = &gSupplyFault;
        struct sigaction safety {};
        safety.sa_handler = OnSafetySignal;
        sigemptyset(&safety.sa_mask);
        for (int i = 0; i < 4; ++i) sigaction(SIGRTMIN + i, &safety, nullptr);
    }

    SysLog::Write(LOG_NOTICE, "%s", std::string(77, '=').c_str());
    SysLog::Write(LOG_NOTICE, "Arvex IO application started");
    int result = 0;
    {
        // The inner scope destroys the system before the closing log line and closelog, so
        // anything logged during destruction still comes earlier.
        System_Kv4 system(options);
        system.SetExternalStopFlag(&gStopSignal);
        result = system.Run();
    }
    SysLog::Write(LOG_NOTICE, "IO application ended");
    closelog();
    return result;
}
