/*
 * Puts small recording machines through single levels and whole passes and checks which hooks run,
 * which state is left and what is logged and published. Tests call TryExecuteState for one level,
 * to see a state before later levels change it, or RunPass for a full pass. The Trace classes
 * append a letter per hook run, so a test clears the trace before the part it judges. Many tests
 * run one pass first, because a new machine starts in INIT. The request tests take the pending
 * value of "_currentState", and taking it uses it up.
 */
#include "PlcTestSupport.h"

#include "plc/src/i2c/I2cException.h"
#include "plc/src/stateMachine/DriverStateMachine.h"
#include "plc/src/stateMachine/HardwareStateMachine.h"
#include "plc/src/stateMachine/LogicStateMachine.h"
#include "plc/src/stateMachine/Timer.h"

#include <syslog.h>

#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records which hook ran at which level; a hook can be made to throw.
class TraceChip : public HardwareStateMachine {
public:
    explicit TraceChip(const std::string& aName = "chip") : HardwareStateMachine(aName) {}
    std::string trace;
    bool failInit = false;
    bool failRead = false;
    void ExecuteHardwareInit() override {
        trace += "I";
        if (failInit) throw I2cException("Unable to read a register byte.");
    }
    void ExecuteHardwareRead() override {
        trace += "R";
        // A type other than I2cException takes the machine's other path, which logs "Unknown
        // exception" in place of the class name.
        if (failRead) throw std::runtime_error("bad read");
    }
    void ExecuteHardwareUpdate() override { trace += "U"; }
    void ExecuteHardwareWrite() override { trace += "W"; }
};

class TraceDriver : public DriverStateMachine {
public:
    TraceDriver() : DriverStateMachine("driver") {}
    std::string trace;
    void ExecuteDriverInit() override { trace += "I"; }
    void ExecuteDriverUpdate() override { trace += "U"; }
};

class TraceLogic : public LogicStateMachine {
public:
    TraceLogic() : LogicStateMachine("logic") { AddAllowedRequestedState("ON"); }
    std::string trace;
    void ExecuteLogicInit() override { trace += "I"; }
    void ExecuteLogicUpdate() override { trace += "U"; }
};

// Runs one pass level by level and returns the hooks of each, such as "0:R 1: 2:U 3: 4:W ". aTrace
// must be aMachine's own trace; clearing it before each level is what ties a letter to its level.
std::string LevelTrace(StateMachine& aMachine, std::string& aTrace) {
    std::string out;
    for (int level = 0; level < StateMachine::LEVEL_MAX; ++level) {
        aTrace.clear();
        aMachine.TryExecuteState(level);
        out += std::to_string(level) + ":" + aTrace + " ";
    }
    return out;
}

TEST(StateMachine, SpecialisationsStartInInitAndPublishTheirRequestedReady) {
    LogCapture log;
    TraceChip chip("PCA9557@0x19");
    EXPECT_EQ(chip.GetCurrentState(), "INIT");
    EXPECT_EQ(chip.GetRequestedState(), "READY");
    EXPECT_EQ(log.Count("CURRENT state changed {PCA9557@0x19}: STOP => INIT", LOG_INFO), 1);
    for (const char* name : {"_currentState", "_requestedState", "_lastError", "_errorCount", "_errorStormCount"})
        EXPECT_TRUE(chip.ValueExist(name)) << name;
    DataValue* requested = chip.GetValue("_requestedState");
    EXPECT_TRUE(requested->IsListeningToRemoteChanges());
    EXPECT_FALSE(requested->IsMaster());
    EXPECT_TRUE(requested->HasChangedLocally());
    EXPECT_TRUE(chip.GetValue("_currentState")->IsMaster());
}

TEST(StateMachine, HardwareHooksRunAtTheirLevels) {
    TraceChip chip;
    // A chip in INIT is not read: it initialises at level 2, is READY in time for the write at
    // level 4, and is first read in the next pass.
    EXPECT_EQ(LevelTrace(chip, chip.trace), "0: 1: 2:I 3: 4:W ");
    EXPECT_EQ(chip.GetCurrentState(), "READY");
    EXPECT_EQ(LevelTrace(chip, chip.trace), "0:R 1: 2:U 3: 4:W ");
    TraceDriver driver;
    // A driver initialises at level 0 and so already updates in its first pass, once before the
    // logic's level 2 and once after it.
    EXPECT_EQ(LevelTrace(driver, driver.trace), "0:I 1:U 2: 3:U 4: ");
    EXPECT_EQ(driver.GetLastError(), "(none)");
    TraceLogic logic;
    EXPECT_EQ(LevelTrace(logic, logic.trace), "0: 1: 2:I 3: 4: ");
    EXPECT_EQ(LevelTrace(logic, logic.trace), "0: 1: 2:U 3: 4: ");
}

