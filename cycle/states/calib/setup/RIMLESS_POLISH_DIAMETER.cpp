/*
 * Supplies the polishing-specific parts of the rimless diameter course driven by
 * NRimlessDiameterCalibration. LoadJob sets up the test lens, has a calibration tool chosen,
 * overwrites that tool's dry and wet polishing settings and leaves by an exception that starts the
 * edging. The overwritten values sit in mSavedDry and mSavedWet, which MakeFollowUp passes on,
 * until AfterUnclamp or CancelCalibration puts them back. Everything here works on the tool in
 * status->calibrationTool, so that tool has to stay the same from replacing the settings to
 * restoring them.
 */
#include "cycle/states/calib/setup/RIMLESS_POLISH_DIAMETER.h"

#include "cycle/states/calib/setup/SetupSuccessors.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/param/NListParam.h"
#include "nutils/text/NWException.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NPhaseSettings.h"
#include "tooling/NProcessData.h"
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NTool.h"
#include "tooling/NToolProcessData.h"

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {
const NRimlessDiameterCalibration::Course kPolishCourse{
    "Starting Rimless Polish Diameter Calibration.",
    "CalImages/6-Base70mm.png",
    "CalImages/6-BaseRimless.png",
    "CalImages/6-BaseRimlessUnload.png",
    70.0,
    RIMLESS_POLISH_DIAMETER::kStartRadius,
};

// The spiral settings block of a polishing phase.
NSpiralToolMaterialSettings* SpiralSettings(NPhaseSettings* settings)
{
    // A dynamic_cast of a null pointer gives null, so callers may pass the result of
    // PolishSettings unchecked; null then comes out at the end.
    if (auto* dry = dynamic_cast<NDryPolishMaterialSettings*>(settings))
        return &dry->mSpiralToolSettings;
    if (auto* wet = dynamic_cast<NWetPolishMaterialSettings*>(settings))
        return &wet->mSpiralToolSettings;
    return nullptr;
}

// Saves takeOff and method of a phase and puts the calibration values in.
void Replace(NSpiralToolMaterialSettings* spiral, RIMLESS_POLISH_DIAMETER::SavedPhase& saved, double takeOff)
{
    if (spiral == nullptr)
        return;
    // Saving has to come before the two writes. Calling Replace twice without a restore in between
    // would save the calibration values as if they were the operator's.
    saved.takeOff = spiral->mGeneral.takeOff.GetValue();
    saved.methodId = spiral->mSpiral.method.GetId();
    spiral->mGeneral.takeOff.SetValue(takeOff);
    spiral->mSpiral.method.GoToID(NMaterialSpiralSettings::METHOD_STANDARD);
}

// Puts back what Replace saved. A phase of which nothing was saved was not
// replaced either, and stays as the operator set it.
void RestoreRimlessPolishPhase(NSpiralToolMaterialSettings* spiral, const RIMLESS_POLISH_DIAMETER::SavedPhase& saved,
                               int fallbackMethod)
{
    if (spiral == nullptr)
        return;
    // Both fields must still hold their -1 markers to count as unsaved. The exact comparison of
    // the double works because the marker is assigned, not calculated.
    if (saved.takeOff == RIMLESS_POLISH_DIAMETER::kNoTakeOff && saved.methodId == RIMLESS_POLISH_DIAMETER::kNoMethod)
        return;
    // Only a positive take-off is written back as a number: 0.02 returns as 0.02, while 0.0 or
    // less selects the setting's default.
    if (saved.takeOff > 0.0)
        spiral->mGeneral.takeOff.SetValue(saved.takeOff);
    else
        spiral->mGeneral.takeOff.ResetToDefault();
    // The fallback applies when a take-off was saved but the method id is still the marker; the
    // caller chooses it per phase.
    spiral->mSpiral.method.GoToID(saved.methodId != RIMLESS_POLISH_DIAMETER::kNoMethod ? saved.methodId
                                                                                        : fallbackMethod);
}
} // namespace

