#include "cycle/states/calib/setup/SetupSuccessors.h"

#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"

namespace NCalibSetup {

NEdgerCycleState* NewCalibrationRun(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::CALIBRATION_RUN(status, machine);
}

NEdgerCycleState* NewPrepareProcess(NEdgerCycleStatus* status, NMachine* machine)
{
    return NEdgerModeStateMaker::Of(status).PrepareProcess(status, machine);
}

} // namespace NCalibSetup
