/*
 * Carries out bus transfers through a replaceable I2cDeviceAccess and turns its failure codes into
 * I2cException. Connect must succeed first; each transfer then selects the slave address on the
 * shared descriptor and moves the data. A failed selection closes the descriptor, after which
 * transfers throw until Connect is called again, while a failed transfer leaves it open. Selection
 * and transfer are separate steps on one descriptor, so calls from several threads must be
 * serialised by the caller.
 */
#include "plc/src/i2c/I2cBus_OrangePi.h"

#include "plc/src/i2c/I2cException.h"

#include <syslog.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
constexpr size_t MAX_STRING_READ = 32;
}

// A null access falls back to the Linux kernel device. Nothing is opened until Connect.
I2cBus_OrangePi::I2cBus_OrangePi(std::string aI2cPath, std::unique_ptr<I2cDeviceAccess> aAccess)
    : mI2cPath(std::move(aI2cPath)), mAccess(aAccess ? std::move(aAccess) : std::make_unique<LinuxI2cDeviceAccess>()) {}

// The descriptor is closed here while mAccess still exists; members are destroyed only after this
// body.
I2cBus_OrangePi::~I2cBus_OrangePi() {
    DropDescriptor();
    mI2cPath.clear();
}

void I2cBus_OrangePi::DropDescriptor() {
    // The descriptor is released whenever the bus forgets it, so a later
    // Connect does not leak the one it replaces.
    if (mFd >= 0) mAccess->Close(mFd);
    mFd = -1;
}

std::string I2cBus_OrangePi::IntToHex(unsigned char aValue) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(aValue));
    return text;
}

void I2cBus_OrangePi::Connect() {
    if (IsConnected()) return;
    std::printf("Opening I2c bus\n");
    std::fflush(stdout);
    // Cleared so that the code in the message cannot be left over from an earlier call.
    errno = 0;
    mFd = mAccess->Open(mI2cPath);
    if (mFd < 0) {
        // Saved at once, because the printing below may change errno.
        const int err = errno;
        mFd = -1;
        std::printf("Error\n");
        std::fflush(stdout);
        throw I2cException("Unable to open the i2c bus: " + mI2cPath + " return code = " + std::to_string(err));
    }
    std::printf("Done\n");
    std::fflush(stdout);
}

bool I2cBus_OrangePi::IsConnected() { return mFd >= 0; }

// The selected address stays with the descriptor, so it is set again before each transfer rather
// than assumed from the last one.
void I2cBus_OrangePi::SelectDevice(unsigned int aDevAddr) {
    if (!IsConnected()) throw I2cException("I2C bus not opened.");
    if (mAccess->SelectSlave(mFd, aDevAddr) < 0) {
        DropDescriptor();
        throw I2cException("Unable to select the device id#" + IntToHex(static_cast<unsigned char>(aDevAddr)));
    }
}

std::string I2cBus_OrangePi::Read(unsigned char aDevAddr, uint8_t size) {
    SelectDevice(aDevAddr);
    // Guards the fixed buffer: 32 bytes are accepted, 33 throw. A size of 0 passes and returns an
    // empty string, which ScanBus uses as a probe.
    if (size > MAX_STRING_READ) throw I2cException("Reading too many bytes");
    unsigned char buffer[MAX_STRING_READ] = {};
    if (mAccess->Read(mFd, buffer, size) != static_cast<long>(size))
        throw I2cException("Unable to read from the device");
    return std::string(reinterpret_cast<const char*>(buffer), size);
}

void I2cBus_OrangePi::Read(unsigned char aDevAddr, unsigned char* aBuffer, size_t aSize) {
    SelectDevice(aDevAddr);
    // A short read counts as a failure, though aBuffer may already hold some bytes by then.
    if (mAccess->Read(mFd, aBuffer, aSize) != static_cast<long>(aSize))
        throw I2cException("Unable to read from the device");
}

void I2cBus_OrangePi::Write(unsigned char aDevAddr, const std::string& aBuffer) {
    SelectDevice(aDevAddr);
    if (mAccess->Write(mFd, reinterpret_cast<const uint8_t*>(aBuffer.data()), aBuffer.size()) !=
        static_cast<long>(aBuffer.size()))
        throw I2cException("Unable to write to the device");
}

