/*
 * Takes the run from one queued process state to the next: ExecuteState readies the machine for
 * the state at the front of the queue, then takes it out and keeps it until GetNextState gives it
 * to the engine. The steps in between run in a fixed order and pick their cases from the state's
 * ID, its phase and the kind of phase that last ran. Slow commands are started on channels
 * recorded in status->concurrentCommands and waited for before the hand-over. Probed curves and
 * thicknesses are copied from the planner's lens to the tray's lens, and roughing is refused when
 * they break the limits or the outline leaves the blank.
 */
#include "cycle/states/process/SELECT_NEXT_PHASE.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "cycle/states/StateSupport.h"
#include "edgeprofile/NProbeData.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineEventManager.h"
#include "machine/core/NScheduler.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "machine/probe/NProbe.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/file/NFileWriter.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NListParam.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSystemTime.h"
#include "nutils/thread/NThread.h"
#include "tooling/NChuckStore.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/phase/probe/NProbePhase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <vector>

using namespace NUtils;

// The keys must match the IDs used in the throws below, and each %STRING_x% needs a value set
// under the same name where the exception is built.
void NEdgerCycleStates::SELECT_NEXT_PHASE_Language::DefineText()
{
    SetText("ERR_UNKNOWN_PROBE", "Unknown/ unexpected probe phase");
    SetText("ERR_INVALID_FC", "The probed front curve is invalid or outside the values supported by this machine");
    SetText("ERR_FC_TOO_STEEP",
            "The probed front curve of %STRING_A% D is steeper than this machine edges (at most %STRING_B% D).");
    // Seven values, STRING_A to STRING_G, are filled in by CheckFrontWithinProbeReach; a change to
    // the text has to keep the letters in step with that method.
    SetText("ERR_FC_BEYOND_PROBE_REACH",
            "The probed front curve of %STRING_A% D would take the full probe's lower tip to readings from "
            "%STRING_B% to %STRING_C% mm round this lens's outline (its pass starting %STRING_D% mm from the block "
            "centre with the tip at %STRING_E% mm); the tip follows the front only between %STRING_F% mm, its "
            "arm's stop, and %STRING_G% mm, where it leaves the front.");
    SetText("ERR_INVALID_ET", "The edge thickness is invalid or outside the values supported by this machine");
    SetText("ERR_INVALID_ET_SAFE",
            "The edge thickness is outside normal rangse, \"Safe\" Roughing not implemented (Yet)");
    SetText("ERR_INVALID_CT", "The calculated Center Thickness is invalid");
    SetText("ERR_LENS_TOO_LARGE", "Unable to move lens passed probe, blank exceeds max allowed diameter");
    SetText("ERR_CUTOUT_DETECTED", "Cutout detected, lens shape does not fit on lens blank");
    SetText("ERR_WATER_LOW", "Water level low, please fill to edge this lens");
    SetText("ERR_CALCULATION_TIMEOUT", "The tool path of the next phase was not ready in time");
    SetText("ERR_MACHINE_NOT_SETTLED", "The machine did not settle to start the process.");
    SetText("ERR_PASS_PROBE_TIMEOUT", "The lens did not get past the probe tips to the safe position in time");
}

