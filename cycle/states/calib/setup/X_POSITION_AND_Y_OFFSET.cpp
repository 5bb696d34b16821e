/*
 * Guides the operator through 25 steps that measure the spindle's X position and Y offset with a
 * fixture and an indicator. PreCalibrationStep prepares the image and entry field of a dialog, and
 * PostCalibrationStep moves the machine or stores the reading once it is answered. The fixture
 * number (step 6), the X position (14) and two indicator readings (16 and 18) collect in members,
 * from which step 19 computes and shows the result; step 24 writes it to the spindle. The offsets
 * saved at construction let CancelCalibration put the old values back and jump to the clean-up
 * steps.
 */
#include "cycle/states/calib/setup/X_POSITION_AND_Y_OFFSET.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/calib/setup/CalibSetupEntry.h"
#include "cycle/states/calib/setup/CalibSetupMath.h"
#include "cycle/states/calib/setup/SetupSuccessors.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/part/NPartCommand.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/text/NWString.h"
#include "nutils/thread/NLog.h"

#include <iostream>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {
constexpr double kXPositionClampForce = 50.0;
constexpr double kRaiseZ = 80.0;
// The second shift is twice the first with the opposite sign: from a centre at 100 they lead to
// 87.5 and then to 112.5, which is 12.5 to either side.
constexpr double kShiftRight = -12.5;
constexpr double kShiftLeft = 25.0;
} // namespace

void X_POSITION_AND_Y_OFFSET_Language::DefineText()
{
    // The numeric keys follow the step numbers used in PreCalibrationStep and PostCalibrationStep,
    // so inserting a step means renumbering the later ones in all of these places.
    SetText("1", "Verify that the machine's lids are closed");
    SetText("2", "Remove the top side clamp from the clamp arm");
    SetText("3", "Remove the chuck and cross pin from the C axis shaft. Tighten the cross-pin set screw so that it "
                 "sits below the surface of the shaft.");
    SetText("4", "Verify that the machine's lids are closed.");
    SetText("5", "Remove the tool from the spindle.");
    SetText("6", "Enter the number printed on the X-axis calibration fixture.  Nominal = 37.5mm.");
    SetText("7", "Install the X axis calibration fixture in the spindle in place of the tool.  Ensure the dimples on "
                 "each are aligned and the connection is tight.");
    SetText("8", "Use the X-Z motor couplers to move the lens shaft so that it is positioned to the right of the "
                 "recessed pocket on the X axis calibration tool.  Use the loop-spring to hold it in place. ");
    SetText("9", "Remove the shoulder bolt that anchors the spring for the top latch. Use the shoulder bolt to mount "
                 "the X axis calibration indicator in the same hole. Attach the spring to the shoulder bolt on the "
                 "fixture.  The indicator should be touching the X axis calibration fixture mounted to the spindle.");
    SetText("10", "Zero the indicator at this point");
    SetText("11", "Verify that the machine's lids are closed.");
    SetText("12", "Rotate the chuck shaft until the indicator reads a maximum value. Then, select \"Done\".");
    SetText("13", "Use the X axis motor coupler to position the lens shaft so that it is nestled between the peaks "
                  "of the recessed pocket on the X axis calibration tool.");
    SetText("14", "Slowly rotate the X-axis coupler to move the Lens Shaft left and right to find the maximum reading "
                  "on the indicator.  The actual reading is not important - only that it's at the maximum.");
    SetText("15", "Verify that the machine's lids are closed.");
    SetText("16", "Zero the indicator at this point or just record its position.");
    SetText("17", "Verify that the machine's lids are closed.");
    SetText("18", "Record the indicator value.");
    // The names between percent signs must match those set in ShowXYCalibrationResults, which
    // fills them in.
    SetText("19", "Ya = %Ya%.\nX1 = %X1%.\nX Fixture = %XFixture%.\nX Calibration = %XCalibration%.");
    SetText("20", "Remove the indicator.");
    SetText("21", "Remove the X calibration tool from the spindle, if installed.");
    SetText("22", "Reinstall the cutting tool into the spindle.");
    SetText("23", "Verify that the machine's lids are closed.");
    SetText("24", "Reinstall the cross pin and lens chuck.");
    SetText("25", "Put the top side clamp back in the clamp arm.");
    SetText(NCalibSetup::kResultOutOfRange,
            "These values are outside the range the machine accepts and will not be stored. Check the fixture "
            "number and the indicator readings.");
}

