/*
 * Supplies the step loop and the machine operations from which calibration states are built.
 * ShowCalibrationSteps shows one dialog per numbered text and calls the derived state's hooks
 * before and after it, with mStep as the shared position. Most operations take a step number and
 * do nothing unless it equals mStep, so a hook can list them all and let the position choose. The
 * constructor turns on a probing preference that outlives the object, and EndCalibrationProbing or
 * ClearCalibrationJob has to turn it off again.
 */
#include "cycle/states/NEdgerCalibrationCycleState.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/StateSupport.h"
#include "dcs/link/NDcsConnectionToLocalFile.h"
#include "dcs/link/NDcsEnvironment.h"
#include "dcs/link/NDcsJobLink.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineEventManager.h"
#include "machine/core/NScheduler.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

using namespace NUtils;

namespace {

// Largest number of decimals a value field shows.
constexpr double kMaxDecimals = 10.0;

} // namespace

// These keys are names, not numbers, and are looked up through mBaseTexts. The numbered step texts
// come from the language object handed to ShowCalibrationSteps, so the two sets do not mix.
void NEdgerCalibrationCycleState_Language::DefineText()
{
    SetText("DOOR_ERROR_RETRY", "Unable to close door and initialize machine.  Please verify that the lid is closed "
                                "properly and there are no obstacles blocking the door.  Press OK to retry, or "
                                "Cancel to exit.");
    SetText("DOOR_ERROR", "Unable to close door and initialize machine.");
    SetText("RUNOUT_VERIFICATION_INSTRUCTIONS",
            "Verify that the runout is less than 0.010mm.  Select the amount of desired rotation desired while "
            "checking runout, then press OK to rotate the chuck.");
    SetText("RUNOUT_ALIGNMENT_INSTRUCTIONS",
            "Rotate the chuck shaft until the indicator reads a maximum value. Then, select \"Done\".");
    SetText("START", "Press OK to start");
}

// Shared by all calibration states and atomic, so it can be changed from one thread while another
// reads it for a pause.
std::atomic<unsigned long> NEdgerCalibrationCycleState::sPauseMs{1000};

void NEdgerCalibrationCycleState::SetPauseMs(unsigned long milliseconds)
{
    sPauseMs = milliseconds;
}

unsigned long NEdgerCalibrationCycleState::GetPauseMs()
{
    return sPauseMs.load();
}

// A state that continues after a test cut is a new object, so it passes through here as well and
// switches the probing preference on again.
NEdgerCalibrationCycleState::NEdgerCalibrationCycleState(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), mBaseTexts(NEdgerCalibrationCycleState_Language().GetClassID())
{
    // The test lenses are flat and small: the initial probing may go inside
    // the shape while calibrations run.
    SetCalibrationProbing(true);
}

// Returns null without a machine or without preferences. Callers test the result, and a non-null
// result also proves that machine may be dereferenced.
NPreferences* NEdgerCalibrationCycleState::Preferences() const
{
    return machine != nullptr ? machine->GetPreferences() : nullptr;
}

void NEdgerCalibrationCycleState::SetCalibrationProbing(bool on)
{
    if (NPreferences* preferences = Preferences())
        preferences->CanInitialProbeInsideShape.SetValue(on);
}

// ---------------------------------------------------------------- engine contract

void NEdgerCalibrationCycleState::EndCalibrationProbing()
{
    // A step may have switched simulated probing on for a flat test lens:
    // the next production lens must be probed as the machine really is.
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(machine->InSimulation());
    // The constructor's setting is undone here, so every way out through HandleExit, HandleStop or
    // HandleError leaves production probing outside calibration mode.
    SetCalibrationProbing(false);
}

void NEdgerCalibrationCycleState::HandleExit()
{
    // The preferences are saved as the application ends.
    EndCalibrationProbing();
    EnableMenu();
}

