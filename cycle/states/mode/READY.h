#pragma once
// The idle state of the home and production screens, with the command table
// of the idle machine: job download, edging run, machine setup, reset and
// the screen commands. Commands that need a homed machine go to
// WAIT_FOR_RESET while no reset has completed or a reset is required.
//
// Start needs a job ready to edge: without one (none loaded, or the last
// download failed) it is refused with an error instead of planning nothing.
//
// Built for the production screen (showProduction) it shows that screen and
// tests the machine's readiness; a machine that fails it goes back to
// MACHINE_STARTUP at the first poll.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

namespace NEdgerCycleStates {

class READY_Language : public NUtils::NWLanguageDefinition {
public:
    READY_Language() : NWLanguageDefinition("Kv4", "READY") { LoadText(); }
    void DefineText() override;
};

class READY : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    static constexpr int kDownloadJob = 1;
    static constexpr int kStartProcess = 2;
    static constexpr int kMachineSetup = 9;
    static constexpr int kReset = 17;

    READY(NEdgerCycleStatus* status, NMachine* machine, bool showProduction);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    // A stop never leads to a reset here: a new READY on the production screen.
    NCycleState* HandleStop(bool force) override;
    // A start refused for want of a job: a new READY on the production
    // screen; any other error as for every state (to a reset).
    NCycleState* HandleError(std::string errorText) override;

    bool ShowsProduction() const { return showProduction; }
    bool IsRestartNeeded() const { return restartNeeded; }

private:
    NCycleState* ChooseNext(NCycleCommand* command);

    bool showProduction;
    bool restartNeeded = false;
    // The last start command found no job to edge.
    bool startRefused = false;
};

} // namespace NEdgerCycleStates
