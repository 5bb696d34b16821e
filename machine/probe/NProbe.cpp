/*
 * Turns the raw value of a two-tipped probe into readings, thickness and lens points.
 * StoreRawValue takes in a raw value and announces it; UpdateObserver then derives both tips'
 * readings and the thickness. The selected tip decides which coordinate system motion uses, which
 * list AddProbeReading fills and where an edge result goes, so it has to be selected before those
 * calls. Other methods convert millimetres to drive units and work out target and start readings
 * for a pass. Calibration values are bound to the setup file by the constructor and withdrawn by
 * the destructor.
 */
#include "machine/probe/NProbe.h"

#include "machine/part/NPartCommand.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/setup/NSetupSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

using NUtils::NWException;
using NUtils::NWStringID;

namespace {

constexpr double kInchPerMm = 0.03937007874015748;
constexpr double kUnitsPerInch = 2000.0;
constexpr double kHighResUnitsPerInch = 8000.0;
// Parameters without a range of their own.
constexpr double kNoMinimum = -2147483648.0;
constexpr double kNoMaximum = 2147483647.0;

using NProbeTips::TipName;

} // namespace

// ---------------------------------------------------------------------------
// Tip

NProbeTip::NProbeTip(const std::string& tipName, const std::string& revision, NMotionSystem* motionSystem,
                     NTechnosoftGroup* group)
    : NWLanguage(NProbeTip_Language().GetClassID()),
      NMultiAxisMotion("PROBE TIP", NWStringID(NProbeTip_Language().GetClassID(), "TITLE"), revision, group,
                       motionSystem, true),
      mTipName(tipName),
      mCoordinateSystem(tipName),
      mSetupAddress(std::string(NProbe::SETUP_ADDRESS) + tipName + "/")
{
    // The settings group takes the tip's name, so the two tips keep separate entries under the
    // probe's address. RemoveSetup builds its address from the group's name.
    mCoordinateSystem.GetSettings()->Rename(tipName);
}

// A single tip refuses this call and SetPvtProfile: NProbe knows which tip is selected, so both
// are handled there.
NCoordinateSystem* NProbeTip::GetCoordinateSystem() { throw NWException(GetStringID("ERR_PART_LEVEL")); }

void NProbeTip::SetPvtProfile(NMultiAxisPvtProfile*) { throw NWException(GetStringID("ERR_PART_LEVEL")); }

// ---------------------------------------------------------------------------
// Probe

