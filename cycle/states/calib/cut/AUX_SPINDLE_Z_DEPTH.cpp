/*
 * Runs the guided drill calibration as a loop of questions and test cuts steered by mStep.
 * PreCalibrationStep sets up the question of a step and PostCalibrationStep acts on the answer,
 * moving mStep back when a question or a cut has to be repeated. The two load functions prepare a
 * job and leave by throwing NCalibrationStartEdgingException while mStep is still a load step.
 * GetNextState recognises a cut by that step and builds a fresh object that resumes one step
 * later, so what must outlive a cut (radius, hole diameter, drilling flags, tool) has to be handed
 * over there.
 */
#include "cycle/states/calib/cut/AUX_SPINDLE_Z_DEPTH.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/calib/cut/CutTestLens.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "job/drill/NDrillFeature.h"
#include "job/drill/NDrillFeatureMgr.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "tooling/NTool.h"

#include <cmath>
#include <iterator>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// Steps without a picture have none ("").
const char* const kAuxZDepthPictures[] = {
    "CalImages/CalibrationStartSize.png", "CalImages/0-Base80mm.png", "CalImages/0-BaseRimless.png",
    "CalImages/0-BaseRimlessUnload.png",  "",                         "",
    "CalImages/CalibrationStartSize.png", "CalImages/0-Base80mm.png", "CalImages/0-BaseRimless.png",
    "CalImages/0-BaseRimlessUnload.png",  "",
};
constexpr int kNoUnit = 0;

} // namespace

// The numeric keys are step numbers and agree with the step constants and the picture table, so
// inserting or moving a step means changing all three together.
void AUX_SPINDLE_Z_DEPTH_Language::DefineText()
{
    const char* const size = "Enter current size of a 0-base 4mm-thick CR-39 lens (PN 47-162-938)";
    const char* const insert = "Insert a 0-base 4mm-thick CR-39 lens (PN 47-162-938), and press ok to clamp";
    const char* const back = "Place the lens back into the machine, and press OK to clamp the lens";
    const char* const unclamp = "Press Ok to unclamp the lens";
    SetText("1", size);
    SetText("2", insert);
    SetText("3", back);
    SetText("4", unclamp);
    SetText("5", "Enter the number of holes drilled completely through the lens");
    SetText("6", "Enter the Desired Hole Diameter");
    SetText("7", size);
    SetText("8", insert);
    SetText("9", back);
    SetText("10", unclamp);
    SetText("11", "Enter the Size of the Pin Gauge that fits snugly in the holes");
    SetText("ERR_NO_DRILLING_TOOL", "There is no drilling tool installed");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
}

AUX_SPINDLE_Z_DEPTH::AUX_SPINDLE_Z_DEPTH(NEdgerCycleStatus* status, NMachine* machine, bool toolCalibration)
    : NCutCalibrationState(status, machine, toolCalibration),
      NWLanguage(AUX_SPINDLE_Z_DEPTH_Language().GetClassID())
{
    // Each continuation object also runs this constructor and so saves the offset as corrected so
    // far; GetNextState replaces that value when Cancel has to undo the whole calibration.
    mSavedAuxZOffset = AuxZOffset();
}

// Reads as 0.0 on a machine without an auxiliary spindle; SetAuxZOffset does nothing there, so
// callers need no check of their own.
double AUX_SPINDLE_Z_DEPTH::AuxZOffset() const
{
    NAuxSpindle* aux = machine->GetAuxSpindle();
    return aux != nullptr ? aux->GetAuxSpindleCoordinateSystem().mZOffset.GetValue() : 0.0;
}

void AUX_SPINDLE_Z_DEPTH::SetAuxZOffset(double value)
{
    if (NAuxSpindle* aux = machine->GetAuxSpindle())
        aux->GetAuxSpindleCoordinateSystem().mZOffset.SetValue(value);
}

void AUX_SPINDLE_Z_DEPTH::ExecuteState()
{
    RunSteps(this);
}