void I2cBus_OrangePi::Write(unsigned char aDevAddr, const unsigned char* aBuffer, size_t aSize) {
    // The measured time covers both the selection and the write.
    const auto start = std::chrono::steady_clock::now();
    SelectDevice(aDevAddr);
    const long written = mAccess->Write(mFd, aBuffer, aSize);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (written != static_cast<long>(aSize)) {
        std::printf("ERROR to write on device 0x%02X duration: %f ms\n", static_cast<unsigned>(aDevAddr), ms);
        std::fflush(stdout);
        throw I2cException("Unable to write to the device");
    }
    // Successful writes are printed for this one address only; failures are printed for any
    // address.
    if (aDevAddr == 0x0E) {
        std::printf("Wrote to device 0x%02X duration: %f ms\n", static_cast<unsigned>(aDevAddr), ms);
        std::fflush(stdout);
    }
}

uint8_t I2cBus_OrangePi::ReadRegisterByte(unsigned char aDevAddr, uint8_t aRegAddr) {
    SelectDevice(aDevAddr);
    uint16_t data = 0;
    // The flag true asks for a read, and data receives the result; a register byte arrives in its
    // low eight bits.
    if (mAccess->SmbusAccess(mFd, true, aRegAddr, I2cDeviceAccess::SMBUS_BYTE_DATA, data) != 0)
        throw I2cException("Unable to read a register byte.");
    return static_cast<uint8_t>(data & 0xFF);
}

void I2cBus_OrangePi::WriteRegisterByte(unsigned char aDevAddr, uint8_t aRegAddr, uint8_t aValue) {
    SelectDevice(aDevAddr);
    uint16_t data = aValue;
    if (mAccess->SmbusAccess(mFd, false, aRegAddr, I2cDeviceAccess::SMBUS_BYTE_DATA, data) != 0)
        throw I2cException("Unable to write a byte to a i2c register.");
}

// SMBus transfers the low byte of a word first, so for a chip that sends its high byte first the
// caller has to swap the result.
uint16_t I2cBus_OrangePi::ReadRegisterWord(unsigned char aDevAddr, uint8_t aRegAddr) {
    SelectDevice(aDevAddr);
    uint16_t data = 0;
    if (mAccess->SmbusAccess(mFd, true, aRegAddr, I2cDeviceAccess::SMBUS_WORD_DATA, data) != 0)
        throw I2cException("Unable to read a register word.");
    return data;
}

void I2cBus_OrangePi::WriteRegisterWord(unsigned char aDevAddr, uint8_t aRegAddr, uint16_t aValue) {
    SelectDevice(aDevAddr);
    uint16_t data = aValue;
    if (mAccess->SmbusAccess(mFd, false, aRegAddr, I2cDeviceAccess::SMBUS_WORD_DATA, data) != 0)
        throw I2cException("Unable to write a word to a i2c register.");
}

// Probes each address with an empty read, then with an empty write if the read failed. Both ends
// are included, and a start above the end gives an empty list. Probe failures are swallowed, so a
// bus that is not open also yields an empty list instead of an exception.
std::vector<unsigned char> I2cBus_OrangePi::ScanBus(unsigned char aStarAddr, unsigned char aEndAddr) {
    std::vector<unsigned char> found;
    syslog(LOG_DEBUG, "I2C scan started");
    // Counting in a wider type keeps an end address of 255 from wrapping.
    for (unsigned addr = aStarAddr; addr <= aEndAddr; ++addr) {
        const auto dev = static_cast<unsigned char>(addr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        try {
            Read(dev, static_cast<uint8_t>(0));
            found.push_back(dev);
            syslog(LOG_DEBUG, "Detected (reading) = %s\r\n", IntToHex(dev).c_str());
            // Skips the write probe, which would otherwise list the same address twice.
            continue;
        } catch (const I2cException&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        try {
            // Second chance for a device that rejects the read but acknowledges a write; no data
            // bytes are passed.
            Write(dev, std::string());
            found.push_back(dev);
            syslog(LOG_DEBUG, "Detected (writing) = %s\r\n", IntToHex(dev).c_str());
        } catch (const I2cException&) {
        }
    }
    syslog(LOG_DEBUG, "I2C scan ended");
    return found;
}
