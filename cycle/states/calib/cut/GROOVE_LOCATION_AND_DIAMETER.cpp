/*
 * Guides the operator through cutting a grooved test lens and corrects the Z and radius of the
 * grooving tool from the measured groove. PostCalibrationStep hands each answer to helpers that
 * act only on their own step of mStep. LoadJob leaves by exception once the cut is ready, and
 * GetNextState builds the continuation that unclamps, measures and corrects. The groove depth in
 * the frame preferences is both what the job cuts and what the measurement is compared with.
 * mAuxSpindle limits the first choice of tool and the size of the blank.
 */
#include "cycle/states/calib/cut/GROOVE_LOCATION_AND_DIAMETER.h"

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
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

#include <cmath>
#include <cstdio>
#include <iterator>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// Ordered by step, beginning with step 1; PreCalibrationStep subtracts one to index it.
const char* const kGroovePictures[] = {
    "CalImages/CalibrationStartSize.png", "CalImages/0-Base80mm.png",       "CalImages/0-BaseRimless.png",
    "CalImages/0-BaseRimlessUnload.png",  "CalImages/GrooveAdjustment.png", "CalImages/GrooveDepth.png",
};

} // namespace

// Numeric keys are step numbers and have to follow the step constants. The ERR_ keys are used by
// SetCalibrationStartSize and LoadJob.
void GROOVE_LOCATION_AND_DIAMETER_Language::DefineText()
{
    SetText("1", "Enter current size of a 0-base 4mm-thick CR-39 lens (PN 47-162-938)");
    SetText("2", "Insert a 0-base 4mm-thick CR-39 lens (PN 47-162-938), and press ok to clamp");
    SetText("3", "Place the lens back into the machine, and press OK to clamp the lens");
    SetText("4", "Press Ok to unclamp the lens");
    SetText("5", "Enter the required manual adjustment for a center groove location. Enter a positive number to "
                 "move the groove towards the front of the lens, and a negative to move the groove towards the "
                 "back.");
    SetText("6", "Enter the measured groove depth.");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
    SetText("ERR_NO_TOOL", "There is no installed grooving tool to calibrate.");
}

GROOVE_LOCATION_AND_DIAMETER::GROOVE_LOCATION_AND_DIAMETER(NEdgerCycleStatus* status, NMachine* machine,
                                                           bool toolCalibration, bool auxSpindle)
    : NCutCalibrationState(status, machine, toolCalibration),
      NWLanguage(GROOVE_LOCATION_AND_DIAMETER_Language().GetClassID()),
      mAuxSpindle(auxSpindle)
{
}

// The installed check comes before the location is used, so a tool that is held but not mounted
// simply counts as not four-axis.
bool GROOVE_LOCATION_AND_DIAMETER::ToolHasFourAxes() const
{
    return mTool != nullptr && mTool->IsInstalled() && mTool->GetLocation()->HasFourAxes();
}

// Read afresh at each use: for the job, for the preset of the entry and for the correction. The
// three must agree, so the preference must not change between the cut and the measurement, or the
// difference would be booked as a tool error.
double GROOVE_LOCATION_AND_DIAMETER::DefaultGrooveDepth() const
{
    return machine->GetFramePreferences()->GetFrameGroup(kCutGrooveFrame).mDcs.mGrooveDepth.GetValue();
}

double GROOVE_LOCATION_AND_DIAMETER::DefaultGrooveWidth() const
{
    return machine->GetFramePreferences()->GetFrameGroup(kCutGrooveFrame).mDcs.mGrooveWidth.GetValue();
}

void GROOVE_LOCATION_AND_DIAMETER::ExecuteState()
{
    if (mStep == kSizeStep) {
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "----------");
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting Groove Z Location Calibration.");
    }
    RunSteps(this);
}

void GROOVE_LOCATION_AND_DIAMETER::PreCalibrationStep(NCycleMessage* message)
{
    if (mStep >= 1 && mStep <= std::size(kGroovePictures))
        LoadCalibrationImage(mStep, message, kGroovePictures[mStep - 1]);
    GetCalibrationStartSize(kSizeStep, message);
    EnableDoubleValueEntry(kZStep, message, 0.0, -kMaxZEntry, kMaxZEntry, kCutLengthUnit, kCutDecimals);
    // Preset with the depth the job asked for, so confirming it unchanged gives a radius
    // correction of zero.
    EnableDoubleValueEntry(kDepthStep, message, DefaultGrooveDepth(), 0.0, kMaxDepth, kCutLengthUnit, kCutDecimals);
}

