// The safety circuit on the whole machine: every part on its hardware
// variant over simulated hardware, the I/O daemon `morvane-plc --sim`. An
// e-stop pressed or the 24 V lost mid-cut stops the cut, the 24 V stays off
// after the release until the operator's reset, and the next lens after it
// is edged; after the daemon stood still at READY (and switched the outputs
// off, maybe unheard) no lens starts before the reset.

#include "cycle/tests/FullJobFixture.h"

#include "machine/core/NMachineParts.h"
#include "machine/io/safety/NSafety.h"
#include "nutils/param/NObserver.h"
#include "sim/drives/NTmlSimulation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

using namespace FullJobTest;

namespace {

using Clock = std::chrono::steady_clock;

// The moment the application's view of a safety input first read unsafe
// once armed, stamped on the thread that told it (the daemon watch's teller).
class UnsafeStamp : public NUtils::NObserver {
public:
    UnsafeStamp(NUtils::NBoolParam& view, bool unsafe) : mView(view), mUnsafe(unsafe) { mView.AddObserver(this); }
    ~UnsafeStamp() override { mView.RemoveObserver(this); }
    UnsafeStamp(const UnsafeStamp&) = delete;
    UnsafeStamp& operator=(const UnsafeStamp&) = delete;
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mView.GetValue() == mUnsafe && !mAt)
            mAt = Clock::now();
    }
    std::optional<Clock::time_point> At() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mAt;
    }

private:
    NUtils::NBoolParam& mView;
    const bool mUnsafe;
    mutable std::mutex mMutex;
    std::optional<Clock::time_point> mAt;
};

class FullJobSafetyCircuit : public FullJob {
protected:
    struct Outcome {
        std::vector<std::string> states;
        std::vector<std::string> keys; // the error the run ended with
        std::string text;              // and its text for the operator
        bool faultRaised = false;
    };

    // Lens 2208 run from its preparation as the engine runs it, with
    // `fault` raised 6 s into its first cut (roughing) and `cleared` after
    // `holdMs`; each step of the fault runs on a thread of its own.
    Outcome RunCut(const std::function<void()>& fault = {}, const std::function<void()>& cleared = {},
                   int holdMs = 0)
    {
        Outcome outcome;
        machine->GetUIPreferences()->PauseEnabled.SetValue(false);
        tray->RightLens.Finished.SetValue(false);
        Download("2208");
        if (HasFatalFailure())
            return outcome;
        std::atomic<bool> done{false};
        std::atomic<bool> raised{false};
        std::thread injector([&] {
            if (!fault)
                return;
            const bool cutting = ArvexTest::WaitUntil(
                [&] {
                    return done || (status->GetCycleState() == "SPINDLE_PHASE" &&
                                    machine->GetMachineParts()->IsMotionProfileRunning());
                },
                120000);
            if (!cutting || done)
                return;
            // How far into the cut, and how long the fault lasts, is the
            // fault itself, not a wait for anything.
            std::this_thread::sleep_for(std::chrono::seconds(6));
            if (done)
                return;
            fault();
            raised = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            cleared();
        });
        HandledRun run = RunWithErrorHandling(new PREPARE_PROCESS(status.get(), machine.get()));
        outcome.states = std::move(run.states);
        outcome.keys = std::move(run.keys);
        outcome.text = std::move(run.text);
        done = true;
        injector.join();
        outcome.faultRaised = raised;
        return outcome;
    }

    // The operator's reset, to READY; false when it failed.
    bool ResetToReady()
    {
        machine->ClearStopRequest();
        status->SetStopRequested(false);
        NEdgerCycleStates::RESET reset(status.get(), machine.get(), nullptr);
        Attach(reset);
        try {
            reset.ExecuteState();
            NCycleCommand command;
            std::unique_ptr<NCycleState> next(reset.GetNextState(&command));
            EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:home");
            status->SetStopRequested(false);
            return EdgerTest::Describe(next.get()) == "READY:home";
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << "the reset failed: " << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                          << error.GetStringTranslatedForUI(false);
        }
        status->SetStopRequested(false);
        return false;
    }

