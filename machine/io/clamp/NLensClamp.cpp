/*
 * Holds the lens clamp's parameters, shows them as the part's statuses and settings, and turns a
 * requested force in pounds into a closing speed. The constructor sets defaults and ranges;
 * RegisterSetup then ties the saved parameters to the setup file, and the destructor undoes that.
 * A force is converted through the calibration table once all its entries are non-zero, and
 * otherwise through the straight line given by mLbPerPercentage and mLbOffset.
 * ApplyCloseSpeedForForce writes the result into mCloseSpeed, so it has to run before that speed
 * is handed on for a close.
 */
#include "machine/io/clamp/NLensClamp.h"

#include "nutils/setup/NSetupSystem.h"
#include "nutils/thread/NLog.h"

#include <cmath>
#include <cstdio>
#include <iostream>

using NUtils::NParam;

// The constructor looks up its titles and labels by these exact keys, so a key renamed here must
// be renamed there too.
void NLensClamp_Language::DefineText()
{
    SetText("TITLE", "Lens clamp");
    SetText("REVISION", "Rev.");
    SetText("HAS_BEEN_HOMED", "Has been homed");
    SetText("COMMAND_HOME", "Home");
    SetText("COMMAND_RESET", "Reset");
    SetText("COMMAND_OPEN", "Open");
    SetText("COMMAND_INIT", "Init");
    SetText("COMMAND_CHANGE_FORCE", "Change\nforce");
    SetText("COMMAND_CLOSE", "Close");
    SetText("COMMAND_SOFT_CLOSE", "Soft Close");
    SetText("COMMAND_SOFT_OPEN", "Soft Open");
    SetText("CURRENT_FORCE", "Force applied (Lbs)");
    SetText("REQUESTED_FORCE", "Force requested (Lbs)");
    SetText("IS_OPEN", "Clamp opened");
    SetText("IS_CLOSED", "Clamp closed");
    SetText("IS_SOFT_CLOSED", "Is Soft Closed");
    SetText("IS_SOFT_OPEN", "Is Soft Open");
    SetText("CURR_STATE", "Current State");
    SetText("REQ_STATE", "Requested State");
    SetText("CLAMP_RATIO", "Clamp Lbs per Amp Ratio");
    SetText("CLAMP_OFFSET", "Clamp Lbs Offset");
    SetText("CLAMP_OPEN_PER", "Open Force %");
    SetText("CLAMP_CLOSE_PER", "Close Force %");
    SetText("CLAMP_OPEN_PER", "Clamp Open %");
    SetText("CLAMP_CLOSE_PER", "Clamp Close %");
    SetText("CLAMP_CLOSE_TIME", "Clamp Close Time mSec");
    SetText("CLAMP_OPEN_TIME", "Clamp Open Time mSec");
    SetText("CLAMP_BOOST_CLOSE_PER", "Clamp Boost Close %");
    SetText("CLAMP_CLOSE_BOOST_TIME", "Clamp Boost Close Time");
    SetText("CLAMP_BOOST_OPEN_PER", "Clamp Boost Open %");
    SetText("CLAMP_OPEN_BOOST_TIME", "Clamp Boost Open Time");
    SetText("CLAMP_SOFT_CLOSE_SPEED_PER", "Clamp Soft Speed");
    SetText("CLAMP_SOFT_CLOSE_POS", "Clamp Soft Close Pos");
    SetText("CLAMP_SOFT_CLOSE_TIME", "Clamp Soft Close Timeout");
    SetText("CLAMP_SOFT_OPEN_SPEED_PER", "Clamp Soft Open Speed");
    SetText("CLAMP_SOFT_OPEN_POS", "Clamp Soft Open Pos");
    SetText("CLAMP_SOFT_OPEN_TIME", "Clamp Soft Open Timeout");
    SetText("OPEN_TIME", "Open Time");
    SetText("CLOSE_TIME", "Close Time");
    SetText("ERR_MOTION_BOARD", "Error with lens clamp motion board.");
    SetText("ERR_NOT_HOMED", "Lens clamp has not been homed.");
    SetText("ERR_NOT_OPEN", "The lens clamp is not opened.");
    SetText("ERR_NOT_CLOSED", "The lens clamp is not closed.");
    SetText("ERR_NOT_FORCE_CHANGED", "The lens clamp force couldn't change.");
    SetText("ERR_NOT_SOFT_CLOSED", "Error clamp is not soft closed");
    SetText("ERR_NOT_SOFT_OPEN", "Error clamp is not soft open");
    // The 65.00 is plain text, not filled in from a parameter, so a changed limit has to be edited
    // here by hand.
    SetText("ERR_POSITION_PREVENTS_OPENING",
            "The lens clamp cannot be open at this location.\n Please set the Z-Axis Target Position below 65.00.");
    SetText("ERR_CLAMP_HITS_CEILING",
            "The lens clamp is open and will hit the Z-Axis ceiling using the current Target Position.");
    SetText("ERR_UNABLE_TO_INIT", "Unable to initialize the lens clamp.");
    SetText("ERR_UNABLE_TO_HOME", "Unable to home the lens clamp.");
    SetText("ERR_UNABLE_TO_OPEN", "Unable to open the lens clamp.");
    SetText("ERR_UNABLE_TO_OPEN_LENS_CLAMP", "Unable to open the lens clamp.");
    SetText("ERR_UNABLE_TO_CLOSE", "Unable to close the lens clamp.");
    SetText("ERR_UNABLE_TO_CHANGE_FORCE", "Unable to change the lens clamp force.");
    SetText("ERR_UNABLE_TO_SOFT_CLOSE", "Unable to softclose");
    SetText("ERR_UNABLE_TO_SOFT_OPEN", "Unable to soft open");
    SetText("ERR_TIMEOUT_INIT", "Timeout while initializing the lens clamp.");
    SetText("ERR_TIMEOUT_OPENING", "Timeout while opening the lens clamp.");
    SetText("ERR_TIMEOUT_CLOSING", "Timeout while closing the lens clamp.");
    SetText("ERR_TIMEOUT_CHANGING_FORCE", "Timeout while changing the lens clamp force.");
    SetText("ERR_DOOR_NOT_CLOSED", "The operator door is not closed.");
    SetText("ERR_BASE_INIT_FAILED", "The lens clamp was not able to complete its minimal initialization because:");
    SetText("ERR_FULL_INIT_FAILED", "The lens clamp was not able to complete its full initialization because:");
    // Keys the commands raise besides those above.
    SetText("ERR_TIMEOUT_OPENING_CLAMP", "Timeout while opening the lens clamp.");
    SetText("ERR_NOT_RESET", "The lens clamp is not reset.");
    SetText("ERR_UNABLE_TO_RESET_LENS_CLAMP", "Unable to reset the lens clamp.");
    SetText("ERR_TIMEOUT_RESETING_CLAMP", "Timeout while resetting the lens clamp.");
    SetText("ERR_TIMEOUT_SOFT_OPEN", "Timeout while soft opening the lens clamp.");
    SetText("ERR_NOT_SOFT_OPEND", "Error clamp is not soft open");
}

