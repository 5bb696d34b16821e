/*
 * Runs the machine reset as one blocking sequence in ExecuteState, then picks the successor in
 * GetNextState. Part commands go through RunResetCommand and operator messages through Ask; a step
 * that gives up throws, which ends the sequence there. status->axesHomed splits the path: while it
 * is false the axes are homed and the start-up extras run, once it is true a machine found at load
 * leaves early. The order matters: power and a closed door come before homing, homing before the
 * load move, and the load move before the door opens. On the full path resetDone and resetRequired
 * change only near the end.
 */
#include "cycle/states/mode/RESET.h"

#include "machine/core/NMachineParts.h"
#include "machine/io/common/NIoDaemonWatch.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/mode/EStopRelease.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "job/tray/NTray.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineEventManager.h"
#include "machine/core/NScheduler.h"
#include "machine/counters/NCounters.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/safety/NSafety.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/probe/NProbe.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"

#include <chrono>
#include <cmath>
#include <cstdio>

using namespace NUtils;

namespace NEdgerCycleStates {

// The operator texts name the axes differently from the code: INIT_X_AXIS reads "Y Axis",
// INIT_Z_AXIS reads "X Axis" and MOVE_Z_DOWN reads "Moving X down". A message about Y on the
// screen therefore concerns GetAxis_X() here. %STRING_A% is filled in where the error is thrown,
// with a limit in whole seconds, such as 30000 / 1000 = 30.
void RESET_Language::DefineText()
{
    SetText("RESET_MACHINE", "The machine is being reset.  Please wait...");
    SetText("ERR_NO_MOTOR_POWER", "The 24 V supply of the power stage did not come on within %STRING_A% s of the "
                                  "reset asking for it (24vOk false): the axes have no motor power and are not "
                                  "homed. Check the e-stop and the 24 V supply, then reset the machine again.");
    SetText("INIT_OPERATOR_DOOR", "Initializing Operator Door...");
    SetText("INIT_OPENING_DOOR", "Opening Operator Door...");
    SetText("INIT_OPENING_PROBE", "Opening Probe Tips...");
    SetText("MOVE_X_TO_SAFE_POSITION", "Moving Y to safe position...");
    SetText("RETRACT_PROBE", "Retracting Probe...");
    SetText("INIT_PROBE", "Initializing Probe...");
    SetText("INIT_SPINDLE", "Initializing Spindle...");
    SetText("INIT_LENS_CLAMP", "Initializing Lens Clamp...");
    SetText("INIT_X_AXIS", "Initializing Y Axis...");
    SetText("INIT_Z_AXIS", "Initializing X Axis...");
    SetText("INIT_C_AXIS", "Initializing C Axis...");
    SetText("INIT_WARM_UP", "Machine warming-up....");
    SetText("INIT_OS", "Initializing Operating System....");
    SetText("INIT_TIME", "Setting-up time....");
    SetText("REMOVE_LENS", "Please remove the lens from the chuck, if present.  Failure to do so may result in "
                           "damage to the machine.");
    SetText("WARMUP_CONFIRM", "\n\nPress OK to start machine warm-up cycle.\nEstimated warm-up time: 5 "
                              "minutes.\nPress CANCEL if no tool is installed in the main spindle.\n\n");
    SetText("MOVE_TO_LOAD_POSITION", "Moving to load position...");
    SetText("MOVE_Z_DOWN", "Moving X down...");
    SetText("MOVE_X_TO_LOAD_POSITION", "Moving Y to load position...");
    SetText("MACHINE_READY", "Machine ready for operations.");
    SetText("MOTORS_ARE_NOT_ON", "Motors are not on.");
    SetText("FINISH_RESET", "Resetting...");
    SetText("AUX_SPINDLE_ENGAGE_MANUAL_HOME",
            "Aux Spindle is engaged, axes have not been homed, please manually home the aux spindle");
    SetText("RELEASE_ESTOP", "Release the E-STOP Button to continue");
    SetText("PROBE_ROTATE_SWITCH", "Probe Is Rotated, Please Correct or press Cancel");
    SetText("ERR_PROBE_ROTATE_SWITCH", "Unable to finishing resetting due to probe rotate switch being active");
    SetText("ERR_LENS_TOO_LARGE", "Unable to move lens passed probe, blank exceeds max allowed diameter");
    SetText("ERR_LOAD_POSITION_TIMEOUT", "The axes did not reach the load position within %STRING_A% seconds.");
    SetText("ERR_MACHINE_NOT_SETTLED",
            "The machine did not finish handling the operator door within %STRING_A% seconds.");
}

RESET::RESET(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp)
    : NEdgerCycleState(status, machine), NWLanguage(RESET_Language().GetClassID()), followUpState(followUp)
{
}

// A follow-up that was not handed on by GetNextState is still owned here. After the hand-over the
// pointer is null and the delete does nothing.
RESET::~RESET()
{
    delete followUpState;
}

namespace {

// A null command is skipped without an error, so that step just drops out of the sequence. Passing
// wait = false is reserved for the Z descent in MoveToLoadPosition, which must be watched while it
// runs.
void RunResetCommand(NPartCommand* command, bool wait = true)
{
    if (command != nullptr)
        command->Do(wait);
}

} // namespace

// The dialog lives on this stack frame; its responseId is read once SendCycleMessage has returned,
// and callers compare it with the NCycleMessage::RES_ codes.
int RESET::Ask(int type, int buttons, const std::string& text)
{
    NCycleMessage dialog;
    dialog.type = type;
    dialog.buttons = buttons;
    dialog.text = text;
    SendCycleMessage(dialog);
    return dialog.responseId.GetValue();
}

// Progress texts take the same path as questions, but without buttons and with the answer ignored.
void RESET::SendResetMessage(const char* text)
{
    Ask(NCycleMessage::MSG_TYPE_SILENT, NCycleMessage::MSG_BUTTONS_NONE, text);
}

void RESET::DelayIfSimulation(int milliseconds)
{
    if (machine->InSimulation())
        Wait(static_cast<unsigned long>(milliseconds));
}

// ---------------------------------------------------------------- ExecuteState

void RESET::ExecuteState()
{
    // The parts come to rest while a stop request may still be set; it is withdrawn only
    // afterwards, before the first command of the reset is given.
    WaitForPartsToStop();
    status->SetStopRequested(false);
    NSafety* safety = machine->GetSafety();
    RunResetCommand(safety->mCommandRequestAllOn);
    // Asked for again: the outputs the I/O daemon had switched off while it
    // took the application for gone.
    if (NMachineParts* parts = machine->GetMachineParts())
        parts->GetDaemonWatch().ClearOutputsSwitchedOff();

    // Material counters are aborted only for a tray whose job data is ready, and not while a
    // calibration is active. The last argument is true for the right eye.
    if (status->tray != nullptr && status->tray->JobDataReady.GetValue() && !status->activeCalibration)
        machine->GetCounters()->AbortMaterialCounters(status->tray,
                                                      status->eyeSide.GetValue() == NEdgerCycleStatus::kRightEye);

    ModeStates::WaitForEStopRelease(
        *machine, *status, [this](int type, int buttons, const std::string& text) { return Ask(type, buttons, text); },
        GetText("RELEASE_ESTOP").GetUTF8());
    // An e-stop latches the circuit off in the daemon (a request for ALL_ON
    // while it was pressed is overruled): asked for again once released.
    RunResetCommand(safety->mCommandRequestAllOn);

    // axesHomed is tested first on purpose: IsAtLoad writes the load targets into the axes and
    // compares positions, which means nothing before homing.
    if (status->axesHomed && IsAtLoad()) {
        ShowScreen(SCREEN_PRODUCTION);
        return;
    }

    ConfigureObserver();
    // Captured now because axesHomed is set to true further down, while the spindle, clamp and
    // lens steps after that still need to know whether this was the first reset.
    const bool first = !status->axesHomed;
    NAuxSpindle* drill = machine->GetAuxSpindle();

    if (!machine->InSimulation()) {
        NOperatorDoor* door = machine->GetOperatorDoor();
        if (door->HasError())
            RunResetCommand(door->mCommandReset);
        RunResetCommand(door->mCommandClose);
        WaitForMachineToSettle();
        WaitForMotorPower();
        // Read once the door is closed and the machine has settled: the
        // flag the drill reports then is the one the homing must respect.
        const bool drillEngaged = drill != nullptr && drill->mIsEngaged.GetValue();
        // Without homed axes there is no known position from which to drive to the drill's park
        // place, so the operator has to home it by hand.
        if (first && drillEngaged)
            throw NWException(this, "AUX_SPINDLE_ENGAGE_MANUAL_HOME");
        // With homed axes the drill can be put away automatically: X, Z and C go to the aux
        // spindle position first, then the drill is parked, and only then turned off.
        if (!first && drillEngaged) {
            NXzcAxes* xzc = machine->GetXzcAxes();
            xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_AUX_SPINDLE,
                                   NMultiAxisMotion::SPEED_PROFILE_STANDARD);
            RunResetCommand(xzc->GetMotionSystem()->mMoveToCommand);
            RunResetCommand(drill->mCommandPark);
            RunResetCommand(drill->mCommandTurnOff);
        }
        InitializeAndHomeXAxis();
        NAxisPart* x = machine->GetAxis_X();
        // An X axis within 1.0 of zero is moved 10 further before Z is initialized: from 0.4 it
        // goes to 10.4, while at 1.5 it stays. This also runs on later resets, where
        // InitializeAndHomeXAxis only shows its message.
        if (std::fabs(x->GetActualPosition().GetValue()) <= 1.0) {
            x->GetTargetPosition().SetValue(x->GetActualPosition().GetValue() + 10.0);
            RunResetCommand(x->GetMoveToCommand());
        }
        InitializeAndHomeZAxis();
        InitializeAndHomeCAxis();
    }
    // Set in simulation too, where no homing took place. It comes before the load move, so if a
    // later step throws, the next reset does not home again as long as the flag stays set.
    status->axesHomed = true;