void AUX_SPINDLE_Z_DEPTH::PreCalibrationStep(NCycleMessage* message)
{
    // No cycle runs while the operator answers: the clocks show nothing.
    status->EstimatedCycleTime.SetValue(0);
    status->ElapsedTime.SetValue(0);
    status->ElapsedTime.NotifyObservers();
    // The table starts at step 1, and mStep can also be 0 or kPastLastStep (99), which would index
    // outside it.
    if (mStep >= 1 && mStep <= std::size(kAuxZDepthPictures) && kAuxZDepthPictures[mStep - 1][0] != '\0')
        LoadCalibrationImage(mStep, message, kAuxZDepthPictures[mStep - 1]);
    GetCalibrationStartSize(kSizeStep, message);
    // The right count, 3, is preset.
    EnableIntValueEntry(kCountStep, message, kRightHoleCount, 0, kMaxHoleCount, kNoUnit);
    EnableDoubleValueEntry(kDiameterStep, message, mHoleDiameter, kMinHoleDiameter, kMaxHoleDiameter, kCutLengthUnit,
                           kCutDecimals);
    GetCalibrationStartSize(kSecondSizeStep, message);
    // The upper limit follows the wanted diameter: for a 1.4 mm hole a gauge of up to 5.6 mm is
    // accepted. CalculateRadiusAdjustment checks the same limits again.
    EnableDoubleValueEntry(kGaugeStep, message, mHoleDiameter, kMinHoleDiameter, 4.0 * mHoleDiameter,
                           kCutLengthUnit, kCutDecimals);
}

// Each helper acts only while mStep equals the step it is given, and several of them change mStep,
// so the order of the calls decides what one answer sets off. A value of "step - 1" makes that
// step come next. The load functions throw, so nothing below them runs once a cut starts.
void AUX_SPINDLE_Z_DEPTH::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(kSizeStep, message);
    // Confirming the insertion of a new lens (step 2) goes straight on to clamping and cutting;
    // step 3 is a question of its own only for a lens that is put back. This must stay above
    // CalculateZAdjustment, which sets mStep to 2 to have step 3 asked, not to cut at once.
    if (mStep == kLoadStep - 1)
        mStep = kLoadStep;
    CloseClamp(kLoadStep, kClampForce);
    LoadJobWithDrillHoles(kLoadStep);
    OpenClamp(kUnclampStep);
    CalculateZAdjustment(kCountStep, message);
    GetDesiredHoleDiameter(kDiameterStep, message);
    // The depth is right: the hole size is calibrated next, on this lens
    // while it is large enough, else on a new one.
    bool switched = false;
    // A rejected diameter has already moved mStep to 5, so this block is skipped and the radius is
    // not reduced. With the radius above the limit, step 9 comes next and the same lens is put
    // back; otherwise mStep stays 6 and step 7 asks for the size of a new lens.
    if (mStep == kDiameterStep && !mAdjusted) {
        mCalibrationRadius -= kRadiusStep;
        if (mCalibrationRadius > kNewLensRadiusPhaseChange)
            mStep = kSecondLoadStep - 1;
        // Keeps the test below from taking the 8 just set for a confirmed insertion, which would
        // close the clamp and start the cut before the operator has put the lens back.
        switched = true;
    }
    SetCalibrationStartSize(kSecondSizeStep, message);
    if (mStep == kSecondLoadStep - 1 && !switched)
        mStep = kSecondLoadStep;
    CloseClamp(kSecondLoadStep, kClampForce);
    LoadJobSingleDrillHole(kSecondLoadStep);
    OpenClamp(kSecondUnclampStep);
    CalculateRadiusAdjustment(kGaugeStep, message);
}

void AUX_SPINDLE_Z_DEPTH::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    EnableDoubleValueEntry(step, message, kStartSize, kMinStartSize, kStartSize, kCutLengthUnit, kCutDecimals);
}

// Serves both size questions, steps 1 and 7. The result is the radius of the next cut, not of the
// lens as it is: a start radius of 40 mm becomes 37 mm.
void AUX_SPINDLE_Z_DEPTH::SetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    mCalibrationRadius =
        ReadStartRadius(*this, *message, kMinStartRadius, GetTranslatedText("ERR_TOO_SMALL").Str());
    mCalibrationRadius -= kFirstCutMargin;
}

void AUX_SPINDLE_Z_DEPTH::PrepareRimlessLens(const char* job)
{
    LoadCalibrationJob(job);
    NJob::NTray& tray = *status->tray;
    NJob::NLens& lens = tray.RightLens;
    tray.Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS);
    // The value set is the difference between the wanted diameter and the width of the outline. At
    // a radius of 37 mm and an outline 50 mm wide it is 74 - 50 = 24 mm. The job has to be loaded
    // first, because the width is read from its outline.
    lens.UserBoxSize.SetValue(2.0 * mCalibrationRadius - lens.EdgeShape.GetA());
}

