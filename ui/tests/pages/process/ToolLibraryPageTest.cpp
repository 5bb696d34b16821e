// The tool-library page over a small catalogue and tool store: the tree,
// choosing a type and an assembly, creating and deleting assemblies with
// the restart prompt answered by the test.

#include "ui/tests/pages/process/ProcessPageFixture.h"

#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolCatalog.h"
#include "tooling/NToolStore.h"
#include "ui/pages/process/PageToolLibrary.h"

#include <filesystem>
#include <memory>

using ProcessPageTest::DumpTree;

namespace {

// Runs the tool-library page over XML files in the fixture's folder, where a catalogue file stands
// for a type and a store file for an assembly of a type. SetUp writes the files and Make builds
// the libraries, the catalogue, the store and the page from them, in an order that lets the store
// and the page take raw pointers to what was built before. The tests write selections and commands
// to the page's addresses, then compare the visible groups, the contents of the store and the
// restart prompts recorded in link. Types and assemblies are matched by assembly id, creation goes
// by the catalogue name and deletion by the assembly uid.
std::string LibraryAssemblyXml(const std::string& id, const std::string& uid, const std::string& name)
{
    return "<?xml version=\"1.0\"?>\n<root><id>" + id + "</id><uid>" + uid + "</uid><name>" + name +
           "</name><description>" + name + " for tests</description><CanDoFourAxes>false</CanDoFourAxes>"
           "<toolAssembly><tool><name>" + uid + " cutter</name><geometry>CYLINDER</geometry><uid>100</uid>"
           "<dimensions><radius>9</radius></dimensions></tool></toolAssembly></root>\n";
}

} // namespace

// Each test starts with three types and three stored assemblies: STD has two, WIDE has one and
// DRILL has none, so the page meets each of these situations.
class ToolLibraryPageTest : public ProcessPageFixture {
protected:
    void SetUp() override
    {
        ProcessPageFixture::SetUp();
        // Folders are read in their scan order, which the file system decides:
        // the tests find items and groups by their labels.
        // The catalogue: three types; the last one's name is not its id.
        folder.WriteFile("catalog/std.xml", LibraryAssemblyXml("STD", "C1", "STD"));
        folder.WriteFile("catalog/drill.xml", LibraryAssemblyXml("DRILL", "C2", "DRILL"));
        // Id and name differ here, so a command that carries the id, AddTool_WIDE, can be shown to
        // create nothing.
        folder.WriteFile("catalog/wide.xml", LibraryAssemblyXml("WIDE", "C3", "Wide stack"));
        // The store: two assemblies of the first type, one of the last.
        folder.WriteFile("store/a.xml", LibraryAssemblyXml("STD", "U1", "Standard one"));
        folder.WriteFile("store/b.xml", LibraryAssemblyXml("STD", "U2", "Standard two"));
        folder.WriteFile("store/c.xml", LibraryAssemblyXml("WIDE", "U3", "Wide one"));
        Make();
    }
    // Kept apart from SetUp so that a test can change the files and build everything again. It
    // reads what is on disk at the time of the call.
    void Make()
    {
        materials = std::make_unique<NMaterialLibrary>(folder / "none.xml", "");
        processes = std::make_unique<NProcessDataLibrary>(folder / "process/", folder / "process-defaults/");
        catalog = std::make_unique<NToolCatalog>(folder / "catalog");
        catalog->Load();
        // The store gets raw pointers to the process and material libraries, so both have to be
        // built first and outlive it.
        store = std::make_unique<NToolStore>(folder / "store", processes.get(), materials.get(), folder / "catalog");
        store->Load();
        page = std::make_unique<PageToolLibrary>(store.get(), catalog.get(), nullptr, &link);
    }
    void DropPages() override { page.reset(); }

    // The list item of a catalogue type and its 1-based position.
    const UxDataTreeListItem& Item(const std::string& typeId)
    {
        // Searches by label, because the position of a type depends on the scan order.
        for (const UxDataTreeListItem& item : page->pageDataTree->listItems)
            if (item.itemLabel.value == typeId)
                return item;
        // Records the failure and goes on. The return below then gives the first item, or throws
        // if the list is empty, as a reference has to refer to something.
        ADD_FAILURE() << "no item " << typeId;
        return page->pageDataTree->listItems.at(0);
    }
    std::string Position(const std::string& typeId) { return Item(typeId).itemUid; }

