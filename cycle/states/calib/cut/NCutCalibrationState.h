#pragma once
// What the calibrations that cut a test lens share: the tool that cuts it
// and its values from before (the corrections go to that tool, Cancel puts
// them back), the step loop that a started cut leaves, the hand-over of a
// continuation to the edging run, and the end of the calibration.

#include "cycle/states/NEdgerCalibrationCycleState.h"

class NTool;
namespace NUtils {
class NWLanguage;
}

namespace NEdgerCycleStates {

class NCutCalibrationState : public NEdgerCalibrationCycleState {
public:
    // toolCalibration: one tool is calibrated (tool pages); the status's
    // calibration tool, when set, is the tool.
    NCutCalibrationState(NEdgerCycleStatus* status, NMachine* machine, bool toolCalibration);

    bool IsToolCalibration() const { return mToolCalibration; }
    // The tool the calibration corrects (null until one is chosen); taking
    // it stores its Z and radius for a Cancel.
    NTool* GetTool() const { return mTool; }
    void SetTool(NTool* tool);

protected:
    // The step loop; a cut that starts leaves it (the next state runs it).
    void RunSteps(NUtils::NWLanguage* texts);
    // The continuation waits for the cut: the edging run comes next.
    NCycleState* StartTestCut(NCutCalibrationState* continuation);
    // The continuation takes over the tool; the values a Cancel reverts to
    // too, unless each pass is kept (preference "Save Inc Cal").
    void HandOverTool(NCutCalibrationState& continuation) const;
    // A Cancel reverts to before the whole calibration (else only the last
    // pass: preference "Save Inc Cal").
    bool RevertsWholeCalibration() const;
    // Clears the job; the tool screen follows a tool calibration, else the
    // calibration run.
    NCycleState* EndCalibration();
    // Puts the tool's Z and radius back.
    void RevertTool();

    bool mToolCalibration = false;
    NTool* mTool = nullptr;
    double mSavedToolZ = 0.0;
    double mSavedToolRadius = 0.0;
};

} // namespace NEdgerCycleStates
