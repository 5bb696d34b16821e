#pragma once
// The process states that the run's states hand over to and that are not
// part of this build yet. Each returns a new state owned by the caller; a
// state missing from this build is a STATE_NOT_AVAILABLE, which fails at
// once with a keyed error naming it, so the run ends through the error
// handling instead of leaving the cycle without a successor.

class NEdgerCycleState;
class NEdgerCycleStatus;
class NMachine;

namespace NEdgerCycleStates {

NEdgerCycleState* MakeSelectNextPhase(NEdgerCycleStatus* status, NMachine* machine);

} // namespace NEdgerCycleStates
