#pragma once
// The probe that measures the lens: two tips (upper and lower; the operator
// calls them right and left) on one sensor whose raw value each tip reads
// through an offset of its own. While the motion system moves the lens past
// the selected tip, the drives record points (axis positions and the probe
// value); the probe turns each into a point of the surface that tip sees:
// radius and angle on the lens, and a height. The two lists of points are
// the probed front and back faces of the lens.
//
// This base holds what both variants share: the settings (probe.xml), the
// statuses, the tips and their coordinate systems, the readings, the edge
// results, the conversion of a reading into a point and the hand-over of a
// probing profile to the motion system. The variant on the drives
// (NProbe_RevA) and the simulated one (NProbe_Simulated) fill in the drive
// side and create the commands.
//
// Threads: the cycle (or the scheduler) runs the commands and the probing
// operations; the parts update thread writes the raw value and the edge
// results through the drive variant. Each such value is written whole; the
// raw value and the readings computed from it are written under one lock.

#include "edgeprofile/NProbeData.h"
#include "machine/axis/NCoordinateSystemSelector.h"
#include "machine/axis/NMultiAxisMotion.h"
#include "machine/probe/NProbeCoordinateSystem.h"
#include "machine/probe/NProbeTexts.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NUIParam.h"
#include "nutils/setup/NSetupAddress.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class NMultiAxisPvtProfile;
class NTechnosoftGroup;

namespace NProbeTips {
// The name of the lower or the upper tip in log lines and file names.
inline const char* TipName(bool lower) { return lower ? "Lower" : "Upper"; }
} // namespace NProbeTips

// A tip falling off the lens while a probing profile runs.
class NProbeKickOffException : public NUtils::NWException {
public:
    explicit NProbeKickOffException(const NUtils::NWStringID& id) : NWException(id) {}
};

// One probe tip: it only holds its coordinate system and that system's
// settings. Moving and profiles go through the probe.
class NProbeTip : public NUtils::NWLanguage, public NMultiAxisMotion {
public:
    NProbeTip(const std::string& tipName, const std::string& revision, NMotionSystem* motionSystem,
              NTechnosoftGroup* group);
    ~NProbeTip() override = default;

    // Both raise ERR_PART_LEVEL: a tip is never moved on its own.
    NCoordinateSystem* GetCoordinateSystem() override;
    void SetPvtProfile(NMultiAxisPvtProfile* profile) override;

    NProbeCoordinateSystem& GetProbeCoordinateSystem() { return mCoordinateSystem; }
    const NProbeCoordinateSystem& GetProbeCoordinateSystem() const { return mCoordinateSystem; }
    const std::string& GetTipName() const { return mTipName; }

private:
    std::string mTipName;
    NProbeCoordinateSystem mCoordinateSystem;
    NSetupAddress mSetupAddress;
};

class NProbe : public NUtils::NWLanguage, public NMultiAxisMotion, public NUtils::NObserver {
public:
    static constexpr const char* UID = "PROBE";
    static constexpr const char* SETUP_ADDRESS = "probe.xml:/";
    static constexpr const char* LOWER_SYSTEM = "STD_LOWER";
    static constexpr const char* UPPER_SYSTEM = "STD_UPPER";
    // A point that moved more than this from the tip's last point is a jump (mm).
    static constexpr double kJumpLimit = 3.0;

    // Fixed underlying types: callers hand in plain numbers, and a value
    // outside the list must stay a value (it selects nothing).
    enum PROBE_COORD_SYSTEM : int { PROBE_COORD_SYSTEM_LOWER = 0, PROBE_COORD_SYSTEM_UPPER = 1 };
    enum PROBE_TRIGGER_AXIS : int { PROBE_TRIGGER_AXIS_C = 0, PROBE_TRIGGER_AXIS_X = 1, PROBE_TRIGGER_AXIS_Z = 2 };

    NProbe(const std::string& revision, NMotionSystem* motionSystem, NTechnosoftGroup* group, bool highResolution);
    ~NProbe() override;

