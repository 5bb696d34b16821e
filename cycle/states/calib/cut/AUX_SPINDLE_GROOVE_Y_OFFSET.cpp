/*
 * Levels the groove cut by the auxiliary spindle by comparing its depth near two corners of a test
 * lens. The steps load and cut the lens, a successor object takes over after the cut, and the two
 * entered depths become a correction of the groove Y offset. Any correction restarts the sequence
 * with a new lens, and the calibration ends only when the depths agree within kTolerance. mTool
 * and mCalibrationRadius must survive the cut because the correction is computed from them.
 */
#include "cycle/states/calib/cut/AUX_SPINDLE_GROOVE_Y_OFFSET.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/calib/cut/CutTestLens.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "dcs/lensdb/NFramePreferences.h"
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
#include "tooling/NToolStore.h"

#include <cmath>
#include <iterator>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// One picture per numbered text, in the same order; PreCalibrationStep reads entry mStep - 1.
const char* const kAuxGrooveOffsetPictures[] = {
    "CalImages/CalibrationStartSize.png", "CalImages/0-Base80mm.png",        "CalImages/0-BaseRimless.png",
    "CalImages/0-BaseRimlessUnload.png",  "CalImages/GrooveAxisRight.png",   "CalImages/GrooveAxisLeft.png",
};

} // namespace

// The numbered keys are the steps and must have no gap. The ERR_ texts do not count as steps,
// because the count asks for numbers only.
void AUX_SPINDLE_GROOVE_Y_OFFSET_Language::DefineText()
{
    SetText("1", "Enter current size of a 0-base 4mm-thick CR-39 lens (PN 47-162-938)");
    SetText("2", "Insert a 0-base 4mm-thick CR-39 lens (PN 47-162-938), and press ok to clamp");
    SetText("3", "Place the lens back into the machine, and press OK to clamp the lens");
    SetText("4", "Press Ok to unclamp the lens");
    SetText("5", "Enter the Groove Depth near the Right Corner inset 4mm from the edge");
    SetText("6", "Enter the Groove Depth near the Left Corner inset 4mm from the edge");
    SetText("ERR_NO_GROOVING_TOOL",
            "There is no Grooving tool installed. Please install the tool in AUX SPINDLE %STRING_A%");
    SetText("ERR_TOOL_WRONG_LOCATION",
            "The Grooving tool is installed in the incorrect location. Please install the tool into AUX SPINDLE "
            "%STRING_A% and restart the calibration or start this calibration for %STRING_B%");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
    SetText("ERR_NO_TOOL", "There is no installed groover on the auxiliary spindle to calibrate with.");
}

AUX_SPINDLE_GROOVE_Y_OFFSET::AUX_SPINDLE_GROOVE_Y_OFFSET(NEdgerCycleStatus* status, NMachine* machine,
                                                         bool toolCalibration)
    : NCutCalibrationState(status, machine, toolCalibration),
      NWLanguage(AUX_SPINDLE_GROOVE_Y_OFFSET_Language().GetClassID())
{
    // Taken when the object is created, before any step can change the offset, so that a Cancel
    // has a value to return to.
    mSavedGrooveYOffset = GrooveYOffset();
}

