#pragma once

#include "plc/src/i2c/I2cDevice.h"
#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/HardwareStateMachine.h"

#include <memory>
#include <vector>

// 16-bit quasi-bidirectional expander: two raw bytes, points 0..7 in the
// first, 8..15 in the second. Inputs are written as 1 (weak pull-up).
class PCF8575 : public HardwareStateMachine {
public:
    PCF8575(I2cBus* aI2cBus, unsigned char aDevAddr);
    ~PCF8575() override;

    void ExecuteHardwareInit() override;
    void ExecuteHardwareRead() override;
    void ExecuteHardwareWrite() override;

    DigitalIO* GetDigitalIO(int aIndex) { return mIos.at(aIndex).get(); }

private:
    std::unique_ptr<I2cDevice> mI2cDevice;
    std::vector<std::unique_ptr<DigitalIO>> mIos;
};