void RIMLESS_POLISH_DIAMETER_Language::DefineText()
{
    SetText("TOOL_DIAMETER_ERROR",
            "With the requested change, the tool diameter will be smaller than its allowed minimum.  The spindle's "
            "X calibration position may be incorrect, and should be verified first.");
    SetText("1", "Enter the diameter of a 6-base 3mm-thick poly lens (PN 83-417-206).");
    SetText("2", "Insert a 6-base 3mm-thick poly lens (PN 83-417-206) and press ok to clamp the lens");
    SetText("3", "Place the lens back into the machine, and press OK to clamp the lens");
    SetText("4", "Press Ok to unclamp the lens");
    SetText("5", "Enter the measured diameter of the edged lens.");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
    SetText("ERR_NO_CALIBRATION_TOOL",
            "No cylindrical polishing tool is installed for the test lens. Install one or choose it on the Tool "
            "Screen.");
    SetText(NCalibSetup::kResultOutOfRange,
            "The corrected tool radius %VALUE% is outside the range the machine accepts. Nothing was changed.");
}

RIMLESS_POLISH_DIAMETER::RIMLESS_POLISH_DIAMETER(NEdgerCycleStatus* status, NMachine* machine, bool singleTool)
    : NRimlessDiameterCalibration(status, machine, kPolishCourse, RIMLESS_POLISH_DIAMETER_Language().GetClassID(),
                                  "RIMLESS_POLISH_DIAMETER", singleTool)
{
    // Saved whatever singleTool says, because this calibration corrects the tool radius in both
    // modes and a cancel has to undo it.
    if (NTool* tool = status->calibrationTool.load())
        mSavedToolRadius = tool->GetRadius();
}

std::unique_ptr<NRimlessDiameterCalibration> RIMLESS_POLISH_DIAMETER::MakeFollowUp()
{
    // The follow-up runs for the machine: after a test cut the calibration
    // always goes back to the calibration run.
    auto next = std::make_unique<RIMLESS_POLISH_DIAMETER>(status, machine, false);
    // The follow-up needs the saved settings to undo, after unclamping, what this object replaced
    // before the cut. Without them its markers would still say that nothing was saved, and the
    // calibration values would stay in the tool.
    next->mSavedDry = mSavedDry;
    next->mSavedWet = mSavedWet;
    NPreferences* preferences = Preferences();
    // The constructor has already saved the present radius. It is replaced by the older one when
    // INC_CAL_CHANGE is off or preferences are missing, so that a cancel then goes back past all
    // corrections made so far, not just the latest.
    if (preferences == nullptr || !preferences->INC_CAL_CHANGE.GetValue())
        next->mSavedToolRadius = mSavedToolRadius;
    return next;
}

// The order matters: the job is loaded before the lens is changed, the tool is chosen before its
// settings are replaced, and the exception comes last because nothing after it would run. A
// missing tool is reported before any polishing setting has been touched.
void RIMLESS_POLISH_DIAMETER::LoadJob(unsigned step)
{
    if (step != mStep)
        return;
    LoadCalibrationJob(kJobName);
    NJob::NTray& tray = *status->tray;
    NJob::NLens& lens = tray.RightLens;
    tray.Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS, NListParam::CURRENT_MOVED);
    lens.Polish = true;
    lens.BackSB = false;
    lens.FrontSB = false;
    // Stores the difference between the wanted diameter and what GetA returns for the outline.
    // With a radius of 32.0 the diameter is 64.0, so a GetA of 50.0 gives a box size of 14.0.
    lens.UserBoxSize.SetValue(2.0 * mCalibrationRadius - lens.EdgeShape.GetA(nullptr, nullptr, nullptr));
    AutoSelectToolsForJob(step);
    // The correction has nowhere to go without a tool to calibrate.
    if (status->calibrationTool.load() == nullptr)
        throw NWException(this, "ERR_NO_CALIBRATION_TOOL");
    const bool simulation = machine->InSimulation();
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(simulation);
    // In simulation the lens data are filled in here to match the test lens the dialogs ask for:
    // 6-base, 3 mm thick, 70 mm across.
    if (simulation) {
        lens.BackCurve.CrossCurve.SetValue(-6.0);
        lens.BackCurve.BaseCurve.SetValue(-6.0);
        lens.FrontCurve.BaseCurve.SetValue(6.0);
        lens.Thickness.SetValue(3.0);
        lens.Diameter.SetValue(70.0);
    }
    // Needs the tool chosen by AutoSelectToolsForJob, since the settings are looked up through
    // status->calibrationTool.
    ReplaceProcessData();
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at size %0.1f.",
              mCalibrationRadius);
    throw NCalibrationStartEdgingException();
}

