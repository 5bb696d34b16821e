/*
 * Runs a cut, measure and correct loop that adjusts the X refinement of the probe's lower tip in
 * steps 2 to 6 and of the upper tip in steps 7 to 11. PostCalibrationStep drives it through
 * methods that take a step number and do nothing unless it equals mStep. Loading a test job ends
 * the current object's run with an exception. GetNextState then builds a fresh object at the
 * following step, so whatever must outlive the cut has to be copied there. Corrections go straight
 * into the machine's settings, and a cancel writes the saved values back.
 */
#include "cycle/states/calib/setup/PROBE_X_REFINEMENT.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/calib/setup/CalibSetupEntry.h"
#include "cycle/states/calib/setup/CalibSetupMath.h"
#include "cycle/states/calib/setup/SetupSuccessors.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "machine/probe/NProbe.h"
#include "nutils/param/NListParam.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWString.h"
#include "tooling/NTool.h"

#include <cmath>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {
constexpr double kRefinementClampForce = 150.0;
// Added to the tool's bevel width when the bevel is positioned, so a width of 2.0 gives a position
// of 2.5.
constexpr double kBevelClearance = 0.5;

// Returns a reference to the machine's own setting, so SetValue on the result changes the machine
// at once.
NUIDoubleParam& Refinement(NMachine& machine, bool lowerTip)
{
    NProbe& probe = *machine.GetProbe();
    return (lowerTip ? probe.GetLowerTip() : probe.GetUpperTip()).GetProbeCoordinateSystem().mXOffsetRefinement;
}
} // namespace

// The keys are step numbers. The back series repeats the front series five steps later, so the
// pairs share a prompt and only 6 and 11 differ.
void PROBE_X_REFINEMENT_Language::DefineText()
{
    SetText("1", "The Rimless and Bevel portions of the main spindle tool require calibration before continuing "
                 "with this step. If this has not been done, press CANCEL and go to the Tool Screen to perform "
                 "these calibrations. If these calibrations have been done, press OK to continue.");
    for (const char* key : {"2", "7"})
        SetText(key, "Enter the Current Diameter of a 8-base 4mm-thick poly lens (PN 64-217-583)");
    for (const char* key : {"3", "8"})
        SetText(key, "Insert a 8-base 4mm-thick poly lens (PN 64-217-583), and press ok to clamp");
    for (const char* key : {"4", "9"})
        SetText(key, "Place the lens back into the machine, and press ok to clamp");
    for (const char* key : {"5", "10"})
        SetText(key, "Press ok to unclamp the lens");
    SetText("6", "Enter the width of the rimless section on the front side of the bevel");
    SetText("11", "Enter the width of the rimless section on the back side of the bevel");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
    SetText("ERR_NO_BEVEL_TOOL",
            "The test job has no bevel tool for finishing. Check the main spindle tools and the tool lists.");
    SetText(NCalibSetup::kResultOutOfRange,
            "The corrected probe X refinement %VALUE% is outside the range the machine accepts. "
            "It was not changed.");
}

// A new object is built for every cut, so these values are the ones in force for that cut, taken
// before its measurement can change them. GetNextState may replace them with older ones.
PROBE_X_REFINEMENT::PROBE_X_REFINEMENT(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCalibrationCycleState(status, machine), NWLanguage(PROBE_X_REFINEMENT_Language().GetClassID())
{
    mSavedUpperRefinement = Refinement(*machine, false).GetValue();
    mSavedLowerRefinement = Refinement(*machine, true).GetValue();
}

void PROBE_X_REFINEMENT::ExecuteState()
{
    if (mStep == 1) {
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "----------");
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting Probe X Refinement Calibration.");
    }
    try {
        ShowCalibrationSteps(this);
    } catch (const NCalibrationStartEdgingException&) {
        // The test cut is edged by the next state.
    }
}

NCycleState* PROBE_X_REFINEMENT::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // LoadBevelJob throws with mStep still at 4 or 9, which is how a pending test cut is
    // recognised here.
    if (mStep == 4 || mStep == 9) {
        auto* next = new PROBE_X_REFINEMENT(status, machine);
        next->mStep = mStep + 1;
        // The correction worked out after the cut needs the radius the lens was cut at, and the
        // next, smaller cut is counted down from it.
        next->mStartSize = mStartSize;
        NPreferences* preferences = Preferences();
        // Without "Save Inc Cal" a cancel goes back to the values from
        // before the whole calibration; with it, only to those of the last cut.
        if (preferences == nullptr || !preferences->INC_CAL_CHANGE.GetValue()) {
            next->mSavedUpperRefinement = mSavedUpperRefinement;
            next->mSavedLowerRefinement = mSavedLowerRefinement;
        }
        return NCalibSetup::HandOverForTestCut(status, machine, next);
    }
    // Still true only if no step beyond the first was prepared, so there is no calibration job to
    // clear.
    if (mAtFirstStep)
        return Maker().MaterialSettingsReady(status, machine);
    ClearCalibrationJob();
    return NCalibSetup::NewCalibrationRun(status, machine);
}