    MoveToLoadPosition();

    NSpindle* spindle = machine->GetSpindle();
    if (first) {
        SendResetMessage("Init Spindle");
        for (int i = 0; i < 2; ++i) {
            RunResetCommand(spindle->GetTurnOnCommand());
            RunResetCommand(spindle->GetTurnOffCommand());
        }
    }
    RunResetCommand(machine->GetAxis_C()->GetTurnOffCommand());
    if (!first)
        RunResetCommand(spindle->GetResetCommand());

    NLensClamp* clamp = machine->GetLensClamp();
    if (first) {
        // The clamp is opened only when it reports none of its four states. In a known state it is
        // left alone here, so a lens that may be held is not released before the operator is
        // asked.
        if (!clamp->mIsOpen.GetValue() && !clamp->mIsClosed.GetValue() && !clamp->mIsSoftClosed.GetValue() &&
            !clamp->mIsSoftOpen.GetValue()) {
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Open Clamp because state is %s",
                      clamp->mCurrentState.GetValue().c_str());
            RunResetCommand(clamp->mCommandOpen);
        }
    } else if (clamp->mCurrentState.GetValue() == "OFF") {
        RunResetCommand(clamp->mCommandOpen);
    }

    // The door opens only after the load move has finished, and before RemoveLensFromChuck asks
    // the operator to confirm.
    OpenOperatorDoor();
    if (first)
        RemoveLensFromChuck();

    SendResetMessage(GetText("MACHINE_READY").GetUTF8());
    DelayIfSimulation(100);

    // Pressing OK only reads the switch again, so the question returns until the probe is turned
    // back. Cancel throws before resetDone is set below.
    while (machine->GetAxis_Z()->GetProbeRotateSwitch().GetValue()) {
        const int answer = Ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK_CANCEL,
                               GetText("PROBE_ROTATE_SWITCH").GetUTF8());
        if (answer == NCycleMessage::RES_CANCEL)
            throw NWException(this, "ERR_PROBE_ROTATE_SWITCH");
    }

    std::printf("Set machined homed flag = true and needtoreset = false\n");
    std::fflush(stdout);
    // READY sends the commands that need a homed machine to WAIT_FOR_RESET until both flags have
    // these values, so they are set only after every step above has succeeded.
    status->resetDone = true;
    status->resetRequired = false;
    SendResetMessage("");
    Wait(500);
    ShowScreen(SCREEN_PRODUCTION);
}

