/*
 * Measures how the probe reading at a found lens position depends on the speed of the Z axis.
 * ExecuteState runs a fixed sequence: check the load position, clamp the lens, move to the safe
 * position, make two measuring runs, move back and unclamp. Each run goes through RunTestWithTip,
 * which places X and C, and RunTest, which starts a slow Z move and lets Approach watch the probe
 * while it is under way. The results go to the log only. Stop, exit and time-out leave Approach as
 * exceptions, which end the sequence at that step.
 */
#include "cycle/states/diag/DIAGNOSTICS_LINEAR_PROBE_TEST.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/probe/NProbe.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"

#include <chrono>
#include <cmath>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

void MoveXzcTo(NMachine* machine, NMultiAxisMotion::TARGET_POSITION position)
{
    NXzcAxes* xzc = machine->GetXzcAxes();
    xzc->SetTargetPosition(position, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    xzc->GetMotionSystem()->mMoveToCommand->Do(true);
}

// The speed stays set on the axis after the move, so a caller that wants the usual speed back has
// to pass it in its last call, as RunTest does.
void MoveZ(NAxisPart* z, double speed, double position)
{
    z->GetTargetSpeed().SetValue(speed);
    z->GetTargetPosition().SetValue(position);
    z->GetMoveToCommand()->Do(true);
}

} // namespace

void DIAGNOSTICS_LINEAR_PROBE_TEST_Language::DefineText()
{
    SetText("HOME_NUMBERS",
            "Min: %DBL_A% Min Time: %STR_A% Max: %DBL_B% Max Time: %STR_B% Avg: %DBL_C% Current: %DBL_D% Loop #: "
            "%INT_A%");
    SetText("ERR_APPROACH_TIMEOUT", "The Z axis did not reach the probe in time.");
}

