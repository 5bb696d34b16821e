/*
 * Runs the complete process data of a machine against a copy of its factory defaults: first start,
 * upgrade of an older setup, later starts, and the installing of assemblies, chucks and clamps.
 * Each fixture test works in its own folder, where Load fills setup/ from defaults/ and then makes
 * the stores and libraries available. Files a test wants Load to find must therefore be written
 * before that call. Tests about persistence use a second NProcessData object, after the first has
 * been destroyed, to read what was written. Pointers taken from a store or library are used only
 * while their NProcessData object lives.
 */
#include "tooling/NProcessData.h"

#include "nutils/setup/NSetupSystem.h"
#include "nutils/text/NWException.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

// Turns a throwing call into a comparable string: the exception's text, or "" when nothing was
// thrown. Comparing with "" is thus the check for success. Exceptions of other types pass through
// and fail the test.
std::string TextOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const NUtils::NWException& e) {
        return e.GetText().GetUTF8();
    }
    return "";
}

// A working folder holding the machine's factory defaults and an empty setup/.
class ProcessDataTest : public testing::Test {
protected:
    // The defaults are copied so that a test can't alter the source tree. The setup path is
    // relative and resolves against the current directory.
    void SetUp() override
    {
        std::filesystem::copy(std::string(ARVEX_SOURCE_DIR) + "/defaults", folder.Path() / "defaults",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(folder.Path() / "setup");
        NSetupSystem::SetPath("./setup/");
    }
    WorkingFolder folder;
};

// Returns the first assembly with this id, or nullptr. The id names the kind of assembly and may
// occur twice in a store; the assembly uid tells two such assemblies apart.
NToolAssembly* ById(NToolStore* store, const std::string& id)
{
    for (unsigned i = 0; i < store->GetNumberOfTools(); ++i)
        if (store->GetToolAssembly(i)->GetAssemblyID() == id)
            return store->GetToolAssembly(i);
    return nullptr;
}

TEST_F(ProcessDataTest, FirstStartCopiesDefaultsAndInstallsTheDefaultAssemblies)
{
    // A leftover file that the first start is expected to clear out of the tool store folder.
    folder.WriteFile("setup/toolstore/old.dump", "x");
    NProcessData data;
    // Before Load the plain call throws, while passing true hands out the store anyway.
    EXPECT_EQ(TextOf([&] { data.GetToolStore(); }), "No Process data loaded.");
    EXPECT_NE(data.GetToolStore(true), nullptr);
    data.Load();
    EXPECT_TRUE(data.HasBeenLoaded());
    EXPECT_TRUE(data.AreProcessDataAdded());
    for (const char* name : {"rougher.xml", "finisher.xml", "bevel.xml", "drill.xml", "polish.xml"})
        EXPECT_TRUE(folder.Exists(std::string("setup/process/") + name)) << name;
    EXPECT_FALSE(folder.Exists("setup/toolstore/old.dump"));
    EXPECT_TRUE(folder.Exists("setup/materials.xml"));
    // Load works once per object. A second call throws rather than reading the files again.
    EXPECT_EQ(TextOf([&] { data.Load(); }), "Process data already loaded.");

    NToolStore* store = data.GetToolStore();
    ASSERT_EQ(store->GetNumberOfTools(), 2u);
    NToolAssembly* main = ById(store, "07-316-852");
    NToolAssembly* aux = ById(store, "58213-27406");
    ASSERT_TRUE(main && aux);
    EXPECT_TRUE(main->IsInstalled());
    EXPECT_TRUE(aux->IsInstalled());
    EXPECT_EQ(main->mActiveCutter.GetId(), 100);
    // Each spindle refers to its assembly by assembly uid, not by the catalogue id used in the
    // lookup above.
    EXPECT_EQ(store->GetMainSpindleUID(), main->GetAssemblyUID());
    EXPECT_EQ(store->GetAuxSpindleUID(), aux->GetAssemblyUID());
    // An installed assembly doesn't mean that every tool on it is installed: of these two bevel
    // cutters only the standard one is.
    EXPECT_TRUE(main->GetTool("Standard Bevel")->IsInstalled());
    EXPECT_FALSE(main->GetTool("Shallow Bevel")->IsInstalled());
    // The file name is the id, a space and the assembly uid, so two assemblies with one id get
    // separate files.
    EXPECT_TRUE(folder.Exists("setup/toolstore/07-316-852 " + main->GetAssemblyUID() + ".xml"));

    // The installed assemblies are kept in a setup file of their own, which must name both uids
    // for the next start to find them.
    NSetupSystem::Save(false, "toolsInstalled.xml:/");
    const std::string installed = folder.ReadFile("setup/toolsInstalled.xml");
    EXPECT_NE(installed.find(main->GetAssemblyUID()), std::string::npos) << installed;
    EXPECT_NE(installed.find(aux->GetAssemblyUID()), std::string::npos) << installed;

    // Tools reach their process data through the library.
    NTool* finisher = main->GetTool("Finisher");
    EXPECT_TRUE(finisher->GetProcessData().CanFinish("Poly"));
    EXPECT_FALSE(finisher->GetProcessData().CanPolish("Trivex"));
    EXPECT_TRUE(aux->GetTool("Drill")->GetProcessData().CanDrill("Poly"));
    EXPECT_EQ(aux->GetTool("Drill")->GetProcessData().GetDrillProcessData("Poly")
                  ->mDrillToolMaterialSettings.mDrill.pullback.GetId(),
              1);
    // This lookup ignores case and returns the material under its proper name, unlike CanFinish,
    // which needs the exact spelling.
    EXPECT_EQ(finisher->GetMaterialSettings("poly")->GetName(), "Poly");
    NUtils::NListParam tools;
    store->GetListOfToolInstalled(tools, "Poly", "Finishing");
    // Every tool of an installed assembly that can finish Poly: finisher, three
    // bevel wheels, two safety-bevel blades and the groove wheel.
    EXPECT_EQ(tools.GetItemCount(), 7u);
}

// A rimless lens finished by a wheel on the four-axis spindle is roughed
// further with that wheel's advanced-roughing settings: every factory wheel
// there that finishes a material has them for that material.
TEST_F(ProcessDataTest, FourAxisFinishingWheelsHaveAdvancedRoughingSettingsForWhatTheyFinish)
{
    NProcessData data;
    data.Load();
    NToolStore* store = data.GetToolStore();
    // Counts the combinations really tested. Without it the test would pass even if no tool ever
    // reached the inner check.
    int checked = 0;
    for (unsigned a = 0; a < store->GetNumberOfTools(); ++a) {
        NToolAssembly* assembly = store->GetToolAssembly(a);
        // Leaves out assemblies that can't do four axes, since the rule applies only to wheels on
        // that spindle.
        if (!assembly->CanDoFourAxes())
            continue;
        NUtils::NListParam tools;
        assembly->GetListOfTool(tools);
        for (unsigned t = 0; t < tools.GetItemCount(); ++t) {
            // The list stores untyped items, so the cast relies on GetListOfTool filling it with
            // tools. An entry may carry no item, which the null check below skips.
            auto* tool = static_cast<NTool*>(tools.GetListItem(static_cast<int>(t))->GetItem());
            for (const char* material : {"CR-39", "Poly", "Hi-Idx", "Trivex"}) {
                if (tool == nullptr || !tool->GetProcessData().CanFinish(material))
                    continue;
                ++checked;
                // Asking for the settings throws when they are missing, so an empty text means the
                // wheel has them.
                EXPECT_EQ(TextOf([&] { tool->GetProcessData().GetAdvancedRoughMaterialSettings(material); }), "")
                    << tool->GetName() << " " << material;
            }
        }
    }
    // One finishing wheel times four materials gives 4. A new four-axis finishing wheel in the
    // factory data changes this number.
    EXPECT_EQ(checked, 4) << "the groove wheel finishes the four factory materials";
}

// The factory main stack polishes a bevelled edge: its polishing wheel is the
// last bevel wheel that polishes CR-39, and its uid pairs it with the
// standard bevel cutter (the finishing wheel's uid + 200); the cutters
// themselves only finish and safety-bevel.
TEST_F(ProcessDataTest, TheMainStackPolishesOnItsPolishingWheelPairedWithTheStandardBevel)
{
    NProcessData data;
    data.Load();
    NToolAssembly* main = ById(data.GetToolStore(), "07-316-852");
    ASSERT_NE(main, nullptr);
    NUtils::NListParam tools;
    main->GetListOfTool(tools);
    NTool* polishing = nullptr;
    // Maps each tool uid to the name of its first owner, so a clash can be reported with both
    // names.
    std::map<int, std::string> uids;
    for (unsigned t = 0; t < tools.GetItemCount(); ++t) {
        auto* tool = static_cast<NTool*>(tools.GetListItem(static_cast<int>(t))->GetItem());
        ASSERT_NE(tool, nullptr);
        // emplace reports false when the uid is already taken, which makes this a check that uids
        // are unique within the stack.
        EXPECT_TRUE(uids.emplace(tool->GetUID(), tool->GetName()).second)
            << tool->GetName() << " shares its uid with " << uids[tool->GetUID()];
        // There is no break, so a later match replaces an earlier one and the last bevel wheel
        // that polishes CR-39 is kept.
        if (tool->GetGeometry() == "BEVEL" && tool->GetProcessData().CanPolish("CR-39"))
            polishing = tool;
    }
    ASSERT_NE(polishing, nullptr) << "no bevel wheel of the main stack polishes CR-39";
    EXPECT_EQ(polishing->GetName(), "Polish Bevel");
    NTool* standard = main->GetTool("Standard Bevel");
    // The pairing is purely arithmetic: a standard cutter with uid 100 would need a polishing
    // wheel with uid 300. Renumbering one without the other breaks it.
    EXPECT_EQ(polishing->GetUID(), standard->GetUID() + 200);
    EXPECT_TRUE(polishing->IsInstalled()) << "the polishing wheel is not installed with the standard cutter";
    for (const char* material : {"CR-39", "Poly", "Hi-Idx", "Trivex"}) {
        // Both kinds of polishing must be present for each material. CanPolish alone wouldn't show
        // this, as it is already true for a tool with wet polishing only.
        EXPECT_EQ(TextOf([&] { polishing->GetProcessData().GetDryPolishProcessData(material); }), "") << material;
        EXPECT_EQ(TextOf([&] { polishing->GetProcessData().GetWetPolishProcessData(material); }), "") << material;
        EXPECT_FALSE(polishing->GetProcessData().CanFinish(material)) << material;
        EXPECT_FALSE(standard->GetProcessData().CanPolish(material)) << material;
    }
}

// A machine set up before the factory data gained a phase, a wheel or a
// tool type gets them at its next start through its factory defaults, and
// keeps every value its operator edited.
TEST_F(ProcessDataTest, AnExistingMachineGainsNewFactoryPhasesAndWheelsAndKeepsItsEditedValues)
{
    // The finishing wheels' process file as such a machine holds it: no
    // advanced roughing, and a finishing take-off the operator changed.
    std::string phases;
    // Finishing gets 0.07 and the other three phases 0.03, so the checks below can tell an
    // operator's value from a factory one and one phase from another.
    for (const char* phase : {"Finishing", "Grooving", "Shelving", "WetPolishing"})
        phases += std::string("<Phase><name>") + phase + "</name><Spiral><GeneralSettings><takeOff>" +
                  (std::string(phase) == "Finishing" ? "0.07" : "0.03") +
                  "</takeOff></GeneralSettings></Spiral></Phase>";
    folder.WriteFile("setup/process/finisher.xml",
                     ToolTypeXml("<uid>FINISHER</uid><name>Finishing wheel</name><Material><name>CR-39</name>"
                                 "<Default_Name>CR-39</Default_Name>" + phases + "</Material>"));
    // Its main stack as it was installed: the stack without a polishing wheel.
    folder.WriteFile("setup/toolstore/07-316-852 T1.xml",
                     "<?xml version=\"1.0\"?>\n<root><id>07-316-852</id><uid>T1</uid><name>Main Wheel Stack</name>"
                     "<IsInstalled>true</IsInstalled><CanDoFourAxes>false</CanDoFourAxes>"
                     "<Active_Cutter_ID>100</Active_Cutter_ID><toolAssembly>"
                     "<tool><name>Rougher</name><geometry>CYLINDER</geometry><uid>320</uid>"
                     "<processData>ROUGHER</processData><dimensions><radius>10.9</radius></dimensions></tool>"
                     "<tool><name>Finisher</name><geometry>CYLINDER</geometry><uid>301</uid>"
                     "<processData>FINISHER</processData></tool></toolAssembly></root>\n");
    // An empty root: the file exists, but names no installed assembly.
    folder.WriteFile("setup/toolsInstalled.xml", "<?xml version=\"1.0\"?>\n<root/>\n");

    NProcessData data;
    data.Load();
    // Only finisher.xml was in setup/process/, so files such as polish.xml have to be added from
    // the defaults.
    EXPECT_TRUE(data.AreProcessDataAdded()) << "the new tool type's file was not added";
    EXPECT_TRUE(folder.Exists("setup/process/polish.xml"));

    NProcessToolType* finisher = data.GetProcessDataLibrary()->GetToolType("FINISHER");
    NToolProcessData process;
    process.SetProcessData(finisher);
    // All four phases from the old file must keep their values; merging in the new phase may not
    // reset its neighbours.
    EXPECT_DOUBLE_EQ(process.GetFinishProcessData("CR-39")->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.07);
    EXPECT_DOUBLE_EQ(process.GetGrooveProcessData("CR-39")->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.03);
    EXPECT_DOUBLE_EQ(process.GetShelfProcessData("CR-39")->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.03);
    EXPECT_DOUBLE_EQ(process.GetWetPolishProcessData("CR-39")->mSpiralToolSettings.mGeneral.takeOff.GetValue(),
                     0.03);
    std::unique_ptr<NAdvancedRoughMaterialSettings> advanced;
    // The result is assigned inside the lambda so that a throw shows up as readable text. The null
    // check then guards the dereference that follows.
    EXPECT_EQ(TextOf([&] { advanced = process.GetAdvancedRoughMaterialSettings("CR-39"); }), "");
    ASSERT_NE(advanced, nullptr);
    EXPECT_DOUBLE_EQ(advanced->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.5) << "not the factory value";

    NToolAssembly* main = ById(data.GetToolStore(), "07-316-852");
    ASSERT_NE(main, nullptr);
    // The uid T1 from the file shows that the existing stack was extended and not replaced by a
    // fresh factory one.
    EXPECT_EQ(main->GetAssemblyUID(), "T1");
    ASSERT_NE(main->GetTool("Polish Bevel"), nullptr) << "the factory polishing wheel did not reach the stack";
    EXPECT_TRUE(main->GetTool("Polish Bevel")->GetProcessData().CanPolish("CR-39"));
    // The radius 10.9 was in the old stack file, so gaining a wheel must leave the other tools'
    // dimensions alone.
    EXPECT_DOUBLE_EQ(main->GetTool("Rougher")->GetRadius(), 10.9);

    // What the machine writes back still holds the operator's values.
    data.Save();
    // Checks the raw text, as the edited value and the gained phase must both be in the file
    // itself and not just in memory.
    const std::string written = folder.ReadFile("setup/process/finisher.xml");
    EXPECT_NE(written.find("<takeOff>0.07</takeOff>"), std::string::npos) << written;
    EXPECT_NE(written.find("AdvancedRoughing"), std::string::npos) << written;
}

TEST_F(ProcessDataTest, NextStartKeepsEditedFilesAndTheInstalledAssemblies)
{
    // Declared outside the block so that the uid outlives the first NProcessData and can be
    // compared after the second start.
    std::string mainUid;
    {
        NProcessData data;
        data.Load();
        mainUid = ById(data.GetToolStore(), "07-316-852")->GetAssemblyUID();
        // Writes the installed selection to disk, where the second start can read it.
        NSetupSystem::Save(false, "toolsInstalled.xml:/");
    }
    // Pullback id 0 is the edit: the factory drill has id 1 for Poly, so reading 0 later proves
    // the file was not overwritten.
    const std::string edited =
        ToolTypeXml("<uid>DRILL</uid><name>Drill</name><Material><name>Poly</name><Default_Name>Poly</Default_Name>"
                    "<Phase><name>Drilling</name><DrillToolMaterialSettings><Drill><pullback>0</pullback></Drill>"
                    "</DrillToolMaterialSettings></Phase></Material>");
    folder.WriteFile("setup/process/drill.xml", edited);
    NProcessData data;
    data.Load();
    // Every factory file is already in setup/, so nothing is added this time.
    EXPECT_FALSE(data.AreProcessDataAdded());
    NToolProcessData drill;
    drill.SetProcessData(data.GetProcessDataLibrary()->GetToolType("DRILL"));
    EXPECT_EQ(drill.GetDrillProcessData("Poly")->mDrillToolMaterialSettings.mDrill.pullback.GetId(), 0);
    NToolStore* store = data.GetToolStore();
    ASSERT_EQ(store->GetNumberOfTools(), 2u);
    // An equal uid means the stack was read back from its file and not created anew.
    EXPECT_EQ(ById(store, "07-316-852")->GetAssemblyUID(), mainUid);
    EXPECT_TRUE(ById(store, "07-316-852")->IsInstalled());
}

TEST_F(ProcessDataTest, CountersFilesDoNotCountAsAssembliesAndOtherMainStacksAreNotPlaced)
{
    // Neither file is an assembly, yet their presence matters. The main stack is still added to
    // the store but stays uninstalled, while the auxiliary assembly is placed as on a first start.
    folder.WriteFile("setup/toolstore/07-316-852 1.counters.xml", "<root/>");
    folder.WriteFile("setup/toolstore/41736 note.txt", "x");
    NProcessData data;
    data.Load();
    NToolAssembly* main = ById(data.GetToolStore(), "07-316-852");
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->IsInstalled());
    EXPECT_TRUE(ById(data.GetToolStore(), "58213-27406")->IsInstalled());
}

