#pragma once
// The main spindle: the motor that turns the cutting and polishing tools
// while the X, Z and C axes move the lens along a tool path. This base holds
// the speed parameters and settings, the texts, the once-a-day warm-up
// bookkeeping and the spindle's coordinate system, and hands PVT profiles to
// the motion system in that coordinate system. How the speed is set and
// measured belongs to the variants (the serial servo drive, or simulation).
//
// While a turn-on or set-speed command's speed is being watched (the
// monitored speed is not 0), every change of the requested, actual or
// commanded speed is checked, on the thread that made it, and a spindle not
// at its commanded speed raises a part error.

#include "drive/profile/NCoordinateSystem.h"
#include "machine/axis/NCoordinateSystemSelector.h"
#include "machine/axis/NMultiAxisMotion.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NUIParam.h"

#include <atomic>
#include <mutex>
#include <vector>

class NSpindleSelector;

class NSpindle_Language : public NUtils::NWLanguageDefinition {
public:
    NSpindle_Language() : NWLanguageDefinition("Kv4", "NSpindle") { LoadText(); }
    void DefineText() override;
};

// Turns the planned tool-path coordinates of a spindle phase into machine X,
// Z and C positions with the spindle's calibration offsets. The calibration
// writes the offsets on the cycle thread; the motion-profile thread reads
// them while it converts a profile.
class NSpindleCoordinateSystem : public NCoordinateSystem {
public:
    // A Z correction for one phase type over one arc of the lens.
    struct ZCalibrationOffsetStruct {
        virtual ~ZCalibrationOffsetStruct() = default;
        // The phase type matches and the angle lies on the arc from start to end.
        bool IsInsideAngle(int phaseType, const NAngle& angle) const;

        int32_t mPhaseType = 0;
        NAngle mStart;
        NAngle mEnd;
        double mValue = 0.0;
    };

    NSpindleCoordinateSystem();
    ~NSpindleCoordinateSystem() override = default;

    void CalibrateXY(double x, double y);
    void CalibrateZ(double z);
    void OffsetZCalibration(double dz);
    // Turns the C offset by dc degrees, kept within one turn [0, 360).
    // A non-finite dc leaves the offset as it is.
    void CalibrateC(double dc);
    void AddOffset(int phaseType, const NAngle& start, const NAngle& end, double value);
    void ClearCalibrationZOffset();
    // The value of the first entry (in the order added) for the running phase
    // type whose arc holds the angle -c; 0 when none does.
    double GetZOffsetWhenCalibrating(double c) const;
    size_t GetCalibrationZOffsetCount() const;