namespace NEdgerCycleStates {

namespace {

// Formats one number for an error text: 12.5 with "%+.2f" gives "+12.50". snprintf cuts the text
// at 31 characters instead of overrunning the buffer.
std::string Shown(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    return std::string(text);
}

// Both limits are shared by all instances and atomic, so a setter may be called from another
// thread while a run is waiting.
std::atomic<unsigned long> gCalculationLimitMs{SELECT_NEXT_PHASE::kDefaultCalculationLimitMs};
std::atomic<unsigned long> gPassProbeLimitMs{SELECT_NEXT_PHASE::kDefaultPassProbeLimitMs};

constexpr const char* kHomingTestFile = "temp\\HomingTest.csv";
constexpr const char* kHomingTestHeader = "X HomeErr(mm), X Indx(deg.), Z HomeErr(mm), Z Indx(deg), C HomeErr(deg), "
                                          "C Index(deg), D HomeErr(deg), D Indx(deg)\n";

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so setting the system time during a wait neither shortens nor
// stretches a time limit.
unsigned long ElapsedMs(Clock::time_point since)
{
    return static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

} // namespace

SELECT_NEXT_PHASE::SELECT_NEXT_PHASE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates)
    : NEdgerCycleProcessState(status, machine, processStates), NWLanguage(SELECT_NEXT_PHASE_Language().GetClassID())
{
}

// Runs after failures too, so commands left on a channel by an aborted wait are not waited for
// again by the next selection state.
SELECT_NEXT_PHASE::~SELECT_NEXT_PHASE()
{
    // The commands belong to their parts; only the record of them goes.
    for (auto& channel : status->concurrentCommands)
        channel.second.clear();
}

void SELECT_NEXT_PHASE::SetCalculationLimitMs(unsigned long milliseconds)
{
    gCalculationLimitMs = milliseconds;
}

void SELECT_NEXT_PHASE::SetPassProbeLimitMs(unsigned long milliseconds)
{
    gPassProbeLimitMs = milliseconds;
}

unsigned long SELECT_NEXT_PHASE::CalculationLimitMs()
{
    return gCalculationLimitMs.load();
}

unsigned long SELECT_NEXT_PHASE::PassProbeLimitMs()
{
    return gPassProbeLimitMs.load();
}

// Does nothing without a log source, so callers need not check for one. The arguments are handed
// on as a va_list because a variadic call cannot be forwarded directly.
void SELECT_NEXT_PHASE::Log(const char* format, ...) const
{
    if (logSourcePointer == nullptr)
        return;
    va_list args;
    va_start(args, format);
    NLog::LogV(logSourcePointer->GetName(), NLog::LOG_CYCLE, NLog::LEVEL_SWD2, format, args);
    va_end(args);
}

// A null state matches no ID, which lets the steps test their state without a null check first.
bool SELECT_NEXT_PHASE::IsState(const NEdgerCycleProcessState* state, const char* stateId)
{
    return state != nullptr && state->GetStateID() == stateId;
}

bool SELECT_NEXT_PHASE::IsProbePhase(const NEdgerCycleProcessState* state)
{
    return IsState(state, "PROBE_PHASE");
}

bool SELECT_NEXT_PHASE::IsSpindlePhase(const NEdgerCycleProcessState* state)
{
    return IsState(state, "SPINDLE_PHASE");
}

// Drill and groove phases count as auxiliary spindle phases here, so SaveLastCycleInfo records all
// three as the same machine situation.
bool SELECT_NEXT_PHASE::IsAuxSpindlePhase(const NEdgerCycleProcessState* state)
{
    return IsState(state, "AUX_SPINDLE_PHASE") || IsState(state, "DRILL_PHASE") || IsState(state, "GROOVE_PHASE");
}

// Points into the tray, which keeps ownership. Null when there is no tray or the eye side is
// neither right nor left, so every caller has to check.
NJob::NLens* SELECT_NEXT_PHASE::CurrentLens() const
{
    if (status->tray == nullptr)
        return nullptr;
    const int side = status->eyeSide.GetValue();
    if (side == NEdgerCycleStatus::kRightEye)
        return &status->tray->RightLens;
    if (side == NEdgerCycleStatus::kLeftEye)
        return &status->tray->LeftLens;
    return nullptr;
}

// Brings a C angle into -360 to 360 degrees with both ends allowed: 900 becomes 180, -400 becomes
// -40, and 360 stays 360. NaN and infinity become 0, since no number of turns would bring them
// into range.
double SELECT_NEXT_PHASE::WithinOneTurn(double c)
{
    if (!std::isfinite(c))
        return 0.0;
    // Leaves less than 720 either way, so each loop below runs at most once however large the
    // angle was.
    c = std::fmod(c, 720.0);
    while (c < -360.0)
        c += 360.0;
    while (c > 360.0)
        c -= 360.0;
    return c;
}

// Gives up ownership, so a second call returns null. It also returns null when ExecuteState found
// an empty queue or threw before the hand-over.
NCycleState* SELECT_NEXT_PHASE::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // Handed to the engine once; one never handed (the run ended before)
    // goes with this state.
    return nextState.release();
}

// False for a null state and for a state without a phase, such as one that only starts or ends the
// run. A true result therefore guarantees that GetPhase() may be dereferenced.
bool SELECT_NEXT_PHASE::NeedToExecute(NEdgerCycleProcessState* state) const
{
    return state != nullptr && state->GetPhase() != nullptr && state->GetPhase()->NeedToExecute();
}

// Starts a command and records it on its channel, to be waited for later. Commands on one channel
// may overlap; only the turn-on and turn-off channels exclude each other.
void SELECT_NEXT_PHASE::ConcurrentlyRunCommand(unsigned channel, NPartCommand* command)
{
    // An earlier turn-off has to be finished before a turn-on starts, and the other way round, or
    // the two could overlap on the same device and leave it in the wrong state. This wait takes
    // place even when the command is null.
    if (channel == kChannelTurnOff)
        WaitForConcurrentCommands(kChannelTurnOn);
    else if (channel == kChannelTurnOn)
        WaitForConcurrentCommands(kChannelTurnOff);
    if (command == nullptr)
        return;
    // Started before it is recorded: if Do throws, the command is not in the list and nobody waits
    // for it.
    command->Do(false);
    status->concurrentCommands[channel].push_back(command);
}

// Waits in the order the commands were started and empties the channel. The lookup uses find, so
// asking about an unused channel does not create an entry for it.
void SELECT_NEXT_PHASE::WaitForConcurrentCommands(unsigned channel)
{
    auto found = status->concurrentCommands.find(channel);
    if (found == status->concurrentCommands.end() || found->second.empty())
        return;
    Log("Wait For Concurrent Commands");
    auto& commands = found->second;
    while (!commands.empty()) {
        // A failure leaves the command in the list; the destructor forgets it.
        commands.front()->WaitIsDone();
        commands.pop_front();
    }
}

