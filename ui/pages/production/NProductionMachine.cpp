/*
 * Answers the production page's questions about the machine by forwarding them to its parts,
 * preferences and tool data. NMachineProduction serves the page and holds an NMachineGraphics over
 * the same machine for the views. Parts can be absent and process data not yet loaded, so the
 * methods that reach into them fall back to null, false, zero or a default. Pointers to parameters
 * lead to the machine's live objects, not to snapshots.
 */
#include "ui/pages/production/NProductionMachine.h"

#include "machine/barcode/NBarcodeReader.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/param/NListParam.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

#include <exception>

NChuckStore* NMachineGraphics::GetChuckStore()
{
    // Until the process data is loaded there is no chuck to show: the views
    // draw the lens without chuck and block pad rather than nothing at all.
    NProcessData* data = mMachine->GetProcessData();
    return data->HasBeenLoaded() ? data->GetChuckStore(false) : nullptr;
}

// The preferences must be non-null because the two selections below take addresses inside them;
// loaded process data is required as well, as in GetChuckStore.
bool NMachineGraphics::StoreReady()
{
    return mMachine->GetProcessData()->HasBeenLoaded() && mMachine->GetPreferences() != nullptr;
}

NUtils::NObservable* NMachineGraphics::GetChuckSelection()
{
    return StoreReady() ? &mMachine->GetPreferences()->InstalledChuck : nullptr;
}

NUtils::NObservable* NMachineGraphics::GetClampSelection()
{
    return StoreReady() ? &mMachine->GetPreferences()->InstalledClamp : nullptr;
}

int NMachineGraphics::GetPictureStreamPort()
{
    // A machine without parts falls back to the port of the base class.
    const NMachineParts* parts = mMachine->GetMachineParts();
    return parts != nullptr ? parts->GetPictureStreamPort() : NGraphicsMachine::GetPictureStreamPort();
}

void NMachineGraphics::SetMachineNeedToReboot()
{
    // Called from a view's failure path: it must not fail itself.
    try {
        if (NMachineParts* parts = mMachine->GetMachineParts())
            parts->SetMachineNeedToReboot();
    } catch (...) {
    }
}

NMachineProduction::NMachineProduction(NMachine* machine) : mMachine(machine), mGraphics(machine) {}

NProductionMachine::ClampStatus NMachineProduction::GetClampStatus()
{
    ClampStatus status;
    if (NLensClamp* clamp = mMachine->GetLensClamp()) {
        // These are addresses, not values, so a caller sees later changes of the clamp. Without a
        // clamp the status stays as default-constructed.
        status.isOpen = &clamp->mIsOpen;
        status.isSoftClosed = &clamp->mIsSoftClosed;
        status.isSoftOpen = &clamp->mIsSoftOpen;
    }
    return status;
}

void NMachineProduction::SoftOpenClamp()
{
    NLensClamp* clamp = mMachine->GetLensClamp();
    // A machine without a clamp, or a clamp without this command, turns the call into a no-op;
    // SoftCloseClamp follows the same rule.
    if (clamp != nullptr && clamp->mCommandSoftOpen != nullptr)
        clamp->mCommandSoftOpen->Do(true);
}

void NMachineProduction::SoftCloseClamp()
{
    NLensClamp* clamp = mMachine->GetLensClamp();
    if (clamp != nullptr && clamp->mCommandSoftClose != nullptr)
        clamp->mCommandSoftClose->Do(true);
}

NUtils::NStringParam* NMachineProduction::GetScannedCode()
{
    NBarcodeReader* reader = mMachine->GetBarcodeReader();
    return reader != nullptr ? &reader->GetBarcode() : nullptr;
}

NPreferences* NMachineProduction::GetPreferences()
{
    return mMachine->GetPreferences();
}

NUIPreferences* NMachineProduction::GetUIPreferences()
{
    return mMachine->GetUIPreferences();
}

int NMachineProduction::CountInstalledToolAssemblies()
{
    // Without process data there is no tool store and so no choice to offer.
    try {
        // The list lives only for this call and just its count leaves. A std::exception thrown
        // while fetching the data, the store or the list counts as zero.
        NUtils::NListParam installed;
        mMachine->GetProcessData()->GetToolStore(false)->GetListOfToolAssembly(installed, true);
        return installed.GetItemCount();
    } catch (const std::exception&) {
        return 0;
    }
}

bool NMachineProduction::DefaultGrooveToolHasFourAxes()
{
    // Preferences, tool and location may each be missing; the answer is then false, the same as
    // for a location without four axes.
    NPreferences* preferences = mMachine->GetPreferences();
    if (preferences == nullptr)
        return false;
    // The cast is unchecked, so the items of DefaultGrooveTool must be NTool objects.
    auto* tool = static_cast<NTool*>(preferences->DefaultGrooveTool.GetItem());
    if (tool == nullptr)
        return false;
    NToolStoreLocation* location = tool->GetLocation();
    return location != nullptr && location->HasFourAxes();
}

bool NMachineProduction::InSimulation()
{
    return mMachine->InSimulation();
}

bool NMachineProduction::AuxSpindleSimulated()
{
    try {
        const NPart* spindle = mMachine->GetAuxSpindle();
        // True needs a spindle that exists and is in simulation; a missing spindle gives false,
        // and so does a std::exception on the way.
        return spindle != nullptr && spindle->IsInSimulation();
    } catch (const std::exception&) {
        return false;
    }
}

NEdgeProfile::NLensProfileOptions* NMachineProduction::GetLensProfileOptions()
{
    return mMachine->GetLensProfileOptions();
}

NDBLoaderGroups::Databases NMachineProduction::GetDatabases()
{
    // The fields receive what the machine returns, without a check here.
    NDBLoaderGroups::Databases databases;
    databases.frames = mMachine->GetFrameDatabase();
    databases.drills = mMachine->GetDrillDatabase();
    databases.framePreferences = mMachine->GetFramePreferences();
    return databases;
}
