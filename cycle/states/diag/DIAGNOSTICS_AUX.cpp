/*
 * Runs the drill's engage and park tests as two cycle states built on the same helpers. Both
 * ExecuteState methods fetch the drill before any door or axis command, so a machine without one
 * throws with nothing moved. status->axesHomed then picks the path: on a homed machine the door
 * closes, the axes move if the drill has to change position, and the drill command follows;
 * otherwise a yes/no question decides whether the drill moves alone. GetNextState ends both tests
 * the same way through BackToDiagnostics.
 */
#include "cycle/states/diag/DIAGNOSTICS_AUX.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/part/NPartCommand.h"
#include "nutils/text/NWException.h"

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

constexpr const char* kHomeNumbers =
    "Min: %DBL_A% Min Time: %STR_A% Max: %DBL_B% Max Time: %STR_B% Avg: %DBL_C% Current: %DBL_D% Loop #: %INT_A%";

// The drill; a machine without one cannot run these tests.
NAuxSpindle* DrillOf(NMachine* machine, const NWLanguage& texts)
{
    NAuxSpindle* drill = machine->GetAuxSpindle();
    // The id is looked up in the texts of the calling state, so engage and park each report their
    // own wording.
    if (drill == nullptr)
        throw NWException(&texts, "ERR_NO_DRILL");
    return drill;
}

void MoveTo(NMachine* machine, NMultiAxisMotion::TARGET_POSITION position)
{
    NXzcAxes* xzc = machine->GetXzcAxes();
    // The move command takes no position of its own; the target must be set on the axes before it
    // runs.
    xzc->SetTargetPosition(position, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    xzc->GetMotionSystem()->mMoveToCommand->Do(true);
}

bool AskToMoveDrillAlone(NEdgerCycleState& state, const char* question)
{
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
    dialog.text = question;
    state.SendCycleMessage(dialog);
    // Any answer other than yes counts as a refusal, and the caller then returns without moving
    // anything.
    return dialog.responseId.GetValue() == NCycleMessage::RES_YES;
}

// Runs the drill command even when the drill reports it done already.
void RunAgain(NPartCommand* command)
{
    // Redo is allowed for this one call only: both the normal path and the catch block switch it
    // off again, so a failed drill move does not leave it on.
    command->AllowRedo(true);
    try {
        command->Do(true);
    } catch (...) {
        command->AllowRedo(false);
        throw;
    }
    command->AllowRedo(false);
}

NCycleState* BackToDiagnostics(NEdgerStateMaker& maker, NEdgerCycleStatus* status, NMachine* machine,
                               NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    return maker.DiagnosticsReady(status, machine);
}

} // namespace

void DIAGNOSTICS_ENGAGE_AUX_Language::DefineText()
{
    SetText("HOME_NUMBERS", kHomeNumbers);
    SetText("ERR_NO_DRILL", "This machine has no drill to engage.");
}

void DIAGNOSTICS_PARK_AUX_Language::DefineText()
{
    SetText("HOME_NUMBERS", kHomeNumbers);
    SetText("ERR_NO_DRILL", "This machine has no drill to park.");
}

DIAGNOSTICS_ENGAGE_AUX::DIAGNOSTICS_ENGAGE_AUX(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(DIAGNOSTICS_ENGAGE_AUX_Language().GetClassID())
{
}

void DIAGNOSTICS_ENGAGE_AUX::ExecuteState()
{
    NAuxSpindle* drill = DrillOf(machine, *this);
    NOperatorDoor* door = machine->GetOperatorDoor();
    if (status->axesHomed) {
        door->mCommandClose->Do(true);
        machine->ClearStopRequest();
        // A drill that is engaged already skips both moves. Otherwise the order matters: load
        // position first, then the drill position, and only then the engage.
        if (!drill->mIsEngaged.GetValue()) {
            MoveTo(machine, NMultiAxisMotion::TARGET_POSITION_LOAD);
            MoveTo(machine, NMultiAxisMotion::TARGET_POSITION_DRILL);
        }
        drill->mCommandEngage->Do(true);
        return;
    }
    if (!AskToMoveDrillAlone(*this, "Have not homed machine, do you want engage drill without moving axes?"))
        return;
    door->mCommandClose->Do(true);
    RunAgain(drill->mCommandEngage);
    // Reached only when the engage returned; an exception from RunAgain skips the opening.
    door->mCommandOpen->Do(true);
}

NCycleState* DIAGNOSTICS_ENGAGE_AUX::GetNextState(NCycleCommand* command)
{
    return BackToDiagnostics(Maker(), status, machine, command);
}

DIAGNOSTICS_PARK_AUX::DIAGNOSTICS_PARK_AUX(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(DIAGNOSTICS_PARK_AUX_Language().GetClassID())
{
}

void DIAGNOSTICS_PARK_AUX::ExecuteState()
{
    NAuxSpindle* drill = DrillOf(machine, *this);
    NOperatorDoor* door = machine->GetOperatorDoor();
    if (status->axesHomed) {
        door->mCommandClose->Do(true);
        machine->ClearStopRequest();
        // Only an engaged drill needs the axes at the drill position before it leaves; for one not
        // engaged the park command runs with the axes where they are.
        if (drill->mIsEngaged.GetValue())
            MoveTo(machine, NMultiAxisMotion::TARGET_POSITION_DRILL);
        drill->mCommandPark->Do(true);
        return;
    }
    if (!AskToMoveDrillAlone(*this, "Have not homed machine, do you want to park drill without moving axes?"))
        return;
    door->mCommandClose->Do(true);
    RunAgain(drill->mCommandPark);
}

NCycleState* DIAGNOSTICS_PARK_AUX::GetNextState(NCycleCommand* command)
{
    return BackToDiagnostics(Maker(), status, machine, command);
}

} // namespace NEdgerCycleStates
