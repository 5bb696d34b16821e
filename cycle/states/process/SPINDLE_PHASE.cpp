/*
 * Runs one phase's motion profile on the main spindle and keeps the status, the vacuum and the
 * tool counters in step with it. ExecuteState drives the rest: it records the cycle type, then
 * SetupAndInitPVTProfile fills the coordinate system, sets the profile and initializes it, and
 * only after that is the profile started. The helpers share the inherited phase, status and
 * machine, and most of them rely on ExecuteState having ruled out a null phase. GetNextState leads
 * back to the phase selection whether or not the phase was cut.
 */
#include "cycle/states/process/SPINDLE_PHASE.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/process/ProcessSuccessors.h"
#include "machine/axis/NAxisPart.h"
#include "machine/core/NMachine.h"
#include "machine/counters/NCounters.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/prefs/NPreferences.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/param/NListParam.h"
#include "nutils/thread/NLog.h"
#include "tooling/NChuckStore.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"
#include "toolpath/phase/NCyclePhase.h"

#include <algorithm>
#include <iostream>

using namespace NUtils;

void NEdgerCycleStates::SPINDLE_PHASE_Language::DefineText()
{
    SetText("ERR_CUTOUT_DETECTED",
            "The effective radius of the lens blank is smaller than the max radius of the shape.");
}

namespace NEdgerCycleStates {

// The temporary language object loads the texts in its constructor; only its class ID is kept, for
// later lookups.
SPINDLE_PHASE::SPINDLE_PHASE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates)
    : NEdgerCycleProcessState(status, machine, processStates), NWLanguage(SPINDLE_PHASE_Language().GetClassID())
{
}

SPINDLE_PHASE::SPINDLE_PHASE(const SPINDLE_PHASE& other) = default;

std::unique_ptr<NEdgerCycleProcessState> SPINDLE_PHASE::Clone() const
{
    return std::unique_ptr<NEdgerCycleProcessState>(new SPINDLE_PHASE(*this));
}

// The command is marked as processed so that it is not taken up again by a later state; a null
// command is allowed.
NCycleState* SPINDLE_PHASE::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    return MakeSelectNextPhase(status, machine);
}

// A phase that need not run returns at once, so neither the vacuum, the cycle type nor the
// counters change for it.
void SPINDLE_PHASE::ExecuteState()
{
    if (phase == nullptr || !phase->NeedToExecute())
        return;

    const int type = NCyclePhase::FoldPhaseType(phase->GetPhaseType());
    NPreferences* preferences = machine->GetPreferences();
    NVacuum* vacuum = machine->GetVacuum();
    // Missing preferences or a missing vacuum end the loop before its first pass. There is no
    // break after a match: if a phase type is listed twice, both entries are applied in order and
    // the last one decides.
    for (unsigned i = 0; preferences != nullptr && vacuum != nullptr && i < preferences->VacuumPhases.GetItemCount();
         ++i) {
        const NListItem* item = preferences->VacuumPhases.GetListItem(static_cast<int>(i));
        if (item == nullptr || item->GetId() != type)
            continue;
        std::cout << "Turn on/off vacuum for phase " << type << std::endl;
        if (item->GetItem() == nullptr)
            continue;
        if (static_cast<NBoolParam*>(item->GetItem())->GetValue()) {
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Turning vacuum on if needed for phase %d",
                      type);
            if (vacuum->mCommandTurnOn != nullptr)
                vacuum->mCommandTurnOn->Do(true);
        } else {
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2,
                      "Turning vacuum off if needed for phase %d", type);
            if (vacuum->mCommandTurnOff != nullptr)
                vacuum->mCommandTurnOff->Do(true);
        }
    }

    const std::string name = phase->GetName();
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Spindle phase is %s", name.c_str());
    status->SetStateInfo(name);
    SetCycleType();
    // Has to precede the start command below, since it sets and initializes the profile that
    // command runs.
    SetupAndInitPVTProfile(0);

    NCounters* counters = machine->GetCounters();
    if (counters != nullptr)
        counters->StartSpindlePhase(phase->mLens, phase->mTool, name);

    NSpindle* spindle = machine->GetSpindle();
    // An exception from the profile skips the groove release and the closing counter calls, so
    // EndSpindlePhase is reached only after the profile has returned normally.
    spindle->GetMotionSystem()->mStartProfileCommand->Do(true);

    if (type == NCyclePhase::PHASE_GROOVING) {
        // The wheel sits in the groove it cut: turning C a little frees it.
        NAxisPart* c = machine->GetAxis_C();
        try {
            // Relative to where C really stands: from 90 the target is 91. The cut is finished by
            // now, so a turn that fails leads to a stop of C and the phase goes on to its
            // counters.
            c->GetTargetPosition().SetValue(c->GetActualPosition().GetValue() + kGrooveReleaseDegrees);
            c->GetMoveToCommand()->Do(true);
        } catch (...) {
            std::cout << "unable to rotate C 1 degree after grooving, issuing a stop to C axis and continuing"
                      << std::endl;
            c->GetStopCommand()->Do(true);
        }
    }

    if (counters != nullptr) {
        counters->AddCounterIfNeeded(phase->mTool);
        counters->EndSpindlePhase(phase->mLens, phase->mTool, name);
    }
}

