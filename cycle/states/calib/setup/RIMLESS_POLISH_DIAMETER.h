#pragma once
// Calibrates the radius of the cylindrical polishing tool for rimless
// lenses, on the course of the rimless cutter calibration: a 6-base poly
// test lens is edged and polished to a target diameter, the operator
// measures it, and half the difference corrects the tool's radius (never
// the spindle). For each test cut the tool's polishing settings of the
// polishing reference material are replaced by calibration values and put
// back once the lens is unclamped.

#include "cycle/states/calib/setup/RimlessDiameterCalibration.h"

class NPhaseSettings;

namespace NEdgerCycleStates {

class RIMLESS_POLISH_DIAMETER_Language : public NUtils::NWLanguageDefinition {
public:
    RIMLESS_POLISH_DIAMETER_Language() : NWLanguageDefinition("Kv4", "RIMLESS_POLISH_DIAMETER") { LoadText(); }
    void DefineText() override;
};

class RIMLESS_POLISH_DIAMETER : public NRimlessDiameterCalibration {
public:
    static constexpr const char* kJobName = "002Poly";
    static constexpr double kStartRadius = 32.0;
    // The material whose polishing settings the test cut uses.
    static constexpr int kPolishMaterialId = 2;
    // Nothing saved (yet) of a phase's settings.
    static constexpr double kNoTakeOff = -1.0;
    static constexpr int kNoMethod = -1;

    RIMLESS_POLISH_DIAMETER(NEdgerCycleStatus* status, NMachine* machine, bool singleTool);

    void AutoSelectToolsForJob(unsigned step) override;
    void CancelCalibration(NCycleMessage* message) override;
    void LoadJob(unsigned step) override;
    void ResetProcessData(unsigned step);

    struct SavedPhase {
        double takeOff = kNoTakeOff;
        int methodId = kNoMethod;
    };
    SavedPhase GetSavedDry() const { return mSavedDry; }
    SavedPhase GetSavedWet() const { return mSavedWet; }

protected:
    std::unique_ptr<NRimlessDiameterCalibration> MakeFollowUp() override;
    void AfterUnclamp(unsigned step) override { ResetProcessData(step); }
    void ApplyCorrection(double c) override;

private:
    // The calibration tool's settings of that polishing phase for the
    // polishing reference material; null when it has none.
    NPhaseSettings* PolishSettings(const std::string& phase) const;
    void ReplaceProcessData();
    void RestoreProcessData();

    SavedPhase mSavedDry;
    SavedPhase mSavedWet;
};

} // namespace NEdgerCycleStates
