#pragma once

#include "plc/src/i2c/I2cSimulator.h"
#include "plc/src/i2c/SimClock.h"

#include <array>
#include <cstdint>
#include <vector>

// Register models of the board chips, with their power-on register values.

// 8-bit I/O expander: input (0), output (1), polarity inversion (2),
// configuration (3, 1 = input). Power-on: output 0x00, polarity 0xF0,
// configuration 0xFF.
class SimPCA9557 : public SimI2cChip {
public:
    explicit SimPCA9557(unsigned char aAddress) : SimI2cChip(aAddress) {}
    bool ReadRegister(uint8_t aCommand, uint8_t& aValue) override;
    bool WriteRegister(uint8_t aCommand, uint8_t aValue) override;

    void SetExternalLevel(int aPin, bool aHigh);  // what drives an input pin
    bool GetPinLevel(int aPin) const;             // the level on the pin
    uint8_t GetRegister(int aIndex) const { return mRegs[aIndex]; }

private:
    std::array<uint8_t, 4> mRegs{0x00, 0x00, 0xF0, 0xFF};
    uint8_t mExternal = 0xFF;
};

// 16-bit quasi-bidirectional expander without registers: a write sets the
// port latches (P00..P07, then P10..P17, repeating), a read returns the pin
// levels. A latch at 1 is a weak pull-up an external signal can pull low.
// Power-on: all latches 1.
class SimPCF8575 : public SimI2cChip {
public:
    explicit SimPCF8575(unsigned char aAddress) : SimI2cChip(aAddress) {}
    bool RawRead(uint8_t* aBuffer, size_t aSize) override;
    bool RawWrite(const uint8_t* aBuffer, size_t aSize) override;

    void SetExternalLow(int aPin, bool aLow);
    bool GetPinLevel(int aPin) const;
    uint16_t GetLatch() const { return mLatch; }

private:
    uint16_t mLatch = 0xFFFF;
    uint16_t mPulledLow = 0;
};

// LED dimmer with two blink/PWM generators. The command byte holds the
// register in bits 3..0 and the auto-increment flag in bit 4. Registers:
// INPUT 0, PSC0 1, PWM0 2, PSC1 3, PWM1 4, LS0 5, LS1 6. Power-on: PSC 0x00,
// PWM 0x80, LS 0x00 (all outputs high impedance). Period = (PSC + 1) / 152 s,
// duty = PWM / 256.
class SimPCA9531 : public SimI2cChip {
public:
    explicit SimPCA9531(unsigned char aAddress) : SimI2cChip(aAddress) {}
    bool ReadRegister(uint8_t aCommand, uint8_t& aValue) override;
    bool WriteRegister(uint8_t aCommand, uint8_t aValue) override;

    uint8_t GetRegister(int aIndex) const { return mRegs[aIndex]; }
    uint8_t GetPrescaler(int aChannel) const { return mRegs[1 + 2 * aChannel]; }
    uint8_t GetPwm(int aChannel) const { return mRegs[2 + 2 * aChannel]; }
    int GetSelector(int aPin) const;  // 0 high impedance, 1 on, 2 PWM0, 3 PWM1
    double GetFrequencyHz(int aChannel) const { return 152.0 / (GetPrescaler(aChannel) + 1); }

private:
    std::array<uint8_t, 7> mRegs{0xFF, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00};
};

// 12-bit DAC: two-byte frames, the first byte holding the power-down mode in
// bits 5..4 and data bits 11..8 in bits 3..0, the second byte data bits 7..0.
// A read returns the last frame. Power-on: 0, normal operation.
class SimDAC121C081 : public SimI2cChip {
public:
    explicit SimDAC121C081(unsigned char aAddress) : SimI2cChip(aAddress) {}
    bool RawRead(uint8_t* aBuffer, size_t aSize) override;
    bool RawWrite(const uint8_t* aBuffer, size_t aSize) override;

    int GetValue() const { return mValue; }
    int GetPowerDownMode() const { return mPowerDown; }

private:
    int mValue = 0;
    int mPowerDown = 0;
};

// Stepper controller board: status (0, read), control (1), target speed
// (2 low, 3 high), target position (4 magnitude low, 5 sign in bit 7 and
// magnitude bits 14..8). While control bit 6 is set the board moves towards
// the target and reports 1 (moving), then 2 (motion complete); with bit 6
// clear it reports 0. The motor runs in real time: every transfer first
// brings the position up to date by the time elapsed on the clock since the
// last one, at the speed and towards the target that were set meanwhile, so
// a board read late has moved that much further (up to the target).
class SimStepperBoard : public SimI2cChip {
public:
    // Steps a second per count of the target speed, and the least speed the
    // board runs a move at (10 steps per count and the daemon's 10 ms pass:
    // what the board did when it moved speed / 10 steps, at least one, per
    // status read).
    static constexpr double STEPS_PER_SECOND_PER_COUNT = 10.0;
    static constexpr double MIN_STEPS_PER_SECOND = 100.0;

    explicit SimStepperBoard(unsigned char aAddress, SimClock aClock = SteadySimClock());
    bool ReadRegister(uint8_t aCommand, uint8_t& aValue) override;
    bool WriteRegister(uint8_t aCommand, uint8_t aValue) override;

    uint8_t GetRegister(int aIndex) const { return mRegs[aIndex]; }
    int GetTargetPosition() const;
    // Where the motor was at the last transfer, in whole steps.
    int GetPosition() const;
    void SetDiagnostic(bool aOn) { mDiagnostic = aOn; }
    void SetIndex(bool aOn) { mIndex = aOn; }

private:
    // Moves the motor by the time elapsed since the last update.
    void Advance();

    SimClock mClock;
    std::chrono::steady_clock::time_point mUpdated;
    std::array<uint8_t, 6> mRegs{};
    double mPosition = 0.0;
    int mCode = 0;
    bool mDiagnostic = false;
    bool mIndex = false;
};

// A plain chip with 256 byte registers for drivers whose chips have no model
// of their own; raw reads return the bytes queued with QueueRawRead (zeros
// when none), raw writes are kept.
class SimRegisterChip : public SimI2cChip {
public:
    explicit SimRegisterChip(unsigned char aAddress) : SimI2cChip(aAddress) {}
    bool ReadRegister(uint8_t aCommand, uint8_t& aValue) override {
        aValue = mRegs[aCommand];
        return true;
    }
    bool WriteRegister(uint8_t aCommand, uint8_t aValue) override {
        mRegs[aCommand] = aValue;
        return true;
    }
    bool RawRead(uint8_t* aBuffer, size_t aSize) override {
        for (size_t i = 0; i < aSize; ++i) aBuffer[i] = i < mRawRead.size() ? mRawRead[i] : 0;
        return true;
    }
    bool RawWrite(const uint8_t* aBuffer, size_t aSize) override {
        mRawWritten.assign(aBuffer, aBuffer + aSize);
        return true;
    }
    void SetRegister(uint8_t aRegister, uint8_t aValue) { mRegs[aRegister] = aValue; }
    uint8_t GetRegister(uint8_t aRegister) const { return mRegs[aRegister]; }
    void QueueRawRead(std::vector<uint8_t> aBytes) { mRawRead = std::move(aBytes); }
    const std::vector<uint8_t>& GetRawWritten() const { return mRawWritten; }

private:
    std::array<uint8_t, 256> mRegs{};
    std::vector<uint8_t> mRawRead;
    std::vector<uint8_t> mRawWritten;
};
