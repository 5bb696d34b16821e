/*
 * Leads the operator through repeated test cuts that correct Z and radius of a bevel polishing
 * tool, first with a light polish, then with the tool's normal settings. PostCalibrationStep
 * handles the answers through calls that act when mStep is their own step, and repeats or skips
 * pages by changing mStep. A load step ends the work of this object by throwing; GetNextState then
 * hands radius, tool and saved polish settings to a new object that resumes at the unclamp step.
 * The saved settings must travel along, because the tool's process data stays changed during the
 * cut.
 */
#include "cycle/states/calib/cut/POLISH_BEVEL_LOCATION_AND_DIAMETER.h"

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
#include "tooling/NMaterialLibrary.h"
#include "tooling/NPhaseSettings.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolProcessData.h"

#include <cmath>
#include <iterator>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// Entry 0 belongs to step 1, so the order must follow the step numbers; the second phase repeats
// the first four pictures.
const char* const kPolishBevelPictures[] = {
    "CalImages/CalibrationStartSize.png", "CalImages/6-Base70mm.png",
    "CalImages/6-BaseBevel.png",          "CalImages/6-BaseBevelUnload.png",
    "CalImages/BevelPolishAdjustment.png", "CalImages/BevelPolishSizeAdjustment.png",
    "CalImages/CalibrationStartSize.png", "CalImages/6-Base70mm.png",
    "CalImages/6-BaseBevel.png",          "CalImages/6-BaseBevelUnload.png",
    "CalImages/CaliperBevel.png",
};
const std::string kDryPhase = NDryPolishMaterialSettings::GetPhaseName();
const std::string kWetPhase = NWetPolishMaterialSettings::GetPhaseName();

// Saves the settings' take-off and method once and sets them.
void Override(NSpiralToolMaterialSettings& settings, std::optional<double>& savedTakeOff,
              std::optional<int>& savedMethod, double takeOff)
{
    // Both values are read before either is set. This overwrites what the caller saved earlier, so
    // a caller that cuts repeatedly has to keep its first values itself.
    savedTakeOff = settings.mGeneral.takeOff.GetValue();
    savedMethod = settings.mSpiral.method.GetId();
    settings.mGeneral.takeOff.SetValue(takeOff);
    settings.mSpiral.method.GoToID(NMaterialSpiralSettings::METHOD_STANDARD);
}

// Puts back what was saved. What was not saved was not changed either and
// stays as it is: the tool's own settings (a take-off of 0 included) are
// never replaced by defaults.
void RestorePolishBevelPhase(NSpiralToolMaterialSettings& settings, const std::optional<double>& savedTakeOff,
                             const std::optional<int>& savedMethod)
{
    if (savedTakeOff)
        settings.mGeneral.takeOff.SetValue(*savedTakeOff);
    if (savedMethod)
        settings.mSpiral.method.GoToID(*savedMethod);
}

} // namespace

// The numeric keys are the step numbers, so they have to move together with the step constants of
// the class. Steps 7 to 10 reuse the wording of steps 1 to 4.
void POLISH_BEVEL_LOCATION_AND_DIAMETER_Language::DefineText()
{
    const char* const size = "Enter the current diameter of a 6-base 3mm-thick poly lens (PN 38-271-649)";
    const char* const insert = "Insert a 6-base 3mm-thick poly lens (PN 38-271-649) and press ok to close the clamp";
    const char* const back = "Place the lens back into the machine, and press ok to close the clamp";
    const char* const unclamp = "Press ok to unclamp the lens";
    SetText("1", size);
    SetText("2", insert);
    SetText("3", back);
    SetText("4", unclamp);
    SetText("5", "Enter the adjustment required so that the lens is equally polished on both the front and the back "
                 "of the bevel. + to polish more on the back of the bevel; - to polish more on the front of the "
                 "bevel.");
    SetText("6", "Enter the adjustment required so that the lens is lightly polished.  + to increase polish contact; "
                 "- to decrease polish contact.  Do not be concerned with the actual lens size or if the lens is "
                 "fully polished.");
    SetText("7", size);
    SetText("8", insert);
    SetText("9", back);
    SetText("10", unclamp);
    SetText("11", "Enter the measured size of the lens, in mm.");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
    SetText("ERR_NO_TOOL", "There is no installed bevel polishing tool to calibrate.");
}

