// The tool page over a small tool store: the tree and its addresses, the
// active cutter, the tool choice, the installation switch, calibration, and
// letting go of an assembly deleted on the tool-library page.

#include "ui/tests/pages/process/ProcessPageFixture.h"

#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NTool.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolCatalog.h"
#include "tooling/NToolStore.h"
#include "ui/pages/process/PageTool.h"
#include "ui/pages/process/PageToolLibrary.h"

#include <filesystem>
#include <memory>

using ProcessPageTest::DumpTree;

namespace {

// Builds the tool page over no, one or two assemblies written as XML and drives it through widget
// addresses, list choices and the calibrate command. Load writes the files and creates the
// libraries, the store and the page, in the order in which they depend on one another. The tests
// find an assembly's item by its label, then read the results from the tools' parameters, the
// visibility of the groups and the calls recorded in link. The last test puts a tool-library page
// over the same store, so that a deletion on one page has to release what the other one has bound.
std::string ToolXml(const std::string& name, int uid)
{
    return "<tool><name>" + name + "</name><geometry>CYLINDER</geometry><uid>" + std::to_string(uid) +
           "</uid><dimensions><radius>9</radius></dimensions></tool>";
}

// The id also serves as the name, which is why the page's labels can be searched by id. The tools
// are ready XML, several of them simply joined.
std::string ToolAssemblyXml(const std::string& id, const std::string& uid, bool fourAxes, const std::string& tools)
{
    return "<?xml version=\"1.0\"?>\n<root><id>" + id + "</id><uid>" + uid + "</uid><name>" + id +
           "</name><description>" + id + " stack</description><CanDoFourAxes>" + (fourAxes ? "true" : "false") +
           "</CanDoFourAxes><toolAssembly>" + tools + "</toolAssembly></root>\n";
}

} // namespace

// Nothing is built until a test calls Load, so each test picks the number of assemblies and
// whether four-axis ones are locked.
class ToolPageTest : public ProcessPageFixture {
protected:
    // Assemblies: 0 none, 1 the standard one, 2 both.
    void Load(int assemblies = 2, bool lockFourAxes = false)
    {
        // The uids matter to the cutter test: choice 100 goes with Rough 100 and Fine 200, 101
        // with Shallow 101 and -1 with Low 99. Probe 300 is left out of those checks.
        if (assemblies >= 1)
            folder.WriteFile("store/a.xml",
                             ToolAssemblyXml("STD", "U1", false,
                                             ToolXml("Rough", 100) + ToolXml("Fine", 200) + ToolXml("Shallow", 101) +
                                                 ToolXml("Low", 99) + ToolXml("Probe", 300)));
        if (assemblies >= 2) {
            folder.WriteFile("store/b.xml", ToolAssemblyXml("DRILL", "U2", true, ToolXml("Drill", 400)));
        }
        // With no assemblies nothing above writes into the store folder, and nothing here writes
        // into the catalogue folder, so both are created. A folder that is already there is no
        // error.
        std::filesystem::create_directories(folder.Path() / "store");
        std::filesystem::create_directories(folder.Path() / "catalog");
        materials = std::make_unique<NMaterialLibrary>(folder / "none.xml", "");
        processes = std::make_unique<NProcessDataLibrary>(folder / "process/", folder / "process-defaults/");
        // The store takes raw pointers to the two libraries made just before, which therefore have
        // to outlive it.
        store = std::make_unique<NToolStore>(folder / "store", processes.get(), materials.get(), folder / "catalog");
        store->Load();
        page = std::make_unique<PageTool>(store.get(), &link, lockFourAxes);
    }
    void DropPages() override
    {
        // Both pages work on the store, so both are released here, the later one first.
        library.reset();
        page.reset();
    }
    // Returns the first assembly with this id, still owned by the store, or null. The last test
    // uses the null as proof of the deletion.
    NToolAssembly* Assembly(const std::string& id)
    {
        for (unsigned i = 0; i < store->GetNumberOfTools(); ++i)
            if (store->GetToolAssembly(i)->GetAssemblyID() == id)
                return store->GetToolAssembly(i);
        return nullptr;
    }
    // Follows the result of Assembly without a check, so the id has to be in the store.
    NTool* Tool(const std::string& id, const std::string& name) { return Assembly(id)->GetTool(name); }
    // The overview tab of an assembly, found by its label (the store is read
    // in the file system's scan order).
    const UxDataTreeTab& Overview(const std::string& id)
    {
        for (const UxDataTreeListItem& item : page->pageDataTree->listItems)
            if (item.itemLabel.value == id)
                return item.tabs.at(0);
        // Marks the test as failed but goes on. The first item's tab is returned so that there is
        // something to refer to.
        ADD_FAILURE() << "no item " << id;
        return page->pageDataTree->listItems.at(0).tabs.at(0);
    }
    // Counts from 0, while the addresses count from 1, so the tests add one. An id that is not
    // found also gives 0, the same as the first item.
    std::size_t PositionOf(const std::string& id)
    {
        const auto& items = page->pageDataTree->listItems;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].itemLabel.value == id)
                return i;
        return 0;
    }

    const std::string kCommand = "amqp://pagetool_calibrate_Command_Value";
    // Declared ahead of the pages that keep its address. Destruction runs in reverse, so both
    // pages go before the catalogue, the store, the libraries and link.
    ResponderLink link;
    std::unique_ptr<NMaterialLibrary> materials;
    std::unique_ptr<NProcessDataLibrary> processes;
    std::unique_ptr<NToolStore> store;
    std::unique_ptr<NToolCatalog> catalog;
    std::unique_ptr<PageTool> page;
    std::unique_ptr<PageToolLibrary> library;
};