// On an empty queue nothing is prepared and nextState stays null. If a step throws, the front
// state is still in the queue, because it is taken out only after all the steps and waits have
// succeeded.
void SELECT_NEXT_PHASE::ExecuteState()
{
    if (processStates == nullptr || processStates->empty())
        return;

    // The spindle and both probe tips each have their own coordinate system, and all of them must
    // know the same installed chuck and clamp before any step below moves the lens. Without a
    // chuck store, null is set in all of them.
    NChuckStore* chucks = machine->GetProcessData()->GetChuckStore(true);
    NChuck* chuck = chucks != nullptr ? chucks->GetCurrentlyInstalledChuck(true) : nullptr;
    NTopSideClamp* clamp = chucks != nullptr ? chucks->GetCurrentlyInstalledClamp(true) : nullptr;
    auto setHolders = [&](NCoordinateSystem* system) {
        if (system == nullptr)
            return;
        system->SetCurrentChuck(chuck);
        system->SetCurrentClamp(clamp);
    };
    if (NSpindle* spindle = machine->GetSpindle())
        setHolders(&spindle->GetSpindleCoordinateSystem());
    if (NProbe* probe = machine->GetProbe()) {
        setHolders(&probe->GetLowerTip().GetProbeCoordinateSystem());
        setHolders(&probe->GetUpperTip().GetProbeCoordinateSystem());
    }

    // Only a borrowed pointer: the queue owns the state until the move at the end, after which
    // nextState does.
    currentState = processStates->front().get();

    // The preferences hold one entry per phase type saying whether the vacuum runs. A type without
    // an entry leaves the vacuum as it is; the switching goes on while the steps below run.
    if (NCyclePhase* phase = currentState->GetPhase()) {
        NPreferences* preferences = machine->GetPreferences();
        NVacuum* vacuum = machine->GetVacuum();
        const int type = NCyclePhase::FoldPhaseType(phase->GetPhaseType());
        for (unsigned i = 0; preferences != nullptr && vacuum != nullptr &&
                             i < preferences->VacuumPhases.GetItemCount();
             ++i) {
            const NListItem* item = preferences->VacuumPhases.GetListItem(static_cast<int>(i));
            if (item == nullptr || item->GetId() != type || item->GetItem() == nullptr)
                continue;
            if (static_cast<NBoolParam*>(item->GetItem())->GetValue()) {
                Log("Turning vacuum on if needed.");
                ConcurrentlyRunCommand(kChannelTurnOn, vacuum->mCommandTurnOn);
            } else {
                Log("Turning vacuum off if needed.");
                ConcurrentlyRunCommand(kChannelTurnOff, vacuum->mCommandTurnOff);
            }
        }
    }

    // The order matters: the door is closed and the machine settled first, the clamp holds the
    // lens before it is moved, and the calculation is awaited before the transitions to the probe,
    // spindle or drill that rely on the phase.
    StartProcess(currentState);
    CloseClampAtPressure(currentState);
    LoadToSafe(currentState);
    TurnSpindleOn(currentState);
    WaitForPhaseCalculations(currentState);
    SafeToProbe(currentState);
    SafeToSpindle(currentState);
    ProbeToProbe(currentState);
    ProbeToSpindle(currentState);
    SpindleToProbe(currentState);
    SpindleToSpindle(currentState);
    SpindleToDrill(currentState);
    DrillToSpindle(currentState);
    FinishProcess(currentState);

    // Whatever the steps left running has to end here, because the next state may start moving at
    // once and this state's destructor forgets the commands.
    for (unsigned channel : {kChannelTurnOn, kChannelTurnOff, kChannelSpindle, kChannelMoves})
        WaitForConcurrentCommands(channel);

    SaveLastCycleInfo();
    // The move leaves an empty pointer at the front, which the erase then removes; skipping the
    // erase would give the next selection a null state.
    nextState = std::move(processStates->front());
    processStates->erase(processStates->begin());
}

// Does its work once per run, for the START_PROCESS state. The start time is taken first, so
// closing the door and settling count towards the run's time.
void SELECT_NEXT_PHASE::StartProcess(NEdgerCycleProcessState* state)
{
    if (!IsState(state, "START_PROCESS"))
        return;
    Log("Starting process.");
    status->startTime.reset(NSystemTime::GetCurrentTimes());
    if (NOperatorDoor* door = machine->GetOperatorDoor())
        RunIfPresent(door->mCommandClose);

    // The door handling clears the parts' stop request; the scheduler must
    // have run what is queued before the run moves anything.
    NMachineEventManager* events = machine->GetEventManager();
    NScheduler* scheduler = machine->GetScheduler();
    const auto began = Clock::now();
    // Both conditions are read again after each pause, and a part that is absent counts as
    // settled.
    while ((events != nullptr && events->IsClearingStopRequest()) ||
           (scheduler != nullptr && scheduler->HasTasksScheduled())) {
        if (ElapsedMs(began) >= kSettleLimitMs)
            throw NWException(this, "ERR_MACHINE_NOT_SETTLED");
        Wait(kPassProbePollMs);
    }
    status->SetShowPauseButton(false);

    NPreferences* preferences = machine->GetPreferences();
    // An optional test of the homing error: X, Z and C run their test command in that order, and
    // one line is appended to a CSV file.
    if (preferences != nullptr && preferences->checkHomingError.GetValue()) {
        NAxisPart* axes[] = {machine->GetAxis_X(), machine->GetAxis_Z(), machine->GetAxis_C()};
        for (NAxisPart* axis : axes)
            if (axis != nullptr)
                RunIfPresent(axis->GetTestHomeCommand());
        std::error_code error;
        // Asked before the file is opened, since opening for append creates it and the header
        // would then never be written. The error_code overload keeps a failed lookup from
        // throwing.
        const bool existed = std::filesystem::exists(kHomingTestFile, error);
        NFileWriter file(kHomingTestFile, NFileWriter::MODE_APPEND);
        file.Open();
        if (!existed)
            file.Write(kHomingTestHeader);
        std::string line;
        // Each axis takes two columns. A missing one writes a single comma, meaning two empty
        // fields, so the values of the axes after it stay in their columns: without X the line
        // starts ",," and Z's error follows.
        for (NAxisPart* axis : axes) {
            if (!line.empty())
                line += ",";
            if (axis != nullptr)
                line += axis->GetHomingError().ToString() + "," + axis->GetDistanceToIndexSwitch().ToString();
            else
                line += ",";
        }
        file.Write(line + "\n");
        // After the homing test the axes are sent to the load position, so the run starts from
        // there.
        if (NXzcAxes* xzc = machine->GetXzcAxes()) {
            xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD, kStandard4);
            RunIfPresent(xzc->GetMotionSystem()->mMoveToCommand);
        }
        file.Close();
    }
    CheckWater();
}