POLISH_BEVEL_LOCATION_AND_DIAMETER::POLISH_BEVEL_LOCATION_AND_DIAMETER(NEdgerCycleStatus* status, NMachine* machine,
                                                                       bool toolCalibration)
    : NCutCalibrationState(status, machine, toolCalibration),
      NWLanguage(POLISH_BEVEL_LOCATION_AND_DIAMETER_Language().GetClassID())
{
}

// The result points into the settings object of the phase, not to a copy: what is written through
// it stays until RestorePolishSettings puts the old values back. A phase other than the dry one is
// treated as wet.
NSpiralToolMaterialSettings* POLISH_BEVEL_LOCATION_AND_DIAMETER::PolishSettings(NTool* tool,
                                                                                const std::string& material,
                                                                                const std::string& phase)
{
    if (tool == nullptr)
        return nullptr;
    NProcessToolType* type = tool->GetProcessDataUnsafeCalibrationOnly().GetProcessData();
    // The phase is checked first because the phase data is used below without a null test.
    if (type == nullptr || !type->CanDoPhase(material, phase))
        return nullptr;
    NProcessPhase* data = type->GetPhaseProcessData(material, phase);
    if (phase == kDryPhase) {
        auto* settings = dynamic_cast<NDryPolishMaterialSettings*>(data->GetSettings());
        return settings != nullptr ? &settings->mSpiralToolSettings : nullptr;
    }
    auto* settings = dynamic_cast<NWetPolishMaterialSettings*>(data->GetSettings());
    return settings != nullptr ? &settings->mSpiralToolSettings : nullptr;
}

// The phase data is looked up by material name, while the calibration knows its material by id.
std::string POLISH_BEVEL_LOCATION_AND_DIAMETER::MaterialName() const
{
    return machine->GetProcessData()->GetMaterialLibrary(false)->GetMaterialById(kMaterialId)->GetName();
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::ExecuteState()
{
    // A continuation starts at step 4 or 10, so the start is logged for a new calibration and not
    // after each cut.
    if (mStep == kSizeStep) {
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "----------");
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
                  "Starting Polish Bevel Location & Diameter Calibration.");
    }
    RunSteps(this);
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::PreCalibrationStep(NCycleMessage* message)
{
    // The bounds keep step values outside the picture table, such as 0 or kPastLastStep, from
    // indexing it.
    if (mStep >= 1 && mStep <= std::size(kPolishBevelPictures))
        LoadCalibrationImage(mStep, message, kPolishBevelPictures[mStep - 1]);
    GetCalibrationStartSize(kSizeStep, message);
    EnableDoubleValueEntry(kZStep, message, 0.0, -kMaxZEntry, kMaxZEntry, kCutLengthUnit, kCutDecimals);
    EnableDoubleValueEntry(kContactStep, message, 0.0, -kMaxContactEntry, kMaxContactEntry, kCutLengthUnit,
                           kCutDecimals);
    GetCalibrationStartSize(kSecondSizeStep, message);
    // The expected size is the diameter of the last cut: a radius of 29 gives 58 mm, with entries
    // from 55 to 61 mm.
    const double size = 2.0 * mCalibrationRadius;
    EnableDoubleValueEntry(kMeasureStep, message, size, size - kSizeTolerance, size + kSizeTolerance, kCutLengthUnit,
                           kCutDecimals);
}

