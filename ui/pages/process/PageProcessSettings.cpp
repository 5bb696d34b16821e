/*
 * Walks the process data of one tool type from the top down and writes the page record along the
 * way, all within the constructor. Control passes from the materials to their phases, and from
 * there to the CreateSettingsForPhase overload that fits the concrete settings class, which puts
 * its tab together from BlockGroup and ResetGroup. The name of the current material travels in
 * mMaterialName instead of an argument: it is set before a material's tabs are made, and TabRoot
 * builds the widget addresses from it. Bindings for visibility and reset buttons are stored in the
 * page, while the groups that use them go into the tree.
 */
#include "ui/pages/process/PageProcessSettings.h"

#include "nutils/param/NListParam.h"
#include "tooling/NPhaseSettings.h"
#include "tooling/NProcessDataLibrary.h"
#include "ui/binding/generator/NUxGenerator.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxCommand.h"
#include "ui/binding/widgets/NUxBinding.h"
#include "ui/pages/common/PageFields.h"

using namespace NUtils;

namespace {

using NPageFields::Flag;

} // namespace

// CreatePage relies on the page id and tool type, which the initializers have set by then. With a
// null tool type the page gets its id and a tree without list items.
PageProcessSettings::PageProcessSettings(const std::string& pageId, NProcessToolType* toolType, NMachine* machine)
    : UxPage(), NWLanguage(PageProcessSettings_Language().GetClassID()), mPageId(pageId), mToolType(toolType),
      mMachine(machine)
{
    CreatePage();
}

// The bindings go before the page's record: they only point into the process data.
PageProcessSettings::~PageProcessSettings() = default;

// A material that is not found is skipped without a list item, so the tree may hold fewer items
// than the tool type's list.
void PageProcessSettings::CreatePage()
{
    __set_id(mPageId);
    __set_pageDataTree(UxPageDataTree());
    UxPageDataTree& tree = *pageDataTree;
    if (mToolType != nullptr) {
        NListParam materials;
        mToolType->FillMaterialList(materials);
        for (unsigned i = 0; i < materials.GetItemCount(); ++i) {
            // The first material of the name, as the process data find it.
            NProcessMaterial* material = mToolType->GetProcessMaterial(materials.GetListItem(static_cast<int>(i))->GetLabel());
            if (material == nullptr)
                continue;
            // The reference to the new item is good until the next emplace_back on listItems.
            // CreateTabsForMaterial adds to the tabs inside the item and not to this container.
            tree.listItems.emplace_back();
            UxDataTreeListItem& item = tree.listItems.back();
            // Taken after the item was added, so counting starts at 1 and skipped materials leave
            // no gap: if the second of three is missing, the others get 1 and 2.
            const auto position = static_cast<int16_t>(tree.listItems.size());
            item.__set_itemUid(std::to_string(position));
            item.__set_itemIndex(position);
            item.__set_itemLabel(NUxBinding::Make<UxString>(material->GetName()));
            item.__set_itemVisible(Flag(true));
            item.__set_itemEnabled(Flag(true));
            item.__set_selectedTabUid(UxString());
            CreateTabsForMaterial(material, &item);
        }
    }
    tree.__set_selectedItemUid(UxString());
}

// Makes a tab for each phase the material lists, even when the phase has no settings that this
// page can show.
void PageProcessSettings::CreateTabsForMaterial(NProcessMaterial* material, UxDataTreeListItem* item)
{
    if (material == nullptr || item == nullptr)
        return;
    // Must come before the loop: TabRoot reads this member, and a stale name would put the widgets
    // under the addresses of the material before.
    mMaterialName = material->GetName();
    NListParam phases;
    material->FillPhaseList(phases);
    for (unsigned i = 0; i < phases.GetItemCount(); ++i) {
        auto* phase = static_cast<NProcessPhase*>(phases.GetListItem(static_cast<int>(i))->GetItem());
        if (phase == nullptr)
            continue;
        item->tabs.emplace_back();
        UxDataTreeTab& tab = item->tabs.back();
        // The material name keeps tabs of different materials apart: phase "P" of materials "A"
        // and "B" gives "A_P" and "B_P".
        tab.__set_tabUid(mMaterialName + "_" + phase->GetName());
        tab.__set_tabIndex(static_cast<int16_t>(item->tabs.size()));
        tab.__set_tabLabel(NUxBinding::Make<UxString>(phase->GetName()));
        tab.__set_tabVisible(Flag(true));
        tab.__set_tabEnabled(Flag(true));
        CreateSettingsForPhase(phase, &tab);
    }
}

