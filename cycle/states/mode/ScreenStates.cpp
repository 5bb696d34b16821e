/*
 * Implements three states that show a screen and then wait for the next command. CYCLE_READY and
 * MATERIAL_SETTINGS_READY share NextScreenOnly, which reacts to screen commands alone.
 * MAINTENANCE_READY can also run one part command on entry, and its own table starts the cleaning
 * states. Commands are marked as processed by the sequence number read at the start.
 */
#include "cycle/states/mode/ScreenStates.h"

#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "machine/part/NPartCommand.h"

namespace NEdgerCycleStates {

namespace {

// A screen state's table: the screen commands, every other code consumed.
NCycleState* NextScreenOnly(NEdgerCycleState& state, NCycleCommand* command)
{
    if (command->HasBeenProcessed())
        return nullptr;
    // Read before the choice is made: if command 8 is posted while 7 is being handled, marking 7
    // does not consume 8.
    const uint64_t sequence = command->Peek().sequence;
    NCycleState* next = state.GetNextScreen(command);
    command->SetHasBeenProcessed(sequence);
    return next;
}

} // namespace

CYCLE_READY::CYCLE_READY(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(CYCLE_READY_Language().GetClassID())
{
}

void CYCLE_READY::ExecuteState()
{
    ShowScreen(SCREEN_CYCLE_READY);
}

NCycleState* CYCLE_READY::GetNextState(NCycleCommand* command)
{
    return NextScreenOnly(*this, command);
}

MATERIAL_SETTINGS_READY::MATERIAL_SETTINGS_READY(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(MATERIAL_SETTINGS_READY_Language().GetClassID())
{
}

void MATERIAL_SETTINGS_READY::ExecuteState()
{
    ShowScreen(SCREEN_TOOL);
    // Entering this screen drops the tool selected for calibration.
    status->calibrationTool = nullptr;
}

NCycleState* MATERIAL_SETTINGS_READY::GetNextState(NCycleCommand* command)
{
    return NextScreenOnly(*this, command);
}

MAINTENANCE_READY::MAINTENANCE_READY(NEdgerCycleStatus* status, NMachine* machine, NPartCommand* partCommand)
    : NEdgerCycleState(status, machine), NWLanguage(MAINTENANCE_READY_Language().GetClassID()),
      partCommand(partCommand)
{
}

// Without a part command only the screen is shown. With one, the menu stays disabled until the
// command has finished.
void MAINTENANCE_READY::ExecuteState()
{
    ShowScreen(SCREEN_CLEANING);
    if (partCommand == nullptr)
        return;
    DisableMenu();
    partCommand->Do(true);
    EnableMenu();
}

NCycleState* MAINTENANCE_READY::GetNextState(NCycleCommand* command)
{
    if (command->HasBeenProcessed())
        return nullptr;
    const NCycleCommand::Snapshot posted = command->Peek();
    NEdgerModeStateMaker& others = NEdgerModeStateMaker::Of(status);
    NCycleState* next = nullptr;
    switch (posted.commandId) {
    case kReset:
        // Left for WAIT_FOR_RESET to take.
        return Maker().WaitForReset(status, machine, nullptr);
    // When a reset is required, the cleaning state is handed to RESET as its follow-up, which owns
    // it and passes it on once the reset is through.
    case kCleanPolishWheel:
        if (status->resetRequired)
            next = Maker().Reset(status, machine, others.CleanPolishWheel(status, machine));
        else
            next = others.CleanPolishWheel(status, machine);
        break;
    case kCleanMoveBevel:
        next = others.CleanMoveBevel(status, machine);
        break;
    case kCleanMoveSize:
        next = others.CleanMoveSize(status, machine);
        break;
    case kCleanMoveHome:
        next = others.CleanMoveHome(status, machine);
        break;
    case kExecutePartCommand: {
        // The part command posted with this code, read under the slot's lock.
        NPartCommand* posted11 = nullptr;
        if (auto* edgerCommand = dynamic_cast<NEdgerCycleCommand*>(command)) {
            auto lock = command->Lock();
            // If a newer command has replaced this one, its part command must not run under the
            // old code: the pointer stays null and the new MAINTENANCE_READY only shows its
            // screen.
            if (command->Peek().sequence == posted.sequence)
                posted11 = edgerCommand->GetPartCommand();
        }
        next = Maker().MaintenanceReady(status, machine, posted11);
        break;
    }
    default:
        next = GetNextScreen(command);
        break;
    }
    command->SetHasBeenProcessed(posted.sequence);
    return next;
}

} // namespace NEdgerCycleStates