// Refuses a lens that asks for polish or has a non-zero BackSBWidth while the water is low. Other
// lenses pass whatever the level, as does a machine without a mister.
void SELECT_NEXT_PHASE::CheckWater()
{
    std::cout << "Check water" << std::endl;
    NJob::NLens* lens = CurrentLens();
    NMister* mister = machine->GetMister();
    if (lens == nullptr || mister == nullptr)
        return;
    if ((lens->Polish.GetValue() || lens->BackSBWidth.GetValue() != 0.0) && mister->mWaterLevelLow.GetValue())
        throw NWException(this, "ERR_WATER_LOW");
}

// Applies to probe and spindle phases that will run; the other states keep the clamp and its force
// as they are. The closing comes first, so the force is changed on a clamp already told to close.
void SELECT_NEXT_PHASE::CloseClampAtPressure(NEdgerCycleProcessState* state)
{
    if (!(IsProbePhase(state) || IsSpindlePhase(state)) || !NeedToExecute(state))
        return;
    NLensClamp* clamp = machine->GetLensClamp();
    if (clamp == nullptr)
        return;
    if (!clamp->mIsClosed.GetValue())
        RunIfPresent(clamp->mCommandClose);
    const double pressure = state->GetPhase()->GetChuckPressure();
    const double current = clamp->mRequestedForce.GetValue();
    if (current != pressure) {
        Log("Adjusting clamp force to %0.0f lbs (from %0.0f lbs).", pressure, current);
        // The new force is stored before the command that applies it is started. The change runs
        // on the moves channel and is over by the end of ExecuteState at the latest.
        clamp->mRequestedForce.SetValue(pressure);
        ConcurrentlyRunCommand(kChannelMoves, clamp->mCommandChangeForce);
    }
}

// The planner works on its own lens, so measured values reach the tray's lens only through this
// copy. Nothing is changed when either lens is missing.
void SELECT_NEXT_PHASE::CopyProbedLensValues()
{
    NJob::NLens* lens = CurrentLens();
    NJob::NLens* probed = status->toolPath != nullptr ? status->toolPath->GetCurrentLens() : nullptr;
    if (lens == nullptr || probed == nullptr)
        return;
    lens->Thickness.SetValue(probed->Thickness.GetValue());
    lens->Thick.SetValue(probed->Thick.GetValue());
    lens->BackCurve.BaseCurve.SetValue(probed->BackCurve.BaseCurve.GetValue());
    lens->BackCurve.CrossCurve.SetValue(probed->BackCurve.CrossCurve.GetValue());
    lens->FrontCurve.BaseCurve.SetValue(probed->FrontCurve.BaseCurve.GetValue());
    // The front surface is taken as spherical.
    lens->FrontCurve.CrossCurve.SetValue(probed->FrontCurve.BaseCurve.GetValue());
}

// Started early so that the spindle can run up while the phase's calculation is still awaited.
void SELECT_NEXT_PHASE::TurnSpindleOn(NEdgerCycleProcessState* state)
{
    if (!IsSpindlePhase(state) || !NeedToExecute(state))
        return;
    NSpindle* spindle = machine->GetSpindle();
    NCyclePhase* phase = state->GetPhase();
    // Written as !(speed > 0) so that NaN is turned away with zero and negative speeds. A spindle
    // already turning is left alone, and the roughing checks below are then skipped as well.
    if (spindle == nullptr || !(phase->GetMotorSpeed() > 0.0) || spindle->GetActualSpeed().GetValue() != 0)
        return;
    // The cutout check comes before the turn-on command, so a lens that does not fit its blank
    // ends the run with the spindle still at rest.
    if (NCyclePhase::FoldPhaseType(phase->GetPhaseType()) == NCyclePhase::PHASE_ROUGHING) {
        CopyProbedLensValues();
        CheckForCutout(state);
    }
    Log("Turning spindle on.");
    ConcurrentlyRunCommand(kChannelSpindle, spindle->GetTurnOnCommand());
}

