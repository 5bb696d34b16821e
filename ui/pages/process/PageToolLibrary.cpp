/*
 * Builds a page with one list item per assembly type of the catalog, and lets the user create or
 * delete the store's assemblies. Two selections decide what is seen: selectedListItem picks the
 * type, and that type's own list picks the assembly, after which SelectInTypeList sets the
 * visibility flag of each ToolGroup. Button presses arrive as words such as "AddTool_" plus a
 * type, and HandleCommand splits them. Both actions change the store and then send a restart
 * message, since the tree is built only during construction. A deletion is announced first, so
 * that subscribers can drop their pointers.
 */
#include "ui/pages/process/PageToolLibrary.h"

#include "cycle/engine/NCycleMessage.h"
#include "machine/core/NMachine.h"
#include "machine/counters/NCounters.h"
#include "tooling/NProcessData.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolCatalog.h"
#include "tooling/NToolStore.h"
#include "ui/binding/widgets/NUxBinding.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/NHmiCycleLink.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"

#include <iostream>

using namespace NUtils;

namespace {


using NPageFields::Flag;
using NPageFields::kManualIcon;

// The text after the first "_" of a command word.
std::string AfterFirstUnderscore(const std::string& word)
{
    // Splits at the first underscore only, so an id with underscores of its own survives:
    // "AddTool_Saw_2" gives "Saw_2". A word without one gives an empty string, which AddTool and
    // RemoveTool both ignore.
    const std::size_t at = word.find('_');
    return at == std::string::npos ? std::string() : word.substr(at + 1);
}

} // namespace

// The first two keys label the buttons, the two restart keys are passed to SendRestart, and the
// last is the text AddTool refuses with.
void PageToolLibrary_Language::DefineText()
{
    SetText("AddTool", "Create Tool");
    SetText("RemoveTool", "Delete Tool");
    SetText("ADD_RESTART", "Tool created, software restart required");
    SetText("REMOVE_RESTART", "TOol deleted, software restart required");
    SetText("TYPE_PRESENT", "The tool store holds an assembly of this type already");
}

// The flag and its widget are held by shared pointers because the widget keeps the flag's raw
// address. Copying or moving the group leaves both where they are.
ToolGroup::ToolGroup(const std::string& typeId, NToolAssembly* assembly, const std::string& prefix)
    : typeId(typeId), assembly(assembly), visible(std::make_shared<NUIBoolParam>())
{
    visible->Init(true, "Visible");
    visibleWidget = std::make_shared<NUxBool>(visible.get(), prefix);
}

void ToolGroup::ShowHideIfNeeded(NToolAssembly* chosen)
{
    // Null matches null: a group without an assembly is shown when the type's list has no assembly
    // chosen. That is how a type missing from the store gets its Create button.
    visible->SetValue(chosen == assembly);
}

PageToolLibrary::PageToolLibrary(NMachine* machine, NHmiCycleLink* link)
    : PageToolLibrary(machine->GetProcessData()->GetToolStore(false), machine->GetProcessData()->GetToolCatalog(false),
                      machine->GetCounters(), link)
{
    // The other constructor has already built the whole page at this point, so nothing called from
    // CreatePage may use this member.
    this->machine = machine;
}

// Store, catalog and counters may each be null. The page then has no assemblies to list, no types,
// or no counters to remove.
PageToolLibrary::PageToolLibrary(NToolStore* store, NToolCatalog* catalog, NCounters* counters, NHmiCycleLink* link)
    : UxPage(), NWLanguage(PageToolLibrary_Language().GetClassID()), mStore(store), mCatalog(catalog),
      mCounters(counters), hmiCycleInterface(link)
{
    CreatePage();
}

PageToolLibrary::~PageToolLibrary()
{
    // Done first so that no removal notice can call Forget while the lists are being taken down.
    NRemovalNotice::Unsubscribe(mRemovalHandle);
    command.RemoveObserver(this);
    selectedListItem.RemoveObserver(this);
    for (auto& [assembly, list] : typeLists)
        list->RemoveObserver(this);
}

