/*
 * Passes each transfer straight to the shared bus object, adding the device address stored at
 * construction. Nothing is cached or checked on the way, so a result or a failure is whatever the
 * bus call gives.
 */
#include "plc/src/i2c/I2cDevice.h"

#include <cstdio>

I2cDevice::I2cDevice(I2cBus* aI2cBus, unsigned char aDevAddr) : mDevAddr(aDevAddr), mI2cBus(aI2cBus) {}

I2cDevice::~I2cDevice() {
    mDevAddr = 0;
    mI2cBus = nullptr;
}

// Connects the bus itself rather than this one chip, so devices that share a bus all end in the
// same Connect call.
void I2cDevice::Init() { mI2cBus->Connect(); }

int I2cDevice::GetAddr() const { return mDevAddr; }

std::string I2cDevice::Read(uint8_t aSize) { return mI2cBus->Read(mDevAddr, aSize); }

void I2cDevice::Read(unsigned char* aBuffer, size_t aSize) { mI2cBus->Read(mDevAddr, aBuffer, aSize); }

void I2cDevice::Write(const std::string& aBuffer) { mI2cBus->Write(mDevAddr, aBuffer); }

void I2cDevice::Write(const unsigned char* aBuffer, size_t aSize) { mI2cBus->Write(mDevAddr, aBuffer, aSize); }

uint8_t I2cDevice::ReadRegisterByte(uint8_t aRegAddr) { return mI2cBus->ReadRegisterByte(mDevAddr, aRegAddr); }

void I2cDevice::WriteRegisterByte(uint8_t aRegAddr, uint8_t aValue) {
    mI2cBus->WriteRegisterByte(mDevAddr, aRegAddr, aValue);
}

uint16_t I2cDevice::ReadRegisterWord(uint8_t aRegAddr) { return mI2cBus->ReadRegisterWord(mDevAddr, aRegAddr); }

void I2cDevice::WriteRegisterWord(uint8_t aRegAddr, uint16_t aValue) {
    mI2cBus->WriteRegisterWord(mDevAddr, aRegAddr, aValue);
}

std::string I2cDevice::IntToHex(unsigned char aValue) {
    char text[8];
    // The width of 2 pads small values: 10 becomes "0x0a", four characters and the terminator,
    // which fits in text.
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(aValue));
    return text;
}
