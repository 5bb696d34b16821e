// The moves of the lens between two phases: from where the last executed
// phase left it (load, probe, spindle, drill) to where the next one begins.

#include "cycle/states/process/SELECT_NEXT_PHASE.h"

#include "cycle/states/StateSupport.h"
#include "job/tray/NTray.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/io/mister/NMister.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "machine/probe/NProbe.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "tooling/NMaterialLibrary.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/phase/probe/NProbePhaseBase.h"
#include "toolpath/point/NCycleParams.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// Tool path points hold C in radians, while the axis targets set in these moves are in degrees.
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr auto kStandard = NMultiAxisMotion::SPEED_PROFILE_STANDARD;
// Approach X when the phase will not run (mm).
constexpr double kIdleApproachX = 40.0;
// FindMaxX adds this on top of the largest X of the tool path, so the approach stops 2 mm outside
// the first cut instead of on it.
constexpr double kApproachMarginX = 2.0;
constexpr int kSlowSpindleRpm = 6000;

// The zeros also stand for a missing phase or an empty tool path: a caller cannot tell them from a
// real point at 0, 0, 0.
struct FirstPoint {
    double x = 0.0;
    double z = 0.0;
    double cDegrees = 0.0;
};

FirstPoint FirstPointOf(NCyclePhase* phase)
{
    FirstPoint first;
    if (phase == nullptr || phase->GetToolPath()->empty())
        return first;
    // Only point 0 counts, since the moves end where the phase begins. A C of 1.5708 radians there
    // comes out as about 90 degrees.
    const NToolPathPoint point = phase->GetToolPathPoint(0);
    first.x = point.GetX();
    first.z = point.GetZ();
    first.cDegrees = point.GetC() * kRadiansToDegrees;
    return first;
}

} // namespace

// Takes Z past the probe tips first and moves the other axes afterwards. Z runs in the background
// while the loop polls the probe reading, the machine stop and the time limit, so a blank that
// touches a tip is noticed during the move and not after it.
void SELECT_NEXT_PHASE::LoadToSafe(NEdgerCycleProcessState* state)
{
    if (status->lastPhaseKind != kAtLoad || !NeedToExecute(state))
        return;
    Log("Moving Load position to safe ");
    NXzcAxes* xzc = machine->GetXzcAxes();
    NAxisPart* z = machine->GetAxis_Z();
    NAxisPart* c = machine->GetAxis_C();
    NProbe* probe = machine->GetProbe();
    if (xzc == nullptr || z == nullptr || c == nullptr)
        return;
    // Kept from before the move: after a touch it tells on which side of the start Z stands, and
    // so which way to back off.
    const double startZ = z->GetActualPosition().GetValue();
    xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, kStandard);
    // Read back now because the recovery from a touch overwrites the Z target; the retry needs
    // this value again.
    const double safeZ = z->GetTargetPosition().GetValue();
    RunIfPresent(c->GetModuloCommand());

    // Without a probe the reading is a constant 0.0, so the difference stays 0 and the loop only
    // waits for Z and the clock.
    auto reading = [&] { return probe != nullptr ? probe->mProbeReading.GetValue() : 0.0; };
    // The baseline is taken before Z starts. A touch is a rise above it, not an absolute value,
    // and a falling reading does not count. It is not taken again after a touch.
    const double reading0 = reading();
    int hits = 0;
    NPartCommand* zMove = z->GetMoveToCommand();
    zMove->Do(false);
    const auto began = std::chrono::steady_clock::now();
    auto noticed = began;
    auto elapsedMs = [](std::chrono::steady_clock::time_point since) {
        return static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - since)
                                              .count());
    };
    for (;;) {
        Wait(kPassProbePollMs);
        const double delta = reading() - reading0;
        if (machine->IsMachineStopped())
            throw NCycleStopException();
        if (delta > kProbeTouchMm) {
            // The blank touches a probe tip: back off, turn it a little and try again.
            RunIfPresent(z->GetStopCommand());
            // The axis is stopped, then the running command, and the stops are cleared last,
            // because the same Z command is used again for the back-off and the retry.
            zMove->Stop(nullptr);
            z->ClearStopForAllCommands();
            // With a limit of 3, the first two touches would be retried and the third would throw.
            // Z has been stopped before the exception leaves.
            if (hits == kMaxProbeTouches - 1)
                throw NWException(this, "ERR_LENS_TOO_LARGE");
            ++hits;
            const double at = z->GetActualPosition().GetValue();
            // Backs off 10 towards the start side. Started at 50 and touched at 42, Z goes to 52;
            // started at 50 and touched at 60, it also goes to 50. The distance is fixed, so Z can
            // end a little beyond its start.
            z->GetTargetPosition().SetValue(at < startZ ? at + 10.0 : at - 10.0);
            RunIfPresent(zMove);
            // Another 30 degrees from where C stands now, so each retry brings a different part of
            // the blank's edge to the tips.
            c->GetTargetPosition().SetValue(c->GetActualPosition().GetValue() + 30.0);
            RunIfPresent(c->GetMoveToCommand());
            z->GetTargetPosition().SetValue(safeZ);
            zMove->Do(false);
        }
        try {
            // The check answers by exception: a plain return means Z has arrived and ends the
            // loop. Stop and exit requests must pass through, so they are caught and rethrown
            // ahead of the catch-all that reads anything else as "still moving".
            zMove->CheckIsDone();
            break;
        } catch (const NCycleStopException&) {
            throw;
        } catch (const NCycleExitException&) {
            throw;
        } catch (...) {
            // Not at the target yet.
        }
        if (elapsedMs(noticed) > kPassProbeNoticeMs) {
            Log("Waited unnormal time to get past probe tips to safe position");
            // Restarting this clock repeats the message once per interval instead of at every
            // poll.
            noticed = std::chrono::steady_clock::now();
        }
        // Counted from the first start of Z and not restarted by a touch, so the limit covers all
        // retries together.
        if (elapsedMs(began) > PassProbeLimitMs()) {
            RunIfPresent(z->GetStopCommand());
            throw NWException(this, "ERR_PASS_PROBE_TIMEOUT");
        }
    }
    // The touches turned C by 30 degrees each, so its modulo command has to run again before the
    // combined move.
    if (hits > 0)
        RunIfPresent(c->GetModuloCommand());
    // The combined move waits until here, when Z is already past the probe tips.
    RunIfPresent(xzc->GetMotionSystem()->mMoveToCommand);
}

