#pragma once
// The maintenance screen's moves: each closes the door, brings one part of
// the machine where the operator can reach it for cleaning, opens the door
// again and shows the cleaning screen.
//  - CLEAN_MOVE_BEVEL: the Z axis to 31 with the clamp soft-closed;
//  - CLEAN_MOVE_SIZE: the X axis to 45, the clamp left as it is;
//  - CLEAN_MOVE_HOME: X, Z and C to the load position with the clamp soft-closed.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

namespace NEdgerCycleStates {

#define CLEAN_MOVE_STATE(NAME)                                                                                 \
    class NAME##_Language : public NUtils::NWLanguageDefinition {                                              \
    public:                                                                                                    \
        NAME##_Language() : NWLanguageDefinition("Kv4", #NAME) { LoadText(); }                                 \
        void DefineText() override {}                                                                          \
    };                                                                                                         \
    class NAME : public NEdgerCycleState, public NUtils::NWLanguage {                                          \
    public:                                                                                                    \
        NAME(NEdgerCycleStatus* status, NMachine* machine);                                                    \
        void ExecuteState() override;                                                                          \
        NCycleState* GetNextState(NCycleCommand* command) override;                                            \
    };
CLEAN_MOVE_STATE(CLEAN_MOVE_BEVEL)
CLEAN_MOVE_STATE(CLEAN_MOVE_SIZE)
CLEAN_MOVE_STATE(CLEAN_MOVE_HOME)
#undef CLEAN_MOVE_STATE

// Waits while the machine settles after the door closed (the event manager
// clearing the stop, tasks on the scheduler); stop-aware, fails after the limit.
void WaitForQuietMachine(NEdgerCycleState& state, NMachine* machine, unsigned long limitMs);

} // namespace NEdgerCycleStates
