/*
 * Runs a fan controller over I2C in three steps: init configures the chip and requests speed 0,
 * read fetches tachometer and status into published values, and write sends the requested duty
 * cycle.
 */
#include "plc/src/hardware/AMC6821.h"

#include <cstdio>

AMC6821::AMC6821(I2cBus* aI2cBus, unsigned char aDevAddr)
    : HardwareStateMachine("AMC6821@" + I2cDevice::IntToHex(aDevAddr)),
      mI2cDevice(std::make_unique<I2cDevice>(aI2cBus, aDevAddr)),
      mSpeedRequested("speedRequested", 0, 0, 255, GetStateMachineName() + "/speedRequested"),
      mSpeedMonitorRpm("speedMonitorRPM", 0),
      mStatusReg1("statusReg1", ""),
      mStatusReg2("statusReg2", "") {
    mSpeedRequested.ListenToRemoteChanges(true);
    AddValue(mSpeedRequested);
    AddValue(mSpeedMonitorRpm);
    AddValue(mStatusReg1);
    AddValue(mStatusReg2);
}

AMC6821::~AMC6821() = default;

// Changes single bits and keeps the others. Clearing comes before setting, so a bit in both masks
// ends up set: 0x42 with set 0x05 and clear 0x02 becomes 0x45.
void AMC6821::Modify(uint8_t aRegister, uint8_t aSet, uint8_t aClear) {
    const uint8_t value = mI2cDevice->ReadRegisterByte(aRegister);
    mI2cDevice->WriteRegisterByte(aRegister, static_cast<uint8_t>((value & ~aClear) | aSet));
}

void AMC6821::ExecuteHardwareInit() {
    mI2cDevice->Init();
    mI2cDevice->WriteRegisterByte(ADDR_FAN_CHARACTERISTICS, 0x98);
    Modify(ADDR_CONF_REG3, 0x00, 0x80);
    Modify(ADDR_CONF_REG4, 0x80, 0x00);
    Modify(ADDR_CONF_REG2, 0x05, 0x02);
    Modify(ADDR_CONF_REG1, 0x09, 0x60);
    mI2cDevice->WriteRegisterByte(ADDR_FAN_DCY, 0);
    // The request must match the zero duty just written, or the next write pass would start the
    // fan again.
    mSpeedRequested.Set(0);
}

void AMC6821::ExecuteHardwareRead() {
    const int low = mI2cDevice->ReadRegisterByte(ADDR_TACH_DATA_LOW);
    const int high = mI2cDevice->ReadRegisterByte(ADDR_TACH_DATA_HIGH);
    // Example: low 184 and high 11 give 3000, which is shown as 2000 rpm.
    const int tach = low + 256 * high;
    // A stopped fan reads 0 periods; show 0 rpm rather than divide by zero.
    mSpeedMonitorRpm.Set(tach == 0 ? 0 : static_cast<int>(6000000.0 / tach));
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", mI2cDevice->ReadRegisterByte(ADDR_STATUS_REG1));
    mStatusReg1.Set(text);
    std::snprintf(text, sizeof text, "0x%02x", mI2cDevice->ReadRegisterByte(ADDR_STATUS_REG2));
    mStatusReg2.Set(text);
}

void AMC6821::ExecuteHardwareWrite() {
    const int speed = mSpeedRequested.Get();
    mI2cDevice->WriteRegisterByte(ADDR_FAN_DCY, static_cast<uint8_t>(speed & 0xFF));
    // Bit 0 follows the request: set for a speed above 0, cleared at 0.
    Modify(ADDR_CONF_REG2, static_cast<uint8_t>(0x06 | (speed > 0 ? 0x01 : 0x00)), speed > 0 ? 0x00 : 0x01);
}
