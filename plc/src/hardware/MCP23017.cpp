/*
 * Maps sixteen digital points to the two 8-bit ports of an I/O expander. Points 0 to 7 are bits of
 * port A, 8 to 15 of port B, so dio[10] is bit 2 of B. Read passes bring directions and input
 * levels in, write passes send directions and states out.
 */
#include "plc/src/hardware/MCP23017.h"

MCP23017::MCP23017(I2cBus* aI2cBus, unsigned char aDevAddr)
    : HardwareStateMachine("MCP23017@" + I2cDevice::IntToHex(aDevAddr)),
      mI2cDevice(std::make_unique<I2cDevice>(aI2cBus, aDevAddr)) {
    for (int i = 0; i < 16; ++i) {
        // Held by pointer, so a point keeps its address while the vector grows.
        mIos.push_back(std::make_unique<DigitalIO>("dio[" + std::to_string(i) + "]", this));
        AddGroup(mIos.back().get());
    }
}

MCP23017::~MCP23017() = default;

void MCP23017::readDir() {
    const uint8_t a = mI2cDevice->ReadRegisterByte(ADDR_IODIRA);
    const uint8_t b = mI2cDevice->ReadRegisterByte(ADDR_IODIRB);
    for (int i = 0; i < 8; ++i) {
        mIos[i]->SetDirection(((a >> i) & 1) ? INPUT : OUTPUT);
        mIos[8 + i]->SetDirection(((b >> i) & 1) ? INPUT : OUTPUT);
    }
}

void MCP23017::readValues() {
    const uint8_t a = mI2cDevice->ReadRegisterByte(ADDR_GPIOA);
    const uint8_t b = mI2cDevice->ReadRegisterByte(ADDR_GPIOB);
    for (int i = 0; i < 8; ++i) {
        // Outputs are skipped, so a read does not replace the state a driver has asked for.
        if (mIos[i]->IsAnInput()) mIos[i]->Hardware_SetState((a >> i) & 1);
        if (mIos[8 + i]->IsAnInput()) mIos[8 + i]->Hardware_SetState((b >> i) & 1);
    }
}

void MCP23017::writeDir() {
    uint8_t a = 0, b = 0;
    for (int i = 0; i < 8; ++i) {
        // A 1 bit means input: with points 0 and 3 as inputs, port A gets 0x09.
        if (mIos[i]->IsAnInput()) a = static_cast<uint8_t>(a | (1u << i));
        if (mIos[8 + i]->IsAnInput()) b = static_cast<uint8_t>(b | (1u << i));
    }
    mI2cDevice->WriteRegisterByte(ADDR_IODIRA, a);
    mI2cDevice->WriteRegisterByte(ADDR_IODIRB, b);
}

void MCP23017::writeValues() {
    uint8_t a = 0, b = 0;
    for (int i = 0; i < 8; ++i) {
        if (mIos[i]->Hardware_GetState()) a = static_cast<uint8_t>(a | (1u << i));
        if (mIos[8 + i]->Hardware_GetState()) b = static_cast<uint8_t>(b | (1u << i));
    }
    mI2cDevice->WriteRegisterByte(ADDR_GPIOA, a);
    mI2cDevice->WriteRegisterByte(ADDR_GPIOB, b);
}

void MCP23017::ExecuteHardwareInit() {
    // Directions come first, because readValues uses them to pick the inputs.
    readDir();
    readValues();
}

void MCP23017::ExecuteHardwareRead() {
    readDir();
    readValues();
}

void MCP23017::ExecuteHardwareWrite() {
    writeDir();
    writeValues();
}
