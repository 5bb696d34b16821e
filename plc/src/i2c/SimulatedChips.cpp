/*
 * Implements how the chip models answer transfers from the simulator. Register chips check the
 * command byte and return false for one they lack, which the simulator reports as ENXIO, while the
 * raw chips work through the buffer by even and odd byte position. Pin levels are worked out from
 * the registers and the outside signals at the moment of a read. The stepper board alone depends
 * on time, so it brings its position up to date before it answers or changes a register.
 */
#include "plc/src/i2c/SimulatedChips.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- PCA9557

bool SimPCA9557::ReadRegister(uint8_t aCommand, uint8_t& aValue) {
    if (aCommand > 3) return false;
    if (aCommand == 0) {
        uint8_t pins = 0;
        for (int i = 0; i < 8; ++i)
            if (GetPinLevel(i)) pins = static_cast<uint8_t>(pins | (1u << i));
        // With the power-on values all pins are inputs and read high: 0xFF ^ 0xF0 gives 0x0F.
        aValue = static_cast<uint8_t>(pins ^ mRegs[2]);
    } else {
        aValue = mRegs[aCommand];
    }
    return true;
}

bool SimPCA9557::WriteRegister(uint8_t aCommand, uint8_t aValue) {
    if (aCommand > 3) return false;
    if (aCommand != 0) mRegs[aCommand] = aValue;  // the input register ignores writes
    return true;
}

void SimPCA9557::SetExternalLevel(int aPin, bool aHigh) {
    if (aHigh) mExternal = static_cast<uint8_t>(mExternal | (1u << aPin));
    else mExternal = static_cast<uint8_t>(mExternal & ~(1u << aPin));
}

bool SimPCA9557::GetPinLevel(int aPin) const {
    const bool isInput = mRegs[3] & (1u << aPin);
    // An input pin shows the outside level and an output pin its output register bit, so an
    // outside level set on an output pin shows up only once the pin becomes an input.
    return isInput ? (mExternal >> aPin) & 1 : (mRegs[1] >> aPin) & 1;
}

// ---- PCF8575

bool SimPCF8575::RawRead(uint8_t* aBuffer, size_t aSize) {
    for (size_t i = 0; i < aSize; ++i) {
        // A pin is high only if its latch is 1 and nothing pulls it low. With all latches 1 and
        // pin 9 pulled low, pins is 0xFDFF and the bytes are FF, FD, repeating.
        const uint16_t pins = static_cast<uint16_t>(mLatch & ~mPulledLow);
        aBuffer[i] = static_cast<uint8_t>(i % 2 == 0 ? pins & 0xFF : pins >> 8);
    }
    return true;
}

bool SimPCF8575::RawWrite(const uint8_t* aBuffer, size_t aSize) {
    for (size_t i = 0; i < aSize; ++i) {
        // Each byte replaces its own half of the latch, so a one-byte write leaves P10..P17 alone.
        if (i % 2 == 0) mLatch = static_cast<uint16_t>((mLatch & 0xFF00) | aBuffer[i]);
        else mLatch = static_cast<uint16_t>((mLatch & 0x00FF) | (aBuffer[i] << 8));
    }
    return true;
}

void SimPCF8575::SetExternalLow(int aPin, bool aLow) {
    if (aLow) mPulledLow = static_cast<uint16_t>(mPulledLow | (1u << aPin));
    else mPulledLow = static_cast<uint16_t>(mPulledLow & ~(1u << aPin));
}

bool SimPCF8575::GetPinLevel(int aPin) const { return ((mLatch & ~mPulledLow) >> aPin) & 1; }

// ---- PCA9531

bool SimPCA9531::ReadRegister(uint8_t aCommand, uint8_t& aValue) {
    const int reg = aCommand & 0x0F;
    // Bit 4 is accepted and has no other effect here: 0x15 and 0x05 both reach register 5. Any of
    // bits 7..5 is refused.
    if (reg > 6 || (aCommand & 0xE0)) return false;
    if (reg == 0) {
        // An output that is not driven low reads high (external pull-up).
        uint8_t pins = 0;
        for (int pin = 0; pin < 8; ++pin)
            if (GetSelector(pin) != 1) pins = static_cast<uint8_t>(pins | (1u << pin));
        aValue = pins;
    } else {
        aValue = mRegs[reg];
    }
    return true;
}

