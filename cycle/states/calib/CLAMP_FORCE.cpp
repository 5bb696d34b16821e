/*
 * Builds the clamp's force table from gauge readings that the operator types in. Up to step 7 the
 * gauge is set up; on entering step 8 the old factors and table are wiped and the clamp closes for
 * the first reading, and the OK of that step starts the measuring loops, which close the clamp and
 * ask again for each new percentage. The table is stored only after the last reading. From the
 * wipe until then mMeasuring is set, which tells the stop and error handlers to put back the
 * settings saved by the constructor.
 */
#include "cycle/states/calib/CLAMP_FORCE.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "machine/core/NMachine.h"
#include "machine/part/NPartCommand.h"
#include "nutils/thread/NLog.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

constexpr const char* kReadingPicture = "CalImages/ForceGaugeReading.png";
constexpr int kForceUnit = 6;
constexpr double kForceDecimals = 2.0;

// The picture of each step, from step 1 ("" none).
const char* const kClampForcePictures[] = {
    "CalImages/ClampGauge.png",           kReadingPicture,
    "CalImages/RemoveClamp.png",          "CalImages/InstallForceClamp.png",
    "CalImages/InstallForceSensor.png",   "CalImages/RouteForceGaugeWire.png",
    "",                                   kReadingPicture,
    "CalImages/RemoveForceSensor.png",    "CalImages/RemoveForceClamp.png",
    "CalImages/InstallClamp.png",
};

double ClampPercentage(double percent)
{
    return std::clamp(percent, CLAMP_FORCE::kMinPercentage, CLAMP_FORCE::kMaxPercentage);
}

} // namespace

void CLAMP_FORCE_Language::DefineText()
{
    SetText("1", "This calibration requires a force gauge with specialized block sensor and force clamp. ");
    SetText("2", "Turn on and zero the force meter.");
    SetText("3", "Remove the top side clamp from the clamp arm.");
    SetText("4", "Install the top side force clamp fixture in the clamp arm.");
    SetText("5", "Insert the force sensor into the lens chuck, and press OK to clamp");
    SetText("6", "Route the force gauge wire so that it is not pinched when the front cover is closed.");
    SetText("7", "Press OK to close the front door.");
    SetText("8", "Wait 10 seconds then Enter the current pressure measurement");
    SetText("9", "Remove the force sensor from the machine. (Will unclamp when OK is pressed.)");
    SetText("10", "Remove the top force clamp fixture from the clamp arm");
    SetText("11", "Reinstall the top side clamp into the clamp arm");
    SetText("FIND_50", "Wait 10 seconds then Enter the current pressure measurement (Lowering to Min Pressure)");
    SetText("FIND_150", "Wait 10 seconds then Enter the current pressure measurement (Increasing to Max Pressure)");
}

