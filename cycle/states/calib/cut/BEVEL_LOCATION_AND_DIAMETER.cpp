/*
 * Guides the operator through cutting and measuring a bevelled test lens, with mStep deciding
 * which work a pass does. Answers flow from the message through PostCalibrationStep into the step
 * helpers, which return at once unless their step is the current one. LoadJob leaves by exception
 * to start a cut, and GetNextState then builds a second state object that carries the radius, mode
 * and tool on to the unclamp and measuring steps. A non-zero correction shrinks mCalibrationRadius
 * and leads to another cut; two zero entries let the calibration finish.
 */
#include "cycle/states/calib/cut/BEVEL_LOCATION_AND_DIAMETER.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/calib/cut/CutTestLens.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "tooling/NTool.h"

#include <cmath>
#include <cstdio>
#include <iterator>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// Entry i belongs to step i + 1, so a new step needs its picture at the matching place here as
// well as a text in DefineText.
const char* const kBevelPictures[] = {
    "CalImages/CalibrationStartSize.png", "CalImages/0-Base80mm.png",      "CalImages/0-BaseBevel.png",
    "CalImages/0-BaseBevelUnload.png",    "CalImages/BevelAdjustment.png", "CalImages/CaliperBevel.png",
};
constexpr int kEdgeMetal = 2;

} // namespace

// The keys "1" to "6" are the step numbers of the header's constants; renumbering a step means
// renaming its text too. The ERR_ keys are looked up by name in SetCalibrationStartSize and
// LoadJob.
void BEVEL_LOCATION_AND_DIAMETER_Language::DefineText()
{
    SetText("1", "Enter current size of a 0-base 4mm-thick CR-39 lens (PN 47-162-938)");
    SetText("2", "Insert a 0-base 4mm-thick CR-39 lens (PN 47-162-938), and press ok to clamp");
    SetText("3", "Place the lens back into the machine, and press OK to clamp the lens");
    SetText("4", "Press Ok to unclamp the lens");
    SetText("5", "Enter the manual adjustment required for center bevel location.  Enter a positive number to move "
                 "the bevel towards the front of the lens, and a negative to move the bevel towards the back.");
    SetText("6", "Enter The Diameter of the Lens");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
    SetText("ERR_NO_TOOL", "There is no installed bevel tool to calibrate.");
}

BEVEL_LOCATION_AND_DIAMETER::BEVEL_LOCATION_AND_DIAMETER(NEdgerCycleStatus* status, NMachine* machine,
                                                         bool toolCalibration)
    : NCutCalibrationState(status, machine, toolCalibration),
      NWLanguage(BEVEL_LOCATION_AND_DIAMETER_Language().GetClassID())
{
    // Read before a correction is made, so that CancelCalibration has a value to return to. Since
    // a new state object is built for each cut, this alone covers one pass; GetNextState replaces
    // it when the whole calibration is to be undone.
    mSavedSpindleZOffset = SpindleZOffset();
}

double BEVEL_LOCATION_AND_DIAMETER::SpindleZOffset() const
{
    NSpindle* spindle = machine->GetSpindle();
    return spindle != nullptr ? spindle->GetSpindleCoordinateSystem().GetZOffset().GetValue() : 0.0;
}

void BEVEL_LOCATION_AND_DIAMETER::SetSpindleZOffset(double value)
{
    if (NSpindle* spindle = machine->GetSpindle())
        spindle->GetSpindleCoordinateSystem().GetZOffset().SetValue(value);
}

void BEVEL_LOCATION_AND_DIAMETER::ExecuteState()
{
    if (mStep == kSizeStep) {
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "----------");
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting Cutter Bevel Location Calibration.");
    }
    RunSteps(this);
}

void BEVEL_LOCATION_AND_DIAMETER::PreCalibrationStep(NCycleMessage* message)
{
    // Step 0 and kPastLastStep (99) have no picture, and the two bounds keep them from indexing
    // outside the array.
    if (mStep >= 1 && mStep <= std::size(kBevelPictures))
        LoadCalibrationImage(mStep, message, kBevelPictures[mStep - 1]);
    GetCalibrationStartSize(kSizeStep, message);
    EnableDoubleValueEntry(kZStep, message, 0.0, -kMaxZEntry, kMaxZEntry, kCutLengthUnit, kCutDecimals);
    // The expected diameter is that of the lens just cut, so an untouched entry means no
    // correction. At a radius of 37 mm the field starts at 74 and accepts 71 to 77.
    const double diameter = 2.0 * mCalibrationRadius;
    EnableDoubleValueEntry(kDiameterStep, message, diameter, diameter - kDiameterTolerance,
                           diameter + kDiameterTolerance, kCutLengthUnit, kCutDecimals);
}

