/*
 * Sends one analog output to a 12-bit DAC over I2C, skipping the bus when the value has not
 * changed.
 */
#include "plc/src/hardware/DAC121C081.h"

DAC121C081::DAC121C081(I2cBus* aI2cBus, unsigned char aDevAddr)
    : HardwareStateMachine("DAC121C081@" + I2cDevice::IntToHex(aDevAddr)),
      mI2cDevice(std::make_unique<I2cDevice>(aI2cBus, aDevAddr)),
      mAnalogOutput("analogOutput", this) {
    AddGroup(&mAnalogOutput);
}

DAC121C081::~DAC121C081() = default;

void DAC121C081::ExecuteHardwareInit() {
    mI2cDevice->Init();
    mAnalogOutput.SetMaxValue(4095);
}

void DAC121C081::ExecuteHardwareWrite() {
    // The old value starts at 99999, beyond the maximum of 4095, so the first pass writes.
    // Example: 2748 (0xABC) goes out as 0x0A, 0xBC.
    const int value = mAnalogOutput.Hardware_GetValue();
    if (value == mOldValue) return;
    // Normal operation (power-down bits 0), data bits 11..8 then 7..0.
    const unsigned char frame[2] = {static_cast<unsigned char>((value >> 8) & 0x0F),
                                    static_cast<unsigned char>(value & 0xFF)};
    mI2cDevice->Write(frame, 2);
    mOldValue = value;
}
