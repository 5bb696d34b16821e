/*
 * Chooses the workpiece that a simulated chuck receives when it asks for one. FromCycle gives the
 * chuck a callback that runs PieceFor on the live status, so the piece follows the cycle's state
 * at the moment of the request; Stop replaces the callback with an empty one.
 */
#include "cycle/engine/NChuckLoading.h"

#include "cycle/engine/NEdgerCycleStatus.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "machine/hw/sim/NSimulatedChuck.h"

namespace NChuckLoading {

std::shared_ptr<const NSimWorkpiece> PieceFor(const NEdgerCycleStatus& status)
{
    // Tested before the tray, so the calibration gets its disk even without a tray.
    if (status.GetCycleState() == "PROBE_XYZ")
        return std::make_shared<NSimCalibrationDisk>();
    if (status.tray == nullptr)
        return nullptr;
    const NJob::NLens& lens = status.eyeSide.GetValue() == 'L' ? status.tray->LeftLens : status.tray->RightLens;
    std::optional<NSimBlank> blank = NSimulatedChuck::BlankOfLens(lens);
    return blank ? std::make_shared<NSimBlank>(*blank) : nullptr;
}

namespace {
NSimulatedChuck* ChuckOf(NMachine& machine)
{
    NMachineParts* parts = machine.GetMachineParts();
    return parts != nullptr ? parts->GetSimulatedChuck() : nullptr;
}
} // namespace

void FromCycle(NMachine& machine, const NEdgerCycleStatus& status)
{
    if (NSimulatedChuck* chuck = ChuckOf(machine))
        chuck->SetLoader([&status] { return PieceFor(status); });
}

void Stop(NMachine& machine)
{
    if (NSimulatedChuck* chuck = ChuckOf(machine))
        chuck->SetLoader({});
}

} // namespace NChuckLoading