// The last leg of all three ways to the probe. The phase type decides how the targets are worked
// out; the sequence of moves afterwards is the same. With simulated probing it returns before
// anything moves.
void SELECT_NEXT_PHASE::MoveToProbe(NEdgerCycleProcessState* state)
{
    NPreferences* preferences = machine->GetPreferences();
    if (preferences != nullptr && preferences->SimulateProbing.GetValue())
        return;
    // Earlier moves on this channel must end before the axis targets below are overwritten.
    WaitForConcurrentCommands(kChannelMoves);
    NProbe* probe = machine->GetProbe();
    NAxisPart* x = machine->GetAxis_X();
    NAxisPart* z = machine->GetAxis_Z();
    NAxisPart* c = machine->GetAxis_C();
    NCyclePhase* phase = state != nullptr ? state->GetPhase() : nullptr;
    if (probe == nullptr || x == nullptr || z == nullptr || c == nullptr || phase == nullptr)
        return;
    const FirstPoint first = FirstPointOf(phase);
    const int type = phase->GetPhaseType();
    if (type == NCyclePhase::PHASE_INITIAL_PROBING) {
        probe->SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
        NJob::NLens* lens = CurrentLens();
        const double r = lens != nullptr ? lens->EdgeShape.GetPointWithLargestRadius().R.GetValue() : 0.0;
        // Targets are set twice. The first call, with the largest radius of the edge shape, serves
        // only to work out C; the second gives X and Z for the first point but also replaces C, so
        // the kept C is put back. Without that last step the lens would stand at the wrong angle.
        probe->SetTargetPosition(r, first.z, first.cDegrees, kStandard4);
        const double keptC = c->GetTargetPosition().GetValue();
        probe->SetTargetPosition(first.x, first.z, first.cDegrees, kStandard4);
        c->GetTargetPosition().SetValue(keptC);
    } else if (type == NCyclePhase::PHASE_PROBING || type == NCyclePhase::PHASE_RECUT_PROBING) {
        probe->SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
        const double half = status->cycleParams != nullptr ? status->cycleParams->GetBlockWidth() / 2.0 : 0.0;
        double r = half;
        // A probing phase supplies its own radius for the first angle, which it takes in radians,
        // hence the division. Other phase classes keep half the block width: 15 for a block 30
        // wide.
        if (auto* probing = dynamic_cast<NProbePhaseBase*>(phase))
            r = probing->GetSmallProbeRadius(first.cDegrees / kRadiansToDegrees, half);
        // The lower tip sits off the X axis by its Y offset, so the distance is the hypotenuse: a
        // radius of 20 with an offset of 15 gives an X of 25.
        const double xTarget = std::hypot(r, probe->GetLowerTip().GetProbeCoordinateSystem().mYOffset.GetValue());
        probe->SetXTargetPosition(xTarget, kStandard4);
        const double keptX = x->GetTargetPosition().GetValue();
        probe->SetTargetPosition(first.x, first.z, first.cDegrees, kStandard4);
        // The full target call replaces X with the one of the first point, so the X worked out
        // from the tip's offset is restored.
        x->GetTargetPosition().SetValue(keptX);
    } else {
        throw NCycleStopException(GetStringID("ERR_UNKNOWN_PROBE"));
    }
    Log("Moving into position for probing, %f %f %f to %f %f %f", x->GetActualPosition().GetValue(),
        z->GetActualPosition().GetValue(), c->GetActualPosition().GetValue(), x->GetTargetPosition().GetValue(),
        z->GetTargetPosition().GetValue(), c->GetTargetPosition().GetValue());
    // X and C finish their moves before the probe's combined move is run; the wait between them
    // keeps that order.
    ConcurrentlyRunCommand(kChannelMoves, c->GetModuloCommand());
    ConcurrentlyRunCommand(kChannelMoves, x->GetMoveToCommand());
    ConcurrentlyRunCommand(kChannelMoves, c->GetMoveToCommand());
    WaitForConcurrentCommands(kChannelMoves);
    RunIfPresent(probe->GetMotionSystem()->mMoveToCommand);
    probe->SlowUpdate(false);
}