X_POSITION_AND_Y_OFFSET::X_POSITION_AND_Y_OFFSET(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCalibrationCycleState(status, machine), NWLanguage(X_POSITION_AND_Y_OFFSET_Language().GetClassID())
{
    // Taken before any step runs, so that a cancel at any point can restore the offsets the
    // calibration started with.
    NSpindleCoordinateSystem& cs = machine->GetSpindle()->GetSpindleCoordinateSystem();
    mSavedSpindleXOffset = cs.GetXOffset().GetValue();
    mSavedSpindleYOffset = cs.GetYOffset().GetValue();
}

void X_POSITION_AND_Y_OFFSET::ExecuteState() { ShowCalibrationSteps(this); }

NCycleState* X_POSITION_AND_Y_OFFSET::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    ClearCalibrationJob();
    return NCalibSetup::NewCalibrationRun(status, machine);
}

void X_POSITION_AND_Y_OFFSET::PreCalibrationStep(NCycleMessage* message)
{
    static const struct {
        unsigned step;
        const char* image;
    } kImages[] = {
        {1, "CalImages/LidClosed.png"},          {2, "CalImages/RemoveClamp.png"},
        {3, "CalImages/RemoveChuck.png"},        {4, "CalImages/LidClosed.png"},
        {5, "CalImages/RemoveCutterTool.png"},   {6, "CalImages/RecordXNumber.png"},
        {7, "CalImages/InstallXFixture.png"},    {8, "CalImages/PositionXAxisRunout.png"},
        {9, "CalImages/InstallXIndicator.png"},  {10, "CalImages/IndicatorRight.png"},
        {11, "CalImages/LidClosed.png"},         {13, "CalImages/CenterXAxis.png"},
        {14, "CalImages/ShiftShaftFindCenter.png"}, {15, "CalImages/LidClosed.png"},
        {16, "CalImages/IndicatorRight.png"},    {17, "CalImages/LidClosed.png"},
        {18, "CalImages/IndicatorLeft.png"},     {20, "CalImages/RemoveXIndicator.png"},
        {21, "CalImages/RemoveXFixture.png"},    {22, "CalImages/InstallCutterTool.png"},
        {23, "CalImages/LidClosed.png"},         {24, "CalImages/InstallChuck.png"},
        {25, "CalImages/InstallClamp.png"},
    };
    // Steps 12 and 19 have no entry in the table: the first opens a runout dialog of its own and
    // the second shows computed text.
    for (const auto& image : kImages)
        LoadCalibrationImage(image.step, message, image.image);

    EnableDoubleValueEntry(6, message, 37.5, 35.0, 40.0, NCalibSetup::kUnitMm, 2);
    // Zero is offered because the operator may zero the indicator at this step; otherwise the
    // recorded position is entered, and the same limits apply to the second reading at step 18.
    EnableDoubleValueEntry(16, message, 0.0, -10.0, 10.0, NCalibSetup::kUnitMm, 2);
    EnableDoubleValueEntry(18, message, 0.0, -10.0, 10.0, NCalibSetup::kUnitMm, 2);
    // Step 12 is the runout dialog of its own after the "lids closed" step.
    if (mStep == 12)
        message->buttons = NCycleMessage::MSG_BUTTONS_NONE;
    // Runs before the dialog of step 19 is shown, when the fixture number, the X position and both
    // indicator readings have been taken.
    ShowXYCalibrationResults(19, message);
}

void X_POSITION_AND_Y_OFFSET::PostCalibrationStep(NCycleMessage* message)
{
    // The step number passed to a helper selects when it acts, so this method reads as a table of
    // steps. Within a step the order counts: the door closes before anything moves and opens last,
    // to let the operator reach in for the next manual task.
    CloseFrontDoor(1);
    OpenClamp(1);
    OpenFrontDoor(1);

    CloseFrontDoor(4);
    CloseClamp(4, kXPositionClampForce);
    RaiseZ(4, kRaiseZ);
    OpenFrontDoor(4);

    GetDoubleValue(6, message, &mFixtureNumber);

    CloseFrontDoor(11);

    if (mStep == 12) {
        // The answer is read from the message after this call. If it is a cancel,
        // CancelCalibration can change mStep, and the calls further down are then compared with
        // the new step.
        RotateRunoutTowardsFront(12, message);
        // Cancel in the runout dialog is a Cancel of this step: the clean-up
        // starts from here (and opens the door itself).
        if (message->responseId.GetValue() == NCycleMessage::RES_CANCEL)
            CancelCalibration(message);
        else
            OpenFrontDoor(12);
    }

    // Has to be taken at step 14, while the shaft stands at the indicator's maximum; the moves of
    // steps 15 and 17 take it away from there.
    GetXEncoderPosition(14);

    CloseFrontDoor(15);
    RotateCAxis(15);
    MoveXAxis(15, kShiftRight);
    OpenFrontDoor(15);

    GetDoubleValue(16, message, &mIndicatorRight);

    CloseFrontDoor(17);
    MoveXAxis(17, kShiftLeft);
    OpenFrontDoor(17);

    GetDoubleValue(18, message, &mIndicatorLeft);

    CloseFrontDoor(23);
    // Homing takes place with the door still closed, and before step 24 changes the spindle
    // offsets.
    MoveCarriagesHomeXFirst(23);
    OpenClamp(23);
    OpenFrontDoor(23);

    SendCalibrationValues(24);
}

