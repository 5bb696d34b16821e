#pragma once
// Fine-tunes the X position of the probe's two tips by cutting test lenses.
// A bevel is edged at a fixed distance from the front (lower tip) or the
// back (upper tip) of an 8-base poly lens; the operator measures the
// rimless band left beside the bevel, and its difference from 0.5 mm moves
// the tip's X refinement. The cut is repeated on the same lens, 2 mm
// smaller each time, until the band is right or the lens is used up.

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWLanguage.h"

class NBevelTool;

namespace NEdgerCycleStates {

class PROBE_X_REFINEMENT_Language : public NUtils::NWLanguageDefinition {
public:
    PROBE_X_REFINEMENT_Language() : NWLanguageDefinition("Kv4", "PROBE_X_REFINEMENT") { LoadText(); }
    void DefineText() override;
};

class PROBE_X_REFINEMENT : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobName = "002Poly";
    // Every series starts with a 70 mm cut; a lens under 72 mm is not used.
    static constexpr double kSeriesStartRadius = 35.0;
    static constexpr double kSmallestLensRadius = 36.0;
    // Below this radius the series goes on with a new lens.
    static constexpr double kSmallestCutRadius = 30.0;

    PROBE_X_REFINEMENT(NEdgerCycleStatus* status, NMachine* machine);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    // The test lens takes the job's tools as they are.
    void AutoSelectToolsForJob(unsigned step) override { (void)step; }
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void GetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void LoadFrontBevelJob(unsigned step);
    void LoadBackBevelJob(unsigned step);
    void RecordMeasurement(unsigned step, NCycleMessage* message, double* target);
    void AdjustLowerProbeCalibration(unsigned step);
    void AdjustUpperProbeCalibration(unsigned step);

    double GetStartSize() const { return mStartSize; }
    void SetStartSize(double radius) { mStartSize = radius; }
    double GetSavedLowerRefinement() const { return mSavedLowerRefinement; }
    double GetSavedUpperRefinement() const { return mSavedUpperRefinement; }

private:
    void LoadBevelJob(bool front);
    void AdjustProbeCalibration(bool lowerTip);
    // The right eye's finishing tool; the bevel cut needs a bevel tool.
    NBevelTool& FinishingBevelTool();

    NLogSource mLogSource{"PROBE_X_REFINEMENT"};
    double mSavedUpperRefinement = 0.0;
    double mSavedLowerRefinement = 0.0;
    double mStartSize = kSeriesStartRadius;
    double mFrontMeasurement = 0.0;
    double mBackMeasurement = 0.0;
    bool mAtFirstStep = true;
};

} // namespace NEdgerCycleStates
