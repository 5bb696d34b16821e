#pragma once
// Nobody stands at a machine on simulated hardware: what an operator would
// put on its chuck comes from the cycle. The probe calibration gets the
// calibration disk, every other cycle the blank of the lens being edged.

#include <memory>

class NEdgerCycleStatus;
class NMachine;
class NSimWorkpiece;

namespace NChuckLoading {

// The piece for the chuck in the cycle's present state; none when the lens
// describes no blank.
std::shared_ptr<const NSimWorkpiece> PieceFor(const NEdgerCycleStatus& status);

// The machine's simulated chuck takes its pieces from that cycle from now
// on (a machine without one: nothing). The status must outlive the machine
// or be let go first with Stop.
void FromCycle(NMachine& machine, const NEdgerCycleStatus& status);
void Stop(NMachine& machine);

} // namespace NChuckLoading
