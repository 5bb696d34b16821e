/*
 * Fills the page tree once, from the constructor, and from then on reacts to observer calls: a
 * changed choice in the material list switches the visible group, a written command adds or
 * removes a material. The chosen list entry is the state these paths share, for it decides which
 * group shows, which material is removed and which one an add copies. An add asks for a name,
 * tests it and the process data first, and changes the libraries last, with a rollback if a step
 * throws. A removal is announced before the material goes, so that bindings and groups let go of
 * its address. Both changes end in SendRestart, and the page is not rebuilt in between.
 */
#include "ui/pages/process/PageMaterialLibrary.h"

#include "cycle/engine/NCycleMessage.h"
#include "machine/core/NMachine.h"
#include "nutils/text/NWException.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"
#include "tooling/NProcessDataLibrary.h"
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

// Also true for the empty text, where the search finds nothing: "" and " \t" are blank, " a" is
// not, because the search stops at position 1.
bool Blank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

// The keys are the ones GetTranslatedText asks for further down, so a renamed key must change in
// both places. The texts of the two buttons are labels; UpdateObserver compares the command value,
// not these texts.
void PageMaterialLibrary_Language::DefineText()
{
    SetText("AddMaterial", "Add Material");
    SetText("RemoveMaterial", "Remove Material");
    SetText("RESTART", "To finish the change press OK to reboot");
    SetText("NEW_NAME", "Enter new material name or press cancel to abort");
    SetText("NAME_TAKEN", "A material of this name exists already");
    SetText("BUILT_IN", "A built-in material cannot be removed");
    SetText("NO_PROCESS_DATA", "The process data of a tool type lack the material to copy: nothing was added");
}

// The flag lives on the heap because the widget keeps to its address: materialGroups may move its
// elements when it grows, and the flag stays where it is.
MaterialGroup::MaterialGroup(NMaterial* material, const std::string& prefix)
    : material(material), visible(std::make_shared<NUIBoolParam>())
{
    visible->Init(true, "Visible");
    visibleWidget = std::make_shared<NUxBool>(visible.get(), prefix);
}

// The null test also protects groups whose material was removed: their pointer is null, and
// without the test an empty choice would match them and show them. With a real choice they compare
// unequal and are hidden.
void MaterialGroup::ShowHideIfNeeded(NMaterial* chosen)
{
    if (chosen == nullptr)
        return;
    visible->SetValue(chosen == material);
}

// The delegated constructor runs CreatePage before the machine member is set here, so CreatePage
// must not use that member. The machine itself is read at once and must not be null.
PageMaterialLibrary::PageMaterialLibrary(NMachine* machine, NHmiCycleLink* link)
    : PageMaterialLibrary(machine->GetProcessData()->GetMaterialLibrary(false),
                          machine->GetProcessData()->GetProcessDataLibrary(false), link)
{
    this->machine = machine;
}

// A null material library gives a page with the list group and no material groups; a null process
// library makes an add skip the tool type checks and copies.
PageMaterialLibrary::PageMaterialLibrary(NMaterialLibrary* materials, NProcessDataLibrary* processes,
                                         NHmiCycleLink* link)
    : UxPage(), NWLanguage(PageMaterialLibrary_Language().GetClassID()), mMaterials(materials),
      mProcesses(processes), hmiCycleInterface(link)
{
    CreatePage();
}

// The notice handler captures this page, so it is unsubscribed before the members it works on are
// destroyed.
PageMaterialLibrary::~PageMaterialLibrary()
{
    NRemovalNotice::Unsubscribe(mRemovalHandle);
    materialList.RemoveObserver(this);
    command.RemoveObserver(this);
}

