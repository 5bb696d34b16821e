#pragma once
// The drill's engage and park tests of the diagnostics page. On a homed
// machine the door closes and, when the drill is to change its position,
// the axes first make room for it (the engage comes from the load position
// through the groove approach; the park leaves from the groove approach).
// On a machine not homed the technician may move the drill alone, without
// any axis motion. Both return to the diagnostics screen.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

namespace NEdgerCycleStates {

class DIAGNOSTICS_ENGAGE_AUX_Language : public NUtils::NWLanguageDefinition {
public:
    DIAGNOSTICS_ENGAGE_AUX_Language() : NWLanguageDefinition("Kv4", "DIAGNOSTICS_ENGAGE_AUX") { LoadText(); }
    void DefineText() override;
};

class DIAGNOSTICS_ENGAGE_AUX : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    DIAGNOSTICS_ENGAGE_AUX(NEdgerCycleStatus* status, NMachine* machine);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
};

class DIAGNOSTICS_PARK_AUX_Language : public NUtils::NWLanguageDefinition {
public:
    DIAGNOSTICS_PARK_AUX_Language() : NWLanguageDefinition("Kv4", "DIAGNOSTICS_PARK_AUX") { LoadText(); }
    void DefineText() override;
};

class DIAGNOSTICS_PARK_AUX : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    DIAGNOSTICS_PARK_AUX(NEdgerCycleStatus* status, NMachine* machine);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
};

} // namespace NEdgerCycleStates