// Holds the run until the planner has finished this phase, then adds its time to the cycle
// estimate. States without a phase have nothing to wait for.
void SELECT_NEXT_PHASE::WaitForPhaseCalculations(NEdgerCycleProcessState* state)
{
    if (state == nullptr || state->GetPhase() == nullptr)
        return;
    NCyclePhase* phase = state->GetPhase();
    Log("START waiting for phase calculations");
    // True only for a probe phase that will run; one that is skipped is treated like any other
    // phase, including the move away from the probe below.
    const bool probing = IsProbePhase(state) && NeedToExecute(state);
    // The lens still stands at the probe, so it is moved clear before a wait that may be long. The
    // target is set for the whole axis system, but only X is told to move.
    if (!probing && status->lastPhaseKind == kAtProbe) {
        Log("Move to Safe Position");
        if (NXzcAxes* xzc = machine->GetXzcAxes())
            xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, kStandard4);
        if (NAxisPart* x = machine->GetAxis_X())
            RunIfPresent(x->GetMoveToCommand());
    }

    // The planner works on its own thread; a failure there ends the wait.
    const auto began = Clock::now();
    auto noticed = began;
    while (!phase->HasBeenCalculated()) {
        // Called on every pass, or a failure on the planner's thread would show only as a timeout.
        // Exit is tested before stop, so it wins when both are requested.
        status->MonitorThreads();
        NThread::Sleep(kCalculationPollMs);
        if (status->IsExitRequested())
            throw NCycleExitException();
        if (status->IsStopRequested())
            throw NCycleStopException();
        if (ElapsedMs(noticed) >= kCalculationNoticeMs) {
            // Restarts only the notice interval, so the warning repeats during a long wait, while
            // the time limit keeps counting from the beginning.
            noticed = Clock::now();
            if (logSourcePointer != nullptr)
                NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_WRN, "Unexpected wait for next phase calc");
        }
        if (ElapsedMs(began) >= gCalculationLimitMs.load())
            throw NWException(this, "ERR_CALCULATION_TIMEOUT");
    }
    // Also reached when the phase was ready at once and the loop never ran, so a planner failure
    // is still noticed.
    status->MonitorThreads();

    const int seconds = phase->GetEstimatedTimeInSeconds();
    if (!probing) {
        std::cout << "Add estimated time for phase \33[32m" << phase->GetName() << "\33[0m" << std::endl;
        auto lock = status->Lock();
        status->LastEstimate.SetValue(seconds);
        // Seconds added on top of the phase's own time: an estimate of 40 adds 45, or 50 when the
        // phase type is PHASE_PROBING.
        int extra = 5;
        if (phase->GetPhaseType() == NCyclePhase::PHASE_PROBING)
            extra += 5;
        status->SetEstimatedCycleTime(status->GetEstimatedCycleTime() + seconds + extra);
    } else {
        std::cout << "Add2 estimated time for phase \33[32m" << phase->GetName() << "\33[0m" << std::endl;
        // The lock covers both the read and the write of the total, so a change made under the
        // same lock in between cannot be lost.
        auto lock = status->Lock();
        status->SetEstimatedCycleTime(status->GetEstimatedCycleTime() + seconds);
    }
    Log("DONE waiting for phase calculations");
}

// Brings the lens back to the load position, switches the devices off and opens the door. The
// order decides what has ended before the operator can reach in.
void SELECT_NEXT_PHASE::FinishProcess(NEdgerCycleProcessState* state)
{
    if (!IsState(state, "FINISH_PROCESS"))
        return;
    Log("Finishing process.");
    status->SetCycleRunning(false);
    NXzcAxes* xzc = machine->GetXzcAxes();
    NAxisPart* x = machine->GetAxis_X();
    NAxisPart* z = machine->GetAxis_Z();
    NAxisPart* c = machine->GetAxis_C();
    // One target is set for all axes, but they set off in turn: X first, then C's modulo command,
    // and only then Z and C together on the moves channel.
    if (xzc != nullptr)
        xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD, kStandard4);
    if (x != nullptr)
        RunIfPresent(x->GetMoveToCommand());
    if (c != nullptr)
        RunIfPresent(c->GetModuloCommand());
    if (z != nullptr)
        ConcurrentlyRunCommand(kChannelMoves, z->GetMoveToCommand());
    if (c != nullptr)
        ConcurrentlyRunCommand(kChannelMoves, c->GetMoveToCommand());
    if (NMister* mister = machine->GetMister())
        ConcurrentlyRunCommand(kChannelTurnOff, mister->mCommandTurnOff);
    // Put on the moves channel and not on the turn-off channel, so that the wait below covers the
    // spindle as well as Z and C.
    if (NSpindle* spindle = machine->GetSpindle())
        ConcurrentlyRunCommand(kChannelMoves, spindle->GetTurnOffCommand());
    if (NVacuum* vacuum = machine->GetVacuum())
        ConcurrentlyRunCommand(kChannelTurnOff, vacuum->mCommandTurnOff);
    // Must stay ahead of the door. The mister and vacuum are not covered by this wait;
    // ExecuteState waits for their channel at its end.
    WaitForConcurrentCommands(kChannelMoves);

    // A calibration may need the finished lens to stay in the clamp, in which case the door is
    // left shut.
    const bool keepClamped =
        status->activeCalibration != nullptr && status->activeCalibration->KeepFinishedLensClamped();
    if (!keepClamped)
        if (NOperatorDoor* door = machine->GetOperatorDoor())
            RunIfPresent(door->mCommandOpen);
    status->finishTime.reset(NSystemTime::GetCurrentTimes());
    // Cleared last, so a failure in any step above leaves the flag as it was.
    status->resetRequired = false;
}