// Polls every 100 ms until neither the event manager is clearing a stop request nor the scheduler
// has tasks left. A missing event manager or scheduler counts as idle. Past 30 s it throws, so
// homing never starts while door handling is still going on.
void RESET::WaitForMachineToSettle()
{
    NMachineEventManager* events = machine->GetEventManager();
    NScheduler* scheduler = machine->GetScheduler();
    auto busy = [&] {
        return (events != nullptr && events->IsClearingStopRequest()) ||
               (scheduler != nullptr && scheduler->HasTasksScheduled());
    };
    const auto start = std::chrono::steady_clock::now();
    while (busy()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kSettleLimitMs))
            throw NWException(this, "ERR_MACHINE_NOT_SETTLED",
                              NWStringVar("STRING_A", static_cast<int>(kSettleLimitMs / 1000)));
        Wait(100);
    }
}

void RESET::WaitForMotorPower()
{
    // The drives' motors are fed by the safety circuit's 24 V, asked for
    // above: no homing starts before the daemon reads it on (the door shut),
    // nor is a homing refused for want of power taken for an axis's fault.
    NSafety* safety = machine->GetSafety();
    // A simulated safety part is not waited for, even when the machine as a whole is not in
    // simulation.
    if (safety == nullptr || safety->IsInSimulation())
        return;
    const auto start = std::chrono::steady_clock::now();
    while (!safety->m24vOk.GetValue()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kMotorPowerLimitMs))
            throw NWException(this, "ERR_NO_MOTOR_POWER",
                              NWStringVar("STRING_A", static_cast<int>(kMotorPowerLimitMs / 1000)));
        Wait(20);
    }
}

