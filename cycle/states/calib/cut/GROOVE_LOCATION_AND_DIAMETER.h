#pragma once
// Calibrates a grooving tool of the main or of the auxiliary spindle. The
// machine edges a 0-base 4 mm CR-39 test lens with a centred groove; the
// operator reports how far the groove lies from the middle of the edge and
// the measured groove depth; the state corrects the tool's Z and radius and
// cuts the same lens again 2 mm smaller in radius, until both corrections
// are zero. A lens cut down to 20 mm radius is replaced.
//
// The cuts follow the bevel calibration's test-cut loop (calibration job
// "002"). The corrections go to the grooving tool that cut the lens, which
// the calibration holds for all its passes; Cancel puts the tool back (to
// before the calibration, or, with INC_CAL_CHANGE, to before the pass).
//
// Next: PREPARE_PROCESS for a cut; at the end MATERIAL_SETTINGS_READY when
// one tool is calibrated, else CALIBRATION_RUN.

#include "cycle/states/calib/cut/NCutCalibrationState.h"
#include "nutils/text/NWLanguage.h"

class NTool;

namespace NEdgerCycleStates {

class GROOVE_LOCATION_AND_DIAMETER_Language : public NUtils::NWLanguageDefinition {
public:
    GROOVE_LOCATION_AND_DIAMETER_Language() : NWLanguageDefinition("Kv4", "GROOVE_LOCATION_AND_DIAMETER")
    {
        LoadText();
    }
    void DefineText() override;
};

class GROOVE_LOCATION_AND_DIAMETER : public NCutCalibrationState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobName = "002";
    static constexpr double kClampForce = 150.0;
    static constexpr double kStartSize = 80.0;
    static constexpr double kMinStartSize = 50.0;
    static constexpr double kMinStartRadius = 25.0;
    // The auxiliary spindle grooves lenses up to this radius (mm).
    static constexpr double kMaxAuxRadius = 35.0;
    static constexpr double kFirstCutMargin = 3.0;
    static constexpr double kRadiusStep = 2.0;
    static constexpr double kNewLensRadius = 20.0;
    static constexpr double kStartRadius = 37.0;
    static constexpr double kMaxZEntry = 5.0;
    static constexpr double kMaxDepth = 2.0;
    static constexpr unsigned kSizeStep = 1;
    static constexpr unsigned kLoadStep = 3;
    static constexpr unsigned kUnclampStep = 4;
    static constexpr unsigned kZStep = 5;
    static constexpr unsigned kDepthStep = 6;

    // toolCalibration: the status's calibration tool is calibrated (tool
    // pages); auxSpindle: the groove is cut with the auxiliary spindle.
    GROOVE_LOCATION_AND_DIAMETER(NEdgerCycleStatus* status, NMachine* machine, bool toolCalibration,
                                 bool auxSpindle);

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

    // The groove depth the frame preferences give a groove frame (mm).
    double DefaultGrooveDepth() const;
    double DefaultGrooveWidth() const;

    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }
    bool IsAuxSpindle() const { return mAuxSpindle; }

private:
    // The tool sits on the four-axis (auxiliary) spindle.
    bool ToolHasFourAxes() const;

    NLogSource mLog{"GROOVE_LOCATION_AND_DIAMETER"};
    double mCalibrationRadius = kStartRadius;
    bool mAdjusted = false;
    bool mAuxSpindle = false;
    bool mToolSelected = false;
};

} // namespace NEdgerCycleStates
