/*
 * Leads through a chain of dialogs and writes each answer straight to the part of the machine it
 * concerns. ExecuteState goes past TechLogin only when that returns true. There is no common
 * commit at the end: each step stores its own answer before the next question is asked. The drill,
 * motor and probe steps compare the answer with the present configuration and call MarkReboot only
 * when the two differ. GetNextState then passes control to the follow-up state or to the wait for
 * a reset.
 */
#include "cycle/states/host/MACHINE_SETUP.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/users/NUserManagement.h"
#include "nutils/param/NStringParam.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"

#include <utility>

using namespace NUtils;

void MACHINE_SETUP_Language::DefineText()
{
    SetText("ENTER_SERIAL", "Enter Serial Number to Continue");
    SetText("DRILL_STATUS", "Is Drill Installed?");
    SetText("PASSWORD_PROTECT", "Set Tech User Management Password");
    SetText("FAULHABER", "Does this machine have FaulHaber motors?");
    SetText("HIGH_RES_PROBE", "Does this machine have a 2000 count probe instead of 500 count?");
    SetText("PASSWORD_EMPTY", "The technician password cannot be empty. It was not changed.");
    SetText("TECH_LOGIN", "Enter the technician password to set up the machine");
    SetText("LOGIN_REFUSED", "The technician password was not accepted.");
    SetText("LOGIN_LOCKED_OUT", "Too many attempts. Try the machine setup again later.");
}

namespace NEdgerCycleStates {

MACHINE_SETUP::MACHINE_SETUP(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp)
    : NEdgerCycleState(status, machine), NWLanguage(MACHINE_SETUP_Language().GetClassID()), followUpState(followUp)
{
}

// Deletes the follow-up state only if it was not handed over: GetNextState leaves a null pointer
// here, and deleting null does nothing.
MACHINE_SETUP::~MACHINE_SETUP()
{
    delete followUpState;
}

void MACHINE_SETUP::ExecuteState()
{
    // Ends the state normally, without an error, so GetNextState still leads on to the follow-up
    // state.
    if (!TechLogin())
        return;
    SetSerialNumber();
    SetDrillStatus();
    EnterPassword();
    SetMotorType();
    SetProbeRes();
    // The written settings reach the disk before anyone switches the machine off.
    NCommandRunner::Instance().Run({"/usr/bin/sync"});
}

NCycleState* MACHINE_SETUP::GetNextState(NCycleCommand* command)
{
    // A command that arrived during the setup is marked as processed and has no further effect.
    // The pointer may be null.
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // The exchange returns the state and clears the member in one step. The caller becomes the
    // owner, and the destructor does not delete a state that is about to run.
    if (followUpState != nullptr)
        return std::exchange(followUpState, nullptr);
    return Maker().WaitForReset(status, machine, nullptr);
}

int MACHINE_SETUP::Ask(const char* key, int buttons)
{
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = buttons;
    dialog.text = GetTranslatedText(key).Str();
    SendCycleMessage(dialog);
    return dialog.responseId.GetValue();
}

void MACHINE_SETUP::MarkReboot()
{
    machine->GetMachineParts()->SetMachineNeedToReboot();
}

void MACHINE_SETUP::ShowError(const char* key)
{
    NCycleMessage error;
    error.type = NCycleMessage::MSG_TYPE_ERROR;
    error.buttons = NCycleMessage::MSG_BUTTONS_OK;
    error.text = GetTranslatedText(key).Str();
    SendCycleMessage(error);
}

// Returns true at once for a user of technician level or above. Otherwise only a refused password
// leads to another round; acceptance, a cancel and a lock-out each end the loop directly. After
// kLoginAttempts refusals the result is false.
bool MACHINE_SETUP::TechLogin()
{
    NUserManagement* users = NUserManagement::GetInstance();
    // The levels are ordered, so the comparison also lets the levels above TECH through.
    if (users->GetUserLevel()->GetValue() >= NUserManagement::TECH)
        return true;
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
        // A new dialog for each attempt, so the field starts empty and does not offer the refused
        // password again.
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_INPUT;
        dialog.buttons = NCycleMessage::MSG_BUTTONS_OK_CANCEL;
        dialog.text = GetTranslatedText("TECH_LOGIN").Str();
        dialog.stringValueA.SetVisible(true);
        dialog.stringValueA.SetValue(std::string());
        // The answer carries the password: the dialog record never logs it.
        dialog.SetSecret(true);
        SendCycleMessage(dialog);
        if (dialog.responseId.GetValue() != NCycleMessage::RES_OK) {
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Machine setup left at the technician login");
            return false;
        }
        std::string password = dialog.stringValueA.GetValue();
        dialog.stringValueA.SetValue(std::string());
        const NUserManagement::LoginResult result = users->Login(NUserManagement::TECH, password);
        // Overwrites the characters of the local copy once the login has used them. It stands
        // before the switch because several of the cases return.
        password.assign(password.size(), '\0');
        switch (result) {
        case NUserManagement::LoginResult::ACCEPTED:
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Technician logged in for the machine setup");
            return true;
        case NUserManagement::LoginResult::LOCKED_OUT:
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2,
                      "Machine setup refused: technician login locked out");
            ShowError("LOGIN_LOCKED_OUT");
            return false;
        case NUserManagement::LoginResult::REFUSED:
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Technician login refused for the machine setup");
            ShowError("LOGIN_REFUSED");
            break;
        }
    }
    return false;
}

