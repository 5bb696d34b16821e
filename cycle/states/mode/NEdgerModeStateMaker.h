#pragma once
// The maker of the edger's states that the application uses.
//
// It makes the machine-mode states of this folder (start-up, wait-for-reset,
// reset, the ready and screen states) and, through the virtual operations
// below, the states that live elsewhere in the application: the host
// download and the machine setup, the edging run, the calibration and
// diagnostics menus, the probe calibration and the cleaning moves. Until the
// application wires one of those (by deriving from this maker and overriding
// its operation), the operation makes a STATE_NOT_AVAILABLE: a state that
// fails at once with the keyed error ERR_STATE_NOT_AVAILABLE naming the state
// that was asked for, so the operator sees why nothing happened and the
// cycle goes on through its error handling.
//
// The states of this folder reach these operations through Of(status): the
// maker held by the status when it is one of these, else a plain maker (so a
// status given another maker still never leaves a state without successor).

#include "cycle/states/NEdgerCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "nutils/text/NWLanguage.h"

#include <string>

namespace NEdgerCycleStates {

class STATE_NOT_AVAILABLE_Language : public NUtils::NWLanguageDefinition {
public:
    STATE_NOT_AVAILABLE_Language() : NWLanguageDefinition("Kv4", "STATE_NOT_AVAILABLE") { LoadText(); }
    void DefineText() override;
};

// Stands in for a state this build of the application does not have: its
// execution throws ERR_STATE_NOT_AVAILABLE with the missing state's ID in
// %STRING_A%. A follow-up state handed to the missing state is deleted with it.
class STATE_NOT_AVAILABLE : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    STATE_NOT_AVAILABLE(NEdgerCycleStatus* status, NMachine* machine, std::string missingState,
                        NCycleState* followUp = nullptr);
    ~STATE_NOT_AVAILABLE() override;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    const std::string& GetMissingState() const { return missingState; }

private:
    std::string missingState;
    NCycleState* followUpState;
};

} // namespace NEdgerCycleStates

class NEdgerModeStateMaker : public NEdgerStateMaker {
public:
    // The states of this folder.
    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp) override;
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp) override;
    NEdgerCycleState* Reset(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp) override;
    NEdgerCycleState* Ready(NEdgerCycleStatus* status, NMachine* machine, bool showProduction) override;
    NEdgerCycleState* CycleReady(NEdgerCycleStatus* status, NMachine* machine) override;
    NEdgerCycleState* MaterialSettingsReady(NEdgerCycleStatus* status, NMachine* machine) override;
    NEdgerCycleState* MaintenanceReady(NEdgerCycleStatus* status, NMachine* machine,
                                       NPartCommand* partCommand) override;

    // The calibration menu states of cycle/states/calib.
    NEdgerCycleState* CalibrationReady(NEdgerCycleStatus* status, NMachine* machine) override;
    NEdgerCycleState* CalibrationAutoSelect(NEdgerCycleStatus* status, NMachine* machine) override;
    // The calibration of that state ID that CALIBRATION_RUN offers;
    // toolVariant: calibrate the status's calibration tool; aux: the groove
    // calibration of the auxiliary spindle. A calibration this build does not
    // have makes STATE_NOT_AVAILABLE.
    virtual NEdgerCycleState* Calibration(NEdgerCycleStatus* status, NMachine* machine, const std::string& stateId,
                                          bool toolVariant, bool aux);
    // The diagnostics and cleaning states of cycle/states/diag.
    NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* status, NMachine* machine) override;
    // MACHINE_SETUP; the follow-up (may be null) belongs to the new state.
    virtual NEdgerCycleState* MachineSetup(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp);
    // DOWNLOAD_JOB of the job name; diagnostic: the download of the diagnostics screen.
    virtual NEdgerCycleState* DownloadJob(NEdgerCycleStatus* status, NMachine* machine, const std::string& jobName,
                                          bool diagnostic);
    virtual NEdgerCycleState* PrepareProcess(NEdgerCycleStatus* status, NMachine* machine);
    // PROBE_XYZ(status, machine, fromReset, partial).
    virtual NEdgerCycleState* ProbeXyz(NEdgerCycleStatus* status, NMachine* machine, bool fromReset, bool partial);
    virtual NEdgerCycleState* CleanPolishWheel(NEdgerCycleStatus* status, NMachine* machine);
    virtual NEdgerCycleState* CleanMoveBevel(NEdgerCycleStatus* status, NMachine* machine);
    virtual NEdgerCycleState* CleanMoveSize(NEdgerCycleStatus* status, NMachine* machine);
    virtual NEdgerCycleState* CleanMoveHome(NEdgerCycleStatus* status, NMachine* machine);

    // The maker of the status when it is one of these, else a plain one.
    static NEdgerModeStateMaker& Of(NEdgerCycleStatus* status);

protected:
    static NEdgerCycleState* NotAvailable(NEdgerCycleStatus* status, NMachine* machine, const char* stateId,
                                          NCycleState* followUp = nullptr);
};