DIAGNOSTICS_LINEAR_PROBE_TEST::DIAGNOSTICS_LINEAR_PROBE_TEST(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(DIAGNOSTICS_LINEAR_PROBE_TEST_Language().GetClassID())
{
}

void DIAGNOSTICS_LINEAR_PROBE_TEST::ExecuteState()
{
    if (!status->axesHomed)
        return;
    // Nothing moves here: the load position is only set as the target, so that the IsAtPosition
    // checks below are made against it.
    machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD,
                                             NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    for (NAxisPart* axis : {machine->GetAxis_C(), machine->GetAxis_X(), machine->GetAxis_Z()})
        if (!axis->IsAtPosition())
            throw NWException(std::string("Home Machine before Doing this test"));

    // The steps depend on this order: the lens is clamped before the axes move, and unclamped only
    // after they are back at the load position. An exception in one step skips all the later ones,
    // the unclamping included.
    ShowScreen(SCREEN_CYCLE_MESSAGE);
    LoadLens();
    GetStartSize();
    MoveToProbe();
    RunTestLower();
    RunTestUpper();
    MoveToLoad();
    UnloadLens();
    ShowScreen(SCREEN_DIAGNOSTIC);
}

void DIAGNOSTICS_LINEAR_PROBE_TEST::Ask(const char* text, bool withDiameter)
{
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_OK;
    dialog.text = text;
    // Only the diameter question shows the number field, limited to 50 to 80 and preset to 70.
    if (withDiameter) {
        dialog.doubleValueA.SetVisible(true);
        dialog.doubleValueA.SetRange(50.0, 80.0);
        dialog.doubleValueA.SetValue(70.0);
    }
    SendCycleMessage(dialog);
}

void DIAGNOSTICS_LINEAR_PROBE_TEST::LoadLens()
{
    Ask("Load Lens, Soft Close will start");
    // The clamp starts to close only after the dialog has been sent, so the technician can place
    // the lens first.
    machine->GetLensClamp()->mCommandSoftClose->Do(true);
}

void DIAGNOSTICS_LINEAR_PROBE_TEST::GetStartSize()
{
    // The diameter is asked for the technician's record; it steers nothing.
    Ask("Enter Diameter of Lens", true);
}

void DIAGNOSTICS_LINEAR_PROBE_TEST::MoveToProbe()
{
    // The door closes before the first axis move of the test; up to here only the clamp has moved.
    machine->GetOperatorDoor()->mCommandClose->Do(true);
    MoveXzcTo(machine, NMultiAxisMotion::TARGET_POSITION_LOAD);
    MoveXzcTo(machine, NMultiAxisMotion::TARGET_POSITION_SAFE);
}

void DIAGNOSTICS_LINEAR_PROBE_TEST::RunTestLower() { RunTestWithTip(true); }

void DIAGNOSTICS_LINEAR_PROBE_TEST::RunTestUpper() { RunTestWithTip(false); }

void DIAGNOSTICS_LINEAR_PROBE_TEST::RunTestWithTip(bool lower)
{
    // Both runs measure with the lower tip; they differ in how the approach
    // reads the probe.
    NProbe* probe = machine->GetProbe();
    probe->SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
    // Sets the targets for the probe position, but only X and C are moved below. Z keeps its
    // target for the slow move that RunTest starts.
    probe->SetTargetPosition(20.0, 0.0, 0.0, NMultiAxisMotion::SPEED_PROFILE_STANDARD_4);
    machine->GetAxis_X()->GetMoveToCommand()->Do(true);
    machine->GetAxis_C()->GetMoveToCommand()->Do(true);
    RunTest(lower);
}

bool DIAGNOSTICS_LINEAR_PROBE_TEST::Approach(bool lower, double startReading)
{
    NAxisPart* z = machine->GetAxis_Z();
    NProbe* probe = machine->GetProbe();
    NPartCommand* move = z->GetMoveToCommand();
    // The creep ends on its own at the Z target; it gets the move's own
    // time-out and a margin, and a stop or an exit ends it at once.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(move->GetTimeoutValueMS() + 5000);
    // Leaving the loop by its condition means that Z reached its target without enough deflection,
    // and the method returns false.
    while (!z->IsAtPosition()) {
        if (status->IsExitRequested())
            throw NCycleExitException();
        if (status->IsStopRequested())
            throw NCycleStopException();
        // The run with lower true relies on the probe reading as it stands; the other one
        // refreshes it on every pass before the comparison.
        if (!lower)
            probe->UpdateRawPosition(false, true, true);
        const double reading = probe->mProbeReading.GetValue();
        // Magnitudes are compared, so the sign of the reading does not matter: from a start of
        // 1.0, readings of 5.5 and -5.5 both differ by 4.5 and count as the lens. A difference of
        // exactly 4.0 does not.
        if (std::fabs(std::fabs(reading) - std::fabs(startReading)) > kDeflection) {
            // The axis is halted first, then the move still under way is ended. Clearing the stop
            // and turning the axis on again come last, so that the moves RunTest makes next can
            // run.
            z->GetStopCommand()->Do(true);
            move->Stop(nullptr);
            z->ClearStopForAllCommands();
            z->GetTurnOnCommand()->Do(true);
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The move is ended before the throw, so Z does not go on creeping once nobody watches
            // the probe.
            move->Stop(nullptr);
            throw NWException(this, "ERR_APPROACH_TIMEOUT");
        }
        NThread::Sleep(kApproachPollMs);
    }
    return false;
}

void DIAGNOSTICS_LINEAR_PROBE_TEST::RunTest(bool lower)
{
    if (machine->InSimulation())
        return;
    NAxisPart* z = machine->GetAxis_Z();
    NProbe* probe = machine->GetProbe();
    // Start position, speed and reading are saved before the slow profile is loaded, since loading
    // it replaces the Z target speed; the slow value is read back just after.
    const double zStart = z->GetActualPosition().GetValue();
    const double savedSpeed = z->GetTargetSpeed().GetValue();
    const double startReading = probe->mProbeReading.GetValue();

    machine->GetXzcAxes()->LoadSpeedProfile(NMultiAxisMotion::SPEED_PROFILE_SLOW_6);
    const double slowSpeed = z->GetTargetSpeed().GetValue();
    // Passing false starts the move without waiting for its end, which lets Approach poll the
    // probe while Z is still travelling.
    z->GetMoveToCommand()->Do(false);
    Approach(lower, startReading);

    // Z has come to rest, so the probe is read afresh here; the logged value then belongs to the
    // logged position.
    probe->UpdateRawPosition(true, true, true);
    const double zFound = z->GetActualPosition().GetValue();
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Found Lens at XBevel at %f probe is %f ", zFound,
              probe->mProbeReading.GetValue());
    // Z backs off to its start at the usual speed, so that each repeat below covers the same
    // distance to the found point.
    MoveZ(z, savedSpeed, zStart);

    // The usual speed itself is excluded: a slow speed of 2 and a usual speed of 5 give passes at
    // 2, 3 and 4. If the slow speed is not below the usual one, no pass is made.
    for (double speed = slowSpeed; speed < savedSpeed; speed += 1.0) {
        MoveZ(z, speed, zFound);
        probe->UpdateRawPosition(true, true, true);
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "XBevel at %f probe is %f with speed %f",
                  z->GetActualPosition().GetValue(), probe->mProbeReading.GetValue(), speed);
        MoveZ(z, savedSpeed, zStart);
    }
}

void DIAGNOSTICS_LINEAR_PROBE_TEST::MoveToLoad()
{
    // The way back reverses MoveToProbe: the safe position comes first, then the load position.
    MoveXzcTo(machine, NMultiAxisMotion::TARGET_POSITION_SAFE);
    MoveXzcTo(machine, NMultiAxisMotion::TARGET_POSITION_LOAD);
}

void DIAGNOSTICS_LINEAR_PROBE_TEST::UnloadLens()
{
    // The question comes before the door and clamp commands, so the technician can be ready to
    // take the lens.
    Ask("Press OK to open lens clamp");
    machine->GetOperatorDoor()->mCommandOpen->Do(true);
    machine->GetLensClamp()->mCommandSoftOpen->Do(true);
}

NCycleState* DIAGNOSTICS_LINEAR_PROBE_TEST::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    return Maker().DiagnosticsReady(status, machine);
}

} // namespace NEdgerCycleStates
