/*
 * Samples two ADC channels over I2C and publishes each one as a raw count and as a scaled "mv"
 * value. The setters touch only mRequestedConfiguration; ExecuteHardwareWrite sends that byte and
 * then copies it to mActiveConfiguration, which the getters and the sample decoding rely on. A
 * read pass that needs the channel not currently selected merely requests it, so the value arrives
 * in a read pass after the next write pass. Both kinds of pass must therefore keep running for the
 * two channels to take turns.
 */
#include "plc/src/hardware/MCP3426.h"

#include <cstdlib>

MCP3426::MCP3426(I2cBus* aI2cBus, unsigned char aDevAddr)
    : HardwareStateMachine("MCP3426@" + I2cDevice::IntToHex(aDevAddr)),
      mI2cDevice(std::make_unique<I2cDevice>(aI2cBus, aDevAddr)) {
    for (int i = 0; i < 2; ++i) {
        const std::string name = "ai[" + std::to_string(i) + "]";
        mAnalogInputs[i] = std::make_unique<AnalogInput>(name, this);
        // The converter is handed a pointer to the raw input created just above, so that input
        // must exist first and stay alive as long as the converter uses it.
        mAnalogInputsMv[i] = std::make_unique<AnalogInputConverter>(name + "mv", mAnalogInputs[i].get());
        AddGroup(mAnalogInputs[i].get());
        AddGroup(mAnalogInputsMv[i].get());
    }
}

MCP3426::~MCP3426() = default;

// aHighBit is the upper bit of a two-bit field and must be 1 to 7. Storing 2 at bit 3 sets bit 3
// and clears bit 2; higher bits of aValue are dropped.
void MCP3426::SetField(std::bitset<8>& aBits, int aHighBit, int aValue) {
    aBits[aHighBit] = (aValue & 2) != 0;
    aBits[aHighBit - 1] = (aValue & 1) != 0;
}

int MCP3426::GetField(const std::bitset<8>& aBits, int aHighBit) {
    return (aBits[aHighBit] ? 2 : 0) | (aBits[aHighBit - 1] ? 1 : 0);
}

int MCP3426::GetMask() const {
    switch (GetResolution()) {
        case CONF_14_BITS: return 0x3FFF;
        case CONF_16_BITS: return 0xFFFF;
        // Serves 12 bits and also field code 3, which has no NBR_BITS name.
        default: return 4095;
    }
}

// Half of the code range: 12 bits give (4095 + 1) / 2 = 2048, 16 bits give 32768.
int MCP3426::GetAbsMaxNumber() const { return (GetMask() + 1) / 2; }

void MCP3426::SetResolution(NBR_BITS aBits) {
    SetField(mRequestedConfiguration, BIT_SAMPLE_RATE_1, aBits);
    // The ratios bring each resolution to the same full scale: 2048 x 1.0, 8192 x 0.25 and 32768 x
    // 0.0625 all make 2048.
    const double ratio = aBits == CONF_16_BITS ? 0.0625 : aBits == CONF_14_BITS ? 0.25 : 1.0;
    for (int i = 0; i < 2; ++i) {
        mAnalogInputs[i]->SetMaxValue(GetAbsMaxNumber());
        mAnalogInputs[i]->SetMinValue(-GetAbsMaxNumber());
        mAnalogInputsMv[i]->SetRatioFromIu(ratio);
    }
}

void MCP3426::SelectChannel(CHANNEL aChannel) { SetField(mRequestedConfiguration, BIT_CHANNEL_SEL1, aChannel); }
void MCP3426::SetGain(GAIN aGain) { SetField(mRequestedConfiguration, BIT_GAIN_1, aGain); }
void MCP3426::SetContinuousMode(bool aOn) { mRequestedConfiguration[BIT_CONTINUOUS_CONVERSION_MODE] = aOn; }

MCP3426::NBR_BITS MCP3426::GetResolution() const {
    return static_cast<NBR_BITS>(GetField(mActiveConfiguration, BIT_SAMPLE_RATE_1));
}
MCP3426::CHANNEL MCP3426::GetSelectedChannel() const {
    return static_cast<CHANNEL>(GetField(mActiveConfiguration, BIT_CHANNEL_SEL1));
}
MCP3426::GAIN MCP3426::GetGain() const { return static_cast<GAIN>(GetField(mActiveConfiguration, BIT_GAIN_1)); }

// The setters leave 0x10 in the requested byte. On a fresh object the active byte is still zero,
// so the first ExecuteHardwareWrite sees a difference and sends it.
void MCP3426::ExecuteHardwareInit() {
    mI2cDevice->Init();
    SetResolution(CONF_12_BITS);
    SetGain(CONF_GAIN_X1);
    SelectChannel(CONF_CHANNEL_1);
    SetContinuousMode(true);
    for (int i = 0; i < 2; ++i) mUpdateTimer[i].ResetTimer(mAnalogInputs[i]->GetContinuousDelay());
}

// A continuous channel is due only when its timer has run out; a mode other than off and
// continuous is due on each read pass.
bool MCP3426::NeedToProcessChannel(int aChannel) {
    const std::string mode = mAnalogInputs[aChannel]->GetModeText();
    if (mode == AnalogInput::MODE_OFF) return false;
    if (mode == AnalogInput::MODE_CONTINUOUS) return mUpdateTimer[aChannel].IsTimedOut();
    return true;
}

int MCP3426::ReadCurrentChannelValue() {
    unsigned char result[3] = {0, 0, 0};
    mI2cDevice->Read(result, 3);
    // The high byte comes first, so 0x01 0x2C gives 300. The mask drops the bits above the active
    // resolution.
    return (result[0] * 256 + result[1]) & GetMask();
}

void MCP3426::ReadChannel(int aChannel) {
    if (GetSelectedChannel() != aChannel) {
        // The result register holds the other channel's conversion: ask for
        // this channel unless a change is already on its way, and read later.
        if (!IsConfigurationChangeRequested()) SelectChannel(static_cast<CHANNEL>(aChannel));
        return;
    }
    AnalogInput& input = *mAnalogInputs[aChannel];
    int value = ReadCurrentChannelValue();
    if (value > GetAbsMaxNumber()) value = (-value) & GetMask();
    const bool continuous = input.GetModeText() == AnalogInput::MODE_CONTINUOUS;
    const int threshold = continuous ? 1 : 0;
    // In continuous mode a step of one count is ignored: from 500, 501 is dropped and 502 is
    // stored. The other modes store any difference.
    if (std::abs(value - input.GetValue()) > threshold) input.SetValue(value);
    // Restarted only after a sample was taken, so a channel still waiting for its switch stays due
    // on the next pass.
    if (continuous) mUpdateTimer[aChannel].ResetTimer(input.GetContinuousDelay());
}

void MCP3426::ExecuteHardwareRead() {
    for (int i = 0; i < 2; ++i) {
        if (NeedToProcessChannel(i)) ReadChannel(i);
        mAnalogInputsMv[i]->SyncData();
    }
}

void MCP3426::ExecuteHardwareWrite() {
    if (!IsConfigurationChangeRequested()) return;
    // Built by count, so the string holds exactly one byte even when the configuration is zero.
    const std::string config(1, static_cast<char>(mRequestedConfiguration.to_ulong()));
    mI2cDevice->Write(config);
    // Copied only after the write; if Write throws, the two bytes still differ and the next pass
    // sends the configuration again.
    mActiveConfiguration = mRequestedConfiguration;
}