// NWLanguage is the first base, so the texts are in place when GetStringID("TITLE") is called for
// NPart. The data group carries the name of the daemon's logic object. mLink is declared after the
// two state parameters, so both are constructed by the time it receives them.
NLensClamp::NLensClamp(const std::string& revision)
    : NWLanguage(NLensClamp_Language().GetClassID()),
      NPart(UID, GetStringID("TITLE"), revision, true),
      DataGroup("chuck"),
      mLink(mCurrentState, mRequestedState)
{
    mRevision.SetEnabled(false);
    mCurrentForce.Init(0.0, 0.0, 250.0, "CurrentForce");
    mCurrentForce.SetEnabled(false);
    // Default first, then the lowest and highest value: 100 lb, within 30 to 200. This parameter
    // is not in SavedParams, so each new clamp starts again at 100.
    mRequestedForce.Init(100.0, 30.0, 200.0, "RequestedForce");
    // These flags report what the clamp has done, so they start false and are disabled, like the
    // revision, the current force and the two states.
    for (auto [flag, name] : {std::pair{&mIsOpen, "IsOpen"}, std::pair{&mIsClosed, "IsClosed"},
                              std::pair{&mIsSoftClosed, "IsSoftClosed"}, std::pair{&mIsSoftOpen, "IsSoftOpen"},
                              std::pair{&mHomed, "HasBeenHomed"}}) {
        flag->Init(false, name);
        flag->SetEnabled(false);
    }
    // Only a starting value: ApplyCloseSpeedForForce overwrites it with the percentage worked out
    // for the requested force.
    mCloseSpeed.Init(20.0, 1.0, 100.0, "CloseSpeedPercentage");
    mCloseTime.Init(2500, 1000, 10000, "CloseTimeMs");
    mOpenSpeed.Init(50.0, 1.0, 100.0, "OpenSpeedPercentage");
    mOpenTime.Init(2500, 1000, 10000, "OpenTimeMs");
    // The boost phase comes first when the clamp moves: with these defaults, full speed for 100 ms
    // before the normal close speed of 20 %.
    mCloseBoostSpeed.Init(100.0, 1.0, 100.0, "CloseBoostSpeedPercentage");
    mCloseBoostTime.Init(100, 1, 500, "CloseBoostTimeMs");
    mOpenBoostSpeed.Init(100.0, 1.0, 100.0, "OpenBoostSpeedPercentage");
    mOpenBoostTime.Init(100, 1, 500, "OpenBoostTimeMs");
    mSoftCloseSpeed.Init(150, 1, 250, "SoftCloseSpeed");
    // Soft positions are signed: closing goes to the negative side, opening to the positive one,
    // and the ranges keep them from crossing zero.
    mSoftClosePosition.Init(-100, -150, -50, "SoftClosePosition");
    mSoftCloseTimeout.Init(5000, 1000, 10000, "SoftCloseTimeoutParam");
    mSoftOpenSpeed.Init(150, 1, 250, "OpenCloseSpeed");
    mSoftOpenPosition.Init(100, 50, 150, "SoftOpenPosition");
    mSoftOpenTimeout.Init(5000, 1000, 10000, "SoftOpenTimeoutParam");
    // Neither shown as a setting nor saved, so RegisterSetup leaves it at this default.
    mChangeForceTimeout.Init(10000, 0, 10000, "ChangeForce");
    mCurrentState.Init("OFF", "_currentState");
    mCurrentState.SetEnabled(false);
    mRequestedState.Init("OFF", "_requestdState");
    mRequestedState.SetEnabled(false);
    // The ranges of both coefficients include zero, and zero in both is how the conversions
    // recognise that no straight line has been set.
    mLbPerPercentage.Init(9.256131, -20.0, 20.0, "LbPerPercentage");
    mLbOffset.Init(202.7003, -400.0, 400.0, "LbOffset");

    // Statuses and settings are given the addresses of the members, not copies of their values.
    AddStatus(new NPartStatus(GetStringID("REVISION"), &mRevision));
    AddStatus(new NPartStatus(GetStringID("HAS_BEEN_HOMED"), &mHomed));
    AddStatus(new NPartStatus(GetStringID("CURRENT_FORCE"), &mCurrentForce));
    AddStatus(new NPartStatus(GetStringID("IS_OPEN"), &mIsOpen));
    AddStatus(new NPartStatus(GetStringID("IS_CLOSED"), &mIsClosed));
    AddStatus(new NPartStatus(GetStringID("IS_SOFT_CLOSED"), &mIsSoftClosed));
    AddStatus(new NPartStatus(GetStringID("IS_SOFT_OPEN"), &mIsSoftOpen));
    AddStatus(new NPartStatus(GetStringID("CURR_STATE"), &mCurrentState));
    AddStatus(new NPartStatus(GetStringID("REQ_STATE"), &mRequestedState));

    AddSetting(new NPartSetting(GetStringID("REQUESTED_FORCE"), &mRequestedForce));
    AddSetting(new NPartSetting(GetStringID("CLAMP_CLOSE_PER"), &mCloseSpeed));
    AddSetting(new NPartSetting(GetStringID("CLAMP_CLOSE_TIME"), &mCloseTime));
    AddSetting(new NPartSetting(GetStringID("CLAMP_OPEN_PER"), &mOpenSpeed));
    AddSetting(new NPartSetting(GetStringID("CLAMP_OPEN_TIME"), &mOpenTime));
    AddSetting(new NPartSetting(GetStringID("CLAMP_BOOST_CLOSE_PER"), &mCloseBoostSpeed));
    AddSetting(new NPartSetting(GetStringID("CLAMP_CLOSE_BOOST_TIME"), &mCloseBoostTime));
    AddSetting(new NPartSetting(GetStringID("CLAMP_BOOST_OPEN_PER"), &mOpenBoostSpeed));
    AddSetting(new NPartSetting(GetStringID("CLAMP_OPEN_BOOST_TIME"), &mOpenBoostTime));
    AddSetting(new NPartSetting(GetStringID("CLAMP_SOFT_CLOSE_SPEED_PER"), &mSoftCloseSpeed));
    AddSetting(new NPartSetting(GetStringID("CLAMP_SOFT_CLOSE_POS"), &mSoftClosePosition));
    AddSetting(new NPartSetting(GetStringID("CLAMP_SOFT_CLOSE_TIME"), &mSoftCloseTimeout));
    AddSetting(new NPartSetting(GetStringID("CLAMP_SOFT_OPEN_SPEED_PER"), &mSoftOpenSpeed));
    AddSetting(new NPartSetting(GetStringID("CLAMP_SOFT_OPEN_POS"), &mSoftOpenPosition));
    AddSetting(new NPartSetting(GetStringID("CLAMP_SOFT_OPEN_TIME"), &mSoftOpenTimeout));
    AddSetting(new NPartSetting(GetStringID("CLAMP_RATIO"), &mLbPerPercentage));
    AddSetting(new NPartSetting(GetStringID("CLAMP_OFFSET"), &mLbOffset));

    for (int row = 0; row < TABLE_ROWS; ++row) {
        // Zero marks an entry that has not been measured. The row number in the name keeps the 40
        // table parameters apart in the one setup group.
        mPercentTable[row].Init(0.0, 0.0, 300.0, "Per_" + std::to_string(row));
        mForceTable[row].Init(0.0, 0.0, 300.0, "Force_" + std::to_string(row));
    }
}