NProbe::NProbe(const std::string& revision, NMotionSystem* motionSystem, NTechnosoftGroup* group,
               bool highResolution)
    : NWLanguage(NProbe_Language().GetClassID()),
      NMultiAxisMotion(UID, NWStringID(NProbe_Language().GetClassID(), "TITLE"), revision, group, motionSystem, true),
      mUpperProbeTip("UpperProbeTip", revision, motionSystem, group),
      mLowerProbeTip("LowerProbeTip", revision, motionSystem, group),
      mHighResolution(highResolution),
      mSelector(NUtils::NWLanguage(NProbe_Language().GetClassID()))
{
    // Both systems must be known to the selector before SetCoordinateSystem picks one by name. The
    // lower tip is the one selected at the start.
    mSelector.AddCoordinateSystem(LOWER_SYSTEM, &mLowerProbeTip.GetProbeCoordinateSystem());
    mSelector.AddCoordinateSystem(UPPER_SYSTEM, &mUpperProbeTip.GetProbeCoordinateSystem());
    SetCoordinateSystem(PROBE_COORD_SYSTEM_LOWER);

    mHasBeenCalibrated.Init(false, "hasBeenCalibrated");
    mNeedsFullCalibration.Init(true, "NeedsFullCalibration");
    mNeedsFullCalibration.SetDefaultValue(true);
    mEnableProbeVarPolls.Init(false, "EnableProbeVarPolls");
    mInitialProbeTriggerAxis.Init("X", "InitialProbeTriggerAxis");
    mProbeReading.Init(1.846, -1000.0, 1000.0, "ProbeReading");
    mProbeRawValue.Init(0.0, -1000.0, 1000.0, "ProbeRawValue");
    mUpperProbeReading.Init(1.846, -1000.0, 1000.0, "upperProbeReading");
    mUpperProbeReadingOffset.Init(0.0, -1000.0, 1000.0, "upperProbeReadingOffset");
    mLowerProbeReading.Init(-1.045, -1000.0, 1000.0, "lowerProbeReading");
    mLowerProbeReadingOffset.Init(0.0, -1000.0, 1000.0, "lowerProbeReadingOffset");
    mThickness.Init(0.0, kNoMinimum, kNoMaximum, "");
    mThreshold.Init(0.127, 0.0, 10.0, "threshold");
    // No edge until a search brings one: a result that no drive measured
    // must never pass for the lens edge.
    mEdgeUpperProbeX.Init(0.0, -100.0, 100.0, "edgeUpperProbeX");
    mEdgeUpperProbeC.Init(0.0, -10000.0, 10000.0, "edgeUpperProbeC");
    mEdgeUpperProbeValue.Init(0.0, kNoMinimum, kNoMaximum, "");
    mEdgeLowerProbeX.Init(0.0, -100.0, 100.0, "edgeLowerProbeX");
    mEdgeLowerProbeC.Init(0.0, -10000.0, 10000.0, "edgeLowerProbeC");
    mEdgeLowerProbeValue.Init(0.0, kNoMinimum, kNoMaximum, "");
    mInitialProbeSpeed.Init(1.0, 0.01, 5.0, "IntialProbeSpeed");
    mInitialProbeSpeed.SetUnit(NUtils::NUIParam::UNIT_M_PER_MIN);
    mProbeSpeed.Init(3.0, 0.01, 5.0, "ProbeSpeed");
    mProbeSpeed.SetUnit(NUtils::NUIParam::UNIT_M_PER_MIN);
    // The range pins the hysteresis: whatever probe.xml holds reads as 0.01.
    mProbeHysteresis.Init(0.01, 0.01, 0.01, "ProbeHysteresis");
    mProbeHysteresis.SetUnit(NUtils::NUIParam::UNIT_MM);
    mProbeHysteresis.SetVisible(false);
    mProbeTipsRadius.Init(0.0, -5.0, 5.0, "probeTipsRadius");
    mNumAvoidLensFlexPts.Init(1, 0, 3, "NumAvoidLensFlexPts");
    // The lower tip reads negative and the upper one positive, as in TipReading, so the two ranges
    // mirror each other around zero.
    mIdealLowerReading.Init(-4.0, -6.0, -2.0, "IdealLowerReading");
    mIdealUpperReading.Init(4.0, 2.0, 6.0, "IdealUpperReading");

    mUpperProbeData.ClearPoints();
    mLowerProbeData.ClearPoints();
    mRevision.SetEnabled(false);
    mProbeReading.SetEnabled(false);
    mUpperProbeReading.SetEnabled(false);
    mLowerProbeReading.SetEnabled(false);
    mThickness.SetEnabled(false);
    mHasBeenCalibrated.SetEnabled(false);

    AddStatus(new NPartStatus(GetStringID("REVISION"), &mRevision));
    AddStatus(new NPartStatus(GetStringID("PROBE_READING"), &mProbeReading));
    AddStatus(new NPartStatus(GetStringID("STATUS_UPPER_PROBE_READING"), &mUpperProbeReading));
    AddStatus(new NPartStatus(GetStringID("STATUS_LOWER_PROBE_READING"), &mLowerProbeReading));
    AddStatus(new NPartStatus(GetStringID("STATUS_THICKNESS"), &mThickness));
    AddStatus(new NPartStatus(GetStringID("TRIGGER_AXIS"), &mInitialProbeTriggerAxis));
    AddStatus(new NPartStatus(GetStringID("HAS_BEEN_CALIBRATED"), &mHasBeenCalibrated));

    NProbeCoordinateSystem& upper = mUpperProbeTip.GetProbeCoordinateSystem();
    NProbeCoordinateSystem& lower = mLowerProbeTip.GetProbeCoordinateSystem();
    AddSetting(new NPartSetting(GetStringID("UPPER_CAL_X"), &upper.mXOffset));
    AddSetting(new NPartSetting(GetStringID("UPPER_CAL_X2"), &upper.mXOffsetRefinement));
    AddSetting(new NPartSetting(GetStringID("UPPER_CAL_Y"), &upper.mYOffset));
    AddSetting(new NPartSetting(GetStringID("UPPER_CAL_Z"), &upper.mZOffset));
    AddSetting(new NPartSetting(GetStringID("UPPER_DEADBAND"), &upper.mDeadband));
    AddSetting(new NPartSetting(GetStringID("LOWER_CAL_X"), &lower.mXOffset));
    AddSetting(new NPartSetting(GetStringID("LOWER_CAL_X2"), &lower.mXOffsetRefinement));
    AddSetting(new NPartSetting(GetStringID("LOWER_CAL_Y"), &lower.mYOffset));
    AddSetting(new NPartSetting(GetStringID("LOWER_CAL_Z"), &lower.mZOffset));
    AddSetting(new NPartSetting(GetStringID("LOWER_DEADBAND"), &lower.mDeadband));
    AddSetting(new NPartSetting(GetStringID("INITIAL_PROBE_SPEED"), &mInitialProbeSpeed));
    AddSetting(new NPartSetting(GetStringID("PROBE_SPEED"), &mProbeSpeed));
    AddSetting(new NPartSetting(GetStringID("PROBE_HYSTERESIS"), &mProbeHysteresis));
    AddSetting(new NPartSetting(GetStringID("PROBE_TIPS_RADIUS"), &mProbeTipsRadius));
    AddSetting(new NPartSetting(GetStringID("NUM_AVOID_FLEX"), &mNumAvoidLensFlexPts));
    AddSetting(new NPartSetting(GetStringID("IDEAL_LOWER"), &mIdealLowerReading));
    AddSetting(new NPartSetting(GetStringID("IDEAL_UPPER"), &mIdealUpperReading));

    // RemoveSetup withdraws these same parameters and the two settings groups. A parameter bound
    // here must be listed there too, or the registry would keep a pointer to a destroyed object.
    NSetupSystem::Add(SETUP_ADDRESS, &mUpperProbeReadingOffset);
    NSetupSystem::Add(SETUP_ADDRESS, &mLowerProbeReadingOffset);
    NSetupSystem::Add(SETUP_ADDRESS, &mInitialProbeSpeed);
    NSetupSystem::Add(SETUP_ADDRESS, &mProbeSpeed);
    NSetupSystem::Add(SETUP_ADDRESS, &mProbeHysteresis);
    NSetupSystem::Add(SETUP_ADDRESS, &mProbeTipsRadius);
    NSetupSystem::Add(SETUP_ADDRESS, upper.GetSettings());
    NSetupSystem::Add(SETUP_ADDRESS, lower.GetSettings());
    NSetupSystem::Add(SETUP_ADDRESS, &mInitialProbeTriggerAxis);
    NSetupSystem::Add(SETUP_ADDRESS, &mNumAvoidLensFlexPts);
    NSetupSystem::Add(SETUP_ADDRESS, &mNeedsFullCalibration);
    NSetupSystem::Add(SETUP_ADDRESS, &mIdealLowerReading);
    NSetupSystem::Add(SETUP_ADDRESS, &mIdealUpperReading);

    // Observing starts after the parameters have been initialised, so their Init calls cannot set
    // off UpdateObserver. Until a raw value arrives or an offset is set, the readings show their
    // start values.
    mProbeRawValue.AddObserver(this);
    mProbeHysteresis.SetValue(0.01);
    mTriggerAxis = PROBE_TRIGGER_AXIS_C;
    mClearPoints = true;
}

