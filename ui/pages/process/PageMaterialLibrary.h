#pragma once
// The material-library page ("materiallibrary"): the lens materials as a
// choice list and, for the chosen one, its DCS material codes with the
// buttons "Add Material" (a new material under a typed name, with the chosen
// material's settings and process settings) and "Remove Material". Both
// change the material and process libraries at once and then ask for the
// reboot that finishes the change.
//
// Names must stay unique (a material's name is its key in the process data
// and in every value address), built-in materials stay, and an add either
// completes in every library or leaves none changed.

#include "nutils/param/NObserver.h"
#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIBoolParam.h"
#include "nutils/param/NUIListParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/process/NPageBindings.h"

#include "Pages_types.h"

#include <memory>
#include <string>
#include <vector>

class NHmiCycleLink;
class NMachine;
class NMaterial;
class NMaterialLibrary;
class NProcessDataLibrary;
class NProcessMaterial;
class NUxBool;
class NUxList;
class NUxString;

class PageMaterialLibrary_Language : public NUtils::NWLanguageDefinition {
public:
    PageMaterialLibrary_Language() : NWLanguageDefinition("Kv4", "PageMaterialLibrary") { LoadText(); }
    void DefineText() override;
};

// The group of one material; copies share the visibility flag and its binding.
class MaterialGroup : public UxWidgetGroup {
public:
    MaterialGroup(NMaterial* material, const std::string& prefix);

    // Shows the group exactly when the material is its own; null changes nothing.
    void ShowHideIfNeeded(NMaterial* material);
    bool IsVisible() const { return visible->GetValue(); }

    NMaterial* material;
    std::shared_ptr<NUtils::NUIBoolParam> visible;
    std::shared_ptr<NUxBool> visibleWidget;
};

class PageMaterialLibrary : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "materiallibrary";
    // The command widget's value, which the application publishes once.
    UxString GetCommandValue() const;
    static constexpr const char* kPrefix = "amqp://pagemateriallibrary";

    // Needs loaded process data.
    PageMaterialLibrary(NMachine* machine, NHmiCycleLink* link);
    // The page over libraries of its own.
    PageMaterialLibrary(NMaterialLibrary* materials, NProcessDataLibrary* processes, NHmiCycleLink* link);
    ~PageMaterialLibrary() override;
    PageMaterialLibrary(const PageMaterialLibrary&) = delete;
    PageMaterialLibrary& operator=(const PageMaterialLibrary&) = delete;

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;
    // Shows the chosen material's group only; with no choice nothing changes.
    void ShowHideGroups();

    static void CopyMaterialSettings(NMaterial* source, NMaterial* target);
    static void CopyProcessSettings(NProcessMaterial* source, NProcessMaterial* target);

    NUtils::NUIListParam& GetMaterialList() { return materialList; }
    NUtils::NStringParam& GetCommand() { return command; }
    const std::vector<MaterialGroup>& GetMaterialGroups() const { return materialGroups; }
    std::size_t BindingsOf(const NMaterial* material) const { return mBindings.Count(material); }

private:
    void CreatePage();
    UxWidgetGroup CreateGroupForMaterial(NMaterial* material);
    void RemoveChosenMaterial();
    void AddMaterial();
    // The reason a new name is refused, or the empty text.
    std::string RefuseName(const std::string& name) const;
    void SendRestart();
    void Refuse(const std::string& text);

    NMaterialLibrary* mMaterials;
    NProcessDataLibrary* mProcesses;
    NMachine* machine = nullptr;
    NUtils::NUIListParam materialList;
    std::vector<MaterialGroup> materialGroups;
    NHmiCycleLink* hmiCycleInterface;
    NUtils::NStringParam command;
    std::unique_ptr<NUxString> commandWidget;
    std::unique_ptr<NUxList> mListWidget;
    NPageBindings mBindings;
    int mRemovalHandle = 0;
};