// The last leg of every way to the spindle. Callers may leave an approach move running on
// kChannelMoves: the spindle is given its speed meanwhile, and the wait further down ends the
// approach before new targets are set.
void SELECT_NEXT_PHASE::MoveToSpindle(NEdgerCycleProcessState* state)
{
    NSpindle* spindle = machine->GetSpindle();
    NAxisPart* c = machine->GetAxis_C();
    NCyclePhase* phase = state != nullptr ? state->GetPhase() : nullptr;
    if (spindle == nullptr || c == nullptr || phase == nullptr)
        return;
    Log("Moving into spindle position for edging.");
    const int type = NCyclePhase::FoldPhaseType(phase->GetPhaseType());
    if (type == NCyclePhase::PHASE_WET_POLISHING || type == NCyclePhase::PHASE_BACK_SAFETY_BEVELING) {
        NMister* mister = machine->GetMister();
        NJob::NLens* lens = CurrentLens();
        const auto* material = lens != nullptr ? static_cast<NMaterial*>(lens->Material.GetItem()) : nullptr;
        if (mister != nullptr) {
            // Without a material the mister keeps the percentages it already has and is still
            // turned on.
            if (material != nullptr) {
                mister->mSolenoidPercent.SetValue(material->polishWaterSolenoidPct.GetValue());
                mister->mPumpPwmPercent.SetValue(material->polishWaterPumpPct.GetValue());
            }
            ConcurrentlyRunCommand(kChannelTurnOn, mister->mCommandTurnOn);
        }
    }
    // A speed command may still be running, such as the slow-down begun in SpindleToProbe. It must
    // end before the requested speed is changed.
    WaitForConcurrentCommands(kChannelSpindle);
    // The phase gives its speed in thousands of rpm: 12.5 becomes 12500, rounded to the nearest
    // whole number.
    spindle->GetRequestedSpeed().SetValue(static_cast<int>(std::lround(phase->GetMotorSpeed() * 1000.0)));
    ConcurrentlyRunCommand(kChannelSpindle, spindle->GetSetSpeedCommand());
    WaitForConcurrentCommands(kChannelMoves);
    Log("Moving to first toolpath point near spindle");
    const FirstPoint first = FirstPointOf(phase);
    spindle->SetTargetPosition(first.x, first.z, first.cDegrees, kStandard4);
    RunIfPresent(c->GetModuloCommand());
    ConcurrentlyRunCommand(kChannelSpindle, spindle->GetMotionSystem()->mMoveToCommand);
    // The speed command and the move to the first point share this channel, so one wait covers
    // both, and neither is left running when the method returns.
    WaitForConcurrentCommands(kChannelSpindle);
}