    static bool Has(const std::vector<std::string>& keys, const std::string& key)
    {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
};

class FullJobEStop : public FullJobSafetyCircuit {};
class FullJobDaemonStallAtStart : public FullJobSafetyCircuit {};

// One machine, three cuts stopped: an e-stop pressed for 0.1 s and for
// 1.3 s, and the 24 V supply failing for 1.3 s without an e-stop. Each stops
// the cut within 0.5 s of the application reading it (the drives lose their
// power, the parts stop, the run ends with the cause named), the 24 V stays
// off after the release until the reset, and the lens after each reset is
// cut (the last one edged to the end).
TEST_F(FullJobEStop, EachStopsTheCutAndThe24VoltStaysOffUntilTheReset)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    NSafety* safety = machine->GetSafety();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return safety->m24vOk.GetValue() && !safety->mEStop.GetValue(); }, 10000));
    IoTest::Daemon& daemon = hardware->daemon;

    const struct {
        const char* way;
        bool estop;
        int holdMs;
        const char* key;
    } cases[] = {
        {"e-stop pressed 0.1 s", true, 100, "ERR_ESTOP_PRESSED"},
        {"e-stop pressed 1.3 s", true, 1300, "ERR_ESTOP_PRESSED"},
        {"24 V lost 1.3 s", false, 1300, "ERR_24V_LOST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        // The first of the e-stop's and the 24 V's readings to tell it.
        UnsafeStamp pressed(safety->mEStop, true);
        UnsafeStamp lost(safety->m24vOk, false);
        const Outcome outcome = RunCut(
            [&] { ASSERT_TRUE(c.estop ? daemon.PressEStop(true) : daemon.FailSupply(true)); },
            [&] { ASSERT_TRUE(c.estop ? daemon.PressEStop(false) : daemon.FailSupply(false)); }, c.holdMs);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(outcome.faultRaised) << "the run ended before 6 s of its cut: " << FullJob::Trace(outcome.states);
        // The daemon reads the e-stop and the 24 V it cuts in one pass, and
        // the 24 V's reading may come first: either names the stop's cause.
        EXPECT_TRUE(Has(outcome.keys, c.key) || (c.estop && Has(outcome.keys, "ERR_24V_LOST")))
            << testing::PrintToString(outcome.keys) << " " << outcome.text;
        EXPECT_FALSE(tray->RightLens.Finished.GetValue()) << "the lens was reported edged";
        // The parts' stop runs on its own lane and may still be under way
        // when the run has ended; how soon it acted is judged below.
        EXPECT_TRUE(ArvexTest::WaitUntil(
            [&] { return machine->GetMachineParts()->GetMachineState() == NMachineParts::STOPPED; }, 10000))
            << "machine state " << machine->GetMachineParts()->GetMachineState();
        EXPECT_FALSE(machine->GetMachineParts()->IsMotionProfileRunning());
        // The drives lost their power within 0.5 s of the application
        // reading the fault, on the times of the telling and of the power stage.
        auto read = pressed.At();
        if (const auto at = lost.At(); at && (!read || *at < *read))
            read = at;
        const auto off = NTmlSimulation::Instance().PowerStageOffAt();
        ASSERT_TRUE(read.has_value()) << "the application never read the fault";
        ASSERT_TRUE(off.has_value()) << "the drives never lost their power";
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(*off - *read).count(), 500);
        // The application stopped streaming the cut: no point of its profile
        // was sent to a drive later than 0.5 s after it read the fault
        // (counted whether the drive took it or not, so this is the
        // application's stop, not the power stage's).
        const auto lastPoint = NTmlSimulation::Instance().LastPointSentAt();
        ASSERT_TRUE(lastPoint.has_value()) << "the cut sent no point";
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(*lastPoint - *read).count(), 500)
            << "the profile went on streaming after the fault";

        // Released (the supply back): the 24 V stays off.
        if (c.estop) {
            ASSERT_TRUE(ArvexTest::WaitUntil([&] { return !safety->mEStop.GetValue(); }, 10000))
                << "the release was not read";
        }
        // How long it stays off is the check itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_FALSE(safety->m24vOk.GetValue()) << "the 24 V came back on without the reset";
        EXPECT_TRUE(NTmlSimulation::Instance().IsPowerStageOff());

        ASSERT_TRUE(ResetToReady());
        EXPECT_TRUE(safety->m24vOk.GetValue());
        EXPECT_FALSE(NTmlSimulation::Instance().IsPowerStageOff());
    }
    const Outcome last = RunCut();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(last.keys.empty()) << testing::PrintToString(last.keys) << " " << last.text;
    EXPECT_TRUE(tray->RightLens.Finished.GetValue()) << FullJob::Trace(last.states);
}