// The order matters. The start size must be stored before a cut uses it, and both corrections must
// be made before DownSizeLensIfNeeded, which reads mAdjusted and changes the radius AdjustRadius
// measures against. A rejected start size leaves mStep at 0, which matches none of the later
// calls.
void BEVEL_LOCATION_AND_DIAMETER::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(kSizeStep, message);
    // A new lens is clamped and cut at once, as a lens put back is.
    if (mStep == kLoadStep - 1)
        mStep = kLoadStep;
    CloseClamp(kLoadStep, kClampForce);
    LoadJob(kLoadStep);
    OpenClamp(kUnclampStep);
    AdjustZ(kZStep, message);
    AdjustRadius(kDiameterStep, message);
    // Has to stay behind the step 2 to step 3 promotion above: it may set step 2 itself, and the
    // operator must first put the lens back before it is clamped again.
    DownSizeLensIfNeeded(kDiameterStep);
}

void BEVEL_LOCATION_AND_DIAMETER::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    EnableDoubleValueEntry(step, message, kStartSize, kMinStartSize, kStartSize, kCutLengthUnit, kCutDecimals);
}

void BEVEL_LOCATION_AND_DIAMETER::SetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    // A rejected size is still stored here, but the step has gone back to 0, so the operator
    // enters a new one before a cut is made.
    mCalibrationRadius =
        ReadStartRadius(*this, *message, kMinStartRadius, GetTranslatedText("ERR_TOO_SMALL").Str());
    // The first cut already takes off one step, so that the whole edge is machined: an entry of 80
    // mm gives a radius of 40 and a first cut at 37.
    mCalibrationRadius -= kRadiusStep;
}

void BEVEL_LOCATION_AND_DIAMETER::LoadJob(unsigned step)
{
    if (step != mStep)
        return;
    LoadCalibrationJob(kJobName);
    NJob::NTray& tray = *status->tray;
    PrepareTestLens(tray, kEdgeMetal, mCalibrationRadius, Preferences(), machine->InSimulation());
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at size %0.1f.",
              mCalibrationRadius);
    AutoSelectToolsForJob(step);
    // The measurements correct the tool that cuts: without one there is
    // nothing to cut the lens with that the calibration could correct.
    if (!mToolSelected)
        throw NWException(this, "ERR_NO_TOOL");
    // Starting a cut is signalled by exception, so a successful LoadJob does not return and the
    // calls after it in PostCalibrationStep are not reached. mStep stays at kLoadStep, which is
    // how GetNextState recognises a cut.
    throw NCalibrationStartEdgingException();
}

// Walks the finishing list for the held tool, or adopts the first installed one with BEVEL
// geometry when none is held yet. If the held tool is not listed, not installed or of another
// geometry, the list is left alone and mToolSelected stays false, which makes LoadJob refuse the
// cut.
void BEVEL_LOCATION_AND_DIAMETER::AutoSelectToolsForJob(unsigned step)
{
    if (step != mStep)
        return;
    mToolSelected = false;
    NJob::NLensToolSelection* selection = status->tray->Frame.RightEye.GetToolSelection();
    if (selection == nullptr)
        return;
    NListParam& finishing = selection->GetList(NJob::NLensToolSelection::FINISHING);
    for (unsigned i = 0; i < finishing.GetItemCount(); ++i) {
        NListItem* item = finishing.GetListItem(static_cast<int>(i));
        auto* tool = item != nullptr ? static_cast<NTool*>(item->GetItem()) : nullptr;
        if (tool == nullptr || !tool->IsInstalled() || tool->GetGeometry() != "BEVEL")
            continue;
        // Adopted only while no tool is held, so that later passes go on correcting the same tool
        // even if another bevel tool comes earlier in the list.
        if (mTool == nullptr)
            SetTool(tool);
        if (tool == mTool) {
            // The lens is cut with the tool the measurements will correct.
            std::printf("Use Tool %s\n", item->GetLabel().c_str());
            std::fflush(stdout);
            finishing.GoToID(item->GetId(), NListParam::CURRENT_MOVED);
            mToolSelected = true;
            return;
        }
    }
}

