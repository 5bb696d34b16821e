/*
 * Holds the texts, speed checks, warm-up day and coordinate conversion shared by the spindle
 * variants. The constructor ties the parameters to the screen, to the setup file and to this
 * object as observer, and the destructor undoes the registrations that outlive it. From then on a
 * change of the requested, actual or commanded speed leads to CheckIsAtSpeed, which asks the
 * variant's IsAtSpeed and raises a part error. Tool paths take another road: SetPvtProfile passes
 * a profile with the selected coordinate system, whose Convert methods turn planned positions into
 * axis positions and whose Extract methods lead back. The calibration calls change the offsets
 * these conversions read.
 */
#include "machine/spindle/NSpindle.h"

#include "machine/axis/NSpindleSelector.h"
#include "machine/core/NMachineMath.h"
#include "machine/part/NPartCommand.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/thread/NSystemTime.h"
#include "tooling/NChuckStore.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The keys are shared with the variants, which name them when they create or refuse a command.
// ON_ERROR serves both as a status label and as the reason an init is not done.
void NSpindle_Language::DefineText()
{
    SetText("TITLE", "Spindle");
    SetText("REVISION", "Rev.");
    SetText("CURRENT_SPEED", "Actual speed (RPM)");
    SetText("REQUESTED_SPEED", "Requested speed (RPM)");
    SetText("ON_ERROR", "Is on error.");
    SetText("CTRL_ENABLED", "Controller enabled");
    SetText("CTRL_POWERED", "Controller powered");
    SetText("CTRL_ERROR", "Controller on error");
    SetText("SPEED_ERROR", "Speed error.");
    SetText("COMMAND_INIT", "Init");
    SetText("COMMAND_RESET", "Reset");
    SetText("COMMAND_TURN_ON", "Turn ON");
    SetText("COMMAND_TURN_OFF", "Turn OFF");
    SetText("COMMAND_SET_SPEED", "Set speed");
    SetText("COMMAND_MOVE_TO", "Move");
    // The names between percent signs must match the ones set in the NWStringVar by CheckIsAtSpeed
    // and by the variants.
    SetText("SPINDLE_NOT_AT_SPEED", "Spindle not at requested speed: %ASPD% RPM instead of %TSPD% RPM.");
    SetText("SPINDLE_NOT_OFF", "Spindle not OFF.");
    SetText("SPINDLE_NOT_ON", "Spindle not ON.");
    SetText("SPINDLE_NOT_READY", "Spindle is not ready.");
    // The figure is written into the text, while the variant compares with its own jog speed
    // constant: a change of one needs a change of the other.
    SetText("REQUESTED_SPEED_LOWER_THAN_5000RPM", "Can't set a speed lower than 5000 RPM");
    SetText("ERR_UNABLE_TO_TURN_ON", "Unable to turn spindle on.");
    SetText("ERR_UNABLE_TO_TURN_OFF", "Unable to turn spindle off.");
    SetText("ERR_UNABLE_TO_SET_SPEED", "Unable to set spindle speed.");
    SetText("ERR_UNABLE_TO_INIT_SPINDLE", "Unable to initialize spindle.");
    SetText("ERR_TURN_ON_TIMEOUT", "Timeout while turning the spindle on.");
    SetText("ERR_TURN_OFF_TIMEOUT", "Timeout while turning the spindle off.");
    SetText("ERR_SET_SPEED_TIMEOUT", "Timeout while setting the spindle speed.");
    SetText("ERR_INIT_TIMEOUT", "Timeout while initializing the spindle.");
    SetText("ERR_UNABLE_TO_READ_SPEED", "Unable to read spindle speed");
    SetText("CAL_X", "(Y-Size) calibration");
    SetText("CAL_Y", "Vertical Offset calibration");
    SetText("CAL_Z", "(X-Bevel) calibration");
    SetText("CAL_C", "C calibration");
    SetText("ERR_BASE_INIT_FAILED", "The main spindle was not able to complete its minimal intialization because:");
    SetText("ERR_FULL_INIT_FAILED", "The main spindle was not able to complete its full initialization because:");
    SetText("MIN_PROFILE_TIME", "Min Pvt mSec");
    SetText("MAX_PROFILE_TIME", "Max Pvt mSec");
    SetText("MAX_PROFILE_X", "Max Pvt X V");
    SetText("MAX_PROFILE_Y", "Max Pvt Y V");
    SetText("MAX_PROFILE_C", "Max Pvt C V");
    SetText("PROFILE_PVT", "Profile PVT");
    // SERIAL_COMM_NOT_OPENED, ERR_UNABLE_TO_RESET_SPINDLE and ERR_RESET_TIMEOUT
    // have no English text: they show the lookup's fallback.
}