TEST_F(ProcessDataTest, InstallingReplacesOnlyTheAssemblyOfTheSameSpindle)
{
    NProcessData data;
    data.Load();
    NToolStore* store = data.GetToolStore();
    NToolAssembly* first = ById(store, "07-316-852");
    // Adds a second assembly of the same kind from the catalogue. New tools go to the end of the
    // store, so the last index finds it, whereas ById would return the first one.
    store->AddNewTool(*data.GetToolCatalog()->GetAssemblyID("07-316-852"), false);
    NToolAssembly* second = store->GetToolAssembly(store->GetNumberOfTools() - 1);
    NToolAssembly* aux = ById(store, "58213-27406");
    EXPECT_NE(second->GetAssemblyUID(), first->GetAssemblyUID());
    EXPECT_NE(second->GetFileName(), first->GetFileName());
    EXPECT_FALSE(second->IsInstalled());

    // Setting this one value also updates the other assemblies: the one on the same spindle is
    // switched off and the spindle's uid moves to the new assembly. The auxiliary spindle is not
    // touched.
    second->mInstalled.SetValue(true);
    EXPECT_TRUE(second->IsInstalled());
    EXPECT_FALSE(first->IsInstalled());
    EXPECT_TRUE(aux->IsInstalled());
    EXPECT_EQ(store->GetMainSpindleUID(), second->GetAssemblyUID());

    // The two spindles differ here. Switching off the auxiliary assembly clears its uid, but
    // switching off the main one leaves the main uid pointing at it.
    aux->mInstalled.SetValue(false);
    EXPECT_EQ(store->GetAuxSpindleUID(), "");
    second->mInstalled.SetValue(false);
    EXPECT_EQ(store->GetMainSpindleUID(), second->GetAssemblyUID());

    NUtils::NListParam list;
    store->GetListOfToolAssembly(list, false);
    // Three assemblies plus a closing NO_ASSEMBLY entry. Its id is the next free index: the
    // assemblies take 0 to 2, so it gets 3.
    ASSERT_EQ(list.GetItemCount(), 4u);
    EXPECT_EQ(list.GetListItem(3)->GetLabel(), "NO_ASSEMBLY");
    EXPECT_EQ(list.GetListItem(3)->GetId(), 3);
    NUtils::NListParam byType;
    store->GetListOfToolAssemblyByType("none", byType);
    // A type without matches still yields one entry, and the list's current id is then -1.
    ASSERT_EQ(byType.GetItemCount(), 1u);
    EXPECT_EQ(byType.GetId(), -1);
    // The pointer must not be used after this call; only the store's count is checked.
    store->RemoveTool(second);
    EXPECT_EQ(store->GetNumberOfTools(), 2u);
}

