#pragma once
// The states behind the cycle-ready screen (2), the tool and material screen
// (3) and the cleaning screen (6). The first two only switch screens; the
// cleaning screen also starts the cleaning moves and runs single part
// commands. Every command they see is consumed.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

class NPartCommand;

namespace NEdgerCycleStates {

class CYCLE_READY_Language : public NUtils::NWLanguageDefinition {
public:
    CYCLE_READY_Language() : NWLanguageDefinition("Kv4", "CYCLE_READY") { LoadText(); }
    void DefineText() override {}
};

class CYCLE_READY : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    CYCLE_READY(NEdgerCycleStatus* status, NMachine* machine);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
};

class MATERIAL_SETTINGS_READY_Language : public NUtils::NWLanguageDefinition {
public:
    MATERIAL_SETTINGS_READY_Language() : NWLanguageDefinition("Kv4", "MATERIAL_SETTINGS_READY") { LoadText(); }
    void DefineText() override {}
};

class MATERIAL_SETTINGS_READY : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    MATERIAL_SETTINGS_READY(NEdgerCycleStatus* status, NMachine* machine);
    // Shows screen 3; a later calibration no longer returns here for a tool.
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
};

class MAINTENANCE_READY_Language : public NUtils::NWLanguageDefinition {
public:
    MAINTENANCE_READY_Language() : NWLanguageDefinition("Kv4", "MAINTENANCE_READY") { LoadText(); }
    void DefineText() override {}
};

class MAINTENANCE_READY : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    static constexpr int kCleanPolishWheel = 8;
    static constexpr int kExecutePartCommand = 11;
    static constexpr int kCleanMoveBevel = 14;
    static constexpr int kCleanMoveSize = 15;
    static constexpr int kCleanMoveHome = 16;
    static constexpr int kReset = 17;

    // partCommand (may be null, not owned): run when the state starts.
    MAINTENANCE_READY(NEdgerCycleStatus* status, NMachine* machine, NPartCommand* partCommand);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    NPartCommand* GetPartCommand() const { return partCommand; }

private:
    NPartCommand* partCommand;
};

} // namespace NEdgerCycleStates
