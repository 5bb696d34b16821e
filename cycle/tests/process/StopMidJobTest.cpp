// The operator's Stop at chosen moments of every kind of phase of a whole
// job: each stop leaves the machine safe (spindle at rest, axes and profile
// stopped, vacuum and mister off), the reset that follows brings it back to
// READY with no error left over, and the next job is edged to its end.
//
// The table runs on the machine configurations of kMachines: every moment
// on the all-simulated machine, and on the machine on its hardware code
// (drives, spindle drive and I/O daemon simulated) the moments whose path
// differs most there: a cutting profile running on the drives, one being
// loaded into them, and the drill's profile with the drill engaged on the
// lens. There the profiles play in real time on the simulated drives and
// the next job is a whole job, about three minutes a case: each runs in a
// suite (a process) of its own.

#include "cycle/tests/FullJobFixture.h"

#include "cycle/states/mode/RESET.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/spindle/NSpindle.h"

#include <chrono>
#include <condition_variable>
#include <map>

using namespace FullJobTest;

namespace {

// A machine the table runs on: the all-simulated parts, or every part on
// its hardware variant over simulated hardware (drives, the spindle's drive
// and the I/O daemon).
struct MachineConfig {
    const char* name;
    bool onHardware;
};

const MachineConfig kMachines[] = {
    {"AllSimulated", false},
    {"OnHardware", true},
};

// What the operator waits for in the chosen state before pressing Stop.
enum class Mark {
    Begun,          // the state has begun
    ProfileInit,    // the phase's profile is being loaded into the drives
    ProfileStarted, // the phase's profile runs
};

// Where the operator presses Stop: the state of the run (with its phase's
// name) and which time it comes, what in it to wait for and how long after
// that.
struct StopMoment {
    const char* name;
    const char* job;
    const char* state;
    int occurrence;
    Mark mark;
    unsigned afterMs;
};

// A spindle or drilling phase: early as it begins (vacuum, mister, speed),
// middle while its profile is loaded, late once the profile runs (the second
// hole's for drilling). Moments tied to the phase's own events stay inside it
// however slowly a loaded machine runs it. Probing and the selection between
// phases: at their start and later on their own clock, well inside them. One
// table per kind of phase.
const StopMoment kRoughing[] = {
    {"Early", "2207", "SPINDLE_PHASE Roughing", 1, Mark::Begun, 0},
    {"Middle", "2207", "SPINDLE_PHASE Roughing", 1, Mark::ProfileInit, 0},
    {"Late", "2207", "SPINDLE_PHASE Roughing", 1, Mark::ProfileStarted, 0},
};
const StopMoment kFinishing[] = {
    {"Early", "2207", "SPINDLE_PHASE Finishing", 1, Mark::Begun, 0},
    {"Middle", "2207", "SPINDLE_PHASE Finishing", 1, Mark::ProfileInit, 0},
    {"Late", "2207", "SPINDLE_PHASE Finishing", 1, Mark::ProfileStarted, 0},
};
// The bevelled lens's finishing pass cuts its bevel; the groove has a phase of its own.
const StopMoment kBevelAndGroove[] = {
    {"BevelEarly", "2208", "SPINDLE_PHASE Finishing", 1, Mark::Begun, 0},
    {"BevelMiddle", "2208", "SPINDLE_PHASE Finishing", 1, Mark::ProfileInit, 0},
    {"BevelLate", "2208", "SPINDLE_PHASE Finishing", 1, Mark::ProfileStarted, 0},
    {"GrooveEarly", "2207", "SPINDLE_PHASE Grooving", 1, Mark::Begun, 0},
    {"GrooveMiddle", "2207", "SPINDLE_PHASE Grooving", 1, Mark::ProfileInit, 0},
    {"GrooveLate", "2207", "SPINDLE_PHASE Grooving", 1, Mark::ProfileStarted, 0},
};
const StopMoment kPolishing[] = {
    {"Early", "2207", "SPINDLE_PHASE WetPolishing", 1, Mark::Begun, 0},
    {"Middle", "2207", "SPINDLE_PHASE WetPolishing", 1, Mark::ProfileInit, 0},
    {"Late", "2207", "SPINDLE_PHASE WetPolishing", 1, Mark::ProfileStarted, 0},
};
// The second hole's phase is the end of the drilling.
const StopMoment kDrilling[] = {
    {"Early", "2207", "DRILL_PHASE Drilling", 1, Mark::Begun, 0},
    {"Middle", "2207", "DRILL_PHASE Drilling", 1, Mark::ProfileInit, 0},
    {"Late", "2207", "DRILL_PHASE Drilling", 2, Mark::ProfileStarted, 0},
};
const StopMoment kProbing[] = {
    {"Early", "2207", "PROBE_PHASE Probing", 1, Mark::Begun, 0},
    {"Middle", "2207", "PROBE_PHASE Probing", 1, Mark::Begun, 200},
    {"Late", "2207", "PROBE_PHASE Probing", 1, Mark::Begun, 450},
};
// The selection after roughing: the spindle has stopped, the probe is next.
const StopMoment kBetweenPhases[] = {
    {"Early", "2207", "SELECT_NEXT_PHASE", 3, Mark::Begun, 0},
    {"Middle", "2207", "SELECT_NEXT_PHASE", 3, Mark::Begun, 50},
    {"Late", "2207", "SELECT_NEXT_PHASE", 3, Mark::Begun, 100},
};

using StopCase = std::tuple<MachineConfig, StopMoment>;

void PrintTo(const MachineConfig& config, std::ostream* out) { *out << config.name; }
void PrintTo(const StopMoment& moment, std::ostream* out)
{
    static const char* const marks[] = {"begun", "profile loading", "profile running"};
    *out << moment.state << " #" << moment.occurrence << ", " << marks[static_cast<int>(moment.mark)] << " +"
         << moment.afterMs << " ms";
}

// The operator at the machine's Stop button: waits for the chosen state to
// begin, lets the chosen time pass (or the run end), then stops the cycle as
// the cycle engine does (the status flag, then the machine's stop).
class StopButton : public NUtils::NObserver {
public:
    StopButton(NEdgerCycleStatus& status, NMachine& machine, const StopMoment& moment)
        : mStatus(status), mMachine(machine), mMoment(moment),
          mInit(machine.GetSpindle()->GetMotionSystem()->mInitProfileCommand->GetRunningParam()),
          mStart(machine.GetSpindle()->GetMotionSystem()->mStartProfileCommand->GetRunningParam()),
          mThread([this] { Run(); })
    {
        mInit.AddObserver(this);
        mStart.AddObserver(this);
    }
    ~StopButton() override
    {
        mInit.RemoveObserver(this);
        mStart.RemoveObserver(this);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEnd = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    // The profile commands start or end, on the cycle's thread. The one
    // waited for holds the cycle until Stop is pressed, so that the stop
    // falls while that command runs, however late this thread is woken.
    void UpdateObserver(NUtils::NObservable* source, void*) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mReached || mPressed)
            return;
        const bool init = source == static_cast<NUtils::NObservable*>(&mInit) && mInit.GetValue();
        const bool start = source == static_cast<NUtils::NObservable*>(&mStart) && mStart.GetValue();
        mInitSeen = mInitSeen || init;
        mStartSeen = mStartSeen || start;
        if ((init && mMoment.mark == Mark::ProfileInit) || (start && mMoment.mark == Mark::ProfileStarted)) {
            mWake.notify_all();
            mWake.wait_for(lock, std::chrono::seconds(10), [&] { return mPressed || mEnd; });
        }
    }
    // The run enters a state.
    void Entered(const std::string& label)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mCurrent = label;
            if (label == mMoment.state && ++mSeen == mMoment.occurrence)
                mReached = true;
        }
        mWake.notify_all();
    }
    // The state the run was in when Stop was pressed ("" when it was not).
    std::string StoppedIn() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStoppedIn;
    }
    // How long the machine's stop took.
    std::chrono::milliseconds StopTook() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStopTook;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mWake.wait(lock, [&] { return mReached || mEnd; });
        if (mEnd)
            return;
        if (mMoment.mark == Mark::ProfileInit)
            mWake.wait(lock, [&] { return mInitSeen || mEnd; });
        if (mMoment.mark == Mark::ProfileStarted)
            mWake.wait(lock, [&] { return mStartSeen || mEnd; });
        if (mEnd)
            return;
        mWake.wait_for(lock, std::chrono::milliseconds(mMoment.afterMs), [&] { return mEnd; });
        if (mEnd)
            return;
        mStoppedIn = mCurrent;
        mStatus.SetStopRequested(true);
        mPressed = true;
        lock.unlock();
        mWake.notify_all();
        const auto start = std::chrono::steady_clock::now();
        mMachine.Stop();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        lock.lock();
        mStopTook = took;
    }

    NEdgerCycleStatus& mStatus;
    NMachine& mMachine;
    const StopMoment mMoment;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::string mCurrent;
    std::string mStoppedIn;
    std::chrono::milliseconds mStopTook{0};
    NUtils::NBoolParam& mInit;
    NUtils::NBoolParam& mStart;
    int mSeen = 0;
    bool mReached = false;
    bool mInitSeen = false;
    bool mStartSeen = false;
    bool mPressed = false;
    bool mEnd = false;
    std::thread mThread;
};

} // namespace

