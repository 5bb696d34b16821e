#pragma once
// Maps each phase type of a tool path to the process state that executes
// such a phase, and hands out a fresh copy of that state for every phase.
//
// The preparation of a run builds one factory over the run's status, machine
// and queue, asks it for a state per phase of the tool path in index order
// and queues what it returns, bound to its phase; phases of a type without a
// state are not queued. The prototypes are never executed, only their copies.
//
// A phase state joins the machine by registering its prototype for its phase
// types in the constructor (AddPrototype); a type without a prototype gives
// no state.

#include "cycle/states/NEdgerCycleProcessState.h"

#include <map>
#include <memory>
#include <vector>

class NEdgerCycleProcessStateFactory {
public:
    using ProcessQueue = NEdgerCycleProcessState::ProcessQueue;

    NEdgerCycleProcessStateFactory(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates);
    virtual ~NEdgerCycleProcessStateFactory();
    NEdgerCycleProcessStateFactory(const NEdgerCycleProcessStateFactory&) = delete;
    NEdgerCycleProcessStateFactory& operator=(const NEdgerCycleProcessStateFactory&) = delete;

    // A new copy of the prototype for the phase type, or null when the type
    // has none.
    std::unique_ptr<NEdgerCycleProcessState> GetState(int phaseType) const;
    bool HasPrototype(int phaseType) const { return prototypes.count(phaseType) != 0; }

    // Appends a state per phase of the status's tool path, in index order,
    // each bound to its phase; phases without a state are skipped.
    void AddCyclePhases() const;
    // The same for a list of phases.
    void AddStatesFor(const std::vector<NCyclePhase*>& phases) const;

protected:
    // The groove of the eye being cut is the aux spindle's: its grooving tool
    // sits in a four-axis location.
    bool GroovesOnAuxSpindle() const;
    // Takes over the prototype for the phase type (replacing an earlier one).
    void AddPrototype(int phaseType, std::unique_ptr<NEdgerCycleProcessState> prototype);

    NEdgerCycleStatus* status;
    NMachine* machine;
    ProcessQueue* processStates;

private:
    std::map<int, std::unique_ptr<NEdgerCycleProcessState>> prototypes;
};