// Both lists are matched against the one shared calibration tool. The dry list goes first, so the
// wet list is handled with whatever tool is set by then.
void RIMLESS_POLISH_DIAMETER::AutoSelectToolsForJob(unsigned step)
{
    if (step != mStep)
        return;
    NJob::NLensToolSelection* selection = status->tray->Frame.RightEye.GetToolSelection();
    if (selection == nullptr)
        return;
    ToolChoice dry;
    dry.selectedLog = "Make sure calibration tool is set for dry polishing";
    dry.adoptedLog = "Make available tool for dry polishing is the calibration tool";
    ChooseCalibrationTool(selection->GetList(NJob::NLensToolSelection::DRY_POLISHING), dry);
    ToolChoice wet;
    wet.selectedLog = "Make sure calibration tool is set for wet polishing";
    wet.adoptedLog = "Make available tool for wet polishing is the calibration tool";
    // The wet choice switches off both flags, whereas the dry choice keeps the defaults of
    // ToolChoice.
    wet.cylindersOnly = false;
    wet.printUse = false;
    ChooseCalibrationTool(selection->GetList(NJob::NLensToolSelection::WET_POLISHING), wet);
}

// Walks from the machine's material library and the calibration tool to the settings of one phase,
// and gives null as soon as a link is missing or the tool cannot do the phase. The result points
// to the tool's own settings, not to a copy, which is why the changes made through it have to be
// undone later.
NPhaseSettings* RIMLESS_POLISH_DIAMETER::PolishSettings(const std::string& phase) const
{
    NTool* tool = status->calibrationTool.load();
    NProcessData* processData = machine->GetProcessData();
    NMaterialLibrary* library = processData != nullptr ? processData->GetMaterialLibrary(true) : nullptr;
    const NMaterial* material = library != nullptr ? library->GetMaterialById(kPolishMaterialId) : nullptr;
    NProcessToolType* type = tool != nullptr ? tool->GetProcessDataUnsafeCalibrationOnly().GetProcessData() : nullptr;
    if (material == nullptr || type == nullptr || !type->CanDoPhase(material->GetName(), phase))
        return nullptr;
    NProcessPhase* settings = type->GetPhaseProcessData(material->GetName(), phase);
    return settings != nullptr ? settings->GetSettings() : nullptr;
}

void RIMLESS_POLISH_DIAMETER::ReplaceProcessData()
{
    NPreferences* preferences = Preferences();
    // Without preferences a dry take-off of 0.01 is used. The wet phase gets 0.0 in either case.
    const double dryTakeOff = preferences != nullptr ? preferences->RimPolishDryTakeoff.GetValue() : 0.01;
    Replace(SpiralSettings(PolishSettings(NDryPolishMaterialSettings::GetPhaseName())), mSavedDry, dryTakeOff);
    Replace(SpiralSettings(PolishSettings(NWetPolishMaterialSettings::GetPhaseName())), mSavedWet, 0.0);
}

// Looks the settings up afresh instead of keeping pointers from the replacement. The saved values
// are not cleared, so a second restore writes the same values again.
void RIMLESS_POLISH_DIAMETER::RestoreProcessData()
{
    RestoreRimlessPolishPhase(SpiralSettings(PolishSettings(NDryPolishMaterialSettings::GetPhaseName())), mSavedDry,
                              NMaterialSpiralSettings::METHOD_STANDARD);
    RestoreRimlessPolishPhase(SpiralSettings(PolishSettings(NWetPolishMaterialSettings::GetPhaseName())), mSavedWet,
                              NMaterialSpiralSettings::METHOD_TWO_PHASE);
}

void RIMLESS_POLISH_DIAMETER::ResetProcessData(unsigned step)
{
    if (step == mStep)
        RestoreProcessData();
}

void RIMLESS_POLISH_DIAMETER::ApplyCorrection(double c)
{
    // Set when the test job was loaded.
    if (NTool* tool = status->calibrationTool.load())
        CorrectToolRadius(*tool, c);
}

void RIMLESS_POLISH_DIAMETER::CancelCalibration(NCycleMessage*)
{
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Calibration canceled, reverting changes.");
    // Without a tool there is no radius to put back, and the settings could not be found either,
    // because PolishSettings returns null.
    if (NTool* tool = status->calibrationTool.load()) {
        tool->SetRadius(mSavedToolRadius);
        RestoreProcessData();
    }
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
}

} // namespace NEdgerCycleStates
