/*
 * Checks how the stepper chip turns its values into register bytes and the status byte back into
 * values, against the simulated board at 0x43. Values set on the chip go out at the write of the
 * next pass, and the board's response comes in at the read of the pass after that. The motion test
 * moves the board's clock by hand, since RunPass does not advance it.
 */
#include "PlcTestSupport.h"

#include "plc/src/hardware/TMC2226.h"
#include "plc/src/i2c/SimulatedChips.h"

namespace {

std::string Byte(uint8_t aValue) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", aValue);
    return text;
}

TEST(TMC2226, TargetPositionAndSpeedEncoding) {
    struct Case {
        int pos;
        uint8_t reg4, reg5;
    };
    // Register 4 is the low byte of the magnitude, register 5 its next seven bits, with bit 7 set
    // for targets of 0 or less. So -1000 has the magnitude 0x3E8 and gives E8 and 03 | 80 = 83,
    // while 40000 is 0x9C40 and keeps only 1C of its high byte.
    const std::vector<Case> positions = {{100, 0x64, 0x00},  {-100, 0x64, 0x80},   {0, 0x00, 0x80},
                                         {-1000, 0xE8, 0x83}, {32767, 0xFF, 0x7F}, {40000, 0x40, 0x1C}};
    SimulatedBus s;
    auto& board = s.sim->AddChip<SimStepperBoard>(0x43);
    TMC2226 chip(s.bus.get(), 0x43);
    EXPECT_EQ(chip.GetStateMachineName(), "TMC2226@0x43");
    RunPass({&chip});
    for (const auto& c : positions) {
        chip.mTargetPos.Set(c.pos);
        RunPass({&chip});
        EXPECT_EQ(board.GetRegister(4), c.reg4) << c.pos;
        EXPECT_EQ(board.GetRegister(5), c.reg5) << c.pos;
    }
    // Unlike the position, the speed is sent in two's complement, low byte first: 300 is 0x012C,
    // -1 is 0xFFFF.
    const std::vector<std::tuple<int, uint8_t, uint8_t>> speeds = {{300, 0x2C, 0x01}, {-1, 0xFF, 0xFF}};
    for (const auto& [speed, low, high] : speeds) {
        chip.mTargetSpeed.Set(speed);
        RunPass({&chip});
        EXPECT_EQ(board.GetRegister(2), low);
        EXPECT_EQ(board.GetRegister(3), high);
    }
}

TEST(TMC2226, ControlRegisterAndOnePassOfTraffic) {
    SimulatedBus s;
    s.sim->AddChip<SimStepperBoard>(0x43);
    TMC2226 chip(s.bus.get(), 0x43);
    RunPass({&chip});
    // 0x45 is the move mode 0x40, the direction 0x04 and the enable 0x01; JOG adds no mode bit.
    const std::vector<std::tuple<std::string, bool, bool, uint8_t>> cases = {
        {"ABS_POS_MOVE", true, true, 0x45}, {"OFF", false, false, 0x00}, {"JOG", true, false, 0x01}};
    for (const auto& [mode, enable, direction, control] : cases) {
        chip.mCtrlMode.Set(mode);
        chip.mOutEnable.Set(enable);
        chip.mOutDirection.Set(direction);
        chip.mTargetSpeed.Set(300);
        chip.mTargetPos.Set(-100);
        s.sim->ClearLog();
        RunPass({&chip});
        const std::string log = s.sim->GetLogText();
        // The first log entry is the status read at level 0; it is cut off to compare only the
        // five writes.
        EXPECT_EQ(log.substr(log.find('\n') + 1),
                  "0x43 wb 01 " + Byte(control) + "\n0x43 wb 02 2c\n0x43 wb 03 01\n0x43 wb 04 64\n0x43 wb 05 80\n")
            << mode;
    }
    chip.mOutMs1.Set(true);
    chip.mOutMs2.Set(true);
    chip.mOutStandby.Set(true);
    chip.mOutStepPwm.Set(77);    // published only: no register
    chip.mOutPowerDown.Set(true);
    s.sim->ClearLog();
    RunPass({&chip});
    // In 0x1b, 0x01 is the enable left from the JOG case; the flags just set add 0x02, 0x08 and
    // 0x10.
    EXPECT_NE(s.sim->GetLogText().find("0x43 wb 01 1b\n"), std::string::npos);
    EXPECT_EQ(s.sim->GetLog().size(), 6u);
}

