/*
 * Builds the tool page's data tree from the tool store and then keeps it in step with user input
 * and removed assemblies. Construction runs once, going from assembly to list item, Overview tab
 * and per-tool groups, and each builder appends to the item its caller has just added last.
 * Afterwards UpdateObserver is the way in for parameter changes and passes them to a handler for
 * the tool choice, the active cutter or the installation switch. The handlers rely on mAssemblies,
 * toolLists, toolVisibility and toolImages sharing one position per assembly. Forget blanks a
 * position instead of erasing it, so that the others keep their meaning.
 */
#include "ui/pages/process/PageTool.h"

#include "machine/core/NMachine.h"
#include "machine/drill/NAuxSpindle.h"
#include "nutils/image/NImagePNG.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"
#include "ui/binding/widgets/NUxBinding.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/NHmiCycleLink.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"

#include <algorithm>
#include <iostream>

using namespace NUtils;

namespace {

const char* const kRoot = "amqp://pagetool_";

using NPageFields::Flag;
using NPageFields::kManualIcon;

// Tools with a uid from 300 up are not cutters: the active cutter leaves them alone.
constexpr int kLastCutterUid = 299;

} // namespace

// CreateToolInsertGroups looks up its button label by this key, so the key here and the one there
// have to stay the same.
void PageTool_Language::DefineText()
{
    SetText("Calibrate", "Calibrate");
}

// The machine and its process data are dereferenced in the initialiser list, so both must exist
// before the page is made. The four-axis lock needs three things at once: a machine not in
// simulation, an aux spindle, and that spindle being in simulation.
PageTool::PageTool(NMachine* machine, NHmiCycleLink* link)
    : UxPage(), NWLanguage(PageTool_Language().GetClassID()), machine(machine), hmiCycleInterface(link),
      mStore(machine->GetProcessData()->GetToolStore(false)),
      mLockFourAxes(!machine->InSimulation() && machine->GetAuxSpindle() != nullptr &&
                    machine->GetAuxSpindle()->IsInSimulation())
{
    CreatePage();
}

PageTool::PageTool(NToolStore* store, NHmiCycleLink* link, bool lockFourAxes)
    : UxPage(), NWLanguage(PageTool_Language().GetClassID()), hmiCycleInterface(link), mStore(store),
      mLockFourAxes(lockFourAxes)
{
    CreatePage();
}

PageTool::~PageTool()
{
    // The removal notice goes first, because its callback captures this page and works on the
    // vectors taken apart below.
    NRemovalNotice::Unsubscribe(mRemovalHandle);
    command.RemoveObserver(this);
    // Forget has already erased the entries of removed assemblies, so the pointers left here
    // belong to assemblies for which no removal was announced.
    for (auto& [assembly, installed] : installSwitches)
        installed->RemoveObserver(this);
    for (auto& [assembly, list] : cutterLists)
        list->RemoveObserver(this);
    for (auto& list : toolLists)
        list->RemoveObserver(this);
}

// Searches by address across all assemblies. Forget sets the owner of a removed tool's flag to
// null, so such a tool is no longer found.
NBoolParam* PageTool::GetToolVisibility(const NTool* tool)
{
    for (auto& flags : toolVisibility)
        for (auto& [owner, flag] : flags)
            if (owner == tool)
                return flag.get();
    return nullptr;
}

void PageTool::CreatePage()
{
    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    pageDataTree->__set_selectedItemUid(NUxBinding::Make<UxString>(std::string(), "amqp://pagetool_selectedItemUid"));
    commandWidget = NPage::MakeCommandParam(command, kCommandPrefix, this);
    // The callback holds a raw pointer to this page. The handle must be kept until the destructor
    // gives it back.
    mRemovalHandle = NRemovalNotice::Subscribe([this](const void* object) { Forget(object); });

    // Without a store the list stays empty and the page consists of the placeholder item added
    // below.
    if (mStore != nullptr)
        mStore->GetListOfToolAssembly(assemblyList, false);
    std::cout << "Num Tool Assemblies " << assemblyList.GetItemCount() << std::endl;
    for (unsigned i = 0; i < assemblyList.GetItemCount(); ++i)
        CreateListItemForAssembly(static_cast<NToolAssembly*>(assemblyList.GetListItem(static_cast<int>(i))->GetItem()));

    // With no assembly or just one, a placeholder is appended. It gets no entry in mAssemblies or
    // toolLists, so positions in those vectors never refer to it.
    if (pageDataTree->listItems.size() <= 1) {
        UxDataTreeListItem holder;
        holder.__set_itemVisible(Flag(true));
        holder.__set_itemEnabled(Flag(true));
        holder.__set_itemLabel(NUxBinding::Make<UxString>(std::string("Drill Place Holder")));
        holder.__set_itemUid("Drill Place Holder");
        holder.__set_itemIndex(2);
        pageDataTree->listItems.push_back(holder);
    }
}

