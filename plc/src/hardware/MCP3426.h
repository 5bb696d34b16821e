/*
 * Declares a driver that time-shares one converter between two analog inputs. Configuration
 * changes are collected in a requested byte and take effect for the getters once the write hook
 * has sent them. The read hook fills the raw inputs, from which the converters derive their scaled
 * values.
 */
#pragma once

#include "plc/src/i2c/I2cDevice.h"
#include "plc/src/io/AnalogInput.h"
#include "plc/src/stateMachine/HardwareStateMachine.h"
#include "plc/src/stateMachine/Timer.h"

#include <array>
#include <bitset>
#include <memory>

// Two-channel delta-sigma ADC; one configuration byte selects channel,
// conversion mode, resolution and gain.
class MCP3426 : public HardwareStateMachine {
public:
    static constexpr int BIT_NOT_READY = 7;
    static constexpr int BIT_CHANNEL_SEL1 = 6;
    static constexpr int BIT_CHANNEL_SEL0 = 5;
    static constexpr int BIT_CONTINUOUS_CONVERSION_MODE = 4;
    static constexpr int BIT_SAMPLE_RATE_1 = 3;
    static constexpr int BIT_SAMPLE_RATE_0 = 2;
    static constexpr int BIT_GAIN_1 = 1;
    static constexpr int BIT_GAIN_0 = 0;

    // The enum values are the codes stored in the configuration byte, so they must fit their
    // two-bit fields.
    enum CHANNEL { CONF_CHANNEL_1 = 0, CONF_CHANNEL_2 = 1 };
    enum NBR_BITS { CONF_12_BITS = 0, CONF_14_BITS = 1, CONF_16_BITS = 2 };
    enum GAIN { CONF_GAIN_X1 = 0, CONF_GAIN_X2 = 1, CONF_GAIN_X4 = 2, CONF_GAIN_X8 = 3 };

    MCP3426(I2cBus* aI2cBus, unsigned char aDevAddr);
    ~MCP3426() override;

    void ExecuteHardwareInit() override;
    void ExecuteHardwareRead() override;
    void ExecuteHardwareWrite() override;

    // Channels count from 0 here, as in CHANNEL; an index other than 0 or 1 throws
    // std::out_of_range. The object stays owned by this class.
    AnalogInput* GetAnalogInput(int aChannel) { return mAnalogInputs.at(aChannel).get(); }
    AnalogInputConverter* GetAnalogInputMv(int aChannel) { return mAnalogInputsMv.at(aChannel).get(); }

    void SetResolution(NBR_BITS aBits);
    void SelectChannel(CHANNEL aChannel);
    void SetGain(GAIN aGain);
    void SetContinuousMode(bool aOn);
    // This getter and the next two report the configuration last sent, so a setter's effect shows
    // only after a write pass.
    NBR_BITS GetResolution() const;
    CHANNEL GetSelectedChannel() const;
    GAIN GetGain() const;
    uint8_t GetRequestedConfiguration() const { return static_cast<uint8_t>(mRequestedConfiguration.to_ulong()); }

private:
    int GetMask() const;
    int GetAbsMaxNumber() const;
    bool NeedToProcessChannel(int aChannel);
    void ReadChannel(int aChannel);
    int ReadCurrentChannelValue();
    // True between a setter that changed something and the write pass that sends it; ReadChannel
    // also uses it to avoid overriding a pending change.
    bool IsConfigurationChangeRequested() const { return mRequestedConfiguration != mActiveConfiguration; }
    static void SetField(std::bitset<8>& aBits, int aHighBit, int aValue);
    static int GetField(const std::bitset<8>& aBits, int aHighBit);

    std::unique_ptr<I2cDevice> mI2cDevice;
    std::bitset<8> mRequestedConfiguration;
    std::bitset<8> mActiveConfiguration;
    // One timer per channel, used only in continuous mode to space the samples.
    std::array<Timer, 2> mUpdateTimer;
    std::array<std::unique_ptr<AnalogInput>, 2> mAnalogInputs;
    // Declared after mAnalogInputs and so destroyed first, since each converter was given a
    // pointer to a raw input.
    std::array<std::unique_ptr<AnalogInputConverter>, 2> mAnalogInputsMv;
};