// ---------------------------------------------------------------------------
// Coordinate system

namespace {

using NMachineMath::kPi;
// The smallest radius the blade is kept at when no chuck or clamp says more.
constexpr double kMinimumRadius = 10.5;

void InitSpindleDouble(NUtils::NUIDoubleParam& param, double value, double minimum, double maximum, const char* name)
{
    param.Init(value, minimum, maximum, name);
    param.SetPrecision(3);
}

} // namespace

bool NSpindleCoordinateSystem::ZCalibrationOffsetStruct::IsInsideAngle(int phaseType, const NAngle& angle) const
{
    return phaseType == mPhaseType && angle.IsBetween(mStart, mEnd);
}

// The first value of each Init is the default, followed by its limits. The rough Z offset is not
// added to the settings group, so it is not registered with the calibration values in the setup
// file.
NSpindleCoordinateSystem::NSpindleCoordinateSystem()
{
    InitSpindleDouble(mXOffset, 45.356, -100.0, 100.0, "XOffset");
    InitSpindleDouble(mYOffset, 0.0, -10.0, 10.0, "YOffset");
    InitSpindleDouble(mZOffset, 102.5, -150.0, 150.0, "ZOffset");
    mCOffset.InitAngle(NAngle(340.0, NAngle::DEGREES), NAngle(0.0, NAngle::DEGREES), NAngle(360.0, NAngle::DEGREES),
                       "COffset");
    mCOffset.SetPrecision(3);
    mRoughZOffset.Init(0.0, -6.0, 0.0, "RoughZOffset");
    GetSettings()->Add(mXOffset);
    GetSettings()->Add(mYOffset);
    GetSettings()->Add(mZOffset);
    GetSettings()->Add(mCOffset);
}

void NSpindleCoordinateSystem::CalibrateXY(double x, double y)
{
    mXOffset = x;
    mYOffset = y;
}

void NSpindleCoordinateSystem::CalibrateZ(double z) { mZOffset = z; }

// Relative, where CalibrateZ is absolute: 102.5 with a dz of -0.2 gives 102.3. ConvertZ adds the
// offset, so each converted Z moves by the same dz.
void NSpindleCoordinateSystem::OffsetZCalibration(double dz) { mZOffset = mZOffset.GetValue() + dz; }

void NSpindleCoordinateSystem::CalibrateC(double dc)
{
    // Stepping by whole turns would never end for a huge or infinite dc.
    if (!std::isfinite(dc))
        return;
    // The remainder keeps the sign of its input, hence the correction below. From 340, a dc of 30
    // gives 370 and then 10; a dc of -350 gives -10 and then 350.
    double a = std::fmod(mCOffset.GetDegrees() + dc, 360.0);
    if (a < 0.0)
        a += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360, which lies outside the
    // half-open turn; this brings it back to 0.
    if (a >= 360.0)
        a -= 360.0;
    mCOffset.SetDegrees(a);
}

// The order of the calls matters: where two arcs of one phase type overlap, the entry added first
// wins. The entry is filled before the lock is taken, so the profile thread waits for no more than
// the insertion.
void NSpindleCoordinateSystem::AddOffset(int phaseType, const NAngle& start, const NAngle& end, double value)
{
    ZCalibrationOffsetStruct entry;
    entry.mPhaseType = phaseType;
    entry.mStart = start;
    entry.mEnd = end;
    entry.mValue = value;
    std::lock_guard<std::mutex> lock(mZOffsetsLock);
    mZOffsets.push_back(entry);
}