// GetSettings returns the base type, so overloading alone cannot choose; the casts find the
// concrete class, and the typed pointer then selects the matching overload instead of this one.
// Without settings the tab keeps its label and gets no groups.
void PageProcessSettings::CreateSettingsForPhase(NProcessPhase* phase, UxDataTreeTab* tab)
{
    if (phase == nullptr || tab == nullptr || phase->GetSettings() == nullptr)
        return;
    NPhaseSettings* settings = phase->GetSettings();
    // The first matching cast wins, so a class derived from another one in this chain would have
    // to be tested before its base.
    if (auto* rough = dynamic_cast<NRoughMaterialSettings*>(settings))
        CreateSettingsForPhase(rough, tab);
    else if (auto* finish = dynamic_cast<NFinishMaterialSettings*>(settings))
        CreateSettingsForPhase(finish, tab);
    else if (auto* dry = dynamic_cast<NDryPolishMaterialSettings*>(settings))
        CreateSettingsForPhase(dry, tab);
    else if (auto* wet = dynamic_cast<NWetPolishMaterialSettings*>(settings))
        CreateSettingsForPhase(wet, tab);
    else if (auto* groove = dynamic_cast<NGrooveMaterialSettings*>(settings))
        CreateSettingsForPhase(groove, tab);
    else if (auto* bsb = dynamic_cast<NBackSafetyBevelMaterialSettings*>(settings))
        CreateSettingsForPhase(bsb, tab);
    else if (auto* drill = dynamic_cast<NDrillMaterialSettings*>(settings))
        CreateSettingsForPhase(drill, tab);
    // Front safety bevel, shelf and advanced rough: the tab stays empty.
}

// Needs a non-null pointer, as it takes the address of a member; the cast in the dispatcher sees
// to that. The tag ends the address root, so it must differ between the phases of a material.
void PageProcessSettings::CreateSettingsForPhase(NRoughMaterialSettings* settings, UxDataTreeTab* tab)
{
    CreateSpiralSettingsForPhase(&settings->mSpiralToolSettings, tab, "Roughing");
}

// The tag is the one thing that sets this tab's layout apart from roughing: blocks, order and
// columns come from the shared spiral method.
void PageProcessSettings::CreateSettingsForPhase(NFinishMaterialSettings* settings, UxDataTreeTab* tab)
{
    CreateSpiralSettingsForPhase(&settings->mSpiralToolSettings, tab, "Finishing");
}

void PageProcessSettings::CreateSettingsForPhase(NDryPolishMaterialSettings* settings, UxDataTreeTab* tab)
{
    CreateSpiralSettingsForPhase(&settings->mSpiralToolSettings, tab, "DryPolish");
}

void PageProcessSettings::CreateSettingsForPhase(NWetPolishMaterialSettings* settings, UxDataTreeTab* tab)
{
    CreateSpiralSettingsForPhase(&settings->mSpiralToolSettings, tab, "WetPolish");
}

// Uses the shared spiral layout too, so a change to that method shows in roughing, finishing, both
// polishing tabs and this one.
void PageProcessSettings::CreateSettingsForPhase(NBackSafetyBevelMaterialSettings* settings, UxDataTreeTab* tab)
{
    CreateSpiralSettingsForPhase(&settings->mSpiralToolSettings, tab, "BackSB");
}

