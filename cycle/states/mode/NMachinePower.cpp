/*
 * Carries out a power action in a fixed order: store the setup, run the system commands, then
 * request the application's exit where the action calls for it. The decisions sit in separate
 * functions of action and hostSimulated, which Run combines. The setup-closing function is
 * replaceable and shared, guarded by a mutex.
 */
#include "cycle/states/mode/NMachinePower.h"

#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NApplicationExit.h"
#include "nutils/system/NCommandRunner.h"

#include <cstdio>
#include <mutex>

namespace {

// Guards the function object behind CloseSetup; hold it for every read or replacement.
std::mutex gMutex;
std::function<void()>& CloseSetup()
{
    // Every changed setup file, the counters' files among them, is written.
    static std::function<void()> closeSetup = [] { NSetupSystem::SaveEverything(); };
    return closeSetup;
}

} // namespace

// Returns the former function so the caller can restore it. An empty function switches the saving
// step off.
std::function<void()> NMachinePower::ReplaceCloseSetup(std::function<void()> closeSetup)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::function<void()> previous = std::move(CloseSetup());
    CloseSetup() = std::move(closeSetup);
    return previous;
}

bool NMachinePower::EndsTheApplication(Action action, bool hostSimulated)
{
    return action == Action::EndApplication || hostSimulated;
}

std::vector<std::vector<std::string>> NMachinePower::Commands(Action action, bool hostSimulated)
{
    // The sync entry comes first, ahead of anything that stops the machine. A simulated Reboot
    // yields this entry alone; a real one adds systemctl reboot.
    std::vector<std::vector<std::string>> commands{{kSync}};
    if (hostSimulated)
        return commands;
    if (action == Action::EndApplication) {
        // The machine's own browser, which shows the HMI, goes with the software.
        commands.push_back({"pkill", "firefox"});
        commands.push_back({"pkill", "firefox-esr"});
    } else if (action == Action::PowerOff)
        commands.push_back({"shutdown", "now"});
    else
        commands.push_back({"systemctl", "reboot"});
    return commands;
}

std::string NMachinePower::Reason(Action action, bool hostSimulated)
{
    switch (action) {
    case Action::PowerOff:
        return hostSimulated ? "power-off asked for in simulation" : "power-off";
    case Action::Reboot:
        return hostSimulated ? "restart asked for in simulation" : "restart";
    case Action::EndApplication:
        break;
    }
    return "end of the software asked for";
}

void NMachinePower::Run(Action action, bool hostSimulated)
{
    std::function<void()> closeSetup;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Copied under the lock but called after its release, so a closing function that itself
        // calls ReplaceCloseSetup does not deadlock.
        closeSetup = CloseSetup();
    }
    if (closeSetup)
        closeSetup();
    for (const auto& command : Commands(action, hostSimulated)) {
        const NUtils::NCommandResult result = NUtils::NCommandRunner::Instance().Run(command);
        // A failure is logged and the loop goes on. pkill reports failure when no process matches,
        // so a browser that is not running does not stop the sequence.
        if (!result.Succeeded())
            std::fprintf(stderr, "%s failed with exit code %d\n", command[0].c_str(), result.mExitCode);
    }
    if (EndsTheApplication(action, hostSimulated)) {
        std::printf("Ending the application: %s\n", Reason(action, hostSimulated).c_str());
        std::fflush(stdout);
        NUtils::NApplicationExit::Request(Reason(action, hostSimulated));
    }
}