// ---------------------------------------------------------------- steps

void RESET::ConfigureObserver()
{
    // The load position's C follows the spindle's C calibration. A parameter
    // has one link partner and a new link hands the linking side's value to
    // its partner, so the link is made from the spindle's side: its
    // calibration is never overwritten (nor re-linked to the drill's own
    // C calibration, which keeps its value).
    NUIAngleParam& spindleC = machine->GetSpindle()->GetSpindleCoordinateSystem().GetCOffset();
    NAngleParam& loadC = machine->GetXzcAxes()->GetLoadPositionOffsetC();
    // The values are made equal before linking, and the partner check keeps later resets from
    // linking the same pair again.
    loadC.SetRadians(spindleC.GetRadians());
    if (spindleC.GetLinkPartner() != &loadC)
        spindleC.LinkWith(&loadC, true);
}

// The message appears on every call, but the axis is touched only while axesHomed is false;
// ExecuteState must therefore set that flag after all three axes are done. Only C passes modulo =
// true, and its modulo command runs before the homing command.
void RESET::InitializeAndHome(NAxisPart* axis, const char* textKey, bool modulo)
{
    SendResetMessage(GetText(textKey).GetUTF8());
    if (!status->axesHomed) {
        axis->ResetInitFlagsIfNeeded(true);
        Wait(1000);
        if (modulo)
            RunResetCommand(axis->GetModuloCommand());
        RunResetCommand(axis->GetHomeCommand());
    }
    DelayIfSimulation(100);
}

