/*
 * Builds the calibration page as one list item with a single tab of three button groups, and greys
 * the buttons whose tools are not installed. Each button writes its command word to the system
 * command address; the page itself runs no calibration. Two flags, bound to the HMI, carry the
 * greying: UpdateFlags works them out from the tool store, once before the page is built and again
 * whenever the store notifies. The page's Create methods each append to the last element of the
 * tree, so their order matters.
 */
#include "ui/pages/service/PageCalibration.h"

#include "machine/core/NMachine.h"
#include "machine/drill/NAuxSpindle.h"
#include "nutils/param/NListParam.h"
#include "tooling/NProcessData.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/pages/common/PageFields.h"

#include <iostream>

using namespace NUtils;

namespace {

using NPageFields::Flag;
using NPageFields::Text;

} // namespace

// The keys do more than find a label: AddGroup uses them as group uids and CreateCommand sends
// them as the command's value. Renaming a key here therefore means changing the words used below
// as well.
void PageCalibration_Language::DefineText()
{
    SetText("MACHINE", "Machine");
    SetText("SPINDLE", "Spindle");
    SetText("AUX", "Drill");
    SetText("CLAMP_LENS_SHAFT", "Clamp Shaft Alignment");
    SetText("CLAMP_FORCE", "Clamp Force");
    SetText("PROBE_XYZ", "Probe");
    SetText("SPINDLE_TO_CHUCK", "Spindle to Chuck");
    SetText("LENS_AXIS", "Lens Axis");
    SetText("RIMLESS_CUTTER", "Rimless Cutter");
    SetText("BEVEL_CUTTER", "Bevel Cutter");
    SetText("PROBE_REFINEMENT", "Probe Refinement");
    SetText("POLISH", "Polish");
    SetText("POLISH_BEVEL", "Polish Bevel");
    SetText("BACK_SB", "Back Safety Bevel");
    SetText("GROOVE", "Groove");
    SetText("ROUGH_DRILL_PLACEMENT", "Rough Drill Placement");
    SetText("FINE_DRILL_PLACEMENT", "Fine Drill Placement");
    SetText("DRILL_Z", "Drill Depth / Hole Size");
    SetText("AUX_GROOVE", "Aux Groove");
    SetText("AUX_GROOVE_Y_OFFSET", "Aux Groove Height Offset");
    SetText("Calibration", "Calibration");
}

PageCalibration::PageCalibration(NMachine* machine)
    : UxPage(), NWLanguage(PageCalibration_Language().GetClassID()), NObserver(), machine(machine)
{
    HasSpindle.Init(false, "HasSpindle");
    HasAuxSpindle.Init(false, "HasAuxSpindle");
    // The bindings must exist before CreatePage, which hands them to the buttons, and the flags
    // must be initialised before they are bound.
    mHasSpindleBinding = std::make_unique<NUxBool>(&HasSpindle, kPrefix);
    mHasAuxSpindleBinding = std::make_unique<NUxBool>(&HasAuxSpindle, kPrefix);
    mToolStore = machine->GetProcessData()->GetToolStore(false);
    // The published buttons must not offer a calibration the tools do not
    // allow, before the tool store first changes as after.
    UpdateFlags();
    CreatePage();
    mToolStore->AddObserver(this, OBSERVER_NORMAL);
}

// Observing stops first, so no tool store change can reach UpdateFlags during teardown. The
// bindings are then released explicitly while the flags they point to still exist.
PageCalibration::~PageCalibration()
{
    if (mToolStore != nullptr)
        mToolStore->RemoveObserver(this);
    mHasAuxSpindleBinding.reset();
    mHasSpindleBinding.reset();
}

void PageCalibration::CreatePage()
{
    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    UxPageDataTree& tree = *pageDataTree;
    UxString selected;
    selected.__set_value("1");
    selected.__set_value_URI(std::string(kPrefix) + "selectedItemUid");
    tree.__set_selectedItemUid(selected);

    tree.listItems.emplace_back();
    UxDataTreeListItem& item = tree.listItems.back();
    item.__set_itemEnabled(Flag(true));
    item.__set_itemVisible(Flag(true));
    item.__set_itemLabel(Text(GetTranslatedText("Calibration").GetUTF8()));
    // Index and uid come from the size after the append, so the first item gets 1 and "1",
    // matching the selected uid set above.
    item.__set_itemIndex(static_cast<int16_t>(tree.listItems.size()));
    item.__set_itemUid(std::to_string(tree.listItems.size()));
    UxString selectedTab;
    selectedTab.__set_value("");
    selectedTab.__set_value_URI(std::string(kPrefix) + "calibration_selectedTabUid");
    item.__set_selectedTabUid(selectedTab);

    CreateMachineTab();
    CreateSpindleTab();
    CreateAuxTab();
}

// Appends to the newest tab of the newest list item, so both must already exist; back() on an
// empty container is undefined.
UxWidgetGroup& PageCalibration::AddGroup(const char* key, widgetGroupUseCol::type column)
{
    UxDataTreeTab& tab = pageDataTree->listItems.back().tabs.back();
    tab.groups.emplace_back();
    UxWidgetGroup& group = tab.groups.back();
    group.__set_col(column);
    group.__set_groupLabel(Text(GetTranslatedText(key).GetUTF8()));
    group.__set_groupUid(key);
    group.__set_groupEnabled(Flag(true));
    group.__set_groupVisible(Flag(true));
    return group;
}