TEST(StateMachine, DisallowedRequestGoesToErrorWithTheAllowedStates) {
    // The match is exact: an empty text, another case or a trailing space is refused. "ON " fails
    // for the logic although "ON" is allowed.
    for (const std::string bad : {"", "BAD", "ready", "ON "}) {
        TraceChip chip;
        TraceLogic logic;
        RunPass({&chip, &logic});
        chip.SetRequestedState(bad);
        logic.SetRequestedState(bad);
        chip.trace.clear();
        logic.trace.clear();
        RunPass({&chip, &logic});
        EXPECT_EQ(chip.GetCurrentState(), "ERROR") << bad;
        EXPECT_EQ(chip.GetLastError(), "Allowed requested states are: READY STOP");
        EXPECT_EQ(logic.GetLastError(), "Allowed requested states are: READY ON");
        // Not even the read at level 0 ran, so the request is checked before the hooks.
        EXPECT_EQ(chip.trace, "");
        EXPECT_EQ(logic.trace, "");
        EXPECT_EQ(chip.GetErrorCount(), 0);

        // A permitted request again: the chip re-initialises within one pass;
        // the logic runs its update again but stays in ERROR until it decides.
        chip.SetRequestedState("READY");
        logic.SetRequestedState("READY");
        RunPass({&chip, &logic});
        EXPECT_EQ(chip.GetCurrentState(), "READY");
        // No "R" because the chip was in ERROR when level 0 ran, and no "U" because the
        // initialisation took its place at level 2.
        EXPECT_EQ(chip.trace, "IW");
        EXPECT_EQ(logic.GetCurrentState(), "ERROR");
        EXPECT_EQ(logic.trace, "U");
    }
}

TEST(StateMachine, FailingInitialisationRetriesEveryPassAndBoundsTheStormCount) {
    LogCapture log;
    TraceChip chip;
    chip.failInit = true;
    int maxStorm = 0;
    for (int pass = 1; pass <= 40; ++pass) {
        RunPass({&chip});
        // Just one failure per pass: the hook runs at level 2, and INIT is back at level 3, too
        // late for a second try.
        EXPECT_EQ(chip.GetErrorCount(), pass);
        maxStorm = std::max(maxStorm, chip.GetErrorStormCount());
        // The first pass's successes before the failure find nothing to
        // decay; then one failure and four successes per pass.
        if (pass <= 10) {
            EXPECT_EQ(chip.GetErrorStormCount(), 8 + 6 * (pass - 1)) << pass;
        }
        EXPECT_EQ(chip.GetCurrentState(), "INIT");  // ERROR at level 2, INIT again at level 3
    }
    EXPECT_GE(maxStorm, 100);
    // Growth of 6 per pass would reach 8 + 6 * 39 = 242 by pass 40, so this shows that the count
    // is held.
    EXPECT_LE(maxStorm, 109);
    EXPECT_EQ(log.Count("I2cException: Unable to read a register byte.\r\n", LOG_ERR), 40);
    EXPECT_EQ(chip.GetLastError(), "Unable to read a register byte.");

    // Healthy again: the storm decays by 8 per quiet pass down to 0.
    chip.failInit = false;
    RunPass({&chip});
    int storm = chip.GetErrorStormCount();
    while (storm > 0) {
        RunPass({&chip});
        const int next = chip.GetErrorStormCount();
        EXPECT_EQ(next, std::max(0, storm - 8));
        storm = next;
    }
    RunPass({&chip});
    EXPECT_EQ(chip.GetErrorStormCount(), 0);
    EXPECT_EQ(chip.GetLastError(), "Unable to read a register byte.");  // kept after recovery
}

TEST(StateMachine, OtherExceptionsAreLoggedAsUnknown) {
    LogCapture log;
    TraceChip chip;
    // The chip must be READY first, as one in INIT would not be read.
    RunPass({&chip});
    chip.failRead = true;
    // Only this level runs; the later ones of the pass would take the chip out of ERROR again.
    chip.TryExecuteState(StateMachine::LEVEL_IO_READ);
    EXPECT_EQ(chip.GetCurrentState(), "ERROR");
    EXPECT_EQ(chip.GetLastError(), "bad read");
    EXPECT_EQ(log.Count("Unknown exception: bad read\r\n", LOG_ERR), 1);
    EXPECT_EQ(chip.GetErrorCount(), 1);
}

