/*
 * Turns a choice on the diagnostics page into a state that carries it out, then leads back to the
 * page. DIAGNOSTICS_READY reads the posted command and hands its part command to DIAGNOSTICS_RUN,
 * which either executes it or, when the machine's diagnostic table lists it, leaves the work to a
 * test state picked in GetNextState. DIAGNOSTICS_RUN_JOB is one of those: it gathers a job name in
 * ExecuteState and passes it on in GetNextState. Results move from ExecuteState to GetNextState
 * through members, so the two must run in that order on the same object.
 */
#include "cycle/states/diag/DIAGNOSTICS.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/states/diag/DIAGNOSTICS_AUX.h"
#include "cycle/states/diag/DIAGNOSTICS_HOME_REPEAT.h"
#include "cycle/states/diag/DIAGNOSTICS_LINEAR_PROBE_TEST.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "machine/core/NMachine.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/safety/NSafety.h"
#include "machine/part/NPartCommand.h"
#include "machine/tester/NPartTester.h"
#include "nutils/file/NFolder.h"
#include "nutils/param/NListParam.h"

#include <algorithm>
#include <memory>

using namespace NUtils;

namespace NEdgerCycleStates {

// ---------------------------------------------------------------- DIAGNOSTICS_READY

DIAGNOSTICS_READY::DIAGNOSTICS_READY(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(DIAGNOSTICS_READY_Language().GetClassID())
{
}

void DIAGNOSTICS_READY::ExecuteState()
{
    ShowScreen(SCREEN_DIAGNOSTIC);
    // The page offers the part tester's start again: a flick of its can-do
    // flag makes every observer read it afresh.
    if (NPartTester* tester = machine->GetPartTester())
        if (NPartCommand* start = tester->mCommandStartTest) {
            start->GetCanDoParam().SetValue(false, true);
            start->GetCanDoParam().SetValue(true, true);
        }
    // The stop request is cleared only while the machine is not running; otherwise it stays in
    // force.
    if (!machine->IsMachineRunning())
        machine->ClearStopRequest();

    // A soft-opened clamp that is not idle is in the middle of something the
    // technician must not interrupt with a plain open or close.
    NLensClamp* clamp = machine->GetLensClamp();
    if (clamp == nullptr)
        return;
    // Worked out afresh on each entry, so the commands are also released again: soft-open in a
    // state other than READY disables them, soft-open in READY or not soft-open enables them.
    const bool disabled = clamp->mIsSoftOpen.GetValue() && clamp->mCurrentState.GetValue() != "READY";
    for (NPartCommand* command : {clamp->mCommandClose, clamp->mCommandOpen})
        if (command != nullptr)
            command->GetDisabledParam().SetValue(disabled);
}

NCycleState* DIAGNOSTICS_READY::GetNextState(NCycleCommand* command)
{
    if (command->HasBeenProcessed())
        return nullptr;
    // The snapshot is taken before anything acts on the command, so that the code and the sequence
    // number used below belong to the same posting even if another arrives meanwhile.
    const NCycleCommand::Snapshot posted = command->Peek();
    // Screen navigation goes first; the codes below are looked at only when it yields no state.
    NCycleState* next = GetNextScreen(command);
    if (next == nullptr) {
        switch (posted.commandId) {
        case kMachineSetup:
            next = NEdgerModeStateMaker::Of(status).MachineSetup(status, machine, nullptr);
            break;
        case kReset:
            next = Maker().WaitForReset(status, machine, nullptr);
            break;
        // Any other code ends up here, and the part command decides rather than the number: with
        // one attached it is run, without one the state stays null.
        default: {
            // The part command posted with this command, read under the slot's lock.
            NPartCommand* chosen = nullptr;
            if (auto* edgerCommand = dynamic_cast<NEdgerCycleCommand*>(command)) {
                auto lock = command->Lock();
                // If number 7 was read above and 8 has been posted since, the numbers differ and
                // nothing is chosen, so the part command of 8 is not run in the name of 7.
                if (command->Peek().sequence == posted.sequence)
                    chosen = edgerCommand->GetPartCommand();
            }
            if (chosen != nullptr)
                next = new DIAGNOSTICS_RUN(status, machine, chosen);
            break;
        }
        }
    }
    // Passing the sequence number ties the acknowledgement to the command read above, not to one
    // posted since.
    command->SetHasBeenProcessed(posted.sequence);
    return next;
}

// ---------------------------------------------------------------- DIAGNOSTICS_RUN

void DIAGNOSTICS_RUN_Language::DefineText()
{
    SetText("DOOR", "Operator door needs to be closed to perform this command, press OK to close and run the command");
}

DIAGNOSTICS_RUN::DIAGNOSTICS_RUN(NEdgerCycleStatus* status, NMachine* machine, NPartCommand* partCommand)
    : NEdgerCycleState(status, machine), NWLanguage(DIAGNOSTICS_RUN_Language().GetClassID()),
      partCommand(partCommand)
{
}

// Zero doubles as "not in the table", so an entry with id 0 would be treated as an ordinary
// command and run.
int DIAGNOSTICS_RUN::TestIdOf(NPartCommand* command) const
{
    const auto& table = machine->GetDiagnosticOverrides();
    const auto found = table.find(command);
    return found == table.end() ? 0 : found->second;
}

bool DIAGNOSTICS_RUN::MayRunWithSafetyOff(NPartCommand* command) const
{
    // Commands are matched by pointer, so the list must hold the very object the page sent.
    const auto& allowed = machine->GetDoorFreeCommands();
    return std::find(allowed.begin(), allowed.end(), command) != allowed.end();
}

const char* DIAGNOSTICS_RUN::TestStateOf(int testId)
{
    switch (testId) {
    case NMachine::RUN_TEST_JOB:
        return "DIAGNOSTICS_RUN_JOB";
    case NMachine::HOME_REPEAT_C:
    case NMachine::HOME_REPEAT_Z:
    case NMachine::HOME_REPEAT_X:
        return "DIAGNOSTICS_HOME_REPEAT";
    case NMachine::DRILL_ENGAGE:
        return "DIAGNOSTICS_ENGAGE_AUX";
    case NMachine::DRILL_PARK:
        return "DIAGNOSTICS_PARK_AUX";
    case NMachine::PROBE_LINEAR_TEST:
        return "DIAGNOSTICS_LINEAR_PROBE_TEST";
    default:
        return "";
    }
}

void DIAGNOSTICS_RUN::ExecuteState()
{
    // Whatever a technician did by hand, production starts from a reset.
    status->resetRequired = true;
    DisableMenu();
    // The destructor gives the menu back on every way out, including the early returns and an
    // exception thrown by a command.
    struct MenuBack {
        DIAGNOSTICS_RUN& state;
        ~MenuBack() { state.EnableMenu(); }
    } menuBack{*this};

    // Commands with a test id are left to GetNextState, which looks the id up again and creates
    // the state for the sequence.
    if (partCommand == nullptr || TestIdOf(partCommand) != 0)
        return;

    NSafety* safety = machine->GetSafety();
    // The question appears only if the command needs the circuit, the machine has one and its 24 V
    // is missing. In all other cases the command runs straight away.
    if (!MayRunWithSafetyOff(partCommand) && safety != nullptr && !safety->m24vOk.GetValue()) {
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_INPUT;
        dialog.buttons = NCycleMessage::MSG_BUTTONS_OK_CANCEL;
        dialog.text = GetTranslatedText("DOOR").Str();
        SendCycleMessage(dialog);
        // The chosen command is not run after a Cancel, yet the reset requirement set at the top
        // remains.
        if (dialog.responseId.GetValue() == NCycleMessage::RES_CANCEL)
            return;
        if (NOperatorDoor* door = machine->GetOperatorDoor())
            door->mCommandClose->Do(true);
        // The door has been told to close before the circuit is switched on, and the command
        // follows last.
        safety->mCommandTurnAllOn->Do(true);
    }
    partCommand->Do(true);
}

NCycleState* DIAGNOSTICS_RUN::GetNextState(NCycleCommand* command)
{
    // DIAGNOSTICS_READY reacts to any command not yet processed, so one left open here would be
    // picked up again on return.
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    const int testId = partCommand != nullptr ? TestIdOf(partCommand) : 0;
    if (testId == NMachine::RUN_TEST_JOB)
        return new DIAGNOSTICS_RUN_JOB(status, machine);
    if (testId == NMachine::DRILL_ENGAGE)
        return new DIAGNOSTICS_ENGAGE_AUX(status, machine);
    if (testId == NMachine::DRILL_PARK)
        return new DIAGNOSTICS_PARK_AUX(status, machine);
    // The three repeat tests share one state class; the axis handed over is what sets them apart.
    if (testId == NMachine::HOME_REPEAT_C)
        return new DIAGNOSTICS_HOME_REPEAT(status, machine, machine->GetAxis_C());
    if (testId == NMachine::HOME_REPEAT_Z)
        return new DIAGNOSTICS_HOME_REPEAT(status, machine, machine->GetAxis_Z());
    if (testId == NMachine::HOME_REPEAT_X)
        return new DIAGNOSTICS_HOME_REPEAT(status, machine, machine->GetAxis_X());
    if (testId == NMachine::PROBE_LINEAR_TEST)
        return new DIAGNOSTICS_LINEAR_PROBE_TEST(status, machine);
    // Catches ids in the table that have no state above, and passes on the name TestStateOf finds
    // for them.
    if (testId != 0)
        return new STATE_NOT_AVAILABLE(status, machine, TestStateOf(testId));
    return Maker().DiagnosticsReady(status, machine);
}

// ---------------------------------------------------------------- DIAGNOSTICS_RUN_JOB

DIAGNOSTICS_RUN_JOB::DIAGNOSTICS_RUN_JOB(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(DIAGNOSTICS_RUN_JOB_Language().GetClassID())
{
}

void DIAGNOSTICS_RUN_JOB::ExecuteState()
{
    NCycleMessage dialog;
    NFolder folder(kJobFolder);
    for (const std::string& file : folder.GetFileList(false)) {
        // Entries without ".job" are skipped. The rest are cut at its first occurrence and then
        // stripped of any folder: "jobs/A12.job" becomes "jobs/A12" and then "A12".
        const size_t end = file.find(".job");
        if (end == std::string::npos)
            continue;
        std::string name = file.substr(0, end);
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        // Ids count up from 1 in list order. The first entry is preselected, so OK without a
        // choice takes that job.
        const int id = static_cast<int>(dialog.listValueA.GetItemCount()) + 1;
        dialog.listValueA.AddItem(std::make_unique<NListItem>(name, "", id, true, nullptr));
        if (id == 1)
            dialog.listValueA.GoToID(id);
    }
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_OK_CANCEL;
    dialog.text = "Select Job to Run and press OK";
    SendCycleMessage(dialog);

    // Cleared before the answer is examined, so that a Cancel or a missing selection cannot leave
    // the job of an earlier run in place.
    jobName.clear();
    if (dialog.responseId.GetValue() == NCycleMessage::RES_CANCEL)
        return;
    NListItem* current = dialog.listValueA.GetListItem(-1);
    if (current != nullptr)
        jobName = current->GetLabel();
}

NCycleState* DIAGNOSTICS_RUN_JOB::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // An empty name stands for "nothing picked" and leads back to the diagnostics page instead of
    // the download.
    if (jobName.empty())
        return Maker().DiagnosticsReady(status, machine);
    return NEdgerModeStateMaker::Of(status).DownloadJob(status, machine, jobName, true);
}

} // namespace NEdgerCycleStates
