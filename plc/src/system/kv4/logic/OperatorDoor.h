#pragma once

#include "plc/src/data/RangedValue.h"
#include "plc/src/hardware/A3959.h"
#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/LogicStateMachine.h"
#include "plc/src/stateMachine/Timer.h"

// The motorised operator door between its open and closed end sensors
// (active low). The sensors' readings go out when they change and again
// every SAFETY_READING_PERIOD_MS.
class OperatorDoor : public LogicStateMachine {
public:
    static const std::string STATE_OFF;
    static const std::string STATE_OPENING;
    static const std::string STATE_OPEN;
    static const std::string STATE_CLOSING;
    static const std::string STATE_CLOSE;
    static const std::string STATE_ERROR;

    // The time-outs are fixed for the daemon; tests shorten them.
    OperatorDoor(A3959* aMotor, DigitalIO* aIoIsOpen, DigitalIO* aIoIsClose, int aOpenTimeoutMs = 10000,
                 int aCloseTimeoutMs = 20000);
    ~OperatorDoor() override;

    void ExecuteLogicInit() override;
    void ExecuteLogicUpdate() override;
    bool IsDoorOpenSensorPushed();
    bool IsDoorClosedSensorPushed();

protected:
    void EnterSafeState() override;

private:
    A3959* mMotor;
    DigitalIO* mIoIsOpen;
    DigitalIO* mIoIsClose;
    Timer mTimeoutTimer;
    Timer mReadingsAgain; // a new timer is timed out: the first readings go out
    bool mLastDoorOpen = false;
    bool mLastDoorClosed = false;
    RangedDouble mOpenSpeedPercent;
    DataValueInteger mOpenTimeoutMs;
    DataValueInteger mOpenOffDelayMs;
    RangedDouble mCloseSpeedPercent;
    DataValueInteger mCloseTimeoutMs;
    DataValueInteger mCloseOffDelayMs;
    DataValueBoolean mDoorClosedSensor;
    DataValueBoolean mDoorOpenSensor;
    // The time-outs the daemon uses; the published values are not read back.
    const int mOpenTimeout;
    const int mCloseTimeout;
};