TEST(StateMachine, DriverUpdatesInEveryStateButInit) {
    TraceDriver driver;
    RunPass({&driver});
    // Unlike a chip, a driver is not brought back from ERROR by the pass itself; its own update,
    // run at levels 1 and 3, has to do that.
    driver.GotoErrorState("fault");
    driver.trace.clear();
    RunPass({&driver});
    EXPECT_EQ(driver.trace, "UU");
    EXPECT_EQ(driver.GetCurrentState(), "ERROR");
}

TEST(StateMachine, SettingTheSameStateAgainLogsAndPublishesNothing) {
    LogCapture log;
    TraceChip chip;
    DataValue* current = chip.GetValue("_currentState");
    // Serialising uses up the change made by the constructor, so a change seen below can only come
    // from SetCurrentState.
    current->SerializeForRemote();
    log.Clear();
    chip.SetCurrentState("INIT");
    EXPECT_FALSE(current->HasChangedLocally());
    EXPECT_EQ(log.CountContaining("state changed"), 0);
    // "ON" is not allowed for a chip, yet setting it only logs the change; the refusal comes when
    // a level runs.
    chip.SetRequestedState("ON");
    EXPECT_EQ(log.Count("REQUESTED state changed {chip}: READY => ON", LOG_INFO), 1);
}

TEST(StateMachine, ReadinessDependsOnlyOnTheCurrentState) {
    TraceChip chip;
    // Readiness goes by the names that are not ready, so the other states here count as ready,
    // even an empty one.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"INIT", false}, {"STOP", false}, {"ERROR", false}, {"WAIT_FOR_DEP", false},
        {"READY", true}, {"ON", true},    {"OPEN", true},   {"", true}};
    TraceChip dependent("dependent");
    dependent.AddDependency(&chip);
    for (const auto& [state, ready] : cases) {
        chip.SetCurrentState(state);
        EXPECT_EQ(chip.IsReady(), ready) << state;
        EXPECT_EQ(dependent.AreDependenciesReady(), ready) << state;
    }
    TraceChip alone("alone");
    EXPECT_TRUE(alone.AreDependenciesReady());
}

TEST(StateMachine, ChipStopsAfterItsLastWriteAndInitialisesWhenReadyIsRequestedAgain) {
    TraceChip chip;
    RunPass({&chip});
    chip.SetRequestedState("STOP");
    // A stop request still lets the read, update and write of this pass run, and the state turns
    // to STOP after the write. The last values thus reach the chip.
    EXPECT_EQ(LevelTrace(chip, chip.trace), "0:R 1: 2:U 3: 4:W ");
    EXPECT_EQ(chip.GetCurrentState(), "STOP");
    EXPECT_EQ(LevelTrace(chip, chip.trace), "0: 1: 2: 3: 4: ");
    chip.SetRequestedState("READY");
    RunPass({&chip});
    EXPECT_EQ(chip.GetCurrentState(), "READY");

    TraceChip failing("failing");
    failing.failInit = true;
    RunPass({&failing});
    failing.SetRequestedState("STOP");
    // A chip still in INIT has no last write to wait for, so it stops at level 0 without another
    // try at initialising.
    failing.TryExecuteState(StateMachine::LEVEL_IO_READ);
    EXPECT_EQ(failing.GetCurrentState(), "STOP");
}

// A logic object that goes where it is asked, as the daemon's do.
class FollowLogic : public LogicStateMachine {
public:
    FollowLogic() : LogicStateMachine("follow") {
        for (const char* state : {"ON", "OFF"}) AddAllowedRequestedState(state);
    }
    void ExecuteLogicInit() override {}
    void ExecuteLogicUpdate() override {
        // Other requests, such as the initial READY, leave the state alone. This assignment is
        // also what takes the object out of ERROR after a refusal.
        if (IsRequestedStateIs("ON") || IsRequestedStateIs("OFF")) SetCurrentState(GetRequestedState());
    }
};

// What the machine publishes on "_currentState" before the next pass, if anything.
std::optional<std::string> Published(StateMachine& aMachine) {
    DataValue* current = aMachine.GetValue("_currentState");
    if (!current->HasChangedLocally()) return std::nullopt;
    // Serialising clears the change mark, so a second call without a new change or answer gives
    // nullopt.
    return current->SerializeForRemote();
}

