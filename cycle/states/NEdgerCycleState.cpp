/*
 * Supplies the default reactions and shared helpers of the edger's cycle states. Control enters
 * through the exit, stop and error handlers, which re-enable the menu and, except for exit, return
 * a successor built by the state maker; screen commands become successors the same way. The shared
 * status record links these paths: the reset mark set by a forced stop later decides where a
 * request for the production screen leads. The material look-ups work in place on the two lenses
 * of the status's tray, after their material lists are refreshed.
 */
#include "cycle/states/NEdgerCycleState.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "job/lens/NLens.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/part/NPart.h"
#include "machine/probe/NProbe.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"

#include <chrono>
#include <cstdio>

using namespace NUtils;

NEdgerCycleState::NEdgerCycleState(NEdgerCycleStatus* status, NMachine* machine)
    : NCycleState(status), status(status), machine(machine)
{
}

// Member-wise: the copy works on the same status record and machine as its source.
NEdgerCycleState::NEdgerCycleState(const NEdgerCycleState& other) = default;

NEdgerStateMaker& NEdgerCycleState::Maker() const
{
    return status->GetStateMaker();
}

// ---------------------------------------------------------------- engine contract

void NEdgerCycleState::HandleExit()
{
    EnableMenu();
}

// The process states call this with false only for its side effect and delete the state it
// returns, so the unforced path must not rely on its successor ever running.
NCycleState* NEdgerCycleState::HandleStop(bool force)
{
    EnableMenu();
    if (!force)
        return Maker().DiagnosticsReady(status, machine);
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Handle Stop and force Reset");
    // GetNextScreen reads this mark: while it is set, the production screen leads to start-up or
    // WAIT_FOR_RESET instead of READY.
    status->resetRequired = true;
    ResetPartsInitFlags();
    return Maker().WaitForReset(status, machine, nullptr);
}

// Unlike a forced stop, this neither sets the reset mark nor touches the parts' initialisation
// flags.
NCycleState* NEdgerCycleState::HandleError(std::string)
{
    EnableMenu();
    return Maker().WaitForReset(status, machine, nullptr);
}

void NEdgerCycleState::DisableMenu()
{
    status->menuEnabled = false;
}

void NEdgerCycleState::EnableMenu()
{
    status->menuEnabled = true;
}

void NEdgerCycleState::SendStopToMachine()
{
    machine->Stop();
}

void NEdgerCycleState::ResetPartsInitFlags()
{
    for (NPart* part : machine->GetParts())
        part->ResetInitFlagsIfNeeded(false);
}

// ---------------------------------------------------------------- screens

void NEdgerCycleState::ShowScreen(unsigned screen)
{
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_SHOW_SCREEN;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_NONE;
    // The screen number travels in the dialog's first integer value.
    dialog.intValueA = static_cast<int>(screen);
    SendCycleMessage(dialog);
}

bool NEdgerCycleState::IsMachineReady() const
{
    // A machine built without a probe part has no calibrated probe.
    const NProbe* probe = machine->GetProbe();
    // The null test must come first; without a probe part, readiness then rests on the other
    // conditions of the status's test.
    const bool probeCalibrated = probe != nullptr && probe->mHasBeenCalibrated.GetValue();
    return status->PassesReadinessTest(probeCalibrated, machine->InSimulation());
}

NCycleState* NEdgerCycleState::GetNextScreen(NCycleCommand* command)
{
    // One snapshot serves the whole decision, so the command's code, parameter and sequence number
    // belong together.
    const NCycleCommand::Snapshot posted = command->Peek();
    if (posted.commandId == kCalAutoSelectCommand) {
        command->SetHasBeenProcessed(posted.sequence);
        return Maker().CalibrationAutoSelect(status, machine);
    }
    if (posted.commandId != kShowScreenCommand)
        return nullptr;

    switch (posted.intParameterA) {
    case SCREEN_PRODUCTION:
        if (status->resetRequired) {
            // With a reset pending, a machine that fails the readiness test goes through its
            // start-up; one that passes only needs the reset.
            if (!IsMachineReady())
                return Maker().MachineStartup(status, machine, nullptr);
            return Maker().WaitForReset(status, machine, nullptr);
        }
        std::printf("Processing command to go to production screen \n");
        std::fflush(stdout);
        return Maker().Ready(status, machine, true);
    case SCREEN_CYCLE_READY:
        return Maker().CycleReady(status, machine);
    case SCREEN_TOOL:
        return Maker().MaterialSettingsReady(status, machine);
    case SCREEN_CALIBRATION:
        return Maker().CalibrationReady(status, machine);
    case SCREEN_DIAGNOSTIC:
        return Maker().DiagnosticsReady(status, machine);
    case SCREEN_CLEANING:
        return Maker().MaintenanceReady(status, machine, nullptr);
    case SCREEN_HOME:
        if (!status->resetRequired) {
            std::printf("Processing command to go to home screen \n");
            std::fflush(stdout);
        }
        return Maker().Ready(status, machine, false);
    // Screen 8 (SCREEN_CYCLE_MESSAGE) ends here too: it is a known screen without a state of its
    // own.
    default:
        return nullptr;
    }
}

