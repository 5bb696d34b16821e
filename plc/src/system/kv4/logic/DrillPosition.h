#pragma once

#include "plc/src/data/RangedValue.h"
#include "plc/src/hardware/A3959.h"
#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/LogicStateMachine.h"
#include "plc/src/stateMachine/Timer.h"

// Extends and retracts the drill between its end sensors (active low): a
// strong motor setting while leaving an end position, a weak one for the
// rest of the way, each motion with a time-out.
class DrillPosition : public LogicStateMachine {
public:
    static const std::string STATE_OFF;
    static const std::string STATE_RETRACTING_STRONG;
    static const std::string STATE_RETRACTING_WEAK;
    static const std::string STATE_RETRACTED;
    static const std::string STATE_EXTENDING_STRONG;
    static const std::string STATE_EXTENDING_WEAK;
    static const std::string STATE_EXTENDED;

    // The time-outs are fixed for the daemon; tests shorten them.
    DrillPosition(A3959* aDrvMotor, DigitalIO* aIoIsExtended, DigitalIO* aIoIsRetracted, int aExtendTimeoutMs = 15000,
                  int aRetractTimeoutMs = 15000);
    ~DrillPosition() override;

    void ExecuteLogicInit() override;
    void ExecuteLogicUpdate() override;
    bool IsDrillExtendedSensorPushed();
    bool IsDrillRetractedSensorPushed();
    void IoExtendRetract(bool aForward, double aSpeedPercent);

protected:
    void EnterSafeState() override;

private:
    void ExtendStep();
    void RetractStep();
    void MotorOff();

    A3959* mDrvMotor;
    DigitalIO* mIoIsExtended;
    DigitalIO* mIoIsRetracted;
    Timer mTimeoutTimer;
    RangedDouble mExtendStrongCurrentPercent;
    RangedDouble mExtendWeakCurrentPercent;
    DataValueInteger mExtendTimeoutMs;
    RangedDouble mRetractStrongCurrentPercent;
    RangedDouble mRetractWeakCurrentPercent;
    DataValueInteger mRetractTimeoutMs;
    DataValueBoolean mDrillRetractedSensor;
    DataValueBoolean mDrillExtendedSensor;
    bool mLastDrillExtended = false;
    bool mLastDrillRetracted = false;
    // The time-outs the daemon uses; the published values are not read back.
    const int mExtendTimeout;
    const int mRetractTimeout;
};
