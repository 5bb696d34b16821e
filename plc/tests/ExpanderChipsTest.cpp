/*
 * Drives five I2C I/O expander drivers against simulated chips and compares the bus traffic and
 * pin states with expected values. A test builds a SimulatedBus, usually adds a chip model, and
 * points the driver at the same address. RunPass then steps the driver's state machine, and the
 * simulator logs each transfer as text. A fresh driver initialises in its first pass and goes
 * straight on to a write, so the PCA9557 and PCF8575 log no input read until the second pass.
 * Levels, faults and ClearLog have to come before the pass they are meant to affect.
 */
#include "PlcTestSupport.h"

#include "plc/src/hardware/MAX7315.h"
#include "plc/src/hardware/MCP23017.h"
#include "plc/src/hardware/PCA9531.h"
#include "plc/src/hardware/PCA9557.h"
#include "plc/src/hardware/PCF8575.h"
#include "plc/src/i2c/SimulatedChips.h"

#include <cerrno>

namespace {

TEST(PCA9557, InitReadAndWriteTraffic) {
    SimulatedBus s;
    auto& model = s.sim->AddChip<SimPCA9557>(0x19);
    PCA9557 chip(s.bus.get(), 0x19);
    EXPECT_EQ(chip.GetStateMachineName(), "PCA9557@0x19");
    EXPECT_TRUE(chip.GroupExist("dio[7]"));
    for (int i = 4; i < 8; ++i) chip.GetDigitalIO(i)->SetDirection(OUTPUT);
    chip.GetDigitalIO(5)->Set(true);
    chip.GetDigitalIO(6)->SetReverse(true);  // output at logical false -> pin high
    model.SetExternalLevel(1, false);

    RunPass({&chip}, 2);
    // Configuration 0f marks pins 0 to 3 as inputs, since a set bit means input. Output 60 is bit
    // 5, set true, plus bit 6, which is reversed at logical false. The read gives 6d because
    // undriven inputs 0, 2 and 3 are high, input 1 is held low, and outputs 5 and 6 read back
    // high.
    EXPECT_EQ(s.sim->GetLogText(),
              // initialisation: polarity, direction, outputs
              "0x19 wb 02 00\n"
              "0x19 wb 03 0f\n"
              "0x19 wb 01 60\n"
              // first write step: the remembered direction starts at 0
              "0x19 wb 03 0f\n"
              "0x19 wb 01 60\n"
              // second pass
              "0x19 rb 00 -> 6d\n"
              "0x19 wb 01 60\n");
    EXPECT_TRUE(chip.GetDigitalIO(0)->Get());
    EXPECT_FALSE(chip.GetDigitalIO(1)->Get());
    EXPECT_TRUE(model.GetPinLevel(5));
    EXPECT_TRUE(model.GetPinLevel(6));
    EXPECT_FALSE(model.GetPinLevel(7));

    // A direction change goes out once, on the next write step; the pin
    // keeps the state last read from it as its output state.
    s.sim->ClearLog();
    chip.GetDigitalIO(3)->SetDirection(OUTPUT);
    RunPass({&chip}, 2);
    // Clearing bit 3 turns 0f into 07. Pin 3 was last read high, so its bit 08 joins 60 to give
    // 68, and the line does not drop when it becomes an output.
    EXPECT_EQ(s.sim->GetLogText(),
              "0x19 rb 00 -> 6d\n"
              "0x19 wb 03 07\n"
              "0x19 wb 01 68\n"
              "0x19 rb 00 -> 6d\n"
              "0x19 wb 01 68\n");
}

// With eight outputs the direction mask is 00, which equals the remembered starting value, so the
// first write step sees no change and register 3 is written by initialisation alone.
TEST(PCA9557, AllOutputsWriteTheirDirectionOnlyAtInit) {
    SimulatedBus s;
    s.sim->AddChip<SimPCA9557>(0x1a);
    PCA9557 chip(s.bus.get(), 0x1a);
    for (int i = 0; i < 8; ++i) chip.GetDigitalIO(i)->SetDirection(OUTPUT);
    RunPass({&chip}, 3);
    int configWrites = 0;
    for (const auto& t : s.sim->GetLog())
        if (t.kind == I2cTransaction::WRITE_BYTE_DATA && t.command == 3) ++configWrites;
    EXPECT_EQ(configWrites, 1);
    EXPECT_EQ(chip.GetStateMachineName(), "PCA9557@0x1a");
}

TEST(PCA9557, StuckInputBitAndBusFaultsCycleThroughErrorAndReinitialisation) {
    SimulatedBus s;
    s.sim->AddChip<SimPCA9557>(0x19);
    PCA9557 chip(s.bus.get(), 0x19);
    RunPass({&chip});
    // Register 0, bit 2 now reads as 0 whatever the pin level, so the next pass sees input 2 low
    // while its neighbour stays high.
    s.sim->SetStuckBit(0x19, 0, 2, false);
    RunPass({&chip});
    EXPECT_FALSE(chip.GetDigitalIO(2)->Get());
    EXPECT_TRUE(chip.GetDigitalIO(3)->Get());

    LogCapture log;
    s.sim->FailNextTransfers(0x19, 1, ETIMEDOUT);
    s.sim->ClearLog();
    // Stepping a single level stops the machine right after the failed read, so ERROR can be
    // observed before the later levels recover from it.
    chip.TryExecuteState(StateMachine::LEVEL_IO_READ);
    EXPECT_EQ(chip.GetCurrentState(), "ERROR");
    EXPECT_EQ(chip.GetLastError(), "Unable to read a register byte.");
    EXPECT_EQ(log.Count("I2cException: Unable to read a register byte.\r\n"), 1);
    for (int level = 1; level < 5; ++level) chip.TryExecuteState(level);
    EXPECT_EQ(chip.GetCurrentState(), "READY");
    // The remembered direction survives the error: it is already ff from the first pass, so the
    // write step after reinitialisation sends just the outputs.
    EXPECT_EQ(s.sim->GetLogText(),
              "0x19 rb 00 TIMEOUT\n"
              "0x19 wb 02 00\n"
              "0x19 wb 03 ff\n"
              "0x19 wb 01 00\n"
              "0x19 wb 01 00\n");
}

TEST(PCF8575, InputsAreWrittenHighAndReadFromTheirBits) {
    SimulatedBus s;
    auto& model = s.sim->AddChip<SimPCF8575>(0x20);
    PCF8575 chip(s.bus.get(), 0x20);
    EXPECT_TRUE(chip.GroupExist("dio[07]"));
    EXPECT_TRUE(chip.GroupExist("dio[15]"));
    for (int i = 1; i < 15; ++i) chip.GetDigitalIO(i)->SetDirection(OUTPUT);
    model.SetExternalLow(15, true);
    RunPass({&chip}, 2);
    // The two bytes go out low byte first. Inputs 0 and 15 are written as 1, giving 01 80, because
    // a pin can be read only while it is not driven low. Pin 15 is pulled low from outside, so the
    // read returns 01 00, yet its output bit stays set in the next write.
    EXPECT_EQ(s.sim->GetLogText(),
              "0x20 w 01 80\n"
              "0x20 w 01 80\n"
              "0x20 r -> 01 00\n"
              "0x20 w 01 80\n");
    EXPECT_TRUE(chip.GetDigitalIO(0)->Get());
    EXPECT_FALSE(chip.GetDigitalIO(15)->Get());

    s.sim->ClearLog();
    chip.GetDigitalIO(10)->Set(true);
    chip.GetDigitalIO(14)->SetReverse(true);
    RunPass({&chip});
    // The high byte c4 is 80 for input 15, 40 for reversed output 14 and 04 for output 10.
    EXPECT_EQ(s.sim->GetLogText(), "0x20 r -> 01 00\n0x20 w 01 c4\n");
    EXPECT_TRUE(model.GetPinLevel(10));
}

TEST(PCF8575, AMissingChipStaysInErrorAndRetriesEveryPass) {
    SimulatedBus s;
    PCF8575 chip(s.bus.get(), 0x20);
    testing::internal::CaptureStdout();
    RunPass({&chip}, 3);
    const std::string out = testing::internal::GetCapturedStdout();
    // One failed attempt is counted per pass, with no retry inside the pass.
    EXPECT_EQ(chip.GetErrorCount(), 3);
    EXPECT_EQ(chip.GetLastError(), "Unable to write to the device");
    EXPECT_NE(out.find("ERROR to write on device 0x20 duration: "), std::string::npos);
    s.sim->AddChip<SimPCF8575>(0x20);
    // A single pass is enough to get from ERROR back to READY once the device answers.
    RunPass({&chip});
    EXPECT_EQ(chip.GetCurrentState(), "READY");
}

TEST(MCP23017, DirectionsComeFromTheChipAndEveryBitIsWritten) {
    SimulatedBus s;
    auto& model = s.sim->AddChip<SimRegisterChip>(0x21);
    model.SetRegister(MCP23017::ADDR_IODIRA, 0x0F);
    model.SetRegister(MCP23017::ADDR_IODIRB, 0xFF);
    model.SetRegister(MCP23017::ADDR_GPIOA, 0x05);
    MCP23017 chip(s.bus.get(), 0x21);
    chip.GetDigitalIO(4)->Set(true);
    RunPass({&chip});
    // The value set on pin 4 before the pass does not survive initialisation, which takes its
    // state from the chip: GPIOA reads 05, so 05 is written and not 15. Input bits are included in
    // the write as well.
    EXPECT_EQ(s.sim->GetLogText(),
              "0x21 rb 00 -> 0f\n"
              "0x21 rb 01 -> ff\n"
              "0x21 rb 12 -> 05\n"
              "0x21 rb 13 -> 00\n"
              "0x21 wb 00 0f\n"
              "0x21 wb 01 ff\n"
              "0x21 wb 12 05\n"
              "0x21 wb 13 00\n");
    EXPECT_TRUE(chip.GetDigitalIO(4)->IsAnOutput());
    EXPECT_TRUE(chip.GetDigitalIO(2)->Get());
}

TEST(PCA9531, PrescalerFollowsTheRequestedFrequency) {
    SimulatedBus s;
    testing::internal::CaptureStdout();
    PCA9531 chip(s.bus.get(), 0x63);
    // Each row holds the requested frequency, the prescaler and the frequency reported back. The
    // prescaler is 152 / hz, truncated, minus 1: for 50 Hz that is 3 - 1 = 2, and 152 / 3 reports
    // 50. From 100 Hz up it bottoms out at 0, which is 152 Hz, and a request for 0 gives the same
    // result as 1 Hz.
    const std::vector<std::tuple<int, int, int>> cases = {
        {1, 151, 1}, {3, 49, 3}, {50, 2, 50}, {100, 0, 152}, {150, 0, 152}, {152, 0, 152}, {0, 151, 1}};
    for (const auto& [hz, psc, actual] : cases) {
        chip.SetFrequency(1, hz);
        EXPECT_EQ(chip.GetFrequency(1), actual) << hz;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Channel 1 = 3 = 0x0031\n"), std::string::npos);
}

TEST(PCA9531, WritesSixRegistersWithPrescalerPwmAndSelectors) {
    SimulatedBus s;
    auto& model = s.sim->AddChip<SimPCA9531>(0x62);
    testing::internal::CaptureStdout();
    PCA9531 chip(s.bus.get(), 0x62);
    chip.SetFrequency(0, 3);
    chip.SetFrequency(1, 3);
    chip.SetPinMode(0, PCA9531::PWM0);
    chip.SetPinMode(4, PCA9531::PWM1);
    chip.SetPinMode(8, PCA9531::ON);  // no such pin
    RunPass({&chip});
    // Selectors take two bits per pin, four pins per register, so pin 0 puts 02 in register 15 and
    // pin 4 puts 03 in register 16. The mode for pin 8 leaves no trace.
    EXPECT_EQ(s.sim->GetLogText(),
              // initialisation with the prescalers set by the board
              "0x62 wb 11 31\n0x62 wb 12 00\n0x62 wb 13 31\n0x62 wb 14 00\n0x62 wb 15 02\n0x62 wb 16 03\n"
              // first write: the points' own 150 Hz take over
              "0x62 wb 11 00\n0x62 wb 12 00\n0x62 wb 13 00\n0x62 wb 14 00\n0x62 wb 15 02\n0x62 wb 16 03\n");

    s.sim->ClearLog();
    chip.GetPwm(1)->SetFrequencyHz(3);
    chip.GetPwm(1)->SetValue(128);
    RunPass({&chip});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.sim->GetLogText(),
              "0x62 wb 11 00\n0x62 wb 12 00\n0x62 wb 13 31\n0x62 wb 14 80\n0x62 wb 15 02\n0x62 wb 16 03\n");
    // The point reports the frequency the prescaler really yields, 152, and not the 150 it started
    // with.
    EXPECT_EQ(chip.GetPwm(0)->GetFrequencyHz(), 152);
    EXPECT_EQ(chip.GetPwm(1)->GetFrequencyHz(), 3);
    EXPECT_EQ(model.GetPrescaler(1), 49);
    EXPECT_EQ(model.GetPwm(1), 128);
    EXPECT_EQ(model.GetSelector(0), 2);
    EXPECT_EQ(model.GetSelector(4), 3);
    EXPECT_EQ(model.GetSelector(1), 0);
    EXPECT_NEAR(model.GetFrequencyHz(1), 3.04, 0.01);
}

TEST(PCA9531, RecoveryAfterAFailedWriteStartsWithTheOutputsOff) {
    SimulatedBus s;
    auto& model = s.sim->AddChip<SimPCA9531>(0x61);
    testing::internal::CaptureStdout();
    PCA9531 chip(s.bus.get(), 0x61);
    RunPass({&chip});
    chip.GetPwm(0)->SetValue(200);
    // Registers are written in ascending order, so refusing this one lets the first prescaler and
    // PWM value through and stops the rest.
    s.sim->SetRegisterNack(0x61, PCA9531::ADDR_PSC1_REGISTER, true);
    RunPass({&chip});
    EXPECT_EQ(chip.GetLastError(), "Unable to write a byte to a i2c register.");
    EXPECT_EQ(model.GetPwm(0), 200);  // the registers before the failing one were written
    s.sim->ClearFaults();
    RunPass({&chip});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(chip.GetCurrentState(), "READY");
    // Reinitialisation resets the point as well as the chip, so the 200 is lost and a caller has
    // to set it again.
    EXPECT_EQ(chip.GetPwm(0)->GetValue(), 0);
    EXPECT_EQ(model.GetPwm(0), 0);
}

TEST(MAX7315, WritesTheAdjustedIntensityEveryPass) {
    SimulatedBus s;
    s.sim->AddChip<SimRegisterChip>(0x50);
    MAX7315 chip(s.bus.get(), 0x50);
    RunPass({&chip});
    EXPECT_EQ(chip.GetPwmOutput()->GetMinValue(), 16);
    // The lowest value, 16, is sent as 00, while 17 and 255 go out unchanged as 11 and ff.
    const std::vector<std::pair<int, std::string>> cases = {{16, "00"}, {17, "11"}, {255, "ff"}};
    for (const auto& [value, byte] : cases) {
        s.sim->ClearLog();
        chip.GetPwmOutput()->SetValue(value);
        RunPass({&chip});
        EXPECT_EQ(s.sim->GetLogText(), "0x50 wb 0e " + byte + "\n");
    }
}

}  // namespace