NUIListParam* PageToolLibrary::GetTypeList(NToolAssembly* catalogAssembly)
{
    // Uses find instead of the index operator, so asking for an unknown type does not add an empty
    // entry to the map.
    auto it = typeLists.find(catalogAssembly);
    return it == typeLists.end() ? nullptr : it->second.get();
}

void PageToolLibrary::CreatePage()
{
    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    commandWidget = NPage::MakeCommandParam(command, kPrefix, this);
    mRemovalHandle = NRemovalNotice::Subscribe([this](const void* object) { Forget(object); });

    assemblyTypes.SetName("Assemblies");
    assemblyTypes.SetUILabel("Assemblies");
    if (mCatalog != nullptr)
        mCatalog->GetListOfToolAssemblyTypes(assemblyTypes);

    // The value is the uid of a list item in text form. "1" selects the first type when the page
    // opens.
    selectedListItem.Init("1", "SelectedListItem");
    selectedListItem.AddObserver(this);
    mSelectedWidget = std::make_unique<NUxString>(&selectedListItem, kPrefix);
    pageDataTree->__set_selectedItemUid(mSelectedWidget->currentValue);

    for (unsigned i = 0; i < assemblyTypes.GetItemCount(); ++i) {
        auto* catalogAssembly = static_cast<NToolAssembly*>(assemblyTypes.GetListItem(static_cast<int>(i))->GetItem());
        // Entries without an assembly get no list item. SelectListItem uses an item's uid directly
        // as an index into assemblyTypes, so the two agree as long as entry 0 is the one empty
        // entry: the type at index 3 then becomes item "3".
        if (catalogAssembly != nullptr)
            CreateListItemForTool(catalogAssembly, std::string(kPrefix) + "_");
    }

    // The value has not changed since Init, so the change mark is set by hand. This first
    // notification runs the normal selection path and hides the groups of the types not selected.
    selectedListItem.SetChanged(true, nullptr);
    selectedListItem.NotifyObservers();
}

void PageToolLibrary::CreateListItemForTool(NToolAssembly* catalogAssembly, const std::string& prefix)
{
    if (catalogAssembly == nullptr)
        return;
    const std::string typeId = catalogAssembly->GetAssemblyID();
    UxPageDataTree& tree = *pageDataTree;
    tree.listItems.emplace_back();
    UxDataTreeListItem& item = tree.listItems.back();
    const auto position = static_cast<int16_t>(tree.listItems.size());
    item.__set_selectedTabUid(UxString());
    item.__set_itemUid(std::to_string(position));
    item.__set_itemIndex(position);
    item.__set_itemEnabled(Flag(true));
    item.__set_itemVisible(Flag(true));
    item.__set_itemLabel(NUxBinding::Make<UxString>(typeId));

    item.tabs.emplace_back();
    UxDataTreeTab& tab = item.tabs.back();
    tab.__set_tabEnabled(Flag(true));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabIndex(1);
    tab.__set_tabUid("1");
    tab.__set_tabLabel(NUxBinding::Make<UxString>(std::string("Available Assemblies")));

    // The list is owned through a pointer, so its address stays fixed for the widget and for the
    // comparison in UpdateObserver. An existing list for the same catalog assembly is reused.
    auto& slot = typeLists[catalogAssembly];
    if (!slot)
        slot = std::make_unique<NUIListParam>();
    NUIListParam* list = slot.get();
    list->SetName(typeId + "_list");
    if (mStore != nullptr)
        mStore->GetListOfToolAssemblyByType(typeId, *list);

    UxWidgetGroup listGroup;
    listGroup.__set_groupEnabled(Flag(true));
    listGroup.__set_groupVisible(Flag(true));
    listGroup.__set_groupLabel(NUxBinding::Make<UxString>(std::string("Available Assemblies")));
    listGroup.__set_groupUid("ListGroup");
    listGroup.__set_groupIndex(1);
    listGroup.__set_col(widgetGroupUseCol::FIRST_COL);
    // With more than one entry, entry 0 is treated as the blank one: it is disabled, hidden, and
    // the choice moves on to the next entry. A single entry is left selected as it is.
    if (list->GetItemCount() > 1) {
        NListItem* none = list->GetListItem(0);
        none->SetEnabled(false);
        none->SetDisplayed(false);
        list->MoveToNext(true);
    }
    // Observing starts after the choice was moved, so that move does not run SelectInTypeList
    // before the groups of this type exist.
    list->AddObserver(this);
    mTypeListWidgets.push_back(std::make_unique<NUxList>(list, prefix));
    UxWidget listWidget;
    listWidget.__set_selectionWidget(mTypeListWidgets.back()->GetRecord());
    listWidget.__set_index(1);
    listGroup.widgets.push_back(listWidget);
    tab.groups.push_back(listGroup);

    const unsigned count = list->GetItemCount();
    for (unsigned i = 0; i < count; ++i) {
        // Skips the blank entry under the same condition as above. Three entries give groups for
        // entries 1 and 2, while a single entry gives one group for entry 0, which may have no
        // assembly and then serves for creating one.
        if (count >= 2 && i == 0)
            continue;
        auto* assembly = static_cast<NToolAssembly*>(list->GetListItem(static_cast<int>(i))->GetItem());
        CreateAssemblySelectionList(typeId, assembly, prefix + typeId + "_" + std::to_string(i) + "_");
    }
}

