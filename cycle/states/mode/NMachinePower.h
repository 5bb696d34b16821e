#pragma once
// Ending the machine's session when it needs a restart (a drive software
// update, a critical error).
//
// The setup files are saved and closed first, then the file systems are
// flushed ("/usr/bin/sync", waited for, so nothing written is lost when the
// power goes), then: on the machine "shutdown now" powers it off; in
// simulation this application ends itself by sending SIGTERM to its own
// process (never a kill by process name, which could hit other programs).
// Every command goes through the command runner.

#include <functional>
#include <string>
#include <vector>

class NMachinePower {
public:
    static constexpr const char* kSync = "/usr/bin/sync";

    static void PowerOff(bool simulation);

    // The commands PowerOff runs after the setup files are closed, in order.
    static std::vector<std::vector<std::string>> Commands(bool simulation);

    // Replaces how the setup files are saved and closed (tests, which must
    // not close the process's setup system); returns the previous way.
    static std::function<void()> ReplaceCloseSetup(std::function<void()> closeSetup);
};
