#pragma once
// The tool page ("tool"): one list item per tool assembly of the tool store,
// each with an "Overview" tab: the assembly's identity, its installation
// switch, its active cutter and the choice of the tool shown, then per tool
// its settings with its picture and its dimensions with a "Calibrate"
// button. Choosing the active cutter marks which tools of the assembly are
// installed. Built once from the store at start-up; an assembly deleted on
// the tool-library page is let go at once (bindings dropped, observers
// removed, its tools no longer calibrated).

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NListParam.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIListParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/process/NPageBindings.h"

#include "Actions_types.h"
#include "Pages_types.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class NHmiCycleLink;
class NMachine;
class NTool;
class NToolAssembly;
class NToolStore;
class NUxString;

class PageTool_Language : public NUtils::NWLanguageDefinition {
public:
    PageTool_Language() : NWLanguageDefinition("Kv4", "PageTool") { LoadText(); }
    void DefineText() override;
};

class PageTool : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "tool";
    // The command widget's value, which the application publishes once.
    UxString GetCommandValue() const;
    static constexpr const char* kCommandPrefix = "amqp://pagetool_calibrate";

    // Needs loaded process data.
    PageTool(NMachine* machine, NHmiCycleLink* link);
    // The page over a store of its own; lockFourAxes stands for a real
    // machine whose aux spindle is simulated (four-axis assemblies are then
    // shown not installed and cannot be switched on).
    PageTool(NToolStore* store, NHmiCycleLink* link, bool lockFourAxes);
    ~PageTool() override;
    PageTool(const PageTool&) = delete;
    PageTool& operator=(const PageTool&) = delete;

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    NUtils::NStringParam& GetCommand() { return command; }
    // The page's list of the tools of the assembly at a list position.
    NUtils::NListParam* GetToolList(std::size_t position) { return toolLists.at(position).get(); }
    // The visibility flag of a tool's groups; null when the page has none.
    NUtils::NBoolParam* GetToolVisibility(const NTool* tool);
    std::size_t BindingsOf(const NToolAssembly* assembly) const { return mBindings.Count(assembly); }

private:
    void CreatePage();
    void CreateListItemForAssembly(NToolAssembly* assembly);
    void CreateTabsForAssembly(NToolAssembly* assembly);
    void CreateOverviewTab(NToolAssembly* assembly);
    void CreateToolInsertGroups(NToolAssembly* assembly, const std::string& number);
    void AddWidget(UxWidgetGroup& group, UxWidget widget);
    void OnToolChoice(std::size_t position);
    void OnCutterChange(NUtils::NObservable* list);
    void OnInstallSwitch(NToolAssembly* assembly, NUtils::NBoolParam* installed);
    void Forget(const void* assembly);
    static std::string PictureOf(const NTool* tool);

    NMachine* machine = nullptr;
    NHmiCycleLink* hmiCycleInterface;
    NToolStore* mStore;
    bool mLockFourAxes;
    NUtils::NUIListParam assemblyList;
    NUtils::NStringParam command;
    std::vector<std::pair<NToolAssembly*, NUtils::NBoolParam*>> installSwitches;
    std::vector<std::pair<NToolAssembly*, NUtils::NListParam*>> cutterLists;
    // Per assembly in list order: the assembly, its tool list, its tools'
    // visibility flags and picture parameters.
    std::vector<NToolAssembly*> mAssemblies;
    std::vector<std::unique_ptr<NUtils::NListParam>> toolLists;
    std::vector<std::vector<std::pair<NTool*, std::unique_ptr<NUtils::NBoolParam>>>> toolVisibility;
    std::vector<std::vector<std::unique_ptr<NUtils::NStringParam>>> toolImages;
    std::vector<std::pair<UxCommand, NTool*>> calibrateButtons;
    int mCalibrateBindings = 0;
    std::unique_ptr<NUxString> commandWidget;
    NPageBindings mBindings;
    int mRemovalHandle = 0;
};