CLAMP_FORCE::CLAMP_FORCE(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCalibrationCycleState(status, machine),
      NWLanguage(CLAMP_FORCE_Language().GetClassID()),
      mClamp(machine->GetLensClamp())
{
    // Without a clamp there is nothing to save. The state can still be built and destroyed, which
    // the run does with candidates it does not choose; ExecuteState is where the missing clamp is
    // reported.
    if (mClamp == nullptr)
        return;
    mSavedLbPerPercentage = mClamp->mLbPerPercentage.GetValue();
    mSavedLbOffset = mClamp->mLbOffset.GetValue();
    mSavedCloseSpeedPercentage = mClamp->mCloseSpeed.GetValue();
    for (int row = 0; row < kRows; ++row)
        mSavedTable[row] = Entry{mClamp->mPercentTable[row].GetValue(), mClamp->mForceTable[row].GetValue()};
}

CLAMP_FORCE::~CLAMP_FORCE()
{
    if (mClamp != nullptr)
        mClamp->mForceCalibrationActive = false;
}

void CLAMP_FORCE::ExecuteState()
{
    if (mClamp == nullptr)
        throw NWException("The machine has no lens clamp");
    // Set here and not in the constructor, so a candidate that is never run does not switch the
    // clamp to calibration mode. The destructor ends the mode however the state is left.
    mClamp->mForceCalibrationActive = true;
    ShowCalibrationSteps(this);
}

void CLAMP_FORCE::PreCalibrationStep(NCycleMessage* message)
{
    if (mStep >= 1 && mStep <= std::size(kClampForcePictures) && *kClampForcePictures[mStep - 1] != '\0')
        LoadCalibrationImage(mStep, message, kClampForcePictures[mStep - 1]);
    EnableDoubleValueEntry(kMeasureStep, message, kLowForce, 0.0, kMaxReading, kForceUnit, kForceDecimals);
    // Runs before the step 8 dialog, that is after the OK of step 7 which announces the closing
    // door. The door must be shut before the clamp closes hard below.
    CloseFrontDoor(kMeasureStep);
    if (mStep == kMeasureStep) {
        // Set before the first setting is touched, so a stop or an error from here on restores
        // them all.
        mMeasuring = true;
        // With zero factors and an empty table no earlier calibration can influence the
        // measurement, so both are wiped before the clamp closes.
        mClamp->mLbOffset.SetValue(0.0);
        mClamp->mLbPerPercentage.SetValue(0.0);
        mClamp->ClearTable();
        CloseClampHard(kMeasureStep, kPreparePercentage, kMeasureForce);
        mClosePercentage = kStartPercentage;
    }
    OpenFrontDoor(9);
}

void CLAMP_FORCE::PostCalibrationStep(NCycleMessage* message)
{
    CloseClampSoft(5);
    RecordStepMeasurements(kMeasureStep, message);
    // Wait takes no step number, so it needs its own test. The pause lies between the operator's
    // OK and the opening of the clamp.
    if (mStep == 9)
        Wait(GetPauseMs());
    OpenClamp(9);
}

void CLAMP_FORCE::CloseClampSoft(unsigned step)
{
    if (step != mStep)
        return;
    mClamp->mCommandSoftClose->Do(true);
}

void CLAMP_FORCE::CloseClampHard(unsigned step, double percent, double pounds)
{
    if (step != mStep)
        return;
    // Force and speed are written before the close command that uses them. The clamp opens first,
    // so each reading comes from a fresh closing and not from a clamp that is already pressed on
    // the sensor.
    mClamp->mRequestedForce.SetValue(pounds);
    mClamp->mCloseSpeed.SetValue(ClampPercentage(percent));
    mClamp->mCommandOpen->Do(true);
    mClamp->mCommandClose->Do(true);
}

// Touches no machine part itself; closing and reading are left to the measure callback. Row 0 gets
// the low end of the range and the following rows the readings on the way up.
CLAMP_FORCE::Table CLAMP_FORCE::MeasureTable(double firstReading, double startPercent, const Measure& measure)
{
    Table table{};
    double r = firstReading;
    double p = startPercent;

    // Down to the minimum; a reading that no longer changes, or a close speed
    // that cannot go lower, ends the walk.
    while (r > kLowForce && p > kMinPercentage) {
        // Steps of 2 above 80 lb, else of 1. From 90 lb at 27 %, readings of 79, 60 and 49 lb come
        // from 25, 24 and 23 %; 49 is no longer above 50, so row 0 becomes 23 % and 49 lb.
        p = ClampPercentage(p - (r > 80.0 ? 2.0 : 1.0));
        const double reading = measure("FIND_50", p, r);
        // An exact comparison works because the dialog offers the previous reading as its default:
        // an OK without a change returns the same number and ends the walk down.
        if (reading == r)
            break;
        r = reading;
    }
    table[0] = Entry{p, r};

    // Up to the maximum, faster the longer it takes and the further off it is.
    int i = 0;
    // Ends at 150 lb or when the rows are used up, so a weak clamp gives a table that stops below
    // 150 lb.
    while (r < kHighForce && i < kRows - 1) {
        p += 1.0;
        // The extra steps add up: with 60 lb the step is 1 % for the first five rows, 2 % from i =
        // 5, 3 % from i = 10 and 4 % from i = 15. At 110 lb only the last test can add to it.
        if (i > 4 && r < 75.0)
            p += 1.0;
        if (i > 9 && r < 100.0)
            p += 1.0;
        if (i > 14 && r < 125.0)
            p += 1.0;
        p = ClampPercentage(p);
        r = measure("FIND_150", p, r);
        ++i;
        table[i] = Entry{p, r};
    }

    // The rows above the last measurement repeat it: the clamp converts
    // through the table only when every row is filled, and a force above the
    // highest one measured closes at the highest percentage measured.
    for (int j = i + 1; j < kRows; ++j)
        table[j] = table[i];
    return table;
}

void CLAMP_FORCE::RecordStepMeasurements(unsigned step, NCycleMessage* message)
{
    if (step != mStep)
        return;
    // The step's own message already holds the first reading, so the callback is needed only from
    // the second closing on. It reuses the picture of that message for its dialogs.
    const double first = message->doubleValueA.GetValue();
    const NImagePNG picture = message->image;
    const Measure measure = [&](const char* key, double percent, double previous) {
        CloseClampHard(kMeasureStep, percent, kMeasureForce);
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_INPUT;
        dialog.image = picture;
        dialog.text = GetTranslatedText(key).Str();
        dialog.buttons = NCycleMessage::MSG_BUTTONS_OK;
        dialog.doubleValueA.SetVisible(true);
        dialog.doubleValueA.SetRange(0.0, kMaxReading);
        dialog.doubleValueA.SetValue(previous);
        dialog.doubleValueA.SetUnit(kForceUnit);
        dialog.doubleValueA.SetPrecision(static_cast<unsigned>(kForceDecimals));
        SendCycleMessage(dialog);
        return dialog.doubleValueA.GetValue();
    };
    const Table table = MeasureTable(first, mClosePercentage, measure);
    for (int row = 0; row < kRows; ++row) {
        mClamp->StoreClampReading(row, table[row].percent, table[row].pounds);
        NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_USR2,
                  "Clamp force table %d calibrated to %f %% %f lb", row, table[row].percent, table[row].pounds);
    }
    // Cleared only after the last row is stored; a stop during the loops or the storing still
    // brings back the old table, a later one keeps the new.
    mMeasuring = false;
}