// After this the correction is 0 at every angle until new entries are added.
void NSpindleCoordinateSystem::ClearCalibrationZOffset()
{
    std::lock_guard<std::mutex> lock(mZOffsetsLock);
    mZOffsets.clear();
}

size_t NSpindleCoordinateSystem::GetCalibrationZOffsetCount() const
{
    std::lock_guard<std::mutex> lock(mZOffsetsLock);
    return mZOffsets.size();
}

// The lookup uses the negated angle, so a planned c of 30 is searched as -30 degrees. The lock is
// held for the whole search because an insertion may move the entries in memory.
double NSpindleCoordinateSystem::GetZOffsetWhenCalibrating(double c) const
{
    const NAngle angle(-c, NAngle::DEGREES);
    const int phaseType = mPhaseType.load();
    std::lock_guard<std::mutex> lock(mZOffsetsLock);
    for (const ZCalibrationOffsetStruct& entry : mZOffsets)
        if (entry.IsInsideAngle(phaseType, angle))
            return entry.mValue;
    return 0.0;
}

// With a vertical offset the contact point is turned away from the X axis by the angle whose sine
// is y / x. An offset of 5 at radius 100 gives asin(0.05), about 2.87 degrees. The test on x also
// avoids a division by zero.
double NSpindleCoordinateSystem::RotationDelta(double x) const
{
    const double blade = GetBladeRadius();
    const double y = mYOffset.GetValue();
    if (blade != 0.0 && y != 0.0 && blade > y && x != 0.0)
        return std::asin(y / x) * 180.0 / kPi;
    return 0.0;
}

// Works in three steps: keep the blade off the lens holder, correct for the vertical offset, then
// subtract the X offset. A blade radius of 0 skips the first two and leaves a plain shift.
double NSpindleCoordinateSystem::ConvertX(double x, double, double, double, double c, double, double) const
{
    const double blade = GetBladeRadius();
    const double y = mYOffset.GetValue();
    if (blade != 0.0) {
        // The blade never comes closer to the centre than the chuck or the
        // clamp holding the lens.
        const double maxBlade = mMaximumBladeRadius.load();
        // The holder's radius depends on the angle, so the limit is looked up for each point. The
        // chuck's radius replaces the default, even with a smaller one, while the clamp can only
        // raise the result.
        const NAngle angle(c, NAngle::DEGREES);
        double r = kMinimumRadius;
        if (const NChuck* chuck = GetCurrentChuck())
            r = chuck->GetRadiusAtAngle(angle);
        if (const NTopSideClamp* clamp = GetCurrentClamp())
            r = std::max(r, clamp->GetRadiusAtAngle(angle));
        // Here x is the centre distance and x - maxBlade the gap left to the lens centre. With r
        // 10.5, maxBlade 50 and x 55 the gap is 5, so x becomes 60.5.
        if (r > x - maxBlade)
            x = r + maxBlade;
    }
    // The centre distance is the long side of a right triangle with the vertical offset as one
    // leg; the axis travels the other leg. For x 100 and y 5 that is about 99.875. It must follow
    // the limit above, which applies to the full distance.
    if (blade != 0.0 && y != 0.0 && blade > y)
        x = std::sqrt(x * x - y * y);
    return x - mXOffset.GetValue();
}

double NSpindleCoordinateSystem::ConvertZ(double, double, double z, double, double c, double, double) const
{
    return (mZOffset.GetValue() - z) + GetZOffsetWhenCalibrating(c) + mRoughZOffset.GetValue();
}

// The result is not brought back into one turn: c 90 with no vertical offset and a C offset of 340
// gives -250. Wrapping it would put a jump into a continuous rotation.
double NSpindleCoordinateSystem::ConvertC(double x, double, double, double, double c) const
{
    return c - RotationDelta(x) - mCOffset.GetDegrees();
}

// Goes back from the axis position to the centre distance by adding the X offset and rebuilding
// the long side of the triangle. The limit set by chuck and clamp can't be undone: a point that
// was pushed out comes back at its pushed-out distance.
double NSpindleCoordinateSystem::ExtractX(double x, double, double, double, double, double, double) const
{
    const double y = mYOffset.GetValue();
    const double shifted = mXOffset.GetValue() + x;
    if (y == 0.0 || GetBladeRadius() == 0.0)
        return shifted;
    return std::sqrt(shifted * shifted + y * y);
}

