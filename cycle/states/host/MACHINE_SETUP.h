#pragma once
// The technician's setup of a machine's build, in five dialogs: serial
// number, drill fitted or not, technician password, motor make and probe
// resolution. Answers that change the hardware configuration mark the
// machine for a reboot, which WAIT_FOR_RESET then offers.
//
// The setup is for the technician only: unless a technician or an
// administrator is logged in already, the first dialog asks for the
// technician's password (a secret field, checked by the user management with
// its refusal count and lock-out). A cancelled, refused or locked-out login
// ends the state before any setting is asked or changed.
//
// The password dialog asks for the new technician password in an empty
// field marked secret: the stored password is never shown, logged or handed
// to the HMI, it is stored hashed by the user management, and an empty answer
// leaves it unchanged.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

class MACHINE_SETUP_Language : public NUtils::NWLanguageDefinition {
public:
    MACHINE_SETUP_Language() : NWLanguageDefinition("Kv4", "MACHINE_SETUP") { LoadText(); }
    void DefineText() override;
};

namespace NEdgerCycleStates {

class MACHINE_SETUP : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    // The follow-up state (may be null) belongs to this state.
    MACHINE_SETUP(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp);
    ~MACHINE_SETUP() override;
    MACHINE_SETUP(const MACHINE_SETUP&) = delete;
    MACHINE_SETUP& operator=(const MACHINE_SETUP&) = delete;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    // True when the technician is logged in, asking for the login first.
    bool TechLogin();
    void SetSerialNumber();
    void SetDrillStatus();
    void EnterPassword();
    void SetMotorType();
    void SetProbeRes();

private:
    // Shows a question of type input with the key's text; the answer's code.
    int Ask(const char* key, int buttons);
    void MarkReboot();
    void ShowError(const char* key);

    // Login questions before the setup gives up.
    static constexpr int kLoginAttempts = 3;

    NEdgerCycleState* followUpState;
};

} // namespace NEdgerCycleStates