// The new item must stay the last one in the tree until its tabs are finished, because the tab and
// group builders find it through listItems.back(). A null assembly adds nothing, neither here nor
// in the parallel vectors.
void PageTool::CreateListItemForAssembly(NToolAssembly* assembly)
{
    if (assembly == nullptr)
        return;
    UxPageDataTree& tree = *pageDataTree;
    tree.listItems.emplace_back();
    UxDataTreeListItem& item = tree.listItems.back();
    item.__set_itemVisible(Flag(true));
    item.__set_itemEnabled(Flag(true));
    item.__set_itemLabel(NUxBinding::Make<UxString>(assembly->GetAssemblyID()));
    item.__set_itemUid(assembly->GetDescription());
    // Taken after the item was appended, so numbering starts at 1.
    item.__set_itemIndex(static_cast<int16_t>(tree.listItems.size()));
    item.__set_selectedTabUid(
        NUxBinding::Make<UxString>(std::string(), kRoot + assembly->GetAssemblyID() + "_tabUID"));
    CreateTabsForAssembly(assembly);
}

void PageTool::CreateTabsForAssembly(NToolAssembly* assembly)
{
    if (assembly == nullptr)
        return;
    mAssemblies.push_back(assembly);
    // The list is held by pointer so that its address survives growth of the vector. The selection
    // widget and UpdateObserver both depend on that address.
    toolLists.push_back(std::make_unique<NListParam>());
    NListParam* list = toolLists.back().get();
    list->SetName("SelectedTool");
    assembly->GetListOfTool(*list);
    CreateOverviewTab(assembly);
    // Observing starts after the list is filled and its groups exist. OnToolChoice reads
    // toolVisibility at this position, and that entry is first made inside CreateOverviewTab.
    list->AddObserver(this);
}

void PageTool::AddWidget(UxWidgetGroup& group, UxWidget widget)
{
    group.widgets.push_back(std::move(widget));
    // Indexes follow insertion order from 1, so the order of the AddWidget calls is the order
    // given to the widgets.
    group.widgets.back().__set_index(static_cast<int16_t>(group.widgets.size()));
}