// Gives the X at which the lens can approach without meeting the blade. With a largest path X of
// 35, a last blade of radius 60 and a new one of 50, the result is 35 + 10 + 2 = 47. A last blade
// that is smaller or equal adds nothing.
double SELECT_NEXT_PHASE::FindMaxX(NEdgerCycleProcessState* state)
{
    double maxX = kIdleApproachX;
    if (NeedToExecute(state)) {
        NCyclePhase* phase = state->GetPhase();
        // Starting from 0 means negative X values never pull the approach in: the result for a
        // phase that runs is at least 2.
        maxX = 0.0;
        for (const NToolPathPoint& point : *phase->GetToolPath())
            maxX = std::max(maxX, point.GetX());
        // A bigger blade before this one: keep clear of its reach.
        if (status->lastPhaseBladeRadius > phase->mBladeRadius)
            maxX += status->lastPhaseBladeRadius - phase->mBladeRadius;
        maxX += kApproachMarginX;
    }
    Log("MaxX is %f", maxX);
    return maxX;
}

void SELECT_NEXT_PHASE::SafeToProbe(NEdgerCycleProcessState* state)
{
    // The moves read lastPhaseKind but do not set it, so after LoadToSafe the lens still counts as
    // at load and this second half of the way applies.
    if (status->lastPhaseKind != kAtLoad || !IsProbePhase(state) || !NeedToExecute(state))
        return;
    Log("Moving Safe position to probe ");
    MoveToProbe(state);
}

void SELECT_NEXT_PHASE::SafeToSpindle(NEdgerCycleProcessState* state)
{
    if (status->lastPhaseKind != kAtLoad || !IsSpindlePhase(state) || !NeedToExecute(state))
        return;
    Log("Moving from Safe position to spindle.");
    CheckForValidCurvesBeforeRoughing(state);
    CheckForCutout(state);
    const double x = FindMaxX(state);
    const FirstPoint first = FirstPointOf(state->GetPhase());
    NSpindle* spindle = machine->GetSpindle();
    NAxisPart* c = machine->GetAxis_C();
    NXzcAxes* xzc = machine->GetXzcAxes();
    if (spindle == nullptr || c == nullptr || xzc == nullptr)
        return;
    spindle->SetTargetPosition(x, first.z, first.cDegrees, kStandard4);
    RunIfPresent(c->GetModuloCommand());
    // Started without waiting: MoveToSpindle sets the spindle speed while this approach runs, then
    // waits for it.
    ConcurrentlyRunCommand(kChannelMoves, xzc->GetMotionSystem()->mMoveToCommand);
    MoveToSpindle(state);
}

// Leaves the probe for one of two places: the probe-clear position on the way to the spindle, the
// safe position on the way to another probing.
void SELECT_NEXT_PHASE::ProbeToSafe(NEdgerCycleProcessState*, bool clearOfProbe)
{
    if (status->lastPhaseKind != kAtProbe)
        return;
    Log("Moving from probe to safe.");
    NXzcAxes* xzc = machine->GetXzcAxes();
    NAxisPart* x = machine->GetAxis_X();
    NAxisPart* c = machine->GetAxis_C();
    if (xzc == nullptr || x == nullptr || c == nullptr)
        return;
    // Taken before the target call, which sets C as well. Putting it back keeps the lens at its
    // present angle during the retreat.
    const double cNow = WithinOneTurn(c->GetActualPosition().GetValue());
    xzc->SetTargetPosition(clearOfProbe ? NMultiAxisMotion::TARGET_POSITION_PROBE_CLEAR
                                        : NMultiAxisMotion::TARGET_POSITION_SAFE,
                           kStandard4);
    c->GetTargetPosition().SetValue(cNow);
    // X draws back alone before the combined move starts.
    RunIfPresent(x->GetMoveToCommand());
    RunIfPresent(c->GetModuloCommand());
    RunIfPresent(xzc->GetMotionSystem()->mMoveToCommand);
}

