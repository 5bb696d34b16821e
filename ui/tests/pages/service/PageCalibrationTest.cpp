// The calibration page: three groups of buttons writing their words to the
// system command address, and the spindle and drill buttons enabled only
// when the installed tools allow them, from the start on.

#include "ui/tests/pages/service/ServicePageFixture.h"

#include "nutils/param/NListParam.h"
#include "tooling/NProcessData.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"
#include "ui/pages/service/PageCalibration.h"

using namespace NUtils;

// Checks how the calibration page decides which buttons can be used and what it publishes for
// them. FindTools turns a list of installed tools into two answers, spindle and drill; the page
// inverts them into two flags, and the buttons' disable fields are bound to the addresses of those
// flags. The first test feeds FindTools with handmade lists, the second checks the published tree,
// and the third ties both together on the simulated machine's tool store.
TEST(PageCalibrationTools, InstalledToolsDecideWhatCanBeCalibrated)
{
    // The cases expect a tool at the first location to count for the spindle and a tool at the
    // second for the drill.
    NToolStoreLocation spindle("SPINDLE", false, 0);
    NToolStoreLocation fourAxes("AUX", true, 1);
    struct Case {
        // The mounting places of the tools in the list; a null entry is a tool without a location
        // and must count for neither.
        std::vector<NToolStoreLocation*> mounts;
        bool spindle;
        bool drill;
    } cases[] = {
        {{}, false, false},
        {{nullptr}, false, false},
        {{&spindle}, true, false},
        {{&fourAxes}, false, true},
        {{nullptr, &fourAxes, &spindle}, true, true},
    };
    for (const Case& c : cases) {
        // Declared before the list, so the assemblies are destroyed after the list items that hold
        // raw pointers to them.
        std::vector<std::unique_ptr<NToolAssembly>> assemblies;
        NListParam list;
        // An entry without an assembly behind it, present in each case, so FindTools has to cope
        // with a null pointer in the list.
        list.AddItem(new NListItem("no item", "", 99, true, nullptr));
        for (NToolStoreLocation* location : c.mounts) {
            assemblies.push_back(std::make_unique<NToolAssembly>(nullptr, nullptr));
            // Both locations are set to the same place, so the result does not depend on which of
            // the two is looked at.
            assemblies.back()->SetInstallLocation(location);
            assemblies.back()->SetLocation(location);
            // The ids follow the growing vector, 1 for the first tool, and stay clear of the 99 of
            // the empty entry.
            list.AddItem(new NListItem("tool", "", static_cast<int>(assemblies.size()), true, assemblies.back().get()));
        }
        const PageCalibration::Found found = PageCalibration::FindTools(list);
        EXPECT_EQ(found.spindle, c.spindle) << c.mounts.size();
        EXPECT_EQ(found.drill, c.drill) << c.mounts.size();
    }
}