// The order matters: the removal notice is subscribed before the first binding exists, and the
// list is filled before the groups are made from it.
void PageMaterialLibrary::CreatePage()
{
    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    commandWidget = NPage::MakeCommandParam(command, kPrefix, this);

    // A deleted material's widgets must not reach it: drop them at once, and
    // forget the material in its group (a later material may take its address).
    mRemovalHandle = NRemovalNotice::Subscribe([this](const void* object) {
        // The object is compared by address and not read, so a notice about something this page
        // does not show changes no group.
        mBindings.Release(object);
        for (MaterialGroup& group : materialGroups)
            if (group.material == object)
                group.material = nullptr;
    });

    UxPageDataTree& tree = *pageDataTree;
    // The references item and tab point into containers; another emplace_back on the same
    // container could move the elements and leave them dangling.
    tree.listItems.emplace_back();
    UxDataTreeListItem& item = tree.listItems.back();
    item.__set_selectedTabUid(UxString());
    item.__set_itemUid("Material Library");
    item.__set_itemIndex(1);
    item.__set_itemEnabled(Flag(true));
    item.__set_itemVisible(Flag(true));
    item.__set_itemLabel(NUxBinding::Make<UxString>(std::string("Material Library")));

    item.tabs.emplace_back();
    UxDataTreeTab& tab = item.tabs.back();
    tab.__set_tabEnabled(Flag(true));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabIndex(1);
    tab.__set_tabUid("1");
    tab.__set_tabLabel(NUxBinding::Make<UxString>(std::string("Materials")));

    materialList.SetName("Materials");
    materialList.SetUILabel("Materials");
    if (mMaterials != nullptr)
        mMaterials->UpdateMaterialList(materialList);
    // Entry 1 is chosen if there is one; with no entry or a single one the choice stays as the
    // fill left it.
    if (materialList.GetItemCount() > 1)
        materialList.GoToIndex(1);
    // Observing starts after the fill and the first choice, so neither of them runs ShowHideGroups
    // on a page that has no groups yet.
    materialList.AddObserver(this);

    UxWidgetGroup listGroup;
    listGroup.__set_groupEnabled(Flag(true));
    listGroup.__set_groupVisible(Flag(true));
    listGroup.__set_groupLabel(NUxBinding::Make<UxString>(std::string("Material List")));
    listGroup.__set_groupUid("ListGroup");
    listGroup.__set_groupIndex(1);
    listGroup.__set_col(widgetGroupUseCol::FIRST_COL);
    // The binding is a member because it has to outlive this method. It is declared after
    // materialList, so it is destroyed before the list it points to.
    mListWidget = std::make_unique<NUxList>(&materialList, std::string(kPrefix) + "_");
    UxWidget listWidget;
    listWidget.__set_selectionWidget(mListWidget->GetRecord());
    listWidget.__set_index(1);
    listGroup.widgets.push_back(listWidget);
    // The list group goes in first, as CreateGroupForMaterial numbers its group by the count
    // already in the tab.
    tab.groups.push_back(listGroup);

    for (unsigned i = 0; i < materialList.GetItemCount(); ++i) {
        auto* material = static_cast<NMaterial*>(materialList.GetListItem(static_cast<int>(i))->GetItem());
        if (material == nullptr)
            continue;
        UxWidgetGroup group = CreateGroupForMaterial(material);
        // Must agree with GoToIndex(1) above: with three entries the groups start as false, true,
        // false.
        group.groupVisible.__set_value(i == 1);
        tab.groups.push_back(std::move(group));
    }
}

// Keeps the full MaterialGroup, with flag and binding, in materialGroups and returns its
// UxWidgetGroup part for the tree. The material must not be null, and the caller has to append the
// result before the next call.
UxWidgetGroup PageMaterialLibrary::CreateGroupForMaterial(NMaterial* material)
{
    // The name keeps the addresses of the materials apart: a material "abc" gets kPrefix followed
    // by "_abc_". Two materials of one name would share their addresses.
    const std::string prefix = std::string(kPrefix) + "_" + material->GetName() + "_";
    materialGroups.emplace_back(material, prefix);
    MaterialGroup& group = materialGroups.back();
    group.__set_groupEnabled(Flag(true));
    group.__set_groupVisible(group.visibleWidget->currentValue);
    group.__set_groupLabel(NUxBinding::Make<UxString>(material->GetName()));
    group.__set_groupUid("Group");
    // With only the list group in the tab the size is 1, so the first material gets index 2 and
    // the next one 3. This reads item 0 and tab 0, which CreatePage must have made before.
    group.__set_groupIndex(static_cast<int16_t>(pageDataTree->listItems[0].tabs[0].groups.size() + 1));
    group.__set_col(widgetGroupUseCol::FIRST_COL);

    // The casts give the braced list one element type. Passing the material along files each
    // binding under it, which is what lets the removal notice release them together.
    for (NParam* param : {static_cast<NParam*>(&material->lmatType), static_cast<NParam*>(&material->regular.LMATID),
                          static_cast<NParam*>(&material->thick.LMATID), static_cast<NParam*>(&material->ar.LMATID)})
        group.widgets.push_back(mBindings.Widget(param, prefix, material));

    const std::string address = NPage::CommandAddress(kPrefix);
    UxCommand add = NPage::CommandButton(GetTranslatedText("AddMaterial").Str(), "AddMaterial", address, kManualIcon);
    add.__set_disable(Flag(false));
    UxCommand remove = NPage::CommandButton(GetTranslatedText("RemoveMaterial").Str(), "RemoveMaterial", address,
                                            kManualIcon);
    // A disabled button does not keep the command from being written some other way, so
    // RemoveChosenMaterial tests IsRemovable again.
    remove.__set_disable(Flag(!material->IsRemovable()));
    for (const UxCommand& button : {add, remove}) {
        UxWidget widget;
        widget.__set_actionWidget(button);
        group.widgets.push_back(widget);
    }
    // Numbered once all widgets are in: the four parameters get 1 to 4, the two buttons 5 and 6.
    for (size_t i = 0; i < group.widgets.size(); ++i)
        group.widgets[i].__set_index(static_cast<int16_t>(i + 1));
    return group;
}

