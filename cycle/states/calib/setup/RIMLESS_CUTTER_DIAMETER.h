#pragma once
// Calibrates the cylindrical cutter that edges rimless lenses: a flat test
// lens is edged to a target diameter, the operator measures it, and half
// the difference corrects the tool's radius (one tool calibrated on its
// own) or the spindle's X offset (the machine). The same lens is edged
// again 4 mm smaller until the measurement is on target.

#include "cycle/states/calib/setup/RimlessDiameterCalibration.h"

namespace NEdgerCycleStates {

class RIMLESS_CUTTER_DIAMETER_Language : public NUtils::NWLanguageDefinition {
public:
    RIMLESS_CUTTER_DIAMETER_Language() : NWLanguageDefinition("Kv4", "RIMLESS_CUTTER_DIAMETER") { LoadText(); }
    void DefineText() override;
};

class RIMLESS_CUTTER_DIAMETER : public NRimlessDiameterCalibration {
public:
    static constexpr const char* kJobName = "002";
    static constexpr double kStartRadius = 37.0;

    RIMLESS_CUTTER_DIAMETER(NEdgerCycleStatus* status, NMachine* machine, bool singleTool);

    void AutoSelectToolsForJob(unsigned step) override;
    void CancelCalibration(NCycleMessage* message) override;
    void LoadJob(unsigned step) override;

    double GetSavedSpindleXOffset() const { return mSavedSpindleXOffset; }

protected:
    std::unique_ptr<NRimlessDiameterCalibration> MakeFollowUp() override;
    void ApplyCorrection(double c) override;

private:
    double mSavedSpindleXOffset = 0.0;
};

} // namespace NEdgerCycleStates