void Request(StateMachine& aMachine, const std::string& aState, bool aRetained = false) {
    DataReceipt receipt;
    receipt.mRetained = aRetained;
    ASSERT_TRUE(aMachine.GetValue("_requestedState")->ReceiveFromRemote(aState, receipt));
}

// Every request from the broker is answered with the state the machine is
// in once it acted on it, also a request of the state it is in already; a
// copy the broker kept asks nothing, and several requests before a pass get
// one answer.
TEST(StateMachine, EveryRequestIsAnsweredWithItsCurrentState) {
    FollowLogic logic;
    RunPass({&logic});
    Request(logic, "OFF");
    RunPass({&logic});
    ASSERT_EQ(logic.GetCurrentState(), "OFF");
    // Drops what the start and the change to OFF left pending, so the first case sees only its own
    // answer.
    Published(logic);

    // The cases build on each other: each starts in the state the one before left, so their order
    // matters.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, bool>> requests; // (state, retained)
        std::optional<std::string> answer;
    } cases[] = {
        {"the state it is in", {{"OFF", false}}, "OFF"},
        {"the same again", {{"OFF", false}}, "OFF"},
        {"a kept copy", {{"OFF", true}}, std::nullopt},
        {"a new state", {{"ON", false}}, "ON"},
        {"several before a pass", {{"ON", false}, {"ON", false}, {"ON", false}}, "ON"},
        {"one it refuses", {{"BAD", false}}, "ERROR"},
        {"back from the refusal", {{"OFF", false}}, "OFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [state, retained] : c.requests) Request(logic, state, retained);
        RunPass({&logic});
        EXPECT_EQ(Published(logic), c.answer);
        // Answered once.
        RunPass({&logic});
        EXPECT_EQ(Published(logic), std::nullopt);
    }

    // One that arrives once the pass has begun is answered by the end of the next.
    logic.TryExecuteState(StateMachine::LEVEL_IO_READ);
    // The machine is in OFF already, so no state change can supply the value; it has to be the
    // answer.
    Request(logic, "OFF");
    for (int level = StateMachine::LEVEL_IO_AFTER_READ; level < StateMachine::LEVEL_MAX; ++level)
        logic.TryExecuteState(level);
    RunPass({&logic});
    EXPECT_EQ(Published(logic), "OFF");
}

// The link may publish between any two levels of a pass: a request is
// answered only at the pass's write, with the state the pass left, never
// at its read with the state from before the request was acted on.
TEST(StateMachine, ARequestIsAnsweredAtThePassesWriteNotItsRead) {
    FollowLogic logic;
    RunPass({&logic});
    Request(logic, "OFF");
    RunPass({&logic});
    ASSERT_EQ(logic.GetCurrentState(), "OFF");
    Published(logic);

    // A request that changes the state is published twice, for the change at the update level and
    // as the answer at the write; a request of the same state only at the write.
    const struct {
        const char* request;
        std::optional<std::string> changed;  // published when the state changes, if it does
    } cases[] = {
        {"OFF", std::nullopt},  // the state it is in
        {"ON", "ON"},
        {"ON", std::nullopt},
        {"OFF", "OFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("request ") + c.request + " at " + logic.GetCurrentState());
        Request(logic, c.request);
        for (int level = StateMachine::LEVEL_IO_READ; level < StateMachine::LEVEL_IO_WRITE; ++level) {
            logic.TryExecuteState(level);
            const std::optional<std::string> early = Published(logic);
            if (level == StateMachine::LEVEL_STATE_UPD)
                EXPECT_EQ(early, c.changed) << "level " << level;
            else
                EXPECT_EQ(early, std::nullopt) << "answered at level " << level << " before the pass acted";
        }
        logic.TryExecuteState(StateMachine::LEVEL_IO_WRITE);
        EXPECT_EQ(Published(logic), c.request) << "no answer at the pass's write";
    }
}

TEST(StateMachine, IntToStrPadsSingleDigits) {
    EXPECT_EQ(StateMachine::INT_TO_STR(0), "00");
    EXPECT_EQ(StateMachine::INT_TO_STR(7), "07");
    EXPECT_EQ(StateMachine::INT_TO_STR(15), "15");
}

TEST(Timer, ANewTimerIsTimedOutAndAResetOneWaits) {
    Timer timer;
    EXPECT_TRUE(timer.IsTimedOut());
    timer.ResetTimer(60000);
    EXPECT_FALSE(timer.IsTimedOut());
    timer.ResetTimer(0);
    // At least one millisecond passes, so the result does not depend on whether an interval of 0
    // counts as over at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(timer.IsTimedOut());
}

}  // namespace
