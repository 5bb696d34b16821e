/*
 * Ties the general cycle engine to the edger: it supplies the first state, the command slot and
 * the edger's choices after a failure.
 */
#include "cycle/engine/NEdgerCycle.h"

#include "cycle/states/NEdgerCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "machine/core/NMachine.h"

#include <cstdio>

// The state maker must already be set, or GetStateMaker throws here. CommandHolder is the first
// base, so edgerCommand exists when NCycle receives it.
NEdgerCycle::NEdgerCycle(NEdgerCycleStatus* status, NMachine* machine)
    : NCycle(status->GetStateMaker().MachineStartup(status, machine, nullptr), status, edgerCommand.get(), kName),
      status(status),
      machine(machine)
{
}

NEdgerCycle::~NEdgerCycle()
{
    // Ends the thread while this class's members and overrides still exist, since the cycle thread
    // may call them.
    EndThread();
}

NCycleCommand::Ticket NEdgerCycle::SendPartCommand(NPartCommand* partCommand, bool wait)
{
    if (IsDisplayingMessage()) {
        std::printf("Ignore cycle command because currently displaying message\n");
        std::fflush(stdout);
        return edgerCommand->Refuse(NEdgerCycleCommand::kExecutePartCommand);
    }
    return edgerCommand->PostPartCommand(partCommand, wait, [this] { return IsTerminated(); });
}

NCycleState* NEdgerCycle::CreateToolChangeState(NCycleState*)
{
    return status->GetStateMaker().MaterialSettingsReady(status, machine);
}

NUtils::NStringParam* NEdgerCycle::GetSerialNumberForBackup()
{
    // Called on the cycle thread while the failing state is still current.
    NCycleState* failing = CurrentState();
    NMachine* failingMachine = failing != nullptr ? failing->GetMachinePointer() : nullptr;
    return failingMachine != nullptr ? failingMachine->GetSerialNumber() : nullptr;
}
