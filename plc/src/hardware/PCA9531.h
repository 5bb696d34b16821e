#pragma once

#include "plc/src/i2c/I2cDevice.h"
#include "plc/src/io/AnalogOutput.h"
#include "plc/src/stateMachine/HardwareStateMachine.h"

#include <array>
#include <bitset>
#include <memory>
#include <vector>

// 8-pin LED dimmer with two PWM generators, published as pwm[0] and pwm[1].
// The register addresses are the command bytes on the bus: the register
// number with the auto-increment flag (0x10) set.
class PCA9531 : public HardwareStateMachine {
public:
    static constexpr uint8_t ADDR_INPUT_REGISTER = 0x00;
    static constexpr uint8_t ADDR_PSC0_REGISTER = 0x11;
    static constexpr uint8_t ADDR_PWM0_REGISTER = 0x12;
    static constexpr uint8_t ADDR_PSC1_REGISTER = 0x13;
    static constexpr uint8_t ADDR_PWM1_REGISTER = 0x14;
    static constexpr uint8_t ADDR_LS0_REGISTER = 0x15;
    static constexpr uint8_t ADDR_LS1_REGISTER = 0x16;

    // Pin selector: high impedance (off), on (driven low), PWM0 or PWM1 rate.
    enum MODE { HiZ = 0, ON = 1, PWM0 = 2, PWM1 = 3 };

    PCA9531(I2cBus* aI2cBus, unsigned char aDevAddr);
    ~PCA9531() override;

    void ExecuteHardwareInit() override;
    void ExecuteHardwareWrite() override;

    PwmOutput* GetPwm(int aChannel) { return mPwms.at(aChannel).get(); }
    void SetPinMode(unsigned aPin, MODE aMode);
    void SetFrequency(unsigned aChannel, int aHertz);
    int GetFrequency(unsigned aChannel) const;

private:
    void Write();

    std::unique_ptr<I2cDevice> mI2cDevice;
    std::vector<std::unique_ptr<PwmOutput>> mPwms;
    std::vector<int> mOldPwms{-1, -1};
    std::vector<int> mOldFrequency{-1, -1};
    std::bitset<16> mSelectors;
    std::array<uint8_t, 2> mPsc{0, 0};
};
