/*
 * Decides whether a lens may be edged, then announces the job and hands over to the phase
 * selection. ExecuteState checks the probe, vacuum and tool counters first; an error there throws
 * before the cycle is counted or the machine is marked for a reset. Next come the thick-lens flag
 * in simulation and the operator's consent to a very small lens. The methods meet in the status:
 * its tray and eye side select the lens, and its start, stop and resume flags are changed under
 * its lock.
 */
#include "cycle/states/process/START_PROCESS.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/process/ProcessSuccessors.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/counters/NCounters.h"
#include "machine/counters/NMachineCounters.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NUIPreferences.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWTranslator.h"
#include "tooling/NChuckStore.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"
#include "toolpath/planner/NToolPath.h"

#include <algorithm>
#include <iostream>
#include <string>

using namespace NUtils;

void NEdgerCycleStates::START_PROCESS_Language::DefineText()
{
    SetText("EDGING_PROCESS", "Edging in process...");
    SetText("ERR_WATER_LOW", "Water level low, please fill to edge this lens");
    SetText("ERR_VACUUM_FULL", "Vacuum usage indicates full, please empty and reset counter");
    SetText("ERR_TOOL_LIFE", "Tool lifetime indicates new tool required, please change and reset counter");
    SetText("ERR_PROBE_LIFE", "Probetip lifetime indicates new tips required, please change and reset counter");
    // The names between percent signs must match the variables filled in by
    // MaterialTakenFromItsClass.
    SetText("MATERIAL_BY_LMATTYPE",
            "The lens material LMATID %LMATID% is not known on this machine: the lens is edged as %MATERIAL%, its "
            "LMATTYPE %LMATTYPE%, with the regular settings (not as a thick or AR lens the LMATID may name).");
}

namespace NEdgerCycleStates {

START_PROCESS::START_PROCESS(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates)
    : NEdgerCycleProcessState(status, machine, processStates), NWLanguage(START_PROCESS_Language().GetClassID())
{
}

void START_PROCESS::ExecuteState()
{
    CheckProbe();
    CheckVacuum();
    CheckTools();
    if (machine->InSimulation())
        FlagThickLensInSimulation();
    // A calibration, pending or active, skips both the small-lens check and the change of screen.
    const bool calibrating = status->pendingCalibration != nullptr || status->activeCalibration != nullptr;
    // IsHalfEyeJob is asked before the preference is read, so a lens the chuck cannot hold is
    // refused even when the warning is switched off.
    if (!calibrating && IsHalfEyeJob() && machine->GetUIPreferences() != nullptr &&
        machine->GetUIPreferences()->WarnHalfEyes.GetValue())
        ConfirmHalfEyeJob();

    status->SetEstimatedCycleTime(0);
    {
        auto lock = status->Lock();
        status->CanBeStarted.SetValue(true);
    }
    NCycleMessage message;
    message.type = NCycleMessage::MSG_TYPE_SILENT;
    message.buttons = NCycleMessage::MSG_BUTTONS_NONE;
    std::string announced = GetTranslatedText("EDGING_PROCESS").Str();
    // An empty text means there is nothing to tell; otherwise the note goes on a second line of
    // the same message.
    if (const std::string byClass = MaterialTakenFromItsClass(); !byClass.empty())
        announced += "\n" + byClass;
    message.text = announced;
    SendCycleMessage(message);

    if (NCounters* counters = machine->GetCounters())
        counters->CycleStarted();
    // Cleared when the run reaches its end; a stop or an error in between
    // leaves the machine to be reset before the next job.
    status->resetRequired = true;
    if (!calibrating)
        ShowScreen(1);
}

NCycleState* START_PROCESS::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    return MakeSelectNextPhase(status, machine);
}

