#pragma once
// The base of the guided calibrations, as far as an edging run needs it: a
// calibration that has the machine cut a test lens parks its continuation in
// the status (NEdgerCycleStatus::activeCalibration) while the run cuts; a
// stop during that cut cancels the calibration before the run ends.

#include "cycle/states/NEdgerCycleState.h"

class NCycleMessage;

class NEdgerCalibrationCycleState : public NEdgerCycleState {
public:
    using NEdgerCycleState::NEdgerCycleState;

    // Restores what the calibration changed, or moves on to its clean-up
    // step; the record is the dialog of the step being cancelled.
    virtual void CancelCalibration(NCycleMessage* message) = 0;
    // The test cut's lens stays clamped (door closed) when the run finishes.
    virtual bool KeepFinishedLensClamped() const { return false; }
};