    // The raw value changed: the readings follow.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // Appends the points the drives recorded in the last pass to the lower
    // (lower true) or upper list; append false starts the raw-data file anew.
    virtual void RetrieveProbePointsFromBoards(bool append, bool lower) = 0;
    // The trigger axis's drive records a point at each of these positions
    // (that drive's internal units).
    virtual void SetBoardExpectedPoints(const std::vector<long>& positions) = 0;
    // As RetrieveProbePointsFromBoards, for the initial probing (Z drive only).
    virtual void RetrieveInitialProbePoints(bool append, bool lower) = 0;
    // The selected tip's coordinate system.
    NCoordinateSystem* GetCoordinateSystem() override;
    // Hands a probing profile to the motion system and arms the fall-off watch.
    void SetPvtProfile(NMultiAxisPvtProfile* profile) override;
    // Reads the probe value now into the raw value.
    virtual void UpdateRawPosition(bool sleepFirst, bool logChange, bool forceLog) = 0;
    virtual void SetHasBeenCalibrated(bool calibrated) = 0;
    virtual void TestReadOfMemory() {}
    virtual void TestSetOfMemory() {}
    // Target probe value and deadband, in probe internal units.
    virtual void SetTargetProbeAndDeadband(long target, long deadband) = 0;

    // probe reading := raw value; each tip's reading := its offset + probe reading.
    void UpdateReadingMM();
    // thickness := upper reading - lower reading.
    void UpdateThickness();
    // Makes the tip's reading equal the value at the present probe reading.
    void SetUpperProbeReading(double reading);
    void SetLowerProbeReading(double reading);

    void SetCoordinateSystem(PROBE_COORD_SYSTEM system);
    bool IsLowerProbeActive() const;
    void SetTriggerAxis(PROBE_TRIGGER_AXIS axis) { mTriggerAxis = axis; }
    PROBE_TRIGGER_AXIS GetTriggerAxis() const { return mTriggerAxis.load(); }
    // 2 (Z) when the setting is exactly "Z", else 1 (X).
    int GetInitialProbeTriggerAxis() const;

    // Probe internal units: 1/2000 inch, or 1/8000 inch with the high-resolution probe.
    long ConvertToIU(double millimetres) const;
    double ConvertFromIU(long iu) const;
    bool IsHighResolution() const { return mHighResolution; }

    // Turns one reading at machine position (x, z, c) with probe value p into
    // a point of the selected tip's list; with the jump check, a point far
    // from the tip's last one is kept but marked invalid.
    void AddProbeReading(double x, double z, const NAngle& c, double p, bool checkJump);

    // Whether an edge search has brought a result since the last reset.
    bool IsFindEdgeResultPresent() const;
    // Forgets the edge results (and any search under way).
    void ResetEdgeResult();

    NProbeTip& GetUpperTip() { return mUpperProbeTip; }
    NProbeTip& GetLowerTip() { return mLowerProbeTip; }

    // The arm's travel either way from its rest (mm): a tip pressed further
    // stays at the arm's stop.
    static constexpr double kArmTravel = 8.0;
    // A start move larger than this (mm) goes in two halves, the tip read
    // again between them.
    static constexpr double kLargeStartMove = 8.0;
    // The reading (mm) a pass's start brings a tip to: its ideal reading
    // beyond its dead band.
    double PassTarget(bool lowerTip) const;
    // What a tip reads (mm) where the surface would give it `unbounded` on an
    // arm without bounds: its rest (0) where the surface is out of its
    // reach, its stop (the arm's travel from rest) where it presses further.
    static double TipReading(bool lowerTip, double unbounded);
    // A probing pass starts with the tip where its path starts and moves Z
    // once by the tip's reading there less its target (in two halves when
    // that is large): where the tip touches it then reads its target; where
    // it rests off the surface, or at its stop, the move is only as large as
    // from its target to there. `unbounded`: what the surface gives the tip
    // where the path starts; returns what it gives the tip after the move.
    // Heights go up along the C axis, and a tip's reading rises with the
    // surface under it.
    double PassStart(bool lowerTip, double unbounded) const;
    // The readings (unbounded, mm) at which a tip follows its surface on a
    // pass: the lower tip, pressed down by the front, from its arm's stop up
    // to its dead band, where it leaves the front; the upper tip, lifted by
    // the back, from its dead band up to the stop. Both ends are lost.
    struct Window {
        double lowest = 0.0;
        double highest = 0.0;
        bool Holds(double reading) const { return reading > lowest && reading < highest; }
    };
    Window FollowWindow(bool lowerTip) const;
    // Connects both tips to the main spindle's calibrated C offset.
    void SetSpindleCOffset(NUtils::NAngleParam* cOffset);
    const NLogSource& GetProbeLogSource() const { return mProbeLog; }

