#pragma once
// The pause between two cycles of an unattended loop (the preference
// CycleLoop): counts the completed cycle, clears the recut marks of both
// lenses so that the next cycle is handled as a first cut, counts down ten
// seconds on the operator's screen and then starts the next cycle. With
// simulated probing the countdown texts also go out on a serial line (the
// host link's simulation port, a setting of the DCS options); in UL mode the
// lens clamp opens softly before the countdown and closes softly after it.
//
// Next: PREPARE_PROCESS on the same status and machine.

#include "cycle/states/NEdgerCycleProcessState.h"
#include "nutils/text/NWLanguage.h"

#include <string>

namespace NEdgerCycleStates {

class CYCLE_LOOP_DELAY_Language : public NUtils::NWLanguageDefinition {
public:
    CYCLE_LOOP_DELAY_Language() : NWLanguageDefinition("Kv4", "CYCLE_LOOP_DELAY") { LoadText(); }
    void DefineText() override;
};

class CYCLE_LOOP_DELAY : public NEdgerCycleProcessState, public NUtils::NWLanguage {
public:
    static constexpr int kCountdownSeconds = 10;
    static constexpr unsigned kSerialReadLength = 1024;

    CYCLE_LOOP_DELAY(NEdgerCycleStatus* status, NMachine* machine);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    // The length of one countdown step (1000 ms); tests shorten it.
    static void SetTickMs(unsigned long milliseconds);

private:
    void SendSilent(const std::string& text);
};

} // namespace NEdgerCycleStates