NLensClamp::~NLensClamp()
{
    // The setup registry keeps pointers: they go before the parameters do.
    if (mSetupRegistered)
        for (NParam* param : SavedParams())
            NSetupSystem::Remove(SETUP_ADDRESS, param);
}

// The single list behind both registering and removing, which keeps the two in step: 16 settings
// and two entries for each of the 20 table rows, 56 in all. A new saved parameter needs adding
// only here.
std::vector<NParam*> NLensClamp::SavedParams()
{
    std::vector<NParam*> params{&mCloseSpeed,      &mCloseTime,        &mOpenSpeed,         &mOpenTime,
                                &mCloseBoostSpeed, &mCloseBoostTime,   &mOpenBoostSpeed,    &mOpenBoostTime,
                                &mSoftCloseSpeed,  &mSoftClosePosition, &mSoftCloseTimeout, &mSoftOpenSpeed,
                                &mSoftOpenPosition, &mSoftOpenTimeout, &mLbOffset,          &mLbPerPercentage};
    for (int row = 0; row < TABLE_ROWS; ++row) {
        params.push_back(&mPercentTable[row]);
        params.push_back(&mForceTable[row]);
    }
    return params;
}

void NLensClamp::RegisterSetup()
{
    for (NParam* param : SavedParams())
        NSetupSystem::Add(SETUP_ADDRESS, param);
    // Set before the file is touched, so that the destructor still removes the pointers if loading
    // or saving throws.
    mSetupRegistered = true;
    // Fills only parameters already registered, so it has to follow the loop above.
    NSetupSystem::Load(SETUP_ADDRESS);
    NSetupSystem::Save(false, SETUP_ADDRESS);
}

