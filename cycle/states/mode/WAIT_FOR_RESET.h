#pragma once
// Where the machine waits after an error, a forced stop, the operator's
// reset request or a command that needs a homed machine. It stops the
// machine and the tool path, reports an invalid machine setup or a machine
// that must be restarted, and asks the operator: OK resets (RESET with this
// state's follow-up), Cancel goes to diagnostics. A machine already at its
// load position with nothing running skips the question and goes back to
// READY. Before start-up has completed it only hands over to MACHINE_STARTUP
// followed by a new WAIT_FOR_RESET.

#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

#include <string>

namespace NEdgerCycleStates {

class WAIT_FOR_RESET_Language : public NUtils::NWLanguageDefinition {
public:
    WAIT_FOR_RESET_Language() : NWLanguageDefinition("Kv4", "WAIT_FOR_RESET") { LoadText(); }
    void DefineText() override;
};

class WAIT_FOR_RESET : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* kResetPicture = "CalImages/reset.png";

    // followUp (may be null) belongs to this state until handed on.
    WAIT_FOR_RESET(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp);
    ~WAIT_FOR_RESET() override;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    bool IsAtLoad();

    int GetAnswer() const { return dialog.responseId.GetValue(); }
    bool GetAtLoad() const { return atLoad; }

private:
    void Show(int type, int buttons, const std::string& text);

    NCycleMessage dialog;
    NEdgerCycleState* followUpState;
    bool atLoad = false;
};

} // namespace NEdgerCycleStates
