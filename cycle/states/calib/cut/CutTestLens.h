#pragma once
// What the cut calibrations share: the size of the blank the operator
// enters and the 0-base 4 mm CR-39 test lens they edge. Each calibration
// adds its own edge (groove sizes, tools) on top.

#include <string>

class NCycleMessage;
class NEdgerCalibrationCycleState;
class NPreferences;
namespace NJob {
class NTray;
}

namespace NEdgerCycleStates {

// Entry unit and decimals of the lengths the cut calibrations ask for.
constexpr int kCutLengthUnit = 1;
constexpr double kCutDecimals = 2.0;

// The radius of the blank whose diameter the operator entered. A blank
// under minRadius (or no number) cannot be used: the operator is told with
// tooSmallText and the calibration goes back to its first step.
double ReadStartRadius(NEdgerCalibrationCycleState& state, const NCycleMessage& message, double minRadius,
                       const std::string& tooSmallText);

// Sets the right lens of the tray up for a test cut of the given radius
// with the given edge type and a centred bevel, no polish and no safety
// bevels. On a simulated machine the lens is made the 0-base 4 mm blank and
// probing is simulated; on a real one probing is real.
void PrepareTestLens(NJob::NTray& tray, int edgeType, double radius, NPreferences* preferences, bool simulation);

} // namespace NEdgerCycleStates
