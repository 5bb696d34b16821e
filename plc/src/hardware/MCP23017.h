/*
 * Declares a driver that presents the pins of a two-port I2C expander as DigitalIO points. The
 * state machine base drives it through the init, read and write hooks, and the private helpers
 * split the register traffic into directions and values.
 */
#pragma once

#include "plc/src/i2c/I2cDevice.h"
#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/HardwareStateMachine.h"

#include <memory>
#include <vector>

// 16-bit expander with ports A (points 0..7) and B (points 8..15); the chip's
// direction registers lead the points' directions.
class MCP23017 : public HardwareStateMachine {
public:
    // These addresses hold for the chip's paired register layout (IOCON.BANK = 0), where each A
    // register is followed by its B twin.
    static constexpr uint8_t ADDR_IODIRA = 0x00;
    static constexpr uint8_t ADDR_IODIRB = 0x01;
    static constexpr uint8_t ADDR_GPIOA = 0x12;
    static constexpr uint8_t ADDR_GPIOB = 0x13;

    MCP23017(I2cBus* aI2cBus, unsigned char aDevAddr);
    ~MCP23017() override;

    void ExecuteHardwareInit() override;
    void ExecuteHardwareRead() override;
    void ExecuteHardwareWrite() override;

    // An index outside the vector, negative ones included, throws std::out_of_range. The pointer
    // is borrowed and dies with this object.
    DigitalIO* GetDigitalIO(int aIndex) { return mIos.at(aIndex).get(); }

private:
    void readDir();
    void readValues();
    void writeDir();
    void writeValues();

    std::unique_ptr<I2cDevice> mI2cDevice;
    std::vector<std::unique_ptr<DigitalIO>> mIos;
};
