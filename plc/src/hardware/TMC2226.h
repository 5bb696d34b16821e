#pragma once

#include "plc/src/data/RangedValue.h"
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

    // What the target registers carry: the speed's low 16 bits, the
    // position as sign and a 15-bit magnitude.
    static constexpr int32_t TARGET_SPEED_MAX = 0xFFFF;
    static constexpr int32_t TARGET_POS_MAX = 0x7FFF;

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
    RangedInteger mTargetSpeed;
    RangedInteger mTargetPos;
    DataValueString mCtrlState;
    DataValueString mCtrlMode;

private:
    std::unique_ptr<I2cDevice> mI2cDevice;
};