TEST_F(ToolPageTest, TreeOfOneAssemblyAndThePlaceHolder)
{
    Load(1);
    EXPECT_TRUE(MatchesGoldenText("pages/tool_page.txt", DumpTree(*page)));
    const auto& items = page->pageDataTree->listItems;
    // One item for STD and one place holder. The size is asserted because the next line reads the
    // second item.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].itemUid, "Drill Place Holder") << "one assembly gets the place holder";
}

TEST_F(ToolPageTest, OneItemPerAssemblyWithTheGroupsOfEveryTool)
{
    Load();
    const auto& items = page->pageDataTree->listItems;
    ASSERT_EQ(items.size(), 2u);
    const UxDataTreeTab& standard = Overview("STD");
    // The item number used in the addresses: position 0 gives 1.
    const std::string n = std::to_string(PositionOf("STD") + 1);
    // Five tools with two groups each and one overview group make 11. A tool's first group
    // therefore sits at an odd index, Rough at 1 and Fine at 3.
    ASSERT_EQ(standard.groups.size(), 11u) << "overview and two groups per tool";
    EXPECT_TRUE(standard.groups[1].groupVisible.value) << "the first tool is shown";
    EXPECT_FALSE(standard.groups[3].groupVisible.value);
    // The address holds the item number, the tool's number within the assembly and its name. With
    // STD as the first item, Rough gives pagetool_1_0_1_visible_Rough.
    EXPECT_EQ(standard.groups[1].groupVisible.value_URI, "amqp://pagetool_" + n + "_0_1_visible_Rough_Value");
    EXPECT_EQ(standard.groups[3].groupVisible.value_URI, "amqp://pagetool_" + n + "_0_2_visible_Fine_Value");
    const UxWidget& calibrate = standard.groups[2].widgets.back();
    ASSERT_TRUE(calibrate.__isset.actionWidget);
    // The button sends the tool's name to the one command address, so it is the value and not the
    // address that tells the tools apart.
    EXPECT_EQ(calibrate.actionWidget->valueData.value, "Rough");
    EXPECT_EQ(calibrate.actionWidget->value_URI, kCommand);
    // rfind from position 0 with the result 0 tests that the address starts with this text. What
    // follows is left open.
    EXPECT_EQ(calibrate.actionWidget->disable.value_URI.rfind("amqp://pagetool_hide_calbtn_", 0), 0u);
    EXPECT_EQ(Overview("DRILL").groups[0].widgets.size(), 4u) << "a four-axis assembly has no active cutter";
}

