#pragma once
// Small helpers and constants that several states share.

#include "machine/axis/NMultiAxisMotion.h"
#include "machine/part/NPartCommand.h"

namespace NEdgerCycleStates {

// Runs a part command and waits for it; a part the machine lacks (no
// command) is skipped.
inline void RunIfPresent(NPartCommand* command)
{
    if (command != nullptr)
        command->Do(true);
}

// The DCS connection type of a local job file.
inline constexpr int kLocalFileConnection = 1;

// The item FORCE_THICK_DECENTRATION of the initial-probe-style preference.
inline constexpr int kForceThickDecentration = 4;

inline constexpr double kDegreesPerRadian = 57.29577951308232;

inline constexpr auto kStandard4 = NMultiAxisMotion::SPEED_PROFILE_STANDARD_4;

} // namespace NEdgerCycleStates
