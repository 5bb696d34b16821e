#pragma once
// A pause in the cycle of one lens. Its calculation passes the previous
// phase's outlines and paths on unchanged; then it holds the planner thread
// until the cycle's pause state ends the pause (TaskComplete) or the planner
// stops (ImprovedTaskComplete), so that the phases behind it are calculated
// only after the operator resumed. Releases are counted: one that comes
// before the planner waits lets the wait pass at once.

#include "nutils/thread/NSemaphore.h"
#include "toolpath/phase/NCyclePhase.h"

class NPausePhase : public NCyclePhase {
public:
    // The flag is the planner's simulation flag; the pause is the same in both.
    explicit NPausePhase(bool simulation);
    ~NPausePhase() override;

    std::string GetDescription() const override { return "Pausing"; }
    std::string GetName() const override { return "Pausing"; }
    // No tool (the probe phases answer -2).
    int GetPhaseTool() const { return -3; }
    void Calculate() override;
    void WaitForTask() override;
    void TaskComplete(NToolPath* toolPath) override;
    void ImprovedTaskComplete(NToolPath* toolPath) override;
    NUtils::NSemaphore* GetCycleStateSema() override { return &mPauseSema; }

    NUtils::NSemaphore mPauseSema{"PausePhaseSema", 0, 1};
};