// The order of these calls matters, because several of them change mStep and the later ones test
// the new value. A load step leaves by exception, so nothing after it runs in that pass.
void POLISH_BEVEL_LOCATION_AND_DIAMETER::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(kSizeStep, message);
    // Confirming the insert page goes straight on to clamping and cutting. This test stands before
    // AdjustRCalibration, which sets the same step number for a re-cut; there the page asking to
    // put the lens back has to be shown first.
    if (mStep == kLoadStep - 1)
        mStep = kLoadStep;
    CloseClamp(kLoadStep, kClampForce);
    LoadJobWithSpecialProcessParameters(kLoadStep);
    OpenClamp(kUnclampStep);
    ResetProcessData(kUnclampStep);
    AdjustZCalibration(kZStep, message);
    AdjustRCalibration(kContactStep, message);
    // Both entries 0: the size is calibrated next with the normal process,
    // on this lens while it is large enough, else on a new one.
    bool switched = false;
    // AdjustRCalibration has already moved mStep away if either entry was not 0, and has already
    // taken 3 mm off the radius. At 26 the lens is used again; at 20 mStep stays at 6 and the size
    // page for a new lens follows.
    if (mStep == kContactStep && !mAdjusted) {
        if (mCalibrationRadius > kNewLensRadius)
            mStep = kSecondLoadStep - 1;
        switched = true;
    }
    SetCalibrationStartSize(kSecondSizeStep, message);
    // Without the switched flag, the step set just above would count as a confirmed insert page,
    // and the cut would start before the operator had put the lens back.
    if (mStep == kSecondLoadStep - 1 && !switched)
        mStep = kSecondLoadStep;
    CloseClamp(kSecondLoadStep, kClampForce);
    LoadJob(kSecondLoadStep);
    OpenClamp(kSecondUnclampStep);
    // Stays last: it can set mStep to 6, 8 or 10, which the tests above would otherwise take for
    // an answered contact, insert or unclamp page.
    AdjustRCalibrationRealProcess(kMeasureStep, message);
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    EnableDoubleValueEntry(step, message, kStartSize, kMinStartSize, kStartSize, kCutLengthUnit, kCutDecimals);
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::SetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    mCalibrationRadius =
        ReadStartRadius(*this, *message, kMinStartRadius, GetTranslatedText("ERR_TOO_SMALL").Str());
    // The first cut has to remove material all round: a start radius of 35 becomes a cut radius of
    // 32.
    mCalibrationRadius -= kFirstCutMargin;
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::PrepareLens()
{
    // The tray is changed after the job has been loaded, and the tool selection later reads from
    // this tray, so PrepareLens comes before AutoSelectToolsForJob.
    LoadCalibrationJob(kJobName);
    NJob::NTray& tray = *status->tray;
    NJob::NLens& lens = tray.RightLens;
    tray.Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    lens.BevelPosition.Type.GoToID(NJob::BEVEL_CENTER);
    // The box size makes up the difference between the A size of the shape and the wanted
    // diameter. With A at 50 and a radius of 32 it is 64 - 50 = 14.
    lens.UserBoxSize.SetValue(2.0 * mCalibrationRadius - lens.EdgeShape.GetA());
    lens.Polish = true;
    lens.BackSB = false;
    lens.FrontSB = false;
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::LoadJobWithSpecialProcessParameters(unsigned step)
{
    if (step != mStep)
        return;
    PrepareLens();
    // May set mTool, so it has to run before the null test and before the polish settings are
    // looked up.
    AutoSelectToolsForJob(step);
    // The entries correct the tool that polishes: without one there is
    // nothing the calibration could correct.
    if (mTool == nullptr)
        throw NWException(this, "ERR_NO_TOOL");
    const std::string material = MaterialName();
    // A light dry polish only. Saved once: a re-cut keeps what the first
    // special cut found.
    if (NSpiralToolMaterialSettings* dry = PolishSettings(mTool, material, kDryPhase)) {
        // Override writes into the saved members, so their earlier contents are set aside here and
        // put back below. If the first cut saved a take-off of 0.2, a re-cut still holds 0.2,
        // whatever the settings contain by then.
        std::optional<double> takeOff = mSavedDryTakeOff;
        std::optional<int> method = mSavedDryMethod;
        // Without preferences the dry take-off is 0.
        const double light = Preferences() != nullptr ? Preferences()->BevelPolishBevelTakeoff.GetValue() : 0.0;
        Override(*dry, mSavedDryTakeOff, mSavedDryMethod, light);
        if (takeOff)
            mSavedDryTakeOff = takeOff;
        if (method)
            mSavedDryMethod = method;
    }
    if (NSpiralToolMaterialSettings* wet = PolishSettings(mTool, material, kWetPhase)) {
        std::optional<double> takeOff = mSavedWetTakeOff;
        std::optional<int> method = mSavedWetMethod;
        // The wet polish takes off nothing in this phase, so the contact judged by the operator
        // comes from the dry polish.
        Override(*wet, mSavedWetTakeOff, mSavedWetMethod, 0.0);
        if (takeOff)
            mSavedWetTakeOff = takeOff;
        if (method)
            mSavedWetMethod = method;
    }
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at size %0.1f.",
              mCalibrationRadius);
    SetUpTestBlank(status->tray->RightLens, kSixBasePolyBlank, Preferences(), machine->InSimulation());
    // Caught in RunSteps. mStep keeps the load step, by which GetNextState recognises that a cut
    // is to start.
    throw NCalibrationStartEdgingException();
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::LoadJob(unsigned step)
{
    if (step != mStep)
        return;
    PrepareLens();
    AutoSelectToolsForJob(step);
    if (mTool == nullptr)
        throw NWException(this, "ERR_NO_TOOL");
    // The tool's own polish settings.
    RestorePolishSettings();
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at size %0.1f.",
              mCalibrationRadius);
    SetUpTestBlank(status->tray->RightLens, kSixBasePolyBlank, Preferences(), machine->InSimulation());
    throw NCalibrationStartEdgingException();
}