// Cleans up as HandleError does but goes on to the diagnostics state, whereas an error has to wait
// for a reset. The preferences and the menu flag live outside this object, so they must be
// restored before it is left.
NCycleState* NEdgerCalibrationCycleState::HandleStop(bool)
{
    EndCalibrationProbing();
    EnableMenu();
    return Maker().DiagnosticsReady(status, machine);
}

NCycleState* NEdgerCalibrationCycleState::HandleError(std::string)
{
    EndCalibrationProbing();
    EnableMenu();
    return Maker().WaitForReset(status, machine, nullptr);
}

// The flag is kept in the shared status and outlasts this state, which is why the exit, stop and
// error handlers all set it back.
void NEdgerCalibrationCycleState::DisableMenu()
{
    status->menuEnabled = false;
}

void NEdgerCalibrationCycleState::EnableMenu()
{
    status->menuEnabled = true;
}

// ---------------------------------------------------------------- step loop

unsigned NEdgerCalibrationCycleState::CountSteps(const NWLanguage& texts)
{
    // Asks for "1", "2" and so on until the lookup answers with a text that begins with MSG_ID.
    // With texts "1" to "4", the request for "5" fails and 4 is returned. A gap in the numbers
    // hides all later steps, and keys that are not numbers are never asked for.
    unsigned steps = 0;
    for (;;) {
        const std::string text = texts.GetText(std::to_string(steps + 1)).Str();
        if (text.rfind("MSG_ID", 0) == 0)
            return steps;
        ++steps;
    }
}

// Starts at the current mStep and does not reset it, so a continuation created at a later step
// resumes there. An exception from a hook leaves mStep where it was, which lets the state see
// afterwards at which step it was interrupted.
void NEdgerCalibrationCycleState::ShowCalibrationSteps(NWLanguage* texts)
{
    const unsigned steps = CountSteps(*texts);
    while (mStep <= steps) {
        // A fresh dialog for each step keeps the picture, value field and answer of one step from
        // showing up in the next.
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_INPUT;
        // Hidden by default; PreCalibrationStep makes it visible through one of the value entry
        // helpers when the step needs a number.
        dialog.doubleValueA.SetVisible(false);
        dialog.buttons = NCycleMessage::MSG_BUTTONS_OK_CANCEL;
        dialog.text = texts->GetTranslatedText(std::to_string(mStep)).Str();

        PreCalibrationStep(&dialog);

        // PreCalibrationStep can set the buttons to none to run a step without asking. Such a step
        // counts as answered with OK, so PostCalibrationStep still runs and the loop moves on.
        if (dialog.buttons.GetValue() != NCycleMessage::MSG_BUTTONS_NONE) {
            SendCycleMessage(dialog);
        } else {
            dialog.buttons = NCycleMessage::MSG_BUTTONS_OK_CANCEL;
            dialog.responseId = NCycleMessage::RES_OK;
        }

        // The operator's answer is kept before the hook runs, because PostCalibrationStep may
        // overwrite responseId.
        const int response = dialog.responseId.GetValue();
        if (response == NCycleMessage::RES_OK || response == NCycleMessage::RES_YES ||
            response == NCycleMessage::RES_NO)
            PostCalibrationStep(&dialog);
        if (response == NCycleMessage::RES_CANCEL)
            CancelCalibration(&dialog);

        // Read again on purpose: a step that fails or is cancelled inside PostCalibrationStep ends
        // the loop by changing responseId, as RotateRunoutTowardsFront does. Yes and No reach the
        // hook too, but advance only if it sets the answer to OK.
        if (dialog.responseId.GetValue() == NCycleMessage::RES_OK) {
            // The increment applies to whatever the hook left in mStep. To continue at step n a
            // hook therefore sets n - 1, so 0 restarts at step 1.
            ++mStep;
        } else {
            status->resetRequired = true;
            mStep = steps + 1;
        }
    }
}

// ---------------------------------------------------------------- dialog operations