namespace {
class NEdgerCycleState_Language : public NWLanguageDefinition {
public:
    // LoadText is called in this body because a virtual call made from the base constructor would
    // not reach this class's DefineText.
    NEdgerCycleState_Language() : NWLanguageDefinition("Kv4", "NEdgerCycleState") { LoadText(); }
    void DefineText() override
    {
        SetText("ERR_PARTS_NOT_STOPPED", "The machine parts did not stop within %STRING_A% seconds.");
    }
};
} // namespace

void NEdgerCycleState::WaitForPartsToStop()
{
    // A part that fails to stop leaves the machine stopping: the wait ends
    // on the operator's stop and after a bounded time, never hangs the cycle.
    if (machine->IsMachineStopping()) {
        // The steady clock keeps the limit independent of changes to the system time.
        const auto start = std::chrono::steady_clock::now();
        while (!machine->IsMachineStopped()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kPartsStopLimitMs)) {
                NEdgerCycleState_Language texts;
                // The variable's name must match the placeholder in the text; 30000 ms is shown as
                // 30 seconds.
                throw NWException(NWStringID(texts.GetClassID(), "ERR_PARTS_NOT_STOPPED"),
                                  NWStringVar("STRING_A", static_cast<int>(kPartsStopLimitMs / 1000)));
            }
            Wait(100);
        }
    }
    // Reached only when the machine was not stopping or has come to a stop; a timeout or a stop
    // during the wait leaves the request standing.
    machine->ClearStopRequest();
}

// ---------------------------------------------------------------- materials

void NEdgerCycleState::UpdateTrayMaterials(bool& rightOk, bool& leftOk)
{
    // Runs outside the per-lens handlers, so an exception here reaches the caller instead of
    // clearing a flag.
    UpdateMaterialListParam();
    // Exceptions are turned into a result per lens, so a failure on the right lens does not keep
    // the left one from being looked up.
    auto update = [this](NJob::NLens& lens, const char* side) {
        try {
            // An LMATID of -1 counts as not given, and the lens is then looked up by its LMATTYPE.
            if (lens.LMATID.IsValid() && !lens.LMATID.IsEmpty() && lens.LMATID.GetValue() != -1) {
                try {
                    UpdateLensFromLmatid(&lens);
                } catch (const NWException& error) {
                    // The LMATID is the lab's own code; the LMATTYPE beside
                    // it is the material's class, which names the material
                    // when this machine knows it.
                    if (error.GetErrorID().GetID().GetKey() != "MATERIAL_LMATID_NOT_FOUND" || !HasLmattype(lens))
                        throw;
                    UpdateLensFromLmattype(&lens);
                    // Logged after the look-up because the label is read from the lens's updated
                    // material.
                    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_USR,
                              "%s lens: the lens material LMATID %d is not known on this machine; its LMATTYPE %d "
                              "is: the lens is edged as %s (regular settings).",
                              side, lens.LMATID.GetValue(), lens.LMATTYPE.GetValue(),
                              lens.Material.GetLabel().c_str());
                }
            } else {
                UpdateLensFromLmattype(&lens);
            }
            return true;
        } catch (...) {
            return false;
        }
    };
    rightOk = update(status->tray->RightLens, "Right");
    leftOk = update(status->tray->LeftLens, "Left");
}

bool NEdgerCycleState::HasLmattype(const NJob::NLens& lens)
{
    return lens.LMATTYPE.IsValid() && !lens.LMATTYPE.IsEmpty() && lens.LMATTYPE.GetValue() != -1;
}

void NEdgerCycleState::UpdateMaterialListParam()
{
    NMaterialLibrary* library = machine->GetProcessData()->GetMaterialLibrary(false);
    library->UpdateMaterialList(status->tray->RightLens.Material);
    library->UpdateMaterialList(status->tray->LeftLens.Material);
}

void NEdgerCycleState::UpdateLensFromLmatid(NJob::NLens* lens)
{
    NMaterialLibrary* library = machine->GetProcessData()->GetMaterialLibrary(false);
    const int lmatId = lens->LMATID.GetValue();
    NMaterial* material = library->GetMaterialByLMatId(lmatId);
    if (material == nullptr)
        return;
    const NCommonMaterialSettingsBlock block = library->GetMaterialSettingsBlockByLMatId(static_cast<unsigned>(lmatId));
    // The list is positioned by the material's lmatType, not by the LMATID: if LMATID 57 belongs
    // to a material of lmatType 3, the entry with ID 3 is selected.
    lens->Material.GoToID(material->lmatType.GetValue(), NListParam::CURRENT_MOVED);
    // Either the settings block or a CPID of 1 turns AR on; neither turns it off, so an AR already
    // set on the lens stays.
    if (block.IsAr())
        lens->AR = true;
    if (lens->CPID.GetValue() == 1)
        lens->AR = true;
    lens->Thick = block.IsThick();
}

void NEdgerCycleState::UpdateLensFromLmattype(NJob::NLens* lens)
{
    NMaterialLibrary* library = machine->GetProcessData()->GetMaterialLibrary(false);
    NMaterial* material = library->GetMaterialById(lens->LMATTYPE.GetValue());
    if (material != nullptr)
        lens->Material.GoToID(material->lmatType.GetValue(), NListParam::CURRENT_MOVED);
    if (lens->CPID.GetValue() == 1)
        lens->AR = true;
    // No settings block is read on this path, so the lens takes the regular, not the thick,
    // settings.
    lens->Thick = false;
}