NProbe::~NProbe()
{
    DeleteAllCommands();
    mProbeRawValue.RemoveObserver(this);
    RemoveSetup();
}

void NProbe::RemoveSetup()
{
    // The setup registry keeps pointers: they go before the parameters do.
    for (NUtils::NParam* param :
         std::initializer_list<NUtils::NParam*>{&mUpperProbeReadingOffset, &mLowerProbeReadingOffset,
                                                &mInitialProbeSpeed, &mProbeSpeed, &mProbeHysteresis,
                                                &mProbeTipsRadius, &mInitialProbeTriggerAxis, &mNumAvoidLensFlexPts,
                                                &mNeedsFullCalibration, &mIdealLowerReading, &mIdealUpperReading})
        NSetupSystem::Remove(SETUP_ADDRESS, param);
    for (NProbeTip* tip : {&mUpperProbeTip, &mLowerProbeTip}) {
        NUtils::NParamGroup* settings = tip->GetProbeCoordinateSystem().GetSettings();
        const std::string address = std::string(SETUP_ADDRESS) + settings->GetName();
        for (unsigned i = 0; i < settings->GetNumberOfParam(); ++i)
            NSetupSystem::Remove(address, settings->GetParam(i));
    }
}

void NProbe::DeleteAllCommands()
{
    // This is a copy of the list, so the loop stays valid even if DeleteCommand changes the
    // original.
    const std::vector<NPartCommand*> commands = GetAllCommands();
    for (NPartCommand* command : commands)
        DeleteCommand(command);
    mCommandFindEdge = nullptr;
    mCommandStartProbing = nullptr;
    mCommandStopProbing = nullptr;
    mCommandInitialProbe = nullptr;
    mCommandLinearTest = nullptr;
}

