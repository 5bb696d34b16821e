#pragma once
// The states behind the diagnostics screen (5).
//
// DIAGNOSTICS_READY is the resting state of diagnostics: it shows the
// screen, refreshes what the page may offer and waits for a command. A
// part command chosen on the page (code 11) leads to DIAGNOSTICS_RUN;
// machine setup (9) and reset (17) leave diagnostics; screen commands
// navigate as everywhere.
//
// DIAGNOSTICS_RUN runs the chosen part command once. Commands that need the
// safety circuit on ask for the door to be closed first when 24 V is
// missing. A command of the machine's diagnostic table is not run: it
// stands for a test sequence, which the next state runs. After any command
// the machine must be reset before it produces again.
//
// DIAGNOSTICS_RUN_JOB lets the operator pick a stored job file from "jobs"
// and hands it to the job download, which loads and edges it.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

#include <string>

class NPartCommand;

namespace NEdgerCycleStates {

class DIAGNOSTICS_READY_Language : public NUtils::NWLanguageDefinition {
public:
    DIAGNOSTICS_READY_Language() : NWLanguageDefinition("Kv4", "DIAGNOSTICS_READY") { LoadText(); }
    void DefineText() override {}
};

class DIAGNOSTICS_READY : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    static constexpr int kMachineSetup = 9;
    static constexpr int kExecutePartCommand = 11;
    static constexpr int kReset = 17;

    DIAGNOSTICS_READY(NEdgerCycleStatus* status, NMachine* machine);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
};

class DIAGNOSTICS_RUN_Language : public NUtils::NWLanguageDefinition {
public:
    DIAGNOSTICS_RUN_Language() : NWLanguageDefinition("Kv4", "DIAGNOSTICS_RUN") { LoadText(); }
    void DefineText() override;
};

class DIAGNOSTICS_RUN : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    // The part command belongs to its part; it may be null (nothing runs).
    DIAGNOSTICS_RUN(NEdgerCycleStatus* status, NMachine* machine, NPartCommand* partCommand);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    NPartCommand* GetPartCommand() const { return partCommand; }

    // The state ID of the test sequence a diagnostic table id stands for.
    static const char* TestStateOf(int testId);

private:
    // The test id of the command in the machine's diagnostic table, 0 when absent.
    int TestIdOf(NPartCommand* command) const;
    bool MayRunWithSafetyOff(NPartCommand* command) const;

    NPartCommand* partCommand;
};

class DIAGNOSTICS_RUN_JOB_Language : public NUtils::NWLanguageDefinition {
public:
    DIAGNOSTICS_RUN_JOB_Language() : NWLanguageDefinition("Kv4", "DIAGNOSTICS_RUN_JOB") { LoadText(); }
    void DefineText() override {}
};

class DIAGNOSTICS_RUN_JOB : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobFolder = "jobs";

    DIAGNOSTICS_RUN_JOB(NEdgerCycleStatus* status, NMachine* machine);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    const std::string& GetJobName() const { return jobName; }

private:
    std::string jobName;
};

} // namespace NEdgerCycleStates
