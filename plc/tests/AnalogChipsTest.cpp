/*
 * Checks three chip drivers against simulated chips on a simulated bus. Each test adds a chip
 * model at an address, builds the driver for that same address and runs passes by hand, so every
 * transfer happens at a known point. Results are judged from the driver's values, from the model's
 * registers and from the bus log, whose exact text also proves that no extra transfer took place.
 * Clearing the log before a pass limits the comparison to that pass.
 */
#include "PlcTestSupport.h"

#include "plc/src/hardware/AMC6821.h"
#include "plc/src/hardware/DAC121C081.h"
#include "plc/src/hardware/MCP3426.h"
#include "plc/src/i2c/SimulatedChips.h"

#include <cerrno>
#include <thread>

namespace {

TEST(DAC121C081, SendsAFrameOnlyWhenTheValueChanged) {
    SimulatedBus s;
    auto& model = s.sim->AddChip<SimDAC121C081>(0x0d);
    DAC121C081 dac(s.bus.get(), 0x0d);
    RunQuietPass({&dac});
    EXPECT_EQ(dac.GetAnalogOutput()->GetMaxValue(), 4095);
    // Frames carry the value high byte first: 256 is 0x0100, sent as 01 00. The second 256 expects
    // an empty log because nothing changed.
    const std::vector<std::pair<int, std::string>> cases = {{4095, "0f ff"}, {256, "01 00"}, {256, ""}, {1, "00 01"}};
    EXPECT_EQ(s.sim->GetLogText(), "0x0d w 00 00\n");  // the first value goes out even when 0
    for (const auto& [value, frame] : cases) {
        s.sim->ClearLog();
        dac.GetAnalogOutput()->SetValue(value);
        RunQuietPass({&dac});
        EXPECT_EQ(s.sim->GetLogText(), frame.empty() ? "" : "0x0d w " + frame + "\n") << value;
    }
    EXPECT_EQ(model.GetValue(), 1);
    EXPECT_EQ(model.GetPowerDownMode(), 0);
}

// The value is set once; the pass after the failure must deliver it without another SetValue.
TEST(DAC121C081, AFailedFrameIsSentAgainAfterRecovery) {
    SimulatedBus s;
    auto& model = s.sim->AddChip<SimDAC121C081>(0x0e);
    DAC121C081 dac(s.bus.get(), 0x0e);
    RunQuietPass({&dac});
    dac.GetAnalogOutput()->SetValue(1023);
    // Just one transfer fails, so the second pass can recover and bring the state back to READY.
    s.sim->FailNextTransfers(0x0e, 1, ENXIO);
    RunQuietPass({&dac});
    EXPECT_EQ(dac.GetCurrentState(), "ERROR");
    RunQuietPass({&dac});
    EXPECT_EQ(dac.GetCurrentState(), "READY");
    EXPECT_EQ(model.GetValue(), 1023);
}

// The log holds the configuration write alone: the first pass reads no result.
TEST(MCP3426, InitialisationRequestsContinuous12BitChannel1) {
    SimulatedBus s;
    s.sim->AddChip<SimRegisterChip>(0x68);
    MCP3426 adc(s.bus.get(), 0x68);
    RunPass({&adc});
    EXPECT_EQ(adc.GetAnalogInput(0)->GetMaxValue(), 2048);
    EXPECT_EQ(adc.GetAnalogInput(0)->GetMinValue(), -2048);
    EXPECT_EQ(s.sim->GetLogText(), "0x68 w 10\n");
    EXPECT_EQ(adc.GetResolution(), MCP3426::CONF_12_BITS);
    EXPECT_EQ(adc.GetSelectedChannel(), MCP3426::CONF_CHANNEL_1);
}

// The low 12 bits are taken as a two's complement number and its sign is dropped. 0x0FFF is -1 and
// gives 1; 0x0801 is -2047 and gives 2047. The upper four bits are ignored, so 0xF005 gives 5.
TEST(MCP3426, ResultsAreMaskedMagnitudes) {
    const std::vector<std::pair<std::vector<uint8_t>, int>> cases = {
        {{0x07, 0xFF, 0x10}, 2047}, {{0x08, 0x00, 0x10}, 2048}, {{0x0F, 0xFF, 0x10}, 1}, {{0x08, 0x01, 0x10}, 2047},
        {{0xF0, 0x05, 0x10}, 5}};
    for (const auto& [bytes, expected] : cases) {
        SimulatedBus s;
        auto& model = s.sim->AddChip<SimRegisterChip>(0x68);
        MCP3426 adc(s.bus.get(), 0x68);
        adc.GetAnalogInput(0)->SetMode(AnalogInput::MODE_SINGLE);
        // With the second input off, the pass reads for the first input alone.
        adc.GetAnalogInput(1)->SetMode(AnalogInput::MODE_OFF);
        RunPass({&adc});
        model.QueueRawRead(bytes);
        RunPass({&adc});
        EXPECT_EQ(adc.GetAnalogInput(0)->GetValue(), expected);
        // A single conversion switches its input off once the result is stored.
        EXPECT_EQ(adc.GetAnalogInput(0)->GetModeText(), "OFF");
    }
}

TEST(MCP3426, ContinuousModeIgnoresOneCountAndSwitchesChannels) {
    SimulatedBus s;
    auto& model = s.sim->AddChip<SimRegisterChip>(0x68);
    MCP3426 adc(s.bus.get(), 0x68);
    // With no delay, both inputs are due again at every pass that follows the short sleeps below.
    adc.GetAnalogInput(0)->SetContinuousDelay(0);
    adc.GetAnalogInput(1)->SetContinuousDelay(0);
    RunPass({&adc});
    s.sim->ClearLog();
    // 0x0064 is 100. The third byte repeats the configuration in force: 0x10 for the first input,
    // 0x30 for the second.
    model.QueueRawRead({0x00, 0x64, 0x10});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RunPass({&adc});
    EXPECT_EQ(adc.GetAnalogInput(0)->GetValue(), 100);
    // Channel 1 was due as well: it asked for its channel, read nothing,
    // and the write step sent the new configuration.
    EXPECT_EQ(s.sim->GetLogText(), "0x68 r -> 00 64 10\n0x68 w 30\n");
    // 100 counts are reported as 100 mV, one millivolt per count.
    EXPECT_DOUBLE_EQ(std::stod(adc.GetAnalogInputMv(0)->GetValue("value")->SerializeForRemote()), 100.0);

    model.QueueRawRead({0x00, 0x65, 0x30});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    s.sim->ClearLog();
    RunPass({&adc});
    // Channel 0 is not selected any more and a change to it is not pending:
    // it asks for channel 0; channel 1 reads 101.
    EXPECT_EQ(s.sim->GetLogText(), "0x68 r -> 00 65 30\n0x68 w 10\n");
    EXPECT_EQ(adc.GetAnalogInput(1)->GetValue(), 101);

    model.QueueRawRead({0x00, 0x65, 0x10});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RunPass({&adc});
    EXPECT_EQ(adc.GetAnalogInput(0)->GetValue(), 100);  // 1 away: ignored
    model.QueueRawRead({0x00, 0x66, 0x10});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RunPass({&adc}, 2);
    EXPECT_EQ(adc.GetAnalogInput(0)->GetValue(), 102);  // 2 away: stored
}

TEST(AMC6821, InitialisesReadsTachAndStatusAndWritesTheDutyCycle) {
    SimulatedBus s;
    auto& model = s.sim->AddChip<SimRegisterChip>(0x18);
    // Values are preset before the first pass so that the log shows what the driver read and what
    // it wrote back: register 0x01 goes from 0x02 to 0x05 and at the end to 0x06.
    model.SetRegister(AMC6821::ADDR_CONF_REG1, 0x60);
    model.SetRegister(AMC6821::ADDR_CONF_REG2, 0x02);
    model.SetRegister(AMC6821::ADDR_CONF_REG3, 0x80);
    // The two bytes combine to 0x1770, which is 6000, and the driver is expected to report 1000
    // rpm for it.
    model.SetRegister(AMC6821::ADDR_TACH_DATA_LOW, 0x70);
    model.SetRegister(AMC6821::ADDR_TACH_DATA_HIGH, 0x17);
    model.SetRegister(AMC6821::ADDR_STATUS_REG1, 5);
    model.SetRegister(AMC6821::ADDR_STATUS_REG2, 0xA0);
    AMC6821 fan(s.bus.get(), 0x18);
    RunPass({&fan});
    EXPECT_EQ(s.sim->GetLogText(),
              "0x18 wb 20 98\n"
              "0x18 rb 3f -> 80\n0x18 wb 3f 00\n"
              "0x18 rb 04 -> 00\n0x18 wb 04 80\n"
              "0x18 rb 01 -> 02\n0x18 wb 01 05\n"
              "0x18 rb 00 -> 60\n0x18 wb 00 09\n"
              "0x18 wb 22 00\n"
              "0x18 wb 22 00\n"
              "0x18 rb 01 -> 05\n0x18 wb 01 06\n");
    // Takes effect in the next pass: the duty cycle register goes to 0xFF, and 0x06 in
    // configuration register 2 gains its lowest bit, giving 0x07.
    fan.SetFanEnabled(true);
    s.sim->ClearLog();
    RunPass({&fan});
    EXPECT_EQ(fan.GetSpeedMonitorRpm(), 1000);
    // Status values are shown as two lower-case hex digits, so 5 is padded to 0x05.
    EXPECT_EQ(fan.GetStatusReg1(), "0x05");
    EXPECT_EQ(fan.GetStatusReg2(), "0xa0");
    EXPECT_EQ(model.GetRegister(AMC6821::ADDR_FAN_DCY), 0xFF);
    EXPECT_EQ(model.GetRegister(AMC6821::ADDR_CONF_REG2), 0x07);

    model.SetRegister(AMC6821::ADDR_TACH_DATA_LOW, 0);
    model.SetRegister(AMC6821::ADDR_TACH_DATA_HIGH, 0);
    RunPass({&fan});
    EXPECT_EQ(fan.GetSpeedMonitorRpm(), 0);  // stopped fan, no division by zero
}

}  // namespace
