/*
 * Declares a driver for an eight-point expander whose pin directions follow the DigitalIO points
 * at run time.
 */
#pragma once

#include "plc/src/i2c/I2cDevice.h"
#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/HardwareStateMachine.h"

#include <memory>
#include <vector>

// 8-bit I/O expander with polarity register; point i is bit i.
class PCA9557 : public HardwareStateMachine {
public:
    static constexpr uint8_t ADDR_INPUT_PORT_REGISTER = 0;
    static constexpr uint8_t ADDR_OUTPUT_PORT_REGISTER = 1;
    static constexpr uint8_t ADDR_POLARITY_INVERSION_REGISTER = 2;
    static constexpr uint8_t ADDR_CONFIGURATION_REGISTER = 3;

    PCA9557(I2cBus* aI2cBus, unsigned char aDevAddr);
    ~PCA9557() override;

    void ExecuteHardwareInit() override;
    void ExecuteHardwareRead() override;
    void ExecuteHardwareWrite() override;

    // Valid for 0 to 7; any other index throws std::out_of_range. The caller must not delete the
    // point.
    DigitalIO* GetDigitalIO(int aIndex) { return mIos.at(aIndex).get(); }

private:
    uint8_t GetDirByte();
    void writeDir(uint8_t aDirByte);
    void readValues();
    void writeValues();

    std::unique_ptr<I2cDevice> mI2cDevice;
    std::vector<std::unique_ptr<DigitalIO>> mIos;
    // Direction byte the write hook compares with, so that an unchanged direction costs no bus
    // transfer.
    unsigned long mOldDirByte = 0;
};
