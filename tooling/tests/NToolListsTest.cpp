/*
 * Checks which files a list of assemblies takes in, how catalogue look-ups treat missing and
 * doubled ids, and which tools a store offers for a material and phase. The tests write small XML
 * files, load them and look at the resulting lists. In the store tests a tool refers to its
 * process data by uid, so the process library is loaded before the store that is given it. List
 * entries are checked by position, which makes the order of the tools in the XML part of each
 * expectation.
 */
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NToolCatalog.h"
#include "tooling/NToolStore.h"

#include "nutils/setup/NSetupSystem.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The id also serves as the uid and as the start of the name, so files written with the same id
// share all three.
std::string Assembly(const std::string& id, bool fourAxes, const std::string& tools)
{
    return "<?xml version=\"1.0\"?>\n<root><id>" + id + "</id><uid>" + id + "</uid><name>" + id +
           " stack</name><CanDoFourAxes>" + (fourAxes ? "true" : "false") +
           "</CanDoFourAxes><toolAssembly>" + tools + "</toolAssembly></root>\n";
}

std::string CylinderTool(const std::string& name, int uid, const std::string& processData)
{
    return "<tool><name>" + name + "</name><geometry>CYLINDER</geometry><uid>" + std::to_string(uid) +
           "</uid><processData>" + processData + "</processData><dimensions><radius>9</radius></dimensions></tool>";
}

// Differs from the cylinder helper only in the geometry, so a different outcome for the two comes
// from the geometry rule alone.
std::string BevelTool(const std::string& name, int uid, const std::string& processData)
{
    return "<tool><name>" + name + "</name><geometry>BEVEL</geometry><uid>" + std::to_string(uid) +
           "</uid><processData>" + processData + "</processData><dimensions><radius>9</radius></dimensions></tool>";
}

// The sign of the angle survives the conversion to text, and it decides which side the wheel cuts.
std::string AngledTool(const std::string& name, int uid, const std::string& processData, int angle)
{
    return "<tool><name>" + name + "</name><geometry>ANGLED</geometry><uid>" + std::to_string(uid) +
           "</uid><processData>" + processData + "</processData><dimensions><radius>11</radius><angle>" +
           std::to_string(angle) + "</angle></dimensions></tool>";
}

TEST(NToolStoreListOfAssemblyTest, LoadsQualifyingFilesAndDeletesWithTheFile)
{
    TempFolder folder;
    // Only a.xml qualifies: the second is a copy, the third has a second extension before .xml,
    // and the last two do not end in .xml. Each file uses its own name as id, so the id tells
    // which one was loaded.
    for (const char* name : {"a.xml", "a - Copy.xml", "b.counters.xml", "c.xml.bak", "d.txt"})
        folder.WriteFile(std::string("store/") + name, Assembly(name, false, ""));
    // Here the copy mark is in the folder name, which shows that the whole path is searched and
    // not just the file name.
    folder.WriteFile("x - Copy/e.xml", Assembly("e", false, ""));
    std::string reason;
    EXPECT_FALSE(NToolStoreListOfAssembly::Qualifies(folder / "x - Copy/e.xml", &reason));
    EXPECT_EQ(reason, "copy");
    EXPECT_FALSE(NToolStoreListOfAssembly::Qualifies("b.counters.xml", &reason));
    EXPECT_EQ(reason, "not valid");
    // Both grounds apply at once, and the reason text names them together.
    EXPECT_FALSE(NToolStoreListOfAssembly::Qualifies("z - Copy.txt", &reason));
    EXPECT_EQ(reason, "not valid and or copy");

    // Declared before the lists that receive its address, so that it outlives them.
    NLogSource log("test");
    NToolStoreListOfAssembly list(&log, folder / "store", nullptr, nullptr, "");
    list.Load();
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list.Get(0)->GetAssemblyID(), "a.xml");
    EXPECT_EQ(list.Get("a.xml"), list.Get(0));
    EXPECT_THROW(list.Get("zzz"), NUtils::NWException);

    // The argument is an element of the very list that grows; the result must be a separate object
    // with its own file.
    list.Add(*list.Get(0));
    ASSERT_EQ(list.Size(), 2u);
    NToolAssembly* copy = list.GetLastAssembly();
    EXPECT_NE(copy, list.Get(0));
    copy->Save();
    // The name is taken out now because the pointer must not be used after the list has deleted
    // the assembly.
    const std::string file = copy->GetFileName();
    EXPECT_TRUE(std::filesystem::exists(file));

    // This second list looks at the same folder but is never loaded, so the pointer is foreign to
    // it.
    NToolStoreListOfAssembly other(&log, folder / "store", nullptr, nullptr, "");
    other.DeleteAssembly(copy); // not its own: nothing happens
    EXPECT_TRUE(std::filesystem::exists(file));
    list.DeleteAssembly(copy);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(list.Size(), 1u);
    // Unlike DeleteAssembly, this empties the list and leaves a.xml on disk, so the next Load
    // finds one assembly again.
    list.DeleteAll();
    EXPECT_EQ(list.Size(), 0u);
    list.Load();
    EXPECT_EQ(list.Size(), 1u);
}