// Loading comes first: saving before it would write the start values over the stored calibration.
// With saveAll the save names no address; otherwise it is limited to the probe's own.
void NProbe::LoadSetup(bool saveAll)
{
    NSetupSystem::Load(SETUP_ADDRESS);
    if (saveAll)
        NSetupSystem::Save(false);
    else
        NSetupSystem::Save(false, SETUP_ADDRESS);
}

// The readings come before the thickness, which is the difference of the two readings just set.
void NProbe::UpdateObserver(NUtils::NObservable*, void*)
{
    UpdateReadingMM();
    UpdateThickness();
}

// ---------------------------------------------------------------------------
// Readings

void NProbe::UpdateReadingMM()
{
    std::lock_guard<std::recursive_mutex> lock(mReadingLock);
    const double reading = mProbeRawValue.GetValue();
    mProbeReading.SetValue(reading);
    mUpperProbeReading.SetValue(mUpperProbeReadingOffset.GetValue() + reading);
    mLowerProbeReading.SetValue(mLowerProbeReadingOffset.GetValue() + reading);
}

void NProbe::UpdateThickness()
{
    std::lock_guard<std::recursive_mutex> lock(mReadingLock);
    mThickness.SetValue(mUpperProbeReading.GetValue() - mLowerProbeReading.GetValue());
}

void NProbe::SetUpperProbeReading(double reading)
{
    std::lock_guard<std::recursive_mutex> lock(mReadingLock);
    mUpperProbeReadingOffset.SetValue(reading - mProbeReading.GetValue());
    UpdateReadingMM();
}

void NProbe::SetLowerProbeReading(double reading)
{
    std::lock_guard<std::recursive_mutex> lock(mReadingLock);
    mLowerProbeReadingOffset.SetValue(reading - mProbeReading.GetValue());
    UpdateReadingMM();
}

void NProbe::StoreRawValue(double value)
{
    std::lock_guard<std::recursive_mutex> lock(mReadingLock);
    mProbeRawValue.SetValue(value, false, nullptr, false);
    // The change is marked and announced by hand, and this object is among the observers. The lock
    // is held across all three steps, so two threads cannot mix their values.
    mProbeRawValue.SetChanged(true, nullptr);
    mProbeRawValue.NotifyObservers();
}

// ---------------------------------------------------------------------------
// Tips and profiles

void NProbe::SetCoordinateSystem(PROBE_COORD_SYSTEM system)
{
    const bool lower = system == PROBE_COORD_SYSTEM_LOWER;
    mSelector.SelectCoordinateSystem(lower ? LOWER_SYSTEM : UPPER_SYSTEM);
    mLowerSelected = lower;
}

bool NProbe::IsLowerProbeActive() const { return mLowerSelected.load(); }

NCoordinateSystem* NProbe::GetCoordinateSystem() { return mSelector.GetSelectedCoordinateSystem(); }

void NProbe::SetPvtProfile(NMultiAxisPvtProfile* profile)
{
    // The profile runs on the X (board "Y") and C drives only.
    mMotionSystem->SetPvtProfile(profile, GetCoordinateSystem(), "YC");
    mFallOffWatch = true;
    // Exactly one of the two flags ends up true, taken from the tip selected now. The tip must be
    // chosen before the profile is set, because the coordinate system handed over above depends on
    // it too.
    const bool lower = IsLowerProbeActive();
    mMotionSystem->mLowerProbeInUse = lower;
    mMotionSystem->mUpperProbeInUse = !lower;
}

