#pragma once
// What the production page uses of the machine, through one small
// interface: the lens clamp's state and its soft open and close, the barcode
// reader's scans, the preferences, the tool store's view of the auxiliary
// groove spindle, and what the graphics and the lens-database groups need.
// NMachineProduction gives it from the machine; tests give their own.

#include "ui/graphics/view/NGraphicsLinks.h"
#include "ui/pages/lensdb/NDBLoaderGroups.h"

#include <memory>

namespace NUtils {
class NUIBoolParam;
class NStringParam;
} // namespace NUtils
namespace NEdgeProfile {
class NLensProfileOptions;
}
class NMachine;
class NPreferences;
class NUIPreferences;

class NProductionMachine {
public:
    virtual ~NProductionMachine() = default;

    // The clamp's status flags; each may be missing on a machine without a clamp.
    struct ClampStatus {
        NUtils::NUIBoolParam* isOpen = nullptr;
        NUtils::NUIBoolParam* isSoftClosed = nullptr;
        NUtils::NUIBoolParam* isSoftOpen = nullptr;
    };
    virtual ClampStatus GetClampStatus() = 0;
    // Run the clamp's soft open or soft close and wait for it; a failure is raised.
    virtual void SoftOpenClamp() = 0;
    virtual void SoftCloseClamp() = 0;

    // The barcode reader's scanned code, notified on every scan; may be missing.
    virtual NUtils::NStringParam* GetScannedCode() = 0;
    virtual NPreferences* GetPreferences() = 0;
    virtual NUIPreferences* GetUIPreferences() = 0;

    // The number of installed tool assemblies in the tool store.
    virtual int CountInstalledToolAssemblies() = 0;
    // True when the default groove tool sits in a store location that can do four-axis work.
    virtual bool DefaultGrooveToolHasFourAxes() = 0;
    virtual bool InSimulation() = 0;
    // True when the machine's auxiliary spindle is the simulated variant.
    virtual bool AuxSpindleSimulated() = 0;

    // What the lens views need; none makes a page without pictures.
    virtual NGraphicsMachine* GetGraphicsMachine() { return nullptr; }
    virtual NEdgeProfile::NLensProfileOptions* GetLensProfileOptions() { return nullptr; }
    // The lens databases of the "Load" tab; none leaves the tab empty.
    virtual NDBLoaderGroups::Databases GetDatabases() { return {}; }
};

// What the lens views take from the machine: the process data's chuck store,
// the preferences' chuck and clamp selections (once the store has filled
// them) and the parts' reboot mark.
class NMachineGraphics : public NGraphicsMachine {
public:
    explicit NMachineGraphics(NMachine* machine) : mMachine(machine) {}

    // None while the process data is not loaded.
    NChuckStore* GetChuckStore() override;
    NUtils::NObservable* GetChuckSelection() override;
    NUtils::NObservable* GetClampSelection() override;
    void SetMachineNeedToReboot() override;
    int GetPictureStreamPort() override;

private:
    // Whether the store could fill the selections: the process data is loaded.
    bool StoreReady();

    NMachine* mMachine;
};

// The production page's view of the machine.
class NMachineProduction : public NProductionMachine {
public:
    explicit NMachineProduction(NMachine* machine);

    ClampStatus GetClampStatus() override;
    void SoftOpenClamp() override;
    void SoftCloseClamp() override;
    NUtils::NStringParam* GetScannedCode() override;
    NPreferences* GetPreferences() override;
    NUIPreferences* GetUIPreferences() override;
    int CountInstalledToolAssemblies() override;
    bool DefaultGrooveToolHasFourAxes() override;
    bool InSimulation() override;
    bool AuxSpindleSimulated() override;
    NEdgeProfile::NLensProfileOptions* GetLensProfileOptions() override;
    NDBLoaderGroups::Databases GetDatabases() override;
    NGraphicsMachine* GetGraphicsMachine() override { return &mGraphics; }

private:
    NMachine* mMachine;
    NMachineGraphics mGraphics;
};