void X_POSITION_AND_Y_OFFSET::GetXEncoderPosition(unsigned step)
{
    if (step != mStep)
        return;
    // The operator has turned the X coupler by hand, so the measured position is read and not the
    // last commanded one.
    mXEncoderPosition = machine->GetAxis_X()->GetActualPosition().GetValue();
}

void X_POSITION_AND_Y_OFFSET::RotateCAxis(unsigned step)
{
    if (step != mStep)
        return;
    std::cout << "Rotate C" << std::endl;
    NXzcAxes* xzc = machine->GetXzcAxes();
    NAxisPart* c = machine->GetAxis_C();
    // The target covers all three axes, so X and Z are given their present positions and stay
    // where the operator left them. C goes 90 further from where it stands, for example from 30 to
    // 120.
    xzc->SetTargetPosition(machine->GetAxis_X()->GetActualPosition().GetValue(),
                           machine->GetAxis_Z()->GetActualPosition().GetValue(),
                           c->GetActualPosition().GetValue() + 90.0, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    c->GetMoveToCommand()->Do(true);
}

void X_POSITION_AND_Y_OFFSET::ShowXYCalibrationResults(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    // Takes the readings as they were entered: right (step 16) before left (step 18). Swapping the
    // two arguments would exchange the sides in the calculation.
    const NCalibSetup::XYResult r =
        NCalibSetup::XPositionAndYOffset(mFixtureNumber, mXEncoderPosition, mIndicatorRight, mIndicatorLeft);
    // Kept in members because the values are written five steps later, by SendCalibrationValues.
    mYa = r.ya;
    mXCalibration = r.xCalibration;
    NWStringVar vars;
    vars.Set("Ya", r.ya);
    vars.Set("X1", r.x1);
    vars.Set("XFixture", r.xFixture);
    vars.Set("XCalibration", r.xCalibration);
    std::string text = vars.ReplaceVariables(GetTranslatedText("19").Str());
    // The values are still shown, with the error text appended, and the remaining steps go on so
    // that the machine is put back together. Just the write at step 24 is dropped.
    if (!r.valid) {
        // Stored, such values would read back as the factory defaults.
        mSendValues = false;
        NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_WRN,
                  "Spindle X and Y Offset %f, %f out of range, not stored", mXCalibration, mYa);
        text += " " + GetTranslatedText(NCalibSetup::kResultOutOfRange).Str();
    }
    message->text = text;
}

void X_POSITION_AND_Y_OFFSET::SendCalibrationValues(unsigned step)
{
    // mSendValues is false after a result out of range or a cancel; step 24 then passes without
    // touching the spindle offsets.
    if (step != mStep || !mSendValues)
        return;
    NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Changing Spindle X and Y Offset to %f, %f",
              mXCalibration, mYa);
    machine->GetSpindle()->GetSpindleCoordinateSystem().CalibrateXY(mXCalibration, mYa);
}

void X_POSITION_AND_Y_OFFSET::CancelCalibration(NCycleMessage* message)
{
    // The old offsets go back in whatever the step, which also undoes a write already made at step
    // 24.
    NSpindleCoordinateSystem& cs = machine->GetSpindle()->GetSpindleCoordinateSystem();
    cs.GetXOffset().SetValue(mSavedSpindleXOffset);
    cs.GetYOffset().SetValue(mSavedSpindleYOffset);
    // The clean-up may still pass through step 24, which must not store values after a cancel.
    mSendValues = false;
    const unsigned next = NCalibSetup::XYCancelContinuation(mStep);
    // Zero means there is nothing to clean up from this step; the cancel answer stays in the
    // message.
    if (next == 0)
        return;
    // One less than the step wanted, because the step loop adds one: a continuation at 20 is set
    // as 19.
    mStep = next - 1;
    // Passing mStep itself makes the door open now, whichever step was just set.
    OpenFrontDoor(mStep);
    // The cancel is turned into an OK so that the step loop carries on with the clean-up steps
    // instead of ending.
    message->responseId = NCycleMessage::RES_OK;
}

} // namespace NEdgerCycleStates
