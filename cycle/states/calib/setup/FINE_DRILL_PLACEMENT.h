#pragma once
// Refines the drill's X offset: a flat CR-39 test lens is edged to a known
// diameter and drilled; the operator measures the distance from the lens
// edge to the edge of the drill hole, and the difference from the nominal
// 2 mm moves the offset. The same lens is cut and drilled again 8 mm
// smaller until the distance is right (a new lens once it gets too small).

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWLanguage.h"

namespace NEdgerCycleStates {

class FINE_DRILL_PLACEMENT_Language : public NUtils::NWLanguageDefinition {
public:
    FINE_DRILL_PLACEMENT_Language() : NWLanguageDefinition("Kv4", "FINE_DRILL_PLACEMENT") { LoadText(); }
    void DefineText() override;
};

class FINE_DRILL_PLACEMENT : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobName = "002DrillSingle";
    static constexpr double kStartRadius = 37.0;

    FINE_DRILL_PLACEMENT(NEdgerCycleStatus* status, NMachine* machine);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void GetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void LoadRefineJob(unsigned step);
    void PreciseCalAuxCoord(unsigned step, NCycleMessage* message);

    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }

private:
    NLogSource mLogSource{"FINE_DRILL_PLACEMENT"};
    double mCalibrationRadius = kStartRadius;
};

} // namespace NEdgerCycleStates