// Creates the page's only tab, which the spindle and aux groups then join. It must run before
// CreateSpindleTab and CreateAuxTab.
void PageCalibration::CreateMachineTab()
{
    UxDataTreeListItem& item = pageDataTree->listItems.back();
    item.tabs.emplace_back();
    UxDataTreeTab& tab = item.tabs.back();
    tab.__set_tabEnabled(Flag(true));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabLabel(Text(GetTranslatedText("MACHINE").GetUTF8()));
    tab.__set_tabUid(std::to_string(item.tabs.size()));
    tab.__set_tabIndex(static_cast<int16_t>(item.tabs.size()));
    AddGroup("MACHINE", widgetGroupUseCol::FIRST_COL);
    // Clamp force and probe calibration pass no flag, so their buttons do not depend on the
    // installed tools.
    AddCommand("CLAMP_FORCE", nullptr);
    AddCommand("PROBE_XYZ", nullptr);
    AddCommand("LENS_AXIS", mHasSpindleBinding.get());
}

void PageCalibration::CreateSpindleTab()
{
    AddGroup("SPINDLE", widgetGroupUseCol::SECOND_COL);
    for (const char* word :
         {"RIMLESS_CUTTER", "BEVEL_CUTTER", "PROBE_REFINEMENT", "POLISH", "POLISH_BEVEL", "BACK_SB", "GROOVE"})
        AddCommand(word, mHasSpindleBinding.get());
}

void PageCalibration::CreateAuxTab()
{
    AddGroup("AUX", widgetGroupUseCol::THIRD_COL);
    for (const char* word :
         {"ROUGH_DRILL_PLACEMENT", "FINE_DRILL_PLACEMENT", "DRILL_Z", "AUX_GROOVE", "AUX_GROOVE_Y_OFFSET"})
        AddCommand(word, mHasAuxSpindleBinding.get());
}

void PageCalibration::AddCommand(const std::string& word, NUxBool* flag)
{
    UxWidgetGroup& group = pageDataTree->listItems.back().tabs.back().groups.back();
    group.widgets.push_back(CreateCommand(word, flag));
    // The index is taken after the append, so buttons count from 1 within each group.
    group.widgets.back().__set_index(static_cast<int16_t>(group.widgets.size()));
}

UxWidget PageCalibration::CreateCommand(const std::string& word, NUxBool* flag)
{
    UxCommand button;
    button.__set_commandType(UxCommandType::SET_VALUE);
    // The flag feeds the button's disable field, so true greys it. The record is copied as it
    // stands now, which is why the constructor updates the flags before building the page.
    button.__set_disable(flag != nullptr ? flag->GetRecord().currentValue : UxBool());
    button.__set_valueData(Text(word));
    button.__set_value_URI(kSystemCommand);
    button.__set_label(Text(GetTranslatedText(word).GetUTF8()));
    UxWidget widget;
    widget.__set_actionWidget(button);
    return widget;
}

// Sorts installed tools by their location: four axes counts as drill, anything else as spindle. A
// tool without a location, or not installed, counts for neither. With one installed tool, at a
// four-axis location, the result is drill true and spindle false.
PageCalibration::Found PageCalibration::FindTools(const NListParam& installed)
{
    Found found;
    for (unsigned i = 0; i < installed.GetItemCount(); ++i) {
        const NListItem* entry = installed.GetListItem(static_cast<int>(i));
        if (entry == nullptr || entry->GetItem() == nullptr)
            continue;
        // The cast is unchecked: the list may hold nothing but tool assemblies, as filled by
        // UpdateFlags.
        const auto* assembly = static_cast<const NToolAssembly*>(entry->GetItem());
        const NToolStoreLocation* location = assembly->GetLocation();
        if (location == nullptr || !assembly->IsInstalled())
            continue;
        if (location->HasFourAxes())
            found.drill = true;
        else
            found.spindle = true;
    }
    return found;
}

bool PageCalibration::DrillUsable() const
{
    // A machine wholly in simulation allows drill calibration without its aux spindle being asked
    // for; otherwise a simulated spindle rules it out.
    if (machine->InSimulation())
        return true;
    try {
        return !machine->GetAuxSpindle()->IsInSimulation();
    } catch (const std::exception& error) {
        // A machine without a drill part has no drill to calibrate.
        std::cout << "PageCalibration: " << error.what() << std::endl;
        return false;
    }
}

void PageCalibration::UpdateFlags()
{
    std::cout << "PageCalibration (Update calibration button states)" << std::endl;
    NListParam installed;
    mToolStore->GetListOfToolAssembly(installed, true);
    const Found found = FindTools(installed);
    // Both flags are stored negated, against their names: a spindle tool present gives HasSpindle
    // false and enabled buttons. A drill tool on a simulated aux spindle of a real machine gives
    // !(true && false), so HasAuxSpindle is true and the drill buttons are greyed.
    HasSpindle.SetValue(!found.spindle);
    HasAuxSpindle.SetValue(!(found.drill && DrillUsable()));
}

// The tool store is the only object observed here, so the arguments are ignored and both flags are
// recomputed from scratch.
void PageCalibration::UpdateObserver(NObservable*, void*)
{
    UpdateFlags();
}