    // Finds a type in the catalogue by assembly id. The catalogue keeps ownership, and an unknown
    // id gives null.
    NToolAssembly* Catalogued(const std::string& id)
    {
        for (unsigned i = 0; i < catalog->GetNumberOfTool(); ++i)
            if (catalog->GetTool(i)->GetAssemblyID() == id)
                return catalog->GetTool(i);
        return nullptr;
    }
    // Searches by uid, since U1 and U2 share the id STD. Null means that the assembly is no longer
    // in the store, which the delete test relies on.
    NToolAssembly* Stored(const std::string& uid)
    {
        for (unsigned i = 0; i < store->GetNumberOfTools(); ++i)
            if (store->GetToolAssembly(i)->GetAssemblyUID() == uid)
                return store->GetToolAssembly(i);
        return nullptr;
    }
    unsigned CountOfType(const std::string& id)
    {
        unsigned count = 0;
        for (unsigned i = 0; i < store->GetNumberOfTools(); ++i)
            count += store->GetToolAssembly(i)->GetAssemblyID() == id ? 1 : 0;
        return count;
    }
    // Visible groups by type id and assembly uid ("-" for none).
    std::vector<std::string> Shown()
    {
        // Collects the visible groups in page order, for example DRILL/- or WIDE/U3. Comparing the
        // whole list also proves that no further group is visible.
        std::vector<std::string> shown;
        for (const ToolGroup& group : page->GetToolGroups())
            if (group.IsVisible())
                shown.push_back(group.typeId + "/" + (group.assembly ? group.assembly->GetAssemblyUID() : "-"));
        return shown;
    }

    const std::string kCommand = "amqp://page_toollibrary_Command_Value";
    // Declared before the page, which holds its address. Destruction runs backwards, so the page
    // goes first, then the store, the catalogue, the two libraries and link.
    ResponderLink link;
    std::unique_ptr<NMaterialLibrary> materials;
    std::unique_ptr<NProcessDataLibrary> processes;
    std::unique_ptr<NToolCatalog> catalog;
    std::unique_ptr<NToolStore> store;
    std::unique_ptr<PageToolLibrary> page;
};

TEST_F(ToolLibraryPageTest, TreeOfOneTypeWithOneAssembly)
{
    // One file per folder: the tree does not depend on the scan order.
    DropPages();
    // The page is already gone, so the store and the catalogue can go before their files are
    // removed. Make then finds std.xml and a.xml: one type with the assembly U1.
    store.reset();
    catalog.reset();
    std::filesystem::remove(folder.Path() / "catalog/drill.xml");
    std::filesystem::remove(folder.Path() / "catalog/wide.xml");
    std::filesystem::remove(folder.Path() / "store/b.xml");
    std::filesystem::remove(folder.Path() / "store/c.xml");
    Make();
    EXPECT_TRUE(MatchesGoldenText("pages/tool_library_page.txt", DumpTree(*page)));
}

TEST_F(ToolLibraryPageTest, OneItemPerCatalogueTypeWithAGroupPerStoredAssembly)
{
    const auto& items = page->pageDataTree->listItems;
    ASSERT_EQ(items.size(), 3u);
    const auto& drill = Item("DRILL").tabs.at(0).groups;
    ASSERT_EQ(drill.size(), 2u) << "a type without assemblies has one group without assembly";
    // The flag says disabled, so false means that the button can be pressed. Without an assembly
    // there is nothing to delete, and creating is open.
    EXPECT_FALSE(drill[1].widgets.at(0).actionWidget->disable.value) << "Create Tool enabled";
    EXPECT_TRUE(drill[1].widgets.at(1).actionWidget->disable.value) << "Delete Tool disabled";
    const auto& standard = Item("STD").tabs.at(0).groups;
    // One leading group plus one for each of the two stored assemblies.
    ASSERT_EQ(standard.size(), 3u);
    // With an assembly the flags are the other way round: the first of the two buttons is disabled
    // and the second enabled.
    EXPECT_TRUE(standard[1].widgets.at(2).actionWidget->disable.value);
    EXPECT_FALSE(standard[1].widgets.at(3).actionWidget->disable.value);

    NUtils::NUIListParam* list = page->GetTypeList(Catalogued("STD"));
    ASSERT_NE(list, nullptr);
    // Entry 0 stands for no assembly, so the real ones start at index 1 and index 2 is the second.
    EXPECT_FALSE(list->GetListItem(0)->IsDisplayed()) << "never offers NONE_AVAILABLE";
    // The label is the assembly's uid. Whether it is U1 or U2 here depends on the scan order, so
    // it is read from the list instead of written out.
    const std::string second = list->GetListItem(2)->GetLabel();
    EXPECT_EQ(list->GetLabel(), second) << "with two assemblies the second is chosen first";
    // The expected group is worked out from the first item, because any of the three types can
    // come first.
    const std::string firstType = items[0].itemLabel.value;
    EXPECT_EQ(Shown(), (std::vector<std::string>{firstType == "STD"   ? "STD/" + second
                                                 : firstType == "WIDE" ? "WIDE/U3"
                                                                       : "DRILL/-"}))
        << "the initial choice is the first type";
}