TEST(NToolCatalogTest, EmptyAndDuplicatedCatalogues)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "empty");
    NToolCatalog empty(folder / "empty");
    empty.Load();
    NUtils::NListParam list;
    empty.GetListOfToolAssemblyTypes(list);
    // An empty catalogue still yields one entry, a disabled placeholder with id -1, so that there
    // is text to show but nothing to choose.
    ASSERT_EQ(list.GetItemCount(), 1u);
    EXPECT_EQ(list.GetLabel(), "NONE AVAILABLE");
    EXPECT_EQ(list.GetId(), -1);
    EXPECT_FALSE(list.GetListItem(0)->IsEnabled());

    // Two files with the same id are both loaded, giving three assemblies in all; the clash shows
    // only when that id is looked up, which throws just as an unknown id does.
    folder.WriteFile("cat/one.xml", Assembly("X-1", false, ""));
    folder.WriteFile("cat/two.xml", Assembly("X-1", false, ""));
    folder.WriteFile("cat/three.xml", Assembly("Y-2", true, ""));
    NToolCatalog catalog(folder / "cat");
    catalog.Load();
    EXPECT_EQ(catalog.GetNumberOfTool(), 3u);
    EXPECT_EQ(catalog.GetAssemblyID("Y-2")->GetAssemblyID(), "Y-2");
    EXPECT_THROW(catalog.GetAssemblyID("X-1"), std::runtime_error);
    EXPECT_THROW(catalog.GetAssemblyID("Z-3"), std::runtime_error);
    // The list used for the empty catalogue is passed again. It ends with four entries for three
    // assemblies, and the current id moves from -1 to 0.
    catalog.GetListOfToolAssemblyTypes(list);
    EXPECT_EQ(list.GetItemCount(), 4u);
    EXPECT_EQ(list.GetId(), 0);
}

TEST(NToolStoreTest, ToolListsFollowInstallationKindAndGeometry)
{
    WorkingFolder folder;
    // Set through a static call, so each store test sets the path itself before it builds a store.
    NSetupSystem::SetPath("./setup/");
    folder.WriteFile("process/t.xml",
                     ToolTypeXml("<uid>T</uid><name>T</name><Material><name>Poly</name><Default_Name>Poly</Default_Name>"
                                 "<Phase><name>Finishing</name></Phase></Material>"));
    folder.WriteFile("setup/toolstore/main.xml",
                     Assembly("M", false, CylinderTool("Cyl", 300, "T") + BevelTool("Bev", 301, "T") +
                                              CylinderTool("Other", 302, "NONE")));
    // The store gets a pointer to the library, so the library is declared first and destroyed
    // last.
    NProcessDataLibrary library("./process/", "./defaults/process/");
    library.Load();
    NToolStore store("./setup/toolstore/", &library, nullptr, "./defaults/toolCatalog/");
    store.Load();
    ASSERT_EQ(store.GetNumberOfTools(), 1u);
    NToolAssembly* main = store.GetToolAssembly(0);
    EXPECT_TRUE(main->IsInstalled()); // first start: auto-installed on the main spindle

    NUtils::NListParam tools;
    store.GetListOfTool(tools, "Poly", "Finishing", true, true, false);
    // "Other" has no matching process data and is left out altogether, whereas the bevel wheel has
    // the right data but the wrong geometry and stays listed as disabled.
    ASSERT_EQ(tools.GetItemCount(), 2u);
    EXPECT_TRUE(tools.GetListItem(0)->IsEnabled());  // cylinder, non-bevel wanted
    EXPECT_FALSE(tools.GetListItem(1)->IsEnabled()); // bevel

    main->mInstalled.SetValue(false);
    // Switching the installation off does not clear the uid held for the main spindle.
    EXPECT_EQ(store.GetMainSpindleUID(), "M");
    // Cleared so that the count of 0 below cannot be confused with entries from the first call.
    tools.ClearItems();
    store.GetListOfTool(tools, "Poly", "Finishing", true, false, false);
    EXPECT_EQ(tools.GetItemCount(), 0u);
    // Only the last argument differs from the call before: with false the uninstalled tools are
    // absent, with true both appear.
    store.GetListOfTool(tools, "Poly", "Finishing", true, false, true);
    ASSERT_EQ(tools.GetItemCount(), 2u); // the only main-kind assembly is offered as a spare
    EXPECT_FALSE(tools.GetListItem(0)->IsEnabled());

    NUtils::NListParam locations;
    store.GetListOfToolLocations(locations);
    ASSERT_EQ(locations.GetItemCount(), 2u);
    EXPECT_EQ(locations.GetListItem(1)->GetLabel(), "AUX_SPINDLE");
}

} // namespace