void MACHINE_SETUP::SetSerialNumber()
{
    NStringParam* serial = machine->GetSerialNumber();
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_OK_CANCEL;
    dialog.text = GetTranslatedText("ENTER_SERIAL").Str();
    dialog.stringValueA.SetVisible(true);
    // The present number is offered for editing, so OK without typing keeps it. The null test
    // covers a machine that has no serial number parameter.
    dialog.stringValueA.SetValue(serial != nullptr ? serial->GetValue() : std::string());
    SendCycleMessage(dialog);
    if (dialog.responseId.GetValue() == NCycleMessage::RES_OK && serial != nullptr)
        serial->SetValue(dialog.stringValueA.GetValue());
}

void MACHINE_SETUP::SetDrillStatus()
{
    // A drill that is not installed runs as a simulated part; a machine built
    // without a drill part counts as one without a drill.
    bool wasSimulated = true;
    // A missing drill part shows up either as a null pointer or as an exception. Both leave
    // wasSimulated at true.
    try {
        if (NAuxSpindle* drill = machine->GetAuxSpindle())
            wasSimulated = drill->IsInSimulation();
    } catch (const NWException&) {
    }
    const bool installed = Ask("DRILL_STATUS", NCycleMessage::MSG_BUTTONS_YES_NO) == NCycleMessage::RES_YES;
    machine->GetMachineParts()->SetAuxSpindleInstalled(installed);
    // Equal values mean a change. Installed with a simulated drill so far is a newly fitted one,
    // and not installed with a real drill is a removed one. A fitted drill that was real already
    // gives true and false, and needs no reboot.
    if (installed == wasSimulated)
        MarkReboot();
}

// Stores a new password only after OK with a text in the field. A cancel leaves silently, while an
// empty text is reported to the operator.
void MACHINE_SETUP::EnterPassword()
{
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_OK_CANCEL;
    dialog.text = GetTranslatedText("PASSWORD_PROTECT").Str();
    dialog.stringValueA.SetVisible(true);
    dialog.stringValueA.SetValue(std::string());
    // The answer carries the password: the dialog record never logs it.
    dialog.SetSecret(true);
    SendCycleMessage(dialog);
    if (dialog.responseId.GetValue() != NCycleMessage::RES_OK)
        return;
    std::string password = dialog.stringValueA.GetValue();
    // The password is taken out of the dialog and its field emptied at once, so that from here on
    // only the local copy is left to overwrite.
    dialog.stringValueA.SetValue(std::string());
    if (password.empty()) {
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Empty technician password refused");
        ShowError("PASSWORD_EMPTY");
        return;
    }
    NUserManagement::GetInstance()->SetTechPassword(password);
    password.assign(password.size(), '\0');
}

void MACHINE_SETUP::SetMotorType()
{
    NMachineHardwareInterface* hardware = machine->GetHardwareInterface();
    const bool faulhaber = Ask("FAULHABER", NCycleMessage::MSG_BUTTONS_YES_NO) == NCycleMessage::RES_YES;
    // The question asks for one make of motor while the hardware setting names the other, so the
    // answer is inverted: Yes stores false.
    const bool usePortescap = !faulhaber;
    if (hardware->UsePortescap() != usePortescap) {
        hardware->SetUsePortescap(usePortescap);
        MarkReboot();
    }
}

void MACHINE_SETUP::SetProbeRes()
{
    NMachineHardwareInterface* hardware = machine->GetHardwareInterface();
    const bool highRes = Ask("HIGH_RES_PROBE", NCycleMessage::MSG_BUTTONS_YES_NO) == NCycleMessage::RES_YES;
    // The setting is written only when it differs, so confirming the present probe causes no
    // reboot. MACHINE_STARTUP reads it when it sets the probe ratio of the Z board.
    if (hardware->UseHighResProbe() != highRes) {
        hardware->SetUseHighResProbe(highRes);
        MarkReboot();
    }
}

} // namespace NEdgerCycleStates