void NEdgerCalibrationCycleState::LoadCalibrationImage(unsigned step, NCycleMessage* message, const std::string& path)
{
    // Compared with mStep at the time of the call, so a hook that changes mStep also changes which
    // of its later calls take effect.
    if (step != mStep)
        return;
    // A picture that cannot be read leaves the dialog without one.
    try {
        message->image.Load(path);
    } catch (const std::exception&) {
        message->image.Clear();
    }
}

void NEdgerCalibrationCycleState::EnableDoubleValueEntry(unsigned step, NCycleMessage* message, double value,
                                                         double minimum, double maximum, int unit, double decimals)
{
    if (step != mStep)
        return;
    message->doubleValueA.SetVisible(true);
    message->doubleValueA.SetValue(value);
    message->doubleValueA.SetRange(minimum, maximum);
    message->doubleValueA.SetUnit(unit);
    // Limited before the cast, because converting a negative, huge or non-finite double to
    // unsigned is undefined. 2.9 becomes 2, 12 becomes 10, and NaN or infinity becomes 0.
    const double shown = std::isfinite(decimals) ? std::clamp(decimals, 0.0, kMaxDecimals) : 0.0;
    message->doubleValueA.SetPrecision(static_cast<unsigned>(shown));
}

void NEdgerCalibrationCycleState::EnableIntValueEntry(unsigned step, NCycleMessage* message, int value, int minimum,
                                                      int maximum, int unit)
{
    if (step != mStep)
        return;
    // The dialog has one number field; an integer is shown without decimals.
    message->doubleValueA.SetVisible(true);
    message->doubleValueA.SetValue(value);
    message->doubleValueA.SetRange(minimum, maximum);
    message->doubleValueA.SetPrecision(0);
    message->doubleValueA.SetUnit(unit);
}

void NEdgerCalibrationCycleState::GetDoubleValue(unsigned step, NCycleMessage* message, double* value)
{
    // A null value pointer is accepted and nothing is stored; message must be valid when the step
    // matches.
    if (step != mStep || value == nullptr)
        return;
    *value = message->doubleValueA.GetValue();
}

void NEdgerCalibrationCycleState::ShowBusyMessage(unsigned step, const std::string& text)
{
    if (step != mStep)
        return;
    // A silent message without buttons asks for nothing, so its response is not read and mStep
    // stays unchanged.
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_SILENT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_NONE;
    dialog.text = text;
    SendCycleMessage(dialog);
}

// ---------------------------------------------------------------- door and clamp

void NEdgerCalibrationCycleState::WaitForDoorToSettle()
{
    NMachineEventManager* events = machine->GetEventManager();
    NScheduler* scheduler = machine->GetScheduler();
    // The steady clock does not jump when the system time is set, so the limit holds whatever
    // happens to the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleLimitMs);
    // Both conditions must clear: a stop request still being cleared or a task still scheduled
    // keeps the wait going. A missing event manager or scheduler counts as settled.
    while ((events != nullptr && events->IsClearingStopRequest()) ||
           (scheduler != nullptr && scheduler->HasTasksScheduled())) {
        // A machine that never settles must not hold the calibration forever.
        if (std::chrono::steady_clock::now() >= deadline)
            throw NWException(&mBaseTexts, "DOOR_ERROR");
        Wait(kDoorPollMs);
    }
}

void NEdgerCalibrationCycleState::PressOkToStart(unsigned step)
{
    if (step != mStep)
        return;
    // Only OK is offered and the answer is not examined, so there is no way to decline here. The
    // door moves after the message has been sent, never before.
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_OK;
    dialog.text = kPressOkToStartText;
    SendCycleMessage(dialog);
    NOperatorDoor* door = machine->GetOperatorDoor();
    NEdgerCycleStates::RunIfPresent(door != nullptr ? door->mCommandClose : nullptr);
    // Runs even when there is no door, since the wait concerns the whole machine.
    WaitForDoorToSettle();
}

