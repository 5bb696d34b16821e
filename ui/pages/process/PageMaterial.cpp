/*
 * Builds the material page's data tree once, in the constructor, by walking the library's material
 * list. CreatePage adds one item per material, AddTabsForMaterial fills its common tab, and
 * AddSettingsForTab fills one tab per settings block. Widgets are made through mBindings with the
 * material's address as owner, which is what lets a removal notice unbind them while the tree
 * itself stays unchanged. The subscription made in CreatePage is ended in the destructor.
 */
#include "ui/pages/process/PageMaterial.h"

#include "machine/core/NMachine.h"
#include "nutils/param/NUIListParam.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"
#include "ui/binding/widgets/NUxBinding.h"
#include "ui/pages/common/PageFields.h"

using namespace NUtils;

namespace {

using NPageFields::Flag;

} // namespace

// The temporary language definition loads its text in its constructor, before its class ID is
// handed to the language base.
PageMaterial::PageMaterial(NMachine* machine)
    : UxPage(), NWLanguage(PageMaterial_Language().GetClassID()), mMachine(machine)
{
    CreatePage(machine->GetProcessData()->GetMaterialLibrary(false));
}

PageMaterial::PageMaterial(NMaterialLibrary* library) : UxPage(), NWLanguage(PageMaterial_Language().GetClassID())
{
    CreatePage(library);
}

// Runs before the members are destroyed, so mBindings still exists while the listener, which
// captures this page, is being removed.
PageMaterial::~PageMaterial()
{
    NRemovalNotice::Unsubscribe(mRemovalHandle);
}

void PageMaterial::CreatePage(NMaterialLibrary* library)
{
    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    UxPageDataTree& tree = *pageDataTree;
    tree.__set_selectedItemUid(NUxBinding::Make<UxString>(std::string(), "amqp://pagematerial_selectedItemUid"));

    // A deleted material's widgets must not reach it: drop them at once.
    mRemovalHandle = NRemovalNotice::Subscribe([this](const void* object) { mBindings.Release(object); });

    // The subscription comes before this exit, so even a page without a library holds a real
    // handle for its destructor to give back.
    if (library == nullptr)
        return;
    NUIListParam list;
    library->UpdateMaterialList(list);
    for (unsigned i = 0; i < list.GetItemCount(); ++i) {
        NListItem* entry = list.GetListItem(static_cast<int>(i));
        auto* material = static_cast<NMaterial*>(entry->GetItem());
        // Checked before the item is added, so an entry without a material leaves no blank item in
        // the tree.
        if (material == nullptr)
            continue;
        tree.listItems.emplace_back();
        UxDataTreeListItem& item = tree.listItems.back();
        item.__set_selectedTabUid(UxString());
        // The index is the list entry's id, not the loop position, so skipped entries do not shift
        // it.
        item.__set_itemIndex(static_cast<int16_t>(entry->GetId()));
        item.__set_itemVisible(Flag(true));
        item.__set_itemEnabled(Flag(true));
        AddTabsForMaterial(material, &item, kRoot);
    }
}