    NPartCommand* mCommandFindEdge = nullptr;
    NPartCommand* mCommandStartProbing = nullptr;
    NPartCommand* mCommandStopProbing = nullptr;
    NPartCommand* mCommandInitialProbe = nullptr;
    NPartCommand* mCommandLinearTest = nullptr;

    NUtils::NUIBoolParam mHasBeenCalibrated;
    NUtils::NUIBoolParam mNeedsFullCalibration;
    // Set by the cycle's probe phase while it exists: the drive variant polls
    // the drives' probing state only then.
    NUtils::NBoolParam mEnableProbeVarPolls{false};
    NUtils::NUIStringParam mInitialProbeTriggerAxis;
    NUtils::NUIDoubleParam mProbeReading;
    NUtils::NUIDoubleParam mProbeRawValue;
    NUtils::NUIDoubleParam mUpperProbeReading;
    NUtils::NUIDoubleParam mUpperProbeReadingOffset;
    NUtils::NUIDoubleParam mLowerProbeReading;
    NUtils::NUIDoubleParam mLowerProbeReadingOffset;
    NUtils::NUIDoubleParam mThickness;
    NUtils::NUIDoubleParam mThreshold;
    NUtils::NUIDoubleParam mEdgeUpperProbeX;
    NUtils::NUIDoubleParam mEdgeUpperProbeC;
    NUtils::NUIDoubleParam mEdgeUpperProbeValue;
    NUtils::NUIDoubleParam mEdgeLowerProbeX;
    NUtils::NUIDoubleParam mEdgeLowerProbeC;
    NUtils::NUIDoubleParam mEdgeLowerProbeValue;
    NUtils::NUIDoubleParam mInitialProbeSpeed;
    NUtils::NUIDoubleParam mProbeSpeed;
    NUtils::NUIDoubleParam mProbeHysteresis;
    NUtils::NUIDoubleParam mProbeTipsRadius;
    NUtils::NUIIntParam mNumAvoidLensFlexPts;
    NUtils::NUIDoubleParam mIdealLowerReading;
    NUtils::NUIDoubleParam mIdealUpperReading;
    NEdgeProfile::NProbeData mUpperProbeData;
    NEdgeProfile::NProbeData mLowerProbeData;
    NProbeTip mUpperProbeTip;
    NProbeTip mLowerProbeTip;
    // When set, starting to probe empties both point lists.
    std::atomic<bool> mClearPoints{true};
    // Armed by SetPvtProfile; while armed, the drive variant stops the
    // profile when the tip falls off the lens.
    std::atomic<bool> mFallOffWatch{false};

protected:
    // Loads probe.xml, then writes the registered setup files back.
    void LoadSetup(bool saveAll);
    // Writes the raw value and notifies even when it did not change, so the
    // readings are recomputed.
    void StoreRawValue(double value);
    // The drive side: a point recorded by the drives, in mm and degrees, for
    // the tip that the flag names; no jump check.
    void AddRecordedPoint(double x, double z, double c, double p, bool lower);
    // Called once the drive has its trigger level: from now on the drive
    // variant reads the drive's edge result until one arrives.
    void ArmEdgeSearch() { mEdgeSearchPending = true; }
    // Whether the drives were asked for an edge that has not come yet.
    bool IsEdgeSearchPending() const { return mEdgeSearchPending.load(); }
    // Stores a measured edge for the selected tip; the search is then over.
    void StoreEdgeResult(double x, double c, double p);
    // Removes the commands now (they observe the probe's parameters).
    void DeleteAllCommands();

    NLogSource mProbeLog{"PROBE"};

private:
    void AddPoint(bool lower, double x, double z, double c, double p, bool checkJump);
    void RemoveSetup();

    std::atomic<PROBE_TRIGGER_AXIS> mTriggerAxis{PROBE_TRIGGER_AXIS_C};
    bool mHighResolution;
    NSetupAddress mSetupAddress{SETUP_ADDRESS};
    NCoordinateSystemSelector mSelector;
    std::atomic<bool> mLowerSelected{true};
    std::atomic<bool> mEdgeSearchPending{false};
    std::recursive_mutex mReadingLock; // the raw value and the readings
};
