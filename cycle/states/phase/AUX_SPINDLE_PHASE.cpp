/*
 * Brings the axes and the auxiliary spindle into place, runs a phase's motion profile and parks
 * the spindle again, for drilled features and for grooves. The base class fixes the order of
 * pre-phase tasks, cut and post-phase tasks, and the derived classes fill in the approach and the
 * cut. Targets are set first and a move command then runs them. The tool type in the coordinate
 * system must be set before the engage sequence reads it. Tool path angles are in radians, while
 * the targets take degrees.
 */
#include "cycle/states/phase/AUX_SPINDLE_PHASE.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/StateSupport.h"
#include "cycle/states/process/ProcessSuccessors.h"
#include "drive/profile/NCoordinateSystem.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/counters/NCounters.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/part/NPartCommand.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "tooling/NChuckStore.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "toolpath/phase/NCyclePhase.h"

#include <cmath>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// The job-log columns these phases mark.
constexpr size_t kDrillFlag = 3;
constexpr size_t kAuxGrooveFlag = 9;

NMultiAxisMotion::SPEED_PROFILE Speed(int profile) { return static_cast<NMultiAxisMotion::SPEED_PROFILE>(profile); }

// Accepts null, so a missing previous phase or a queued state without a phase simply counts as not
// drilling. The type is folded first, so each type that folds to PHASE_DRILLING counts.
bool IsDrillPhase(const NCyclePhase* phase)
{
    return phase != nullptr && NCyclePhase::FoldPhaseType(phase->GetPhaseType()) == NCyclePhase::PHASE_DRILLING;
}

} // namespace

AUX_SPINDLE_PHASE::AUX_SPINDLE_PHASE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates)
    : NEdgerCycleProcessState(status, machine, processStates)
{
}

void AUX_SPINDLE_PHASE::ExecuteState()
{
    if (phase == nullptr || !phase->NeedToExecute())
        return;
    // Set before the first command, so the mark stands even when a later step throws.
    status->auxSpindleUsed = true;
    ExecutePrePhaseTasks();
    Execute();
    ExecutePostPhaseTasks();
}

NCycleState* AUX_SPINDLE_PHASE::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    return MakeSelectNextPhase(status, machine);
}

// Returns a reference so that callers need no null test. A machine without an auxiliary spindle
// ends in the same exception as an unknown tool type.
NAuxSpindle& AUX_SPINDLE_PHASE::Drill() const
{
    NAuxSpindle* drill = machine->GetAuxSpindle();
    if (drill == nullptr)
        throw NWException("ERROR_AUX_NOT_DRILL_OR_GROOVE");
    return *drill;
}

// The position is cast to the axes' own enum, which lets callers pass plain numbers such as 4 and
// 5. Two calls in a row make a path by way of the first position, so their order matters.
void AUX_SPINDLE_PHASE::MoveXzcTo(int position, int speedProfile)
{
    NXzcAxes* xzc = machine->GetXzcAxes();
    xzc->SetTargetPosition(static_cast<NMultiAxisMotion::TARGET_POSITION>(position), Speed(speedProfile));
    xzc->GetMotionSystem()->mMoveToCommand->Do(true);
}

void AUX_SPINDLE_PHASE::MoveDrill() { Drill().GetMotionSystem()->mMoveToCommand->Do(true); }

// The tool type is written in any case. Without a tool on the phase the blade radius and reference
// Z stay as they were, and without a chuck store so do the chuck and clamp.
void AUX_SPINDLE_PHASE::SetUpDrillCoordinates(unsigned toolType)
{
    NCoordinateSystem* system = Drill().GetCoordinateSystem();
    system->SetToolType(toolType);
    if (phase->mTool != nullptr) {
        system->SetBladeRadius(phase->mTool->GetRadius());
        system->SetBladeRefZ(phase->mTool->GetZ());
    }
    NChuckStore* chucks = machine->GetProcessData()->GetChuckStore();
    if (chucks != nullptr) {
        system->SetCurrentChuck(chucks->GetCurrentlyInstalledChuck(false));
        system->SetCurrentClamp(chucks->GetCurrentlyInstalledClamp(false));
    }
}