void PageMaterial::AddTabsForMaterial(NMaterial* material, UxDataTreeListItem* item, const std::string& root)
{
    if (material == nullptr || item == nullptr)
        return;
    const std::string name = material->GetName();
    item->__set_itemLabel(NUxBinding::Make<UxString>(name));
    item->__set_itemUid(name);
    item->__set_itemVisible(Flag(true));
    item->__set_itemEnabled(Flag(true));

    item->tabs.emplace_back();
    // This reference is last used before the loop below adds more tabs, because growing the list
    // may move its elements. Keep the groups assignment ahead of that loop.
    UxDataTreeTab& common = item->tabs.back();
    common.__set_tabIndex(1);
    common.__set_tabUid(name + "_Common");
    common.__set_tabLabel(NUxBinding::Make<UxString>(std::string("Common")));
    common.__set_tabVisible(Flag(true));
    common.__set_tabEnabled(Flag(true));

    const std::string prefix = root + name + "_";
    // Builds one column's group. The widgets bind directly to members of the material, so they
    // must be released before it is deleted. Filing them under the material's address means the
    // removal notice has to carry that same address.
    const auto fill = [&](widgetGroupUseCol::type col, std::initializer_list<NParam*> params) {
        UxWidgetGroup group;
        group.__set_groupEnabled(Flag(true));
        group.__set_groupVisible(Flag(true));
        group.__set_groupLabel(NUxBinding::Make<UxString>(std::string("Common")));
        group.__set_groupUid("Common");
        group.__set_col(col);
        int16_t index = 0;
        for (NParam* param : params) {
            UxWidget widget = mBindings.Widget(param, prefix, material);
            // Numbering restarts at 0 in each group: the first column gets 0 to 5, the second 0 to
            // 3. A parameter that yields an empty widget still takes its number.
            widget.__set_index(index++);
            group.widgets.push_back(std::move(widget));
        }
        return group;
    };
    std::vector<UxWidgetGroup> groups;
    groups.push_back(fill(widgetGroupUseCol::FIRST_COL,
                          {&material->name, &material->lmatType, &material->activatePolish,
                           &material->activateBackSafetyBevel, &material->defaultBSBWidth, &material->boxOffset}));
    groups.push_back(fill(widgetGroupUseCol::SECOND_COL,
                          {&material->roughTriggerThick, &material->polishTriggerThick, &material->polishWaterPumpPct,
                           &material->polishWaterSolenoidPct}));
    common.__set_groups(groups);

    const std::pair<NCommonMaterialSettingsBlock*, const char*> blocks[] = {
        {&material->regular, "Regular"}, {&material->ar, "AR"}, {&material->thick, "Thick"}};
    // The three blocks file under the same owner as the common tab. If each parameter yields a
    // widget, a material holds 6 + 4 + 3 * 7 = 31 bindings, and one Release drops them together.
    for (const auto& [block, tag] : blocks) {
        item->tabs.emplace_back();
        UxDataTreeTab& tab = item->tabs.back();
        // The size already counts the tab just added, so with the common tab at 1 these become 2,
        // 3 and 4.
        tab.__set_tabIndex(static_cast<int16_t>(item->tabs.size()));
        AddSettingsForTab(material, block, &tab, root + name + "_" + tag + "_");
    }
}

void PageMaterial::AddSettingsForTab(NMaterial* material, NCommonMaterialSettingsBlock* block, UxDataTreeTab* tab,
                                     const std::string& root)
{
    if (block == nullptr || tab == nullptr)
        return;
    tab->__set_tabUid(root);
    tab->__set_tabEnabled(Flag(true));
    tab->__set_tabVisible(Flag(true));
    // The label follows the block's own flags, not the tag in the caller's table; a block
    // reporting both flags would be labelled AR.
    const char* label = block->IsAr() ? "AR" : block->IsThick() ? "Thick" : "Regular";
    tab->__set_tabLabel(NUxBinding::Make<UxString>(std::string(label)));

    UxWidgetGroup group;
    group.__set_col(widgetGroupUseCol::FIRST_COL);
    group.__set_groupEnabled(Flag(true));
    group.__set_groupVisible(Flag(true));
    group.__set_groupLabel(NUxBinding::Make<UxString>(block->GetName()));
    group.__set_groupUid(block->GetName());
    const std::string prefix = root + block->GetName() + "_";
    int16_t index = 0;
    // The casts give the braced list a single element type, which the loop needs to deduce it; the
    // common tab's helper gets this from its declared parameter type.
    for (NParam* param : {static_cast<NParam*>(&block->RoughChuckPressure), static_cast<NParam*>(&block->FinishChuckPressure),
                          static_cast<NParam*>(&block->LMATID), static_cast<NParam*>(&block->RoughFeedPct),
                          static_cast<NParam*>(&block->RoughSpeedPct), static_cast<NParam*>(&block->PolishFeedPct),
                          static_cast<NParam*>(&block->PolishSpeedPct)}) {
        UxWidget widget = mBindings.Widget(param, prefix, material);
        widget.__set_index(index++);
        group.widgets.push_back(std::move(widget));
    }
    tab->__set_groups({group});
}