void CLAMP_FORCE::Restore()
{
    mClamp->mLbOffset.SetValue(mSavedLbOffset);
    mClamp->mLbPerPercentage.SetValue(mSavedLbPerPercentage);
    mClamp->mCloseSpeed.SetValue(mSavedCloseSpeedPercentage);
    for (int row = 0; row < kRows; ++row)
        mClamp->StoreClampReading(row, mSavedTable[row].percent, mSavedTable[row].pounds);
    mMeasuring = false;
}

void CLAMP_FORCE::CancelCalibration(NCycleMessage*)
{
    // Not tied to mMeasuring: a Cancel at step 10, with the new table complete, also brings back
    // the old settings.
    Restore();
}

NCycleState* CLAMP_FORCE::HandleStop(bool force)
{
    // A clamp left with a half-measured table and no factors would close at
    // a fixed speed whatever force is asked for.
    if (mMeasuring && mClamp != nullptr)
        Restore();
    return NEdgerCalibrationCycleState::HandleStop(force);
}

NCycleState* CLAMP_FORCE::HandleError(std::string errorText)
{
    // The restore comes before the base class handles the error, so the clamp has its old
    // conversion again by then.
    if (mMeasuring && mClamp != nullptr)
        Restore();
    return NEdgerCalibrationCycleState::HandleError(std::move(errorText));
}

NCycleState* CLAMP_FORCE::GetNextState(NCycleCommand* command)
{
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // The job is cleared before the new run looks for the next request that is still set.
    ClearCalibrationJob();
    return new CALIBRATION_RUN(status, machine);
}

} // namespace NEdgerCycleStates