// For material "M", tool type "T" and tag "Roughing" the root ends in "M_T_Roughing". The tool
// type is read without a test, as tabs are built only after CreatePage found it non-null.
std::string PageProcessSettings::TabRoot(const std::string& phaseTag) const
{
    return "amqp://page_process_settings_" + mMaterialName + "_" + mToolType->GetName() + "_" + phaseTag;
}

// A null boundBlock gives a group that is always visible; otherwise the block's own flag is bound,
// and the binding is kept in the page.
UxWidgetGroup PageProcessSettings::BlockGroup(NParamGroup& params, NMaterialSettings* boundBlock,
                                              const std::string& uid, int16_t index, widgetGroupUseCol::type col,
                                              const std::string& root)
{
    // The uid separates blocks of one tab: a parameter that occurs in both SpiralIn and SpiralOut
    // gets two addresses, one under root + "_SpiralIn_" and one under root + "_SpiralOut_".
    const std::string prefix = root + "_" + uid + "_";
    UxWidgetGroup group;
    group.__set_groupIndex(index);
    group.__set_groupEnabled(Flag(true));
    if (boundBlock != nullptr) {
        // The flag is no member of the block's group and comes unnamed; its
        // name is part of the group's visibility address.
        boundBlock->MaterialSettingsGroupVisible.SetName("MaterialSettingsGroupVisible");
        // Made after SetName, because the binding forms its address from prefix and name. Held by
        // pointer, so the binding itself stays in place when the vector grows.
        mVisibleBindings.push_back(std::make_unique<NUxBool>(&boundBlock->MaterialSettingsGroupVisible, prefix));
        group.__set_groupVisible(mVisibleBindings.back()->currentValue);
    } else {
        group.__set_groupVisible(Flag(true));
    }
    group.__set_groupLabel(NUxBinding::Make<UxString>(uid));
    group.__set_groupUid(uid);
    group.__set_col(col);
    std::vector<UxWidget> widgets;
    for (unsigned i = 0; i < params.GetNumberOfParam(); ++i) {
        NParam* param = params.GetParam(i);
        if (param == nullptr)
            continue;
        UxWidget widget = NUxGenerator::ConvertParamToWidget(param, prefix);
        // The index is the position in the parameter group, so it starts at 0 and a null entry
        // leaves a gap: if the second of three is null, the widgets get 0 and 2.
        widget.__set_index(static_cast<int16_t>(i));
        widgets.push_back(std::move(widget));
    }
    group.__set_widgets(widgets);
    return group;
}

// The button is bound directly under the tab's root, without a uid part as in BlockGroup. The
// binding is stored in the page first, because the button parameter stays tied to it after this
// method returns.
UxWidgetGroup PageProcessSettings::ResetGroup(NUIButtonParam& button, int16_t index, const std::string& root)
{
    UxWidgetGroup group;
    group.__set_groupIndex(index);
    group.__set_groupEnabled(Flag(true));
    group.__set_col(widgetGroupUseCol::SECOND_COL);
    mResetBindings.push_back(std::make_unique<NUxCommand>(&button, root, nullptr));
    UxWidget widget;
    widget.__set_actionWidget(mResetBindings.back()->GetRecord());
    group.__set_widgets({widget});
    return group;
}

