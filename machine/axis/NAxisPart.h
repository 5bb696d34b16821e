#pragma once
// The base of one machine axis: its parameters (actual and target position,
// speed, acceleration, homing data, drive status flags), the statuses and
// settings it shows as a part, its error texts, the motion-time estimate,
// the at-position test and the two incremental moves. The hardware variant
// (a Technosoft drive board) and the simulated variant add the other
// commands.
//
// Axis ids and drive letters: the program's X axis (lens size) runs on the
// drive board "Y", its Z axis (bevel) on board "X", its C axis on board "C".
// The part keeps the board's letter; errors name the axis by it.
//
// The parameters are written by the variant's slow update (parts update
// thread) or the simulator thread, by commands and by the HMI; every change
// tells its observers on the writing thread.

#include "machine/part/NPart.h"
#include "machine/part/NPartCommand.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <atomic>
#include <memory>
#include <string>

class NPIDSettings;

class NAxisPart_Language : public NUtils::NWLanguageDefinition {
public:
    NAxisPart_Language() : NWLanguageDefinition("Kv4", "NAxisPart") { LoadText(); }
    void DefineText() override;
};

class NAxisPart : public NUtils::NWLanguage, public NPart {
public:
    // The highest target position allowed while the lens clamp is open.
    static constexpr double kClampOpenPositionLimit = 65.0;

    class NCommandIncMove : public NPartCommand {
    public:
        NCommandIncMove(NAxisPart* axis, double direction);
        ~NCommandIncMove() override;

        void ExecuteCommand() override;
        void InitIfNeeded() override;
        void PostExecution() override {}
        void CheckIsDone() override;
        void CheckPrecondition() override;
        uint32_t GetTimeoutValueMS() override;
        void ExecuteStop() override {}
        std::string GetParentPartName() const override { return mParentPartName; }
        NUtils::NWStringVar GetErrorStringVar() const override;
        NUtils::NWStringID GetDoError() override;
        NUtils::NWStringID GetTimeoutError() override;

    private:
        NAxisPart* mAxis;
        double mDirection;
        std::string mParentPartName;
    };

    NAxisPart(const std::string& revision, unsigned char axisId);
    ~NAxisPart() override;

    virtual void ClearHomingData(bool alsoDrive);
    virtual void SetHomingData(int data) = 0;

    NUtils::NWStringID GetTitle(unsigned char id) const;
    static std::string GetAxisUID(unsigned char id);
    // The drive board's letter.
    unsigned char GetAxisID() const { return mDriveLetter; }
    double GetPositionTolerance() const { return mPositionTolerance; }

    void SetSpeedAndAcceleration(double speed, double acceleration);
    void StoreCurrentSpeedAndAcc();
    void RestoreSpeedAndAcc();

    // target - tolerance x factor < actual < target + tolerance x factor.
    bool IsAtPosition(double target, double actual, double factor) const;
    // Within the axis's tolerance of its target.
    bool IsAtPosition() const;
    // Seconds from the actual to the target position at the target speed
    // and acceleration (trapezoid or triangle).
    double GetEstimatedMotionTime() const;
    NUtils::NWStringVar GetErrorStringVar() const;
    [[noreturn]] void ThrowException(const std::string& key) const;
    bool IsHomingDataSet() const;
    // With the lens clamp open, the Z axis must stay below the clamp's
    // ceiling: throws ERR_POSITION_PREVENTS_OPENING or ERR_CLAMP_HITS_CEILING
    // for a target the open clamp would hit. Other axes never check.
    void CheckLensClampCeiling() const;

    NPIDSettings* GetPIDSettings() const { return mPIDSettings.get(); }

    NPartCommand* GetHomeCommand() const { return mHomeCommand; }
    NPartCommand* GetTestHomeCommand() const { return mTestHomeCommand; }
    NPartCommand* GetMoveToCommand() const { return mMoveToCommand; }
    NCommandIncMove* GetIncMoveUpCommand() const { return mIncMoveUp; }
    NCommandIncMove* GetIncMoveDownCommand() const { return mIncMoveDown; }
    NPartCommand* GetTurnOnCommand() const { return mTurnOnCommand; }
    NPartCommand* GetTurnOffCommand() const { return mTurnOffCommand; }
    NPartCommand* GetStopCommand() const { return mStopCommand; }
    NPartCommand* GetModuloCommand() const { return mModuloCommand; }
    NPartCommand* GetResetProbePosCommand() const { return mResetProbePosCommand; }
    NPartCommand* GetHomeRepeatCommand() const { return mHomeRepeatCommand; }

