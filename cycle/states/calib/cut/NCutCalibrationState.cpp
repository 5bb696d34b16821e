/*
 * Keeps the tool under correction, and the Z and radius a Cancel returns to, across a calibration
 * that edging runs split up. A started cut leaves the step loop by an exception; the derived state
 * then builds a continuation, passes it the tool and parks it in the status until the cut is done.
 * Ending clears the job before the next screen is chosen.
 */
#include "cycle/states/calib/cut/NCutCalibrationState.h"

#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "tooling/NTool.h"

namespace NEdgerCycleStates {

NCutCalibrationState::NCutCalibrationState(NEdgerCycleStatus* status, NMachine* machine, bool toolCalibration)
    : NEdgerCalibrationCycleState(status, machine), mToolCalibration(toolCalibration)
{
    if (NTool* tool = status->calibrationTool.load())
        SetTool(tool);
}

// Each call moves the point a Cancel returns to, so calling it again for the same tool after a
// correction would lose the older values.
void NCutCalibrationState::SetTool(NTool* tool)
{
    mTool = tool;
    if (tool != nullptr) {
        mSavedToolZ = tool->GetZ();
        mSavedToolRadius = tool->GetRadius();
    }
}

void NCutCalibrationState::RunSteps(NUtils::NWLanguage* texts)
{
    try {
        ShowCalibrationSteps(texts);
    } catch (const NCalibrationStartEdgingException&) {
        // The cut is started by the next state.
    }
}

void NCutCalibrationState::HandOverTool(NCutCalibrationState& continuation) const
{
    // The tool that cuts, with its values now.
    continuation.SetTool(mTool);
    // SetTool has just stored the corrected values. With Z 10.0 before the calibration and 9.8
    // after one pass, a Cancel goes back to 10.0 through this branch, else to 9.8.
    if (RevertsWholeCalibration()) {
        continuation.mSavedToolZ = mSavedToolZ;
        continuation.mSavedToolRadius = mSavedToolRadius;
    }
}

bool NCutCalibrationState::RevertsWholeCalibration() const
{
    NPreferences* preferences = Preferences();
    return preferences == nullptr || !preferences->INC_CAL_CHANGE.GetValue();
}

NCycleState* NCutCalibrationState::StartTestCut(NCutCalibrationState* continuation)
{
    // The status holds one waiting continuation and owns it, so an earlier one is freed before its
    // pointer is overwritten.
    delete status->pendingCalibration;
    status->pendingCalibration = continuation;
    return NEdgerModeStateMaker::Of(status).PrepareProcess(status, machine);
}

NCycleState* NCutCalibrationState::EndCalibration()
{
    ClearCalibrationJob();
    if (mToolCalibration)
        return Maker().MaterialSettingsReady(status, machine);
    return new CALIBRATION_RUN(status, machine);
}

void NCutCalibrationState::RevertTool()
{
    if (mTool != nullptr) {
        mTool->SetZ(mSavedToolZ);
        mTool->SetRadius(mSavedToolRadius);
    }
}

} // namespace NEdgerCycleStates
