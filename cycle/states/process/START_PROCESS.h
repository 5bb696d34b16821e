#pragma once
// The first entry of a run's queue. Checks the life counters of the probe
// tips, the vacuum container and the tools (an error refuses the run, a
// warning only shows in the state info), flags a thick lens in simulation,
// asks the operator to confirm a half-eye job when the interface asks for
// it, resets the estimated cycle time, announces the edging (with the lens
// material a job's LMATTYPE gave in place of an unknown LMATID), counts the
// start of a cycle and marks that a reset is needed if the run does not end
// normally.
//
// Next: SELECT_NEXT_PHASE on the same status, machine and queue.

#include "cycle/states/NEdgerCycleProcessState.h"
#include "nutils/text/NWLanguage.h"

#include <string>

namespace NJob {
class NLens;
}

namespace NEdgerCycleStates {

class START_PROCESS_Language : public NUtils::NWLanguageDefinition {
public:
    START_PROCESS_Language() : NWLanguageDefinition("Kv4", "START_PROCESS") { LoadText(); }
    void DefineText() override;
};

class START_PROCESS : public NEdgerCycleProcessState, public NUtils::NWLanguage {
public:
    // A lens whose outline is lower than this (mm) is a half-eye lens.
    static constexpr double kHalfEyeHeight = 25.0;
    // Margin above the chuck's height a half-eye lens needs unless rimless (mm).
    static constexpr unsigned kHalfEyeChuckMargin = 2;
    // Poll of the operator's answer to the half-eye question.
    static constexpr unsigned long kHalfEyePollMs = 100;

    START_PROCESS(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    void CheckProbe();
    void CheckVacuum();
    void CheckTools();

private:
    NJob::NLens& SelectedLens() const;
    // For a lens whose LMATID this machine does not know and whose material
    // came from its LMATTYPE (the download's choice), the line that says so
    // beside the announcement of the edging; else empty.
    std::string MaterialTakenFromItsClass();
    void FlagThickLensInSimulation();
    // True for a half-eye job; throws for a lens too small for the chuck.
    bool IsHalfEyeJob();
    void ConfirmHalfEyeJob();
};

} // namespace NEdgerCycleStates
