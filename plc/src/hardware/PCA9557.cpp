/*
 * Maps the eight pins of an I2C expander to DigitalIO points. Init sets polarity, directions and
 * outputs; after that, read passes refresh the input points, and write passes send the output
 * byte, preceded by the direction byte when it has changed.
 */
#include "plc/src/hardware/PCA9557.h"

PCA9557::PCA9557(I2cBus* aI2cBus, unsigned char aDevAddr)
    : HardwareStateMachine("PCA9557@" + I2cDevice::IntToHex(aDevAddr)),
      mI2cDevice(std::make_unique<I2cDevice>(aI2cBus, aDevAddr)) {
    for (int i = 0; i < 8; ++i) {
        mIos.push_back(std::make_unique<DigitalIO>("dio[" + std::to_string(i) + "]", this));
        AddGroup(mIos.back().get());
    }
}

PCA9557::~PCA9557() = default;

// A set bit marks an input: with only points 0 and 3 as inputs the byte is 0x09.
uint8_t PCA9557::GetDirByte() {
    uint8_t dir = 0;
    for (int i = 0; i < 8; ++i)
        if (mIos[i]->IsAnInput()) dir = static_cast<uint8_t>(dir | (1u << i));
    return dir;
}

void PCA9557::writeDir(uint8_t aDirByte) { mI2cDevice->WriteRegisterByte(ADDR_CONFIGURATION_REGISTER, aDirByte); }

// Output points are left alone, so reading the port cannot overwrite a commanded state.
void PCA9557::readValues() {
    const uint8_t inputs = mI2cDevice->ReadRegisterByte(ADDR_INPUT_PORT_REGISTER);
    for (int i = 0; i < 8; ++i)
        if (mIos[i]->IsAnInput()) mIos[i]->Hardware_SetState((inputs >> i) & 1);
}

// The whole byte is rebuilt on each call; bits of points that are not outputs go out as 0.
void PCA9557::writeValues() {
    uint8_t outputs = 0;
    for (int i = 0; i < 8; ++i)
        if (mIos[i]->IsAnOutput() && mIos[i]->Hardware_GetState()) outputs = static_cast<uint8_t>(outputs | (1u << i));
    mI2cDevice->WriteRegisterByte(ADDR_OUTPUT_PORT_REGISTER, outputs);
}

void PCA9557::ExecuteHardwareInit() {
    mI2cDevice->Init();
    // Turns inversion off for all eight pins, so a high pin reads as 1.
    mI2cDevice->WriteRegisterByte(ADDR_POLARITY_INVERSION_REGISTER, 0x00);
    writeDir(GetDirByte());
    writeValues();
}

void PCA9557::ExecuteHardwareRead() { readValues(); }

void PCA9557::ExecuteHardwareWrite() {
    const uint8_t dir = GetDirByte();
    if (dir != mOldDirByte) {
        mOldDirByte = dir;
        writeDir(dir);
    }
    writeValues();
}