// A drill kept from an earlier pass satisfies the check too, since AutoSelectToolsForJob leaves
// mTool as it is when it finds no selection.
void AUX_SPINDLE_Z_DEPTH::SelectDrillOrFail(unsigned step)
{
    AutoSelectToolsForJob(step);
    if (mTool == nullptr)
        throw NWException(this, "ERR_NO_DRILLING_TOOL");
}

// Does not return normally on its step: the exception ends the questions and mStep stays at
// kLoadStep, which tells GetNextState to start a cut.
void AUX_SPINDLE_Z_DEPTH::LoadJobWithDrillHoles(unsigned step)
{
    if (step != mStep)
        return;
    PrepareRimlessLens(kHolesJobName);
    NJob::NLens& lens = status->tray->RightLens;
    lens.Polish = false;
    lens.BackSB = false;
    lens.FrontSB = false;
    SetUpTestBlank(lens, kZeroBaseBlank, Preferences(), machine->InSimulation());
    SelectDrillOrFail(step);
    throw NCalibrationStartEdgingException();
}

void AUX_SPINDLE_Z_DEPTH::LoadJobSingleDrillHole(unsigned step)
{
    if (step != mStep)
        return;
    PrepareRimlessLens(kSingleHoleJobName);
    NJob::NTray& tray = *status->tray;
    NJob::NLens& lens = tray.RightLens;
    const double a = lens.EdgeShape.GetA();
    NJob::NDrillFeature hole("", nullptr);
    hole.CoordSystem.GoToID(NJob::DRILL_SYSTEM_CENTER);
    hole.Diameter.SetValue(mHoleDiameter);
    hole.Depth.SetValue(0.0);
    // The centre lies on the horizontal axis, 2 mm inside the edge: a width of 60 mm gives x = 28
    // mm. Start and end are the same point, which makes a round hole and not a slot.
    hole.StartX.SetValue(a / 2.0 - kHoleInset);
    hole.StartY.SetValue(0.0);
    hole.EndX.SetValue(a / 2.0 - kHoleInset);
    hole.EndY.SetValue(0.0);
    hole.Type.GoToID(NJob::NDrillFeature::TYPE_HOLE);
    tray.Frame.GetDrillFeatureMgr().AddFeature(hole, true, true);
    lens.Polish = false;
    lens.BackSB = false;
    lens.FrontSB = false;
    SetUpTestBlank(lens, kZeroBaseBlank, Preferences(), machine->InSimulation());
    SelectDrillOrFail(step);
    throw NCalibrationStartEdgingException();
}

void AUX_SPINDLE_Z_DEPTH::AutoSelectToolsForJob(unsigned step)
{
    if (step != mStep)
        return;
    NJob::NLensToolSelection* selection = status->tray->Frame.RightEye.GetToolSelection();
    if (selection == nullptr)
        return;
    NTool* tool = mTool;
    if (!SelectCalibrationTool(selection->GetList(NJob::NLensToolSelection::DRILLING), tool,
                               [](const NTool& listed) { return listed.IsInstalled(); }))
        return;
    // SetTool is called only for a change of drill, so one carried over from the previous pass is
    // not set again.
    if (tool != mTool)
        SetTool(tool);
}