// Shared by the five phases that hold spiral tool settings. General has no bound flag and always
// shows; the other four blocks follow their own flags. The group index runs from 1 to 6 across
// both columns.
void PageProcessSettings::CreateSpiralSettingsForPhase(NSpiralToolMaterialSettings* settings, UxDataTreeTab* tab,
                                                       const std::string& phaseTag)
{
    if (settings == nullptr || tab == nullptr)
        return;
    const std::string root = TabRoot(phaseTag);
    NSpiralToolMaterialSettings& s = *settings;
    std::vector<UxWidgetGroup> groups;
    groups.push_back(BlockGroup(*s.mGeneral.GetGroup(), nullptr, "General", 1, widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(BlockGroup(*s.mSpiralIn.GetGroup(), &s.mSpiralIn, "SpiralIn", 2, widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(
        BlockGroup(*s.mSpiralOut.GetGroup(), &s.mSpiralOut, "SpiralOut", 3, widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(BlockGroup(*s.mSpiral.GetGroup(), &s.mSpiral, "Spiral", 4, widgetGroupUseCol::SECOND_COL, root));
    groups.push_back(BlockGroup(*s.mTwoPhase.GetGroup(), &s.mTwoPhase, "TwoPhaseSpiral", 5,
                                widgetGroupUseCol::SECOND_COL, root));
    groups.push_back(ResetGroup(s.mResetButton, 6, root));
    // The groups are handed over in one step, so the tab is untouched until all of them are built.
    tab->__set_groups(groups);
}

// Uses the blocks of the spiral tool but not the shared method: just the two-phase group is bound
// to its flag here, the others always show. The widening block takes index 4 and moves the spiral,
// two-phase and reset groups to 5, 6 and 7.
void PageProcessSettings::CreateSettingsForPhase(NGrooveMaterialSettings* settings, UxDataTreeTab* tab)
{
    if (settings == nullptr || tab == nullptr)
        return;
    const std::string root = TabRoot("Grooving");
    NSpiralToolMaterialSettings& s = settings->mSpiralToolSettings;
    std::vector<UxWidgetGroup> groups;
    groups.push_back(BlockGroup(*s.mGeneral.GetGroup(), nullptr, "General", 1, widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(BlockGroup(*s.mSpiralIn.GetGroup(), nullptr, "SpiralIn", 2, widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(BlockGroup(*s.mSpiralOut.GetGroup(), nullptr, "SpiralOut", 3, widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(BlockGroup(*settings->mGrooveWideningSettings.GetGroup(), nullptr, "Widening", 4,
                                widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(BlockGroup(*s.mSpiral.GetGroup(), nullptr, "Spiral", 5, widgetGroupUseCol::SECOND_COL, root));
    groups.push_back(BlockGroup(*s.mTwoPhase.GetGroup(), &s.mTwoPhase, "TwoPhaseSpiral", 6,
                                widgetGroupUseCol::SECOND_COL, root));
    // The button belongs to the groove settings, not to the spiral settings nested in them.
    groups.push_back(ResetGroup(settings->mResetButton, 7, root));
    tab->__set_groups(groups);
}

// No block is passed for binding, so all drilling groups are always visible. Uids such as
// "General" and "Widening" occur in grooving as well; the "Drilling" tag in the root keeps the
// addresses apart.
void PageProcessSettings::CreateSettingsForPhase(NDrillMaterialSettings* settings, UxDataTreeTab* tab)
{
    if (settings == nullptr || tab == nullptr)
        return;
    const std::string root = TabRoot("Drilling");
    NDrillToolMaterialSettings& d = settings->mDrillToolMaterialSettings;
    std::vector<UxWidgetGroup> groups;
    groups.push_back(BlockGroup(*d.mGeneral.GetGroup(), nullptr, "General", 1, widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(BlockGroup(*d.mEntry.GetGroup(), nullptr, "Entry", 2, widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(BlockGroup(*d.mExit.GetGroup(), nullptr, "Exit", 3, widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(BlockGroup(*d.mWidening.GetGroup(), nullptr, "Widening", 4, widgetGroupUseCol::SECOND_COL, root));
    // Index and column are independent: this group has index 5 but stands in the first column,
    // while index 4 stands in the second.
    groups.push_back(BlockGroup(*d.mDrill.GetGroup(), nullptr, "Drill", 5, widgetGroupUseCol::FIRST_COL, root));
    groups.push_back(ResetGroup(settings->mResetButton, 6, root));
    tab->__set_groups(groups);
}
