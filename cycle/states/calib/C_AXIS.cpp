/*
 * Runs a calibration as a loop of operator steps that is broken off by an exception for each test
 * cut. LoadJob throws from inside PostCalibrationStep, ExecuteState swallows the exception, and an
 * mStep still equal to kCutStep tells GetNextState to leave a successor in the status and start
 * the run. The successor carries the radius and, as a rule, the saved offset, since nothing else
 * of the old object survives. mStep is therefore both the loop position and the result that
 * GetNextState reads.
 */
#include "cycle/states/calib/C_AXIS.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "job/lens/NLens.h"
#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "machine/axis/NAxisPart.h"
#include "machine/core/NMachine.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"

#include <cmath>
#include <iterator>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// Indexed by mStep - 1, so the order must follow the numbered texts in DefineText.
const char* const kCAxisPictures[] = {
    "CalImages/0-Base80mm.png",
    "CalImages/0-BaseRimless.png",
    "CalImages/0-BaseRimlessUnload.png",
    "CalImages/LensAxis.png",
};
constexpr int kAngleUnit = 2;
constexpr double kAngleDecimals = 2.0;
constexpr double kMaxAngle = 90.0;

} // namespace

// The keys must run from "1" without a gap, because CountSteps stops at the first missing number
// and that count ends the step loop.
void C_AXIS_Language::DefineText()
{
    SetText("1", "Insert a 0-base 4mm-thick CR-39 lens (PN 47-162-938) into the machine, and press OK to clamp");
    SetText("2", "Place the lens back into the machine, and press OK to clamp the lens");
    SetText("3", "Press OK to unclamp the lens");
    SetText("4", "Enter the angle required to make the shape on-axis relative to the Axis Fixture.");
}

C_AXIS::C_AXIS(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCalibrationCycleState(status, machine), NWLanguage(C_AXIS_Language().GetClassID())
{
    mSavedCOffset = COffsetDegrees();
}

double C_AXIS::COffsetDegrees() const
{
    NSpindle* spindle = machine->GetSpindle();
    return spindle != nullptr ? spindle->GetSpindleCoordinateSystem().GetCOffset().GetDegrees() : 0.0;
}

void C_AXIS::ExecuteState()
{
    try {
        do {
            // After a Cancel mStep lies past the last step, so a repeated pass shows no dialog,
            // and this reset then ends the loop.
            mEnteredAngle = 0.0;
            ShowCalibrationSteps(this);
        } while (mEnteredAngle != 0.0); // a value that is no number is not 0 either
    } catch (const NCalibrationStartEdgingException&) {
        // The cut is started by the next state.
    }
}

void C_AXIS::PreCalibrationStep(NCycleMessage* message)
{
    if (mStep >= 1 && mStep <= std::size(kCAxisPictures))
        LoadCalibrationImage(mStep, message, kCAxisPictures[mStep - 1]);
    // The field starts at 0, so OK without typing accepts the shape as on-axis and ends the
    // calibration.
    EnableDoubleValueEntry(kAngleStep, message, 0.0, -kMaxAngle, kMaxAngle, kAngleUnit, kAngleDecimals);
}

void C_AXIS::PostCalibrationStep(NCycleMessage* message)
{
    // The first lens is clamped and cut at once, as a lens put back is.
    if (mStep == 1)
        mStep = kCutStep;
    // Each helper returns unless its step equals mStep, so the calls can stand in a plain list.
    // The jump to kCutStep has to come first, or the first lens would be neither clamped nor cut.
    CloseClamp(kCutStep, kClampForce);
    LoadJob(kCutStep);
    OpenClamp(kAfterCutStep);
    AdjustCalibration(kAngleStep, message);
    if (mStep == kAngleStep)
        mStep = kDoneStep;
}

void C_AXIS::LoadJob(unsigned step)
{
    if (step != mStep)
        return;
    // This clears the tray and sets its own lens defaults, so the values of the test lens must be
    // written afterwards.
    LoadCalibrationJob(kJobName);
    NJob::NTray& tray = *status->tray;
    NJob::NLens& lens = tray.RightLens;
    tray.Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS);
    lens.BackCurve.CrossCurve.SetValue(0.0);
    lens.BackCurve.BaseCurve.SetValue(0.0);
    lens.FrontCurve.BaseCurve.SetValue(0.0);
    lens.Thickness.SetValue(kLensThickness);
    lens.Diameter.SetValue(kLensDiameter);
    lens.Polish = false;
    lens.BackSB = false;
    lens.FrontSB = false;
    // The flat test lens is not probed.
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(true);
    // With a radius of 25 and an A of 45 this gives 50 - 45 = 5. A can be read here because
    // LoadCalibrationJob has waited for the shapes.
    lens.UserBoxSize.SetValue(2.0 * mCalibrationRadius - lens.EdgeShape.GetA());

    CloseFrontDoor(step);
    if (NSpindle* spindle = machine->GetSpindle())
        spindle->SetCTargetPosition(0.0, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    NAxisPart* c = machine->GetAxis_C();
    c->GetModuloCommand()->Do(true);
    c->GetMoveToCommand()->Do(true);
    throw NCalibrationStartEdgingException();
}

void C_AXIS::AdjustCalibration(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    mEnteredAngle = message->doubleValueA.GetValue();
    if (std::fabs(mEnteredAngle) < kZeroAngle)
        mEnteredAngle = 0.0;
    if (NSpindle* spindle = machine->GetSpindle())
        spindle->GetSpindleCoordinateSystem().CalibrateC(mEnteredAngle);
    NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "C Offset Calibrated To %f",
              COffsetDegrees());
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
    if (mEnteredAngle != 0.0) {
        // The radius goes 25, 22.5, 20; the next value, 17.5, is below kMinRadius and resets it to
        // 25. The step loop adds 1 to mStep afterwards, so 1 leads to step 2 and 0 to step 1.
        mCalibrationRadius -= kRadiusStep;
        if (mCalibrationRadius >= kMinRadius) {
            // The same lens again, smaller.
            mStep = 1;
        } else {
            // Too small to cut again: a new lens.
            mStep = 0;
            mCalibrationRadius = kStartRadius;
        }
    }
}

void C_AXIS::CancelCalibration(NCycleMessage*)
{
    if (NSpindle* spindle = machine->GetSpindle())
        spindle->GetSpindleCoordinateSystem().GetCOffset().SetDegrees(mSavedCOffset);
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
}

NCycleState* C_AXIS::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    if (mStep == kCutStep) {
        auto* next = new C_AXIS(status, machine);
        next->mStep = kAfterCutStep;
        next->mCalibrationRadius = mCalibrationRadius;
        // Without kept increments a Cancel after any cut returns to the offset
        // from before the calibration.
        NPreferences* preferences = Preferences();
        // Say the offset was 1.0 and an entry of 0.5 made it 1.5 before this cut. The constructor
        // has just saved 1.5; copying the older 1.0 makes a later Cancel undo both cuts.
        if (preferences == nullptr || !preferences->INC_CAL_CHANGE.GetValue())
            next->mSavedCOffset = mSavedCOffset;
        // A continuation left behind by a run that never started is replaced.
        delete status->pendingCalibration;
        status->pendingCalibration = next;
        return NEdgerModeStateMaker::Of(status).PrepareProcess(status, machine);
    }
    ClearCalibrationJob();
    return new CALIBRATION_RUN(status, machine);
}

} // namespace NEdgerCycleStates
