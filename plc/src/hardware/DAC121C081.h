#pragma once

#include "plc/src/i2c/I2cDevice.h"
#include "plc/src/io/AnalogOutput.h"
#include "plc/src/stateMachine/HardwareStateMachine.h"

#include <memory>

// 12-bit DAC; a value goes out as one two-byte frame only when it changed.
class DAC121C081 : public HardwareStateMachine {
public:
    DAC121C081(I2cBus* aI2cBus, unsigned char aDevAddr);
    ~DAC121C081() override;

    void ExecuteHardwareInit() override;
    void ExecuteHardwareWrite() override;

    AnalogOutput* GetAnalogOutput() { return &mAnalogOutput; }

private:
    std::unique_ptr<I2cDevice> mI2cDevice;
    AnalogOutput mAnalogOutput;
    int mOldValue = 99999;
};