// The factory stack's bevel wheels share the safety bevels' process data with
// the angled wheels; only the angled wheel of the side is offered for a
// safety bevel (a positive angle cuts the front, a negative one the back), so
// the first enabled choice is never a bevel wheel nor the other side's wheel.
TEST(NToolStoreTest, SafetyBevelListsOfferOnlyAngledWheels)
{
    WorkingFolder folder;
    NSetupSystem::SetPath("./setup/");
    folder.WriteFile("process/b.xml",
                     ToolTypeXml("<uid>B</uid><name>B</name><Material><name>Poly</name><Default_Name>Poly</Default_Name>"
                                 "<Phase><name>Finishing</name></Phase><Phase><name>FrontSafetyBevelling</name></Phase>"
                                 "<Phase><name>BackSafetyBevelling</name></Phase></Material>"));
    // The order fixes the positions checked below: 0 is the bevel wheel, 1 the wheel at 45
    // degrees, 2 the one at -45. All three share process data B, so material and phase alone would
    // admit each of them.
    folder.WriteFile("setup/toolstore/main.xml",
                     Assembly("M", false, BevelTool("Standard", 300, "B") + AngledTool("Front", 310, "B", 45) +
                                              AngledTool("Back", 311, "B", -45)));
    NProcessDataLibrary library("./process/", "./defaults/process/");
    library.Load();
    NToolStore store("./setup/toolstore/", &library, nullptr, "./defaults/toolCatalog/");
    store.Load();
    ASSERT_EQ(store.GetNumberOfTools(), 1u);

    // As the lens's tool selection asks for them: no bevel-geometry rule.
    for (const bool front : {true, false}) {
        const char* phase = front ? "FrontSafetyBevelling" : "BackSafetyBevelling";
        NUtils::NListParam tools;
        store.GetListOfTool(tools, "Poly", phase, false, false, false);
        // Wheels that do not fit are disabled, not removed, so the count is 3 for both phases.
        ASSERT_EQ(tools.GetItemCount(), 3u) << phase;
        EXPECT_FALSE(tools.GetListItem(0)->IsEnabled()) << phase; // the bevel wheel
        // For the front only the wheel at 45 degrees is enabled, for the back only the one at -45.
        EXPECT_EQ(tools.GetListItem(1)->IsEnabled(), front) << phase;
        EXPECT_EQ(tools.GetListItem(2)->IsEnabled(), !front) << phase;
    }
    // Other phases keep their own rules: the bevel wheel finishes a bevelled lens.
    NUtils::NListParam finishing;
    // The flags are the same as in the loop, so the phase alone turns the bevel wheel from
    // disabled to enabled.
    store.GetListOfTool(finishing, "Poly", "Finishing", false, false, false);
    ASSERT_EQ(finishing.GetItemCount(), 3u);
    EXPECT_TRUE(finishing.GetListItem(0)->IsEnabled());
    EXPECT_TRUE(finishing.GetListItem(1)->IsEnabled());
}