// Corrections come before DownSizeLensIfNeeded because it decides from mAdjusted whether to cut
// again. It also has to follow the promotion of step 2 to step 3, since it may set step 2 and the
// lens must first be put back by the operator.
void GROOVE_LOCATION_AND_DIAMETER::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(kSizeStep, message);
    if (mStep == kLoadStep - 1)
        mStep = kLoadStep;
    CloseClamp(kLoadStep, kClampForce);
    LoadJob(kLoadStep);
    OpenClamp(kUnclampStep);
    AdjustZ(kZStep, message);
    AdjustRadius(kDepthStep, message);
    DownSizeLensIfNeeded(kDepthStep);
}

void GROOVE_LOCATION_AND_DIAMETER::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    EnableDoubleValueEntry(step, message, kStartSize, kMinStartSize, kStartSize, kCutLengthUnit, kCutDecimals);
}

void GROOVE_LOCATION_AND_DIAMETER::SetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    mCalibrationRadius =
        ReadStartRadius(*this, *message, kMinStartRadius, GetTranslatedText("ERR_TOO_SMALL").Str());
    // Capped before the margin is taken off, so an oversized blank on the auxiliary spindle is
    // first cut at kMaxAuxRadius - kFirstCutMargin, whatever diameter was entered.
    if (mAuxSpindle && mCalibrationRadius > kMaxAuxRadius)
        mCalibrationRadius = kMaxAuxRadius;
    mCalibrationRadius -= kFirstCutMargin;
}

void GROOVE_LOCATION_AND_DIAMETER::LoadJob(unsigned step)
{
    if (step != mStep)
        return;
    LoadCalibrationJob(kJobName);
    NJob::NTray& tray = *status->tray;
    PrepareTestLens(tray, NJob::FRAME_GROOVE, mCalibrationRadius, Preferences(), machine->InSimulation());
    // Written after the job is loaded, so that these sizes replace the ones the job brought along
    // and the groove is cut to the depth AdjustRadius compares with.
    tray.Frame.RightEye.Groove.Width.SetValue(DefaultGrooveWidth());
    tray.Frame.RightEye.Groove.Depth.SetValue(DefaultGrooveDepth());
    // Must run before the test for four axes below, because it may be what sets mTool in the first
    // place.
    AutoSelectToolsForJob(step);
    // The measurements correct the tool that cuts the groove.
    if (!mToolSelected)
        throw NWException(this, "ERR_NO_TOOL");
    // A held tool on a four-axis location switches the groove to the auxiliary spindle even if the
    // calibration was not started for it. Both lenses are marked, although only the right one is
    // prepared for the cut.
    if (mAuxSpindle || ToolHasFourAxes()) {
        tray.RightLens.GrooveAngle.UseAux = true;
        tray.LeftLens.GrooveAngle.UseAux = true;
    }
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at size %0.1f.",
              mCalibrationRadius);
    // The normal way out after a successful setup. mStep is still kLoadStep at this point, and
    // GetNextState relies on that to start the cut.
    throw NCalibrationStartEdgingException();
}

// Makes the held grooving tool the list's current one, adopting a tool first if none is held. Not
// finding it leaves mToolSelected false, and LoadJob then stops with ERR_NO_TOOL instead of
// cutting with a tool that would not be corrected.
void GROOVE_LOCATION_AND_DIAMETER::AutoSelectToolsForJob(unsigned step)
{
    if (step != mStep)
        return;
    mToolSelected = false;
    NJob::NLensToolSelection* selection = status->tray->Frame.RightEye.GetToolSelection();
    if (selection == nullptr)
        return;
    NListParam& grooving = selection->GetList(NJob::NLensToolSelection::GROOVING);
    for (unsigned i = 0; i < grooving.GetItemCount(); ++i) {
        NListItem* item = grooving.GetListItem(static_cast<int>(i));
        auto* tool = item != nullptr ? static_cast<NTool*>(item->GetItem()) : nullptr;
        if (tool == nullptr || !tool->IsInstalled())
            continue;
        // Safe to ask for only after the installed check above, as the location is used directly.
        const bool fourAxes = tool->GetLocation()->HasFourAxes();
        // Without a chosen tool: the first one of the spindle being calibrated.
        if (mTool == nullptr && fourAxes == mAuxSpindle)
            SetTool(tool);
        // A tool that was already held is accepted on either spindle; mAuxSpindle matters only for
        // adopting one.
        if (tool == mTool) {
            std::printf("can do 4 axes ?  %d\n", fourAxes ? 1 : 0);
            grooving.GoToID(item->GetId(), NListParam::CURRENT_MOVED);
            std::printf("Groove UID = %d\n", tool->GetUID());
            std::fflush(stdout);
            mToolSelected = true;
            return;
        }
    }
}

