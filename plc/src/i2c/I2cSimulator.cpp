/*
 * Plays the part of the I2C character device in memory. A transfer goes to the address of the last
 * SelectSlave, which is one setting shared by all open descriptors. It first passes
 * PrecheckTransfer, where injected faults and absent chips end it, then reaches the chip model,
 * and read data finally goes through the stuck bits. Failed or not, it is logged before the result
 * is returned with errno set.
 */
#include "plc/src/i2c/I2cSimulator.h"

#include <cerrno>
#include <cstdio>

// The defaults refuse everything, so a chip model overrides just the kinds of transfer it supports
// and the others fail with ENXIO.
bool SimI2cChip::RawRead(uint8_t*, size_t) { return false; }
bool SimI2cChip::RawWrite(const uint8_t*, size_t) { return false; }
bool SimI2cChip::ReadRegister(uint8_t, uint8_t&) { return false; }
bool SimI2cChip::WriteRegister(uint8_t, uint8_t) { return false; }

std::string I2cTransaction::ToString() const {
    // Indexed by Kind, so the order must match that enum.
    static const char* const KIND[] = {"r", "w", "rb", "wb", "rw", "ww"};
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x %s", static_cast<unsigned>(address), KIND[kind]);
    std::string line = text;
    if (command >= 0) {
        std::snprintf(text, sizeof text, " %02x", command);
        line += text;
    }
    const bool isRead = kind == RAW_READ || kind == READ_BYTE_DATA || kind == READ_WORD_DATA;
    if (isRead && error == 0) line += " ->";
    // A failed read has no data to show, while a failed write still lists what was sent: "0x20 w
    // 01 80 NACK".
    if (error == 0 || !isRead) {
        for (uint8_t b : bytes) {
            std::snprintf(text, sizeof text, " %02x", b);
            line += text;
        }
    }
    if (error == ENXIO) line += " NACK";
    else if (error == ETIMEDOUT) line += " TIMEOUT";
    else if (error != 0) line += " ERROR";
    return line;
}

I2cSimulator::I2cSimulator() = default;
I2cSimulator::~I2cSimulator() = default;

SimI2cChip* I2cSimulator::GetChip(unsigned char aAddress) {
    auto it = mChips.find(aAddress);
    return it == mChips.end() ? nullptr : it->second.get();
}

void I2cSimulator::SetNack(unsigned char aAddress, bool aNack) {
    if (aNack) mNacks.insert(aAddress);
    else mNacks.erase(aAddress);
}

void I2cSimulator::SetRegisterNack(unsigned char aAddress, uint8_t aCommand, bool aNack) {
    if (aNack) mRegisterNacks.insert({aAddress, aCommand});
    else mRegisterNacks.erase({aAddress, aCommand});
}

void I2cSimulator::FailNextTransfers(unsigned char aAddress, int aCount, int aErrno) {
    // Replaces what was left of an earlier request for this address; the counts do not add up.
    mFailNext[aAddress] = {aCount, aErrno};
}

void I2cSimulator::SetStuckBit(unsigned char aAddress, int aRegisterOrIndex, int aBit, bool aLevel) {
    // The same key serves both kinds of read: {0x20, 1, 3} forces bit 3 of byte 1 in a raw read
    // and bit 3 of register 1 in a register read.
    mStuckBits[{aAddress, aRegisterOrIndex, aBit}] = aLevel;
}

void I2cSimulator::ClearFaults() {
    // Only the faults go; chips with their register contents, open descriptors, the log and the
    // hook stay.
    mOpenErrno = 0;
    mFailSelects = 0;
    mNacks.clear();
    mRegisterNacks.clear();
    mFailNext.clear();
    mStuckBits.clear();
}

void I2cSimulator::Log(const I2cTransaction& aTransaction) {
    mLog.push_back(aTransaction);
    while (mLog.size() > kMaxLogged) mLog.pop_front();
}

std::string I2cSimulator::GetLogText() const {
    std::string text;
    for (const auto& t : mLog) text += t.ToString() + "\n";
    return text;
}

int I2cSimulator::Open(const std::string&) {
    if (mOpenErrno != 0) {
        errno = mOpenErrno;
        return -1;
    }
    ++mOpenCount;
    // Numbers are not reused, so a descriptor that was closed keeps failing with EBADF even after
    // another Open.
    const int fd = mNextFd++;
    mOpenFds.insert(fd);
    return fd;
}

void I2cSimulator::Close(int aFd) { mOpenFds.erase(aFd); }

int I2cSimulator::SelectSlave(int aFd, unsigned aDevAddr) {
    if (!mOpenFds.count(aFd)) {
        errno = EBADF;
        return -1;
    }
    if (mFailSelects > 0) {
        --mFailSelects;
        errno = EBUSY;
        return -1;
    }
    // Like i2c-dev, selecting an address nobody answers on still succeeds.
    mSelected = static_cast<unsigned char>(aDevAddr);
    return 0;
}