TEST(TMC2226, StatusByteAndAMoveOnTheBoard) {
    SimulatedBus s;
    TestSimClock clock;
    auto& board = s.sim->AddChip<SimStepperBoard>(0x43, clock.Clock());
    TMC2226 chip(s.bus.get(), 0x43);
    RunPass({&chip}, 2);
    EXPECT_EQ(chip.mCtrlState.Get(), "OFF");
    chip.mTargetSpeed.Set(100);  // 1000 steps a second
    chip.mTargetPos.Set(25);
    chip.mCtrlMode.Set("ABS_POS_MOVE");
    // The first pass writes the move at its end, so only the second can read that it runs.
    RunPass({&chip}, 2);
    EXPECT_EQ(chip.mCtrlState.Get(), "ABS_POS_MOVE");
    clock.Advance(std::chrono::milliseconds(20));
    RunPass({&chip});
    EXPECT_EQ(chip.mCtrlState.Get(), "ABS_POS_MOVE");
    EXPECT_EQ(board.GetPosition(), 20);
    // 30 ms at 1000 steps a second would be 30 steps, so the board stops at its target of 25.
    clock.Advance(std::chrono::milliseconds(10));
    RunPass({&chip});
    EXPECT_EQ(chip.mCtrlState.Get(), "MOTION_COMPLETE");
    EXPECT_EQ(board.GetPosition(), 25);

    board.SetDiagnostic(true);
    board.SetIndex(true);
    RunPass({&chip});
    EXPECT_TRUE(chip.mInpDiagnostic.Get());
    EXPECT_TRUE(chip.mInpIndex.Get());

    // Code 3 ("no state") keeps the last text.
    s.sim->SetStuckBit(0x43, 0, 6, true);
    s.sim->SetStuckBit(0x43, 0, 7, true);
    RunPass({&chip});
    EXPECT_EQ(chip.mCtrlState.Get(), "MOTION_COMPLETE");

    // A failed read keeps the state text; the board re-initialises.
    s.sim->ClearFaults();
    s.sim->SetRegisterNack(0x43, 0, true);
    chip.TryExecuteState(StateMachine::LEVEL_IO_READ);
    EXPECT_EQ(chip.GetCurrentState(), "ERROR");
    EXPECT_EQ(chip.GetLastError(), "Unable to read a register byte.");
    EXPECT_EQ(chip.mCtrlState.Get(), "MOTION_COMPLETE");
    s.sim->ClearFaults();
    s.sim->ClearLog();
    for (int level = 1; level < StateMachine::LEVEL_MAX; ++level) chip.TryExecuteState(level);
    EXPECT_EQ(chip.GetCurrentState(), "READY");
    EXPECT_EQ(chip.GetErrorCount(), 1);
    // The re-initialisation sends every value again (and once more at level 4).
    EXPECT_EQ(s.sim->GetLog().size(), 10u);
}

TEST(TMC2226, PublishesItsThirteenValues) {
    SimulatedBus s;
    TMC2226 chip(s.bus.get(), 0x43);
    // The flag is false for the three values the board reports; the others take changes from
    // remote.
    const std::vector<std::pair<std::string, bool>> values = {
        {"setEnable", true},   {"setMs1", true},        {"setMs2", true},        {"setStandby", true},
        {"setDirection", true}, {"setStepPwm", true},   {"setPowerDown", true},  {"getIndex", false},
        {"getDiagnostic", false}, {"targetSpeed", true}, {"targetPos", true},    {"ctrlState", false},
        {"ctrlMode", true}};
    for (const auto& [name, listens] : values) {
        ASSERT_TRUE(chip.ValueExist(name)) << name;
        EXPECT_EQ(chip.GetValue(name)->IsListeningToRemoteChanges(), listens) << name;
    }
}

}  // namespace
