#include "cycle/states/calib/setup/SetupSuccessors.h"

#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/process/PREPARE_PROCESS.h"

namespace NCalibSetup {

NEdgerCycleState* NewCalibrationRun(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::CALIBRATION_RUN(status, machine);
}

NEdgerCycleState* NewPrepareProcess(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::PREPARE_PROCESS(status, machine);
}

} // namespace NCalibSetup
