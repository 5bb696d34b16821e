/*
 * Defines the abstract bus that chip drivers talk to, with raw transfers, register access by byte
 * or word, and an address scan. Each transfer names its device address, so one bus object can
 * serve many chips.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The board's I2C bus as the chip drivers see it. Every failure is thrown as
// an I2cException; nothing here retries or logs.
class I2cBus {
public:
    I2cBus() = default;
    // Copying is barred because an implementation may own the open bus handle, which two objects
    // must not both close.
    I2cBus(const I2cBus&) = delete;
    I2cBus& operator=(const I2cBus&) = delete;
    // Virtual, so deleting through an I2cBus pointer also runs the implementation's cleanup.
    virtual ~I2cBus() = default;

    virtual void Connect() = 0;
    virtual bool IsConnected() = 0;
    virtual std::string Read(unsigned char aDevAddr, uint8_t size) = 0;
    virtual void Read(unsigned char aDevAddr, unsigned char* aBuffer, size_t aSize) = 0;
    virtual void Write(unsigned char aDevAddr, const std::string& aBuffer) = 0;
    virtual void Write(unsigned char aDevAddr, const unsigned char* aBuffer, size_t aSize) = 0;
    virtual uint8_t ReadRegisterByte(unsigned char aDevAddr, uint8_t aRegAddr) = 0;
    virtual void WriteRegisterByte(unsigned char aDevAddr, uint8_t aRegAddr, uint8_t aValue) = 0;
    virtual uint16_t ReadRegisterWord(unsigned char aDevAddr, uint8_t aRegAddr) = 0;
    virtual void WriteRegisterWord(unsigned char aDevAddr, uint8_t aRegAddr, uint16_t aValue) = 0;
    virtual std::vector<unsigned char> ScanBus(unsigned char aStarAddr, unsigned char aEndAddr) = 0;
};