void PROBE_X_REFINEMENT::PreCalibrationStep(NCycleMessage* message)
{
    if (mStep > 1)
        mAtFirstStep = false;
    LoadCalibrationImage(1, message, "CalImages/CalRimBevFirst.png");
    for (unsigned step : {2u, 7u}) {
        LoadCalibrationImage(step, message, "CalImages/CalibrationStartSize.png");
        // Steps 2 and 7 each begin a series, so both ask for the diameter.
        GetCalibrationStartSize(step, message);
    }
    for (unsigned step : {3u, 8u})
        LoadCalibrationImage(step, message, "CalImages/6-Base70mm.png");
    for (unsigned step : {4u, 9u})
        LoadCalibrationImage(step, message, "CalImages/6-BaseBevel.png");
    for (unsigned step : {5u, 10u})
        LoadCalibrationImage(step, message, "CalImages/6-BaseBevelUnload.png");
    LoadCalibrationImage(6, message, "CalImages/FrontBevelAdjustment.png");
    EnableDoubleValueEntry(6, message, NCalibSetup::kRefinementTargetWidth, 0.0, 4.0, NCalibSetup::kUnitMm, 2);
    LoadCalibrationImage(11, message, "CalImages/BackBevelAdjustment.png");
    EnableDoubleValueEntry(11, message, NCalibSetup::kRefinementTargetWidth, 0.0, 4.0, NCalibSetup::kUnitMm, 2);
}

// The order of the calls matters. A clamp closes before its job is loaded, because loading throws
// and nothing after it runs. A measurement is recorded before the adjustment that reads it. The
// adjustments set mStep to 3 or 8 after the checks for those values have passed, so the operator's
// next OK is needed before another cut starts.
void PROBE_X_REFINEMENT::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(2, message);
    // OK on "insert a lens" clamps and cuts at once.
    if (mStep == 3)
        mStep = 4;
    SetCalibrationStartSize(7, message);
    if (mStep == 8)
        mStep = 9;
    CloseClamp(4, kRefinementClampForce);
    LoadFrontBevelJob(4);
    OpenClamp(5);
    RecordMeasurement(6, message, &mFrontMeasurement);
    AdjustLowerProbeCalibration(6);
    CloseClamp(9, kRefinementClampForce);
    LoadBackBevelJob(9);
    OpenClamp(10);
    RecordMeasurement(11, message, &mBackMeasurement);
    AdjustUpperProbeCalibration(11);
}

void PROBE_X_REFINEMENT::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    // The lower limit of 72 is a diameter and matches twice kSmallestLensRadius; change the two
    // together.
    EnableDoubleValueEntry(step, message, 80.0, 72.0, 80.0, NCalibSetup::kUnitMm, 2);
}

void PROBE_X_REFINEMENT::SetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    // The entry is a diameter and the member a radius: 72.00 becomes 36.0 and is just accepted.
    mStartSize = message->doubleValueA.GetValue() / 2.0;
    // (also refuses an entry that is no number)
    if (!(mStartSize >= kSmallestLensRadius)) {
        NCalibSetup::ShowLensTooSmall(*this, *this);
        mStep = 1;
    }
    // The entry only tells whether the lens is large enough: every series
    // starts with the same cut.
    mStartSize = kSeriesStartRadius;
}

void PROBE_X_REFINEMENT::LoadFrontBevelJob(unsigned step)
{
    if (step == mStep)
        LoadBevelJob(true);
}

void PROBE_X_REFINEMENT::LoadBackBevelJob(unsigned step)
{
    if (step == mStep)
        LoadBevelJob(false);
}

// Looks in the tray's current job, so a calibration job must be loaded first. A missing selection,
// no finishing tool or a tool of another kind all end in the same error.
NBevelTool& PROBE_X_REFINEMENT::FinishingBevelTool()
{
    NJob::NLensToolSelection* selection = status->tray->Frame.RightEye.GetToolSelection();
    auto* tool = selection != nullptr ? dynamic_cast<NBevelTool*>(selection->GetFinishingTool()) : nullptr;
    if (tool == nullptr)
        throw NWException(this, "ERR_NO_BEVEL_TOOL");
    return *tool;
}

