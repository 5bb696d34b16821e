#pragma once
// Guides the mechanical alignment of the top clamp arm to the C axis shaft:
// with an alignment sleeve on the shaft and a fixture in the clamp arm, the
// operator closes the clamp onto the fixture and adjusts the gearbox until
// the sleeve slides freely from the shaft onto the fixture. The machine only
// moves the door and the clamp; nothing is measured or stored.
//
// Cancel during the set-up goes on at the step that undoes it (the fixture
// comes out and the clamp goes back in); at the first step and from the
// clamp opening on, Cancel ends the calibration.
//
// Next: CALIBRATION_RUN.

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "nutils/text/NWLanguage.h"

namespace NEdgerCycleStates {

class ALIGN_CLAMP_TO_C_AXIS_Language : public NUtils::NWLanguageDefinition {
public:
    ALIGN_CLAMP_TO_C_AXIS_Language() : NWLanguageDefinition("Kv4", "ALIGN_CLAMP_TO_C_AXIS") { LoadText(); }
    void DefineText() override;
};

class ALIGN_CLAMP_TO_C_AXIS : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    // Force that holds the alignment fixture (pounds).
    static constexpr double kFixtureForce = 30.0;

    ALIGN_CLAMP_TO_C_AXIS(NEdgerCycleStatus* status, NMachine* machine);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;

    // The step at which a Cancel at this step goes on, 0 when it ends the calibration.
    static unsigned CancelTarget(unsigned step);
};

} // namespace NEdgerCycleStates
