// Values a peer writes over the broker that end at an output of the machine,
// written with hostile texts on the simulated boards (the daemon's --sim).
// A text that is not a finite number is refused (the value keeps what it
// held; the link logs every payload a value refuses); a number out of range
// is clamped to what the hardware accepts and logged. The table checks the
// value in force, the refusal or the log, and what reaches the simulated
// chips' registers.
#include "SimSystemSupport.h"

#include "plc/src/hardware/AMC6821.h"

#include <functional>
#include <optional>

namespace {

struct Register {
    unsigned char chip;
    int index;  // register index of the chip model
    int value;
};

struct Row {
    std::string group;  // the machine or point that holds the value
    std::string name;
    std::string text;
    std::string inForce;            // the value afterwards, as published
    std::string log;                // "Refused", "Clamped" or "" (taken)
    std::string drive;              // what carries the value to the output
    std::optional<Register> output;  // where it lands, when it reaches a chip
};

class Hostile : public testing::Test {
protected:
    void SetUp() override {
        s.Passes(3);
        groups = {{"drv8256@chuck", s.system->GetCarriageBoard().GetChuckDriver()},
                  {"TMC2226@0x43", s.system->GetCarriageBoard().GetSoftChuckController()},
                  {"A3959@doorOpenClose", s.system->GetProbeBoard().GetDoorOpenCloseDriver()},
                  {"A3959@drillUpDown", s.system->GetProbeBoard().GetDrillUpDownDriver()},
                  {"chuck", &s.system->GetChuck()},
                  {"operatorDoor", &s.system->GetOperatorDoor()},
                  {"drill-position", &s.system->GetDrillPosition()},
                  {"drill-spindle", &s.system->GetDrillSpindle()},
                  {"drill", &s.system->GetDrill()},
                  {"waterSponge", &s.system->GetWaterSponge()},
                  {"PCA9531@0x60/pwm[0]", s.system->GetProbeBoard().GetChipChutSolenoidPwm()}};
    }

    // What carries a value to its output: the machine is put in its rest
    // state before the value is written (a motor driver sets its speed to 0
    // when it is switched off), then into the state that uses the value.
    struct Drive {
        StateMachine* machine = nullptr;
        std::string rest;
        std::string use;
    };
    Drive DriveOf(const std::string& aHow) {
        System_Kv4& k = *s.system;
        if (aHow == "chuck motor on") return {k.GetCarriageBoard().GetChuckDriver(), "OFF", "ON"};
        if (aHow == "chuck open") return {&k.GetChuck(), "OFF", "OPEN"};
        if (aHow == "chuck soft open") return {&k.GetChuck(), "OFF", "SOFT_OPEN"};
        if (aHow == "door motor on") return {k.GetProbeBoard().GetDoorOpenCloseDriver(), "OFF", "ON"};
        if (aHow == "door open") return {&k.GetOperatorDoor(), "OFF", "OPEN"};
        if (aHow == "drill motor on") return {k.GetProbeBoard().GetDrillUpDownDriver(), "OFF", "ON"};
        if (aHow == "drill extend") return {&k.GetDrillPosition(), "OFF", "EXTENDED"};
        if (aHow == "spindle on") return {&k.GetDrillSpindle(), "OFF", "ON"};
        if (aHow == "water on") return {&k.GetWaterSponge(), "OFF", "ON"};
        if (aHow == "water off") return {&k.GetWaterSponge(), "ON", "OFF"};
        return {};
    }
    void Rest(const Drive& aDrive) {
        if (aDrive.machine) aDrive.machine->SetRequestedState(aDrive.rest);
        if (aDrive.machine == &s.system->GetDrillPosition()) {
            // The strong extension runs while the drill leaves its retracted
            // sensor: the motor (driven on its own before) stops and the
            // drill goes back onto the sensor.
            s.system->GetProbeBoard().GetDrillUpDownDriver()->SetRequestedState("OFF");
            s.Passes(2);
            s.Machine().SetDrillPosition(0);
        }
        s.Passes(2);
    }
    // One pass: the logic acts, the drivers follow and the chips write.
    void Use(const Drive& aDrive) {
        if (aDrive.machine) aDrive.machine->SetRequestedState(aDrive.use);
        s.Passes(1);
    }

