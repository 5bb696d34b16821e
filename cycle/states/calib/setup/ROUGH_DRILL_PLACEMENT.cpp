/*
 * Finds the rough position of the drill by touching it to a roughed lens, then checks it with
 * drilled test lenses. Steps 1 to 3 prepare the roughing cut, 4 to 6 make the touch and store the
 * drill offsets, 7 to 9 prepare a drilling cut, and 10 and 11 unload the lens and ask about the
 * holes. Each cut ends the current object: a load method throws, ExecuteState catches, and
 * GetNextState passes step and radius to a new one. PostCalibrationStep changes mStep as it goes,
 * so one answer can run several steps.
 */
#include "cycle/states/calib/setup/ROUGH_DRILL_PLACEMENT.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/calib/setup/CalibSetupEntry.h"
#include "cycle/states/calib/setup/CalibSetupMath.h"
#include "cycle/states/calib/setup/DrillTestJob.h"
#include "cycle/states/calib/setup/SetupSuccessors.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWString.h"
#include "tooling/NTool.h"

#include <cmath>
#include <iostream>
#include <sstream>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {
constexpr double kRoughDrillClampForce = 150.0;
} // namespace

void ROUGH_DRILL_PLACEMENT_Language::DefineText()
{
    SetText("1", "Enter current size of a 0-base 4mm-thick CR-39 lens (PN 47-618-209)");
    SetText("2", "Insert a 0-base 4mm-thick CR-39 lens (PN 47-618-209), and press ok to clamp");
    SetText("3", "Place the lens back into the machine, and press OK to clamp the lens");
    SetText("4", "");
    SetText("5", "");
    SetText("6", "");
    SetText("7", "Enter current size of a 0-base 4mm-thick CR-39 lens (PN 47-618-209)");
    SetText("8", "Insert a 0-base 4mm-thick CR-39 lens (PN 47-618-209), and press ok to clamp");
    SetText("9", "Place the lens back into the machine, and press OK to clamp the lens");
    SetText("10", "Press Ok to unclamp the lens");
    SetText("11", "");
    SetText("ROUGH_ADJUST", "(Move so we touch drill to lens)");
    SetText("IS_AN_ADJUSTMENT_NEEDED", "Do the drill holes need to be aligned?");
    SetText("ADJUST_MSG", "Adjust push/pull to align the drill holes.");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
    SetText(NCalibSetup::kResultOutOfRange,
            "The drill offsets from this touch are outside the range the machine accepts. Nothing was changed.");
}

ROUGH_DRILL_PLACEMENT::ROUGH_DRILL_PLACEMENT(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCalibrationCycleState(status, machine), NWLanguage(ROUGH_DRILL_PLACEMENT_Language().GetClassID())
{
}

void ROUGH_DRILL_PLACEMENT::ExecuteState()
{
    // The throw skips the rest of the step and leaves mStep at 3 or 9, which is how GetNextState
    // knows that a cut is due.
    try {
        ShowCalibrationSteps(this);
    } catch (const NCalibrationStartEdgingException&) {
        // The test job is edged by the next state.
    }
}

NCycleState* ROUGH_DRILL_PLACEMENT::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // The successor starts one step after the cut, at 4 for the touch or at 10 for unloading. It
    // is a new object, so the radius has to be copied; the touch calculation and the next shrink
    // depend on it.
    if (mStep == 3 || mStep == 9) {
        auto* next = new ROUGH_DRILL_PLACEMENT(status, machine);
        next->mStep = mStep + 1;
        next->mCalibrationRadius = mCalibrationRadius;
        // After the roughing the lens stays clamped for the drill touch.
        next->mKeepFinishedLensClamped = mStep == 3;
        return NCalibSetup::HandOverForTestCut(status, machine, next);
    }
    ClearCalibrationJob();
    return NCalibSetup::NewCalibrationRun(status, machine);
}

void ROUGH_DRILL_PLACEMENT::PreCalibrationStep(NCycleMessage* message)
{
    std::cout << "ROUGH_DRILL_PLACEMENT step =  " << mStep << std::endl;
    status->EstimatedCycleTime.SetValue(0);
    status->ElapsedTime.SetValue(0);
    status->ElapsedTime.NotifyObservers();

    for (unsigned step : {1u, 7u}) {
        LoadCalibrationImage(step, message, "CalImages/CalibrationStartSize.png");
        GetCalibrationStartSize(step, message);
    }
    LoadCalibrationImage(2, message, "CalImages/0-Base80mm.png");
    LoadCalibrationImage(8, message, "CalImages/0-Base80mm.png");
    LoadCalibrationImage(3, message, "CalImages/0-BaseRimless.png");
    LoadCalibrationImage(9, message, "CalImages/0-BaseRimless.png");
    LoadCalibrationImage(10, message, "CalImages/0-BaseRimlessUnload.png");
    // Steps 4 and 11 have no dialog of their own: the touch and the question follow.
    if (mStep == 4) {
        message->buttons = NCycleMessage::MSG_BUTTONS_NONE;
        mStep = 5;
    } else if (mStep == 11) {
        message->buttons = NCycleMessage::MSG_BUTTONS_NONE;
    }
}

