/*
 * Declares a chip that offers a single PWM point: drivers set the point, and the write pass sends
 * it.
 */
#pragma once

#include "plc/src/i2c/I2cDevice.h"
#include "plc/src/io/AnalogOutput.h"
#include "plc/src/stateMachine/HardwareStateMachine.h"

#include <memory>

// I/O expander used as one PWM output through its master intensity.
class MAX7315 : public HardwareStateMachine {
public:
    static constexpr uint8_t ADDR_MASTER_O8_INTENSITY = 0x0E;

    MAX7315(I2cBus* aI2cBus, unsigned char aDevAddr);
    ~MAX7315() override;

    void ExecuteHardwareInit() override;
    void ExecuteHardwareWrite() override;

    // Points into this object, so it must not be used after the chip object is gone.
    PwmOutput* GetPwmOutput() { return &mPwmOutput; }
    uint8_t GetAdjustedIntensity();

private:
    std::unique_ptr<I2cDevice> mI2cDevice;
    PwmOutput mPwmOutput;
};
