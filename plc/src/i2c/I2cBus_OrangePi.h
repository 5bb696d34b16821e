/*
 * Declares the Linux implementation of the bus, which owns one descriptor and the access object
 * that performs the system calls. Replacing that object changes where the transfers go without
 * touching the chip drivers.
 */
#pragma once

#include "plc/src/i2c/I2cBus.h"
#include "plc/src/i2c/I2cDeviceAccess.h"

#include <memory>
#include <string>

// The Linux I2C bus on the I2C character device (e.g. "/dev/i2c-gpio").
// The device access defaults to the kernel; the daemon's simulation hands in
// an I2cSimulator instead.
class I2cBus_OrangePi : public I2cBus {
public:
    // Takes ownership of aAccess; the path is only stored until Connect uses it.
    explicit I2cBus_OrangePi(std::string aI2cPath, std::unique_ptr<I2cDeviceAccess> aAccess = nullptr);
    ~I2cBus_OrangePi() override;

    void Connect() override;
    bool IsConnected() override;
    std::string Read(unsigned char aDevAddr, uint8_t size) override;
    void Read(unsigned char aDevAddr, unsigned char* aBuffer, size_t aSize) override;
    void Write(unsigned char aDevAddr, const std::string& aBuffer) override;
    void Write(unsigned char aDevAddr, const unsigned char* aBuffer, size_t aSize) override;
    uint8_t ReadRegisterByte(unsigned char aDevAddr, uint8_t aRegAddr) override;
    void WriteRegisterByte(unsigned char aDevAddr, uint8_t aRegAddr, uint8_t aValue) override;
    uint16_t ReadRegisterWord(unsigned char aDevAddr, uint8_t aRegAddr) override;
    void WriteRegisterWord(unsigned char aDevAddr, uint8_t aRegAddr, uint16_t aValue) override;
    std::vector<unsigned char> ScanBus(unsigned char aStarAddr, unsigned char aEndAddr) override;

    static std::string IntToHex(unsigned char aValue);
    // The reference is valid only as long as this bus object lives.
    I2cDeviceAccess& GetDeviceAccess() { return *mAccess; }

private:
    // Must precede each transfer; throws if the bus is closed or the address is refused.
    void SelectDevice(unsigned int aDevAddr);
    void DropDescriptor();

    std::string mI2cPath;
    // Negative means closed, which is what IsConnected tests.
    int mFd = -1;
    std::unique_ptr<I2cDeviceAccess> mAccess;
};