// The order of the calls is part of the logic, since later calls see the mStep set by earlier
// ones. An answer at step 2 becomes step 3 at once, closes the clamp and loads the roughing job,
// whose exception ends the pass.
void ROUGH_DRILL_PLACEMENT::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(1, message);
    if (mStep == 2)
        mStep = 3;
    CloseClamp(3, kRoughDrillClampForce);
    LoadRoughingJob(3);
    RoughCalAuxCoord(5);
    // After the touch, step 5 becomes 6 and the radius is reduced for the first drilling cut. If
    // the lens is still large enough, 9 follows in this same pass: it is clamped and the drill job
    // loaded, without asking for a new lens. Otherwise mStep stays at 6, ahead of the size
    // question of step 7.
    if (mStep == 5)
        mStep = 6;
    if (mStep == 6) {
        const NCalibSetup::NextCut next =
            NCalibSetup::NextTestCut(mCalibrationRadius, NCalibSetup::kRoughDrillFirstShrink);
        mCalibrationRadius = next.radius;
        if (next.sameLens)
            mStep = 9;
    }
    SetCalibrationStartSize(7, message);
    if (mStep == 8)
        mStep = 9;
    CloseClamp(9, kRoughDrillClampForce);
    LoadDrillJob(9);
    OpenClamp(10);
    AdjustPushPull(11);
    // Runs only when the operator has just adjusted the drill, to prove the new position with
    // another cut. The value set is one below the step to go on with: 8 leads to putting the same
    // lens back at 9, and 6 to entering the size of a new one at 7. Without an adjustment mStep
    // stays at 11 and the calibration is over.
    if (mAdjustmentMade && mStep == 11) {
        const NCalibSetup::NextCut next = NCalibSetup::NextTestCut(mCalibrationRadius, NCalibSetup::kRoughDrillShrink);
        mCalibrationRadius = next.radius;
        mStep = next.sameLens ? 8 : 6;
    }
}

void ROUGH_DRILL_PLACEMENT::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    EnableDoubleValueEntry(step, message, 80.0, 50.0, 80.0, NCalibSetup::kUnitMm, 2);
}

void ROUGH_DRILL_PLACEMENT::SetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const NCalibSetup::StartSize start = NCalibSetup::TestCutStartRadius(message->doubleValueA.GetValue());
    if (start.tooSmall) {
        Ask("ERR_TOO_SMALL", nullptr, NCycleMessage::MSG_BUTTONS_OK, false);
        mStep = 0;
    }
    mCalibrationRadius = start.radius;
}

// Shows a separate dialog in the middle of a step and returns the operator's response. It uses its
// own message, so the one belonging to the step is left as it is.
int ROUGH_DRILL_PLACEMENT::Ask(const char* key, const char* image, int buttons, bool zoom)
{
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = buttons;
    dialog.text = GetTranslatedText(key).Str();
    if (image != nullptr) {
        try {
            dialog.image.Load(image);
        } catch (const std::exception&) {
            // A picture that cannot be loaded does not stop the calibration; the dialog appears
            // with its text alone.
            dialog.image.Clear();
        }
    }
    dialog.ALlowImageZoom = zoom;
    SendCycleMessage(dialog);
    return dialog.responseId.GetValue();
}

// Shared by the roughing and the drilling cut, which differ in the job name and the step. The lens
// is prepared after the job is loaded because it is written to the tray, and the throw comes last
// since it ends the step.
void ROUGH_DRILL_PLACEMENT::LoadTestJob(unsigned step, const char* name)
{
    if (step != mStep)
        return;
    LoadCalibrationJob(name);
    NCalibSetup::PrepareFlatTestLens(*status->tray, *machine, mCalibrationRadius);
    AutoSelectToolsForJob(step);
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at size %0.1f.",
              mCalibrationRadius);
    throw NCalibrationStartEdgingException();
}

void ROUGH_DRILL_PLACEMENT::LoadRoughingJob(unsigned step) { LoadTestJob(step, kRoughingJob); }

void ROUGH_DRILL_PLACEMENT::LoadDrillJob(unsigned step) { LoadTestJob(step, kDrillJob); }