void PageTool::CreateOverviewTab(NToolAssembly* assembly)
{
    UxDataTreeListItem& item = pageDataTree->listItems.back();
    const std::string number = std::to_string(pageDataTree->listItems.size());
    item.tabs.emplace_back();
    UxDataTreeTab& tab = item.tabs.back();
    tab.__set_tabEnabled(UxBool());
    tab.__set_tabVisible(UxBool());
    tab.__set_tabIndex(static_cast<int16_t>(item.tabs.size()));
    tab.__set_tabUid(std::to_string(item.tabs.size()));
    tab.__set_tabLabel(NUxBinding::Make<UxString>(std::string("Overview")));

    UxWidgetGroup group;
    group.__set_groupIndex(0);
    group.__set_groupEnabled(Flag(true));
    group.__set_groupVisible(Flag(true));
    group.__set_groupLabel(NUxBinding::Make<UxString>(std::string("Overview")));
    group.__set_groupUid("Overview");
    group.__set_col(widgetGroupUseCol::FIRST_COL);
    std::cout << "Create Overview tab for assemblynum = " << number << std::endl;

    const std::string prefix = kRoot + number + "_";
    assembly->mName.SetEnabled(false);
    AddWidget(group, mBindings.Widget(&assembly->mName, prefix, assembly));

    // The switch is locked and cleared before this page observes it, so this write does not arrive
    // at OnInstallSwitch.
    if (assembly->CanDoFourAxes() && mLockFourAxes) {
        assembly->mInstalled.SetEnabled(false);
        assembly->mInstalled.SetValue(false);
    }
    assembly->mInstalled.AddObserver(this);
    installSwitches.emplace_back(assembly, &assembly->mInstalled);
    AddWidget(group, mBindings.Widget(&assembly->mInstalled, prefix, assembly));
    AddWidget(group, mBindings.Widget(&assembly->mUid, prefix, assembly));
    // An active cutter is offered just for assemblies that cannot do four axes. The others get no
    // entry in cutterLists, so UpdateObserver does not look for cutter changes from them.
    if (!assembly->CanDoFourAxes()) {
        cutterLists.emplace_back(assembly, &assembly->mActiveCutter);
        assembly->mActiveCutter.AddObserver(this);
        AddWidget(group, mBindings.Widget(&assembly->mActiveCutter, prefix, assembly));
    }
    UxWidget selection = mBindings.Widget(toolLists.back().get(), prefix + "selection", assembly);
    // The binding may produce different kinds of widget, so the label is replaced only if a
    // selection widget was really set.
    if (selection.__isset.selectionWidget)
        selection.selectionWidget->label.__set_value("Selected Tool");
    AddWidget(group, std::move(selection));

    // The tab receives a copy of the group, so all widgets have to be added before this point.
    tab.groups.push_back(group);
    CreateToolInsertGroups(assembly, number);
}

// Gives the picture as text with a "png64." prefix. A picture that fails to load with a standard
// exception, or that encodes to nothing, gives an empty string without the prefix, so one bad
// picture does not stop the page from being built.
std::string PageTool::PictureOf(const NTool* tool)
{
    try {
        NImagePNG png;
        png.Load(tool->GetImage());
        const std::string text = png.Base64Encode();
        return text.empty() ? std::string() : "png64." + text;
    } catch (const std::exception&) {
        return std::string();
    }
}

