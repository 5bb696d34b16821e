#pragma once
// The base of the states that make up one edging run (preparation, start,
// phase selection, the phase states, finish, loop delay).
//
// A run is planned in advance: the preparation fills a queue of process
// states that the phase selection hands to the engine one by one. The queue
// is shared by pointer between the status and every process state of the
// run; the objects in it belong to the queue (unique_ptr), one taken out
// belongs to whoever took it, and one handed to the engine to the engine.
// Phase states are made from prototypes by Clone (a new unique_ptr) and
// queued with their phase set.
//
// Whatever ends a run early empties the queue and stops the machine:
//  - exit: the queue is emptied;
//  - stop (or a machine-initialisation error): the planner is stopped, the
//    X axis backs off 10 when a spindle phase was running its motion
//    profile, the machine is stopped, the queue emptied, the stop counted; a
//    forced stop also marks the machine for a reset. A calibration waiting for its test cut is
//    cancelled. RESET then runs before the screen the run came from;
//  - any other error: the tray is saved to "temp//LastJobData//ErrorTray.xml",
//    the queue emptied, the stop counted as for a stop (a spindle phase it
//    ended books the time it ran), a calibration waiting for its test cut
//    dropped, the machine stopped, then WAIT_FOR_RESET.
// Whenever a calibration's test cut ends early, the probing preferences the
// calibration set for its test lens are set back.
// "CycleRunning" is false after every early end.

#include "cycle/states/NEdgerCycleState.h"

#include <memory>
#include <vector>

class NCyclePhase;
class NMotionSystem;

class NEdgerCycleProcessState : public NEdgerCycleState {
public:
    using ProcessQueue = NEdgerCycleStatus::ProcessQueue;
    static constexpr const char* kErrorTrayPath = "temp//LastJobData//ErrorTray.xml";
    static constexpr double kSpindleStopBackOff = 10.0;

    NEdgerCycleProcessState(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates);
    // Member-wise: the copy shares the queue and the phase.
    NEdgerCycleProcessState(const NEdgerCycleProcessState& other);

    // A new copy for the phase states, null here.
    virtual std::unique_ptr<NEdgerCycleProcessState> Clone() const;

    void HandleExit() override;
    NCycleState* HandleStop(bool force) override;
    NCycleState* HandleError(std::string errorText) override;
    void SendStopToMachine() override;

    // "CycleRunning" false, then the queue's objects deleted from the last to
    // the first and the queue emptied.
    void ClearProcessStates();
    // The queued object at the index (std::out_of_range outside the queue);
    // null without a queue.
    NEdgerCycleProcessState* GetFutureNextState(int index);

    ProcessQueue* GetProcessStates() const { return processStates; }
    NCyclePhase* GetPhase() const { return phase; }
    void SetPhase(NCyclePhase* cyclePhase) { phase = cyclePhase; }

protected:
    // The spindle's motion profile (the cut) is still running; false on a
    // machine without a spindle part.
    virtual bool IsSpindleProfileRunning() const;
    // When the spindle's motion profile is still running in a spindle phase,
    // moves X by kSpindleStopBackOff away from the lens before the machine stops.
    void BackOffFromLensIfCutting();
    // Waits (stop-aware, at most kMotionReadyLimitMs) until the motion
    // system's profile runner can take a new profile: it becomes ready a
    // moment after its thread starts and after the previous profile ends.
    // Past the limit the profile's init reports the runner not ready.
    void WaitForMotionProfileReady(NMotionSystem* system);
    // The calibration whose test cut this run is (if any) ends: its probing
    // preferences are set back and it is deleted.
    void EndActiveCalibration();
    static constexpr unsigned long kMotionReadyLimitMs = 10000;

    ProcessQueue* processStates;
    NCyclePhase* phase = nullptr;
};