// Remembers where the machine was left, for the next selection: WaitForPhaseCalculations uses it
// to leave the probe, and the curve check to tell a fresh measurement.
void SELECT_NEXT_PHASE::SaveLastCycleInfo()
{
    // A skipped phase moved nothing, so the record of the last phase that really ran has to stand.
    if (!NeedToExecute(currentState))
        return;
    if (IsProbePhase(currentState)) {
        status->lastPhaseKind = kAtProbe;
        status->lastPhaseBladeRadius = 0.0;
    } else if (IsSpindlePhase(currentState)) {
        status->lastPhaseKind = kAtSpindle;
        status->lastPhaseBladeRadius = currentState->GetPhase()->mBladeRadius;
    } else if (IsAuxSpindlePhase(currentState)) {
        status->lastPhaseKind = kAtAuxSpindle;
        status->lastPhaseBladeRadius = currentState->GetPhase()->mBladeRadius;
    }
}

// The last check of the measured lens before it is cut. Finishing only takes over the probed
// values, roughing goes through all the limits, and other phase types are left alone.
void SELECT_NEXT_PHASE::CheckForValidCurvesBeforeRoughing(NEdgerCycleProcessState* state)
{
    NCyclePhase* phase = state != nullptr ? state->GetPhase() : nullptr;
    if (phase == nullptr)
        return;
    const int type = NCyclePhase::FoldPhaseType(phase->GetPhaseType());
    if (type == NCyclePhase::PHASE_FINISHING) {
        CopyProbedLensValues();
        return;
    }
    if (type != NCyclePhase::PHASE_ROUGHING)
        return;
    NJob::NLens* lens = CurrentLens();
    NJob::NLens* probed = status->toolPath != nullptr ? status->toolPath->GetCurrentLens() : nullptr;
    if (lens == nullptr || probed == nullptr)
        return;
    lens->Thickness.SetValue(probed->Thickness.GetValue());
    lens->Thick.SetValue(probed->Thick.GetValue());
    NPreferences* preferences = machine->GetPreferences();
    // With a non-zero probe order the planner first works the probe data into its lens. The full
    // copy must come after this, or the tray's lens would keep the earlier values.
    if (preferences != nullptr && preferences->ActiveProbeOrder.GetId() != 0)
        status->toolPath->UpdateGeneratorDataFromProbeData();
    CopyProbedLensValues();

    const double fc = probed->FrontCurve.BaseCurve.GetValue();
    const double bc = probed->BackCurve.BaseCurve.GetValue();
    const double ct = probed->Thickness.GetValue();
    const double r = probed->Diameter.GetValue() / 2.0;
    const NAngle zero;
    // Thickness at the blank's rim: the back's sag less the front's, plus the centre thickness.
    // With sags of 5 and 3 mm and a centre of 2 mm, the edge is 4 mm thick.
    const double et = probed->BackCurve.GetLensSag(zero, r, false) - probed->FrontCurve.GetLensSag(zero, r, true) + ct;
    Log("Pre roughing curve checks FC %f bc %f ct %f et %f dia %f", fc, bc, ct, et, 2.0 * r);

    // Right after probing the front curve is freshly measured: only the
    // upper bound applies then.
    if (std::isfinite(fc) && fc > kSteepestFront) {
        // The text with the numbers is built first and then passed along with the general
        // ERR_INVALID_FC ID, so the stop carries both.
        NWStringVar vars("STRING_A", Shown("%+.2f", fc));
        vars.Set("STRING_B", Shown("%+.2f", kSteepestFront));
        const NWException why(this, "ERR_FC_TOO_STEEP", vars);
        throw NCycleStopException(NWException(why, NWStringIdVar(GetStringID("ERR_INVALID_FC"))));
    }
    // NaN passes the test above and is caught here. A curve of -0.75 is accepted when the last
    // phase was at the probe and refused after any other.
    if (!std::isfinite(fc) || (fc < -0.5 && status->lastPhaseKind != kAtProbe))
        throw NCycleStopException(GetStringID("ERR_INVALID_FC"));
    CheckFrontWithinProbeReach(*probed);

    // Limits for the edge thickness in mm, used as they stand when no roughing tool is selected.
    double maxLength = 17.0;
    double maxEdge = 23.0;
    // The limits come from the tools of the eye being cut.
    NJob::NLensToolSelection* selection = nullptr;
    if (status->tray != nullptr) {
        NJob::NEye& eye = status->eyeSide.GetValue() == NEdgerCycleStatus::kLeftEye ? status->tray->Frame.LeftEye
                                                                                     : status->tray->Frame.RightEye;
        selection = eye.GetToolSelection();
    }
    NTool* rougher = selection != nullptr ? selection->GetRoughingTool() : nullptr;
    if (rougher != nullptr) {
        maxLength = rougher->GetLength();
        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        if (store != nullptr) {
            NListParam installed;
            store->GetListOfToolInstalled(installed, "Poly", "Finishing");
            for (unsigned i = 0; i < installed.GetItemCount(); ++i) {
                const NListItem* item = installed.GetListItem(static_cast<int>(i));
                auto* bevel = item != nullptr ? dynamic_cast<NBevelTool*>(static_cast<NTool*>(item->GetItem()))
                                              : nullptr;
                // The finishing tool that belongs to a rougher is found by its number: rougher 12
                // goes with bevel tool 112. Tools that are not bevel tools give a null cast and
                // are passed over.
                if (bevel == nullptr || bevel->GetUID() != rougher->GetUID() + 100)
                    continue;
                // With a 17 mm rougher and a front rimless width of 7 mm, edges up to 7 - 1 + 17 =
                // 23 mm are accepted.
                maxEdge = bevel->GetFrontRimlessWidth() - 1.0 + maxLength;
                // Negative, and 1 mm short of the front bevel's width: a width of 4 mm gives -3.
                // It takes effect through roughingOffsetActive, set below.
                status->roughingOffset = -(bevel->GetFrontBevelWidth() - 1.0);
                break;
            }
        }
    }
    if (!std::isfinite(et) || et > maxEdge)
        throw NCycleStopException(GetStringID("ERR_INVALID_ET"));
    // An edge longer than the rougher but within the upper limit is cut with the offset: with
    // limits of 17 and 23 mm, 20 mm sets the flag and 16 mm does not.
    if (et > maxLength)
        status->roughingOffsetActive = true;
    // toolPath cannot be null here, because the probed lens checked above came from it.
    status->toolPath->PreRoughingShelfCheck();
}