double NSpindleCoordinateSystem::ExtractZ(double, double, double z, double, double, double, double) const
{
    return mZOffset.GetValue() - z - mRoughZOffset.GetValue();
}

double NSpindleCoordinateSystem::ExtractC(double x, double, double, double, double c, double, double) const
{
    return mCOffset.GetDegrees() + RotationDelta(x) + c;
}

// ---------------------------------------------------------------------------
// Spindle

NSpindle::NSpindle(const std::string& revision, NMotionSystem* motionSystem, NTechnosoftGroup* group,
                   NSpindleSelector* selector)
    : NWLanguage(NSpindle_Language().GetClassID()),
      NMultiAxisMotion("SPINDLE", NUtils::NWStringID(NSpindle_Language().GetClassID(), "TITLE"), revision, group,
                       motionSystem, true),
      mSpindleSelector(selector),
      mSelector(NUtils::NWLanguage(NSpindle_Language().GetClassID()))
{
    mRequestedSpeed.Init(15000, 0, 20100, "RequestedSpeed");
    mActualSpeed.Init(0, 0, 30000, "ActualSpeed");
    // Measured values and drive states are disabled as inputs, since the program writes them.
    mActualSpeed.SetEnabled(false);
    mSetSpeedTimeout.Init(10000, 0, 15000, "setSpeedTimeout");
    // Up to 366: the last day of a leap year is a day like any other.
    mLastWarmUpDay.Init(0, 0, 366, "lastWarmUpDay");
    mDriveEnabled.SetEnabled(false);
    mDrivePowered.SetEnabled(false);
    mDriveError.SetEnabled(false);
    mRevision.SetEnabled(false);
    GetErrorFlag().SetEnabled(false);

    AddStatus(new NPartStatus(GetStringID("REVISION"), &mRevision));
    AddStatus(new NPartStatus(GetStringID("CURRENT_SPEED"), &mActualSpeed));
    AddStatus(new NPartStatus(GetStringID("ON_ERROR"), &GetErrorFlag()));
    AddStatus(new NPartStatus(GetStringID("CTRL_ENABLED"), &mDriveEnabled));
    AddStatus(new NPartStatus(GetStringID("CTRL_POWERED"), &mDrivePowered));
    AddStatus(new NPartStatus(GetStringID("CTRL_ERROR"), &mDriveError));

    AddSetting(new NPartSetting(GetStringID("REQUESTED_SPEED"), &mRequestedSpeed));
    AddSetting(new NPartSetting(GetStringID("CAL_X"), &mCoordinateSystem.GetXOffset()));
    AddSetting(new NPartSetting(GetStringID("CAL_Y"), &mCoordinateSystem.GetYOffset()));
    AddSetting(new NPartSetting(GetStringID("CAL_Z"), &mCoordinateSystem.GetZOffset()));
    AddSetting(new NPartSetting(GetStringID("CAL_C"), &mCoordinateSystem.GetCOffset()));
    AddSetting(new NPartSetting(GetStringID("MIN_PROFILE_TIME"), &motionSystem->GetMinTimePerPoint()));
    AddSetting(new NPartSetting(GetStringID("MAX_PROFILE_TIME"), &motionSystem->GetMaxTimePerPoint()));
    AddSetting(new NPartSetting(GetStringID("MAX_PROFILE_X"), &motionSystem->GetMaxXVel()));
    AddSetting(new NPartSetting(GetStringID("MAX_PROFILE_Y"), &motionSystem->GetMaxYVel()));
    AddSetting(new NPartSetting(GetStringID("MAX_PROFILE_C"), &motionSystem->GetMaxCVel()));

    // GetCoordinateSystem returns the selector's choice, so a system must be selected before a
    // profile is set.
    mSelector.AddCoordinateSystem("STD", &mCoordinateSystem);
    mSelector.SelectCoordinateSystem("STD");

    // The requested speed is not among the saved parameters; its setting lasts for the run. The
    // profile limits belong to the motion system but are stored with the spindle.
    for (NUtils::NParam* param : SavedParams())
        NSetupSystem::Add(kSetupAddress, param);
    NSetupSystem::Add(kSetupAddress, mCoordinateSystem.GetSettings());

    // The monitored speed is still 0 here, so a change notified during construction leaves
    // CheckIsAtSpeed before it reaches the pure virtual IsAtSpeed.
    mRequestedSpeed.AddObserver(this);
    mActualSpeed.AddObserver(this);
    mCommandedSpeed.AddObserver(this);
}