void NProbe::SetSpindleCOffset(NUtils::NAngleParam* cOffset)
{
    mUpperProbeTip.GetProbeCoordinateSystem().SetCOffsetReference(cOffset);
    mLowerProbeTip.GetProbeCoordinateSystem().SetCOffsetReference(cOffset);
}

int NProbe::GetInitialProbeTriggerAxis() const
{
    // Only the exact text Z selects the Z axis; anything else, such as a lower-case z or an empty
    // entry, falls back to X.
    return mInitialProbeTriggerAxis.GetValue() == "Z" ? PROBE_TRIGGER_AXIS_Z : PROBE_TRIGGER_AXIS_X;
}

// ---------------------------------------------------------------------------
// Units

long NProbe::ConvertToIU(double millimetres) const
{
    const double units = mHighResolution ? kHighResUnitsPerInch : kUnitsPerInch;
    // At 2000 units per inch, 25.4 mm gives 2000, and 1 mm gives 78.74, which is rounded to 79.
    const double iu = units * (kInchPerMm * millimetres);
    // The drives hold 32-bit values.
    if (!std::isfinite(iu))
        return 0;
    // The limits are applied before rounding, since std::lround gives no dependable result for a
    // value that does not fit into long.
    if (iu >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (iu <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return std::lround(iu);
}

// Undoes ConvertToIU up to the rounding: at 2000 units per inch, 79 units come back as 1.0033 mm,
// not 1 mm.
double NProbe::ConvertFromIU(long iu) const
{
    const double units = mHighResolution ? kHighResUnitsPerInch : kUnitsPerInch;
    return (static_cast<double>(iu) / units) / kInchPerMm;
}

// The deadband is added with its own sign for both tips: an ideal reading of -4.0 and a deadband
// of -0.2 give a lower target of -4.2.
double NProbe::PassTarget(bool lowerTip) const
{
    const NProbeTip& tip = lowerTip ? mLowerProbeTip : mUpperProbeTip;
    return (lowerTip ? mIdealLowerReading : mIdealUpperReading).GetValue() +
           tip.GetProbeCoordinateSystem().mDeadband.GetValue();
}

// Cuts a calculated reading to the side and travel of the tip's arm: -1.5 becomes 0 for the upper
// tip, while the lower tip keeps it if the travel reaches that far.
double NProbe::TipReading(bool lowerTip, double unbounded)
{
    return lowerTip ? std::clamp(unbounded, -kArmTravel, 0.0) : std::clamp(unbounded, 0.0, kArmTravel);
}

// While unbounded lies within the arm's travel, the result is simply the target, because the move
// cancels out. Beyond the travel the overshoot remains: for the upper tip, 2 mm past the end gives
// target + 2. If the move is large, half of it is taken off first; with a move of 3 that counts as
// large, the 2 mm shrink to 0.5 and the start is target + 0.5.
double NProbe::PassStart(bool lowerTip, double unbounded) const
{
    const double target = PassTarget(lowerTip);
    double move = TipReading(lowerTip, unbounded) - target;
    if (std::fabs(move) > kLargeStartMove) {
        unbounded -= move / 2.0;
        move = TipReading(lowerTip, unbounded) - target;
    }
    return unbounded - move;
}

NProbe::Window NProbe::FollowWindow(bool lowerTip) const
{
    const NProbeTip& tip = lowerTip ? mLowerProbeTip : mUpperProbeTip;
    const double deadband = tip.GetProbeCoordinateSystem().mDeadband.GetValue();
    if (lowerTip)
        return {-kArmTravel, deadband};
    return {deadband, kArmTravel};
}

// ---------------------------------------------------------------------------
// Points

void NProbe::AddProbeReading(double x, double z, const NAngle& c, double p, bool checkJump)
{
    AddPoint(IsLowerProbeActive(), x, z, c.GetDegrees(), p, checkJump);
}

// For points whose tip is given with the data: the selected tip plays no part, c is already in
// degrees and jumps are not checked.
void NProbe::AddRecordedPoint(double x, double z, double c, double p, bool lower)
{
    AddPoint(lower, x, z, c, p, false);
}

// Converts one set of axis values to lens coordinates and appends it to the tip's list. A rejected
// reading is appended as well and merely marked invalid, so the list keeps one point per call.
void NProbe::AddPoint(bool lower, double x, double z, double c, double p, bool checkJump)
{
    const char* name = TipName(lower);
    NProbeTip& tip = lower ? mLowerProbeTip : mUpperProbeTip;
    NEdgeProfile::NProbeData& points = lower ? mLowerProbeData : mUpperProbeData;
    const NProbeCoordinateSystem& system = tip.GetProbeCoordinateSystem();

    NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_DBG,
              "New %s probe data converted (Axis): %0.3f, %0.3f, %0.3f, %0.3f", name, x, z, c, p);
    const double radius = system.ExtractX(x, 0, 0, 0, 0, 0, 0);
    double height = system.ExtractZ(0, 0, z, 0, 0, 0, 0);
    const double angle = system.ExtractC(x, 0, 0, 0, c, 0, 0);
    double position = (lower ? mLowerProbeReadingOffset : mUpperProbeReadingOffset).GetValue() + p;
    NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_DBG,
              "New %s probe data converted (Probe): %0.3f(X), %0.3f(Z), %0.3f(C), %0.3f(P)", name, radius, height,
              angle, position);
    // The height of the surface is the tip's reading seen from the lens's own zero.
    position += height;
    // The height is now part of the position and is cleared so that it does not count twice. With
    // an offset of 0.5, p at 3.0 and a height of 1.2, the position is 4.7.
    height = 0.0;
    NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_DBG,
              "New %s probe data converted (Norm): %0.3f(X), %0.3f(Z), %0.3f(C), %0.3f(P)", name, radius, height,
              angle, position);

    bool jump = false;
    // This is compared before the new point is appended, as GetLastPoint would otherwise return
    // the new point itself. A rejected point still serves as the next reference: after 4.0 and a
    // rejected 9.0, a 9.1 is measured against 9.0.
    if (checkJump)
        jump = std::fabs(position - points.GetLastPoint()->GetPosition()) > kJumpLimit;

    // The angle is mirrored: 30 degrees is stored as 150.
    points.AddPoint(NAngle(180.0 - angle, NAngle::DEGREES), radius, position, 0.0);
    const double deadband = system.mDeadband.GetValue();
    // The test uses p as it came in, without offset or height. With an upper deadband of 0.2, a p
    // of 0.1 is rejected and 0.2 kept; with a lower deadband of -0.2, a p of -0.2 is rejected and
    // -0.3 kept.
    const bool inDeadband = lower ? p >= deadband : p < deadband;
    if (jump || inDeadband) {
        points.GetLastPoint()->SetIsValid(false);
        NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Ignore point because position < deadband reading");
    }
}