void BEVEL_LOCATION_AND_DIAMETER::AdjustZ(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double v = message->doubleValueA.GetValue();
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Manually adjusting Z position by %0.4f.", -v);
    // Returning before mAdjusted is set means that an entry that is no number neither moves
    // anything nor asks for another cut by itself.
    if (!std::isfinite(v))
        return;
    if (v != 0.0)
        mAdjusted = true;
    // Z is corrected in one place only: on the tool in a tool calibration, otherwise on the main
    // spindle. With a tool Z of 10.0 and an entry of 0.2 towards the front, the tool's Z becomes
    // 9.8.
    if (mToolCalibration && mTool != nullptr) {
        mTool->SetZ(mTool->GetZ() - v);
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Spindle Z Offset Calibrated To %f", mTool->GetZ());
    } else if (!mToolCalibration) {
        if (NSpindle* spindle = machine->GetSpindle())
            spindle->GetSpindleCoordinateSystem().OffsetZCalibration(v);
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Spindle Z Offset Calibrated To %f",
                  SpindleZOffset());
    }
}

void BEVEL_LOCATION_AND_DIAMETER::AdjustRadius(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double m = message->doubleValueA.GetValue();
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Manually adjusting R position by %0.4f.", m);
    // Half the diameter error, since the tool radius acts on one side of the lens. A lens meant to
    // be 74.0 mm that measures 74.4 gives (74.0 - 74.4) / 2 = -0.2: it came out too large because
    // the tool is smaller than its stored radius, which therefore shrinks by 0.2.
    const double c = (2.0 * mCalibrationRadius - m) / 2.0;
    if (c != 0.0)
        mAdjusted = true;
    // A measurement that is no number corrects nothing (the lens is cut again).
    if (mTool == nullptr || !std::isfinite(c))
        return;
    mTool->SetRadius(mTool->GetRadius() + c);
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Tool Radius Calibrated To %f", mTool->GetRadius());
}

// mAdjusted collects the outcome of both measuring steps, so a Z correction alone is enough to cut
// again even when the diameter was right.
void BEVEL_LOCATION_AND_DIAMETER::DownSizeLensIfNeeded(unsigned step)
{
    if (step != mStep || !mAdjusted)
        return;
    mCalibrationRadius -= kRadiusStep;
    // From a first cut at 37 the radii run 34, 31, 28, 25, 22; the next, 19, is not above 20 and
    // sends the operator back to the start for a new lens. Exactly 20 counts as used up too.
    mStep = mCalibrationRadius > kNewLensRadius ? kLoadStep - 1 : 0;
}

void BEVEL_LOCATION_AND_DIAMETER::CancelCalibration(NCycleMessage*)
{
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Calibration canceled, reverting changes.");
    // The radius is corrected in both modes, so it is put back in both.
    RevertTool();
    SetSpindleZOffset(mSavedSpindleZOffset);
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
    // Matches no step, so no step helper acts any more. If a cancel left mStep at kLoadStep,
    // GetNextState would take it for a cut.
    mStep = kPastLastStep;
}

NCycleState* BEVEL_LOCATION_AND_DIAMETER::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    if (mStep == kLoadStep) {
        // The continuation is built as a spindle calibration and given the real mode afterwards;
        // its tool comes from HandOverTool. Without the mode, AdjustZ would correct the spindle
        // instead of the tool.
        auto* next = new BEVEL_LOCATION_AND_DIAMETER(status, machine, false);
        next->mToolCalibration = mToolCalibration;
        next->mStep = kUnclampStep;
        // AdjustRadius in the continuation compares the measured diameter with this radius, so it
        // must be the one the lens is being cut to.
        next->mCalibrationRadius = mCalibrationRadius;
        HandOverTool(*next);
        // The continuation's constructor has just saved the present offset, which already holds
        // the corrections of earlier passes. Passing on the older value lets a cancel undo those
        // as well.
        if (RevertsWholeCalibration())
            next->mSavedSpindleZOffset = mSavedSpindleZOffset;
        return StartTestCut(next);
    }
    return EndCalibration();
}

} // namespace NEdgerCycleStates
