#pragma once
// The guided calibration of the bevel finishing wheel. The machine edges a
// 0-base 4 mm CR-39 test lens with a centred V-bevel; the operator reports
// how far the bevel apex lies from the middle of the edge and the measured
// lens diameter; the state corrects the Z position (of the tool when one
// tool is calibrated, else of the main spindle) and the radius of the bevel
// tool, and cuts the same lens again 3 mm smaller in radius, until both
// corrections are zero. A lens cut down to 20 mm radius is replaced.
//
// Each cut is an edging run of the calibration job "002": the state parks a
// continuation at the unclamp step in the status and hands over to
// PREPARE_PROCESS; the continuation measures and corrects. The corrections
// go to the bevel tool that cut the lens, which the calibration holds for
// all its passes. Cancel puts the tool and the spindle back (to before the
// calibration, or, with the preference INC_CAL_CHANGE, to before the pass).
//
// Next: PREPARE_PROCESS for a cut; at the end MATERIAL_SETTINGS_READY when
// one tool is calibrated, else CALIBRATION_RUN.

#include "cycle/states/calib/cut/NCutCalibrationState.h"
#include "nutils/text/NWLanguage.h"

class NTool;

namespace NEdgerCycleStates {

class BEVEL_LOCATION_AND_DIAMETER_Language : public NUtils::NWLanguageDefinition {
public:
    BEVEL_LOCATION_AND_DIAMETER_Language() : NWLanguageDefinition("Kv4", "BEVEL_LOCATION_AND_DIAMETER")
    {
        LoadText();
    }
    void DefineText() override;
};

class BEVEL_LOCATION_AND_DIAMETER : public NCutCalibrationState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobName = "002";
    static constexpr double kClampForce = 150.0;
    static constexpr double kStartSize = 80.0;
    static constexpr double kMinStartSize = 50.0;
    // A blank smaller than this radius cannot be used (mm).
    static constexpr double kMinStartRadius = 25.0;
    // Each cut is this much smaller in radius than the one before (mm).
    static constexpr double kRadiusStep = 3.0;
    // At or below this radius a new lens is needed (mm).
    static constexpr double kNewLensRadius = 20.0;
    static constexpr double kStartRadius = 37.0;
    static constexpr double kMaxZEntry = 5.0;
    static constexpr double kDiameterTolerance = 3.0;
    static constexpr unsigned kSizeStep = 1;
    static constexpr unsigned kLoadStep = 3;
    static constexpr unsigned kUnclampStep = 4;
    static constexpr unsigned kZStep = 5;
    static constexpr unsigned kDiameterStep = 6;
    static constexpr unsigned kPastLastStep = 99;

    // toolCalibration: the status's calibration tool is calibrated (tool pages).
    BEVEL_LOCATION_AND_DIAMETER(NEdgerCycleStatus* status, NMachine* machine, bool toolCalibration);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void AutoSelectToolsForJob(unsigned step) override;
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void GetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void LoadJob(unsigned step);
    void AdjustZ(unsigned step, NCycleMessage* message);
    void AdjustRadius(unsigned step, NCycleMessage* message);
    void DownSizeLensIfNeeded(unsigned step);

    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }

private:
    double SpindleZOffset() const;
    void SetSpindleZOffset(double value);

    NLogSource mLog{"BEVEL_LOCATION_AND_DIAMETER"};
    double mSavedSpindleZOffset = 0.0;
    double mCalibrationRadius = kStartRadius;
    bool mAdjusted = false;
    // The tool is the current finishing tool of the cut.
    bool mToolSelected = false;
};

} // namespace NEdgerCycleStates