// ------------------------------------------------------------------ table

void NLensClamp::StoreClampReading(int row, double percent, double pounds)
{
    // A row outside 0 to 19 is dropped without a message. Within the table, rows must be filled in
    // order of rising force, because the lookup takes row + 1 as the next higher force.
    if (row < 0 || row >= TABLE_ROWS)
        return;
    mPercentTable[row].SetValue(percent, false, nullptr, true, true);
    mForceTable[row].SetValue(pounds, false, nullptr, true, true);
}

void NLensClamp::ClearTable()
{
    // Zeros make IsTableSet false, so conversions use the straight line until every row has been
    // filled again.
    for (int row = 0; row < TABLE_ROWS; ++row) {
        mPercentTable[row].SetValue(0.0, false, nullptr, true, true);
        mForceTable[row].SetValue(0.0, false, nullptr, true, true);
    }
}

bool NLensClamp::IsTableSet() const
{
    // Both loops stop at the first zero. One missing entry is enough to reject the table, so a
    // half-finished calibration is never used for a conversion.
    bool set = true;
    for (int row = 0; row < TABLE_ROWS && set; ++row)
        set = mForceTable[row].GetValue() != 0.0;
    for (int row = 0; row < TABLE_ROWS && set; ++row)
        set = mPercentTable[row].GetValue() != 0.0;
    std::cout << " Is table Set ? " << (set ? 1 : 0) << std::endl;
    return set;
}