void SELECT_NEXT_PHASE::ProbeToProbe(NEdgerCycleProcessState* state)
{
    if (status->lastPhaseKind != kAtProbe || !IsProbePhase(state) || !NeedToExecute(state))
        return;
    Log("Moving from probe to probe.");
    // Even between two probings the lens goes back to the safe position first; MoveToProbe then
    // starts from there.
    ProbeToSafe(state, false);
    Log("Moving from safe to probe.");
    MoveToProbe(state);
}

void SELECT_NEXT_PHASE::ProbeToSpindle(NEdgerCycleProcessState* state)
{
    if (status->lastPhaseKind != kAtProbe || !IsSpindlePhase(state) || !NeedToExecute(state))
        return;
    Log("Moving from probe to spindle.");
    CheckForValidCurvesBeforeRoughing(state);
    ProbeToSafe(state, true);
    Log("Moving from safe to spindle.");
    CheckForCutout(state);
    const double x = FindMaxX(state);
    const FirstPoint first = FirstPointOf(state->GetPhase());
    NSpindle* spindle = machine->GetSpindle();
    NAxisPart* c = machine->GetAxis_C();
    if (spindle == nullptr || c == nullptr)
        return;
    spindle->SetTargetPosition(x, first.z, first.cDegrees, kStandard4);
    RunIfPresent(c->GetModuloCommand());
    ConcurrentlyRunCommand(kChannelMoves, c->GetMoveToCommand());
    // C is at its angle before the combined move to the approach point begins, and that move is
    // itself run to its end before MoveToSpindle.
    WaitForConcurrentCommands(kChannelMoves);
    RunIfPresent(spindle->GetMotionSystem()->mMoveToCommand);
    MoveToSpindle(state);
}

// Pulls the lens off the wheel in X before any combined move, so it does not travel sideways along
// the blade. SpindleToProbe and SpindleToDrill build on it.
void SELECT_NEXT_PHASE::SpindleToSafe(NEdgerCycleProcessState* state)
{
    if (status->lastPhaseKind != kAtSpindle || state == nullptr)
        return;
    Log("Moving from spindle to safe.");
    NXzcAxes* xzc = machine->GetXzcAxes();
    NAxisPart* x = machine->GetAxis_X();
    NAxisPart* c = machine->GetAxis_C();
    if (xzc == nullptr || x == nullptr || c == nullptr)
        return;
    // Ten outwards from the present X, but never to less than 10: from 25 the target is 35, from
    // -5 it is 10 and not 5.
    const double xTarget = std::max(10.0, x->GetActualPosition().GetValue() + 10.0);
    xzc->SetXTargetPosition(xTarget, kStandard4);
    const double cNow = WithinOneTurn(c->GetActualPosition().GetValue());
    c->GetTargetPosition().SetValue(cNow);
    ConcurrentlyRunCommand(kChannelLeaveSpindle, c->GetModuloCommand());
    ConcurrentlyRunCommand(kChannelLeaveSpindle, x->GetMoveToCommand());
    WaitForConcurrentCommands(kChannelLeaveSpindle);
    xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, kStandard4);
    // Setting the safe position has replaced the C target, so the present angle is put back a
    // second time.
    c->GetTargetPosition().SetValue(cNow);
    RunIfPresent(xzc->GetMotionSystem()->mMoveToCommand);
}

