/*
 * Calibrates the Z position of the back safety bevel tool by cutting a rimless test lens and
 * comparing the bevel width the operator measures with the width set for the lens.
 * PostCalibrationStep takes the answers through clamping, cutting, unclamping and correcting, and
 * LoadJob starts the cut by throwing NCalibrationStartEdgingException. GetNextState then creates
 * the object that resumes at the unclamp question and receives the radius and the tool.
 * AdjustCalibration relies on status->toolPath holding the bevel phase of that cut, and
 * DownsizeIfPossible sends the loop round again while the widths differ.
 */
#include "cycle/states/calib/cut/BACK_SB_Z_LOCATION.h"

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
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "tooling/NTool.h"
#include "toolpath/phase/cutting/NSafetyBevelPhase.h"
#include "toolpath/planner/NToolPath.h"

#include <cmath>
#include <cstdio>
#include <iterator>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// One picture per step, indexed by step - 1; a new step needs an entry here and a text under its
// number.
const char* const kBackSbZPictures[] = {
    "CalImages/CalibrationStartSize.png", "CalImages/0-Base80mm.png",       "CalImages/0-BaseRimless.png",
    "CalImages/0-BaseRimlessUnload.png",  "CalImages/SafetyBevelBack.png",
};

} // namespace

void BACK_SB_Z_LOCATION_Language::DefineText()
{
    SetText("1", "Enter current size of a 0-base 4mm-thick CR-39 lens (PN 47-162-938)");
    SetText("2", "Insert a 0-base 4mm-thick CR-39 lens (PN 47-162-938), and press ok to clamp");
    SetText("3", "Place the lens back into the machine, and press OK to clamp the lens");
    SetText("4", "Press Ok to unclamp the lens");
    SetText("5", "Enter the measured width of the back safety bevel.");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
    SetText("ERR_NO_TOOL", "There is no back safety bevel tool to calibrate.");
}

BACK_SB_Z_LOCATION::BACK_SB_Z_LOCATION(NEdgerCycleStatus* status, NMachine* machine, bool toolCalibration)
    : NCutCalibrationState(status, machine, toolCalibration),
      NWLanguage(BACK_SB_Z_LOCATION_Language().GetClassID())
{
}

void BACK_SB_Z_LOCATION::ExecuteState()
{
    // Marks the start of a run on a new lens in the log. An object that continues after a cut
    // begins at kUnclampStep and does not pass here at first.
    if (mStep == kSizeStep)
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "----------");
    RunSteps(this);
}

void BACK_SB_Z_LOCATION::PreCalibrationStep(NCycleMessage* message)
{
    if (mStep >= 1 && mStep <= std::size(kBackSbZPictures))
        LoadCalibrationImage(mStep, message, kBackSbZPictures[mStep - 1]);
    GetCalibrationStartSize(kSizeStep, message);
    // The preset is the width the lens was cut for, the same value AdjustCalibration compares the
    // answer with, so an answer equal to it ends the loop.
    EnableDoubleValueEntry(kWidthStep, message, status->tray->RightLens.BackSBWidth.GetValue(), 0.0, kMaxWidth,
                           kCutLengthUnit, kCutDecimals);
}

// Each helper checks mStep against its own step, so the order matters. AdjustCalibration has to
// run before DownsizeIfPossible, which depends on the mAdjusted flag and the mStep it leaves
// behind.
void BACK_SB_Z_LOCATION::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(kSizeStep, message, 0);
    // A new lens is clamped and cut at once, as a lens put back is.
    if (mStep == kLoadStep - 1)
        mStep = kLoadStep;
    CloseClamp(kLoadStep, kClampForce);
    LoadJob(kLoadStep);
    OpenClamp(kUnclampStep);
    AdjustCalibration(kWidthStep, message);
    DownsizeIfPossible(kWidthStep);
}

void BACK_SB_Z_LOCATION::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    EnableDoubleValueEntry(step, message, kStartSize, kMinStartSize, kStartSize, kCutLengthUnit, kCutDecimals);
}

// This form deliberately has no effect; PostCalibrationStep calls the one with a restart step,
// which does the work.
void BACK_SB_Z_LOCATION::SetCalibrationStartSize(unsigned, NCycleMessage*) {}

void BACK_SB_Z_LOCATION::SetCalibrationStartSize(unsigned step, NCycleMessage* message, unsigned restartStep)
{
    if (step != mStep)
        return;
    mCalibrationRadius =
        ReadStartRadius(*this, *message, kMinStartRadius, GetTranslatedText("ERR_TOO_SMALL").Str());
    // ReadStartRadius is given this object; if the step has changed when it returns, the run goes
    // to restartStep instead. PostCalibrationStep passes 0, so the size question comes next.
    if (mStep != step)
        mStep = restartStep;
    mCalibrationRadius -= kFirstCutMargin;
}