// ------------------------------------------------------------ conversions

double NLensClamp::ConvertLbsToPercentage(double pounds) const
{
    const double offset = mLbOffset.GetValue();
    const double ratio = mLbPerPercentage.GetValue();
    // Asked once and kept, since each call scans the table and prints a line.
    const bool tableSet = IsTableSet();
    // With neither a straight line nor a full table there is nothing to calculate from, so a fixed
    // percentage is returned.
    if (offset == 0.0 && ratio == 0.0 && !tableSet)
        return 37.0;
    // A full table wins over the straight line, even when the coefficients are set as well.
    if (tableSet)
        return ConvertLbsToPercentageTable(pounds);
    // The inverse of ConvertPerToLbs. With the default coefficients, 100 lb gives (202.7003 + 100)
    // / 9.256131, about 32.7 %.
    return (offset + pounds) / ratio;
}

// Finds the row whose force is nearest, picks the neighbour on the other side of the requested
// force, and interpolates between the two. For rows of 30 % at 80 lb and 40 % at 120 lb, a request
// for 90 lb is nearest to the first and lies above it, so these two rows are the bounds.
double NLensClamp::ConvertLbsToPercentageTable(double pounds) const
{
    int nearest = 0;
    // Larger than any distance that can occur, so the first row is taken as the nearest to begin
    // with.
    double best = 3.4028234663852886e38;
    for (int row = 0; row < TABLE_ROWS; ++row) {
        const double distance = std::fabs(pounds - mForceTable[row].GetValue());
        // On a tie the lower row stays. That does no harm: the request then lies above it, and the
        // same pair of rows is chosen.
        if (distance < best) {
            best = distance;
            nearest = row;
        }
    }
    int low = nearest;
    int high = nearest;
    // The first and last rows have a neighbour on one side only, so their pair is fixed; stepping
    // outwards would leave the table.
    if (nearest == 0) {
        low = 0;
        high = 1;
    } else if (nearest == TABLE_ROWS - 1) {
        low = TABLE_ROWS - 2;
        high = TABLE_ROWS - 1;
    } else if (pounds > mForceTable[nearest].GetValue()) {
        low = nearest;
        high = nearest + 1;
    } else {
        // An exact match also comes here. The matching row becomes the upper bound, and its own
        // percentage is returned below.
        low = nearest - 1;
        high = nearest;
    }
    const double lowPer = mPercentTable[low].GetValue();
    const double lowLbs = mForceTable[low].GetValue();
    const double highPer = mPercentTable[high].GetValue();
    const double highLbs = mForceTable[high].GetValue();
    std::cout << "Bounding Percentages and Forces " << std::endl;
    std::cout << "Low [ " << lowPer << " | " << lowLbs << " ]" << std::endl;
    std::cout << "High [ " << highPer << " | " << highLbs << " ]" << std::endl;

    double result = 0.0;
    // Both comparisons are strict, so the upper force is greater than the lower one and the
    // division cannot be by zero.
    if (pounds > lowLbs && pounds < highLbs) {
        // The closer bound weighs more: for 90 lb between 80 and 120, the lower weight is 1 - 10 /
        // 40 = 0.75, and the result is 0.75 * 30 + 0.25 * 40 = 32.5 %.
        const double lowWeight = 1.0 - std::fabs(pounds - lowLbs) / (highLbs - lowLbs);
        const double highWeight = 1.0 - lowWeight;
        result = lowWeight * lowPer + highWeight * highPer;
        std::cout << "Percentage of lower " << lowWeight << " Percentage of upper " << highWeight << std::endl;
    } else if (pounds >= highLbs) {
        // No extrapolation: a force beyond the last row gets that row's percentage.
        result = highPer;
    } else {
        // Likewise, a force at or below the first row gets the first row's percentage.
        result = lowPer;
    }
    std::cout << "Table Percentage = " << result << " for " << pounds << std::endl;
    return result;
}

