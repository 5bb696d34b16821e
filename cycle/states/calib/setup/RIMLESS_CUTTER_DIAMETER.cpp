/*
 * Supplies the cutter-specific parts of a test cut whose steps the base class
 * NRimlessDiameterCalibration drives. The constructor saves the values a cancel must bring back,
 * LoadJob prepares the lens for mCalibrationRadius and leaves by an exception that starts the
 * edging, and ApplyCorrection books the measured error. MakeFollowUp builds the object that
 * carries on and decides which saved values it inherits. The flag mSingleTool runs through all of
 * this: it selects whether the tool radius or the spindle X offset is corrected.
 */
#include "cycle/states/calib/setup/RIMLESS_CUTTER_DIAMETER.h"

#include "cycle/states/calib/setup/DrillTestJob.h"
#include "cycle/states/calib/setup/SetupSuccessors.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "machine/spindle/NSpindle.h"
#include "tooling/NTool.h"

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {
const NRimlessDiameterCalibration::Course kCutterCourse{
    "Starting Rimless Cutter Diameter Calibration.",
    "CalImages/0-Base80mm.png",
    "CalImages/0-BaseRimless.png",
    "CalImages/0-BaseRimlessUnload.png",
    80.0,
    RIMLESS_CUTTER_DIAMETER::kStartRadius,
};
} // namespace

void RIMLESS_CUTTER_DIAMETER_Language::DefineText()
{
    SetText("1", "Enter current size of a 0-base 4mm-thick CR-39 lens (PN 47-618-209)");
    SetText("2", "Insert a 0-base 4mm-thick CR-39 lens (PN 47-618-209), and press ok to clamp");
    SetText("3", "Place the lens back into the machine, and press OK to clamp the lens");
    SetText("4", "Press Ok to unclamp the lens");
    SetText("5", "Enter the measured diameter of the edged lens.");
    SetText("ERR_TOO_SMALL", "The current lens diameter is too small to re-use.");
    SetText(NCalibSetup::kResultOutOfRange,
            "The corrected value %VALUE% is outside the range the machine accepts. Nothing was changed.");
}

RIMLESS_CUTTER_DIAMETER::RIMLESS_CUTTER_DIAMETER(NEdgerCycleStatus* status, NMachine* machine, bool singleTool)
    : NRimlessDiameterCalibration(status, machine, kCutterCourse, RIMLESS_CUTTER_DIAMETER_Language().GetClassID(),
                                  "RIMLESS_CUTTER_DIAMETER", singleTool)
{
    NTool* tool = status->calibrationTool.load();
    if (mSingleTool && tool != nullptr)
        mSavedToolRadius = tool->GetRadius();
    mSavedSpindleXOffset = machine->GetSpindle()->GetSpindleCoordinateSystem().GetXOffset().GetValue();
}

std::unique_ptr<NRimlessDiameterCalibration> RIMLESS_CUTTER_DIAMETER::MakeFollowUp()
{
    // Built with false so that the constructor skips the tool radius; the real flag is copied
    // next, and the branches below decide which radius counts as the saved one.
    auto next = std::make_unique<RIMLESS_CUTTER_DIAMETER>(status, machine, false);
    next->mSingleTool = mSingleTool;
    NPreferences* preferences = Preferences();
    // With INC_CAL_CHANGE off, or without preferences, the oldest saved values travel along, so a
    // cancel undoes the corrections of all cuts so far. With it on, the follow-up starts from the
    // values in force now, and a cancel goes back no further than that.
    if (preferences == nullptr || !preferences->INC_CAL_CHANGE.GetValue()) {
        next->mSavedSpindleXOffset = mSavedSpindleXOffset;
        if (mSingleTool)
            next->mSavedToolRadius = mSavedToolRadius;
    } else if (mSingleTool && status->calibrationTool.load() != nullptr) {
        next->mSavedToolRadius = status->calibrationTool.load()->GetRadius();
    }
    return next;
}

void RIMLESS_CUTTER_DIAMETER::LoadJob(unsigned step)
{
    if (step != mStep)
        return;
    LoadCalibrationJob(kJobName);
    // Works on the tray, so the job has to be loaded first.
    NCalibSetup::PrepareFlatTestLens(*status->tray, *machine, mCalibrationRadius);
    AutoSelectToolsForJob(step);
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Starting calibration job at size %0.1f.",
              mCalibrationRadius);
    throw NCalibrationStartEdgingException();
}

void RIMLESS_CUTTER_DIAMETER::AutoSelectToolsForJob(unsigned step)
{
    if (step != mStep)
        return;
    NJob::NLensToolSelection* selection = status->tray->Frame.RightEye.GetToolSelection();
    if (selection != nullptr)
        ChooseCalibrationTool(selection->GetList(NJob::NLensToolSelection::FINISHING), ToolChoice{});
}

// The correction is subtracted from the X offset: with an offset of 10.0 and c = 0.1 the setting
// becomes 9.9. In single-tool mode without a calibration tool nothing is corrected; the spindle is
// not used as a substitute.
void RIMLESS_CUTTER_DIAMETER::ApplyCorrection(double c)
{
    NTool* tool = status->calibrationTool.load();
    if (mSingleTool && tool != nullptr) {
        CorrectToolRadius(*tool, c);
    } else if (!mSingleTool) {
        NUIDoubleParam& xOffset = machine->GetSpindle()->GetSpindleCoordinateSystem().GetXOffset();
        WriteChecked(xOffset, xOffset.GetValue() - c);
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Spindle X Offset Calibrated To %f",
                  xOffset.GetValue());
    }
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
}

void RIMLESS_CUTTER_DIAMETER::CancelCalibration(NCycleMessage*)
{
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Calibration canceled, reverting changes.");
    NTool* tool = status->calibrationTool.load();
    if (mSingleTool && tool != nullptr)
        tool->SetRadius(mSavedToolRadius);
    machine->GetSpindle()->GetSpindleCoordinateSystem().GetXOffset().SetValue(mSavedSpindleXOffset);
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
    // 99 lies beyond the dialog steps 1 to 5, so the step guards in LoadJob and
    // AutoSelectToolsForJob no longer match.
    mStep = 99;
}

} // namespace NEdgerCycleStates
