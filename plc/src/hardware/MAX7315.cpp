/*
 * Writes one PWM value to the chip's master intensity register on each write pass, changed or not.
 */
#include "plc/src/hardware/MAX7315.h"

MAX7315::MAX7315(I2cBus* aI2cBus, unsigned char aDevAddr)
    : HardwareStateMachine("MAX7315@" + I2cDevice::IntToHex(aDevAddr)),
      mI2cDevice(std::make_unique<I2cDevice>(aI2cBus, aDevAddr)),
      mPwmOutput("pwmOutput", this, 32000, 32000, 32000) {
    AddGroup(&mPwmOutput);
}

MAX7315::~MAX7315() = default;

void MAX7315::ExecuteHardwareInit() {
    mPwmOutput.SetMinValue(16);
    mPwmOutput.SetMaxValue(255);
}

uint8_t MAX7315::GetAdjustedIntensity() {
    const int value = mPwmOutput.GetValue();
    // The bottom of the range, 16, is sent as 0; other values pass unchanged, so 17 stays 17.
    return value == 16 ? 0 : static_cast<uint8_t>(value);
}

void MAX7315::ExecuteHardwareWrite() { mI2cDevice->WriteRegisterByte(ADDR_MASTER_O8_INTENSITY, GetAdjustedIntensity()); }
