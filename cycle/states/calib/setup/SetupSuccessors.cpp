/*
 * Builds the states that follow a set-up calibration and handles the size entry of its test lens.
 * HandOverForTestCut leaves the continuation in the status before it asks for the edging state, so
 * the calibration can go on after the cut. StartRadiusFromEntry reports an undersized lens through
 * ShowLensTooSmall and then rewinds the calling state.
 */
#include "cycle/states/calib/setup/SetupSuccessors.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NEdgerCycleStatus.h"
#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/calib/setup/CalibSetupMath.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/text/NWString.h"

namespace NCalibSetup {

NEdgerCycleState* NewCalibrationRun(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::CALIBRATION_RUN(status, machine);
}

NEdgerCycleState* NewPrepareProcess(NEdgerCycleStatus* status, NMachine* machine)
{
    return NEdgerModeStateMaker::Of(status).PrepareProcess(status, machine);
}

NEdgerCycleState* HandOverForTestCut(NEdgerCycleStatus* status, NMachine* machine,
                                     NEdgerCalibrationCycleState* followUp)
{
    // The status owns the parked object through a raw pointer, so a leftover one is deleted before
    // it is overwritten. The caller must pass a heap object and not delete it afterwards.
    delete status->pendingCalibration;
    status->pendingCalibration = followUp;
    return NewPrepareProcess(status, machine);
}

void ShowLensTooSmall(NEdgerCalibrationCycleState& state, const NUtils::NWLanguage& texts)
{
    NCycleMessage error;
    error.type = NCycleMessage::MSG_TYPE_INPUT;
    error.buttons = NCycleMessage::MSG_BUTTONS_OK;
    error.text = texts.GetTranslatedText("ERR_TOO_SMALL").Str();
    state.SendCycleMessage(error);
}

double StartRadiusFromEntry(NEdgerCalibrationCycleState& state, const NUtils::NWLanguage& texts,
                            const NCycleMessage& message)
{
    const StartSize start = TestCutStartRadius(message.doubleValueA.GetValue());
    if (start.tooSmall) {
        ShowLensTooSmall(state, texts);
        // The step loop's increment shows step 1 again.
        state.SetStep(0);
    }
    // Returned for a refused lens as well; the caller's radius is then replaced when step 1 is
    // answered again.
    return start.radius;
}

} // namespace NCalibSetup
