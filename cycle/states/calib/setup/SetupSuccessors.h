#pragma once
// Where the set-up calibrations hand the cycle on to: back to the
// calibration run, which starts the next requested calibration, or to the
// edging of a test lens.

class NEdgerCycleState;
class NEdgerCycleStatus;
class NMachine;

namespace NCalibSetup {

NEdgerCycleState* NewCalibrationRun(NEdgerCycleStatus* status, NMachine* machine);
NEdgerCycleState* NewPrepareProcess(NEdgerCycleStatus* status, NMachine* machine);

// The key of every "the result is out of range" error of these calibrations.
constexpr const char* kResultOutOfRange = "ERR_RESULT_OUT_OF_RANGE";

} // namespace NCalibSetup