void GROOVE_LOCATION_AND_DIAMETER::AdjustZ(unsigned step, NCycleMessage* message)
{
    if (step != mStep || mTool == nullptr)
        return;
    const double v = message->doubleValueA.GetValue();
    if (!std::isfinite(v))
        return;
    if (v != 0.0)
        mAdjusted = true;
    // The auxiliary spindle's Z runs the other way.
    mTool->SetZ(ToolHasFourAxes() ? mTool->GetZ() + v : mTool->GetZ() - v);
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Manually adjusting Z position by %0.4f.", -v);
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Tool Z Calibrated To %f", mTool->GetZ());
}

void GROOVE_LOCATION_AND_DIAMETER::AdjustRadius(unsigned step, NCycleMessage* message)
{
    if (step != mStep || mTool == nullptr)
        return;
    // Measured minus wanted depth. If 0.6 mm was wanted and 0.7 measured, d is 0.1: the groove is
    // too deep because the wheel is larger than its stored radius, so that grows by 0.1. Unlike a
    // diameter error, the depth is already a radial length and is not halved.
    const double d = message->doubleValueA.GetValue() - DefaultGrooveDepth();
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Manually adjusting Radius calibration by %0.4f.", d);
    // Checked before the tool is touched, because adding NaN would destroy the stored radius.
    if (!std::isfinite(d))
        return;
    mTool->SetRadius(mTool->GetRadius() + d);
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Tool Radius Calibrated To %f", mTool->GetRadius());
    if (d != 0.0)
        mAdjusted = true;
}

// Either correction being non-zero is enough for another cut. mAdjusted starts false in the state
// built for each cut, so it speaks only for the present pass.
void GROOVE_LOCATION_AND_DIAMETER::DownSizeLensIfNeeded(unsigned step)
{
    if (step != mStep || !mAdjusted)
        return;
    mCalibrationRadius -= kRadiusStep;
    // While enough lens is left, the step before loading is set so that the operator puts the same
    // lens back; at or below kNewLensRadius the calibration returns to the start and asks for a
    // new blank's size.
    mStep = mCalibrationRadius > kNewLensRadius ? kLoadStep - 1 : 0;
}

void GROOVE_LOCATION_AND_DIAMETER::CancelCalibration(NCycleMessage*)
{
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Calibration canceled, reverting changes.");
    // The tool is the only thing this calibration corrects, so unlike the bevel calibration there
    // is no spindle offset to restore.
    RevertTool();
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
}

NCycleState* GROOVE_LOCATION_AND_DIAMETER::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // LoadJob leaves the step here when it starts a cut; from other steps the calibration is over.
    if (mStep == kLoadStep) {
        // The continuation keeps the mode: a tool calibration ends on the
        // tool screen and a new lens for the auxiliary spindle stays within
        // its reach.
        auto* next = new GROOVE_LOCATION_AND_DIAMETER(status, machine, mToolCalibration, mAuxSpindle);
        // The cut lens is still clamped when the continuation takes over, so it begins with
        // unclamping and then asks for the two measurements.
        next->mStep = kUnclampStep;
        next->mCalibrationRadius = mCalibrationRadius;
        // Without the same tool the continuation's corrections could go to a wheel that did not
        // cut this groove.
        HandOverTool(*next);
        return StartTestCut(next);
    }
    return EndCalibration();
}

} // namespace NEdgerCycleStates