// The target is set first and the move command issued after it, as the command itself carries no
// position.
void ROUGH_DRILL_PLACEMENT::MoveXzcTo(int target)
{
    NXzcAxes* xzc = machine->GetXzcAxes();
    xzc->SetTargetPosition(static_cast<NMultiAxisMotion::TARGET_POSITION>(target),
                           NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    xzc->GetMotionSystem()->mMoveToCommand->Do(true);
}

void ROUGH_DRILL_PLACEMENT::RoughCalAuxCoord(unsigned step)
{
    if (step != mStep)
        return;
    NAuxSpindle* drill = machine->GetAuxSpindle();
    CloseFrontDoor(step);
    // The carriages pass through the safe position on the way to the drill, and the drill is
    // engaged only once they have been sent there. The front door stays closed until this is done.
    MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_SAFE);
    MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_AUX_SPINDLE);
    drill->mCommandEngage->Do(true);
    OpenFrontDoor(step);

    Ask("ROUGH_ADJUST", "CalImages/DrillTouch.png", NCycleMessage::MSG_BUTTONS_OK, false);
    // Read after the operator has confirmed, because the touch position is where the axes were
    // moved during the dialog.
    const double x = machine->GetAxis_X()->GetActualPosition().GetValue();
    const double z = machine->GetAxis_Z()->GetActualPosition().GetValue();

    NTool* tool = NCalibSetup::FirstPolyDrill(*machine);
    std::cout << "DrillTool Ptr = " << static_cast<const void*>(tool) << std::endl;
    tool->DebugPrint();
    std::cout << "Drill Angle, Length " << 10.0 << " " << tool->GetZ() << std::endl;
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2,
              "Rough Drill Position was at carraige YSize:= %f XBevel:= %f", x, z);

    // Uses the radius the lens was roughed to, so the reduction for the next cut must not happen
    // before this method has run. In the result, ySize belongs to the X offset and xBevel to the Z
    // offset.
    const NCalibSetup::DrillTouchResult touch = NCalibSetup::DrillTouch(x, z, mCalibrationRadius, tool->GetZ());
    NAuxSpindleCoordinateSystem& cs = drill->GetAuxSpindleCoordinateSystem();
    // Offsets the settings cannot hold would read back as their defaults.
    if (!touch.valid || touch.ySize < cs.mXOffset.GetMin() || touch.ySize > cs.mXOffset.GetMax() ||
        touch.xBevel < cs.mZOffset.GetMin() || touch.xBevel > cs.mZOffset.GetMax())
        throw NWException(this, NCalibSetup::kResultOutOfRange);

    std::ostringstream text;
    // Put together before the offsets are set, while the parameters still hold the old values to
    // show. The dialog has only an OK button, and the new values are written after it.
    text << "Changing Coordinate offsets from YSize:= " << cs.mXOffset.GetValue()
         << " , XBevel:= " << cs.mZOffset.GetValue() << " to YSize:= " << touch.ySize
         << " , XBevel:= " << touch.xBevel;
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_OK;
    dialog.text = text.str();
    SendCycleMessage(dialog);

    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Setting X and Z offsets to %f %f", touch.ySize,
              touch.xBevel);
    cs.mXOffset.SetValue(touch.ySize);
    cs.mZOffset.SetValue(touch.xBevel);

    CloseFrontDoor(step);
    // The operator has moved the axes during the touch, so they return to the drill position
    // before the drill is parked. The safe and load positions follow.
    MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_AUX_SPINDLE);
    drill->mCommandPark->Do(true);
    MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_SAFE);
    MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_LOAD);
}

void ROUGH_DRILL_PLACEMENT::AdjustPushPull(unsigned step)
{
    if (step != mStep)
        return;
    // Only an explicit No skips the adjustment; any other response goes on with it.
    if (Ask("IS_AN_ADJUSTMENT_NEEDED", "CalImages/DrillPlacement.png", NCycleMessage::MSG_BUTTONS_YES_NO, false) ==
        NCycleMessage::RES_NO)
        return;
    // Tells PostCalibrationStep, which called this method, to schedule another test cut.
    mAdjustmentMade = true;
    NAuxSpindle* drill = machine->GetAuxSpindle();
    CloseFrontDoor(step);
    MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_SAFE);
    MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_AUX_SPINDLE);
    drill->mCommandEngage->Do(true);
    OpenFrontDoor(step);
    // The drill stays engaged and the door open while this dialog is up, so the operator can reach
    // the drill. The door is closed again before the drill is parked.
    Ask("ADJUST_MSG", "CalImages/DrillHgt.png", NCycleMessage::MSG_BUTTONS_OK, true);
    CloseFrontDoor(step);
    drill->mCommandPark->Do(true);
    MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_SAFE);
    MoveXzcTo(NMultiAxisMotion::TARGET_POSITION_LOAD);
    OpenFrontDoor(step);
}

void ROUGH_DRILL_PLACEMENT::CancelCalibration(NCycleMessage* message)
{
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Calibration canceled, reverting changes.");
    message->responseId = NCycleMessage::RES_OK;
    // 99 is neither 3 nor 9, so GetNextState clears the job and returns to the calibration run
    // instead of starting a test cut.
    mStep = 99;
}

} // namespace NEdgerCycleStates