// Turns the count into a Z correction and chooses the next step. A count of 3 leaves mStep alone,
// so the diameter question follows; another valid count leads to a new cut.
void AUX_SPINDLE_Z_DEPTH::CalculateZAdjustment(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double entered = message->doubleValueA.GetValue();
    // The test comes before the rounding because lround has no defined result for NaN or infinity.
    // Fractions are rounded afterwards, so 2.6 counts as 3.
    if (!std::isfinite(entered) || entered < 0.0 || entered > kMaxHoleCount) {
        // Not a count of holes: asked again.
        mStep = step - 1;
        return;
    }
    const int count = static_cast<int>(std::lround(entered));
    if (count == kRightHoleCount) {
        mAdjusted = false;
        return;
    }
    mAdjusted = true;
    // The flags are never cleared here and are passed on from cut to cut, so they tell whether
    // counts on both sides of three have been seen. The current count is included before the step
    // is chosen: 5 holes after an earlier 2 already give 0.1 mm instead of 0.2 mm.
    if (count > kRightHoleCount)
        mOverDrilled = true;
    else
        mUnderDrilled = true;
    double d = kDepthPerHole * (count - kRightHoleCount);
    if (mOverDrilled && mUnderDrilled)
        d *= 0.5;
    NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Adjusting Tool Length by %f", d);
    double calibrated = 0.0;
    if (mToolCalibration) {
        if (mTool != nullptr) {
            mTool->SetZ(mTool->GetZ() + d);
            calibrated = mTool->GetZ();
        }
    } else {
        SetAuxZOffset(AuxZOffset() + d);
        calibrated = AuxZOffset();
    }
    NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Z Calibrated To %f", calibrated);
    mCalibrationRadius -= kRadiusStep;
    // The limit itself no longer counts as large enough. From 37 mm the first correction leads to
    // a cut at 33.5 mm on the same lens; the next one gives 30 mm, so a new lens is asked for.
    // Step 1 then replaces the radius with one from the entered size.
    if (mCalibrationRadius > kNewLensRadiusDepth) {
        mStep = kLoadStep - 1;
    } else {
        mCalibrationRadius = kNewLensStartRadius;
        mStep = 0;
    }
}

void AUX_SPINDLE_Z_DEPTH::GetDesiredHoleDiameter(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double diameter = message->doubleValueA.GetValue();
    if (!std::isfinite(diameter) || diameter < kMinHoleDiameter || diameter > kMaxHoleDiameter) {
        // Not a diameter the drill makes: asked again (and the switch to
        // the hole phase waits for it).
        mStep = step - 1;
        return;
    }
    mHoleDiameter = diameter;
}

void AUX_SPINDLE_Z_DEPTH::CalculateRadiusAdjustment(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double gauge = message->doubleValueA.GetValue();
    if (!std::isfinite(gauge) || gauge < kMinHoleDiameter || gauge > 4.0 * mHoleDiameter) {
        mStep = step - 1;
        return;
    }
    // Half the difference in diameter goes to the radius. If 1.4 mm was wanted and a 1.5 mm gauge
    // fits, b is -0.1 and the tool radius grows by 0.05 mm. An exact match returns with mStep
    // unchanged, which ends the loop of cuts.
    const double b = mHoleDiameter - gauge;
    if (b == 0.0)
        return;
    NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Adjusting Tool Radius by %f", -b / 2.0);
    if (mTool != nullptr) {
        mTool->SetRadius(mTool->GetRadius() - b / 2.0);
        NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Tool Radius Calibrated To %f",
                  mTool->GetRadius());
    }
    mCalibrationRadius -= kRadiusStep;
    // A lens cut at 33.5 mm can be used again at 30 and 26.5 mm; the next reduction, to 23 mm,
    // leads back to the size question of step 7.
    mStep = mCalibrationRadius > kNewLensRadiusSize ? kSecondLoadStep - 1 : kSecondSizeStep - 1;
}

void AUX_SPINDLE_Z_DEPTH::CancelCalibration(NCycleMessage*)
{
    // Moves mStep off the load steps, so that GetNextState ends the calibration instead of
    // starting a cut.
    mStep = kPastLastStep;
    RevertTool();
    SetAuxZOffset(mSavedAuxZOffset);
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
}

NCycleState* AUX_SPINDLE_Z_DEPTH::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    if (mStep == kLoadStep || mStep == kSecondLoadStep) {
        auto* next = new AUX_SPINDLE_Z_DEPTH(status, machine, mToolCalibration);
        // Resumes with the unclamp question, step 4 or 10, that belongs to the load step just
        // left.
        next->mStep = mStep + 1;
        next->mCalibrationRadius = mCalibrationRadius;
        next->mHoleDiameter = mHoleDiameter;
        next->mOverDrilled = mOverDrilled;
        next->mUnderDrilled = mUnderDrilled;
        HandOverTool(*next);
        // The constructor of next has saved the offset with the corrections made so far. Without
        // this copy, Cancel goes back only to the state before the coming pass.
        if (RevertsWholeCalibration())
            next->mSavedAuxZOffset = mSavedAuxZOffset;
        return StartTestCut(next);
    }
    return EndCalibration();
}

} // namespace NEdgerCycleStates