// Appends to the last tab of the last list item, so it has to run before the next type's item is
// added.
void PageToolLibrary::CreateAssemblySelectionList(const std::string& typeId, NToolAssembly* assembly,
                                                  const std::string& prefix)
{
    UxWidgetGroup group = CreateGroupForTool(typeId, assembly, prefix);
    pageDataTree->listItems.back().tabs.back().groups.push_back(std::move(group));
}

UxWidgetGroup PageToolLibrary::CreateGroupForTool(const std::string& typeId, NToolAssembly* assembly,
                                                  const std::string& prefix)
{
    std::cout << "Create ToolGroup for " << typeId << " " << static_cast<const void*>(assembly) << " " << prefix
              << std::endl;
    // The ToolGroup kept here owns the visibility flag for the life of the page, while the tree
    // gets a plain copy of the group. Later changes therefore go through the flag and not through
    // the group's fields.
    toolGroups.emplace_back(typeId, assembly, prefix);
    ToolGroup& group = toolGroups.back();
    group.__set_groupEnabled(Flag(true));
    group.__set_groupVisible(group.visibleWidget->currentValue);
    // The list group already takes index 1 in this tab, so the first tool group gets 2. The same
    // number serves as its uid.
    const auto index = static_cast<int16_t>(pageDataTree->listItems.back().tabs.back().groups.size() + 1);
    group.__set_groupUid(std::to_string(index));
    group.__set_groupIndex(index);
    group.__set_col(widgetGroupUseCol::FIRST_COL);
    if (assembly != nullptr) {
        group.__set_groupLabel(NUxBinding::Make<UxString>(assembly->GetName()));
        group.widgets.push_back(mBindings.Widget(&assembly->mName, prefix, assembly));
        group.widgets.push_back(mBindings.Widget(&assembly->mDescription, prefix, assembly));
    } else {
        // Without an assembly there is no name or description to show. Only the value in the
        // group's record is set to hidden here, and the flag behind it is left to
        // ShowHideIfNeeded.
        group.groupVisible.__set_value(false);
    }
    const std::string address = NPage::CommandAddress(kPrefix);
    UxCommand add =
        NPage::CommandButton(GetTranslatedText("AddTool").Str(), "AddTool_" + typeId, address, kManualIcon);
    // Exactly one of the two buttons is enabled: Create when the group has no assembly, Delete
    // when it has one.
    add.__set_disable(Flag(assembly != nullptr));
    // Without an assembly the word is just "RemoveTool_". Its uid part is empty, and RemoveTool
    // returns at once for that.
    UxCommand remove = NPage::CommandButton(GetTranslatedText("RemoveTool").Str(),
                                            "RemoveTool_" + (assembly ? assembly->GetAssemblyUID() : std::string()),
                                            address, kManualIcon);
    remove.__set_disable(Flag(assembly == nullptr));
    for (const UxCommand& button : {add, remove}) {
        UxWidget widget;
        widget.__set_actionWidget(button);
        group.widgets.push_back(widget);
    }
    // Numbers the widgets once all are in place, since their count varies: 1 to 4 with an
    // assembly, 1 to 2 for the buttons alone.
    for (std::size_t i = 0; i < group.widgets.size(); ++i)
        group.widgets[i].__set_index(static_cast<int16_t>(i + 1));
    return group;
}