// Can be called repeatedly: the saved values are kept and the same ones are written again. If no
// special cut was made, they are empty and the tool's settings stay untouched.
void POLISH_BEVEL_LOCATION_AND_DIAMETER::RestorePolishSettings()
{
    if (mTool == nullptr)
        return;
    const std::string material = MaterialName();
    if (NSpiralToolMaterialSettings* dry = PolishSettings(mTool, material, kDryPhase))
        RestorePolishBevelPhase(*dry, mSavedDryTakeOff, mSavedDryMethod);
    if (NSpiralToolMaterialSettings* wet = PolishSettings(mTool, material, kWetPhase))
        RestorePolishBevelPhase(*wet, mSavedWetTakeOff, mSavedWetMethod);
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::ResetProcessData(unsigned step)
{
    if (step == mStep)
        RestorePolishSettings();
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::AutoSelectToolsForJob(unsigned step)
{
    if (step != mStep)
        return;
    NJob::NLensToolSelection* selection = status->tray->Frame.RightEye.GetToolSelection();
    if (selection == nullptr)
        return;
    // The choice is made on a local copy that passes through both lists, so the wet list starts
    // from the result of the dry one. SetTool runs only on a real change, as it would otherwise
    // store already corrected values as the ones to revert to.
    NTool* tool = mTool;
    SelectCalibrationTool(selection->GetList(NJob::NLensToolSelection::DRY_POLISHING), tool,
                          [](const NTool& listed) { return listed.IsInstalled() && listed.GetGeometry() == "BEVEL"; });
    SelectCalibrationTool(selection->GetList(NJob::NLensToolSelection::WET_POLISHING), tool,
                          [](const NTool&) { return true; });
    if (tool != mTool)
        SetTool(tool);
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::AdjustZCalibration(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    // Starts the record for this pass. The contact step adds to it, so a correction of either kind
    // leads to another cut.
    mAdjusted = false;
    const double v = message->doubleValueA.GetValue();
    if (v == 0.0 || !std::isfinite(v))
        return;
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Manually adjusting Z position by %0.4f.", -v);
    mAdjusted = true;
    if (mTool != nullptr) {
        // A positive entry lowers Z: +0.1 takes it from 10.0 to 9.9.
        mTool->SetZ(mTool->GetZ() - v);
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Tool Z Calibrated To %f", mTool->GetZ());
    }
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::AdjustRCalibration(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double v = message->doubleValueA.GetValue();
    // More contact is a smaller tool radius.
    const double c = std::isfinite(v) ? -v : 0.0;
    if (c != 0.0) {
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Manually adjusting Radius calibration by %0.4f.",
                  c);
        mAdjusted = true;
        if (mTool != nullptr) {
            mTool->SetRadius(mTool->GetRadius() + c);
            NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Tool Radius Calibrated To %f",
                      mTool->GetRadius());
        }
    }
    // The radius shrinks even when nothing was corrected, since the next cut, in either phase,
    // needs fresh material. From 32 the cuts go to 29, 26 and 23; at 20 the lens is used up.
    mCalibrationRadius -= kRadiusStep;
    // Step 2 leads to the page for putting the lens back, step 0 to the size page for a new lens.
    // Without a correction mStep stays at 6, which PostCalibrationStep takes as the end of the
    // phase.
    if (mAdjusted)
        mStep = mCalibrationRadius > kNewLensRadius ? kLoadStep - 1 : 0;
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::AdjustRCalibrationRealProcess(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double m = message->doubleValueA.GetValue();
    // An unusable number corrects nothing and leaves the radius alone; the measurement is asked
    // for again.
    if (!std::isfinite(m)) {
        mStep = step - 1;
        return;
    }
    // The entry is a diameter, the correction a radius. With a cut radius of 29 and 58.4 mm
    // measured, c is (58 - 58.4) / 2 = -0.2, so a lens that came out too large makes the tool
    // radius smaller.
    const double c = (2.0 * mCalibrationRadius - m) / 2.0;
    if (c != 0.0) {
        NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Manually adjusting Radius calibration by %0.4f.",
                  c);
        mAdjusted = true;
        if (mTool != nullptr) {
            mTool->SetRadius(mTool->GetRadius() + c);
            NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Tool Radius Calibrated To %f",
                      mTool->GetRadius());
        }
    }
    mCalibrationRadius -= kRadiusStep;
    // Only a measurement equal to the expected size ends the calibration, by a step number beyond
    // the last page. Otherwise the lens is cut again, or a new one is asked for once the radius is
    // down to 20.
    if (c == 0.0)
        mStep = kPastLastStep;
    else
        mStep = mCalibrationRadius > kNewLensRadius ? kSecondLoadStep - 1 : kSecondSizeStep - 1;
}

void POLISH_BEVEL_LOCATION_AND_DIAMETER::CancelCalibration(NCycleMessage*)
{
    NLog::Log(&mLog, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Calibration canceled, reverting changes.");
    // Z and radius go back as far as the hand-over kept them, which depends on the preference; the
    // polish settings below go back to their state before the first special cut in either case.
    RevertTool();
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
    RestorePolishSettings();
}

NCycleState* POLISH_BEVEL_LOCATION_AND_DIAMETER::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    if (mStep == kLoadStep || mStep == kSecondLoadStep) {
        // The continuation ends in CALIBRATION_RUN, also for a tool calibration.
        auto* next = new POLISH_BEVEL_LOCATION_AND_DIAMETER(status, machine, false);
        // Resumes on the unclamp page, 4 or 10, with the lens still clamped from the cut.
        next->mStep = mStep + 1;
        next->mCalibrationRadius = mCalibrationRadius;
        // Replaces the tool that the constructor may have taken from the status, so the
        // corrections stay with the tool that cuts.
        HandOverTool(*next);
        // The polish settings from before the first special cut travel on.
        next->mSavedDryTakeOff = mSavedDryTakeOff;
        next->mSavedDryMethod = mSavedDryMethod;
        next->mSavedWetTakeOff = mSavedWetTakeOff;
        next->mSavedWetMethod = mSavedWetMethod;
        return StartTestCut(next);
    }
    return EndCalibration();
}

} // namespace NEdgerCycleStates