class StopMidJob : public FullJob, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override
    {
        FullJob::SetUp();
        // The machine on its hardware code starts and is reset as at
        // power-on; the all-simulated one counts as reset once already.
        if (std::get<0>(GetParam()).onHardware)
            StartOnSimulatedHardware();
        else
            status->axesHomed = true;
    }

    // The run from its preparation, as the engine runs it, with the stop
    // button pressed at its moment; the state the run handed on to is
    // returned (the reset that a stop asks for).
    std::unique_ptr<NCycleState> RunAndStop(const std::string& job, const StopMoment& moment, StopButton*& button,
                                            std::vector<std::string>& states, bool& stopped)
    {
        machine->GetUIPreferences()->PauseEnabled.SetValue(true);
        Download(job);
        if (testing::Test::HasFatalFailure())
            return nullptr;
        Operator resume(*status);
        StopButton stop(*status, *machine, moment);
        button = &stop;
        std::unique_ptr<NCycleState> state(new PREPARE_PROCESS(status.get(), machine.get()));
        std::unique_ptr<NCycleState> next;
        for (int step = 0; step < 100 && state; ++step) {
            if (dynamic_cast<EdgerTest::MadeState*>(state.get()) != nullptr)
                break;
            const auto* process = dynamic_cast<NEdgerCycleProcessState*>(state.get());
            const NCyclePhase* phase = process != nullptr ? process->GetPhase() : nullptr;
            const std::string label = phase != nullptr ? state->GetStateID() + " " + phase->GetName()
                                                       : state->GetStateID();
            states.push_back(label);
            stop.Entered(label);
            status->SetCycleState(state->GetStateID());
            Attach(*state);
            NCycleState* following = nullptr;
            try {
                state->ExecuteState();
                if (status->IsStopRequested())
                    throw NCycleStopException();
                NCycleCommand command;
                following = state->GetNextState(&command);
            } catch (const NCycleStopException&) {
                // The engine's stop handling.
                stopped = true;
                following = state->HandleStop(false);
                status->SetStopRequested(false);
            } catch (const NUtils::NWException& error) {
                ADD_FAILURE() << "the run failed in " << label << " (stop pressed in '" << stop.StoppedIn()
                              << "'): " << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                              << error.GetStringTranslatedForUI(false);
                following = state->HandleError(error.what());
            }
            state.reset(following);
        }
        // The stop button is let go before the run's states are.
        button = nullptr;
        stopStoppedIn = stop.StoppedIn();
        stopTook = stop.StopTook();
        return state;
    }

    std::string stopStoppedIn;
    std::chrono::milliseconds stopTook{0};
};