    int RegisterOf(const Register& aAt) {
        SimI2cChip* chip = s.system->GetSimulator()->GetChip(aAt.chip);
        if (auto* pwm = dynamic_cast<SimPCA9531*>(chip)) return pwm->GetRegister(aAt.index);
        if (auto* board = dynamic_cast<SimStepperBoard*>(chip)) return board->GetRegister(aAt.index);
        ADD_FAILURE() << "no chip model at " << int(aAt.chip);
        return -1;
    }

    SimSystem s;
    std::map<std::string, DataGroup*> groups;
};

// Registers of the PCA9531 models: 1 PSC0, 2 PWM0, 3 PSC1, 4 PWM1. The chuck's
// and the drill motor's enable PWMs (channel 1) are reversed: 100 % is 0.
// Each value starts from 60 (a text taken), so a refused text leaves 60.
TEST_F(Hostile, ValuesThatEndAtAnOutputAreRefusedOrClamped) {
    const std::vector<Row> rows = {
        {"drv8256@chuck", "speedPercent", "150", "100.000000", "Clamped", "chuck motor on", Register{0x61, 4, 0}},
        {"drv8256@chuck", "speedPercent", "-50", "0.000000", "Clamped", "chuck motor on", Register{0x61, 4, 255}},
        {"drv8256@chuck", "speedPercent", "nan", "60.000000", "Refused", "chuck motor on", Register{0x61, 4, 102}},
        {"drv8256@chuck", "speedPercent", "inf", "60.000000", "Refused", "chuck motor on", Register{0x61, 4, 102}},
        {"drv8256@chuck", "speedPercent", "-inf", "60.000000", "Refused", "chuck motor on", Register{0x61, 4, 102}},
        {"drv8256@chuck", "speedPercent", "1e300", "100.000000", "Clamped", "chuck motor on", Register{0x61, 4, 0}},
        {"drv8256@chuck", "speedPercent", "1e999", "60.000000", "Refused", "chuck motor on", Register{0x61, 4, 102}},
        {"drv8256@chuck", "speedPercent", "full", "60.000000", "Refused", "chuck motor on", Register{0x61, 4, 102}},
        {"chuck", "openBoostSpeedPercent", "250", "100.000000", "Clamped", "chuck open", Register{0x61, 4, 0}},
        {"chuck", "openBoostSpeedPercent", "nan", "60.000000", "Refused", "chuck open", Register{0x61, 4, 102}},
        {"chuck", "openBoostTimeMs", "-5", "0", "Clamped", "", std::nullopt},
        {"chuck", "openTimeMs", "1e300", "60000", "Clamped", "", std::nullopt},
        {"chuck", "softOpenTimeoutMs", "nan", "60", "Refused", "", std::nullopt},
        {"chuck", "softOpenSpeed", "1e9", "65535", "Clamped", "chuck soft open", Register{0x43, 3, 0xFF}},
        {"chuck", "softOpenTargetPosition", "-99999", "-32767", "Clamped", "chuck soft open", Register{0x43, 5, 0xFF}},
        {"TMC2226@0x43", "targetSpeed", "-3", "0", "Clamped", "", Register{0x43, 2, 0}},
        {"TMC2226@0x43", "targetPos", "40000", "32767", "Clamped", "", Register{0x43, 5, 0x7F}},
        {"TMC2226@0x43", "targetPos", "inf", "60", "Refused", "", Register{0x43, 4, 60}},
        {"A3959@drillUpDown", "speedPercent", "-20", "0.000000", "Clamped", "drill motor on", Register{0x63, 4, 255}},
        {"A3959@drillUpDown", "speedPercent", "nan", "60.000000", "Refused", "drill motor on", Register{0x63, 4, 102}},
        {"drill-position", "extendStrongCurrentPercent", "1e300", "100.000000", "Clamped", "drill extend",
         Register{0x63, 4, 0}},
        {"drill-spindle", "spindleSpeedPercent", "nan", "60.000000", "Refused", "spindle on", Register{0x63, 2, 153}},
        {"drill-spindle", "spindleSpeedPercent", "1e300", "100.000000", "Clamped", "spindle on", Register{0x63, 2, 255}},
        {"drill", "spindleSpeedPercent", "-1e300", "0.000000", "Clamped", "", std::nullopt},
        {"waterSponge", "waterFlowPercent", "500", "100.000000", "Clamped", "water on", Register{0x61, 2, 255}},
        {"waterSponge", "pumpOnPwmFrequencyHz", "0", "1", "Clamped", "water on", Register{0x62, 1, 151}},
        {"waterSponge", "pumpOnPwmFrequencyHz", "1e6", "152", "Clamped", "water on", Register{0x62, 1, 0}},
        {"waterSponge", "pumpOnPwmDutyCyclePercent", "1000", "100", "Clamped", "water on", Register{0x62, 2, 255}},
        {"waterSponge", "pumpOffPwmDutyCyclePercent", "-3", "0", "Clamped", "water off", Register{0x62, 2, 0}},
        {"PCA9531@0x60/pwm[0]", "value-logical", "300", "255", "Clamped", "", std::nullopt},
        {"PCA9531@0x60/pwm[0]", "value-logical", "nan", "60", "Refused", "", std::nullopt},
        {"PCA9531@0x60/pwm[0]", "value-logical", "12.7", "12", "", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.group + "/" + row.name + " = " + row.text);
        DataValue* value = groups.at(row.group)->GetValue(row.name);
        ASSERT_NE(value, nullptr);
        const Drive drive = DriveOf(row.drive);
        Rest(drive);
        LogCapture log;
        ASSERT_TRUE(value->DeserializeFromRemote("60"));
        value->SerializeForRemote();  // as the link's walk does: nothing left to publish
        EXPECT_EQ(value->DeserializeFromRemote(row.text), row.log != "Refused");
        // Refused or clamped: the value in force goes back to the broker.
        EXPECT_EQ(value->HasChangedLocally(), !row.log.empty());
        EXPECT_EQ(value->SerializeForRemote(), row.inForce);
        EXPECT_EQ(log.CountContaining("Clamped " + row.text + " for "), row.log == "Clamped" ? 1 : 0);
        Use(drive);
        if (row.output) { EXPECT_EQ(RegisterOf(*row.output), row.output->value); }
    }
}

TEST_F(Hostile, TheDoorCurrentReferenceStaysWithinItsRange) {
    // The door motor's current reference is a DAC output that the daemon
    // does not run; its point carries what the motor driver sets.
    AnalogOutput& reference = *s.system->GetProbeBoard().GetDoorOpenCloseVRef();
    DataGroup& driver = *s.system->GetProbeBoard().GetDoorOpenCloseDriver();
    const Drive motor = DriveOf("door motor on");
    SimSystem::Remote(driver, "maxCurrentPercent", "250");
    Use(motor);
    EXPECT_EQ(reference.Hardware_GetValue(), reference.GetMaxValue());
    Rest(motor);
    SimSystem::Remote(driver, "maxCurrentPercent", "-1e300");
    Use(motor);
    EXPECT_EQ(reference.Hardware_GetValue(), 0);
    Rest(motor);

    SimSystem::Remote(s.system->GetOperatorDoor(), "openSpeedPercent", "1e300");
    Use(DriveOf("door open"));
    EXPECT_EQ(reference.Hardware_GetValue(), reference.GetMaxValue());
}

TEST(HostileFanSpeed, TheFanDutyCycleStaysAByte) {
    // The fan controller is offered by the I/O layer; no board builds one.
    SimulatedBus bus;
    auto& model = bus.sim->AddChip<SimRegisterChip>(0x18);
    AMC6821 fan(bus.bus.get(), 0x18);
    RunQuietPass({&fan}, 2);
    for (const auto& [text, duty] : std::vector<std::pair<std::string, int>>{{"300", 255}, {"-1", 0}, {"nan", 0}}) {
        fan.GetValue("speedRequested")->DeserializeFromRemote(text);
        RunQuietPass({&fan});
        EXPECT_EQ(model.GetRegister(AMC6821::ADDR_FAN_DCY), duty) << text;
    }
}

}  // namespace
