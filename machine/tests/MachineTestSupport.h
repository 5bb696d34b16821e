#pragma once
// Small helpers that the tests of several machine parts share.

#include "machine/part/NPartCommand.h"
#include "machine/part/NSimulator.h"

#include <chrono>
#include <string>
#include <vector>

namespace MachineTestSupport {

// A machine that runs in simulation.
struct SimulatedMachine : NSimulatorHost {
    bool InSimulationMode() const override { return true; }
};

// Milliseconds on the monotonic clock since a start.
inline long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A valued element of a preference file.
inline std::string Element(const std::string& name, const std::string& value)
{
    return "<" + name + " valid=\"yes\" empty=\"no\">" + value + "</" + name + ">";
}

// The name keys of commands, in order.
inline std::vector<std::string> KeysOf(const std::vector<NPartCommand*>& commands)
{
    std::vector<std::string> keys;
    for (const NPartCommand* command : commands)
        keys.push_back(command->GetName().GetKey());
    return keys;
}

} // namespace MachineTestSupport