// The pointer belongs to the planner. Null means no plan or no such phase, and the reach check
// then falls back to the lens's outline.
NProbePhase* SELECT_NEXT_PHASE::FullProbePhase() const
{
    if (status->toolPath == nullptr)
        return nullptr;
    // The first probing round the outline; the reprobe further in runs only
    // when that one fails.
    for (int i = 0; i < status->toolPath->GetNbrPhases(); ++i) {
        auto* phase = dynamic_cast<NProbePhase*>(status->toolPath->GetPhaseByIndex(i));
        if (phase != nullptr && !phase->mReprobe)
            return phase;
    }
    return nullptr;
}

// Predicts what the lower tip would read all round the full probe's path and stops the run if any
// reading leaves the range in which the tip follows the front. Without a probe or an outline there
// is nothing to predict.
void SELECT_NEXT_PHASE::CheckFrontWithinProbeReach(const NJob::NLens& probed) const
{
    NProbe* probe = machine->GetProbe();
    if (probe == nullptr || probed.EdgeShape.GetNumPoints() == 0)
        return;
    // The front's vertex is the blank's centre, (-DX, DY) from the block;
    // its sag is taken from there.
    const double centreX = -probed.GetBlankToBlockX();
    const double centreY = probed.GetBlankToBlockY();
    // Takes a point in polar form about the block and measures it from the blank's centre. With
    // that centre at (-2, 1), radius 20 at angle 0 becomes (22, -1), so the sag is taken at radius
    // 22.02.
    auto sag = [&](double r, double a) {
        const double x = r * std::cos(a) - centreX;
        const double y = r * std::sin(a) - centreY;
        return probed.FrontCurve.GetLensSag(NAngle(std::atan2(y, x), NAngle::RADIANS), std::hypot(x, y), true);
    };
    // The full probe goes round its own path: the outline the planner's full
    // probe runs (moved in along its normals so that the tip stays on the
    // lens left after roughing, further in on a bevelled lens), from where
    // that pass starts.
    NJob::NShape path("", nullptr);
    // The fallback when there is no full probe phase or its path is empty.
    path = probed.EdgeShape;
    int lead = status->cycleParams != nullptr ? status->cycleParams->GetAvoidLensFlexNumPts()
                                              : probe->mNumAvoidLensFlexPts.GetValue();
    if (NProbePhase* full = FullProbePhase()) {
        const NJob::NShape along = full->GetShapeToProbe();
        if (along.GetNumPoints() > 0) {
            // Path and lead are replaced together, since the start of the pass is worked out from
            // both; a lead from the settings on the phase's path could give another start.
            path = along;
            lead = full->mAvoidLensFlexPoints;
        }
    }
    const int points = path.GetNumPoints();
    const NJob::NShapePoint start = NProbePhase::StartOfPass(path, lead);
    const double startSag = sag(start.R.GetValue(), start.A.GetRadians());
    // Where the front stands in the lens's frame: each point the probe
    // measured on it less the curve's sag there, their median, so that a
    // point taken over the blank's rim does not count.
    std::vector<double> vertex;
    // Invalid points and those whose sag is not finite are left out, since a NaN would upset the
    // ordering that the median needs.
    for (const NEdgeProfile::NProbePoint* point : probe->mLowerProbeData.GetProbePoints()) {
        if (point == nullptr || !point->IsValid())
            continue;
        const double at = point->GetPosition() - sag(point->GetRadius(), point->GetAngle().GetRadians());
        if (std::isfinite(at))
            vertex.push_back(at);
    }
    // The pass starts at the lens's zero (the height of the probe's path)
    // and moves Z once by what the lower tip reads there; without a
    // measured front, the tip is taken to reach its target there.
    double startReading = probe->PassTarget(true);
    if (!vertex.empty()) {
        // Only the middle element has to be in place, so a full sort is not needed. For 1.0, 1.1,
        // 1.2 and 9.0 it picks index 2, which is 1.2, and the stray 9.0 has no effect.
        auto middle = vertex.begin() + static_cast<std::ptrdiff_t>(vertex.size() / 2);
        std::nth_element(vertex.begin(), middle, vertex.end());
        // The front's height at the start of the pass, less the probe's reading offset: a median
        // of 3.0, a sag of 0.8 and an offset of 0.5 give 3.3.
        const double atPathHeight = *middle + startSag - probe->mLowerProbeReadingOffset.GetValue();
        startReading = probe->PassStart(true, atPathHeight);
    }
    bool valid = std::isfinite(startSag) && std::isfinite(startReading);
    double lowest = startReading;
    double highest = startReading;
    for (int i = 0; i < points; ++i) {
        const NJob::NShapePoint point = path.GetPoint(static_cast<double>(i));
        // Z stays put after the start, so the reading changes by the difference in sag alone: from
        // 4.0 at a sag of 1.0, a point with a sag of 3.5 reads 6.5.
        const double reading = startReading + sag(point.R.GetValue(), point.A.GetRadians()) - startSag;
        // Kept as a flag because std::min and std::max, called this way round, pass over a NaN and
        // would leave the range looking sound.
        valid = valid && std::isfinite(reading);
        lowest = std::min(lowest, reading);
        highest = std::max(highest, reading);
    }
    const NProbe::Window window = probe->FollowWindow(true);
    Log("Full probe's lower tip along its path (start at radius %f, %s): readings from %f to %f mm from %f at the "
        "start; it follows the front from %f to %f mm",
        start.R.GetValue(), vertex.empty() ? "no measured front" : "from the measured front", lowest, highest,
        startReading, window.lowest, window.highest);
    // Testing the two extremes is enough, as all other readings lie between them.
    if (valid && window.Holds(lowest) && window.Holds(highest))
        return;
    NWStringVar vars("STRING_A", Shown("%+.2f", probed.FrontCurve.BaseCurve.GetValue()));
    vars.Set("STRING_B", Shown("%.1f", lowest));
    vars.Set("STRING_C", Shown("%.1f", highest));
    vars.Set("STRING_D", Shown("%.1f", start.R.GetValue()));
    vars.Set("STRING_E", Shown("%.1f", startReading));
    vars.Set("STRING_F", Shown("%.1f", window.lowest));
    vars.Set("STRING_G", Shown("%.1f", window.highest));
    const NWException why(this, "ERR_FC_BEYOND_PROBE_REACH", vars);
    throw NCycleStopException(NWException(why, NWStringIdVar(GetStringID("ERR_INVALID_FC"))));
}

