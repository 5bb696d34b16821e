#pragma once
// What the cut calibrations share: the size of the blank the operator
// enters and the 0-base 4 mm CR-39 test lens they edge. Each calibration
// adds its own edge (groove sizes, tools) on top.

#include <functional>
#include <string>

class NCycleMessage;
class NTool;
class NEdgerCalibrationCycleState;
class NPreferences;
namespace NUtils {
class NListParam;
}
namespace NJob {
class NLens;
class NTray;
} // namespace NJob

namespace NEdgerCycleStates {

// Entry unit and decimals of the lengths the cut calibrations ask for.
constexpr int kCutLengthUnit = 1;
constexpr double kCutDecimals = 2.0;
// The frame group whose groove sizes the groove calibrations start from.
constexpr unsigned kCutGrooveFrame = 4;

// The radius of the blank whose diameter the operator entered. A blank
// under minRadius (or no number) cannot be used: the operator is told with
// tooSmallText and the calibration goes back to its first step.
double ReadStartRadius(NEdgerCalibrationCycleState& state, const NCycleMessage& message, double minRadius,
                       const std::string& tooSmallText);

// The blank a calibration edges, as a simulated machine takes it (no probing).
struct TestBlank {
    double backCurve;
    double frontCurve;
    double thickness;
    double diameter;
};
// The 0-base 4 mm CR-39 lens most cut calibrations edge.
inline constexpr TestBlank kZeroBaseBlank{0.0, 0.0, 4.0, 80.0};
// The 6-base 3 mm polycarbonate lens of the polish calibration.
inline constexpr TestBlank kSixBasePolyBlank{-6.0, 6.0, 3.0, 70.0};

// On a simulated machine the lens is made the blank and probing is
// simulated; on a real one probing is real.
void SetUpTestBlank(NJob::NLens& lens, const TestBlank& blank, NPreferences* preferences, bool simulation);

// Sets the right lens of the tray up for a test cut of the given radius
// with the given edge type and a centred bevel, no polish and no safety
// bevels. On a simulated machine the lens is made the 0-base 4 mm blank and
// probing is simulated; on a real one probing is real.
void PrepareTestLens(NJob::NTray& tray, int edgeType, double radius, NPreferences* preferences, bool simulation);

// Finds, from the first item of a tool list of the lens's tool selection, the
// tool that cuts the test lens: while `tool` is null the list's current
// tool becomes it when usable, else the first usable one; the item of `tool` is made the list's current one, so the
// lens is cut with the tool the measurements will correct. Returns whether
// that item was found.
bool SelectCalibrationTool(NUtils::NListParam& list, NTool*& tool, const std::function<bool(const NTool&)>& usable);

} // namespace NEdgerCycleStates
