/*
 * Stops the machine and the tool path, then works out from the setup check, the reboot flag and
 * the load position whether the operator must be asked before work goes on. ExecuteState leaves
 * its result in dialog.responseId and atLoad, and GetNextState reads both, so it has to run
 * second. The follow-up state is handed to one successor or deleted.
 */
#include "cycle/states/mode/WAIT_FOR_RESET.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/states/mode/NMachinePower.h"
#include "cycle/states/mode/RESET.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "machine/io/clamp/NLensClamp.h"
#include "nutils/thread/NThread.h"
#include "toolpath/planner/NToolPath.h"

#include <cstdio>

using namespace NUtils;

namespace NEdgerCycleStates {

void WAIT_FOR_RESET_Language::DefineText()
{
    SetText("RESET_OR_DIAGNOSTICS", "Press OK to reset the machine.\r\nPress Cancel for Diagnostics.");
    SetText("MACHINE_SETUP_INVALID", "One or more of the machine setup files are invalid.");
    SetText("CRITICAL_ERROR", "Machine had a critical error and or configuration change that requires a restart to "
                              "continue. Press OK to restart");
}

WAIT_FOR_RESET::WAIT_FOR_RESET(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp)
    : NEdgerCycleState(status, machine), NWLanguage(WAIT_FOR_RESET_Language().GetClassID()), followUpState(followUp)
{
}

WAIT_FOR_RESET::~WAIT_FOR_RESET()
{
    // Still set only if GetNextState never ran, since that method clears the pointer; deleting
    // null does nothing.
    delete followUpState;
}

void WAIT_FOR_RESET::Show(int type, int buttons, const std::string& text)
{
    dialog.type = type;
    dialog.buttons = buttons;
    dialog.text = text;
    // Cleared before sending, so an answer to an earlier message cannot pass for the reply to this
    // one.
    dialog.responseId = NCycleMessage::RES_NONE;
    SendCycleMessage(dialog);
}

bool WAIT_FOR_RESET::IsAtLoad()
{
    return RESET::IsMachineAtLoad(machine);
}

void WAIT_FOR_RESET::ExecuteState()
{
    if (!status->startupDone)
        return;
    machine->Stop();
    if (status->toolPath != nullptr)
        status->toolPath->Stop();

    // With an invalid setup atLoad keeps its initial false and GetNextState refuses the reset even
    // on OK, so the way leads to diagnostics.
    if (!machine->IsMachineSetupValid()) {
        Show(NCycleMessage::MSG_TYPE_ERROR, NCycleMessage::MSG_BUTTONS_OK, GetText("MACHINE_SETUP_INVALID").GetUTF8());
        return;
    }

    NMachineParts* parts = machine->GetMachineParts();
    if (parts != nullptr && parts->DoesMachineNeedToReboot()) {
        Show(NCycleMessage::MSG_TYPE_ERROR, NCycleMessage::MSG_BUTTONS_OK_CANCEL, GetText("CRITICAL_ERROR").GetUTF8());
        if (dialog.responseId.GetValue() == NCycleMessage::RES_OK)
            NMachinePower::PowerOff(machine->IsHostSimulated());
    }

    // In simulation, once a reset has been done, the OK is filled in without asking and
    // GetNextState goes to RESET.
    if (status->resetDone && machine->InSimulation()) {
        std::printf("Skip sending message\n");
        std::fflush(stdout);
        dialog.responseId = NCycleMessage::RES_OK;
        return;
    }

    std::printf("send Resest or Diagnostics Message \n");
    std::fflush(stdout);
    dialog.image.Load(kResetPicture);
    atLoad = IsAtLoad();
    // The operator's own request forces the question even at load. The flag is cleared below so
    // that it counts once.
    if (status->operatorResetRequest)
        atLoad = false;
    status->operatorResetRequest = false;
    NLensClamp* clamp = machine->GetLensClamp();
    if (clamp != nullptr && clamp->mCurrentState.GetValue() == "OFF")
        atLoad = false;
    if (atLoad) {
        status->resetRequired = false;
        status->resetDone = true;
    } else {
        Show(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK_CANCEL,
             GetText("RESET_OR_DIAGNOSTICS").GetUTF8());
    }
    NThread::ResetStartTick();
}

NCycleState* WAIT_FOR_RESET::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // The member is emptied first, so the destructor cannot delete a state that a successor now
    // holds. From here on each path must pass followUp on or delete it.
    NEdgerCycleState* followUp = followUpState;
    followUpState = nullptr;

    if (!status->startupDone) {
        // Start-up first, then this question again with the same follow-up.
        NEdgerCycleState* again = Maker().WaitForReset(status, machine, followUp);
        return Maker().MachineStartup(status, machine, again);
    }
    if (dialog.responseId.GetValue() == NCycleMessage::RES_OK && machine->IsMachineSetupValid())
        return Maker().Reset(status, machine, followUp);
    // At load with nothing running the machine counts as reset without
    // moving: a request that waited for the reset (a calibration) is served
    // now, as RESET would have served it, rather than dropped.
    if (atLoad && followUp != nullptr)
        return followUp;
    // At load this pointer is already null, so a state is deleted here only on the way to
    // diagnostics.
    delete followUp;
    if (atLoad)
        return Maker().Ready(status, machine, false);
    return Maker().DiagnosticsReady(status, machine);
}

} // namespace NEdgerCycleStates