// Tries to close the door until it settles, the operator gives up or the attempts are used up. A
// normal return means the door closed or the machine has none; otherwise an exception leaves the
// method, so callers can go straight on to moving axes.
void NEdgerCalibrationCycleState::CloseFrontDoor(unsigned step)
{
    if (step != mStep)
        return;
    NOperatorDoor* door = machine->GetOperatorDoor();
    if (door == nullptr)
        return;
    int attemptsLeft = kDoorAttempts;
    while (attemptsLeft > 0) {
        try {
            // Repeated on each attempt, so a door that failed before is initialized again before
            // the next close command.
            door->Init();
            door->mCommandClose->Do(true);
            WaitForDoorToSettle();
            if (door->IsInSimulation())
                Wait(sPauseMs.load());
            // The only successful way out of the loop; reaching its end means failure.
            return;
        } catch (const NCycleStopException&) {
            // The operator's stop, an exit or a machine that must be set up
            // again are no door failure: they end the calibration.
            throw;
        } catch (const NCycleExitException&) {
            throw;
        } catch (const NMachineInitException&) {
            // These three handlers must stand before the one for std::exception. Handlers are
            // tried in order, and the general one would turn a stop into a question about the
            // door.
            throw;
        } catch (const std::exception& error) {
            NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_ERR, "Door did not close: %s",
                      error.what());
        }
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_INPUT;
        dialog.buttons = NCycleMessage::MSG_BUTTONS_OK_CANCEL;
        dialog.text = mBaseTexts.GetTranslatedText("DOOR_ERROR_RETRY").Str();
        SendCycleMessage(dialog);
        // Only an OK uses up an attempt, and the question follows the last failure too. With three
        // attempts, OK after the third failure brings the count to 0 and ends in DOOR_ERROR
        // without a fourth try; any other answer gets there at once.
        if (dialog.responseId.GetValue() == NCycleMessage::RES_OK)
            --attemptsLeft;
        else
            attemptsLeft = 0;
    }
    throw NWException(&mBaseTexts, "DOOR_ERROR");
}

void NEdgerCalibrationCycleState::OpenFrontDoor(unsigned step)
{
    if (step != mStep)
        return;
    NOperatorDoor* door = machine->GetOperatorDoor();
    NEdgerCycleStates::RunIfPresent(door != nullptr ? door->mCommandOpen : nullptr);
}

// Chooses between two ways of clamping by the state of the door. With a closed door the clamp
// closes and then takes the requested force; with an open door it closes softly, since the
// operator may still be holding the lens.
void NEdgerCalibrationCycleState::CloseClamp(unsigned step, double pounds)
{
    if (step != mStep)
        return;
    NLensClamp* clamp = machine->GetLensClamp();
    if (clamp == nullptr)
        return;
    // Set before any clamp command is issued, so that the force is already in place when the
    // command runs.
    clamp->mRequestedForce.SetValue(pounds);
    NOperatorDoor* door = machine->GetOperatorDoor();
    // Either sign is enough: the sensor or the recorded state. A machine without an operator door
    // is treated as closed.
    const bool doorOpen =
        door != nullptr && (door->mSensorOpen.GetValue() || door->mCurrentState.GetValue() == "OPEN");
    if (doorOpen) {
        // The lens is held softly until the operator confirms and the door closes.
        NEdgerCycleStates::RunIfPresent(clamp->mCommandSoftClose);
        // Asks for OK, closes the door and waits for the machine to settle, so both branches
        // return with the closing sequence finished.
        PressOkToStart(step);
    } else {
        NEdgerCycleStates::RunIfPresent(clamp->mCommandClose);
        NEdgerCycleStates::RunIfPresent(clamp->mCommandChangeForce);
    }
}

void NEdgerCalibrationCycleState::OpenClamp(unsigned step)
{
    if (step != mStep)
        return;
    NLensClamp* clamp = machine->GetLensClamp();
    NEdgerCycleStates::RunIfPresent(clamp != nullptr ? clamp->mCommandSoftOpen : nullptr);
}

// ---------------------------------------------------------------- axes