void PageToolLibrary::UpdateObserver(NObservable* observable, void* data)
{
    (void)data;
    std::cout << "UpdatePageToolLibrary" << std::endl;
    if (observable == &command) {
        const std::string value = command.GetValue();
        if (value.empty())
            return;
        std::cout << "PageToolLibrary handle command " << value << std::endl;
        // The word is copied and cleared before the handler runs, so the handler works on its own
        // copy. If clearing notifies the page again, the empty check above ends that call.
        command.SetValue("");
        NPage::RunHandler(hmiCycleInterface, kPageId, [this, value] { HandleCommand(value); });
        return;
    }
    if (observable == &selectedListItem) {
        SelectListItem();
        return;
    }
    for (auto& [catalogAssembly, list] : typeLists)
        if (observable == list.get()) {
            SelectInTypeList(list.get());
            return;
        }
}

// The text after the underscore is a type id for AddTool but an assembly uid for RemoveTool. Words
// containing neither name are ignored.
void PageToolLibrary::HandleCommand(const std::string& value)
{
    if (value.find("AddTool") != std::string::npos)
        AddTool(AfterFirstUnderscore(value));
    else if (value.find("RemoveTool") != std::string::npos)
        RemoveTool(AfterFirstUnderscore(value));
}

// Logs the reason in any case and reports it to the operator only if there is a cycle link.
void PageToolLibrary::Refuse(const std::string& text)
{
    std::cout << "PageToolLibrary: " << text << std::endl;
    if (hmiCycleInterface != nullptr)
        hmiCycleInterface->ReportPageError(kPageId, text);
}

void PageToolLibrary::AddTool(const std::string& typeId)
{
    if (typeId.empty() || mStore == nullptr)
        return;
    // Looks the type up in the catalog by label. The entry must also carry an assembly, so a
    // matching label alone is not enough, and an unknown type ends the call without a message.
    NToolAssembly* found = nullptr;
    for (unsigned i = 0; i < assemblyTypes.GetItemCount() && found == nullptr; ++i) {
        NListItem* item = assemblyTypes.GetListItem(static_cast<int>(i));
        std::cout << "Checking if " << item->GetLabel() << " is " << typeId << std::endl;
        if (item->GetItem() != nullptr && item->GetLabel() == typeId) {
            std::cout << "FoundTool" << std::endl;
            found = static_cast<NToolAssembly*>(item->GetItem());
        }
    }
    if (found == nullptr)
        return;
    // One assembly per type: the button is disabled once the store holds
    // one, and a repeated or stale press must not make a second.
    for (unsigned i = 0; i < mStore->GetNumberOfTools(); ++i)
        if (mStore->GetToolAssembly(i)->GetAssemblyID() == found->GetAssemblyID()) {
            Refuse(GetTranslatedText("TYPE_PRESENT").Str());
            return;
        }
    mStore->AddNewTool(*found, false);
    // This page adds no group or list entry for the new assembly, so the operator is told that a
    // restart is needed.
    SendRestart("ADD_RESTART");
}

void PageToolLibrary::RemoveTool(const std::string& uid)
{
    if (uid.empty() || mStore == nullptr)
        return;
    for (unsigned i = 0; i < mStore->GetNumberOfTools(); ++i) {
        NToolAssembly* assembly = mStore->GetToolAssembly(i);
        if (assembly->GetAssemblyUID() != uid)
            continue;
        // Copied now because the counters are removed after the store has let go of the assembly,
        // when it can no longer be asked for its id.
        const std::string id = assembly->GetAssemblyID();
        // Every page lets go of the assembly before it is freed.
        NRemovalNotice::Announce(assembly);
        mStore->RemoveTool(assembly);
        if (mCounters != nullptr)
            mCounters->RemoveToolCounters(id, uid);
        SendRestart("REMOVE_RESTART");
        // Leaves the loop at once, because the removal has changed the store that the index runs
        // over. An unknown uid reaches the end of the loop and changes nothing.
        return;
    }
}

