#pragma once
// Calibrates the angular zero of the C axis (the COffset of the main
// spindle's coordinate system). The machine cuts a rimless test shape from a
// flat lens; the operator puts the cut lens on the axis fixture and enters
// the angle by which the shape is off-axis; the angle is added to COffset
// and the same lens is cut again 2.5 mm smaller in radius, until the
// operator enters 0. A lens is cut at most three times (radii 25, 22.5 and
// 20 mm); then a new lens is asked for.
//
// Each cut is an edging run of the calibration job "004": the state parks a
// continuation of itself at step 3 in the status and hands over to
// PREPARE_PROCESS; after the run the cycle comes back to the continuation.
// Cancel puts COffset back: to its value before the calibration, or, when
// the preference INC_CAL_CHANGE keeps increments, to its value before the
// current cut.
//
// Next: PREPARE_PROCESS for a cut, else CALIBRATION_RUN.

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "nutils/text/NWLanguage.h"

namespace NEdgerCycleStates {

class C_AXIS_Language : public NUtils::NWLanguageDefinition {
public:
    C_AXIS_Language() : NWLanguageDefinition("Kv4", "C_AXIS") { LoadText(); }
    void DefineText() override;
};

class C_AXIS : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobName = "004";
    static constexpr double kClampForce = 150.0;
    static constexpr double kStartRadius = 25.0;
    static constexpr double kRadiusStep = 2.5;
    static constexpr double kMinRadius = 20.0;
    static constexpr double kLensThickness = 4.0;
    static constexpr double kLensDiameter = 80.0;
    // An entered angle below this (degrees) counts as on-axis.
    static constexpr double kZeroAngle = 0.0001;
    static constexpr unsigned kCutStep = 2;
    static constexpr unsigned kAfterCutStep = 3;
    static constexpr unsigned kAngleStep = 4;
    // Past the last step: the step loop ends.
    static constexpr unsigned kDoneStep = 99;

    C_AXIS(NEdgerCycleStatus* status, NMachine* machine);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    // Loads and prepares the test cut, then throws NCalibrationStartEdgingException.
    void LoadJob(unsigned step);
    // Adds the entered angle to COffset and chooses the next cut.
    void AdjustCalibration(unsigned step, NCycleMessage* message);

    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }
    double GetSavedCOffset() const { return mSavedCOffset; }
    void SetSavedCOffset(double degrees) { mSavedCOffset = degrees; }
    double GetEnteredAngle() const { return mEnteredAngle; }

private:
    double COffsetDegrees() const;

    double mSavedCOffset = 0.0;
    double mEnteredAngle = 0.0;
    double mCalibrationRadius = kStartRadius;
};

} // namespace NEdgerCycleStates