// Hands the profile over, waits until it is ready, initialises it and only then starts it. The
// expected duration is read between init and start, so the estimate is corrected before the cut
// begins. The axes must already stand at the first path point.
void AUX_SPINDLE_PHASE::RunDrillProfile()
{
    NAuxSpindle& drill = Drill();
    drill.SetPvtProfile(phase->GetPvtProfile(false));
    WaitForMotionProfileReady(drill.GetMotionSystem());
    drill.GetMotionSystem()->mInitProfileCommand->Do(true);
    const uint64_t expectedMs = machine->GetHardwareInterface()->GetMotionProfileExpectedDuration();
    const int seconds = static_cast<int>(expectedMs / 1000);
    const int lastEstimate = status->LastEstimate.GetValue();
    // The estimate is only ever raised here. With a last estimate of 40 and a profile of 52900 ms,
    // seconds is 52 and the cycle time grows by 12; a profile of 30000 ms changes nothing. The
    // division above drops the part second.
    if (lastEstimate < seconds)
        status->SetEstimatedCycleTime(status->GetEstimatedCycleTime() + seconds - lastEstimate);
    drill.UpdateExpectedPVTDuration(expectedMs);
    drill.GetMotionSystem()->mStartProfileCommand->Do(true);
}

void AUX_SPINDLE_PHASE::StartCounters()
{
    // Set even when the machine has no counters, so that EndCounters pairs with it either way. The
    // drill and groove phases call this twice, in the pre-phase tasks and again right before the
    // profile.
    countersRunning = true;
    if (NCounters* counters = machine->GetCounters())
        counters->StartSpindlePhase(phase->mLens, phase->mTool, phase->GetName());
}

void AUX_SPINDLE_PHASE::EndCounters()
{
    // The phase's time is booked once: the end of the profile and the
    // post-phase tasks both end the counters, and the counters would book
    // the time since the start twice.
    if (!countersRunning)
        return;
    countersRunning = false;
    if (NCounters* counters = machine->GetCounters())
        counters->EndSpindlePhase(phase->mLens, phase->mTool, phase->GetName());
}

void AUX_SPINDLE_PHASE::RaiseUnknownToolType() const { throw NWException("ERROR_AUX_NOT_DRILL_OR_GROOVE"); }