// Runs for any announced object and uses the pointer only as an address, so objects this page does
// not know are harmless to compare. This page's own RemoveTool arrives here too, through the
// announcement.
void PageToolLibrary::Forget(const void* object)
{
    mBindings.Release(object);
    for (ToolGroup& group : toolGroups)
        if (group.assembly == object)
            group.assembly = nullptr;
    // No list may offer the freed assembly any more.
    for (auto& [catalogAssembly, list] : typeLists) {
        // The object's type is not known here, so each type list is tried. The choice is moved
        // only where the removal left a list without a current assembly.
        if (list->RemoveItem(const_cast<void*>(object)) && list->GetItem() == nullptr)
            list->MoveToClosestVisible();
    }
}

void PageToolLibrary::SelectListItem()
{
    const std::string value = selectedListItem.GetValue();
    std::cout << "Select group for " << value << std::endl;
    int n = 0;
    try {
        std::size_t used = 0;
        n = std::stoi(value, &used);
    } catch (const std::exception&) {
        // Text that is not a number, or one too large for an int, becomes index 0. If that entry
        // holds no assembly, the current selection is kept.
        n = 0;
    }
    if (n < 0 || static_cast<unsigned>(n) >= assemblyTypes.GetItemCount())
        return;
    auto* catalogAssembly = static_cast<NToolAssembly*>(assemblyTypes.GetListItem(n)->GetItem());
    if (catalogAssembly == nullptr)
        return;
    // The search only establishes that the type has at least one group. The first hit is enough,
    // because the notification below leads to a pass over all groups.
    for (ToolGroup& group : toolGroups) {
        if (group.typeId != catalogAssembly->GetAssemblyID())
            continue;
        std::cout << "Trigger observerbable for  " << static_cast<const void*>(catalogAssembly) << std::endl;
        // Must come before the notification: SelectInTypeList reads the current type from
        // assemblyTypes and would otherwise show the groups of the previous one.
        assemblyTypes.GoToIndex(n);
        if (NUIListParam* list = GetTypeList(catalogAssembly)) {
            // Marks the list as changed although its choice is the same, so that switching between
            // types still updates the groups.
            list->SetChanged(true, nullptr);
            list->NotifyObservers();
        }
        return;
    }
}

void PageToolLibrary::SelectInTypeList(NUIListParam* list)
{
    std::cout << "Select group for created list assembly item changed " << std::endl;
    auto* current = static_cast<NToolAssembly*>(assemblyTypes.GetItem());
    auto* chosen = static_cast<NToolAssembly*>(list->GetItem());
    // Goes through the groups of all types, not just those of the given list. Groups of other
    // types are hidden, and within the current type the one holding the chosen assembly is shown.
    // With two assemblies in the type and the second chosen, its group is shown and the first
    // one's is hidden.
    for (std::size_t i = 0; i < toolGroups.size(); ++i) {
        ToolGroup& group = toolGroups[i];
        if (current == nullptr || group.typeId != current->GetAssemblyID()) {
            std::cout << "Set ToolGroup " << i << " " << group.typeId << " Hidden" << std::endl;
            group.visible->SetValue(false);
            continue;
        }
        if (chosen != nullptr)
            std::cout << "Show toolgroup for assembly " << chosen->GetAssemblyID() << " " << chosen->GetAssemblyUID()
                      << std::endl;
        group.ShowHideIfNeeded(chosen);
    }
}

// Only sends a message with an OK button and does not restart anything itself. The key must be one
// defined in DefineText, and without a cycle link the message is dropped.
void PageToolLibrary::SendRestart(const char* key)
{
    NCycleMessage restart;
    restart.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    restart.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    restart.text.SetValue(GetTranslatedText(key).Str());
    if (hmiCycleInterface != nullptr)
        hmiCycleInterface->SendRestartMessage(restart);
}

UxString PageToolLibrary::GetCommandValue() const
{
    return commandWidget->GetRecord().currentValue;
}