bool SimPCA9531::WriteRegister(uint8_t aCommand, uint8_t aValue) {
    const int reg = aCommand & 0x0F;
    if (reg > 6 || (aCommand & 0xE0)) return false;
    if (reg != 0) mRegs[reg] = aValue;
    return true;
}

int SimPCA9531::GetSelector(int aPin) const {
    const uint8_t ls = aPin < 4 ? mRegs[5] : mRegs[6];
    // Four pins share a register, two bits each. Pin 5 uses register 6 shifted right by 2, so 0x0C
    // there gives selector 3.
    return (ls >> (2 * (aPin % 4))) & 3;
}

// ---- DAC121C081

bool SimDAC121C081::RawRead(uint8_t* aBuffer, size_t aSize) {
    for (size_t i = 0; i < aSize; ++i)
        aBuffer[i] = static_cast<uint8_t>(i % 2 == 0 ? (mPowerDown << 4) | (mValue >> 8) : mValue & 0xFF);
    return true;
}

bool SimDAC121C081::RawWrite(const uint8_t* aBuffer, size_t aSize) {
    // Only whole two-byte frames are taken; a refused write changes nothing.
    if (aSize == 0 || aSize % 2 != 0) return false;
    for (size_t i = 0; i + 1 < aSize; i += 2) {
        mPowerDown = (aBuffer[i] >> 4) & 3;
        // With several frames in one write the last one stays: 0x1A, 0xBC gives power-down mode 1
        // and value 0xABC.
        mValue = ((aBuffer[i] & 0x0F) << 8) | aBuffer[i + 1];
    }
    return true;
}

// ---- Stepper board

SimStepperBoard::SimStepperBoard(unsigned char aAddress, SimClock aClock)
    : SimI2cChip(aAddress), mClock(aClock ? std::move(aClock) : SteadySimClock()), mUpdated(mClock()) {}

int SimStepperBoard::GetTargetPosition() const {
    // Sign and magnitude, not two's complement: 0x81 in register 5 and 0x2C in register 4 give
    // -300.
    const int magnitude = ((mRegs[5] & 0x7F) << 8) | mRegs[4];
    return (mRegs[5] & 0x80) ? -magnitude : magnitude;
}

int SimStepperBoard::GetPosition() const { return static_cast<int>(std::lround(mPosition)); }

void SimStepperBoard::Advance() {
    const auto now = mClock();
    const double seconds = SimSecondsBetween(mUpdated, now);
    // Never moves back, so a clock set from 10 s to 8 s and on to 11 s counts one second and not
    // three. It is also updated while the motor is disabled, so that enabling it later does not
    // make up for the idle time.
    mUpdated = std::max(mUpdated, now);
    if (!(mRegs[1] & 0x40)) return;
    const int speed = mRegs[2] | (mRegs[3] << 8);
    // A speed of 50 gives 500 steps a second, 5 steps in 10 ms; a speed of 5 would give 50 and is
    // raised to 100.
    const double stepsPerSecond = std::max(MIN_STEPS_PER_SECOND, STEPS_PER_SECOND_PER_COUNT * speed);
    const double target = GetTargetPosition();
    const double travel = stepsPerSecond * seconds;
    // The clamp lands exactly on the target, which the equality test in ReadRegister relies on to
    // report the end of a motion.
    mPosition = mPosition < target ? std::min(target, mPosition + travel) : std::max(target, mPosition - travel);
}

bool SimStepperBoard::ReadRegister(uint8_t aCommand, uint8_t& aValue) {
    if (aCommand > 5) return false;
    Advance();
    if (aCommand != 0) {
        aValue = mRegs[aCommand];
        return true;
    }
    if (mRegs[1] & 0x40) mCode = mPosition == GetTargetPosition() ? 2 : 1;
    else mCode = 0;
    // The motion code sits in bits 7..6: complete with the index on and no diagnostic reads 0x82.
    aValue = static_cast<uint8_t>((mCode << 6) | (mIndex ? 2 : 0) | (mDiagnostic ? 1 : 0));
    return true;
}

bool SimStepperBoard::WriteRegister(uint8_t aCommand, uint8_t aValue) {
    if (aCommand > 5) return false;
    // The motion so far ran on the settings that were in force.
    Advance();
    // The status register takes the write without an error but keeps nothing.
    if (aCommand != 0) mRegs[aCommand] = aValue;
    return true;
}