// Passes the choice to all groups in one go, so the group shown before is hidden in the same pass
// that shows the new one.
void PageMaterialLibrary::ShowHideGroups()
{
    auto* chosen = static_cast<NMaterial*>(materialList.GetItem());
    for (MaterialGroup& group : materialGroups)
        group.ShowHideIfNeeded(chosen);
}

// Serves both observed parameters and tells them apart by address; other senders are ignored.
void PageMaterialLibrary::UpdateObserver(NObservable* observable, void* data)
{
    (void)data;
    if (observable == &materialList) {
        ShowHideGroups();
        return;
    }
    if (observable != &command)
        return;
    const std::string value = command.GetValue();
    // An empty value is no command: RemoveChosenMaterial itself writes one to clear the parameter.
    if (value.empty())
        return;
    std::cout << "PageMaterialLibrary::Handle Command = " << value << std::endl;
    // A value that matches neither name has been logged and has no further effect.
    if (value == "RemoveMaterial")
        NPage::RunHandler(hmiCycleInterface, kPageId, [this] { RemoveChosenMaterial(); });
    else if (value == "AddMaterial")
        NPage::RunHandler(hmiCycleInterface, kPageId, [this] { AddMaterial(); });
}

// Logs in any case and reports to the operator if there is a link. It does not end the caller's
// work, so callers return right after it.
void PageMaterialLibrary::Refuse(const std::string& text)
{
    std::cout << "PageMaterialLibrary: " << text << std::endl;
    if (hmiCycleInterface != nullptr)
        hmiCycleInterface->ReportPageError(kPageId, text);
}

// Works on the list's current choice, not on an argument of the command; with no choice or no
// library it returns without a message.
void PageMaterialLibrary::RemoveChosenMaterial()
{
    auto* material = static_cast<NMaterial*>(materialList.GetItem());
    if (material == nullptr || mMaterials == nullptr)
        return;
    // The built-in materials stay, whoever writes the command.
    if (!material->IsRemovable()) {
        command.SetValue("");
        Refuse(GetTranslatedText("BUILT_IN").Str());
        return;
    }
    // Every page lets go of the material before it is freed.
    NRemovalNotice::Announce(material);
    mMaterials->RemoveMaterial(material);
    // From here on the pointer is just the key that finds the list entry; the material must not be
    // read any more.
    materialList.RemoveItem(static_cast<void*>(material));
    command.SetValue("");
    SendRestart();
}

// Looks through the material library and then the material lists of all tool types, so a name left
// over in the process data alone is refused too. IsSameMaterial decides what counts as equal. The
// material library must not be null, which AddMaterial tests first.
std::string PageMaterialLibrary::RefuseName(const std::string& name) const
{
    for (unsigned i = 0; i < mMaterials->GetNumberOfMaterials(); ++i)
        if (NMaterialLibrary::IsSameMaterial(mMaterials->GetMaterial(i)->GetName(), name))
            return GetTranslatedText("NAME_TAKEN").Str();
    if (mProcesses != nullptr) {
        NListParam types;
        mProcesses->FillToolTypeList(types);
        for (unsigned i = 0; i < types.GetItemCount(); ++i) {
            auto* type = static_cast<NProcessToolType*>(types.GetListItem(static_cast<int>(i))->GetItem());
            if (type == nullptr)
                continue;
            // A fresh list per tool type, so entries of the type before are not compared again.
            NListParam materials;
            type->FillMaterialList(materials);
            for (unsigned m = 0; m < materials.GetItemCount(); ++m)
                if (NMaterialLibrary::IsSameMaterial(materials.GetListItem(static_cast<int>(m))->GetLabel(), name))
                    return GetTranslatedText("NAME_TAKEN").Str();
        }
    }
    return std::string();
}