TEST_F(ProcessDataTest, ChuckSelectionInstallsChucksAndClampsByUid)
{
    // The selection lists outlive the store that follows them, as the machine's do.
    NUtils::NUIListParam list;
    NUtils::NUIListParam clamps;
    NProcessData data;
    data.Load();
    NChuckStore* chucks = data.GetChuckStore();
    NChuck* installed = chucks->GetCurrentlyInstalledChuck(false);
    EXPECT_EQ(installed->GetName(), "Pelmor 3-Pin 20x20");
    EXPECT_EQ(installed->GetKey(), "ChuckStore/Pelmor_3-Pin_20x20.xml");
    // This chuck is measured at an arbitrary angle, while the second one below has a radius that
    // changes with the angle: 10 at 0 degrees and 9 at 90.
    EXPECT_DOUBLE_EQ(installed->GetRadiusAtAngle(NAngle(37, NAngle::DEGREES)), 10.5);
    NChuck* second = chucks->GetChuck(1);
    EXPECT_NEAR(second->GetRadiusAtAngle(NAngle(0, NAngle::DEGREES)), 10, 1e-12);
    EXPECT_NEAR(second->GetRadiusAtAngle(NAngle(90, NAngle::DEGREES)), 9, 1e-12);

    chucks->GetListOfChuck(list);
    // Ids in this list are chuck uids, not positions: uid 2 belongs to the chuck at index 1.
    // Choosing an entry is enough to install it and to release the previous one.
    list.GoToID(2);
    EXPECT_TRUE(second->IsInstalled());
    EXPECT_FALSE(installed->IsInstalled());
    // With no clamp installed, true gives nullptr and false throws, so a caller that passes true
    // has to test the result.
    EXPECT_EQ(chucks->GetCurrentlyInstalledClamp(true), nullptr);
    EXPECT_EQ(TextOf([&] { chucks->GetCurrentlyInstalledClamp(false); }), "No Clamp Is Installed");

    // A saved clamp selection (uid 2) found in a refilled list.
    clamps.AddItem(std::make_unique<NUtils::NListItem>("17x17", "", 2, true));
    // The selection is made before the store fills the list, and uid 2 must still be the chosen
    // entry afterwards for the clamp to be found.
    clamps.GoToID(2);
    chucks->GetListOfClamp(clamps);
    EXPECT_EQ(chucks->GetCurrentlyInstalledClamp(false)->GetName(), "17x17");

    // Spaces become underscores, and .xml is added only when the name doesn't already end with it.
    EXPECT_EQ(NChuck::KeyOf("ChuckStore/", "My Chuck"), "ChuckStore/My_Chuck.xml");
    EXPECT_EQ(NChuck::KeyOf("ChuckStore/", "a.xml"), "ChuckStore/a.xml");
    NTopSideClamp small("s", 9, 10, 18);
    EXPECT_EQ(small.GetASize(), 17u);
    EXPECT_EQ(small.GetBSize(), 18u);
}