TEST_P(StopMidJob, StopsSafelyResetsToReadyAndEdgesTheNextJob)
{
    const StopMoment& moment = std::get<1>(GetParam());
    std::vector<std::string> states;
    bool stopped = false;
    StopButton* button = nullptr;
    std::unique_ptr<NCycleState> afterStop = RunAndStop(moment.job, moment, button, states, stopped);
    ASSERT_FALSE(HasFailure()) << "trace: " << Trace(states);
    ASSERT_FALSE(stopStoppedIn.empty()) << "the run ended before its moment: " << Trace(states);
    ASSERT_TRUE(stopped) << "the stop pressed in '" << stopStoppedIn << "' did not stop the run: " << Trace(states);
    EXPECT_EQ(stopStoppedIn, moment.state) << "the stop came after its phase: " << Trace(states);
    EXPECT_EQ(EdgerTest::Describe(afterStop.get()), "RESET(READY:production)") << Trace(states);
    // The machine's stop does not hang on the machine's own threads.
    EXPECT_LT(stopTook, std::chrono::milliseconds(3000)) << "stop pressed in '" << stopStoppedIn << "'";

    // The safe state.
    NSpindle* spindle = machine->GetSpindle();
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return spindle->GetActualSpeed().GetValue() == 0; }, 10000))
        << "the spindle still turns at " << spindle->GetActualSpeed().GetValue() << " rpm";
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return !machine->GetVacuum()->mIsOn.GetValue(); }, 10000))
        << "the vacuum stayed on";
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return !machine->GetMister()->mPumpOn.GetValue(); }, 10000))
        << "the mister stayed on";
    NMotionSystem* motion = spindle->GetMotionSystem();
    EXPECT_FALSE(motion->mStartProfileCommand->IsRunning());
    if (NTechnosoftMultiAxisMotionProfile* profile = motion->GetMotionProfile()) {
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return profile->IsReady(); }, 10000))
            << "the profile runner stays in state " << profile->GetState();
    }
    for (NAxisPart* axis : {machine->GetAxis_X(), machine->GetAxis_Z(), machine->GetAxis_C()})
        EXPECT_FALSE(axis->GetMoveToCommand()->IsRunning()) << axis->GetUID() << " still moves";

    // The reset brings the machine back, with nothing of the stop left.
    {
        NEdgerCycleStates::RESET reset(status.get(), machine.get(), nullptr);
        Attach(reset);
        try {
            reset.ExecuteState();
            NCycleCommand command;
            std::unique_ptr<NCycleState> next(reset.GetNextState(&command));
            EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:home");
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << "the reset after a stop in '" << stopStoppedIn
                          << "' failed: " << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                          << error.GetStringTranslatedForUI(false);
        }
    }
    EXPECT_TRUE(machine->IsMachineRunning());
    EXPECT_FALSE(machine->IsMachineOnError()) << machine->GetParts().size();
    ASSERT_FALSE(HasFailure()) << "stop pressed in '" << stopStoppedIn << "'; trace: " << Trace(states);

    // The next job runs to its end.
    const Run next = EdgeJob("2208");
    ASSERT_FALSE(HasFailure()) << "the next job failed after " << Trace(next.states);
    EXPECT_EQ(next.end, "READY:home");
    EXPECT_EQ(next.states, ReadNonEmptyLines(fs::path(ARVEX_TEST_DATA) / "fulljob/2208.states"))
        << "trace: " << Trace(next.states);
    EXPECT_TRUE(tray->RightLens.Finished.GetValue());
}