// Prepares the next test cut and leaves by exception on its step, with mStep still at kLoadStep
// for GetNextState. Loading the job comes first, as the settings after it are made on the loaded
// lens.
void BACK_SB_Z_LOCATION::LoadJob(unsigned step)
{
    if (step != mStep)
        return;
    LoadCalibrationJob(kJobName);
    NJob::NLens& lens = status->tray->RightLens;
    status->tray->Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS);
    lens.BevelPosition.Type.GoToID(NJob::BEVEL_NONE);
    lens.Polish = false;
    lens.FrontSB = false;
    // AdjustCalibration later reads this width back from the lens as the target, so the cut and
    // the comparison use one value.
    lens.BackSBWidth.SetValue(kNominalWidth);
    lens.BackSB = true;
    // The outline's box width as the job gave it (the size is set absolutely).
    lens.EdgeShape.GetA();
    // The value is the difference between the wanted diameter and the width of the outline: a
    // radius of 35 mm with a width of 50 mm gives 20 mm.
    lens.BoxSize.SetValue(2.0 * mCalibrationRadius - lens.EdgeShape.ADisplay.GetValue());
    SetUpTestBlank(lens, kZeroBaseBlank, Preferences(), machine->InSimulation());
    AutoSelectToolsForJob(step);
    // The measured width corrects the tool that cuts: without one the
    // calibration has nothing to correct.
    if (mTool == nullptr)
        throw NWException(this, "ERR_NO_TOOL");
    mKeepFinishedLensClamped = false;
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at Radius %0.1f.",
              mCalibrationRadius);
    throw NCalibrationStartEdgingException();
}

// Without a tool selection mTool keeps its value, so a tool handed over from the previous cut
// stays in use. SetTool is called only when the choice has changed.
void BACK_SB_Z_LOCATION::AutoSelectToolsForJob(unsigned step)
{
    if (step != mStep)
        return;
    NJob::NLensToolSelection* selection = status->tray->Frame.RightEye.GetToolSelection();
    if (selection == nullptr)
        return;
    NTool* tool = mTool;
    // Only an angled tool's Z follows from the bevel's width.
    SelectCalibrationTool(selection->GetList(NJob::NLensToolSelection::BACK_SB), tool,
                          [](const NTool& listed) { return dynamic_cast<const NAngledTool*>(&listed) != nullptr; });
    if (tool != mTool)
        SetTool(tool);
}

void BACK_SB_Z_LOCATION::AdjustCalibration(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double width = message->doubleValueA.GetValue();
    if (!std::isfinite(width) || width < 0.0 || width > kMaxWidth) {
        // Not a width the bevel can have: asked again.
        mStep = kWidthStep - 1;
        return;
    }
    // The phase belongs to the tool path of the cut just made, and its CalibrateZ works out the Z
    // change from the measured width.
    auto* phase = status->toolPath != nullptr
                      ? dynamic_cast<NSafetyBevelPhase*>(status->toolPath->GetPhaseByType(kBackSBPhaseType))
                      : nullptr;
    if (phase == nullptr) {
        std::printf("unable to get bsb phase from toolpath \n");
        std::fflush(stdout);
        return;
    }
    const double dz = phase->CalibrateZ(width);
    // A result that is not finite is dropped, since adding it would make the Z of the tool
    // unusable for later cuts.
    if (mTool != nullptr && std::isfinite(dz)) {
        mTool->SetZ(mTool->GetZ() + dz);
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
                  "Measured value %0.4f \nManually adjusting Back Z position by %0.4f.", width, dz);
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Back SB Tool Z Calibrated To %f", mTool->GetZ());
    }
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
    // The comparison is exact: even a small difference asks for another cut. The correction above
    // is applied before this test and does not depend on it.
    if (width != status->tray->RightLens.BackSBWidth.GetValue())
        mAdjusted = true;
}

void BACK_SB_Z_LOCATION::DownsizeIfPossible(unsigned step)
{
    if (step != mStep || !mAdjusted)
        return;
    mCalibrationRadius -= kRadiusStep;
    // The lens is put back and cut again only while the reduced radius is strictly above
    // kNewLensRadius. Otherwise mStep 0 brings up the size question, and the answer replaces the
    // radius.
    mStep = mCalibrationRadius > kNewLensRadius ? kLoadStep - 1 : 0;
}

void BACK_SB_Z_LOCATION::CancelCalibration(NCycleMessage*)
{
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Calibration canceled, reverting changes.");
    // Takes back the corrections of the tool's Z, the only calibration value this class changes.
    RevertTool();
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
}

NCycleState* BACK_SB_Z_LOCATION::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    if (mStep == kLoadStep) {
        // The continuation ends in CALIBRATION_RUN, also for a tool calibration.
        auto* next = new BACK_SB_Z_LOCATION(status, machine, false);
        next->mStep = kUnclampStep;
        next->mCalibrationRadius = mCalibrationRadius;
        // mAdjusted is not handed over: it starts out unset in the new object, so the next
        // measured width alone decides whether another cut follows.
        next->mKeepFinishedLensClamped = mKeepFinishedLensClamped;
        HandOverTool(*next);
        return StartTestCut(next);
    }
    return EndCalibration();
}

} // namespace NEdgerCycleStates