void NEdgerCalibrationCycleState::MoveXAxis(unsigned step, double millimetres)
{
    if (step != mStep)
        return;
    NXzcAxes* xzc = machine->GetXzcAxes();
    NAxisPart* x = machine->GetAxis_X();
    // The distance is relative to the actual position: at 12.5 a request of -2 gives a target of
    // 10.5. The target is stored in the XZC group first, because the move command of the axis
    // takes no position itself.
    xzc->SetXTargetPosition(x->GetActualPosition().GetValue() + millimetres, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    x->GetMoveToCommand()->Do(true);
}

void NEdgerCalibrationCycleState::RaiseZ(unsigned step, double millimetres)
{
    if (step != mStep)
        return;
    NXzcAxes* xzc = machine->GetXzcAxes();
    NAxisPart* z = machine->GetAxis_Z();
    // Relative as in MoveXAxis; a positive distance raises the target above the actual position.
    xzc->SetZTargetPosition(z->GetActualPosition().GetValue() + millimetres, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    z->GetMoveToCommand()->Do(true);
}

void NEdgerCalibrationCycleState::MoveCarriagesHome(unsigned step)
{
    if (step != mStep)
        return;
    NXzcAxes* xzc = machine->GetXzcAxes();
    xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    // Z gets its own move command before the combined one, so it leads the way to the load
    // position. MoveCarriagesHomeXFirst differs only in sending X ahead.
    machine->GetAxis_Z()->GetMoveToCommand()->Do(true);
    xzc->GetMotionSystem()->mMoveToCommand->Do(true);
}

void NEdgerCalibrationCycleState::MoveCarriagesHomeXFirst(unsigned step)
{
    if (step != mStep)
        return;
    NXzcAxes* xzc = machine->GetXzcAxes();
    xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    // Use this variant where X has to get clear before Z moves; the targets are the same as in
    // MoveCarriagesHome.
    machine->GetAxis_X()->GetMoveToCommand()->Do(true);
    xzc->GetMotionSystem()->mMoveToCommand->Do(true);
}

void NEdgerCalibrationCycleState::RotateRunoutTowardsFront(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    // Each id is also the amount added to the C position below, so changing one of the rotation
    // constants changes how far the chuck turns. The ids must differ from each other and from
    // kRunoutDone.
    static const struct {
        const char* label;
        int id;
    } kChoices[] = {
        {"Large Rotation Right", kLargeRight}, {"Small Rotation Right", kSmallRight},
        {"Large Rotation Left", kLargeLeft},   {"Small Rotation Left", kSmallLeft},
        {"Done", kRunoutDone},
    };
    bool remembered = false;
    int rememberedId = kRunoutDone;
    for (;;) {
        NCycleMessage dialog;
        dialog.image.Load(kRunoutPicture);
        dialog.type = NCycleMessage::MSG_TYPE_INPUT;
        dialog.buttons = NCycleMessage::MSG_BUTTONS_OK_CANCEL;
        dialog.text = mBaseTexts.GetTranslatedText("RUNOUT_ALIGNMENT_INSTRUCTIONS").Str();
        for (const auto& choice : kChoices)
            dialog.listValueA.AddItem(std::make_unique<NListItem>(choice.label, "", choice.id, true, nullptr));
        // The list is rebuilt for every turn, so the last rotation is selected again to let the
        // operator repeat it with OK alone.
        if (remembered)
            dialog.listValueA.GoToID(rememberedId);
        SendCycleMessage(dialog);

        if (dialog.responseId.GetValue() != NCycleMessage::RES_OK) {
            // Passes the refusal to the dialog of the step, which makes ShowCalibrationSteps end.
            // Leaving through "Done" keeps that answer as it was, and the steps continue.
            message->responseId = dialog.responseId.GetValue();
            return;
        }
        const int chosen = dialog.listValueA.GetId();
        bool known = false;
        for (const auto& choice : kChoices)
            known = known || choice.id == chosen;
        // Only the offered rotations move the chuck; anything else ends the turning.
        if (chosen == kRunoutDone || !known)
            return;
        Wait(sPauseMs.load());
        NAxisPart* c = machine->GetAxis_C();
        // Relative to where the chuck stands now, so repeated choices add up.
        machine->GetXzcAxes()->SetCTargetPosition(c->GetActualPosition().GetValue() + chosen,
                                                  NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        c->GetMoveToCommand()->Do(true);
        remembered = true;
        rememberedId = chosen;
    }
}

// ---------------------------------------------------------------- calibration jobs

void NEdgerCalibrationCycleState::LoadCalibrationJob(const std::string& jobName)
{
    NJob::NTray& tray = *status->tray;
    // Cleared before the data are touched and again near the end, so the caller receives a tray
    // that is not yet marked ready.
    tray.JobDataReady = false;

    NDcsEnvironment environment;
    environment.mConnectionType = NEdgerCycleStates::kLocalFileConnection;
    environment.mJobFolder = kCalibrationJobFolder;
    environment.mJobExtension = "job";
    NDcsConnectionToLocalFile connection(environment);
    tray.ClearData(true);
    NDcsTrayTarget target(tray, nullptr);
    connection.DownloadJob(jobName, target, nullptr, nullptr);

    tray.Number.SetValue(jobName);

    // Both start as false, so tool lists are updated only for a side whose materials were reported
    // as found.
    bool rightOk = false;
    bool leftOk = false;
    UpdateTrayMaterials(rightOk, leftOk);
    NJob::NLensToolSelection* rightTools = tray.Frame.RightEye.GetToolSelection();
    NJob::NLensToolSelection* leftTools = tray.Frame.LeftEye.GetToolSelection();
    if (rightOk && rightTools != nullptr)
        rightTools->UpdateLists();
    if (leftOk && leftTools != nullptr)
        leftTools->UpdateLists();

    // Starts four computations, and the loop below waits for all four. Without the wait a caller
    // would size its cut from an outdated width.
    tray.RightLens.EdgeShape.UpdateFromFrame();
    tray.LeftLens.EdgeShape.UpdateFromFrame();
    tray.RightLens.ShelfShape.UpdateFromFrame();
    tray.LeftLens.ShelfShape.UpdateFromFrame();
    // The shapes are recomputed on their own; the step that sizes the cut
    // reads them next. A stop or an exit ends the wait.
    while (tray.RightLens.EdgeShape.IsShapeUpdating() || tray.LeftLens.EdgeShape.IsShapeUpdating() ||
           tray.RightLens.ShelfShape.IsShapeUpdating() || tray.LeftLens.ShelfShape.IsShapeUpdating())
        Wait(kWaitSliceMs);

    // Only the right lens gets these values, because the right eye is the side selected for
    // cutting below.
    tray.RightLens.Diameter.SetValue(80.0);
    tray.RightLens.BackCurve.Prism.SetValue(0.0);
    tray.RightLens.BackCurve.PrismAxis.SetDegrees(0.0);

    status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
    tray.LinkSides();
    tray.JobDataReady = false;

    if (NSpindle* spindle = machine->GetSpindle())
        spindle->GetSpindleCoordinateSystem().ClearCalibrationZOffset();
    // Done for both sides whatever rightOk and leftOk say, and after the lens values above have
    // been written.
    if (rightTools != nullptr)
        rightTools->AddObservers();
    if (leftTools != nullptr)
        leftTools->AddObservers();
    tray.Frame.RightEye.Drill.PostJobInitialize();
    tray.Frame.LeftEye.Drill.PostJobInitialize();
}

// The counterpart of LoadCalibrationJob for the end of a calibration. It must not run before a
// test cut, which still needs the job and the probing settings.
void NEdgerCalibrationCycleState::ClearCalibrationJob()
{
    // The tray may be missing here, and the preferences are still restored in that case.
    if (status->tray != nullptr) {
        status->tray->RightLens.DownloadingFromJob = false;
        status->tray->ClearData(false);
    }
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
    SetCalibrationProbing(false);
    status->ClearLastJob = true;
}
