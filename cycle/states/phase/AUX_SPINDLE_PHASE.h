#pragma once
// The phases run on the drill (the auxiliary spindle beside the main
// spindle): drilling one drill feature (DRILL_PHASE) and cutting a groove
// with a tool that sits in a four-axis location (GROOVE_PHASE).
//
// AUX_SPINDLE_PHASE engages the drill before the phase and parks it after.
// A run of drill features keeps the drill engaged and turning from the first
// feature to the last: a drill phase that follows a drill phase skips the
// engage, and the park is skipped while the next queued state is a drill
// phase. The park after the last feature (or after a groove) returns the
// axes to the safe position.
//
// The drill's coordinate system carries the tool type (2 drill, 4 groove);
// the engage and park sequences go through different approach positions
// for each. A failing command leaves the drill as it is: the stop and error
// handling of the run takes over.
//
// Next: SELECT_NEXT_PHASE on the same status, machine and queue.

#include "cycle/states/NEdgerCycleProcessState.h"

class NAuxSpindle;
class NToolPathPoint;

namespace NEdgerCycleStates {

class AUX_SPINDLE_PHASE : public NEdgerCycleProcessState {
public:
    static constexpr unsigned kToolTypeDrill = 2;
    static constexpr unsigned kToolTypeGroove = 4;
    static constexpr int kCycleTypeDrilling = 9;
    static constexpr int kCycleTypeGrooving = 5;

    AUX_SPINDLE_PHASE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates);

    // Nothing when the phase need not run; otherwise marks the drill used and
    // runs the pre-phase tasks, the phase and the post-phase tasks.
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    // Engage (unless engaged already) and start the phase's counters.
    virtual void ExecutePrePhaseTasks();
    virtual void Execute() {}
    // Stop the counters, then park unless the next queued state drills too.
    virtual void ExecutePostPhaseTasks();

protected:
    NAuxSpindle& Drill() const;
    // Sets the XZC targets to a named position and moves there.
    void MoveXzcTo(int position, int speedProfile);
    // Runs the drill's own multi-axis move to its targets.
    void MoveDrill();
    // Points the drill's coordinate system at the phase's tool and the
    // installed chuck and clamp.
    void SetUpDrillCoordinates(unsigned toolType);
    // The phase's profile on the drill: init, estimate, run.
    void RunDrillProfile();
    void StartCounters();
    void EndCounters();
    // Raised when the drill's tool type is neither drill nor groove.
    [[noreturn]] void RaiseUnknownToolType() const;

    // Tool time is being counted for this phase.
    bool countersRunning = false;
};

class DRILL_PHASE : public AUX_SPINDLE_PHASE {
public:
    // A change of the drill's tilt (B) above this between two features is
    // approached in stages (degrees).
    static constexpr double kStagedTiltChange = 10.0;
    static constexpr int kStages = 3;

    using AUX_SPINDLE_PHASE::AUX_SPINDLE_PHASE;
    std::unique_ptr<NEdgerCycleProcessState> Clone() const override { return std::make_unique<DRILL_PHASE>(*this); }

    void ExecutePrePhaseTasks() override;
    void Execute() override;

    void MoveToFirstPosition();
    bool ShouldMoveInStages() const;
    void MoveToInStages();

private:
    bool FollowsDrillPhase() const;
};

class GROOVE_PHASE : public AUX_SPINDLE_PHASE {
public:
    // The drill waits this far outside the groove start before it enters (mm).
    static constexpr double kApproachOffset = 6.0;
    // The drill backs off this far after the groove (mm).
    static constexpr double kRetract = 5.0;

    using AUX_SPINDLE_PHASE::AUX_SPINDLE_PHASE;
    std::unique_ptr<NEdgerCycleProcessState> Clone() const override { return std::make_unique<GROOVE_PHASE>(*this); }

    void ExecutePrePhaseTasks() override;
    void Execute() override;
};

} // namespace NEdgerCycleStates
