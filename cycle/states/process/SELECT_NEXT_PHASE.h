#pragma once
// Runs between every two queued process states of an edging: takes the
// front of the run's queue, gets the machine ready for it and hands the
// cycle to it.
//
// Ready means: the vacuum as the phase type wants it, the clamp closed at the
// phase's pressure, the start-of-run work (door, homing test, water), the
// spindle running up, the phase's tool path calculated, the lens moved from
// where the last phase left it (load, probe, spindle, drill) to where this
// one begins, and at the end of the run the lens back at the load position.
// Part commands that need not wait for each other are started on numbered
// channels and waited for together:
//   0 axis moves and the spindle turning off at the end,
//   1 spindle commands (on, speed, the move onto the first point),
//   2 axes leaving the spindle,
//   4 something turned on (vacuum, mister), 5 something turned off;
// 4 and 5 wait for each other before they start.
//
// The queued states return here when they are done, except FINISH_PROCESS.
// Next: the state taken from the queue (it belongs to the engine from then on;
// until then to this state, so that a run ended between the two, by an error
// or a stop, loses none).

#include "cycle/states/NEdgerCycleProcessState.h"
#include "nutils/text/NWLanguage.h"

#include <memory>
#include <string>

class NPartCommand;
class NProbePhase;

namespace NJob {
class NLens;
}

namespace NEdgerCycleStates {

class SELECT_NEXT_PHASE_Language : public NUtils::NWLanguageDefinition {
public:
    SELECT_NEXT_PHASE_Language() : NWLanguageDefinition("Kv4", "SELECT_NEXT_PHASE") { LoadText(); }
    void DefineText() override;
};

class SELECT_NEXT_PHASE : public NEdgerCycleProcessState, public NUtils::NWLanguage {
public:
    // Position of the lens after the last executed phase (status lastPhaseKind).
    static constexpr int kAtLoad = 0;
    static constexpr int kAtProbe = 1;
    static constexpr int kAtSpindle = 2;
    static constexpr int kAtAuxSpindle = 3;

    // The steepest probed front curve (dioptres) a lens is roughed with.
    static constexpr double kSteepestFront = 13.0;

    // Channels of the status's concurrent commands.
    static constexpr unsigned kChannelMoves = 0;
    static constexpr unsigned kChannelSpindle = 1;
    static constexpr unsigned kChannelLeaveSpindle = 2;
    static constexpr unsigned kChannelTurnOn = 4;
    static constexpr unsigned kChannelTurnOff = 5;

    // Polls of the phase calculation and of the lens passing the probe tips.
    static constexpr unsigned long kCalculationPollMs = 10;
    static constexpr unsigned long kCalculationNoticeMs = 100000;
    static constexpr unsigned long kPassProbePollMs = 100;
    static constexpr unsigned long kPassProbeNoticeMs = 10000;
    // Longest wait for the door handling and the scheduler before a run starts.
    static constexpr unsigned long kSettleLimitMs = 30000;
    // A probe reading this much above its start means the blank touches a tip.
    static constexpr double kProbeTouchMm = 1.0;
    static constexpr int kMaxProbeTouches = 12;

    SELECT_NEXT_PHASE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates);
    ~SELECT_NEXT_PHASE() override;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    // Longest wait for a phase's calculation and for the lens to get past the
    // probe tips; a stop ends either wait at once. Tests shorten them.
    static void SetCalculationLimitMs(unsigned long milliseconds);
    static void SetPassProbeLimitMs(unsigned long milliseconds);
    static constexpr unsigned long kDefaultCalculationLimitMs = 600000;
    static constexpr unsigned long kDefaultPassProbeLimitMs = 120000;
    static unsigned long CalculationLimitMs();
    static unsigned long PassProbeLimitMs();

    bool NeedToExecute(NEdgerCycleProcessState* state) const;
    void ConcurrentlyRunCommand(unsigned channel, NPartCommand* command);
    void WaitForConcurrentCommands(unsigned channel);
    void WaitForPhaseCalculations(NEdgerCycleProcessState* state);
    void StartProcess(NEdgerCycleProcessState* state);
    void CloseClampAtPressure(NEdgerCycleProcessState* state);
    void TurnSpindleOn(NEdgerCycleProcessState* state);
    void FinishProcess(NEdgerCycleProcessState* state);
    void SaveLastCycleInfo();
    void CheckForValidCurvesBeforeRoughing(NEdgerCycleProcessState* state);
    void CheckForCutout(NEdgerCycleProcessState* state);
    void CheckWater();

    // Moves between machine positions (the state is the one about to run).
    void LoadToSafe(NEdgerCycleProcessState* state);
    void SafeToProbe(NEdgerCycleProcessState* state);
    void SafeToSpindle(NEdgerCycleProcessState* state);
    void ProbeToProbe(NEdgerCycleProcessState* state);
    void ProbeToSafe(NEdgerCycleProcessState* state, bool clearOfProbe);
    void ProbeToSpindle(NEdgerCycleProcessState* state);
    void SpindleToProbe(NEdgerCycleProcessState* state);
    void SpindleToSpindle(NEdgerCycleProcessState* state);
    void SpindleToSafe(NEdgerCycleProcessState* state);
    void SpindleToDrill(NEdgerCycleProcessState* state);
    void DrillToSpindle(NEdgerCycleProcessState* state);
    void MoveToProbe(NEdgerCycleProcessState* state);
    void MoveToSpindle(NEdgerCycleProcessState* state);
    double FindMaxX(NEdgerCycleProcessState* state);

    // Which kind of queued state this is, by its state ID (null: none).
    static bool IsState(const NEdgerCycleProcessState* state, const char* stateId);
    static bool IsProbePhase(const NEdgerCycleProcessState* state);
    static bool IsSpindlePhase(const NEdgerCycleProcessState* state);
    static bool IsAuxSpindlePhase(const NEdgerCycleProcessState* state);

    NEdgerCycleProcessState* GetCurrentState() const { return currentState; }

private:
    void Log(const char* format, ...) const;
    // The lens being cut (eyeSide), null for an unknown side.
    NJob::NLens* CurrentLens() const;
    void CopyProbedLensValues();
    // The full probe goes round the lens after roughing along its own path,
    // its start moving the lower tip by what it reads there
    // (NProbe::PassStart): a probed front that would take the tip, anywhere
    // on that path, to the arm's stop or off the front
    // (NProbe::FollowWindow) would lose it. Such a lens is refused
    // (ERR_INVALID_FC, naming the curve, the readings it would give, where
    // the pass starts and the readings the tip follows).
    void CheckFrontWithinProbeReach(const NJob::NLens& probed) const;
    // The planner's full probe round the outline (not its reprobe), if any.
    NProbePhase* FullProbePhase() const;
    // Brings a C position (degrees) into -360..360.
    static double WithinOneTurn(double c);

    // The state being made ready: the queue's front while this state runs.
    NEdgerCycleProcessState* currentState = nullptr;
    // The state taken out of the queue once it is ready, until the engine
    // takes it.
    std::unique_ptr<NEdgerCycleProcessState> nextState;
};

} // namespace NEdgerCycleStates
