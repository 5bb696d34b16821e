#include "cycle/states/process/NEdgerCycleProcessStateFactory.h"

#include "cycle/states/phase/AUX_SPINDLE_PHASE.h"
#include "cycle/states/phase/PAUSE_PHASE.h"
#include "cycle/states/probe/PROBE_PHASE.h"
#include "cycle/states/process/SPINDLE_PHASE.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"

NEdgerCycleProcessStateFactory::NEdgerCycleProcessStateFactory(NEdgerCycleStatus* status, NMachine* machine,
                                                               ProcessQueue* processStates)
    : status(status), machine(machine), processStates(processStates)
{
    // ---- Probing, pause and aux-spindle phases
    {
        using namespace NEdgerCycleStates;
        AddPrototype(NCyclePhase::PHASE_RECUT_PROBING, std::make_unique<PROBE_PHASE>(status, machine, processStates));
        AddPrototype(NCyclePhase::PHASE_INITIAL_PROBING, std::make_unique<PROBE_PHASE>(status, machine, processStates));
        AddPrototype(NCyclePhase::PHASE_PROBING, std::make_unique<PROBE_PHASE>(status, machine, processStates));
        AddPrototype(NCyclePhase::PHASE_PAUSING, std::make_unique<PAUSE_PHASE>(status, machine, processStates));
        AddPrototype(NCyclePhase::PHASE_DRILLING, std::make_unique<DRILL_PHASE>(status, machine, processStates));
        // Grooving goes to the drill when the grooving tool of the eye being
        // edged sits in a four-axis location; otherwise the main spindle's
        // phase state (below) takes it.
        if (GroovesOnAuxSpindle())
            AddPrototype(NCyclePhase::PHASE_GROOVING, std::make_unique<GROOVE_PHASE>(status, machine, processStates));
    }
    // ---- end of probing, pause and aux-spindle phases
    // ---- Main-spindle phases (SPINDLE_PHASE)
    for (int type : {NCyclePhase::PHASE_ROUGHING, NCyclePhase::PHASE_FINISHING, NCyclePhase::PHASE_DRY_POLISHING,
                     NCyclePhase::PHASE_WET_POLISHING, NCyclePhase::PHASE_BACK_SAFETY_BEVELING,
                     NCyclePhase::PHASE_FRONT_SAFETY_BEVELING})
        AddPrototype(type, std::make_unique<NEdgerCycleStates::SPINDLE_PHASE>(status, machine, processStates));
    // A groove is cut on the main spindle unless the grooving tool of the eye
    // being cut sits in a four-axis (drill) location; that one is the aux
    // spindle's groove phase.
    if (!GroovesOnAuxSpindle())
        AddPrototype(NCyclePhase::PHASE_GROOVING,
                     std::make_unique<NEdgerCycleStates::SPINDLE_PHASE>(status, machine, processStates));
    // ---- End of the main-spindle phases
}

bool NEdgerCycleProcessStateFactory::GroovesOnAuxSpindle() const
{
    if (status == nullptr || status->tray == nullptr)
        return false;
    NJob::NEye& eye = status->eyeSide.GetValue() == NEdgerCycleStatus::kLeftEye ? status->tray->Frame.LeftEye
                                                                                 : status->tray->Frame.RightEye;
    NJob::NLensToolSelection* selection = eye.GetToolSelection();
    NTool* grooving = selection != nullptr ? selection->GetGroovingTool() : nullptr;
    // A grooving tool that is not installed raises its own error here.
    return grooving != nullptr && grooving->GetLocation()->HasFourAxes();
}

NEdgerCycleProcessStateFactory::~NEdgerCycleProcessStateFactory() = default;

void NEdgerCycleProcessStateFactory::AddPrototype(int phaseType, std::unique_ptr<NEdgerCycleProcessState> prototype)
{
    prototypes[phaseType] = std::move(prototype);
}

std::unique_ptr<NEdgerCycleProcessState> NEdgerCycleProcessStateFactory::GetState(int phaseType) const
{
    const auto found = prototypes.find(phaseType);
    if (found == prototypes.end() || found->second == nullptr)
        return nullptr;
    return found->second->Clone();
}

void NEdgerCycleProcessStateFactory::AddCyclePhases() const
{
    if (status->toolPath == nullptr)
        return;
    std::vector<NCyclePhase*> phases;
    for (int i = 0; i < status->toolPath->GetNbrPhases(); ++i)
        phases.push_back(status->toolPath->GetPhaseByIndex(i));
    AddStatesFor(phases);
}

void NEdgerCycleProcessStateFactory::AddStatesFor(const std::vector<NCyclePhase*>& phases) const
{
    if (processStates == nullptr)
        return;
    for (NCyclePhase* phase : phases) {
        if (phase == nullptr)
            continue;
        // A partial pass runs in the state of its full type.
        std::unique_ptr<NEdgerCycleProcessState> state = GetState(NCyclePhase::FoldPhaseType(phase->GetPhaseType()));
        if (state == nullptr)
            continue;
        state->SetPhase(phase);
        processStates->push_back(std::move(state));
    }
}
