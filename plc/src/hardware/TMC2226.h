#pragma once

#include "plc/src/i2c/I2cDevice.h"
#include "plc/src/stateMachine/HardwareStateMachine.h"

#include <memory>

// The soft-chuck stepper controller board (TMC2226 stepper driver): six
// one-byte registers; the board runs the positioning move itself.
class TMC2226 : public HardwareStateMachine {
public:
    static constexpr uint8_t ADDR_STATUS = 0;
    static constexpr uint8_t ADDR_CONTROL = 1;
    static constexpr uint8_t ADDR_TARGET_SPEED_LOW = 2;
    static constexpr uint8_t ADDR_TARGET_SPEED_HIGH = 3;
    static constexpr uint8_t ADDR_TARGET_POS_LOW = 4;
    static constexpr uint8_t ADDR_TARGET_POS_HIGH = 5;

    static const std::string CTRL_OFF;
    static const std::string CTRL_ABS_POS_MOVE;
    static const std::string CTRL_MOTION_COMPLETE;

    TMC2226(I2cBus* aI2cBus, unsigned char aDevAddr);
    ~TMC2226() override;

    void ExecuteHardwareInit() override;
    void ExecuteHardwareRead() override;
    void ExecuteHardwareWrite() override;

    DataValueBoolean mOutEnable;
    DataValueBoolean mOutMs1;
    DataValueBoolean mOutMs2;
    DataValueBoolean mOutStandby;
    DataValueBoolean mOutDirection;
    DataValueInteger mOutStepPwm;
    DataValueBoolean mOutPowerDown;
    DataValueBoolean mInpIndex;
    DataValueBoolean mInpDiagnostic;
    DataValueInteger mTargetSpeed;
    DataValueInteger mTargetPos;
    DataValueString mCtrlState;
    DataValueString mCtrlMode;

private:
    std::unique_ptr<I2cDevice> mI2cDevice;
};
