#pragma once
// Makes the machine-mode states that the edger's state bases and the edger
// cycle hand over to: start-up, wait-for-reset, reset, the ready screens,
// diagnostics, calibration menus and the maintenance screen.
//
// The bases reach these states only through this interface, held by the
// status (NEdgerCycleStatus::SetStateMaker), so that they do not depend on
// every state of the edger: the module of the states provides the maker the
// application uses, and tests give the bases states of their own. Every
// method returns a new state that belongs to the caller; a follow-up state
// passed in belongs to the new state.

class NEdgerCycleState;
class NEdgerCycleStatus;
class NMachine;
class NPartCommand;

class NEdgerStateMaker {
public:
    virtual ~NEdgerStateMaker() = default;

    virtual NEdgerCycleState* MachineStartup(NEdgerCycleStatus* status, NMachine* machine,
                                             NEdgerCycleState* followUp) = 0;
    virtual NEdgerCycleState* WaitForReset(NEdgerCycleStatus* status, NMachine* machine,
                                           NEdgerCycleState* followUp) = 0;
    virtual NEdgerCycleState* Reset(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp) = 0;
    // showProduction: show the production screen and test readiness (true),
    // or change no screen (false: the home screen, after a download or a run).
    virtual NEdgerCycleState* Ready(NEdgerCycleStatus* status, NMachine* machine, bool showProduction) = 0;
    virtual NEdgerCycleState* CycleReady(NEdgerCycleStatus* status, NMachine* machine) = 0;
    virtual NEdgerCycleState* MaterialSettingsReady(NEdgerCycleStatus* status, NMachine* machine) = 0;
    virtual NEdgerCycleState* CalibrationReady(NEdgerCycleStatus* status, NMachine* machine) = 0;
    virtual NEdgerCycleState* CalibrationAutoSelect(NEdgerCycleStatus* status, NMachine* machine) = 0;
    virtual NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* status, NMachine* machine) = 0;
    // partCommand: run when the state starts; may be null.
    virtual NEdgerCycleState* MaintenanceReady(NEdgerCycleStatus* status, NMachine* machine,
                                               NPartCommand* partCommand) = 0;
};