void SELECT_NEXT_PHASE::SpindleToProbe(NEdgerCycleProcessState* state)
{
    if (status->lastPhaseKind != kAtSpindle || !IsProbePhase(state) || !NeedToExecute(state))
        return;
    Log("Moving from spindle to probe.");
    SpindleToSafe(state);
    if (NMister* mister = machine->GetMister())
        ConcurrentlyRunCommand(kChannelTurnOff, mister->mCommandTurnOff);
    // The spindle slows down while the lens is probed.
    if (NSpindle* spindle = machine->GetSpindle()) {
        // Only started here. The next MoveToSpindle waits on kChannelSpindle before it asks for
        // the cutting speed.
        spindle->GetRequestedSpeed().SetValue(kSlowSpindleRpm);
        ConcurrentlyRunCommand(kChannelSpindle, spindle->GetSetSpeedCommand());
    }
    WaitForConcurrentCommands(kChannelLeaveSpindle);
    Log("Moving from safe to probe.");
    MoveToProbe(state);
}

// The one way that skips the safe position: X goes out to the clearance from FindMaxX and C turns,
// and only then does the combined move run. The allowance for a bigger last blade matters most
// here, as the lens starts beside that blade.
void SELECT_NEXT_PHASE::SpindleToSpindle(NEdgerCycleProcessState* state)
{
    if (status->lastPhaseKind != kAtSpindle || !IsSpindlePhase(state) || !NeedToExecute(state))
        return;
    Log("Moving from spindle to spindle.");
    const double x = FindMaxX(state);
    const FirstPoint first = FirstPointOf(state->GetPhase());
    NSpindle* spindle = machine->GetSpindle();
    NXzcAxes* xzc = machine->GetXzcAxes();
    NAxisPart* xAxis = machine->GetAxis_X();
    NAxisPart* c = machine->GetAxis_C();
    if (spindle == nullptr || xzc == nullptr || xAxis == nullptr || c == nullptr)
        return;
    spindle->SetTargetPosition(x, first.z, first.cDegrees, kStandard4);
    ConcurrentlyRunCommand(kChannelLeaveSpindle, c->GetModuloCommand());
    ConcurrentlyRunCommand(kChannelLeaveSpindle, xAxis->GetMoveToCommand());
    const int type = NCyclePhase::FoldPhaseType(state->GetPhase()->GetPhaseType());
    // Wet polishing and the back safety bevel keep their water running.
    if (type != NCyclePhase::PHASE_WET_POLISHING && type != NCyclePhase::PHASE_BACK_SAFETY_BEVELING)
        if (NMister* mister = machine->GetMister())
            ConcurrentlyRunCommand(kChannelTurnOff, mister->mCommandTurnOff);
    // Holds for X and C only; the water is turned off on a channel of its own and may still be
    // busy.
    WaitForConcurrentCommands(kChannelLeaveSpindle);
    ConcurrentlyRunCommand(kChannelMoves, xzc->GetMotionSystem()->mMoveToCommand);
    MoveToSpindle(state);
}

void SELECT_NEXT_PHASE::SpindleToDrill(NEdgerCycleProcessState* state)
{
    if (status->lastPhaseKind != kAtSpindle || !IsState(state, "DRILL_PHASE") || !NeedToExecute(state))
        return;
    // The lens is taken no further than the safe position here.
    SpindleToSafe(state);
}

void SELECT_NEXT_PHASE::DrillToSpindle(NEdgerCycleProcessState* state)
{
    if (status->lastPhaseKind != kAtAuxSpindle || !IsSpindlePhase(state) || state->GetPhase() == nullptr)
        return;
    // The largest X and the first point are read from the tool path, so the calculations are
    // waited for first. NeedToExecute is not tested in this method; when it is false, FindMaxX
    // answers with the idle 40.
    WaitForPhaseCalculations(state);
    const double x = FindMaxX(state);
    const FirstPoint first = FirstPointOf(state->GetPhase());
    NSpindle* spindle = machine->GetSpindle();
    NXzcAxes* xzc = machine->GetXzcAxes();
    NAxisPart* c = machine->GetAxis_C();
    if (spindle == nullptr || xzc == nullptr || c == nullptr)
        return;
    spindle->SetTargetPosition(x, first.z, first.cDegrees, kStandard4);
    RunIfPresent(c->GetModuloCommand());
    ConcurrentlyRunCommand(kChannelMoves, xzc->GetMotionSystem()->mMoveToCommand);
    MoveToSpindle(state);
}

} // namespace NEdgerCycleStates
