#include "cycle/states/calib/setup/RIMLESS_CUTTER_DIAMETER.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/calib/setup/CalibSetupMath.h"
#include "cycle/states/calib/setup/DrillTestJob.h"
#include "cycle/states/calib/setup/SetupSuccessors.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/param/NListParam.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWString.h"
#include "tooling/NTool.h"

#include <cmath>
#include <iostream>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {
constexpr int kUnitMm = 1;
constexpr double kClampForce = 150.0;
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
    : NEdgerCalibrationCycleState(status, machine), NWLanguage(RIMLESS_CUTTER_DIAMETER_Language().GetClassID()),
      mSingleTool(singleTool)
{
    NTool* tool = status->calibrationTool.load();
    if (mSingleTool && tool != nullptr)
        mSavedToolRadius = tool->GetRadius();
    mSavedSpindleXOffset = machine->GetSpindle()->GetSpindleCoordinateSystem().GetXOffset().GetValue();
}

void RIMLESS_CUTTER_DIAMETER::ExecuteState()
{
    if (mStep == 1) {
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "----------");
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2,
                  "Starting Rimless Cutter Diameter Calibration.");
    }
    try {
        ShowCalibrationSteps(this);
    } catch (const NCalibrationStartEdgingException&) {
        // The test cut is edged by the next state.
    }
}

NCycleState* RIMLESS_CUTTER_DIAMETER::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    if (mStep == 3) {
        auto* next = new RIMLESS_CUTTER_DIAMETER(status, machine, false);
        next->mSingleTool = mSingleTool;
        next->mStep = 4;
        next->mCalibrationRadius = mCalibrationRadius;
        NPreferences* preferences = Preferences();
        if (preferences == nullptr || !preferences->INC_CAL_CHANGE.GetValue()) {
            next->mSavedSpindleXOffset = mSavedSpindleXOffset;
            if (mSingleTool)
                next->mSavedToolRadius = mSavedToolRadius;
        } else if (mSingleTool && status->calibrationTool.load() != nullptr) {
            next->mSavedToolRadius = status->calibrationTool.load()->GetRadius();
        }
        delete status->pendingCalibration;
        status->pendingCalibration = next;
        return NCalibSetup::NewPrepareProcess(status, machine);
    }
    ClearCalibrationJob();
    if (mSingleTool)
        return Maker().MaterialSettingsReady(status, machine);
    return NCalibSetup::NewCalibrationRun(status, machine);
}

void RIMLESS_CUTTER_DIAMETER::PreCalibrationStep(NCycleMessage* message)
{
    LoadCalibrationImage(1, message, "CalImages/CalibrationStartSize.png");
    GetCalibrationStartSize(1, message);
    LoadCalibrationImage(2, message, "CalImages/0-Base80mm.png");
    LoadCalibrationImage(3, message, "CalImages/0-BaseRimless.png");
    LoadCalibrationImage(4, message, "CalImages/0-BaseRimlessUnload.png");
    LoadCalibrationImage(5, message, "CalImages/CaliperRimless.png");
    const double target = 2.0 * mCalibrationRadius;
    EnableDoubleValueEntry(5, message, target, target - 3.0, target + 3.0, kUnitMm, 2);
}

void RIMLESS_CUTTER_DIAMETER::PostCalibrationStep(NCycleMessage* message)
{
    SetCalibrationStartSize(1, message);
    if (mStep == 2)
        mStep = 3;
    CloseClamp(3, kClampForce);
    LoadJob(3);
    OpenClamp(4);
    AdjustCalibration(5, message);
}

void RIMLESS_CUTTER_DIAMETER::GetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    EnableDoubleValueEntry(step, message, 80.0, 50.0, 80.0, kUnitMm, 2);
}

void RIMLESS_CUTTER_DIAMETER::SetCalibrationStartSize(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const NCalibSetup::StartSize start = NCalibSetup::TestCutStartRadius(message->doubleValueA.GetValue());
    if (start.tooSmall) {
        NCycleMessage error;
        error.type = NCycleMessage::MSG_TYPE_INPUT;
        error.buttons = NCycleMessage::MSG_BUTTONS_OK;
        error.text = GetTranslatedText("ERR_TOO_SMALL").Str();
        SendCycleMessage(error);
        mStep = 0;
    }
    mCalibrationRadius = start.radius;
}

void RIMLESS_CUTTER_DIAMETER::LoadJob(unsigned step)
{
    if (step != mStep)
        return;
    LoadCalibrationJob(kJobName);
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
    if (selection == nullptr)
        return;
    NListParam& finishing = selection->GetList(NJob::NLensToolSelection::FINISHING);
    for (unsigned i = 0; i < finishing.GetItemCount(); ++i) {
        NListItem* item = finishing.GetListItem(static_cast<int>(i));
        auto* tool = item != nullptr ? static_cast<NTool*>(item->GetItem()) : nullptr;
        if (tool == nullptr || !tool->IsInstalled() || tool->GetGeometry() != "CYLINDER")
            continue;
        if (tool == status->calibrationTool.load()) {
            std::cout << "Use Tool " << item->GetLabel() << std::endl;
            finishing.GoToID(item->GetId());
        } else if (status->calibrationTool.load() == nullptr) {
            std::cout << "Use Tool " << item->GetLabel() << std::endl;
            status->calibrationTool = tool;
            mSavedToolRadius = tool->GetRadius();
        }
    }
}

void RIMLESS_CUTTER_DIAMETER::WriteChecked(NUIDoubleParam& setting, double value)
{
    if (!std::isfinite(value) || value < setting.GetMin() || value > setting.GetMax()) {
        NWStringVar vars;
        vars.Set("VALUE", value);
        throw NWException(this, NCalibSetup::kResultOutOfRange, vars);
    }
    setting.SetValue(value);
}

void RIMLESS_CUTTER_DIAMETER::AdjustCalibration(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    const double c = NCalibSetup::RimlessRadiusCorrection(mCalibrationRadius, message->doubleValueA.GetValue());
    mRadiusCorrection = c;
    if (c == 0.0) {
        mStep = 99;
        return;
    }
    NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_SWD2, "Manually adjusting Radius calibration by %0.4f.",
              c);
    NTool* tool = status->calibrationTool.load();
    if (mSingleTool && tool != nullptr) {
        const double radius = tool->GetRadius() + c;
        // The radius setting holds 0 to 12 mm: the tool cannot take a
        // correction past that (the spindle's X position is then suspect).
        if (!std::isfinite(radius) || radius < 0.0 || radius > 12.0) {
            NWStringVar vars;
            vars.Set("VALUE", radius);
            throw NWException(this, NCalibSetup::kResultOutOfRange, vars);
        }
        tool->SetRadius(radius);
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Tool Radius Calibrated To %f", radius);
    } else if (!mSingleTool) {
        NUIDoubleParam& xOffset = machine->GetSpindle()->GetSpindleCoordinateSystem().GetXOffset();
        WriteChecked(xOffset, xOffset.GetValue() - c);
        NLog::Log(&mLogSource, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2, "Spindle X Offset Calibrated To %f",
                  xOffset.GetValue());
    }
    if (NPreferences* preferences = Preferences())
        preferences->SimulateProbing.SetValue(false);
    const NCalibSetup::NextCut next = NCalibSetup::NextTestCut(mCalibrationRadius, NCalibSetup::kRimlessShrink);
    mCalibrationRadius = next.radius;
    mStep = next.sameLens ? 2 : 0;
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
    mStep = 99;
}

} // namespace NEdgerCycleStates