void PageTool::CreateToolInsertGroups(NToolAssembly* assembly, const std::string& number)
{
    // Both entries are added before the tools are looked at, so an assembly without tools still
    // takes its position and the vectors stay aligned with mAssemblies.
    toolVisibility.emplace_back();
    toolImages.emplace_back();
    auto& flags = toolVisibility.back();
    auto& images = toolImages.back();
    UxDataTreeTab& tab = pageDataTree->listItems.back().tabs.back();

    NListParam tools;
    assembly->GetListOfTool(tools);
    for (unsigned i = 0; i < tools.GetItemCount(); ++i) {
        auto* tool = static_cast<NTool*>(tools.GetListItem(static_cast<int>(i))->GetItem());
        if (tool == nullptr)
            continue;
        images.push_back(std::make_unique<NStringParam>());
        NStringParam* image = images.back().get();
        image->Init("", tool->GetName());
        const std::string key = "0_" + std::to_string(images.size());

        flags.emplace_back(tool, std::make_unique<NBoolParam>());
        NBoolParam* flag = flags.back().second.get();
        // At first the tool at list position 0 is the one shown. Later OnToolChoice moves the
        // flag.
        flag->Init(i == 0, tool->GetName());
        NUxBool* visible = mBindings.Bool(flag, kRoot + number + "_" + key + "_visible", assembly);
        // The settings group and the dimensions group both take this value, so one flag per tool
        // shows or hides the pair together.
        const UxBool shown = visible->currentValue;

        UxWidgetGroup settings;
        settings.__set_groupIndex(0);
        settings.__set_groupEnabled(Flag(true));
        settings.__set_groupVisible(shown);
        settings.__set_groupLabel(NUxBinding::Make<UxString>(tool->GetName()));
        settings.__set_groupUid(tool->GetName());
        settings.__set_col(widgetGroupUseCol::FIRST_COL);
        image->SetValue(PictureOf(tool));
        UxImage picture = mBindings.Image(image, kRoot + number + "_" + key + "_image", assembly);
        picture.__set_visible(Flag(true));
        UxWidget pictureWidget;
        pictureWidget.__set_imageWidget(picture);
        AddWidget(settings, pictureWidget);
        NParamGroup& display = tool->GetDisplayData();
        for (unsigned j = 0; j < display.GetNumberOfParam(); ++j)
            AddWidget(settings, mBindings.Widget(display.GetParam(j),
                                                 kRoot + number + number + "_" + key + "_UI_" + std::to_string(j),
                                                 assembly));
        tab.groups.push_back(settings);
        // Replaces the index set above with the group's place in the tab. The Overview group is
        // already there, so the first tool's groups get 2 and 3 and the next tool's get 4 and 5.
        tab.groups.back().__set_groupIndex(static_cast<int16_t>(tab.groups.size()));

        UxWidgetGroup dimensions;
        dimensions.__set_groupIndex(1);
        dimensions.__set_groupEnabled(Flag(true));
        dimensions.__set_groupVisible(shown);
        dimensions.__set_groupLabel(NUxBinding::Make<UxString>(tool->GetName()));
        dimensions.__set_groupUid(tool->GetName());
        dimensions.__set_col(widgetGroupUseCol::SECOND_COL);
        NParamGroup& measures = tool->GetDisplayDimensionData();
        for (unsigned k = 0; k < measures.GetNumberOfParam(); ++k)
            AddWidget(dimensions, mBindings.Widget(measures.GetParam(k),
                                                   kRoot + number + number + "_" + key + "_Cal_" + std::to_string(k),
                                                   assembly));

        UxCommand calibrate = NPage::CommandButton(GetTranslatedText("Calibrate").Str(), tool->GetName(),
                                                   NPage::CommandAddress(kCommandPrefix), kManualIcon);
        // The button is disabled through mNotInstalled, which OnCutterChange keeps opposite to
        // mInstalled. The counter runs across the whole page, so no two buttons share an address.
        NUxBool* disabled = mBindings.Bool(
            &tool->mNotInstalled, "amqp://pagetool_hide_calbtn_" + std::to_string(mCalibrateBindings++), assembly);
        calibrate.__set_disable(disabled->currentValue);
        // Pairs the button's command value with its tool. UpdateObserver searches these pairs to
        // turn an incoming command word back into a tool.
        calibrateButtons.emplace_back(calibrate, tool);
        UxWidget button;
        button.__set_actionWidget(calibrate);
        AddWidget(dimensions, button);
        tab.groups.push_back(dimensions);
        tab.groups.back().__set_groupIndex(static_cast<int16_t>(tab.groups.size()));
    }
}

// Finds the source by comparing addresses and stops at the first match. A command word that fits
// no button with a live tool falls through the remaining searches and has no effect.
void PageTool::UpdateObserver(NObservable* observable, void* data)
{
    (void)data;
    std::cout << "PageTool UpdateObserver" << std::endl;
    if (observable == &command) {
        const std::string value = command.GetValue();
        if (!value.empty()) {
            for (const auto& [button, tool] : calibrateButtons)
                if (button.valueData.value == value && tool != nullptr) {
                    if (hmiCycleInterface != nullptr)
                        hmiCycleInterface->CalibrateTool(tool);
                    // The word is cleared even if there is no cycle link to call. Should this
                    // write notify the page again, the empty value is skipped by the check above
                    // and no second calibration starts.
                    command.SetValue("");
                    return;
                }
        }
    }
    for (std::size_t i = 0; i < toolLists.size(); ++i)
        if (observable == toolLists[i].get()) {
            OnToolChoice(i);
            return;
        }
    for (const auto& [assembly, list] : cutterLists)
        if (observable == list) {
            OnCutterChange(observable);
            return;
        }
    for (const auto& [assembly, installed] : installSwitches)
        if (observable == installed) {
            OnInstallSwitch(assembly, installed);
            return;
        }
}

// Sets the flag of the chosen tool and clears those of its siblings. If the list has no current
// tool, as after Forget emptied it, the flags are left as they are.
void PageTool::OnToolChoice(std::size_t position)
{
    auto* chosen = static_cast<NTool*>(toolLists[position]->GetItem());
    if (chosen == nullptr)
        return;
    for (auto& [tool, flag] : toolVisibility.at(position))
        flag->SetValue(tool == chosen);
}

