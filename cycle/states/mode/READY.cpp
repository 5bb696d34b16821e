#include "cycle/states/mode/READY.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/thread/NLog.h"

#include "job/tray/NTray.h"
#include "nutils/text/NWException.h"

#include <optional>

void NEdgerCycleStates::READY_Language::DefineText()
{
    SetText("NO_JOB_TO_EDGE", "No job is loaded to edge: download a job first.");
}

namespace NEdgerCycleStates {

READY::READY(NEdgerCycleStatus* status, NMachine* machine, bool showProduction)
    : NEdgerCycleState(status, machine), NWLanguage(READY_Language().GetClassID()), showProduction(showProduction)
{
}

void READY::ExecuteState()
{
    if (showProduction) {
        ShowScreen(SCREEN_PRODUCTION);
        if (!IsMachineReady())
            restartNeeded = true;
    }
    if (!IsMachineReady())
        return;
    status->SetEstimatedCycleTime(0);
    machine->GetSpindle()->GetSpindleCoordinateSystem().ClearCalibrationZOffset();
    status->SetShowPauseButton(true);
    WaitForPartsToStop();
}

NCycleState* READY::GetNextState(NCycleCommand* command)
{
    if (restartNeeded)
        return Maker().MachineStartup(status, machine, nullptr);
    // The I/O daemon switched the outputs off while it took the application
    // for gone: the machine is not ready, whatever the daemon reads now. The
    // operator is told why, and the machine waits for a reset.
    if (NMachineParts* parts = machine->GetMachineParts())
        if (std::optional<NUtils::NWException> off = parts->GetDaemonWatch().OutputsSwitchedOff())
            throw *off;
    if (command->HasBeenProcessed())
        return nullptr;

    // The command is read once and taken only if no later post replaced it.
    const NCycleCommand::Snapshot posted = command->Peek();
    NCycleState* next = ChooseNext(command);
    if (next != nullptr && next->GetStateID() == "READY") {
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Suppress state change back to ready from ready");
        delete next;
        next = nullptr;
    }
    command->SetHasBeenProcessed(posted.sequence);
    if (next == nullptr && startRefused)
        throw NUtils::NWException(this, "NO_JOB_TO_EDGE");
    return next;
}

NCycleState* READY::HandleError(std::string errorText)
{
    // A refused start changes nothing on the machine: no reset is needed.
    if (!startRefused)
        return NEdgerCycleState::HandleError(errorText);
    startRefused = false;
    EnableMenu();
    return Maker().Ready(status, machine, true);
}

NCycleState* READY::ChooseNext(NCycleCommand* command)
{
    const NCycleCommand::Snapshot posted = command->Peek();
    if (posted.commandId == kMachineSetup)
        return NEdgerModeStateMaker::Of(status).MachineSetup(status, machine, nullptr);
    if (NCycleState* screen = GetNextScreen(command))
        return screen;
    if (!status->resetDone || status->resetRequired)
        return Maker().WaitForReset(status, machine, nullptr);
    switch (posted.commandId) {
    case kDownloadJob:
        return NEdgerModeStateMaker::Of(status).DownloadJob(status, machine, posted.stringParameterA, false);
    case kStartProcess:
        if (status->tray != nullptr && !status->tray->JobDataReady.GetValue()) {
            startRefused = true;
            return nullptr;
        }
        status->cyclesCompleted = 0;
        return NEdgerModeStateMaker::Of(status).PrepareProcess(status, machine);
    case kReset:
        return Maker().WaitForReset(status, machine, nullptr);
    default:
        // Every other code is consumed without effect.
        return nullptr;
    }
}

NCycleState* READY::HandleStop(bool)
{
    return Maker().Ready(status, machine, true);
}

} // namespace NEdgerCycleStates
