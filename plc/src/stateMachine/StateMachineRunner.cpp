/*
 * Drives the registered machines in step on the thread that calls Run, which returns once they
 * have all reached STOP. Each turn of its loop looks for a stop request, hands it to the machines
 * that may stop now, executes one pass and waits out the period. Stop, the broker and the external
 * flag all meet in mStop, so a stop takes one path whatever its source. The machines are not owned
 * and must outlive the run.
 */
#include "plc/src/stateMachine/StateMachineRunner.h"

#include "plc/src/stateMachine/Timer.h"
#include "plc/src/system/SysLog.h"

#include <syslog.h>

#include <algorithm>
#include <chrono>
#include <thread>

const char* const StateMachineRunner::SEM_VERSION = "1.4.0-0";
const char* const StateMachineRunner::BUILD_VERSION = "1.4.0.0";

namespace {
constexpr int PASSES_PER_WINDOW = 100;
constexpr double SLOW_LOOP_MS = 50.0;
}  // namespace

StateMachineRunner::StateMachineRunner(const std::string& aName, unsigned aPeriodMs)
    : DataGroup(aName),
      mStop("stopRequested", false),
      mState("currentState", "RUNNING"),
      mActualLoopTime("loopTimeMs-measured", 0.0),
      mLoopTimeMs("loopTimeMs", static_cast<int>(aPeriodMs)),
      mSlowWarning("slowWarning", ""),
      mSemVersion("SemVersion", SEM_VERSION),
      mBuildVersion("Version", BUILD_VERSION) {
    mStop.ListenToRemoteChanges(true);
    AddValue(mStop);
    AddValue(mState);
    AddValue(mActualLoopTime);
    AddValue(mLoopTimeMs);
    AddValue(mSlowWarning);
    AddValue(mSemVersion);
    AddValue(mBuildVersion);
}

StateMachineRunner::~StateMachineRunner() = default;

void StateMachineRunner::AddStateMachine(StateMachine* aMachine) { mMachines.push_back(aMachine); }

// With the level outside and the machine inside, every machine has had its read level before any
// updates its state, and all updates come before the first write. Within a level the order of
// registration decides.
void StateMachineRunner::ExecuteStates() {
    for (int level = StateMachine::LEVEL_IO_READ; level < StateMachine::LEVEL_MAX; ++level)
        for (StateMachine* machine : mMachines) machine->TryExecuteState(level);
}

void StateMachineRunner::StopMachines() {
    // Top down: a machine is asked to stop once everything built on it has
    // stopped, so a chip keeps carrying the outputs a logic object switches
    // off (or a drill it retracts) on its way to STOP.
    for (StateMachine* machine : mMachines)
        if (machine->AreDependentsStopped()) machine->SetRequestedState(StateMachine::STATE_STOP);
}

// Also true when no machine is registered: Run then returns without a single pass.
bool StateMachineRunner::AreAllMachinesStopped() {
    return std::all_of(mMachines.begin(), mMachines.end(),
                       [](StateMachine* m) { return m->IsCurrentStateIs(StateMachine::STATE_STOP); });
}

void StateMachineRunner::Stop() { mStop.Set(true, false); }

void StateMachineRunner::Run() {
    using Clock = std::chrono::steady_clock;
    Timer timer;
    auto windowStart = Clock::now();
    int passes = 0;
    while (!AreAllMachinesStopped()) {
        if (mExternalStop && mExternalStop->load()) Stop();
        if (mStop.Get()) {
            SysLog::Write(LOG_INFO, "STOP requested");
            // Repeated each pass: if A depends on B, the first pass asks A, and B is asked only in
            // a pass that finds A in STOP.
            StopMachines();
        }
        ExecuteStates();
        if (++passes >= PASSES_PER_WINDOW) {
            const double meanMs =
                std::chrono::duration<double, std::milli>(Clock::now() - windowStart).count() / PASSES_PER_WINDOW;
            mActualLoopTime.Set(meanMs, false);
            if (meanMs > SLOW_LOOP_MS) SysLog::Write(LOG_ERR, "Actual loop time too high!!! %0.3fms\r\n", meanMs);
            windowStart = Clock::now();
            passes = 0;
        }
        while (!timer.IsTimedOut()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The period starts here, so the next pass's work counts in it: of 10 ms, 4 ms of work
        // leave about 6 to wait, and 14 ms leave none.
        timer.ResetTimer(mLoopTimeMs.Get());
    }
}