int I2cSimulator::PrecheckTransfer(int aFd, int aCommand, bool aRead) {
    if (!mOpenFds.count(aFd)) return EBADF;
    // Runs before the fault tables are looked up, so a fault the hook sets already applies to this
    // transfer. A transfer on a closed descriptor does not get this far.
    if (mHook) mHook(mSelected, aCommand, aRead);
    auto fail = mFailNext.find(mSelected);
    if (fail != mFailNext.end() && fail->second.first > 0) {
        // Each failure uses up one of the count. At 0 the entry stays in the map but no longer
        // matches the test above.
        --fail->second.first;
        return fail->second.second;
    }
    // An address without a chip model looks the same as a chip that does not acknowledge.
    if (mNacks.count(mSelected) || !GetChip(mSelected)) return ENXIO;
    if (aCommand >= 0 && mRegisterNacks.count({mSelected, static_cast<uint8_t>(aCommand)})) return ENXIO;
    return 0;
}

void I2cSimulator::ApplyStuckBits(int aRegisterOrIndex, uint8_t* aBytes, size_t aSize, bool aRaw) {
    for (const auto& [key, level] : mStuckBits) {
        const auto& [addr, where, bit] = key;
        if (addr != mSelected) continue;
        uint8_t* target = nullptr;
        if (aRaw) {
            // Stuck bits beyond the length of this read are passed over, so a short read never
            // writes outside the buffer.
            if (where >= 0 && static_cast<size_t>(where) < aSize) target = &aBytes[where];
        } else if (where == aRegisterOrIndex) {
            target = &aBytes[0];
        }
        if (!target) continue;
        if (level) *target = static_cast<uint8_t>(*target | (1u << bit));
        else *target = static_cast<uint8_t>(*target & ~(1u << bit));
    }
}

long I2cSimulator::Read(int aFd, uint8_t* aBuffer, size_t aSize) {
    I2cTransaction t;
    t.address = mSelected;
    t.kind = I2cTransaction::RAW_READ;
    t.error = PrecheckTransfer(aFd, -1, true);
    // A zero-length transfer is only the address and its acknowledge.
    if (t.error == 0 && aSize > 0 && !GetChip(mSelected)->RawRead(aBuffer, aSize)) t.error = ENXIO;
    if (t.error == 0) {
        // Applied before the bytes are logged, so the log shows what the caller received and not
        // what the chip model returned.
        ApplyStuckBits(-1, aBuffer, aSize, true);
        t.bytes.assign(aBuffer, aBuffer + aSize);
    }
    Log(t);
    if (t.error != 0) {
        errno = t.error;
        return -1;
    }
    return static_cast<long>(aSize);
}

long I2cSimulator::Write(int aFd, const uint8_t* aBuffer, size_t aSize) {
    I2cTransaction t;
    t.address = mSelected;
    t.kind = I2cTransaction::RAW_WRITE;
    // Taken before the precheck so that the log also holds the data of a write that fails.
    t.bytes.assign(aBuffer, aBuffer + aSize);
    t.error = PrecheckTransfer(aFd, -1, false);
    if (t.error == 0 && aSize > 0 && !GetChip(mSelected)->RawWrite(aBuffer, aSize)) t.error = ENXIO;
    Log(t);
    if (t.error != 0) {
        errno = t.error;
        return -1;
    }
    return static_cast<long>(aSize);
}

int I2cSimulator::SmbusAccess(int aFd, bool aRead, uint8_t aCommand, SmbusSize aSize, uint16_t& aData) {
    const bool word = aSize == SMBUS_WORD_DATA;
    I2cTransaction t;
    t.address = mSelected;
    t.command = aCommand;
    t.kind = aRead ? (word ? I2cTransaction::READ_WORD_DATA : I2cTransaction::READ_BYTE_DATA)
                   : (word ? I2cTransaction::WRITE_WORD_DATA : I2cTransaction::WRITE_BYTE_DATA);
    t.error = PrecheckTransfer(aFd, aCommand, aRead);
    // Stays null after a failed precheck, which makes both loops below do nothing and leaves the
    // chip untouched.
    SimI2cChip* chip = t.error == 0 ? GetChip(mSelected) : nullptr;
    if (aRead) {
        uint8_t bytes[2] = {0, 0};
        // A word is two data bytes on the wire, low byte first, from
        // consecutive registers.
        const int count = word ? 2 : 1;
        for (int i = 0; chip && i < count; ++i) {
            // The cast wraps the register number: a word at 0xFF takes its second byte from
            // register 0x00.
            if (!chip->ReadRegister(static_cast<uint8_t>(aCommand + i), bytes[i])) t.error = ENXIO;
        }
        if (t.error == 0) {
            ApplyStuckBits(aCommand, bytes, 1, false);
            t.bytes.assign(bytes, bytes + count);
            // Bytes 0x34 and 0x12 give 0x1234. After a failure aData keeps its old value.
            aData = word ? static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)) : bytes[0];
        }
    } else {
        const uint8_t bytes[2] = {static_cast<uint8_t>(aData & 0xFF), static_cast<uint8_t>(aData >> 8)};
        const int count = word ? 2 : 1;
        t.bytes.assign(bytes, bytes + count);
        // Stops at the first refused byte, so a word write can fail with its low byte already
        // stored in the chip.
        for (int i = 0; chip && i < count && t.error == 0; ++i) {
            if (!chip->WriteRegister(static_cast<uint8_t>(aCommand + i), bytes[i])) t.error = ENXIO;
        }
    }
    Log(t);
    if (t.error != 0) {
        // Set after logging, so nothing done in Log can overwrite the errno the caller sees.
        errno = t.error;
        return -1;
    }
    return 0;
}