TEST_F(ToolPageTest, FewAssembliesGetTheDrillPlaceHolder)
{
    Load(0);
    const auto& items = page->pageDataTree->listItems;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].itemUid, "Drill Place Holder");
    // The place holder keeps index 2 even when it is the sole item.
    EXPECT_EQ(items[0].itemIndex, 2);
    EXPECT_TRUE(items[0].tabs.empty());
}

TEST_F(ToolPageTest, ActiveCutterInstallsTheToolsOfItsIds)
{
    Load();
    const std::string cutter = Overview("STD").groups[0].widgets.at(3).selectionWidget->currentUID.value_URI;
    // Each row is a cutter id and the tools that must then be installed. Id 100 installs two tools
    // at once.
    const struct {
        const char* id;
        std::vector<std::string> installed;
    } cases[] = {
        {"101", {"Shallow"}},
        {"100", {"Rough", "Fine"}},
        {"-1", {"Low"}},
    };
    for (const auto& c : cases) {
        // The choices follow one another on the same page, so each has to uninstall what the one
        // before installed: after 101, the write of 100 must take Shallow out again.
        Write(cutter, c.id);
        for (const char* name : {"Rough", "Fine", "Shallow", "Low"}) {
            const bool expected = std::find(c.installed.begin(), c.installed.end(), name) != c.installed.end();
            EXPECT_EQ(Tool("STD", name)->mInstalled.GetValue(), expected) << c.id << " " << name;
            // The two flags are separate parameters and have to stay opposite.
            EXPECT_EQ(Tool("STD", name)->mNotInstalled.GetValue(), !expected) << c.id << " " << name;
        }
    }
    NUtils::NListParam* tools = page->GetToolList(PositionOf("STD"));
    for (unsigned i = 0; i < tools->GetItemCount(); ++i) {
        const NUtils::NListItem* item = tools->GetListItem(static_cast<int>(i));
        if (item->GetLabel() != "Probe") {
            // The loop ended with -1, so Low is the one tool of the four still offered in the
            // list.
            EXPECT_EQ(item->IsDisplayed(), item->GetLabel() == "Low") << item->GetLabel();
        }
    }
}

TEST_F(ToolPageTest, ToolChoiceShowsTheGroupsOfThatToolOnly)
{
    Load();
    NUtils::NListParam* tools = page->GetToolList(PositionOf("STD"));
    // Every entry is made selectable first, so that the choice below does not depend on which
    // tools the active cutter has hidden.
    for (unsigned i = 0; i < tools->GetItemCount(); ++i)
        tools->GetListItem(static_cast<int>(i))->SetDisplayed(true);
    // The list is addressed by tool uid, not by position: 200 is Fine.
    tools->GoToID(200);
    EXPECT_TRUE(page->GetToolVisibility(Tool("STD", "Fine"))->GetValue());
    EXPECT_FALSE(page->GetToolVisibility(Tool("STD", "Rough"))->GetValue());
    EXPECT_FALSE(page->GetToolVisibility(Tool("STD", "Probe"))->GetValue());
    EXPECT_TRUE(page->GetToolVisibility(Tool("DRILL", "Drill"))->GetValue()) << "other assemblies untouched";
}

