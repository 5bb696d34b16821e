#pragma once
// The guided calibration of the Z position of the back safety-bevel tool.
// The machine edges a 0-base 4 mm CR-39 test lens as a rimless lens with a
// back safety bevel of 0.3 mm; the operator measures the bevel's width; the
// back safety-bevel phase of the tool path that cut the lens turns the
// width error into a Z correction of the tool that cut it. The same lens is
// cut again 1 mm smaller in radius until the width is right; a lens cut
// down to 20 mm radius is replaced.
//
// Each cut is an edging run of the calibration job "002" (see
// BEVEL_LOCATION_AND_DIAMETER for the hand-over to PREPARE_PROCESS). Cancel
// puts the tool's Z and radius back.
//
// Next: PREPARE_PROCESS for a cut; at the end MATERIAL_SETTINGS_READY for a
// tool calibration that has not cut yet, else CALIBRATION_RUN.

#include "cycle/states/calib/cut/NCutCalibrationState.h"
#include "nutils/text/NWLanguage.h"

class NTool;

namespace NEdgerCycleStates {

class BACK_SB_Z_LOCATION_Language : public NUtils::NWLanguageDefinition {
public:
    BACK_SB_Z_LOCATION_Language() : NWLanguageDefinition("Kv4", "BACK_SB_Z_LOCATION") { LoadText(); }
    void DefineText() override;
};

class BACK_SB_Z_LOCATION : public NCutCalibrationState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobName = "002";
    static constexpr double kClampForce = 150.0;
    static constexpr double kStartSize = 80.0;
    static constexpr double kMinStartSize = 50.0;
    static constexpr double kMinStartRadius = 25.0;
    static constexpr double kFirstCutMargin = 3.0;
    static constexpr double kRadiusStep = 1.0;
    static constexpr double kNewLensRadius = 20.0;
    static constexpr double kStartRadius = 35.0;
    // The width of the back safety bevel the test lens is cut with (mm).
    static constexpr double kNominalWidth = 0.3;
    static constexpr double kMaxWidth = 1.0;
    // The folded type of the back safety-bevel phase.
    static constexpr int kBackSBPhaseType = 23;
    static constexpr unsigned kSizeStep = 1;
    static constexpr unsigned kLoadStep = 3;
    static constexpr unsigned kUnclampStep = 4;
    static constexpr unsigned kWidthStep = 5;
    static constexpr unsigned kPastLastStep = 99;

    BACK_SB_Z_LOCATION(NEdgerCycleStatus* status, NMachine* machine, bool toolCalibration);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void AutoSelectToolsForJob(unsigned step) override;
    // Does nothing: the start size is taken by the overload below.
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    // Takes the start size; a blank too small leads back to `restartStep`.
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message, unsigned restartStep);
    void GetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void LoadJob(unsigned step);
    void AdjustCalibration(unsigned step, NCycleMessage* message);
    void DownsizeIfPossible(unsigned step);

    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }

private:
    NLogSource mLog{"BACK_SB_Z_LOCATION"};
    double mCalibrationRadius = kStartRadius;
    bool mAdjusted = false;
};

} // namespace NEdgerCycleStates
