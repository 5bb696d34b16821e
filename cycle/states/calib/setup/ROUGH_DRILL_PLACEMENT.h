#pragma once
// The first calibration of the drill: a flat test lens is roughed to a
// known radius and, still clamped, touched by the drill where the operator
// brings the carriages by hand; from that touch the drill's X and Z offsets
// follow. The lens is then drilled, and the operator aligns the drill's
// push/pull by hand and has it drilled again (11 mm smaller) until the
// holes line up.

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWLanguage.h"

namespace NEdgerCycleStates {

class ROUGH_DRILL_PLACEMENT_Language : public NUtils::NWLanguageDefinition {
public:
    ROUGH_DRILL_PLACEMENT_Language() : NWLanguageDefinition("Kv4", "ROUGH_DRILL_PLACEMENT") { LoadText(); }
    void DefineText() override;
};

class ROUGH_DRILL_PLACEMENT : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* kRoughingJob = "002";
    static constexpr const char* kDrillJob = "002DrillPlacement";
    static constexpr double kStartRadius = 37.0;

    ROUGH_DRILL_PLACEMENT(NEdgerCycleStatus* status, NMachine* machine);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void GetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void LoadRoughingJob(unsigned step);
    void LoadDrillJob(unsigned step);
    void RoughCalAuxCoord(unsigned step);
    void AdjustPushPull(unsigned step);

    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }

private:
    void LoadTestJob(unsigned step, const char* name);
    // Shows a dialog of the given text key with OK only (or Yes / No) and
    // returns the answer.
    int Ask(const char* key, const char* image, int buttons, bool zoom);
    void MoveXzcTo(int target);

    NLogSource mLogSource{"ROUGH_DRILL_PLACEMENT"};
    double mCalibrationRadius = kStartRadius;
    bool mAdjustmentMade = false;
};

} // namespace NEdgerCycleStates