void RESET::InitializeAndHomeXAxis()
{
    InitializeAndHome(machine->GetAxis_X(), "INIT_X_AXIS", false);
}

void RESET::InitializeAndHomeZAxis()
{
    InitializeAndHome(machine->GetAxis_Z(), "INIT_Z_AXIS", false);
}

void RESET::InitializeAndHomeCAxis()
{
    InitializeAndHome(machine->GetAxis_C(), "INIT_C_AXIS", true);
}

// X goes to its load target first and is waited for; then Z is started without waiting, so the
// loop can read the probe every 100 ms. A push of the tip stops Z, backs it off, turns C by 30 and
// starts the descent again. The loop ends when the Z move is done, or by an exception on a stop,
// too many pushes or the time limit.
void RESET::MoveToLoadPosition()
{
    SendResetMessage(GetText("MOVE_TO_LOAD_POSITION").GetUTF8());
    NAxisPart* x = machine->GetAxis_X();
    NAxisPart* z = machine->GetAxis_Z();
    NAxisPart* c = machine->GetAxis_C();
    NXzcAxes* xzc = machine->GetXzcAxes();
    NProbe* probe = machine->GetProbe();
    NPartCommand* zMove = z->GetMoveToCommand();

    const double zStart = z->GetActualPosition().GetValue();
    xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    RunResetCommand(x->GetMoveToCommand());
    // Kept because the back-off below overwrites Z's target; the descent is resumed with this
    // value.
    const double zLoad = z->GetTargetPosition().GetValue();
    RunResetCommand(c->GetModuloCommand());

    int tries = 0;
    RunResetCommand(zMove, false);
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto lastLog = begin;
    bool done = false;
    while (!done) {
        Wait(100);
        // Without a probe the reading stays at 0.0, which is above the limit of -2.0, so no push
        // is ever seen.
        const double reading = probe != nullptr ? probe->mProbeReading.GetValue() : 0.0;
        if (machine->IsMachineStopped())
            throw NCycleStopException();
        if (reading < kProbePushedReading) {
            // The lens pushes the probe tip: back off, turn the lens and try again.
            RunResetCommand(z->GetStopCommand());
            zMove->Stop(nullptr);
            z->ClearStopForAllCommands();
            // The count is raised before the test: with a limit of 12, eleven pushes are answered
            // with a retry and the twelfth throws, leaving Z stopped.
            if (++tries >= kMaxProbePushes)
                throw NWException(this, "ERR_LENS_TOO_LARGE");
            const double zNow = z->GetActualPosition().GetValue();
            // Backs off by 10 toward where Z started: with a start of 100 and a push at 60 the
            // target is 70, with a start of 20 it is 50.
            z->GetTargetPosition().SetValue(zNow < zStart ? zNow + 10.0 : zNow - 10.0);
            RunResetCommand(zMove);
            c->GetTargetPosition().SetValue(c->GetActualPosition().GetValue() + 30.0);
            RunResetCommand(c->GetMoveToCommand());
            z->GetTargetPosition().SetValue(zLoad);
            RunResetCommand(zMove, false);
        }
        try {
            // Whatever CheckIsDone throws counts as "not done yet". A move that never reports done
            // is therefore ended by the time limit below.
            zMove->CheckIsDone();
            done = true;
        } catch (...) {
            done = false;
        }
        const auto now = Clock::now();
        // The 120 s run from the first start of Z and include all retries; a push does not restart
        // them.
        if (!done && now - begin > std::chrono::milliseconds(kDescentLimitMs)) {
            RunResetCommand(z->GetStopCommand());
            throw NWException(this, "ERR_LOAD_POSITION_TIMEOUT",
                              NWStringVar("STRING_A", static_cast<int>(kDescentLimitMs / 1000)));
        }
        if (!done && now - lastLog > std::chrono::milliseconds(kSlowDescentLogMs)) {
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2,
                      "Waited unnormal time to get past probe tips to safe position");
            lastLog = now;
        }
    }
    // C was turned by 30 for each push, so four pushes add up to 120; its modulo command is run
    // again before the joint move.
    if (tries > 0)
        RunResetCommand(c->GetModuloCommand());
    RunResetCommand(xzc->GetMotionSystem()->mMoveToCommand);
    DelayIfSimulation(100);
}