// The cycle type goes by the folded phase type, the job-log flags by the raw one. That is why the
// partial variants are listed one by one for the flags. A type that matches none of the tests
// leaves the cycle type of an earlier phase in place.
void SPINDLE_PHASE::SetCycleType()
{
    const int type = NCyclePhase::FoldPhaseType(phase->GetPhaseType());
    if (type == NCyclePhase::PHASE_ROUGHING)
        status->cycleType.SetValue(2);
    if (type == NCyclePhase::PHASE_FINISHING)
        status->cycleType.SetValue(4);
    if (type == NCyclePhase::PHASE_DRY_POLISHING || type == NCyclePhase::PHASE_WET_POLISHING)
        status->cycleType.SetValue(6);
    if (type == NCyclePhase::PHASE_BACK_SAFETY_BEVELING || type == NCyclePhase::PHASE_FRONT_SAFETY_BEVELING)
        status->cycleType.SetValue(7);
    if (type == NCyclePhase::PHASE_GROOVING)
        status->cycleType.SetValue(5);

    // Flags are only raised here, never cleared, so they add up over the phases run on the same
    // status.
    auto& flags = status->jobLogFlags;
    SetPhaseFlag(NCyclePhase::PHASE_GROOVING, &flags[FLAG_GROOVE]);
    SetPhaseFlag(NCyclePhase::PHASE_PARTIAL_GROOVING, &flags[FLAG_GROOVE]);
    for (int polish : {NCyclePhase::PHASE_DRY_POLISHING, NCyclePhase::PHASE_PARTIAL_DRY_POLISHING,
                       NCyclePhase::PHASE_WET_POLISHING, NCyclePhase::PHASE_PARTIAL_WET_POLISHING})
        SetPhaseFlag(polish, &flags[FLAG_POLISH]);
    SetPhaseFlag(NCyclePhase::PHASE_FRONT_SAFETY_BEVELING, &flags[FLAG_FRONT_SB]);
    SetPhaseFlag(NCyclePhase::PHASE_PARTIAL_FRONT_SAFETY_BEVELING, &flags[FLAG_FRONT_SB]);
    SetPhaseFlag(NCyclePhase::PHASE_BACK_SAFETY_BEVELING, &flags[FLAG_BACK_SB]);
    SetPhaseFlag(NCyclePhase::PHASE_PARTIAL_BACK_SAFETY_BEVELING, &flags[FLAG_BACK_SB]);
}

void SPINDLE_PHASE::SetPhaseFlag(int type, std::string* flag)
{
    // Replaces the whole string with a single Y; without a match the flag keeps its content.
    if (flag != nullptr && phase != nullptr && type == phase->GetRawPhaseType())
        flag->assign(1, 'Y');
}

