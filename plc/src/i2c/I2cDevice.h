/*
 * Ties one address to one bus pointer, so that a chip driver built on it never has to pass either
 * along with a transfer.
 */
#pragma once

#include "plc/src/i2c/I2cBus.h"

#include <cstdint>
#include <string>

// One chip on the bus: forwards every transfer with its own address.
// The bus is borrowed.
class I2cDevice {
public:
    I2cDevice(I2cBus* aI2cBus, unsigned char aDevAddr);
    I2cDevice(const I2cDevice&) = delete;
    I2cDevice& operator=(const I2cDevice&) = delete;
    virtual ~I2cDevice();

    void Init();
    int GetAddr() const;
    std::string Read(uint8_t aSize);
    void Read(unsigned char* aBuffer, size_t aSize);
    void Write(const std::string& aBuffer);
    void Write(const unsigned char* aBuffer, size_t aSize);
    uint8_t ReadRegisterByte(uint8_t aRegAddr);
    void WriteRegisterByte(uint8_t aRegAddr, uint8_t aValue);
    uint16_t ReadRegisterWord(uint8_t aRegAddr);
    void WriteRegisterWord(uint8_t aRegAddr, uint16_t aValue);

    static std::string IntToHex(unsigned char aValue);

private:
    uint8_t mDevAddr;
    // Not deleted by the destructor; it has to stay valid for as long as transfers are made
    // through this object.
    I2cBus* mI2cBus;
};
