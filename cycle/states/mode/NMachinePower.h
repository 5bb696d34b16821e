#pragma once
// Ending the machine's session: power off the computer (a drive software
// update, a critical error, the exit page), restart it (the exit page), or
// end only this application (the exit page's "Exit SW").
//
// The setup files and counters are saved first, then the file systems are
// flushed ("/usr/bin/sync", waited for, so nothing written is lost when the
// power goes), then on the machine "shutdown now" powers it off or
// "systemctl reboot" restarts it; ending the software there also ends the
// machine's own browser that shows the HMI. A machine whose parts or hardware are
// simulated never powers off or restarts its host: the application ends
// instead, in order (NUtils::NApplicationExit), as it does for "Exit SW" on
// any machine. Nothing is ever killed by process name. Every command goes
// through the command runner.

#include <functional>
#include <string>
#include <vector>

class NMachinePower {
public:
    enum class Action { PowerOff, Reboot, EndApplication };

    static constexpr const char* kSync = "/usr/bin/sync";

    // Saves, flushes, then powers off, restarts or ends the application.
    // hostSimulated: the machine simulates its parts or its hardware.
    static void Run(Action action, bool hostSimulated);
    static void PowerOff(bool hostSimulated) { Run(Action::PowerOff, hostSimulated); }

    // The commands Run runs after the setup is saved, in order.
    static std::vector<std::vector<std::string>> Commands(Action action, bool hostSimulated);
    // Whether Run ends the application (rather than the host going down).
    static bool EndsTheApplication(Action action, bool hostSimulated);
    // What the application's end is told as its reason.
    static std::string Reason(Action action, bool hostSimulated);

    // Replaces how the setup files are saved before the host goes down or
    // the application ends (tests, which must not close the process's setup
    // system); returns the previous way.
    static std::function<void()> ReplaceCloseSetup(std::function<void()> closeSetup);
};
