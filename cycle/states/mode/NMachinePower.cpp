#include "cycle/states/mode/NMachinePower.h"

#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex gMutex;
std::function<void()>& CloseSetup()
{
    static std::function<void()> closeSetup = [] { NSetupSystem::ShutDown(); };
    return closeSetup;
}

} // namespace

std::function<void()> NMachinePower::ReplaceCloseSetup(std::function<void()> closeSetup)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::function<void()> previous = std::move(CloseSetup());
    CloseSetup() = std::move(closeSetup);
    return previous;
}

std::vector<std::vector<std::string>> NMachinePower::Commands(bool simulation)
{
    std::vector<std::vector<std::string>> commands{{kSync}};
    if (simulation)
        commands.push_back({"/bin/kill", "-TERM", std::to_string(::getpid())});
    else
        commands.push_back({"shutdown", "now"});
    return commands;
}

void NMachinePower::PowerOff(bool simulation)
{
    std::function<void()> closeSetup;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        closeSetup = CloseSetup();
    }
    if (closeSetup)
        closeSetup();
    for (const auto& command : Commands(simulation)) {
        const NUtils::NCommandResult result = NUtils::NCommandRunner::Instance().Run(command);
        if (!result.Succeeded())
            std::fprintf(stderr, "%s failed with exit code %d\n", command[0].c_str(), result.mExitCode);
    }
}