void PageTool::OnCutterChange(NObservable* changed)
{
    std::cout << "Cutter List Changed " << std::endl;
    for (std::size_t i = 0; i < mAssemblies.size(); ++i) {
        NToolAssembly* assembly = mAssemblies[i];
        // Positions blanked by Forget are passed over. The cast makes both sides base pointers
        // before they are compared.
        if (assembly == nullptr || static_cast<NObservable*>(&assembly->mActiveCutter) != changed)
            continue;
        std::cout << "Found matching assebly for cutter list " << std::endl;
        const int cutter = assembly->mActiveCutter.GetId();
        NListParam* list = toolLists[i].get();
        for (unsigned k = 0; k < list->GetItemCount(); ++k) {
            NListItem* item = list->GetListItem(static_cast<int>(k));
            auto* tool = static_cast<NTool*>(item->GetItem());
            if (tool == nullptr || tool->GetUID() > kLastCutterUid)
                continue;
            // One cutter id covers two tool uids. With cutter 5, tools 5 and 105 become installed
            // and tool 205 does not, while a tool with uid 300 was already skipped above.
            const bool installed = tool->GetUID() == cutter || tool->GetUID() == cutter + 100;
            tool->mInstalled.SetValue(installed);
            tool->mNotInstalled.SetValue(!installed);
            item->SetDisplayed(installed);
            // Moves the choice away from a tool that has just been hidden. The check runs for each
            // tool, so if the choice lands on a cutter that a later pass hides, it is moved again.
            if (!installed && list->GetItem() == tool)
                list->MoveToClosestVisible();
        }
    }
}

// Changes just whether the list entries are displayed. The tools' mInstalled and mNotInstalled
// flags stay as OnCutterChange left them.
void PageTool::OnInstallSwitch(NToolAssembly* assembly, NBoolParam* installed)
{
    const bool value = installed->GetValue();
    std::cout << "Tool Assembly changed installation\n\n and should be set to " << (value ? 1 : 0) << std::endl;
    for (std::size_t i = 0; i < mAssemblies.size(); ++i) {
        if (mAssemblies[i] != assembly)
            continue;
        NListParam* list = toolLists[i].get();
        for (unsigned k = 0; k < list->GetItemCount(); ++k)
            list->GetListItem(static_cast<int>(k))->SetDisplayed(value);
    }
}

// Receives the address of whatever object is being removed and acts only if it is one of the
// page's assemblies. The notice must come while the assembly still exists, because its parameters
// are used here to detach the page.
void PageTool::Forget(const void* object)
{
    for (std::size_t i = 0; i < mAssemblies.size(); ++i) {
        NToolAssembly* assembly = mAssemblies[i];
        if (assembly == nullptr || assembly != object)
            continue;
        assembly->mInstalled.RemoveObserver(this);
        assembly->mActiveCutter.RemoveObserver(this);
        installSwitches.erase(std::remove_if(installSwitches.begin(), installSwitches.end(),
                                             [&](const auto& entry) { return entry.first == assembly; }),
                              installSwitches.end());
        cutterLists.erase(std::remove_if(cutterLists.begin(), cutterLists.end(),
                                         [&](const auto& entry) { return entry.first == assembly; }),
                          cutterLists.end());
        mBindings.Release(assembly);
        // Its tools go with it: no list, flag or Calibrate button may reach them.
        toolLists[i]->ClearItems();
        for (auto& [tool, flag] : toolVisibility[i]) {
            for (auto& [button, calibrated] : calibrateButtons)
                if (calibrated == tool)
                    calibrated = nullptr;
            // A null owner keeps the flag itself alive for the widgets bound to it, while lookups
            // by tool no longer reach it.
            tool = nullptr;
        }
        assemblyList.RemoveItem(const_cast<void*>(object));
        // The slot is blanked, not erased, because OnToolChoice, OnCutterChange and
        // OnInstallSwitch use the same index into several vectors.
        mAssemblies[i] = nullptr;
    }
}

UxString PageTool::GetCommandValue() const
{
    return commandWidget->GetRecord().currentValue;
}