// ---------------------------------------------------------------------------
// Edge

bool NProbe::IsFindEdgeResultPresent() const
{
    // An X of zero stands for no result, so ResetEdgeResult makes this false, and a nonzero X from
    // either tip makes it true.
    return mEdgeLowerProbeX.GetValue() != 0.0 || mEdgeUpperProbeX.GetValue() != 0.0;
}

void NProbe::ResetEdgeResult()
{
    std::printf("ResetEdgeResult \n");
    // The reset clears the pending mark as well, so a search has to be marked pending after the
    // reset, not before it.
    mEdgeSearchPending = false;
    mEdgeLowerProbeX.SetValue(0.0);
    mEdgeLowerProbeC.SetValue(0.0);
    mEdgeLowerProbeValue.SetValue(0.0);
    mEdgeUpperProbeX.SetValue(0.0);
    mEdgeUpperProbeC.SetValue(0.0);
    mEdgeUpperProbeValue.SetValue(0.0);
}

void NProbe::StoreEdgeResult(double x, double c, double p)
{
    // The selected tip decides where the result goes, so it must not be switched between the
    // search and this call.
    const bool upper = !IsLowerProbeActive();
    // X last: its arrival is what tells the waiting command that the result is there.
    (upper ? mEdgeUpperProbeValue : mEdgeLowerProbeValue).SetValue(p);
    (upper ? mEdgeUpperProbeC : mEdgeLowerProbeC).SetValue(c);
    (upper ? mEdgeUpperProbeX : mEdgeLowerProbeX).SetValue(x);
    mEdgeSearchPending = false;
}