TEST_F(ToolPageTest, InstallSwitchHidesTheToolsInTheChoiceOnly)
{
    Load();
    const std::string installed = Overview("STD").groups[0].widgets.at(1).boolWidget->currentValue.value_URI;
    // With the assembly not installed, none of its tools may be offered, Probe included.
    Write(installed, "false");
    NUtils::NListParam* tools = page->GetToolList(PositionOf("STD"));
    for (unsigned i = 0; i < tools->GetItemCount(); ++i)
        EXPECT_FALSE(tools->GetListItem(static_cast<int>(i))->IsDisplayed());
    Write(installed, "true");
    // Switching back on has to bring entries back. The first is checked, the others are left open.
    EXPECT_TRUE(tools->GetListItem(0)->IsDisplayed());
}

TEST_F(ToolPageTest, FourAxisAssembliesAreLockedOutWithASimulatedAuxSpindle)
{
    Load(2, true);
    // The lock does two things: it sets the assembly to not installed and disables the switch, so
    // that it cannot simply be turned on again.
    EXPECT_FALSE(Assembly("DRILL")->mInstalled.GetValue());
    EXPECT_FALSE(Assembly("DRILL")->mInstalled.IsEnabled());
    // The lock must not reach an assembly that does not do four axes.
    EXPECT_TRUE(Assembly("STD")->mInstalled.IsEnabled());
}

TEST_F(ToolPageTest, CalibrateHandsTheFirstToolOfTheNameToTheCycle)
{
    Load();
    // The command is the bare tool name, without its assembly. Link records the tool it is handed,
    // so the pointer can be compared.
    Write(kCommand, "Fine");
    ASSERT_EQ(link.calibrated.size(), 1u);
    EXPECT_EQ(link.calibrated[0], Tool("STD", "Fine"));
    EXPECT_EQ(page->GetCommand().GetValue(), "");
    Write(kCommand, "Nothing");
    // The count still stands at one, so the unknown name reached no cycle.
    EXPECT_EQ(link.calibrated.size(), 1u);
    EXPECT_EQ(page->GetCommand().GetValue(), "Nothing") << "a word no button carries stays";
}

TEST_F(ToolPageTest, AnAssemblyDeletedOnTheLibraryPageIsLetGoAtOnce)
{
    Load();
    // The library page needs a catalogue with the type of the assembly to be deleted. Load created
    // the folder but no file in it.
    folder.WriteFile("catalog/std.xml", ToolAssemblyXml("STD", "C1", false, ToolXml("Rough", 100)));
    catalog = std::make_unique<NToolCatalog>(folder / "catalog");
    catalog->Load();
    // It shares the store and link with the tool page, so its deletion and its restart prompt meet
    // the same objects.
    library = std::make_unique<PageToolLibrary>(store.get(), catalog.get(), nullptr, &link);
    // Once the assembly is deleted, this pointer serves as a key for BindingsOf and must not be
    // followed.
    NToolAssembly* standard = Assembly("STD");
    ASSERT_GT(page->BindingsOf(standard), 0u);
    // Read now, as a copy, to be written to after the assembly is gone.
    const std::string cutter = Overview("STD").groups[0].widgets.at(3).selectionWidget->currentUID.value_URI;

    Write("amqp://page_toollibrary_Command_Value", "RemoveTool_U1");
    ASSERT_EQ(Assembly("STD"), nullptr);
    EXPECT_EQ(page->BindingsOf(standard), 0u);
    // The tree still has the STD item, so its position can be looked up, but the tool list behind
    // it must be empty.
    EXPECT_EQ(page->GetToolList(PositionOf("STD"))->GetItemCount(), 0u);
    EXPECT_EQ(link.restarts.size(), 1u);

    // The HMI still shows the old page: nothing it writes reaches the freed assembly.
    Write(kCommand, "Rough");
    EXPECT_TRUE(link.calibrated.empty());
    Write(cutter, "101");
    Write("amqp://pagetool_" + std::to_string(PositionOf("STD") + 1) + "__name_Value", "x");
    // Drill is a tool of U2, which is still in the store, so this command has to get through.
    Write(kCommand, "Drill");
    EXPECT_EQ(link.calibrated.size(), 1u) << "the other assemblies still work";
}
