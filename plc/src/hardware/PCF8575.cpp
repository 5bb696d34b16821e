/*
 * Exchanges sixteen points with an expander that has no registers, only two raw bytes each way.
 * Direction therefore travels inside the output data, and a point turned into an input can be
 * sensed only after the next write.
 */
#include "plc/src/hardware/PCF8575.h"

PCF8575::PCF8575(I2cBus* aI2cBus, unsigned char aDevAddr)
    : HardwareStateMachine("PCF8575@" + I2cDevice::IntToHex(aDevAddr)),
      mI2cDevice(std::make_unique<I2cDevice>(aI2cBus, aDevAddr)) {
    for (int i = 0; i < 16; ++i) {
        mIos.push_back(std::make_unique<DigitalIO>("dio[" + INT_TO_STR(i) + "]", this));
        AddGroup(mIos.back().get());
    }
}

PCF8575::~PCF8575() = default;

void PCF8575::ExecuteHardwareInit() {
    mI2cDevice->Init();
    // Releases the input pins before the first read.
    ExecuteHardwareWrite();
}

void PCF8575::ExecuteHardwareRead() {
    unsigned char port[2] = {0, 0};
    mI2cDevice->Read(port, 2);
    const unsigned pins = port[0] | (port[1] << 8);
    for (int i = 0; i < 16; ++i)
        if (mIos[i]->IsAnInput()) mIos[i]->Hardware_SetState((pins >> i) & 1);
}

void PCF8575::ExecuteHardwareWrite() {
    unsigned pins = 0;
    // With point 0 as an input and only output 9 on, pins is 0x0201 and the bytes are 0x01, 0x02.
    for (int i = 0; i < 16; ++i)
        if (mIos[i]->IsAnInput() || mIos[i]->Hardware_GetState()) pins |= 1u << i;
    const unsigned char port[2] = {static_cast<unsigned char>(pins & 0xFF), static_cast<unsigned char>(pins >> 8)};
    mI2cDevice->Write(port, 2);
}