    NUtils::NUIDoubleParam& GetActualPosition() { return mActualPosition; }
    NUtils::NUIBoolParam& GetAxisOn() { return mAxisOn; }
    NUtils::NUIDoubleParam& GetTargetPosition() { return mTargetPosition; }
    NUtils::NUIDoubleParam& GetIncPosition() { return mIncPosition; }
    NUtils::NUIDoubleParam& GetTargetSpeed() { return mTargetSpeed; }
    NUtils::NUIDoubleParam& GetTargetAccel() { return mTargetAccel; }
    NUtils::NUIDoubleParam& GetBacklashCompensation() { return mBacklashCompensation; }
    NUtils::NUIBoolParam& GetHasBeenHomed() { return mHasBeenHomed; }
    NUtils::NUIBoolParam& GetMotionComplete() { return mMotionComplete; }
    NUtils::NUIBoolParam& GetHomeSwitch() { return mHomeSwitch; }
    NUtils::NUIBoolParam& GetHomeSwitchPolarity() { return mHomeSwitchPolarity; }
    NUtils::NUIBoolParam& GetProbeRotateSwitch() { return mProbeRotateSwitch; }
    NUtils::NUIBoolParam& GetControllerEnabled() { return mControllerEnabled; }
    NUtils::NUIBoolParam& GetControllerPowered() { return mControllerPowered; }
    NUtils::NUIBoolParam& GetControllerOnError() { return mControllerOnError; }
    NUtils::NUIBoolParam& GetPhasesAligned() { return mPhasesAligned; }
    NUtils::NUIDoubleParam& GetDistanceToIndexSwitch() { return mDistanceToIndexSwitch; }
    NUtils::NUIDoubleParam& GetHomingError() { return mHomingError; }
    NUtils::NBoolParam& GetLensClampOpen() { return mLensClampOpen; }

protected:
    // Deletes every command now: commands observe the axis's parameters, so
    // each variant's destructor removes them before its own members go.
    void DeleteAllCommands();
    void SetDataForX_axis();
    void SetDataForZ_axis();
    void SetDataForC_axis();
    void SetDataForY_axis();
    // Adds the command to the part and stores it; listed unless said.
    template <typename Command>
    Command* AddAxisCommand(Command* command, bool listed = true)
    {
        AddCommand(command, listed);
        return command;
    }

    NPartCommand* mHomeCommand = nullptr;
    NPartCommand* mTestHomeCommand = nullptr;
    NPartCommand* mMoveToCommand = nullptr;
    NCommandIncMove* mIncMoveUp = nullptr;
    NCommandIncMove* mIncMoveDown = nullptr;
    NPartCommand* mTurnOnCommand = nullptr;
    NPartCommand* mTurnOffCommand = nullptr;
    NPartCommand* mStopCommand = nullptr;
    NPartCommand* mModuloCommand = nullptr;
    NPartCommand* mResetProbePosCommand = nullptr;
    NPartCommand* mHomeRepeatCommand = nullptr;

    NUtils::NUIDoubleParam mActualPosition;
    NUtils::NUIBoolParam mAxisOn;
    NUtils::NUIDoubleParam mTargetPosition;
    NUtils::NUIDoubleParam mIncPosition;
    NUtils::NUIDoubleParam mTargetSpeed;
    NUtils::NUIDoubleParam mTargetAccel;
    NUtils::NUIDoubleParam mBacklashCompensation;
    NUtils::NUIBoolParam mHasBeenHomed;
    NUtils::NUIBoolParam mMotionComplete;
    NUtils::NUIBoolParam mHomeSwitch;
    NUtils::NUIBoolParam mHomeSwitchPolarity;
    NUtils::NUIBoolParam mProbeRotateSwitch;
    NUtils::NUIBoolParam mControllerEnabled;
    NUtils::NUIBoolParam mControllerPowered;
    NUtils::NUIBoolParam mControllerOnError;
    NUtils::NUIBoolParam mPhasesAligned;
    NUtils::NUIDoubleParam mDistanceToIndexSwitch;
    NUtils::NUIDoubleParam mHomingError;
    NUtils::NBoolParam mLensClampOpen{false};
    std::atomic<double> mStoredSpeed{0.0};
    std::atomic<double> mStoredAcceleration{0.0};
    std::unique_ptr<NPIDSettings> mPIDSettings;
    unsigned char mDriveLetter;
    double mPositionTolerance = 0.1;

private:
    void SetAxisData(double tolerance, double positionRange, double speed, double speedMax, double accel,
                     double accelMax);
};