TEST_F(ServicePageTest, CalibrationPublishesThreeGroupsOfButtons)
{
    PageCalibration page(machine.get());
    // The checks read the copy that RoundTrip returns, not the page itself, so a field must
    // survive the trip to count as published.
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "calibration");
    ASSERT_TRUE(read.__isset.pageDataTree);
    const UxPageDataTree& tree = *read.pageDataTree;
    EXPECT_EQ(tree.selectedItemUid.value, "1");
    EXPECT_EQ(tree.selectedItemUid.value_URI, "amqp://pagecalibration_selectedItemUid");
    ASSERT_EQ(tree.listItems.size(), 1u);
    const UxDataTreeListItem& item = tree.listItems[0];
    EXPECT_EQ(item.itemUid, "1");
    EXPECT_EQ(item.selectedTabUid.value_URI, "amqp://pagecalibration_calibration_selectedTabUid");
    ASSERT_EQ(item.tabs.size(), 1u);
    EXPECT_EQ(item.tabs[0].tabLabel.value, "Machine");
    EXPECT_EQ(item.tabs[0].tabUid, "1");

    const std::string spindleFlag = "amqp://pagecalibration__HasSpindle_Value";
    const std::string drillFlag = "amqp://pagecalibration__HasAuxSpindle_Value";
    // The expected page as a table. An empty flag stands for a button whose disable field has no
    // address, as with "CLAMP_FORCE" and "PROBE_XYZ".
    const struct Group {
        const char* uid;
        const char* label;
        widgetGroupUseCol::type col;
        std::vector<std::tuple<std::string, std::string, std::string>> buttons; // word, label, flag
    } groups[] = {
        {"MACHINE",
         "Machine",
         widgetGroupUseCol::FIRST_COL,
         {{"CLAMP_FORCE", "Clamp Force", ""}, {"PROBE_XYZ", "Probe", ""}, {"LENS_AXIS", "Lens Axis", spindleFlag}}},
        {"SPINDLE",
         "Spindle",
         widgetGroupUseCol::SECOND_COL,
         {{"RIMLESS_CUTTER", "Rimless Cutter", spindleFlag},
          {"BEVEL_CUTTER", "Bevel Cutter", spindleFlag},
          {"PROBE_REFINEMENT", "Probe Refinement", spindleFlag},
          {"POLISH", "Polish", spindleFlag},
          {"POLISH_BEVEL", "Polish Bevel", spindleFlag},
          {"BACK_SB", "Back Safety Bevel", spindleFlag},
          {"GROOVE", "Groove", spindleFlag}}},
        {"AUX",
         "Drill",
         widgetGroupUseCol::THIRD_COL,
         {{"ROUGH_DRILL_PLACEMENT", "Rough Drill Placement", drillFlag},
          {"FINE_DRILL_PLACEMENT", "Fine Drill Placement", drillFlag},
          {"DRILL_Z", "Drill Depth / Hole Size", drillFlag},
          {"AUX_GROOVE", "Aux Groove", drillFlag},
          {"AUX_GROOVE_Y_OFFSET", "Aux Groove Height Offset", drillFlag}}},
    };
    // The loop below indexes both the published groups and the table, so the sizes must agree
    // first.
    ASSERT_EQ(item.tabs[0].groups.size(), 3u);
    for (std::size_t g = 0; g < 3; ++g) {
        const UxWidgetGroup& group = item.tabs[0].groups[g];
        EXPECT_EQ(group.groupUid, groups[g].uid);
        EXPECT_EQ(group.groupLabel.value, groups[g].label);
        EXPECT_EQ(group.col, groups[g].col);
        EXPECT_FALSE(group.__isset.groupIndex);
        ASSERT_EQ(group.widgets.size(), groups[g].buttons.size());
        for (std::size_t b = 0; b < group.widgets.size(); ++b) {
            const auto& [word, label, flag] = groups[g].buttons[b];
            // Widget numbers start at 1 within each group: the first button, b = 0, has index 1.
            EXPECT_EQ(group.widgets[b].index, static_cast<int>(b + 1));
            const UxCommand& button = *group.widgets[b].actionWidget;
            EXPECT_EQ(button.valueData.value, word);
            EXPECT_EQ(button.label.value, label);
            EXPECT_EQ(button.value_URI, "amqp://system_Command_Value");
            EXPECT_EQ(button.disable.value_URI, flag) << word;
            // A fixed state can be expected just for buttons without a flag. For the others it
            // depends on the installed tools, which the next test covers.
            if (flag.empty()) {
                EXPECT_FALSE(button.disable.value) << word;
            }
        }
    }
}

TEST_F(ServicePageTest, CalibrationFlagsFollowTheToolStoreFromTheStart)
{
    NProcessData* data = machine->GetProcessData();
    NToolStore* store = data->GetToolStore(false);
    NListParam installed;
    store->GetListOfToolAssembly(installed, true);
    // The expectation is computed from the same store that the page uses, so the test holds
    // whichever tools the simulation has installed.
    const PageCalibration::Found found = PageCalibration::FindTools(installed);

    PageCalibration page(machine.get());
    // Worked out at construction, in simulation from the tool store alone.
    EXPECT_EQ(page.GetHasSpindle().GetValue(), !found.spindle);
    EXPECT_EQ(page.GetHasAuxSpindle().GetValue(), !found.drill);
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    const auto& machineGroup = read.pageDataTree->listItems[0].tabs[0].groups[0];
    // Widget 2 of the first group is "LENS_AXIS", the one button there that is bound to the
    // spindle flag.
    EXPECT_EQ(machineGroup.widgets[2].actionWidget->disable.value, !found.spindle);

    // A change of the tool store recomputes them.
    page.GetHasSpindle().SetValue(!page.GetHasSpindle().GetValue());
    Drain();
    // The notification is delivered by hand with the store as its sender, so the store itself need
    // not be changed.
    page.UpdateObserver(store, nullptr);
    EXPECT_EQ(page.GetHasSpindle().GetValue(), !found.spindle);
}