// Runs in stages: ask, test the name, test the tool types, then change. Each return before the try
// block leaves the libraries as they were.
void PageMaterialLibrary::AddMaterial()
{
    NCycleMessage ask;
    ask.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    ask.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    ask.text.SetValue(GetTranslatedText("NEW_NAME").Str());
    ask.stringValueA.SetVisible(true);
    ask.stringValueA.SetValue("");
    // The reply is read from the same object afterwards, so the code relies on this call coming
    // back with the answer filled in.
    if (hmiCycleInterface != nullptr)
        hmiCycleInterface->SendCycleMessage(ask);
    // Any response other than OK counts as an abort.
    if (ask.responseId.GetValue() != NCycleMessage::RES_OK) {
        NCycleMessage screen;
        screen.type.SetValue(NCycleMessage::MSG_TYPE_SHOW_SCREEN);
        screen.buttons.SetValue(NCycleMessage::MSG_BUTTONS_NONE);
        screen.intValueA.SetValue(6);
        if (hmiCycleInterface != nullptr)
            hmiCycleInterface->SendCycleMessage(screen);
        return;
    }

    const std::string name = ask.stringValueA.GetValue();
    // The source is read after the dialog, so it is the material chosen at that moment.
    auto* source = static_cast<NMaterial*>(materialList.GetItem());
    if (source == nullptr || Blank(name) || mMaterials == nullptr) {
        std::cout << "unable to determine source material " << std::endl;
        return;
    }
    const std::string refused = RefuseName(name);
    if (!refused.empty()) {
        Refuse(refused);
        return;
    }

    // Every tool type must hold the source's process data before anything
    // changes: an add that stopped half way would leave a material without
    // process data in some tool types.
    std::vector<NProcessToolType*> types;
    if (mProcesses != nullptr) {
        NListParam list;
        mProcesses->FillToolTypeList(list);
        for (unsigned i = 0; i < list.GetItemCount(); ++i) {
            auto* listed = static_cast<NProcessToolType*>(list.GetListItem(static_cast<int>(i))->GetItem());
            if (listed == nullptr)
                continue;
            // The listed entry serves for its UID; the tool type that gets changed later is the
            // one the library returns for it.
            NProcessToolType* type = mProcesses->GetToolType(listed->GetUID());
            try {
                // A probe whose result is dropped: the exception is the answer that the source has
                // no data here.
                type->GetProcessMaterial(source->GetName());
            } catch (const NWException&) {
                Refuse(GetTranslatedText("NO_PROCESS_DATA").Str());
                return;
            }
            types.push_back(type);
        }
    }

    // Holds the tool types whose AddMaterial has returned. If the third of three throws there, the
    // rollback visits two; if its copy throws, it visits all three.
    std::vector<NProcessToolType*> done;
    NMaterial* added = nullptr;
    try {
        mMaterials->AddNewMaterial(name);
        added = mMaterials->GetMaterialByName(name);
        added->defaultName.SetValue(source->GetName());
        CopyMaterialSettings(source, added);
        for (NProcessToolType* type : types) {
            type->AddMaterial(name);
            // Noted before the copy starts, so that a failing copy is undone as well.
            done.push_back(type);
            NProcessMaterial* from = type->GetProcessMaterial(source->GetName());
            NProcessMaterial* to = type->GetProcessMaterial(name);
            to->SetDefaultName(from->GetName());
            CopyProcessSettings(from, to);
        }
    } catch (...) {
        // Take back what was made, so that nothing half made stays.
        for (NProcessToolType* type : done)
            type->RemoveMaterial(name);
        if (added != nullptr)
            mMaterials->RemoveMaterial(added);
        // Passing the exception on also skips the restart request, which belongs to a completed
        // add.
        throw;
    }
    // The new material is not entered in materialList or materialGroups here, so this page goes on
    // showing the materials it was built with.
    SendRestart();
}

// Copies setting by setting, so a setting added to NMaterial reaches copied materials only if it
// gets a line here too. The default name is set by AddMaterial.
void PageMaterialLibrary::CopyMaterialSettings(NMaterial* source, NMaterial* target)
{
    if (source == nullptr || target == nullptr)
        return;
    target->activatePolish.SetValue(source->activatePolish.GetValue());
    target->activateBackSafetyBevel.SetValue(source->activateBackSafetyBevel.GetValue());
    target->activateFrontSafetyBevel.SetValue(source->activateFrontSafetyBevel.GetValue());
    target->roughTriggerThick.SetValue(source->roughTriggerThick.GetValue());
    target->polishTriggerThick.SetValue(source->polishTriggerThick.GetValue());
    target->regular.CopySettingsFromMaterial(source->regular);
    target->thick.CopySettingsFromMaterial(source->thick);
    target->ar.CopySettingsFromMaterial(source->ar);
}

void PageMaterialLibrary::CopyProcessSettings(NProcessMaterial* source, NProcessMaterial* target)
{
    if (source == nullptr || target == nullptr)
        return;
    target->CopySettingsFrom(*source);
}

// Called last, when the libraries are already changed. The reply is not read, and without a link
// the change stands but no request goes out.
void PageMaterialLibrary::SendRestart()
{
    NCycleMessage restart;
    restart.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    restart.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    restart.text.SetValue(GetTranslatedText("RESTART").Str());
    if (hmiCycleInterface != nullptr)
        hmiCycleInterface->SendRestartMessage(restart);
}

// CreatePage makes the command widget during construction, so it exists for every caller.
UxString PageMaterialLibrary::GetCommandValue() const
{
    return commandWidget->GetRecord().currentValue;
}