// Makes sure that the lens's outline lies on the blank. Only a roughing phase that will run is
// checked, since that is the first cut that needs the material.
void SELECT_NEXT_PHASE::CheckForCutout(NEdgerCycleProcessState* state)
{
    if (state == nullptr || state->GetPhase() == nullptr || !NeedToExecute(state) ||
        NCyclePhase::FoldPhaseType(state->GetPhase()->GetPhaseType()) != NCyclePhase::PHASE_ROUGHING)
        return;
    NJob::NLens* lens = CurrentLens();
    if (lens == nullptr)
        return;
    const double diameter = lens->Diameter.GetValue();
    const double dx = lens->GetBlankToBlockX();
    const double dy = lens->GetBlankToBlockY();
    NJob::NShape blank("", nullptr);
    // Draws the blank as 90 points about its centre at (-dx, dy) from the block: with a diameter
    // of 70, dx 2 and dy 1 the first point is (33, 1). The chords between points run at most about
    // 0.02 mm inside that circle.
    for (int a = 0; a < 360; a += 4) {
        const double radians = a * M_PI / 180.0;
        blank.AddPoint(std::cos(radians) * diameter / 2.0 - dx, std::sin(radians) * diameter / 2.0 + dy, 0.0);
    }
    const NJob::NShape& shape = lens->EdgeShape;
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        const NJob::NShapePoint& point = shape.GetOrigPoint(i);
        // A negative distance means outside the blank. A point exactly on the edge passes, and the
        // first one outside ends the run.
        if (blank.GetMinEdgeDistanceFromPoint({point.X.GetValue(), point.Y.GetValue()}) < 0.0)
            throw NWException(this, "ERR_CUTOUT_DETECTED");
    }
}

} // namespace NEdgerCycleStates