// The motion system must still exist at this point, because SavedParams fetches its parameters to
// remove them.
NSpindle::~NSpindle()
{
    mRequestedSpeed.RemoveObserver(this);
    mActualSpeed.RemoveObserver(this);
    mCommandedSpeed.RemoveObserver(this);
    for (NUtils::NParam* param : SavedParams())
        NSetupSystem::Remove(kSetupAddress, param);
    NUtils::NParamGroup* group = mCoordinateSystem.GetSettings();
    // The group was added as a whole but is removed parameter by parameter, under the address with
    // the group's name appended.
    for (unsigned i = 0; i < group->GetNumberOfParam(); ++i)
        NSetupSystem::Remove(std::string(kSetupAddress) + group->GetName(), group->NUtils::NParamGroup::GetParam(i));
}

std::vector<NUtils::NParam*> NSpindle::SavedParams()
{
    return {&mSetSpeedTimeout,
            &mLastWarmUpDay,
            &mMotionSystem->GetMinTimePerPoint(),
            &mMotionSystem->GetMaxTimePerPoint(),
            &mMotionSystem->GetMaxXVel(),
            &mMotionSystem->GetMaxYVel(),
            &mMotionSystem->GetMaxCVel()};
}

void NSpindle::DeleteAllCommands()
{
    // Looping over a copy keeps the iteration valid if DeleteCommand changes the part's own list.
    const std::vector<NPartCommand*> commands = GetAllCommands();
    for (NPartCommand* command : commands)
        DeleteCommand(command);
    // The command getters return null from here on, not pointers to deleted commands.
    mInitCommand = mTurnOnCommand = mTurnOffCommand = mSetSpeedCommand = mResetCommand = nullptr;
}

void NSpindle::UpdateObserver(NUtils::NObservable*, void*) { CheckIsAtSpeed(); }

// Both speeds must be non-zero for a check: a command clears the monitored speed while it changes
// the speed and sets it again once the target is reached. The test passes true for a running
// spindle, and the variant decides how strict that is.
void NSpindle::CheckIsAtSpeed()
{
    const int commanded = mCommandedSpeed.GetValue();
    if (commanded == 0 || mMonitoredSpeed.load() == 0)
        return;
    const int actual = mActualSpeed.GetValue();
    if (IsAtSpeed(commanded, actual, true))
        return;
    NUtils::NWStringVar vars;
    vars.Set("ASPD", static_cast<double>(actual));
    vars.Set("TSPD", static_cast<double>(commanded));
    FireError(NUtils::NWException(GetStringID("SPINDLE_NOT_AT_SPEED"), vars));
}

bool NSpindle::IsSelected() const { return mSpindleSelector && mSpindleSelector->IsSpindleSelected(); }

void NSpindle::SetPvtProfile(NMultiAxisPvtProfile* profile)
{
    mMotionSystem->SetPvtProfile(profile, GetCoordinateSystem(), "XYZABCD");
}

int NSpindle::TodayOfYear()
{
    const std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
    return static_cast<int>(now->GetDayOfYear());
}

// The stored day starts at 0, which no date has, so a spindle that was never warmed up asks for
// it. The avoid flag wins over the date and is not saved.
bool NSpindle::NeedWarmUp() const
{
    if (mAvoidWarmUp.load())
        return false;
    return mLastWarmUpDay.GetValue() != TodayOfYear();
}

void NSpindle::SetWarmUpDone() { mLastWarmUpDay = TodayOfYear(); }