void RESET::OpenOperatorDoor()
{
    SendResetMessage(GetText("INIT_OPENING_DOOR").GetUTF8());
    NLensClamp* clamp = machine->GetLensClamp();
    // A clamp in error is reset and opened before the door moves.
    if (clamp->HasError()) {
        RunResetCommand(clamp->mCommandReset);
        RunResetCommand(clamp->mCommandOpen);
    }
    RunResetCommand(machine->GetOperatorDoor()->mCommandOpen);
    DelayIfSimulation(100);
}

// Called on the first reset only. A clamp that is already soft open needs no question; otherwise
// it moves only after the operator has answered.
void RESET::RemoveLensFromChuck()
{
    NLensClamp* clamp = machine->GetLensClamp();
    if (clamp->mIsSoftOpen.GetValue())
        return;
    Ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK, "Press OK to open the lens clamp");
    RunResetCommand(clamp->mCommandSoftOpen);
    SendResetMessage(GetText("FINISH_RESET").GetUTF8());
}

bool RESET::IsAtLoad()
{
    return IsMachineAtLoad(machine);
}

// Not a pure query: it overwrites the targets of the axes, so it must not be called while a move
// still depends on them. A machine without a drill can pass, one without a probe cannot. A single
// failed condition is enough to send ExecuteState through the full reset.
bool RESET::IsMachineAtLoad(NMachine* machine)
{
    machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD,
                                             NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    NAuxSpindle* drill = machine->GetAuxSpindle();
    NProbe* probe = machine->GetProbe();
    const bool atLoad = machine->GetAxis_Z()->IsAtPosition() && machine->GetAxis_X()->IsAtPosition() &&
                        machine->GetAxis_C()->IsAtPosition() &&
                        machine->GetSpindle()->GetActualSpeed().GetValue() == 0 &&
                        (drill == nullptr || !drill->mIsEngaged.GetValue()) &&
                        !machine->GetVacuum()->mIsOn.GetValue() && !machine->GetMister()->mPumpOn.GetValue() &&
                        probe != nullptr && probe->mHasBeenCalibrated.GetValue() &&
                        machine->GetOperatorDoor()->mDoorOpenFinished.GetValue() &&
                        !machine->GetAxis_Z()->GetProbeRotateSwitch().GetValue() &&
                        !machine->GetSafety()->mEStop.GetValue();
    if (atLoad) {
        std::printf("Is at home already \n");
        std::fflush(stdout);
    }
    return atLoad;
}

// ---------------------------------------------------------------- successor

NCycleState* RESET::GetNextState(NCycleCommand* command)
{
    // A command that arrives during a reset is dropped.
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // Ownership passes to the caller; clearing the member keeps the destructor from deleting the
    // state that runs next.
    if (followUpState != nullptr) {
        NEdgerCycleState* next = followUpState;
        followUpState = nullptr;
        return next;
    }
    NProbe* probe = machine->GetProbe();
    const bool calibrated = probe != nullptr && probe->mHasBeenCalibrated.GetValue();
    // Reached only without a follow-up, so a state queued behind the reset takes precedence over
    // the probe calibration. A missing probe counts as not calibrated.
    if (!machine->InSimulation() && !calibrated && !status->ulMode) {
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_USR2, "Calibrating probe because hasBeenCalibrated = %d",
                  calibrated ? 1 : 0);
        // The last argument is false only when a probe exists and reports mNeedsFullCalibration.
        return NEdgerModeStateMaker::Of(status).ProbeXyz(status, machine, true,
                                                         !(probe != nullptr && probe->mNeedsFullCalibration.GetValue()));
    }
    return Maker().Ready(status, machine, false);
}

} // namespace NEdgerCycleStates