// Uses the straight line only and does not consult the table. With the default coefficients 32.7 %
// gives about 100 lb, and percentages below about 21.9 give a negative force, which is returned as
// it is.
double NLensClamp::ConvertPerToLbs(double percent) const
{
    const double offset = mLbOffset.GetValue();
    const double ratio = mLbPerPercentage.GetValue();
    // The same test for missing coefficients as in ConvertLbsToPercentage, here answered with a
    // fixed force.
    if (offset == 0.0 && ratio == 0.0)
        return 150.0;
    return ratio * percent - offset;
}

bool NLensClamp::IsAtForce(double requested, double current)
{
    // For a request of 100 lb, 99.5 is at force, while 99.0 and 101.0 are not.
    return current > requested - 1.0 && current < requested + 1.0;
}

void NLensClamp::ApplyCloseSpeedForForce()
{
    // The calibration sets the close speed itself; overwriting it here would spoil the reading
    // being taken.
    if (mForceCalibrationActive)
        return;
    const double pounds = mRequestedForce.GetValue();
    double percent = ConvertLbsToPercentage(pounds);
    // Exactly 0 and 100 are refused too, and so is an infinite or NaN result, since it fails one
    // of the comparisons.
    if (percent > 0.0 && percent < 100.0) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Close speed %f %% for a requested force of %f lbs",
                  percent, pounds);
    } else {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                  "Error in calculation, default to %f %% (calculated %f %%) for a requested force of %f lbs", 30.0,
                  percent, pounds);
        // Replaced only after logging, so that the message shows the rejected value next to the 30
        // % used instead.
        percent = 30.0;
    }
    mCloseSpeed.SetValue(percent, false, nullptr, true, true);
}