TEST_F(ProcessDataTest, CopiedMaterialsTakeTheDefaultsOfTheirFactoryMaterial)
{
    {
        NProcessData data;
        data.Load();
        NMaterialLibrary* library = data.GetMaterialLibrary();
        NMaterial* copy = library->AddNewMaterial("My Poly");
        // The default name ties the copy to its factory material, which is where a reset after the
        // next start takes its values from.
        copy->defaultName.SetValue("Poly");
        copy->lmatType.SetValue(42);
        copy->polishWaterPumpPct.SetValue(99);
        library->Save();
    }
    NProcessData data;
    data.Load();
    NMaterial* copy = data.GetMaterialLibrary()->GetMaterialByName("My Poly");
    EXPECT_DOUBLE_EQ(copy->polishWaterPumpPct.GetValue(), 99);
    // The reset brings the pump value from 99 back to 25 but must spare the name, the default name
    // and lmatType. Otherwise the copy would lose its identity and turn into a second Poly.
    copy->GetGroup()->ResetToDefault();
    EXPECT_DOUBLE_EQ(copy->polishWaterPumpPct.GetValue(), 25); // Poly's factory value
    EXPECT_EQ(copy->GetName(), "My Poly");
    EXPECT_EQ(copy->GetDefaultName(), "Poly");
    EXPECT_EQ(copy->lmatType.GetValue(), 42);
}

