/*
 * Drives two PWM generators and eight pin selectors of an LED dimmer over I2C. SetPinMode and
 * SetFrequency change only the copies held in memory, and the private Write sends all of them
 * together with the duty values. The write hook first turns a changed frequency into a prescaler
 * and reports the achievable rate back to the PwmOutput, then calls Write on each pass.
 */
#include "plc/src/hardware/PCA9531.h"

#include <cstdio>

namespace {
constexpr int MIN_FREQUENCY_HZ = 1;
constexpr int MAX_FREQUENCY_HZ = 152;
constexpr int DEFAULT_FREQUENCY_HZ = 150;
constexpr double OSCILLATOR_HZ = 152.0;
}  // namespace

PCA9531::PCA9531(I2cBus* aI2cBus, unsigned char aDevAddr)
    : HardwareStateMachine("PCA9531@" + I2cDevice::IntToHex(aDevAddr)),
      mI2cDevice(std::make_unique<I2cDevice>(aI2cBus, aDevAddr)) {
    for (int i = 0; i < 2; ++i) {
        mPwms.push_back(std::make_unique<PwmOutput>("pwm[" + std::to_string(i) + "]", this, MIN_FREQUENCY_HZ,
                                                    MAX_FREQUENCY_HZ, DEFAULT_FREQUENCY_HZ));
        AddGroup(mPwms.back().get());
    }
    SetFrequency(0, MAX_FREQUENCY_HZ);
    SetFrequency(1, MAX_FREQUENCY_HZ);
}

PCA9531::~PCA9531() = default;

// Each pin owns two selector bits. Pin 5 with PWM0 (2) clears bit 10 and sets bit 11, giving
// 0x0800, which Write sends as 0x08 in LS1. Pins above 7 are ignored.
void PCA9531::SetPinMode(unsigned aPin, MODE aMode) {
    if (aPin > 7) return;
    mSelectors[2 * aPin] = (aMode & 1) != 0;
    mSelectors[2 * aPin + 1] = (aMode & 2) != 0;
}

void PCA9531::SetFrequency(unsigned aChannel, int aHertz) {
    if (aChannel > 1) return;
    // Below 1 Hz the prescaler would not fit; the slowest rate is used.
    const int hertz = aHertz < MIN_FREQUENCY_HZ ? MIN_FREQUENCY_HZ : aHertz;
    // Truncation picks the nearest rate at or above the request: 50 Hz gives 152 / 50 - 1 = 2.04,
    // so 2. Requests above 152 Hz end at 0, the fastest rate.
    const int prescaler = static_cast<int>(OSCILLATOR_HZ / hertz - 1.0);
    mPsc[aChannel] = static_cast<uint8_t>(prescaler & 0xFF);
    std::printf("Channel %u = %d = 0x%04X\n", aChannel, aHertz, static_cast<unsigned>(mPsc[aChannel]));
    std::fflush(stdout);
}

// Inverse of the prescaler formula, cut to whole hertz: prescaler 2 gives 152 / 3, so 50. Unlike
// SetFrequency, a channel above 1 throws std::out_of_range.
int PCA9531::GetFrequency(unsigned aChannel) const {
    return static_cast<int>(1.0 / ((mPsc.at(aChannel) + 1) / OSCILLATOR_HZ));
}

void PCA9531::Write() {
    mI2cDevice->WriteRegisterByte(ADDR_PSC0_REGISTER, mPsc[0]);
    mI2cDevice->WriteRegisterByte(ADDR_PWM0_REGISTER, static_cast<uint8_t>(mPwms[0]->Hardware_GetValue()));
    mI2cDevice->WriteRegisterByte(ADDR_PSC1_REGISTER, mPsc[1]);
    mI2cDevice->WriteRegisterByte(ADDR_PWM1_REGISTER, static_cast<uint8_t>(mPwms[1]->Hardware_GetValue()));
    // The low byte holds pins 0 to 3, the high byte pins 4 to 7.
    const unsigned long selectors = mSelectors.to_ulong();
    mI2cDevice->WriteRegisterByte(ADDR_LS0_REGISTER, static_cast<uint8_t>(selectors & 0xFF));
    mI2cDevice->WriteRegisterByte(ADDR_LS1_REGISTER, static_cast<uint8_t>((selectors >> 8) & 0xFF));
}

void PCA9531::ExecuteHardwareInit() {
    mI2cDevice->Init();
    for (auto& pwm : mPwms) {
        pwm->SetMinValue(0);
        pwm->SetMaxValue(255);
        pwm->SetValue(0);
    }
    Write();
}

void PCA9531::ExecuteHardwareWrite() {
    for (unsigned ch = 0; ch < 2; ++ch) {
        PwmOutput& pwm = *mPwms[ch];
        const int value = pwm.Hardware_GetValue();
        const int frequency = pwm.GetFrequencyHz();
        if (value != mOldPwms[ch] || frequency != mOldFrequency[ch]) {
            SetFrequency(ch, frequency);
            const int actual = GetFrequency(ch);
            pwm.SetFrequencyHz(actual);
            mOldPwms[ch] = value;
            // Keeps the rate reported back, not the one asked for. A request of 100 Hz becomes
            // 152, and remembering 100 would make the next pass see a change again.
            mOldFrequency[ch] = actual;
        }
    }
    // Sent even when no PWM changed, which is how a new SetPinMode selection reaches the chip.
    Write();
}