// Tells the coordinate system which blade cuts and how far the largest blade on the same assembly
// reaches. It runs before the profile is handed over.
void SPINDLE_PHASE::SetupCoordinateSystem()
{
    NSpindleCoordinateSystem& system = machine->GetSpindle()->GetSpindleCoordinateSystem();
    system.mPhaseType = phase->GetRawPhaseType();
    system.SetBladeRadius(phase->mBladeRadius);
    system.mMaximumBladeRadius = GetMaxBladeRadius();
    system.mBevelLens = phase->IsBevelLens();
    NChuckStore* chucks = machine->GetProcessData()->GetChuckStore(false);
    // Without a chuck store the system keeps the chuck and clamp set earlier.
    if (chucks != nullptr) {
        system.SetCurrentChuck(chucks->GetCurrentlyInstalledChuck(false));
        system.SetCurrentClamp(chucks->GetCurrentlyInstalledClamp(false));
    }
}

// Finds the assembly by comparing tool pointers, then takes the largest radius on it: tools of 40,
// 55 and 50 give 55, whichever of them cuts. No store or an empty one gives 0.
double SPINDLE_PHASE::GetMaxBladeRadius()
{
    NToolStore* store = machine->GetProcessData()->GetToolStore(false);
    if (store == nullptr || store->GetNumberOfTools() == 0)
        return 0.0;
    // The assembly that holds the phase's tool; without one, the last of the store.
    NToolAssembly* assembly = nullptr;
    for (unsigned i = 0; i < store->GetNumberOfTools(); ++i) {
        // Assigned on every pass so that it survives the loop; a null assembly skips both inner
        // loops.
        assembly = store->GetToolAssembly(i);
        bool holds = false;
        for (unsigned t = 0; assembly != nullptr && t < assembly->GetNumberOfTool(); ++t)
            holds = holds || assembly->GetTool(t) == phase->mTool;
        if (holds)
            break;
    }
    double radius = 0.0;
    for (unsigned t = 0; assembly != nullptr && t < assembly->GetNumberOfTool(); ++t)
        if (const NTool* tool = assembly->GetTool(t))
            radius = std::max(radius, tool->GetRadius());
    return radius;
}

void SPINDLE_PHASE::SetupAndInitPVTProfile(unsigned int)
{
    SetupCoordinateSystem();
    NSpindle* spindle = machine->GetSpindle();
    const bool roughing = NCyclePhase::FoldPhaseType(phase->GetPhaseType()) == NCyclePhase::PHASE_ROUGHING;
    // Written for every phase: the 0.0 clears an offset left by roughing, which would otherwise
    // shift the phases after it.
    spindle->GetSpindleCoordinateSystem().GetRoughZOffset().SetValue(
        roughing && status->roughingOffsetActive ? status->roughingOffset.load() : 0.0);
    spindle->SetPvtProfile(phase->GetPvtProfile(false));
    // The profile must be ready before the init command uses it.
    WaitForMotionProfileReady(spindle->GetMotionSystem());
    spindle->GetMotionSystem()->mInitProfileCommand->Do(true);

    const uint64_t expectedMs = machine->GetHardwareInterface()->GetMotionProfileExpectedDuration();
    // Whole seconds, rounded down: 12900 ms counts as 12.
    const int seconds = static_cast<int>(expectedMs / 1000);
    {
        auto lock = status->Lock();
        const int last = status->LastEstimate.GetValue();
        // The estimate only grows. With a total of 300, a last estimate of 40 and 55 seconds
        // expected, it becomes 315; a shorter phase leaves it as it is. The lock keeps the read
        // and the update together.
        if (last < seconds)
            status->SetEstimatedCycleTime(status->GetEstimatedCycleTime() + seconds - last);
    }
    spindle->UpdateExpectedPVTDuration(expectedMs);
}

} // namespace NEdgerCycleStates
