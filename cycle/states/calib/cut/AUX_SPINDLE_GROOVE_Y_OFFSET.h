#pragma once
// Calibrates the Y offset of grooving with the auxiliary spindle. The
// machine edges a 0-base 4 mm CR-39 test lens to a box width of 40 mm and
// grooves it with the auxiliary spindle's groover; the operator measures the
// groove depth near the right and near the left corner, 4 mm inside the
// edge. Depths that differ mean the groove axis is tilted: the difference is
// turned into a correction of the auxiliary spindle's GrooveYOffset and a
// new lens is asked for, until the depths agree within 0.01 mm.
//
// The cuts follow the bevel calibration's test-cut loop (calibration job
// "004"). The correction uses the radius of the groover that cut the lens.
// Cancel puts the offset back (to before the calibration, or, with
// INC_CAL_CHANGE, to before the pass).
//
// Next: PREPARE_PROCESS for a cut; at the end MATERIAL_SETTINGS_READY when
// one tool is calibrated, else CALIBRATION_RUN.

#include "cycle/states/calib/cut/NCutCalibrationState.h"
#include "nutils/text/NWLanguage.h"

class NTool;

namespace NEdgerCycleStates {

class AUX_SPINDLE_GROOVE_Y_OFFSET_Language : public NUtils::NWLanguageDefinition {
public:
    AUX_SPINDLE_GROOVE_Y_OFFSET_Language() : NWLanguageDefinition("Kv4", "AUX_SPINDLE_GROOVE_Y_OFFSET")
    {
        LoadText();
    }
    void DefineText() override;
};

class AUX_SPINDLE_GROOVE_Y_OFFSET : public NCutCalibrationState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobName = "004";
    static constexpr const char* kGrooverName = "Groover";
    static constexpr double kClampForce = 150.0;
    static constexpr double kStartSize = 80.0;
    static constexpr double kMinStartSize = 60.0;
    static constexpr double kMinStartRadius = 30.0;
    // Every test lens is edged to this radius (mm).
    static constexpr double kCutRadius = 20.0;
    // The measuring points lie this far inside the edge (mm).
    static constexpr double kInset = 4.0;
    // Depths closer than this agree (mm).
    static constexpr double kTolerance = 0.01;
    static constexpr double kMaxDepth = 5.0;
    static constexpr double kStartDepth = 0.5;
    static constexpr unsigned kSizeStep = 1;
    static constexpr unsigned kLoadStep = 3;
    static constexpr unsigned kUnclampStep = 4;
    static constexpr unsigned kRightStep = 5;
    static constexpr unsigned kLeftStep = 6;
    static constexpr unsigned kPastLastStep = 99;

    AUX_SPINDLE_GROOVE_Y_OFFSET(NEdgerCycleStatus* status, NMachine* machine, bool toolCalibration);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void AutoSelectToolsForJob(unsigned step) override;
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void GetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void LoadJob(unsigned step);
    void GetRightDepth(unsigned step, NCycleMessage* message);
    void GetLeftDepth(unsigned step, NCycleMessage* message);
    void AdjustCalibration(unsigned step);

    // The correction of GrooveYOffset for the two depths at the radius with
    // a groover of the tool radius (mm).
    static double Correction(double rightDepth, double leftDepth, double radius, double toolRadius);

    double DefaultGrooveDepth() const;
    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }
    void SetTool(NTool* tool) { mTool = tool; }

private:
    double GrooveYOffset() const;
    void SetGrooveYOffset(double value);

    NLogSource mLog{"AUX_SPINDLE_GROOVE_Y_OFFSET"};
    double mCalibrationRadius = kCutRadius;
    double mSavedGrooveYOffset = 0.0;
    double mRightDepth = kStartDepth;
    double mLeftDepth = kStartDepth;
    // The groover that cut the lens.
};

} // namespace NEdgerCycleStates