double AUX_SPINDLE_GROOVE_Y_OFFSET::GrooveYOffset() const
{
    // Without an auxiliary spindle the offset reads as 0, and SetGrooveYOffset has no effect.
    NAuxSpindle* aux = machine->GetAuxSpindle();
    return aux != nullptr ? aux->GetAuxSpindleCoordinateSystem().mGrooveYOffset.GetValue() : 0.0;
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::SetGrooveYOffset(double value)
{
    if (NAuxSpindle* aux = machine->GetAuxSpindle())
        aux->GetAuxSpindleCoordinateSystem().mGrooveYOffset.SetValue(value);
}

double AUX_SPINDLE_GROOVE_Y_OFFSET::DefaultGrooveDepth() const
{
    return machine->GetFramePreferences()->GetFrameGroup(kCutGrooveFrame).mDcs.mGrooveDepth.GetValue();
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::ExecuteState()
{
    // A successor starts at kUnclampStep, so the heading is logged once for each fresh start and
    // not after every cut.
    if (mStep == kSizeStep) {
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "----------");
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting Aux Spindle GROOVE Y Offset Calibration.");
    }
    RunSteps(this);
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::PreCalibrationStep(NCycleMessage* message)
{
    if (mStep >= 1 && mStep <= std::size(kAuxGrooveOffsetPictures))
        LoadCalibrationImage(mStep, message, kAuxGrooveOffsetPictures[mStep - 1]);
    GetCalibrationStartSize(kSizeStep, message);
    // The same preference gives LoadJob its groove depth, so both fields start at the depth asked
    // of the machine. OK on both without typing enters equal depths and ends the calibration.
    const double depth = DefaultGrooveDepth();
    EnableDoubleValueEntry(kRightStep, message, depth, 0.0, kMaxDepth, kCutLengthUnit, kCutDecimals);
    EnableDoubleValueEntry(kLeftStep, message, depth, 0.0, kMaxDepth, kCutLengthUnit, kCutDecimals);
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(kSizeStep, message);
    // A newly inserted lens goes straight to kLoadStep, so it shares the clamping and cutting of a
    // lens that is put back. This has to precede CloseClamp, which acts only when mStep is
    // kLoadStep.
    if (mStep == kLoadStep - 1)
        mStep = kLoadStep;
    CloseClamp(kLoadStep, kClampForce);
    LoadJob(kLoadStep);
    OpenClamp(kUnclampStep);
    GetRightDepth(kRightStep, message);
    GetLeftDepth(kLeftStep, message);
    // Must follow GetLeftDepth, which stores the second depth in this same step.
    AdjustCalibration(kLeftStep);
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    EnableDoubleValueEntry(step, message, kStartSize, kMinStartSize, kStartSize, kCutLengthUnit, kCutDecimals);
}

// However large the entered size is, mCalibrationRadius ends as kCutRadius, the value that
// LoadJob, the successor and Correction use.
void AUX_SPINDLE_GROOVE_Y_OFFSET::SetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    mCalibrationRadius =
        ReadStartRadius(*this, *message, kMinStartRadius, GetTranslatedText("ERR_TOO_SMALL").Str());
    // Whatever the blank, the test lens is always edged to the same size.
    mCalibrationRadius = kCutRadius;
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::LoadJob(unsigned step)
{
    if (step != mStep)
        return;
    LoadCalibrationJob(kJobName);
    NJob::NTray& tray = *status->tray;
    // Comes after LoadCalibrationJob, which clears the tray, and before the groove values, which
    // complete the groove style chosen here.
    PrepareTestLens(tray, NJob::FRAME_GROOVE, mCalibrationRadius, Preferences(), machine->InSimulation());
    const NDcsFrameGroup& groove = machine->GetFramePreferences()->GetFrameGroup(kCutGrooveFrame).mDcs;
    tray.Frame.RightEye.Groove.Width.SetValue(groove.mBackSBWidth.GetValue());
    tray.Frame.RightEye.Groove.Depth.SetValue(groove.mGrooveDepth.GetValue());
    tray.RightLens.GrooveAngle.UseAux = true;
    tray.LeftLens.GrooveAngle.UseAux = true;
    AutoSelectToolsForJob(step);
    // The correction needs the radius of the groover that cuts.
    if (mTool == nullptr)
        throw NWException(this, "ERR_NO_TOOL");
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at size %0.1f.",
              mCalibrationRadius);
    // Leaves the step loop with mStep at kLoadStep, by which GetNextState recognizes that a cut is
    // due.
    throw NCalibrationStartEdgingException();
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::AutoSelectToolsForJob(unsigned step)
{
    if (step != mStep)
        return;
    // Forgets the groover of an earlier cut, so that LoadJob can tell from null that none was
    // found this time.
    mTool = nullptr;
    NJob::NLensToolSelection* selection = status->tray->Frame.RightEye.GetToolSelection();
    if (selection == nullptr)
        return;
    NListParam& grooving = selection->GetList(NJob::NLensToolSelection::GROOVING);
    // The groover of the auxiliary spindle cuts (the last one listed); a
    // catalogue whose auxiliary grooving wheel is not named so has it cut.
    for (const bool byName : {true, false}) {
        for (unsigned i = 0; i < grooving.GetItemCount(); ++i) {
            NListItem* item = grooving.GetListItem(static_cast<int>(i));
            auto* tool = item != nullptr ? static_cast<NTool*>(item->GetItem()) : nullptr;
            // The order of the tests matters: the location is read only for a tool that exists and
            // is installed.
            if (tool == nullptr || !tool->IsInstalled() || !tool->GetLocation()->HasFourAxes())
                continue;
            if (byName && tool->GetName().find(kGrooverName) == std::string::npos)
                continue;
            // List selection and mTool change together, so the tool that cuts is the one whose
            // radius enters the correction.
            grooving.GoToID(item->GetId(), NListParam::CURRENT_MOVED);
            mTool = tool;
        }
        if (mTool != nullptr)
            return;
    }
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::GetRightDepth(unsigned step, NCycleMessage* message)
{
    if (step == mStep)
        mRightDepth = message->doubleValueA.GetValue();
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::GetLeftDepth(unsigned step, NCycleMessage* message)
{
    if (step == mStep)
        mLeftDepth = message->doubleValueA.GetValue();
}

// Turns the difference in depth into an angle over the distance between the two measuring points
// and projects it to the corner. sqrt(2) * radius is the centre-to-corner distance of a square
// with side 2 * radius. With depths 0.6 and 0.5, radius 20, an inset of 4 and a tool radius of 10,
// e is 0.1, s is 32 and the result is about 38.28 * -0.003125 = -0.12. A deeper right side thus
// lowers the offset, and a deeper left side raises it.
double AUX_SPINDLE_GROOVE_Y_OFFSET::Correction(double rightDepth, double leftDepth, double radius, double toolRadius)
{
    const double e = rightDepth - leftDepth;
    const double s = 2.0 * radius - 2.0 * kInset;
    const double alpha = std::atan2(e, s);
    return (toolRadius + std::sqrt(2.0) * radius) * -std::tan(alpha);
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::AdjustCalibration(unsigned step)
{
    if (step != mStep)
        return;
    // Entries that are not numbers fail this comparison and count as unequal.
    if (std::fabs(std::fabs(mRightDepth) - std::fabs(mLeftDepth)) < kTolerance) {
        mStep = kPastLastStep;
        return;
    }
    if (mTool != nullptr) {
        const double correction = Correction(mRightDepth, mLeftDepth, mCalibrationRadius, mTool->GetRadius());
        // A non-finite result is dropped, so the stored offset stays usable, and the steps still
        // start again.
        if (std::isfinite(correction))
            SetGrooveYOffset(GrooveYOffset() + correction);
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Groove PosA Y Offset Calibrated To %f",
                  GrooveYOffset());
    }
    // Every correction is checked on a new lens.
    mStep = 0;
}

void AUX_SPINDLE_GROOVE_Y_OFFSET::CancelCalibration(NCycleMessage*)
{
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Calibration canceled, reverting changes.");
    // Restores the offset saved by the constructor or handed over from the state before the cut.
    SetGrooveYOffset(mSavedGrooveYOffset);
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
}

NCycleState* AUX_SPINDLE_GROOVE_Y_OFFSET::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    if (mStep == kLoadStep) {
        auto* next = new AUX_SPINDLE_GROOVE_Y_OFFSET(status, machine, mToolCalibration);
        next->mStep = kUnclampStep;
        next->mCalibrationRadius = mCalibrationRadius;
        // The tool is chosen only in LoadJob, which the successor does not run before measuring;
        // without this copy it would have no radius for the correction.
        next->mTool = mTool;
        // Otherwise the successor keeps the offset its constructor has just read, and a Cancel
        // undoes only what was changed after this cut began.
        if (RevertsWholeCalibration())
            next->mSavedGrooveYOffset = mSavedGrooveYOffset;
        return StartTestCut(next);
    }
    return EndCalibration();
}

} // namespace NEdgerCycleStates
