/*
 * Maps each operation to one Linux system call or one libi2c call and keeps no state of its own.
 * The kernel remembers the slave address per descriptor, so SelectSlave has to succeed before a
 * transfer on that descriptor.
 */
#include "plc/src/i2c/I2cDeviceAccess.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <i2c/smbus.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
}

int LinuxI2cDeviceAccess::Open(const std::string& aPath) { return ::open(aPath.c_str(), O_RDWR); }

void LinuxI2cDeviceAccess::Close(int aFd) {
    // A failed Open yields -1, which can be passed here without reaching the kernel.
    if (aFd >= 0) ::close(aFd);
}

int LinuxI2cDeviceAccess::SelectSlave(int aFd, unsigned aDevAddr) {
    return ::ioctl(aFd, I2C_SLAVE, static_cast<unsigned long>(aDevAddr));
}

long LinuxI2cDeviceAccess::Read(int aFd, uint8_t* aBuffer, size_t aSize) { return ::read(aFd, aBuffer, aSize); }

long LinuxI2cDeviceAccess::Write(int aFd, const uint8_t* aBuffer, size_t aSize) {
    return ::write(aFd, aBuffer, aSize);
}

int LinuxI2cDeviceAccess::SmbusAccess(int aFd, bool aRead, uint8_t aCommand, SmbusSize aSize, uint16_t& aData) {
    i2c_smbus_data data{};
    if (aSize == SMBUS_WORD_DATA) {
        data.word = aData;
    } else {
        data.byte = static_cast<uint8_t>(aData);
    }
    const int rc = i2c_smbus_access(aFd, aRead ? I2C_SMBUS_READ : I2C_SMBUS_WRITE, aCommand,
                                    aSize == SMBUS_WORD_DATA ? I2C_SMBUS_WORD_DATA : I2C_SMBUS_BYTE_DATA, &data);
    // A write or a failed read leaves aData as it was; a byte read clears its high 8 bits.
    if (rc == 0 && aRead) aData = aSize == SMBUS_WORD_DATA ? data.word : data.byte;
    return rc;
}
