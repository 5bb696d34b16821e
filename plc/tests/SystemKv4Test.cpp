/*
 * Builds the daemon's whole system on the simulated boards and checks it through the group tree
 * and the chip models on the bus. Passes are run through SimSystem, or on its runner directly
 * where the test has a log or stdout capture of its own. Requests go to the logic objects, and
 * their effect is read from the drivers and from the models' pins and registers.
 */
#include "SimSystemSupport.h"

#include "plc/src/i2c/SimulatedChips.h"
#include "plc/src/system/kv4/System_Kv4.h"

#include <cerrno>

namespace {

// Walks down one group name at a time and stops with nullptr at the first one not found; an empty
// list gives aRoot back.
DataGroup* Path(DataGroup* aRoot, std::initializer_list<const char*> aNames) {
    DataGroup* g = aRoot;
    for (const char* n : aNames) {
        g = g->GetGroup(n);
        if (!g) return nullptr;
    }
    return g;
}

// Gives nullptr both for a path that does not exist and for a group that is not a StateMachine.
StateMachine* Machine(System_Kv4& aSystem, std::initializer_list<const char*> aNames) {
    return dynamic_cast<StateMachine*>(Path(&aSystem.GetIoSystem(), aNames));
}


TEST(System_Kv4, PublishesTheBoardsUnderTheFixedTree) {
    SimSystem s;
    DataGroup* root = &s.system->GetIoSystem();
    for (const char* chip : {"PCA9557@0x19", "PCF8575@0x20", "PCA9531@0x63", "PCA9531@0x60", "PCA9557@0x1a",
                             "PCA9531@0x62", "PCA9531@0x61", "TMC2226@0x43"})
        EXPECT_NE(Path(root, {"hardware", "i2cBus", "kv4", chip}), nullptr) << chip;
    for (const char* driver : {"A3959@drillUpDown", "A3959@doorOpenClose", "drv8256@chuck"})
        EXPECT_NE(Path(root, {"hardware", driver}), nullptr) << driver;
    EXPECT_EQ(Path(root, {"hardware", "i2cBus", "kv4", "DAC121C081@0x0e"}), nullptr);
    EXPECT_NE(Path(root, {"hardware", "solenoids"}), nullptr);

    auto value = [&](std::initializer_list<const char*> group, const char* name) {
        return Path(root, group)->GetValue(name)->SerializeForRemote();
    };
    EXPECT_EQ(value({"hardware", "i2cBus", "kv4", "PCA9531@0x63", "pwm[1]"}, "isReverse"), "true");
    EXPECT_EQ(value({"hardware", "i2cBus", "kv4", "PCA9531@0x63", "pwm[0]"}, "isReverse"), "false");
    EXPECT_EQ(value({"hardware", "i2cBus", "kv4", "PCF8575@0x20", "dio[09]"}, "isInput"), "false");
    EXPECT_EQ(value({"hardware", "i2cBus", "kv4", "PCF8575@0x20", "dio[04]"}, "isInput"), "true");
    EXPECT_EQ(value({"runners", "kv4"}, "loopTimeMs"), "10");
}

TEST(System_Kv4, SimulatedMachineComesUpAndABusFaultCyclesOnlyThatChip) {
    SimSystem s;
    s.Passes(2);
    StateMachine* gpio = Machine(*s.system, {"hardware", "i2cBus", "kv4", "PCA9557@0x1a"});
    StateMachine* chuck = Machine(*s.system, {"hardware", "drv8256@chuck"});
    for (const char* chip : {"PCA9557@0x19", "PCF8575@0x20", "PCA9531@0x63", "TMC2226@0x43"})
        EXPECT_EQ(Machine(*s.system, {"hardware", "i2cBus", "kv4", chip})->GetCurrentState(), "READY") << chip;
    EXPECT_EQ(gpio->GetCurrentState(), "READY");
    EXPECT_EQ(chuck->GetCurrentState(), "OFF");

    LogCapture log;
    I2cSimulator* sim = s.system->GetSimulator();
    sim->FailNextTransfers(0x1a, 1, ETIMEDOUT);
    // One pass covers the whole cycle: the failed transfer gives ERROR, and a later level
    // initialises again, which works because only one transfer was set to fail.
    s.system->GetIoSystem().GetRunner().ExecuteStates();
    EXPECT_EQ(log.Count("CURRENT state changed {PCA9557@0x1a}: READY => ERROR"), 1);
    EXPECT_EQ(log.Count("CURRENT state changed {PCA9557@0x1a}: ERROR => INIT"), 1);
    EXPECT_EQ(log.Count("CURRENT state changed {PCA9557@0x1a}: INIT => READY"), 1);
    EXPECT_EQ(gpio->GetErrorCount(), 1);
    EXPECT_EQ(Machine(*s.system, {"hardware", "i2cBus", "kv4", "PCA9557@0x19"})->GetErrorCount(), 0);
}

TEST(System_Kv4, ChuckMotorFaultSwitchesItsOutputsOffOnTheBus) {
    SimSystem s;
    s.Passes(3);
    auto* chuck = static_cast<DRV8256*>(Machine(*s.system, {"hardware", "drv8256@chuck"}));
    s.system->GetChuck().SetRequestedState("CLOSE");
    s.Passes(2);
    // The models hold what arrived over the bus, so the checks below cover the whole way from the
    // request through logic, driver and chip.
    auto* pwmModel = static_cast<SimPCA9531*>(s.system->GetSimulator()->GetChip(0x61));
    auto* gpioModel = static_cast<SimPCA9557*>(s.system->GetSimulator()->GetChip(0x1a));
    EXPECT_EQ(s.system->GetChuck().GetCurrentState(), "BOOST_CLOSING");
    EXPECT_EQ(chuck->GetCurrentState(), "ON");
    EXPECT_EQ(pwmModel->GetPwm(1), 0);        // reversed enable at 100 % boost
    EXPECT_FALSE(gpioModel->GetPinLevel(3));  // awake (sleep is reversed)

    gpioModel->SetExternalLevel(1, false);  // the driver reports a fault
    // One pass is enough: the pin is read at level 0, the driver updates after it and the chips
    // are written at level 4.
    s.Passes(1);
    EXPECT_EQ(chuck->GetCurrentState(), "ERROR");
    EXPECT_EQ(chuck->GetLastError(), "DRV8256: Motor fault detected!");
    EXPECT_EQ(pwmModel->GetPwm(1), 255);    // 0 % duty
    EXPECT_TRUE(gpioModel->GetPinLevel(3));  // asleep
}

TEST(System_Kv4, AStopRequestBringsEveryMachineToStop) {
    SimSystem s;
    s.Passes(1);
    auto& runner = s.system->GetIoSystem().GetRunner();
    int passes = 0;
    // GoogleTest allows one stdout capture at a time and SimSystem::Passes takes its own, so the
    // loop uses the runner directly. The simulated clock therefore stands still here.
    testing::internal::CaptureStdout();
    // The limit of 50 turns a machine that never stops into a failed check rather than an endless
    // loop.
    while (!runner.AreAllMachinesStopped() && passes < 50) {
        runner.StopMachines();
        runner.ExecuteStates();
        ++passes;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(runner.AreAllMachinesStopped());
    EXPECT_LT(passes, 10);
}

}  // namespace