TEST_F(ProcessDataTest, CopiedProcessMaterialsTakeTheDefaultsOfTheirFactoryMaterial)
{
    std::string finisher = folder.ReadFile("defaults/process/finisher.xml");
    const std::string copy = "<Material><name>My Poly</name><Default_Name>Poly</Default_Name><Phase><name>Finishing</name>"
                             "<Spiral><GeneralSettings><takeOff>0.5</takeOff></GeneralSettings></Spiral></Phase></Material>";
    // Places the copy as the last material, directly before the closing tag. If the tag were
    // absent, find would return npos and insert would throw.
    finisher.insert(finisher.find("</ToolType>"), copy);
    // erase with one argument cuts from this tag to the end of the text, so the stored crc, which
    // belonged to the text before the insertion, is gone from the edited file.
    finisher.erase(finisher.find("<crc>"));
    folder.WriteFile("setup/process/finisher.xml", finisher);
    NProcessData data;
    data.Load();
    NToolProcessData tool;
    tool.SetProcessData(data.GetProcessDataLibrary()->GetToolType("FINISHER"));
    NProcessMaterial* material = data.GetProcessDataLibrary()->GetToolType("FINISHER")->GetProcessMaterial("My Poly");
    // The settings come back as a base pointer. The cast gives nullptr if the phase holds another
    // kind of settings, which the next line catches.
    auto* finish = dynamic_cast<NFinishMaterialSettings*>(material->GetPhaseSettings("Finishing"));
    ASSERT_NE(finish, nullptr);
    EXPECT_DOUBLE_EQ(finish->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.5);
    // My Poly has no entry in the factory file, so its default is found through Default_Name:
    // takeOff goes from 0.5 to Poly's 0.1. Both names must survive the reset.
    material->GetGroup()->ResetToDefault();
    EXPECT_DOUBLE_EQ(finish->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.1); // Poly's factory value
    EXPECT_EQ(material->GetName(), "My Poly");
    EXPECT_EQ(material->GetDefaultName(), "Poly");
}

} // namespace
