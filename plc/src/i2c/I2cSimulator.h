#pragma once

#include "plc/src/i2c/I2cDeviceAccess.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// A chip model on the simulated bus. Each transfer returns false when the
// chip does not acknowledge it.
class SimI2cChip {
public:
    explicit SimI2cChip(unsigned char aAddress) : mAddress(aAddress) {}
    SimI2cChip(const SimI2cChip&) = delete;
    SimI2cChip& operator=(const SimI2cChip&) = delete;
    virtual ~SimI2cChip() = default;

    unsigned char GetAddress() const { return mAddress; }

    virtual bool RawRead(uint8_t* aBuffer, size_t aSize);
    virtual bool RawWrite(const uint8_t* aBuffer, size_t aSize);
    virtual bool ReadRegister(uint8_t aCommand, uint8_t& aValue);
    virtual bool WriteRegister(uint8_t aCommand, uint8_t aValue);

private:
    unsigned char mAddress;
};

// One logged transfer of the simulated bus.
struct I2cTransaction {
    enum Kind { RAW_READ, RAW_WRITE, READ_BYTE_DATA, WRITE_BYTE_DATA, READ_WORD_DATA, WRITE_WORD_DATA };
    unsigned char address = 0;
    Kind kind = RAW_READ;
    int command = -1;            // register command byte, -1 for raw transfers
    std::vector<uint8_t> bytes;  // data sent or received (a word low byte first)
    int error = 0;               // 0, or the errno the transfer failed with

    // "0x19 wb 02 00", "0x19 rb 00 -> a5", "0x20 w 01 80", "0x20 r -> ff ff",
    // a failed transfer ends in " NACK" (ENXIO) or " TIMEOUT" (ETIMEDOUT).
    std::string ToString() const;
};

// The simulated I2C character device: chip models by address, a log of
// every transfer and injectable faults.
class I2cSimulator : public I2cDeviceAccess {
public:
    I2cSimulator();
    ~I2cSimulator() override;

    // Adds a chip model; the simulator owns it. Returns the model.
    template <class Chip, class... Args>
    Chip& AddChip(Args&&... aArgs) {
        auto chip = std::make_unique<Chip>(std::forward<Args>(aArgs)...);
        Chip& ref = *chip;
        mChips[chip->GetAddress()] = std::move(chip);
        return ref;
    }
    SimI2cChip* GetChip(unsigned char aAddress);

    // Faults.
    void SetOpenFailure(int aErrno) { mOpenErrno = aErrno; }
    void FailNextSelects(int aCount) { mFailSelects = aCount; }
    void SetNack(unsigned char aAddress, bool aNack);
    void SetRegisterNack(unsigned char aAddress, uint8_t aCommand, bool aNack);
    // The next aCount transfers to the address fail with aErrno (ETIMEDOUT for a timeout).
    void FailNextTransfers(unsigned char aAddress, int aCount, int aErrno);
    // Forces a bit of what a register read (or, for raw reads, the byte at
    // that index) returns.
    void SetStuckBit(unsigned char aAddress, int aRegisterOrIndex, int aBit, bool aLevel);
    void ClearFaults();

    // Called before every transfer with the address and the register command
    // (-1 for raw transfers); a machine model advances its time here.
    using TransferHook = std::function<void(unsigned char aAddress, int aCommand, bool aRead)>;
    void SetTransferHook(TransferHook aHook) { mHook = std::move(aHook); }

    // The latest kMaxLogged transfers, oldest first: a daemon on the
    // simulated bus transfers thousands of times a second for as long as it
    // runs, and a log without a bound grew without end (each time its
    // storage moved, the transfer waiting on it held a runner's pass for
    // seconds).
    static constexpr std::size_t kMaxLogged = 10000;
    const std::deque<I2cTransaction>& GetLog() const { return mLog; }
    std::string GetLogText() const;  // one transfer per line
    void ClearLog() { mLog.clear(); }
    int GetOpenCount() const { return mOpenCount; }
    size_t GetOpenDescriptors() const { return mOpenFds.size(); }

    int Open(const std::string& aPath) override;
    void Close(int aFd) override;
    int SelectSlave(int aFd, unsigned aDevAddr) override;
    long Read(int aFd, uint8_t* aBuffer, size_t aSize) override;
    long Write(int aFd, const uint8_t* aBuffer, size_t aSize) override;
    int SmbusAccess(int aFd, bool aRead, uint8_t aCommand, SmbusSize aSize, uint16_t& aData) override;

private:
    // errno of a transfer that fails before reaching the chip, or 0.
    int PrecheckTransfer(int aFd, int aCommand, bool aRead);
    void ApplyStuckBits(int aRegisterOrIndex, uint8_t* aBytes, size_t aSize, bool aRaw);

    std::map<unsigned char, std::unique_ptr<SimI2cChip>> mChips;
    std::set<int> mOpenFds;
    int mNextFd = 100;
    int mOpenCount = 0;
    unsigned char mSelected = 0;
    int mOpenErrno = 0;
    int mFailSelects = 0;
    std::set<unsigned char> mNacks;
    std::set<std::pair<unsigned char, uint8_t>> mRegisterNacks;
    std::map<unsigned char, std::pair<int, int>> mFailNext;  // address -> (count, errno)
    std::map<std::tuple<unsigned char, int, int>, bool> mStuckBits;
    void Log(const I2cTransaction& aTransaction);

    std::deque<I2cTransaction> mLog;
    TransferHook mHook;
};
