/*
 * Declares a fan controller whose methods talk to callers through stored values. Setters change
 * the requested speed and getters return what the last read pass stored, so neither touches the
 * I2C bus. The hardware passes carry the values to and from the chip.
 */
#pragma once

#include "plc/src/data/RangedValue.h"
#include "plc/src/i2c/I2cDevice.h"
#include "plc/src/stateMachine/HardwareStateMachine.h"

#include <memory>

// Fan controller: duty cycle out, tachometer and status in.
class AMC6821 : public HardwareStateMachine {
public:
    static constexpr uint8_t ADDR_CONF_REG1 = 0x00;
    static constexpr uint8_t ADDR_CONF_REG2 = 0x01;
    static constexpr uint8_t ADDR_STATUS_REG1 = 0x02;
    static constexpr uint8_t ADDR_STATUS_REG2 = 0x03;
    static constexpr uint8_t ADDR_CONF_REG4 = 0x04;
    static constexpr uint8_t ADDR_TACH_DATA_LOW = 0x08;
    static constexpr uint8_t ADDR_TACH_DATA_HIGH = 0x09;
    static constexpr uint8_t ADDR_FAN_CHARACTERISTICS = 0x20;
    static constexpr uint8_t ADDR_FAN_DCY = 0x22;
    static constexpr uint8_t ADDR_CONF_REG3 = 0x3F;

    AMC6821(I2cBus* aI2cBus, unsigned char aDevAddr);
    ~AMC6821() override;

    void ExecuteHardwareInit() override;
    void ExecuteHardwareRead() override;
    void ExecuteHardwareWrite() override;

    // Full duty or none; this replaces a speed a peer has set, and reaches the chip with the next
    // write pass.
    void SetFanEnabled(bool aOn) { mSpeedRequested.Set(aOn ? 255 : 0); }
    void SetFanDisabled() { mSpeedRequested.Set(0); }
    int GetSpeedMonitorRpm() { return mSpeedMonitorRpm.Get(); }
    std::string GetStatusReg1() { return mStatusReg1.Get(); }
    std::string GetStatusReg2() { return mStatusReg2.Get(); }

private:
    void Modify(uint8_t aRegister, uint8_t aSet, uint8_t aClear);

    std::unique_ptr<I2cDevice> mI2cDevice;
    // Duty cycle as the register's raw byte, 0 to 255, not percent.
    RangedInteger mSpeedRequested;
    DataValueInteger mSpeedMonitorRpm;
    // Register contents as hex text such as "0x05"; empty until the first read.
    DataValueString mStatusReg1;
    DataValueString mStatusReg2;
};
