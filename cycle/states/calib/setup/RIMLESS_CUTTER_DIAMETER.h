#pragma once
// Calibrates the cylindrical cutter that edges rimless lenses: a flat test
// lens is edged to a target diameter, the operator measures it, and half
// the difference corrects the tool's radius (one tool calibrated on its
// own) or the spindle's X offset (the machine). The same lens is edged
// again 4 mm smaller until the measurement is on target.

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWLanguage.h"

namespace NEdgerCycleStates {

class RIMLESS_CUTTER_DIAMETER_Language : public NUtils::NWLanguageDefinition {
public:
    RIMLESS_CUTTER_DIAMETER_Language() : NWLanguageDefinition("Kv4", "RIMLESS_CUTTER_DIAMETER") { LoadText(); }
    void DefineText() override;
};

class RIMLESS_CUTTER_DIAMETER : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobName = "002";
    static constexpr double kStartRadius = 37.0;

    RIMLESS_CUTTER_DIAMETER(NEdgerCycleStatus* status, NMachine* machine, bool singleTool);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void AutoSelectToolsForJob(unsigned step) override;
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void GetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    void LoadJob(unsigned step);
    void AdjustCalibration(unsigned step, NCycleMessage* message);

    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }
    bool IsSingleTool() const { return mSingleTool; }
    double GetSavedSpindleXOffset() const { return mSavedSpindleXOffset; }

private:
    // Writes a corrected value; one the setting cannot hold (or no number)
    // ends the calibration with nothing changed.
    void WriteChecked(NUtils::NUIDoubleParam& setting, double value);

    NLogSource mLogSource{"RIMLESS_CUTTER_DIAMETER"};
    double mSavedToolRadius = 0.0;
    double mSavedSpindleXOffset = 0.0;
    double mRadiusCorrection = 0.0;
    double mCalibrationRadius = kStartRadius;
    bool mSingleTool = false;
};

} // namespace NEdgerCycleStates