// The daemon stands still for 3 s at READY (SIGSTOP). Going on, it may take
// the application for gone and switch its outputs off (for one pass maybe,
// which the application may never hear), or read the heartbeats sent
// meanwhile first and switch nothing off: its threads decide, and on a busy
// host it mostly reads them first. Its safety state tells which. Switched
// off, the start that follows is refused with that said and asks for the
// reset, and after the reset the lens is edged; not, the lens is edged.
TEST_F(FullJobDaemonStallAtStart, TheStartIsRefusedUntilTheResetThenTheLensIsEdged)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    NSafety* safety = machine->GetSafety();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return !safety->mEStop.GetValue(); }, 10000));
    NIoDaemonWatch& watch = machine->GetMachineParts()->GetDaemonWatch();
    ASSERT_TRUE(hardware->daemon.Freeze(true));
    // How long it stands still is the fault itself, not a wait for anything.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(hardware->daemon.Freeze(false));
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return !watch.IsGone() && !safety->mEStop.GetValue(); }, 30000));
    // The daemon's own safety state tells (the 24 V view does not: it shows
    // the supply off while the daemon's readings are stale).
    const bool switchedOff = ArvexTest::WaitUntil(
        [&] { return safety->mCurrentState.GetValue() == "LOGIC_ONLY" || watch.OutputsSwitchedOff().has_value(); },
        10000);
    if (switchedOff) {
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return watch.OutputsSwitchedOff().has_value(); }, 10000))
            << "the outputs the daemon switched off were not taken for switched off";
    }

    machine->ClearStopRequest();
    status->SetStopRequested(false);
    if (!switchedOff) {
        const Outcome edged = RunCut();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(edged.keys.empty()) << testing::PrintToString(edged.keys) << " " << edged.text;
        EXPECT_TRUE(tray->RightLens.Finished.GetValue()) << FullJob::Trace(edged.states);
        return;
    }
    const Outcome refused = RunCut();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Has(refused.keys, "OUTPUTS_SWITCHED_OFF")) << testing::PrintToString(refused.keys) << " "
                                                           << refused.text;
    EXPECT_NE(refused.text.find("The I/O daemon switched the machine's outputs off"), std::string::npos)
        << refused.text;
    EXPECT_NE(refused.text.find("the machine needs a reset"), std::string::npos) << refused.text;
    for (const std::string& state : refused.states)
        EXPECT_FALSE(state.starts_with("SPINDLE_PHASE")) << "cut before the reset: " << FullJob::Trace(refused.states);
    EXPECT_FALSE(tray->RightLens.Finished.GetValue());

    ASSERT_TRUE(ResetToReady());
    EXPECT_FALSE(watch.OutputsSwitchedOff().has_value());
    EXPECT_TRUE(safety->m24vOk.GetValue());
    const Outcome edged = RunCut();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(edged.keys.empty()) << testing::PrintToString(edged.keys) << " " << edged.text;
    EXPECT_TRUE(tray->RightLens.Finished.GetValue()) << FullJob::Trace(edged.states);
}

} // namespace