// The three checks follow one pattern: a missing counter passes, an error throws and so ends the
// start, and a warning only shows in the state info.
void START_PROCESS::CheckProbe()
{
    std::cout << "Check probe" << std::endl;
    NCounters* counters = machine->GetCounters();
    NPartCounter* probe = counters != nullptr ? counters->GetProbeCounter() : nullptr;
    if (probe == nullptr)
        return;
    if (probe->IsError())
        throw NWException(this, "ERR_PROBE_LIFE");
    if (probe->IsWarning())
        status->SetStateInfo("Warning Probe Tips Lifetime");
}

void START_PROCESS::CheckVacuum()
{
    std::cout << "Check vacuum" << std::endl;
    NCounters* counters = machine->GetCounters();
    NPartCounter* vacuum = counters != nullptr ? counters->GetVacuumCounter() : nullptr;
    if (vacuum == nullptr)
        return;
    if (vacuum->IsError())
        throw NWException(this, "ERR_VACUUM_FULL");
    if (vacuum->IsWarning())
        status->SetStateInfo("Warning Vacuum Near Full");
}

void START_PROCESS::CheckTools()
{
    std::cout << "Check tools" << std::endl;
    NCounters* counters = machine->GetCounters();
    if (counters == nullptr)
        return;
    // Errors are looked up for the tools alone, warnings for machine and tools together.
    if (counters->IsError(NCounters::CHECK_TOOLS))
        throw NWException(this, "ERR_TOOL_LIFE");
    if (counters->IsWarning(NCounters::CHECK_MACHINE_AND_TOOLS))
        status->SetStateInfo("Warning Tool Lifetime");
}

// Reads the tray without a check, so callers test it for null first. Any side other than the right
// eye yields the left lens.
NJob::NLens& START_PROCESS::SelectedLens() const
{
    return status->eyeSide.GetValue() == NEdgerCycleStatus::kRightEye ? status->tray->RightLens
                                                                      : status->tray->LeftLens;
}

// Returns a note only if the lens carries an LMATID the library does not know and also has an
// LMATTYPE; in the other cases the text is empty. Unlike SelectedLens, it insists on a definite
// right or left side.
std::string START_PROCESS::MaterialTakenFromItsClass()
{
    const int side = status->eyeSide.GetValue();
    if (status->tray == nullptr || (side != NEdgerCycleStatus::kRightEye && side != NEdgerCycleStatus::kLeftEye))
        return {};
    const NJob::NLens& lens = SelectedLens();
    // An LMATID of -1 counts as not given, like an empty one.
    if (!lens.LMATID.IsValid() || lens.LMATID.IsEmpty() || lens.LMATID.GetValue() == -1 || !HasLmattype(lens))
        return {};
    NProcessData* data = machine->GetProcessData();
    NMaterialLibrary* library = data != nullptr ? data->GetMaterialLibrary(false) : nullptr;
    if (library == nullptr)
        return {};
    try {
        // Called only to see whether it throws: the material it finds is not used, and a normal
        // return means there is nothing to report.
        library->GetMaterialByLMatId(lens.LMATID.GetValue());
        return {};
    } catch (const NWException&) {
        // The LMATID is not known: the material came from its LMATTYPE.
    }
    NWStringVar vars("LMATID", std::to_string(lens.LMATID.GetValue()));
    vars.Set("LMATTYPE", std::to_string(lens.LMATTYPE.GetValue()));
    vars.Set("MATERIAL", lens.Material.GetLabel());
    return NWTranslator::GetTranslatedText(NWStringIdVar(GetStringID("MATERIAL_BY_LMATTYPE"), vars)).Str();
}