void AUX_SPINDLE_PHASE::ExecutePrePhaseTasks()
{
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Engage and prepare aux spindle");
    NAuxSpindle& drill = Drill();
    // An engaged spindle is taken as ready: the approach moves and the turn-on are skipped, and
    // the tool type is not looked at.
    if (drill.mIsEngaged.GetValue()) {
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Skip engage procedure as its already engaged");
    } else {
        // The type comes from SetUpDrillCoordinates, which the derived classes call first. An
        // unknown type throws before the spindle is engaged or turned on.
        const unsigned toolType = drill.GetCoordinateSystem()->GetToolType();
        if (toolType == kToolTypeDrill) {
            MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_SAFE, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
            MoveXzcTo(4, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        } else if (toolType == kToolTypeGroove) {
            MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_LOAD, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
            MoveXzcTo(5, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        } else {
            RaiseUnknownToolType();
        }
        // Engaged only after the approach moves for its tool type, and turned on after that.
        drill.mCommandEngage->Do(true);
        drill.mCommandTurnOn->Do(true);
    }
    StartCounters();
}

void AUX_SPINDLE_PHASE::ExecutePostPhaseTasks()
{
    // Ended before the park, so the park moves do not count as tool time.
    EndCounters();
    // A groove, another kind of phase or an empty queue leads to the park.
    // DRILL_PHASE::FollowsDrillPhase is the counterpart of this test and looks back at the
    // previous phase. The two have to agree, because a phase that follows a drill phase skips the
    // engage.
    if (processStates != nullptr && !processStates->empty() && IsDrillPhase(processStates->front()->GetPhase())) {
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Keeping drill engaged for next feature");
        return;
    }
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Stop and park aux spindle.");
    NAuxSpindle& drill = Drill();
    const unsigned toolType = drill.GetCoordinateSystem()->GetToolType();
    if (toolType == kToolTypeDrill) {
        // The engage path in reverse: back to position 4, park and turn off there, and only then
        // on to the safe position.
        MoveXzcTo(4, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        drill.mCommandPark->Do(true);
        drill.mCommandTurnOff->Do(true);
        MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_SAFE, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    } else if (toolType == kToolTypeGroove) {
        // Z leaves the groove first, then C comes into one turn, then the rest.
        NXzcAxes* xzc = machine->GetXzcAxes();
        // One call sets the XZC targets together. The single Z command below uses its share of
        // them, and the joint move later brings the other axes to theirs.
        xzc->SetTargetPosition(static_cast<NMultiAxisMotion::TARGET_POSITION>(5),
                               NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        machine->GetAxis_Z()->GetMoveToCommand()->Do(true);
        machine->GetAxis_C()->GetModuloCommand()->Do(true);
        xzc->GetMotionSystem()->mMoveToCommand->Do(true);
        drill.mCommandPark->Do(true);
        drill.mCommandTurnOff->Do(true);
        // Leaves by way of the load position, the same way the groove approach came in.
        MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_LOAD, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_SAFE, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    } else {
        RaiseUnknownToolType();
    }
}

// ---------------------------------------------------------------- drill

bool DRILL_PHASE::FollowsDrillPhase() const { return IsDrillPhase(phase->GetPreviousPhase()); }

void DRILL_PHASE::ExecutePrePhaseTasks()
{
    if (FollowsDrillPhase()) {
        // The drill stayed engaged and turning after the previous feature.
        StartCounters();
        return;
    }
    // Has to come before the base class call, whose approach moves are chosen by the tool type set
    // here.
    SetUpDrillCoordinates(kToolTypeDrill);
    AUX_SPINDLE_PHASE::ExecutePrePhaseTasks();
}

void DRILL_PHASE::Execute()
{
    status->cycleType.SetValue(kCycleTypeDrilling);
    status->jobLogFlags[kDrillFlag] = "Y";
    NAuxSpindle& drill = Drill();
    const NToolPathPoint first = phase->GetToolPathPoint(0);
    // C gets its target and moves first; X, Z and B receive theirs afterwards in
    // MoveToFirstPosition.
    drill.SetCTargetPosition(first.GetC() * kDegreesPerRadian, NMultiAxisMotion::SPEED_PROFILE_STANDARD_4);
    machine->GetAxis_C()->GetModuloCommand()->Do(true);
    MoveDrill();
    MoveToFirstPosition();
    // Called again here, after the approach moves and directly ahead of the profile.
    StartCounters();
    RunDrillProfile();
    EndCounters();
}

// Compares the tilt at the end of the previous drill feature with the tilt at the start of this
// one. From 0.10 to 0.35 rad is about 14.3 degrees, above the limit of 10, so the move is staged;
// from 0.10 to 0.20 rad is about 5.7 degrees and takes one move. A missing or non-drilling
// previous phase, or an empty path, also means one move.
bool DRILL_PHASE::ShouldMoveInStages() const
{
    NCyclePhase* previous = phase->GetPreviousPhase();
    if (!IsDrillPhase(previous) || previous->GetToolPath()->empty() || phase->GetToolPath()->empty())
        return false;
    const double lastB = previous->GetToolPath()->back().GetB() * kDegreesPerRadian;
    const double firstB = phase->GetToolPathPoint(0).GetB() * kDegreesPerRadian;
    return std::fabs(lastB - firstB) > kStagedTiltChange;
}

void DRILL_PHASE::MoveToFirstPosition()
{
    if (ShouldMoveInStages()) {
        MoveToInStages();
        return;
    }
    const NToolPathPoint q = phase->GetToolPathPoint(0);
    Drill().SetTargetPosition(q.GetX(), q.GetZ(), q.GetB() * kDegreesPerRadian, q.GetC() * kDegreesPerRadian,
                              NMultiAxisMotion::SPEED_PROFILE_STANDARD, q.GetXRotationOffset(),
                              q.GetZRotationOffset());
    MoveDrill();
}

// Goes in a straight line from the last point of the previous path to the first point of this one,
// with X, Z and tilt changing in equal steps. For X from 10 to 40 the three stops are 20, 30 and
// 40. It reads the previous path without a test, so ShouldMoveInStages must have returned true.
void DRILL_PHASE::MoveToInStages()
{
    const NToolPathPoint p = phase->GetPreviousPhase()->GetToolPath()->back();
    const NToolPathPoint q = phase->GetToolPathPoint(0);
    for (int k = 1; k <= kStages; ++k) {
        // The cast keeps the fraction; integer division would give 0, 0 and 1, which is one large
        // move at the last stage.
        const double share = static_cast<double>(k) / kStages;
        const double x = p.GetX() + share * (q.GetX() - p.GetX());
        const double z = p.GetZ() + share * (q.GetZ() - p.GetZ());
        const double b = (p.GetB() + share * (q.GetB() - p.GetB())) * kDegreesPerRadian;
        // C is at the new feature's angle from the first stage on.
        Drill().SetTargetPosition(x, z, b, q.GetC() * kDegreesPerRadian, NMultiAxisMotion::SPEED_PROFILE_STANDARD,
                                  q.GetXRotationOffset(), q.GetZRotationOffset());
        MoveDrill();
    }
}

// ---------------------------------------------------------------- groove

void GROOVE_PHASE::ExecutePrePhaseTasks()
{
    SetUpDrillCoordinates(kToolTypeGroove);
    AUX_SPINDLE_PHASE::ExecutePrePhaseTasks();
    const NToolPathPoint q = phase->GetToolPathPoint(0);
    NAuxSpindle& drill = Drill();
    // Only X differs from the groove start: with a start at X 30 the target is 36. Execute covers
    // the remaining distance at slow speed.
    drill.SetTargetPosition(q.GetX() + kApproachOffset, q.GetZ(), q.GetB() * kDegreesPerRadian,
                            q.GetC() * kDegreesPerRadian, NMultiAxisMotion::SPEED_PROFILE_STANDARD_4,
                            q.GetXRotationOffset(), q.GetZRotationOffset());
    NAxisPart* x = machine->GetAxis_X();
    NAxisPart* c = machine->GetAxis_C();
    // The X target is put aside before the C commands run and written back after them, so X goes
    // to the approach position whatever those commands leave in its target.
    const double xTarget = x->GetTargetPosition().GetValue();
    // C turns first, then X comes out, then the rest follows.
    c->GetModuloCommand()->Do(true);
    c->GetMoveToCommand()->Do(true);
    x->GetTargetPosition().SetValue(xTarget);
    x->GetMoveToCommand()->Do(true);
    MoveDrill();
}

void GROOVE_PHASE::Execute()
{
    status->jobLogFlags[kAuxGrooveFlag] = "Y";
    status->cycleType.SetValue(kCycleTypeGrooving);
    NAuxSpindle& drill = Drill();
    const NToolPathPoint q = phase->GetToolPathPoint(0);
    drill.SetCTargetPosition(q.GetC() * kDegreesPerRadian, NMultiAxisMotion::SPEED_PROFILE_STANDARD_4);
    MoveDrill();
    // Slow entry to the groove start.
    drill.SetTargetPosition(q.GetX(), q.GetZ(), q.GetB() * kDegreesPerRadian, q.GetC() * kDegreesPerRadian,
                            NMultiAxisMotion::SPEED_PROFILE_SLOW_6, q.GetXRotationOffset(), q.GetZRotationOffset());
    MoveDrill();
    StartCounters();
    RunDrillProfile();
    // Ends the count before the retract below; the call in the post-phase tasks then finds the
    // flag cleared and does nothing.
    EndCounters();
    NAxisPart* x = machine->GetAxis_X();
    // Measured from where X really stands after the profile, not from the path: at 31.2 the target
    // becomes 36.2. X moves alone, so the tool is backed off before the park sequence moves Z and
    // C.
    x->GetTargetPosition().SetValue(x->GetActualPosition().GetValue() + kRetract);
    x->GetMoveToCommand()->Do(true);
}

} // namespace NEdgerCycleStates
