#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The operating-system side of the I2C bus: the calls the bus makes on the
// I2C character device. The Linux implementation goes to the kernel through
// i2c-dev and libi2c; the simulator (I2cSimulator) answers with chip models.
// Results follow the system calls: -1 (or a negative value) with errno set on
// failure.
class I2cDeviceAccess {
public:
    // SMBus transaction sizes as the kernel numbers them.
    enum SmbusSize : int { SMBUS_BYTE_DATA = 2, SMBUS_WORD_DATA = 3 };

    I2cDeviceAccess() = default;
    I2cDeviceAccess(const I2cDeviceAccess&) = delete;
    I2cDeviceAccess& operator=(const I2cDeviceAccess&) = delete;
    virtual ~I2cDeviceAccess() = default;

    virtual int Open(const std::string& aPath) = 0;
    virtual void Close(int aFd) = 0;
    // Selects the slave address for the following transfers (ioctl I2C_SLAVE).
    virtual int SelectSlave(int aFd, unsigned aDevAddr) = 0;
    virtual long Read(int aFd, uint8_t* aBuffer, size_t aSize) = 0;
    virtual long Write(int aFd, const uint8_t* aBuffer, size_t aSize) = 0;
    // One SMBus transaction; aData carries the byte (low 8 bits) or the word
    // in and out. Returns 0 on success.
    virtual int SmbusAccess(int aFd, bool aRead, uint8_t aCommand, SmbusSize aSize, uint16_t& aData) = 0;
};

// The real device: open(2), ioctl(2), read(2), write(2) and libi2c.
class LinuxI2cDeviceAccess : public I2cDeviceAccess {
public:
    int Open(const std::string& aPath) override;
    void Close(int aFd) override;
    int SelectSlave(int aFd, unsigned aDevAddr) override;
    long Read(int aFd, uint8_t* aBuffer, size_t aSize) override;
    long Write(int aFd, const uint8_t* aBuffer, size_t aSize) override;
    int SmbusAccess(int aFd, bool aRead, uint8_t aCommand, SmbusSize aSize, uint16_t& aData) override;
};
