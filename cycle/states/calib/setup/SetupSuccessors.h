#pragma once
// Where the set-up calibrations hand the cycle on to: back to the
// calibration run, which starts the next requested calibration, or to the
// edging of a test lens; and the check of the test lens the operator puts in.

class NCycleMessage;
class NEdgerCalibrationCycleState;
class NEdgerCycleState;
class NEdgerCycleStatus;
class NMachine;
namespace NUtils {
class NWLanguage;
}

namespace NCalibSetup {

NEdgerCycleState* NewCalibrationRun(NEdgerCycleStatus* status, NMachine* machine);
NEdgerCycleState* NewPrepareProcess(NEdgerCycleStatus* status, NMachine* machine);
// Parks the continuation of a calibration (it takes over a continuation
// still parked) for the edging run of its test cut, and returns that run.
NEdgerCycleState* HandOverForTestCut(NEdgerCycleStatus* status, NMachine* machine,
                                     NEdgerCalibrationCycleState* followUp);

// The key of every "the result is out of range" error of these calibrations.
constexpr const char* kResultOutOfRange = "ERR_RESULT_OUT_OF_RANGE";

// Tells the operator (OK only, text "ERR_TOO_SMALL" of `texts`) that the
// lens is too small to be used again, and waits for the answer.
void ShowLensTooSmall(NEdgerCalibrationCycleState& state, const NUtils::NWLanguage& texts);

// The radius of the first test cut from the lens size entered in `message`
// (half of it minus 3 mm); for a lens too small the operator is told so and
// the state goes back to its first step.
double StartRadiusFromEntry(NEdgerCalibrationCycleState& state, const NUtils::NWLanguage& texts,
                            const NCycleMessage& message);

} // namespace NCalibSetup