    double ConvertX(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    double ConvertZ(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    double ConvertC(double x, double y, double z, double b, double c) const override;
    double ExtractX(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    double ExtractZ(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;
    double ExtractC(double x, double y, double z, double b, double c, double xRotationOffset,
                    double zRotationOffset) const override;

    NUtils::NUIDoubleParam& GetXOffset() { return mXOffset; }
    NUtils::NUIDoubleParam& GetYOffset() { return mYOffset; }
    NUtils::NUIDoubleParam& GetZOffset() { return mZOffset; }
    NUtils::NUIAngleParam& GetCOffset() { return mCOffset; }
    NUtils::NUIDoubleParam& GetRoughZOffset() { return mRoughZOffset; }

    // Written by the spindle phase before each profile.
    std::atomic<int32_t> mPhaseType{-1};
    std::atomic<double> mMaximumBladeRadius{0.0};
    std::atomic<bool> mBevelLens{false};

private:
    // The angle correction of the vertical offset at radius x (degrees).
    double RotationDelta(double x) const;

    NUtils::NUIDoubleParam mXOffset;
    NUtils::NUIDoubleParam mYOffset;
    NUtils::NUIDoubleParam mZOffset;
    NUtils::NUIAngleParam mCOffset;
    NUtils::NUIDoubleParam mRoughZOffset;
    // Filled on the cycle thread while the profile thread may read it.
    mutable std::mutex mZOffsetsLock;
    std::vector<ZCalibrationOffsetStruct> mZOffsets;
};

class NSpindle : public NUtils::NWLanguage, public NMultiAxisMotion, public NUtils::NObserver {
public:
    static constexpr const char* kSetupAddress = "spindle.xml:/";

    NSpindle(const std::string& revision, NMotionSystem* motionSystem, NTechnosoftGroup* group,
             NSpindleSelector* selector);
    ~NSpindle() override;

    // Any change of the three speeds runs the speed monitor.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    NCoordinateSystem* GetCoordinateSystem() override { return mSelector.GetSelectedCoordinateSystem(); }
    void SetPvtProfile(NMultiAxisPvtProfile* profile) override;
    virtual bool IsAtSpeed(double target, double actual, bool running) const = 0;

    void CheckIsAtSpeed();
    bool IsSelected() const;

    // A warm-up is due once a day, unless avoided for the rest of the run.
    bool NeedWarmUp() const;
    void SetWarmUpDone();
    void AvoidWarmUp() { mAvoidWarmUp = true; }

    NSpindleCoordinateSystem& GetSpindleCoordinateSystem() { return mCoordinateSystem; }
    NCoordinateSystemSelector& GetSelector() { return mSelector; }
    NSpindleSelector* GetSpindleSelector() const { return mSpindleSelector; }
    NUtils::NUIIntParam& GetRequestedSpeed() { return mRequestedSpeed; }
    NUtils::NUIIntParam& GetActualSpeed() { return mActualSpeed; }
    NUtils::NUIIntParam& GetCommandedSpeed() { return mCommandedSpeed; }
    NUtils::NUIIntParam& GetSetSpeedTimeout() { return mSetSpeedTimeout; }
    NUtils::NUIIntParam& GetLastWarmUpDay() { return mLastWarmUpDay; }
    int32_t GetMonitoredSpeed() const { return mMonitoredSpeed.load(); }
    NUtils::NUIBoolParam& GetDriveEnabled() { return mDriveEnabled; }
    NUtils::NUIBoolParam& GetDrivePowered() { return mDrivePowered; }
    NUtils::NUIBoolParam& GetDriveError() { return mDriveError; }

    NPartCommand* GetTurnOnCommand() const { return mTurnOnCommand; }
    NPartCommand* GetTurnOffCommand() const { return mTurnOffCommand; }
    NPartCommand* GetSetSpeedCommand() const { return mSetSpeedCommand; }
    NPartCommand* GetResetCommand() const { return mResetCommand; }

protected:
    // Today's day of the year (1 for 1 January).
    static int TodayOfYear();
    // Deletes every command while the parameters they observe still exist.
    void DeleteAllCommands();

    NSpindleSelector* mSpindleSelector;
    std::atomic<bool> mAvoidWarmUp{false};
    NUtils::NUIIntParam mRequestedSpeed;
    NUtils::NUIIntParam mActualSpeed;
    NUtils::NUIIntParam mCommandedSpeed;
    NUtils::NUIIntParam mSetSpeedTimeout;
    NUtils::NUIIntParam mLastWarmUpDay;
    std::atomic<int32_t> mMonitoredSpeed{0};
    NUtils::NUIBoolParam mDriveEnabled;
    NUtils::NUIBoolParam mDrivePowered;
    NUtils::NUIBoolParam mDriveError;
    NPartCommand* mInitCommand = nullptr;
    NPartCommand* mTurnOnCommand = nullptr;
    NPartCommand* mTurnOffCommand = nullptr;
    NPartCommand* mSetSpeedCommand = nullptr;
    NPartCommand* mResetCommand = nullptr;

private:
    std::vector<NUtils::NParam*> SavedParams();

    NCoordinateSystemSelector mSelector;
    NSpindleCoordinateSystem mCoordinateSystem;
};