TEST_F(ToolLibraryPageTest, ChoosingATypeAndAnAssemblyShowsItsGroupOnly)
{
    // The address is taken from the tree, the way the HMI learns it, and checked once before it is
    // used.
    const std::string selected = page->pageDataTree->selectedItemUid.value_URI;
    ASSERT_EQ(selected, "amqp://page_toollibrary_SelectedListItem_Value");
    Write(selected, Position("DRILL"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"DRILL/-"}));
    Write(selected, Position("WIDE"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"WIDE/U3"}));
    Write(selected, "x"); // item 0 has no assembly: nothing changes
    EXPECT_EQ(Shown(), (std::vector<std::string>{"WIDE/U3"}));

    Write(selected, Position("STD"));
    const std::string typeList = Item("STD").tabs[0].groups[0].widgets[0].selectionWidget->currentUID.value_URI;
    NUtils::NUIListParam* list = page->GetTypeList(Catalogued("STD"));
    // Ids 1 and 2 are the two assemblies; 0, the entry without one, is left out. After each write
    // the list's label has to name the one visible group.
    for (int id : {1, 2}) {
        Write(typeList, std::to_string(id));
        EXPECT_EQ(Shown(), (std::vector<std::string>{"STD/" + list->GetLabel()}));
    }
    // The loop ended with id 2, so the chosen entry has to be the one at index 2.
    EXPECT_EQ(list->GetLabel(), list->GetListItem(2)->GetLabel());
}

TEST_F(ToolLibraryPageTest, CreateAddsOneAssemblyOfTheTypeAndAsksForTheRestart)
{
    // The word after AddTool_ is the catalogue name. DRILL starts without an assembly, so the
    // count shows the new one alone.
    Write(kCommand, "AddTool_DRILL");
    EXPECT_EQ(CountOfType("DRILL"), 1u);
    ASSERT_EQ(link.restarts.size(), 1u);
    EXPECT_EQ(link.restarts[0].text, "Tool created, software restart required");
    EXPECT_EQ(page->GetCommand().GetValue(), "") << "the command is cleared";

    // A second press (the page still shows the old tree) makes no second one.
    Write(kCommand, "AddTool_DRILL");
    EXPECT_EQ(CountOfType("DRILL"), 1u);
    // The refused second press is reported as an error, and the restart count further down shows
    // that it asked for no second restart.
    EXPECT_EQ(link.Errors().size(), 1u);

    // No catalogue item carries these as its name: nothing happens.
    for (const char* word : {"AddTool_WIDE", "AddTool_NOPE", "AddTool", "Something"}) {
        Write(kCommand, word);
        EXPECT_EQ(page->GetCommand().GetValue(), "") << word;
    }
    // The one WIDE assembly is the one from SetUp.
    EXPECT_EQ(CountOfType("WIDE"), 1u);
    EXPECT_EQ(link.restarts.size(), 1u);
}

TEST_F(ToolLibraryPageTest, DeleteRemovesTheAssemblyAndThePageLetsGoOfItAtOnce)
{
    // After the deletion this pointer serves for comparing addresses and must not be followed.
    NToolAssembly* u1 = Stored("U1");
    ASSERT_NE(u1, nullptr);
    // Copied now, since the assembly cannot be asked for its file once it is deleted.
    const std::string file = u1->GetFileName();
    // Without bindings at the start, the zero expected after the deletion would prove nothing.
    ASSERT_GT(page->BindingsOf(u1), 0u);
    // The restart is declined, so the page stays in use after the deletion and cannot count on
    // being rebuilt.
    link.restartAnswer = NCycleMessage::RES_CANCEL;

    // An unknown uid deletes nothing and prompts for no restart.
    Write(kCommand, "RemoveTool_ZZZ");
    EXPECT_EQ(store->GetNumberOfTools(), 3u);
    EXPECT_TRUE(link.restarts.empty());

    Write(kCommand, "RemoveTool_U1");
    EXPECT_EQ(Stored("U1"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(link.restarts.size(), 1u);
    EXPECT_EQ(link.restarts[0].text, "TOol deleted, software restart required");
    EXPECT_EQ(page->BindingsOf(u1), 0u);
    NUtils::NUIListParam* list = page->GetTypeList(Catalogued("STD"));
    // The list entries carry the assembly as a plain pointer, so an entry left behind would still
    // lead to the deleted object.
    for (unsigned i = 0; i < list->GetItemCount(); ++i)
        EXPECT_NE(list->GetListItem(static_cast<int>(i))->GetItem(), static_cast<void*>(u1));
    for (const ToolGroup& group : page->GetToolGroups())
        EXPECT_NE(group.assembly, u1);

    // Choosing the type again and writing to the old group's widgets reach nothing freed.
    Write(page->pageDataTree->selectedItemUid.value_URI, Position("STD"));
    // Both numbers are written, because the scan order decides which of the two groups belonged to
    // U1. The other write may reach U2, so the check below asks that U2 exists, not what it is
    // called.
    Write("amqp://page_toollibrary_STD_1__name_Value", "renamed");
    Write("amqp://page_toollibrary_STD_2__name_Value", "renamed");
    EXPECT_NE(Stored("U2"), nullptr);
}