// Never returns normally: it prepares the tray's right lens and leaves by exception. The job has
// to be loaded first, since the edge style, tool and shape width used below are read from or
// written to it.
void PROBE_X_REFINEMENT::LoadBevelJob(bool front)
{
    LoadCalibrationJob(kJobName);
    NJob::NTray& tray = *status->tray;
    NJob::NLens& lens = tray.RightLens;
    tray.Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL, NListParam::CURRENT_MOVED);
    lens.BevelPosition.Type.GoToID(front ? NJob::BEVEL_FIXED : NJob::BEVEL_BACK, NListParam::CURRENT_MOVED);
    lens.Polish = false;
    lens.BackSB = false;
    lens.FrontSB = false;
    AutoSelectToolsForJob(mStep);
    NBevelTool& tool = FinishingBevelTool();
    const double width = front ? tool.GetFrontBevelWidth() : tool.GetBackBevelWidth();
    lens.BevelPosition.Modifier.SetValue(width + kBevelClearance);
    // The lens is cut 2 * start size wide.
    lens.UserBoxSize.SetValue(2.0 * mStartSize - lens.EdgeShape.GetA(nullptr, nullptr, nullptr));
    const bool simulation = machine->InSimulation();
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(simulation);
    // Fills in the curves, thickness and diameter of the lens the prompts ask for.
    if (simulation) {
        lens.FrontCurve.BaseCurve.SetValue(8.0);
        lens.BackCurve.BaseCurve.SetValue(-8.0);
        lens.BackCurve.CrossCurve.SetValue(-8.0);
        lens.Thickness.SetValue(4.0);
        lens.Diameter.SetValue(80.0);
    }
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at size %0.1f.",
              mStartSize);
    throw NCalibrationStartEdgingException();
}

// Stores the converted entry, not the number as typed; AdjustProbeCalibration works on the
// converted value.
void PROBE_X_REFINEMENT::RecordMeasurement(unsigned step, NCycleMessage* message, double* target)
{
    if (step != mStep || target == nullptr)
        return;
    *target = NCalibSetup::RefinementMeasurement(message->doubleValueA.GetValue());
}

void PROBE_X_REFINEMENT::AdjustLowerProbeCalibration(unsigned step)
{
    if (step == mStep)
        AdjustProbeCalibration(true);
}

void PROBE_X_REFINEMENT::AdjustUpperProbeCalibration(unsigned step)
{
    if (step == mStep)
        AdjustProbeCalibration(false);
}

// Handles one measured cut: on target it leaves the setting alone, otherwise it corrects the
// setting and picks the step from which the series goes on.
void PROBE_X_REFINEMENT::AdjustProbeCalibration(bool lowerTip)
{
    const double m = lowerTip ? mFrontMeasurement : mBackMeasurement;
    // The widths carry two decimals: "0.50" is on target whatever binary
    // rounding made of 1 - 0.5.
    if (NCalibSetup::SameEntry(m, NCalibSetup::kRefinementTargetWidth)) {
        // A right front band goes on to the back cut; a right back band ends.
        if (lowerTip) {
            // Radius, so the next cut is 2 mm narrower. From 35 one lens allows cuts at 35, 34,
            // 33, 32, 31 and 30; the next value, 29, is below the limit.
            mStartSize -= 1.0;
            if (mStartSize >= kSmallestCutRadius)
                mStep = 8;
        }
        return;
    }
    const double h = FinishingBevelTool().GetBevelHeight();
    // Must run before mStartSize is reduced, as it needs the radius of the cut just measured.
    const std::optional<double> k = NCalibSetup::RefinementCorrection(lowerTip, m, mStartSize, h);
    NUIDoubleParam& refinement = Refinement(*machine, lowerTip);
    const double old = refinement.GetValue();
    // Having no correction becomes NAN, so it is refused by the same check as a value out of
    // range. The explicit finite test is needed because NAN compares false against both limits.
    const double corrected = k ? old - *k : NAN;
    if (!std::isfinite(corrected) || corrected < refinement.GetMin() || corrected > refinement.GetMax()) {
        NWStringVar vars;
        vars.Set("VALUE", corrected);
        // Thrown before anything is written, so the setting, the start size and the step all stay
        // as they were.
        throw NWException(this, NCalibSetup::kResultOutOfRange, vars);
    }
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
              lowerTip ? "Changing Lower Probe X from %f to %f" : "Changing Upper Probe X from %f to %f", old,
              corrected);
    refinement.SetValue(corrected);
    mStartSize -= 1.0;
    const bool sameLens = mStartSize >= kSmallestCutRadius;
    // With enough lens left the same lens is cut again; otherwise the series goes back to the part
    // that asks for a new lens and its diameter.
    if (lowerTip)
        mStep = sameLens ? 3 : 1;
    else
        mStep = sameLens ? 8 : 6;
}

// Restores both tips whichever series was running, since the lower tip may already have been
// changed when the back series is cancelled.
void PROBE_X_REFINEMENT::CancelCalibration(NCycleMessage*)
{
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Calibration canceled, reverting changes.");
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
    Refinement(*machine, false).SetValue(mSavedUpperRefinement);
    Refinement(*machine, true).SetValue(mSavedLowerRefinement);
    // Matches none of the steps tested in this class, so GetNextState starts no further test cut.
    mStep = 99;
}

} // namespace NEdgerCycleStates
