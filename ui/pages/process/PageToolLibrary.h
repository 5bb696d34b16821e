#pragma once
// The tool-library page ("toollibrary"): one list item per assembly type of
// the tool catalogue and, under each, the store's assemblies of that type,
// each with the buttons "Create Tool" (a new assembly of a type the store
// does not hold yet) and "Delete Tool". Both change the tool store at once
// and then ask for the reboot that makes every page show the change.
//
// A deleted assembly is let go at once by every page that shows it: its
// bindings are dropped and no list offers it any more.

#include "nutils/param/NObserver.h"
#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIBoolParam.h"
#include "nutils/param/NUIListParam.h"
#include "nutils/param/NUIStringParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/process/NPageBindings.h"

#include "Pages_types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class NCounters;
class NHmiCycleLink;
class NMachine;
class NToolAssembly;
class NToolCatalog;
class NToolStore;
class NUxBool;
class NUxList;
class NUxString;

class PageToolLibrary_Language : public NUtils::NWLanguageDefinition {
public:
    PageToolLibrary_Language() : NWLanguageDefinition("Kv4", "PageToolLibrary") { LoadText(); }
    void DefineText() override;
};

// The group of one store assembly (or of none, for a type the store lacks);
// copies share the visibility flag and its binding.
class ToolGroup : public UxWidgetGroup {
public:
    ToolGroup(const std::string& typeId, NToolAssembly* assembly, const std::string& prefix);

    // Shows the group exactly when the assembly is its own (null: the group without assembly).
    void ShowHideIfNeeded(NToolAssembly* chosen);
    bool IsVisible() const { return visible->GetValue(); }

    std::string typeId;
    NToolAssembly* assembly;
    std::shared_ptr<NUtils::NUIBoolParam> visible;
    std::shared_ptr<NUxBool> visibleWidget;
};

class PageToolLibrary : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "toollibrary";
    // The command widget's value, which the application publishes once.
    UxString GetCommandValue() const;
    static constexpr const char* kPrefix = "amqp://page_toollibrary";

    // Needs loaded process data.
    PageToolLibrary(NMachine* machine, NHmiCycleLink* link);
    // The page over a store and catalogue of its own; the counters may be null.
    PageToolLibrary(NToolStore* store, NToolCatalog* catalog, NCounters* counters, NHmiCycleLink* link);
    ~PageToolLibrary() override;
    PageToolLibrary(const PageToolLibrary&) = delete;
    PageToolLibrary& operator=(const PageToolLibrary&) = delete;

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    NUtils::NUIListParam& GetAssemblyTypes() { return assemblyTypes; }
    NUtils::NStringParam& GetCommand() { return command; }
    const std::vector<ToolGroup>& GetToolGroups() const { return toolGroups; }
    NUtils::NUIListParam* GetTypeList(NToolAssembly* catalogAssembly);
    std::size_t BindingsOf(const NToolAssembly* assembly) const { return mBindings.Count(assembly); }

private:
    void CreatePage();
    void CreateListItemForTool(NToolAssembly* catalogAssembly, const std::string& prefix);
    void CreateAssemblySelectionList(const std::string& typeId, NToolAssembly* assembly, const std::string& prefix);
    UxWidgetGroup CreateGroupForTool(const std::string& typeId, NToolAssembly* assembly, const std::string& prefix);
    void HandleCommand(const std::string& value);
    void AddTool(const std::string& typeId);
    void RemoveTool(const std::string& uid);
    void SelectListItem();
    void SelectInTypeList(NUtils::NUIListParam* list);
    void Forget(const void* assembly);
    void SendRestart(const char* key);
    void Refuse(const std::string& text);

    NToolStore* mStore;
    NToolCatalog* mCatalog;
    NCounters* mCounters;
    NMachine* machine = nullptr;
    NUtils::NUIListParam assemblyTypes;
    std::vector<ToolGroup> toolGroups;
    std::map<NToolAssembly*, std::unique_ptr<NUtils::NUIListParam>> typeLists;
    NHmiCycleLink* hmiCycleInterface;
    NUtils::NUIStringParam selectedListItem;
    NUtils::NStringParam command;
    std::unique_ptr<NUxString> commandWidget;
    std::unique_ptr<NUxString> mSelectedWidget;
    std::vector<std::unique_ptr<NUxList>> mTypeListWidgets;
    NPageBindings mBindings;
    int mRemovalHandle = 0;
};
