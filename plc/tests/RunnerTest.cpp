/*
 * Checks the runner that executes state machines level by level, and the system object that builds
 * the data tree around it. Small stoppable machines write to a shared trace or call a hook from
 * inside a pass, which makes order and stopping visible. With machines registered, Run loops until
 * a stop is requested and they have reached STOP, so a test must arrange that stop beforehand or
 * from the hook.
 */
#include "PlcTestSupport.h"

#include "plc/src/stateMachine/LogicStateMachine.h"
#include "plc/src/stateMachine/StateMachineRunner.h"
#include "plc/src/system/IoSystem.h"
#include "data/DataLog.h"

#include <syslog.h>

#include <atomic>
#include <string>
#include <vector>
#include <thread>

namespace {

// A machine that writes "<name><level>" to a shared trace, accepts STOP and
// reaches it a given number of passes after the request.
class StoppableMachine : public LogicStateMachine {
public:
    StoppableMachine(const std::string& aName, std::string* aTrace, int aPassesToStop = 1)
        : LogicStateMachine(aName), mTrace(aTrace), mPassesToStop(aPassesToStop) {
        AddAllowedRequestedState(STATE_STOP);
    }
    void ExecuteState(int aLevel) override {
        if (mTrace) *mTrace += GetStateMachineName() + std::to_string(aLevel) + " ";
        // The countdown stands last, so && lets it run once per pass and only after STOP was
        // requested. Starting at 3 it goes 2, 1, 0, and the third such pass sets STOP.
        if (aLevel == LEVEL_IO_WRITE && IsRequestedStateIs(STATE_STOP) && --mPassesToStop <= 0)
            SetCurrentState(STATE_STOP);
        if (aLevel == LEVEL_STATE_UPD && onUpdate) onUpdate();
    }
    std::function<void()> onUpdate;

private:
    std::string* mTrace;
    int mPassesToStop;
};

// No stop is requested here: with an empty list Run must return by itself, and the machines count
// as stopped.
TEST(StateMachineRunner, WithoutMachinesRunReturnsAtOnce) {
    StateMachineRunner runner("kv4", 10);
    runner.Run();
    EXPECT_TRUE(runner.AreAllMachinesStopped());
}

TEST(StateMachineRunner, RunsLevelsOuterAndMachinesInnerInRegistrationOrder) {
    std::string trace;
    StoppableMachine a("a", &trace), b("b", &trace);
    StateMachineRunner runner("kv4", 10);
    runner.AddStateMachine(&a);
    runner.AddStateMachine(&b);
    runner.AddStateMachine(&a);  // registered twice: runs twice
    runner.ExecuteStates();
    EXPECT_EQ(trace, "a0 b0 a0 a1 b1 a1 a2 b2 a2 a3 b3 a3 a4 b4 a4 ");
}

TEST(StateMachineRunner, StopRequestEndsTheLoopOnceEveryMachineStopped) {
    LogCapture log;
    StoppableMachine quick("quick", nullptr, 1), slow("slow", nullptr, 3);
    StateMachineRunner runner("kv4", 1);
    runner.AddStateMachine(&quick);
    runner.AddStateMachine(&slow);
    // quick reaches STOP in the first pass that sees the request, slow in the third, so the loop
    // must go on after quick is done.
    runner.Stop();
    runner.Run();
    EXPECT_TRUE(runner.AreAllMachinesStopped());
    EXPECT_EQ(log.Count("STOP requested", LOG_INFO), 3);
    EXPECT_EQ(log.Count("REQUESTED state changed {slow}: READY => STOP", LOG_INFO), 1);
}

TEST(StateMachineRunner, ExternalStopFlagActsLikeAStopRequest) {
    std::atomic<bool> flag{false};
    StoppableMachine m("m", nullptr, 1);
    // The flag goes up in the middle of a pass and Stop is never called, so the runner must notice
    // it while looping.
    m.onUpdate = [&] { flag = true; };
    StateMachineRunner runner("kv4", 1);
    runner.AddStateMachine(&m);
    runner.SetExternalStopFlag(&flag);
    runner.Run();
    EXPECT_TRUE(runner.IsStopRequested());
    EXPECT_TRUE(m.IsCurrentStateIs("STOP"));
}

TEST(StateMachineRunner, SlowPassesAreMeasuredAndReportedOncePerWindow) {
    LogCapture log;
    StateMachineRunner runner("kv4", 10);
    StoppableMachine m("m", nullptr, 1);
    int passes = 0;
    m.onUpdate = [&] {
        // 55 ms against a 10 ms loop time makes each pass too slow; 100 passes take at least 5.5
        // s, yet just one warning is expected.
        std::this_thread::sleep_for(std::chrono::milliseconds(55));
        if (++passes == 100) runner.Stop();
    };
    runner.AddStateMachine(&m);
    runner.Run();
    EXPECT_GE(runner.GetActualLoopTime(), 55.0);
    EXPECT_EQ(log.CountContaining("Actual loop time too high!!! "), 1);
}

TEST(StateMachineRunner, PublishesItsValues) {
    StateMachineRunner runner("kv4", 10);
    const std::vector<std::pair<std::string, std::string>> values = {
        {"stopRequested", "false"},      {"currentState", "RUNNING"}, {"loopTimeMs-measured", "0.000000"},
        {"loopTimeMs", "10"},            {"slowWarning", ""},         {"SemVersion", "1.4.0-0"},
        {"Version", "1.4.0.0"}};
    for (const auto& [name, text] : values) {
        // ASSERT leaves the test on a missing name, since the next lines dereference the value.
        ASSERT_TRUE(runner.ValueExist(name)) << name;
        EXPECT_TRUE(runner.GetValue(name)->IsMaster()) << name;
        EXPECT_EQ(runner.GetValue(name)->SerializeForRemote(), text) << name;
    }
    EXPECT_TRUE(runner.GetValue("stopRequested")->IsListeningToRemoteChanges());
}

TEST(IoSystem, BuildsTheFixedTreeAndRegistersMachinesWithTheRunner) {
    std::string trace;
    IoSystem system("kv4");
    StoppableMachine chip("PCA9557@0x19", &trace), driver("drv8256@chuck", &trace), logic("vacuum", &trace),
        program("ioTest", &trace), solenoid("valve", &trace), twin("vacuum", &trace);
    std::vector<std::string> refused;
    // The sink lambda captures nothing, so it reaches the local vector through this static
    // pointer; the sink is removed again while the vector still exists.
    static std::vector<std::string>* sRefused = nullptr;
    sRefused = &refused;
    DataLog::SetSink([](const std::string& aText) { sRefused->push_back(aText); });
    system.AddI2cDevice(&chip);
    system.AddHardware(&driver);
    system.AddSolenoid(&solenoid);
    system.AddLogic(&logic);
    system.AddLogic(&twin);
    system.AddProgram(&program);
    DataLog::SetSink(nullptr);

    // Walks down one group name at a time and gives null at the first missing one, so a wrong tree
    // shows as a failed comparison.
    auto path = [&](std::initializer_list<const char*> names) -> DataGroup* {
        DataGroup* g = &system;
        for (const char* n : names) {
            g = g->GetGroup(n);
            if (!g) return nullptr;
        }
        return g;
    };
    EXPECT_EQ(system.GetName(), "kv4");
    EXPECT_EQ(path({"runners", "kv4"}), &system.GetRunner());
    EXPECT_EQ(path({"hardware", "i2cBus", "kv4", "PCA9557@0x19"}), &chip);
    EXPECT_EQ(path({"hardware", "drv8256@chuck"}), &driver);
    EXPECT_EQ(path({"hardware", "solenoids", "valve"}), &solenoid);
    // A second machine of a taken name still runs, but is not published in
    // place of the first: it is refused and reported.
    EXPECT_EQ(path({"logic", "vacuum"}), &logic);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("logic already holds a group named vacuum"), std::string::npos) << refused[0];
    EXPECT_EQ(path({"program", "ioTest"}), &program);

    system.GetRunner().ExecuteStates();
    // Name and level are joined without a separator, so "PCA9557@0x191" is the chip at 0x19 on
    // level 1. Cutting there leaves level 0, where vacuum appears twice: for logic and for twin.
    EXPECT_EQ(trace.substr(0, trace.find("PCA9557@0x191")),
              "PCA9557@0x190 drv8256@chuck0 valve0 vacuum0 vacuum0 ioTest0 ");
}

}  // namespace