std::string CaseName(const ::testing::TestParamInfo<StopCase>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Every moment of a kind on the all-simulated machine; with ON_HARDWARE,
// that one of them on the machine on its hardware code too.
#define STOP_TABLE(KIND, MOMENTS)                                                                                \
    INSTANTIATE_TEST_SUITE_P(KIND, StopMidJob,                                                                   \
                             ::testing::Combine(::testing::Values(kMachines[0]), ::testing::ValuesIn(MOMENTS)), \
                             CaseName)
#define STOP_TABLE_ON_HARDWARE(KIND, MOMENTS, ON_HARDWARE)                                                      \
    STOP_TABLE(KIND, MOMENTS);                                                                                   \
    INSTANTIATE_TEST_SUITE_P(KIND##OnHardware, StopMidJob,                                                       \
                             ::testing::Combine(::testing::Values(kMachines[1]),                                \
                                                ::testing::Values(MOMENTS[ON_HARDWARE])),                       \
                             CaseName)
STOP_TABLE_ON_HARDWARE(Roughing, kRoughing, 2);   // the profile runs on the drives
STOP_TABLE_ON_HARDWARE(Finishing, kFinishing, 1); // the profile is being loaded into them
STOP_TABLE(BevelAndGroove, kBevelAndGroove);
STOP_TABLE(Polishing, kPolishing);
STOP_TABLE_ON_HARDWARE(Drilling, kDrilling, 1);
STOP_TABLE(Probing, kProbing);
STOP_TABLE(BetweenPhases, kBetweenPhases);
