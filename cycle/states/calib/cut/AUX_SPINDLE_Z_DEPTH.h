#pragma once
// The guided calibration of the drill on the auxiliary spindle, in two
// phases of test cuts on a 0-base 4 mm CR-39 lens edged rimless:
//  - steps 1 to 6, drilling depth: the holes of the job "002DrillZ" are
//    drilled and the operator counts those that went through. Three is
//    right; each hole more or less moves the drill's Z by 0.1 mm (0.05 mm
//    once counts on both sides of three have been seen). The same lens is
//    drilled again 3.5 mm smaller until the count is three; then the
//    operator gives the hole diameter wanted.
//  - steps 7 to 11, hole size: the lens gets one hole of that diameter and
//    the pin gauge that fits corrects the drill's radius, until it fits.
// The Z correction goes to the drill (tool calibration) or to the auxiliary
// spindle's Z offset (machine); the radius correction always to the drill
// that drilled. Cancel puts them back.
//
// Next: PREPARE_PROCESS for a cut; at the end MATERIAL_SETTINGS_READY when
// one tool is calibrated, else CALIBRATION_RUN.

#include "cycle/states/calib/cut/NCutCalibrationState.h"
#include "nutils/text/NWLanguage.h"

class NTool;

namespace NEdgerCycleStates {

class AUX_SPINDLE_Z_DEPTH_Language : public NUtils::NWLanguageDefinition {
public:
    AUX_SPINDLE_Z_DEPTH_Language() : NWLanguageDefinition("Kv4", "AUX_SPINDLE_Z_DEPTH") { LoadText(); }
    void DefineText() override;
};

class AUX_SPINDLE_Z_DEPTH : public NCutCalibrationState, public NUtils::NWLanguage {
public:
    static constexpr const char* kHolesJobName = "002DrillZ";
    static constexpr const char* kSingleHoleJobName = "002";
    static constexpr double kClampForce = 150.0;
    static constexpr double kStartSize = 80.0;
    static constexpr double kMinStartSize = 60.0;
    static constexpr double kMinStartRadius = 30.0;
    static constexpr double kFirstCutMargin = 3.0;
    static constexpr double kRadiusStep = 3.5;
    static constexpr double kStartRadius = 37.5;
    // The radius a new lens starts from after a depth correction (mm).
    static constexpr double kNewLensStartRadius = 37.0;
    // At or below these radii a new lens is needed (mm): after a depth
    // correction, at the change to the hole phase, after a size correction.
    static constexpr double kNewLensRadiusDepth = 30.0;
    static constexpr double kNewLensRadiusPhaseChange = 20.0;
    static constexpr double kNewLensRadiusSize = 25.0;
    static constexpr int kRightHoleCount = 3;
    static constexpr int kMaxHoleCount = 7;
    // Depth per hole more or less (mm), halved once both sides were seen.
    static constexpr double kDepthPerHole = 0.1;
    static constexpr double kHoleDiameter = 1.4;
    static constexpr double kMinHoleDiameter = 1.0;
    static constexpr double kMaxHoleDiameter = 2.0;
    // The hole's centre lies this far inside the edge (mm).
    static constexpr double kHoleInset = 2.0;
    static constexpr unsigned kSizeStep = 1;
    static constexpr unsigned kLoadStep = 3;
    static constexpr unsigned kUnclampStep = 4;
    static constexpr unsigned kCountStep = 5;
    static constexpr unsigned kDiameterStep = 6;
    static constexpr unsigned kSecondSizeStep = 7;
    static constexpr unsigned kSecondLoadStep = 9;
    static constexpr unsigned kSecondUnclampStep = 10;
    static constexpr unsigned kGaugeStep = 11;
    static constexpr unsigned kPastLastStep = 99;

    AUX_SPINDLE_Z_DEPTH(NEdgerCycleStatus* status, NMachine* machine, bool toolCalibration);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void AutoSelectToolsForJob(unsigned step) override;
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void GetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void LoadJobWithDrillHoles(unsigned step);
    void LoadJobSingleDrillHole(unsigned step);
    void CalculateZAdjustment(unsigned step, NCycleMessage* message);
    void GetDesiredHoleDiameter(unsigned step, NCycleMessage* message);
    void CalculateRadiusAdjustment(unsigned step, NCycleMessage* message);

    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }
    double GetHoleDiameter() const { return mHoleDiameter; }
    void SetHoleDiameter(double diameter) { mHoleDiameter = diameter; }

private:
    double AuxZOffset() const;
    void SetAuxZOffset(double value);
    // The test lens of both phases: job, rimless, the box of the next cut.
    void PrepareRimlessLens(const char* job);
    // The drill that drills, selected; fails without one.
    void SelectDrillOrFail(unsigned step);

    double mSavedAuxZOffset = 0.0;
    double mCalibrationRadius = kStartRadius;
    double mHoleDiameter = kHoleDiameter;
    bool mAdjusted = false;
    bool mOverDrilled = false;
    bool mUnderDrilled = false;
};

} // namespace NEdgerCycleStates
