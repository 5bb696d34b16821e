#pragma once
// The calibration page ("calibration"): one button per calibration routine,
// in three groups (machine, spindle, drill). A button writes its word to the
// system command address, where the cycle interface turns it into a
// calibration request.
//
// The page decides only which buttons are enabled: the spindle buttons and
// "Lens Axis" need an installed tool on a spindle location, the drill
// buttons an installed tool on a four-axis location and, on the real
// machine, a drill that is not simulated. Both conditions are worked out
// when the page is built and again on every change of the tool store.

#include "nutils/param/NBoolParam.h"
#include "nutils/text/NWLanguage.h"

#include "DataEntry_types.h"
#include "Pages_types.h"

#include <memory>
#include <string>

class NMachine;
class NToolStore;
class NUxBool;
namespace NUtils {
class NListParam;
}

class PageCalibration_Language : public NUtils::NWLanguageDefinition {
public:
    PageCalibration_Language() : NWLanguageDefinition("Kv4", "PageCalibration") { LoadText(); }
    void DefineText() override;
};

class PageCalibration : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "calibration";
    static constexpr const char* kPrefix = "amqp://pagecalibration_";
    static constexpr const char* kSystemCommand = "amqp://system_Command_Value";

    // What the installed tools allow.
    struct Found {
        bool spindle = false;
        bool drill = false;
    };
    // Looks through a list of installed tool assemblies (entries carry the
    // assembly): an assembly without a location counts for nothing.
    static Found FindTools(const NUtils::NListParam& installed);

    explicit PageCalibration(NMachine* machine);
    ~PageCalibration() override;
    PageCalibration(const PageCalibration&) = delete;
    PageCalibration& operator=(const PageCalibration&) = delete;

    // A change of the tool store: recomputes both flags.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    // True while the buttons bound to them are to be disabled.
    NUtils::NBoolParam& GetHasSpindle() { return HasSpindle; }
    NUtils::NBoolParam& GetHasAuxSpindle() { return HasAuxSpindle; }

private:
    void CreatePage();
    void CreateMachineTab();
    void CreateSpindleTab();
    void CreateAuxTab();
    UxWidgetGroup& AddGroup(const char* key, widgetGroupUseCol::type column);
    void AddCommand(const std::string& word, NUxBool* flag);
    UxWidget CreateCommand(const std::string& word, NUxBool* flag);
    void UpdateFlags();
    // Whether a found drill tool can be used: on the real machine the drill
    // part must exist and not be simulated.
    bool DrillUsable() const;

    NMachine* machine;
    NToolStore* mToolStore = nullptr;
    NUtils::NBoolParam HasSpindle{false};
    NUtils::NBoolParam HasAuxSpindle{false};
    // The bindings go after the flags they are bound to, so they go first.
    std::unique_ptr<NUxBool> mHasSpindleBinding;
    std::unique_ptr<NUxBool> mHasAuxSpindleBinding;
};
