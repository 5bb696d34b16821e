#pragma once
// The base of every part that moves the X, Z and C axes together in a
// coordinate system of its own (the XZC axes, the main spindle, the drill,
// the probe): it turns its own coordinates into axis targets through that
// coordinate system, with one of eight speed profiles, and hands PVT
// profiles to the motion system with its coordinate system. Targets are only
// written here; the motion system's move command moves the axes.

#include "machine/axis/NMotionSystem.h"

class NCoordinateSystem;
class NMultiAxisPvtProfile;
class NTechnosoftGroup;

class NMultiAxisMotion : public NPart {
public:
    // Target speed / acceleration of X, Z, C (mm/s, mm/s2; deg/s, deg/s2):
    // 1: 1/10, 5/25, 30/100; 2, 5, 6: 5/50, 5/25, 30/100; 7: half of each
    // axis's speed maximum / 100; 0, 3, 4 and any other: 15/200, 15/200, 90/720.
    enum SPEED_PROFILE : int {
        SPEED_PROFILE_STANDARD = 0,
        SPEED_PROFILE_CRAWL = 1,
        SPEED_PROFILE_SLOW = 2,
        SPEED_PROFILE_STANDARD_3 = 3,
        SPEED_PROFILE_STANDARD_4 = 4,
        SPEED_PROFILE_SLOW_5 = 5,
        SPEED_PROFILE_SLOW_6 = 6,
        SPEED_PROFILE_HALF_MAXIMUM = 7,
    };
    // The machine's fixed positions (the XZC axes know them).
    enum TARGET_POSITION : int {
        TARGET_POSITION_DEFAULT = 0,
        TARGET_POSITION_SAFE = 1,
        TARGET_POSITION_LOAD = 2,
        TARGET_POSITION_PROBE_CLEAR = 3,
        TARGET_POSITION_AUX_SPINDLE = 4,
        TARGET_POSITION_DRILL = 5,
    };

    // The motion system must exist first: its axes and commands are shared.
    NMultiAxisMotion(const std::string& uid, const NUtils::NWStringID& name, const std::string& revision,
                     NTechnosoftGroup* group, NMotionSystem* motionSystem, bool shownInDiagnostics);
    ~NMultiAxisMotion() override = default;

    virtual NCoordinateSystem* GetCoordinateSystem() = 0;
    virtual void SetPvtProfile(NMultiAxisPvtProfile* profile) = 0;

    void SetXTargetPosition(double x, SPEED_PROFILE speed);
    void SetZTargetPosition(double z, SPEED_PROFILE speed);
    void SetCTargetPosition(double c, SPEED_PROFILE speed);
    void SetTargetPosition(double x, double z, double c, SPEED_PROFILE speed);
    void SetTargetPosition(double x, double z, double b, double c, SPEED_PROFILE speed, double xRotationOffset,
                           double zRotationOffset);
    void LoadSpeedProfile(SPEED_PROFILE speed);
    void UpdateExpectedPVTDuration(uint64_t ms) { mMotionSystem->UpdateExpectedPVTDuration(ms); }

    NMotionSystem* GetMotionSystem() const { return mMotionSystem; }

protected:
    // The coordinate system, or ERR_NO_COORDINATE_SYSTEM.
    NCoordinateSystem& System();

    NAxisPart* mX;
    NAxisPart* mZ;
    NAxisPart* mC;
    NMotionSystem* mMotionSystem;
    NTechnosoftGroup* mGroup;
    NMotionSystem::NCommandMoveTo* mMoveToCommand;
    NMotionSystem::NCommandInitProfile* mInitProfileCommand;
    NMotionSystem::NCommandStartProfile* mStartProfileCommand;
    NMotionSystem::NCommandStopProfile* mStopProfileCommand;
};