// Compares the thickest point of the lens with the material's trigger and raises the flag on two
// lenses, the one in the tray and the tool path's current one. It never lowers the flag.
void START_PROCESS::FlagThickLensInSimulation()
{
    if (status->tray == nullptr)
        return;
    NJob::NLens& lens = SelectedLens();
    const double thickness = lens.Thickness.GetValue();
    const double halfDiameter = lens.Diameter.GetValue() / 2.0;
    // Starting from the centre thickness, the result cannot fall below it, even for a lens that
    // thins towards its edge or a blank too small for the loop to run.
    double maxEdge = thickness;
    const NAngle zero;
    // The edge thickens towards the rim of a minus lens: the thickest point
    // on a 1 mm grid out to the blank's edge.
    for (double r = 10.0; r < halfDiameter; r += 1.0) {
        // With a thickness of 2, a back sag of 6 and a front sag of 3 the edge is 5. Only the
        // direction of angle zero is sampled, and a blank of diameter 70 is tried at 10 to 34.
        const double edge =
            thickness + lens.BackCurve.GetLensSag(zero, r, false) - lens.FrontCurve.GetLensSag(zero, r, true);
        maxEdge = std::max(maxEdge, edge);
    }
    if (status->toolPath == nullptr)
        return;
    NJob::NLens* current = status->toolPath->GetCurrentLens();
    if (current == nullptr)
        return;
    const auto* material = static_cast<NMaterial*>(current->Material.GetItem());
    // The material comes from the tool path's lens while the thickness was worked out on the
    // tray's. An edge exactly at the trigger is not thick.
    if (material != nullptr && material->roughTriggerThick.GetValue() < maxEdge) {
        lens.Thick.SetValue(true);
        current->Thick.SetValue(true);
    }
}

// Has three outcomes: false for a lens of ordinary height, true for a small one the installed
// chuck can hold, and an exception for one it cannot.
bool START_PROCESS::IsHalfEyeJob()
{
    if (status->tray == nullptr)
        return false;
    const bool right = status->eyeSide.GetValue() == NEdgerCycleStatus::kRightEye;
    NJob::NLens& lens = right ? status->tray->RightLens : status->tray->LeftLens;
    NJob::NEye& eye = right ? status->tray->Frame.RightEye : status->tray->Frame.LeftEye;
    const double height = lens.EdgeShape.GetB();
    if (!(height < kHalfEyeHeight))
        return false;
    NChuckStore* chucks = machine->GetProcessData()->GetChuckStore();
    NChuck* chuck = chucks != nullptr ? chucks->GetCurrentlyInstalledChuck(true) : nullptr;
    // Without a chuck nothing says the small lens can be held: refused.
    if (chuck == nullptr)
        throw NWException("Unsupported lens size");
    double minHeight = chuck->GetBSize();
    // A rimless lens may be as low as the chuck's own B size; the other styles need the margin on
    // top. If the chuck measured 18 and the margin were 3, a height of 20 would pass as rimless
    // and be refused otherwise.
    if (eye.EdgeStyle.Type.GetId() != static_cast<int>(NJob::FRAME_RIMLESS))
        minHeight += kHalfEyeChuckMargin;
    if (height < minHeight)
        throw NWException("Unsupported lens size");
    return true;
}

void START_PROCESS::ConfirmHalfEyeJob()
{
    {
        // The three flags change under one lock, so a reader that takes it sees them together.
        auto lock = status->Lock();
        status->CanBeStarted.SetValue(true);
        status->CanBeStopped.SetValue(false);
        status->CanBeResumed.SetValue(false);
    }
    status->SetStateInfo("Half Eye Job Detected, Small Block/Chuck/Clamp required");
    // Shared by both ways out of the wait, so resuming is allowed again after a stop as well as
    // after an answer.
    auto allowResume = [this] {
        auto lock = status->Lock();
        status->CanBeResumed.SetValue(true);
    };
    // The operator answers with the interface's resume or stop; a stop or an
    // exit request also ends the wait.
    try {
        while (!status->IsResumeRequested())
            Wait(kHalfEyePollMs);
    } catch (...) {
        allowResume();
        throw;
    }
    // Used up here, so that this answer is not taken for one to a later wait.
    status->SetResumeRequested(false);
    allowResume();
}

} // namespace NEdgerCycleStates
