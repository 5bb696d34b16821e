#include "cycle/states/NEdgerCycleProcessState.h"

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/counters/NCounters.h"
#include "machine/spindle/NSpindle.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "nutils/thread/NLog.h"
#include "toolpath/planner/NToolPath.h"

#include <filesystem>
#include <memory>

using namespace NUtils;

NEdgerCycleProcessState::NEdgerCycleProcessState(NEdgerCycleStatus* status, NMachine* machine,
                                                 ProcessQueue* processStates)
    : NEdgerCycleState(status, machine), processStates(processStates)
{
}

NEdgerCycleProcessState::NEdgerCycleProcessState(const NEdgerCycleProcessState& other) = default;

std::unique_ptr<NEdgerCycleProcessState> NEdgerCycleProcessState::Clone() const
{
    return nullptr;
}

void NEdgerCycleProcessState::ClearProcessStates()
{
    status->SetCycleRunning(false);
    if (processStates == nullptr)
        return;
    while (!processStates->empty())
        processStates->pop_back();
}

NEdgerCycleProcessState* NEdgerCycleProcessState::GetFutureNextState(int index)
{
    if (processStates == nullptr)
        return nullptr;
    if (index < 0)
        throw std::out_of_range("process state index below 0");
    return processStates->at(static_cast<size_t>(index)).get();
}

void NEdgerCycleProcessState::SendStopToMachine()
{
    machine->Stop();
}

bool NEdgerCycleProcessState::IsSpindleProfileRunning() const
{
    const NSpindle* spindle = machine->GetSpindle();
    if (spindle == nullptr)
        return false;
    const NMotionSystem* motion = spindle->GetMotionSystem();
    return motion != nullptr && motion->mStartProfileCommand != nullptr && motion->mStartProfileCommand->IsRunning();
}

void NEdgerCycleProcessState::BackOffFromLensIfCutting()
{
    if (GetStateID() != "SPINDLE_PHASE" || !IsSpindleProfileRunning())
        return;
    // The stop halts the axes where they are, with the blade in the lens:
    // X first backs off, then the machine stops.
    NAxisPart* x = machine->GetAxis_X();
    x->ClearStopForAllCommands();
    x->GetTargetPosition() = x->GetActualPosition().GetValue() + kSpindleStopBackOff;
    try {
        x->GetMoveToCommand()->Do(true);
    } catch (const std::exception& error) {
        // The machine stop that follows must still run.
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_ERR, "X did not back off: %s", error.what());
    }
}

void NEdgerCycleProcessState::EndActiveCalibration()
{
    if (!status->activeCalibration)
        return;
    // The calibration's test lens set its probing preferences for this run
    // only: the next production lens is probed as usual.
    try {
        status->activeCalibration->EndCalibrationProbing();
    } catch (const std::exception& error) {
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_ERR, "Calibration probing not reset: %s",
                  error.what());
    }
    status->activeCalibration.reset();
}

void NEdgerCycleProcessState::HandleExit()
{
    ClearProcessStates();
    if (status->activeCalibration) {
        try {
            status->activeCalibration->EndCalibrationProbing();
        } catch (const std::exception&) {
            // The application is ending; nothing is left to report to.
        }
    }
}

NCycleState* NEdgerCycleProcessState::HandleStop(bool force)
{
    // The machine-mode reaction re-enables the menu; its successor is not used.
    delete NEdgerCycleState::HandleStop(false);

    // The planner must not go on calculating (or keep a phase waiting) for a
    // run that is over.
    if (status->toolPath != nullptr)
        status->toolPath->Stop();
    BackOffFromLensIfCutting();
    machine->Stop();
    ClearProcessStates();
    machine->GetCounters()->CycleStopped();

    if (force) {
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Handle Stop and force Reset");
        status->resetRequired = true;
        ResetPartsInitFlags();
    }

    std::unique_ptr<NEdgerCycleState> followUp;
    if (status->activeCalibration) {
        // The run was a calibration's test cut: the calibration is cancelled
        // and the operator returns to where it was asked for.
        try {
            status->activeCalibration->CancelCalibration(messagePointer);
        } catch (const std::exception& error) {
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_ERR, "Calibration not cancelled: %s",
                      error.what());
        }
        EndActiveCalibration();
        if (status->calibrationTool.load() != nullptr)
            followUp.reset(Maker().MaterialSettingsReady(status, machine));
        else
            followUp.reset(Maker().CalibrationReady(status, machine));
    } else {
        followUp.reset(Maker().Ready(status, machine, true));
    }
    NEdgerCycleState* reset = Maker().Reset(status, machine, followUp.get());
    followUp.release();
    return reset;
}

NCycleState* NEdgerCycleProcessState::HandleError(std::string)
{
    if (status->tray != nullptr) {
        try {
            std::filesystem::create_directories(std::filesystem::path(kErrorTrayPath).parent_path());
            if (!status->tray->SaveToXml(kErrorTrayPath))
                NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_ERR, "Unable to save %s", kErrorTrayPath);
        } catch (const std::exception& error) {
            // The error that ended the run is what the operator must see; a
            // tray that cannot be kept is only logged.
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_ERR, "Unable to save %s: %s", kErrorTrayPath,
                      error.what());
        }
    }
    ClearProcessStates();
    // The wheel of a phase the error ended cut until then: its time is booked
    // as a stop's is.
    if (NCounters* counters = machine->GetCounters())
        counters->CycleStopped();
    // A calibration whose test cut failed is over: it does not wait for a
    // run that will not finish.
    EndActiveCalibration();
    EnableMenu();
    machine->Stop();
    return Maker().WaitForReset(status, machine, nullptr);
}

void NEdgerCycleProcessState::WaitForMotionProfileReady(NMotionSystem* system)
{
    NTechnosoftMultiAxisMotionProfile* runner = system != nullptr ? system->GetMotionProfile() : nullptr;
    if (runner == nullptr)
        return;
    for (unsigned long waited = 0;
         !runner->IsReady() && !runner->HasErrorFlag() && waited < kMotionReadyLimitMs; waited += kWaitSliceMs)
        Wait(kWaitSliceMs);
}
