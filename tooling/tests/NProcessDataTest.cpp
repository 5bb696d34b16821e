#include "tooling/NProcessData.h"

#include "nutils/setup/NSetupSystem.h"
#include "nutils/text/NWException.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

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
    void SetUp() override
    {
        std::filesystem::copy(std::string(ARVEX_SOURCE_DIR) + "/defaults", folder.Path() / "defaults",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(folder.Path() / "setup");
        NSetupSystem::SetPath("./setup/");
    }
    WorkingFolder folder;
};

NToolAssembly* ById(NToolStore* store, const std::string& id)
{
    for (unsigned i = 0; i < store->GetNumberOfTools(); ++i)
        if (store->GetToolAssembly(i)->GetAssemblyID() == id)
            return store->GetToolAssembly(i);
    return nullptr;
}

TEST_F(ProcessDataTest, FirstStartCopiesDefaultsAndInstallsTheDefaultAssemblies)
{
    folder.WriteFile("setup/toolstore/old.dump", "x");
    NProcessData data;
    EXPECT_EQ(TextOf([&] { data.GetToolStore(); }), "No Process data loaded.");
    EXPECT_NE(data.GetToolStore(true), nullptr);
    data.Load();
    EXPECT_TRUE(data.HasBeenLoaded());
    EXPECT_TRUE(data.AreProcessDataAdded());
    for (const char* name : {"rougher.xml", "finisher.xml", "bevel.xml", "drill.xml"})
        EXPECT_TRUE(folder.Exists(std::string("setup/process/") + name)) << name;
    EXPECT_FALSE(folder.Exists("setup/toolstore/old.dump"));
    EXPECT_TRUE(folder.Exists("setup/materials.xml"));
    EXPECT_EQ(TextOf([&] { data.Load(); }), "Process data already loaded.");

    NToolStore* store = data.GetToolStore();
    ASSERT_EQ(store->GetNumberOfTools(), 2u);
    NToolAssembly* main = ById(store, "07-316-852");
    NToolAssembly* aux = ById(store, "58213-27406");
    ASSERT_TRUE(main && aux);
    EXPECT_TRUE(main->IsInstalled());
    EXPECT_TRUE(aux->IsInstalled());
    EXPECT_EQ(main->mActiveCutter.GetId(), 100);
    EXPECT_EQ(store->GetMainSpindleUID(), main->GetAssemblyUID());
    EXPECT_EQ(store->GetAuxSpindleUID(), aux->GetAssemblyUID());
    EXPECT_TRUE(main->GetTool("Standard Bevel")->IsInstalled());
    EXPECT_FALSE(main->GetTool("Shallow Bevel")->IsInstalled());
    EXPECT_TRUE(folder.Exists("setup/toolstore/07-316-852 " + main->GetAssemblyUID() + ".xml"));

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
    int checked = 0;
    for (unsigned a = 0; a < store->GetNumberOfTools(); ++a) {
        NToolAssembly* assembly = store->GetToolAssembly(a);
        if (!assembly->CanDoFourAxes())
            continue;
        NUtils::NListParam tools;
        assembly->GetListOfTool(tools);
        for (unsigned t = 0; t < tools.GetItemCount(); ++t) {
            auto* tool = static_cast<NTool*>(tools.GetListItem(static_cast<int>(t))->GetItem());
            for (const char* material : {"CR-39", "Poly", "Hi-Idx", "Trivex"}) {
                if (tool == nullptr || !tool->GetProcessData().CanFinish(material))
                    continue;
                ++checked;
                EXPECT_EQ(TextOf([&] { tool->GetProcessData().GetAdvancedRoughMaterialSettings(material); }), "")
                    << tool->GetName() << " " << material;
            }
        }
    }
    EXPECT_EQ(checked, 4) << "the groove wheel finishes the four factory materials";
}

TEST_F(ProcessDataTest, NextStartKeepsEditedFilesAndTheInstalledAssemblies)
{
    std::string mainUid;
    {
        NProcessData data;
        data.Load();
        mainUid = ById(data.GetToolStore(), "07-316-852")->GetAssemblyUID();
        NSetupSystem::Save(false, "toolsInstalled.xml:/");
    }
    const std::string edited =
        ToolTypeXml("<uid>DRILL</uid><name>Drill</name><Material><name>Poly</name><Default_Name>Poly</Default_Name>"
                    "<Phase><name>Drilling</name><DrillToolMaterialSettings><Drill><pullback>0</pullback></Drill>"
                    "</DrillToolMaterialSettings></Phase></Material>");
    folder.WriteFile("setup/process/drill.xml", edited);
    NProcessData data;
    data.Load();
    EXPECT_FALSE(data.AreProcessDataAdded());
    NToolProcessData drill;
    drill.SetProcessData(data.GetProcessDataLibrary()->GetToolType("DRILL"));
    EXPECT_EQ(drill.GetDrillProcessData("Poly")->mDrillToolMaterialSettings.mDrill.pullback.GetId(), 0);
    NToolStore* store = data.GetToolStore();
    ASSERT_EQ(store->GetNumberOfTools(), 2u);
    EXPECT_EQ(ById(store, "07-316-852")->GetAssemblyUID(), mainUid);
    EXPECT_TRUE(ById(store, "07-316-852")->IsInstalled());
}

TEST_F(ProcessDataTest, CountersFilesDoNotCountAsAssembliesAndOtherMainStacksAreNotPlaced)
{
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
    store->AddNewTool(*data.GetToolCatalog()->GetAssemblyID("07-316-852"), false);
    NToolAssembly* second = store->GetToolAssembly(store->GetNumberOfTools() - 1);
    NToolAssembly* aux = ById(store, "58213-27406");
    EXPECT_NE(second->GetAssemblyUID(), first->GetAssemblyUID());
    EXPECT_NE(second->GetFileName(), first->GetFileName());
    EXPECT_FALSE(second->IsInstalled());

    second->mInstalled.SetValue(true);
    EXPECT_TRUE(second->IsInstalled());
    EXPECT_FALSE(first->IsInstalled());
    EXPECT_TRUE(aux->IsInstalled());
    EXPECT_EQ(store->GetMainSpindleUID(), second->GetAssemblyUID());

    aux->mInstalled.SetValue(false);
    EXPECT_EQ(store->GetAuxSpindleUID(), "");
    second->mInstalled.SetValue(false);
    EXPECT_EQ(store->GetMainSpindleUID(), second->GetAssemblyUID());

    NUtils::NListParam list;
    store->GetListOfToolAssembly(list, false);
    ASSERT_EQ(list.GetItemCount(), 4u);
    EXPECT_EQ(list.GetListItem(3)->GetLabel(), "NO_ASSEMBLY");
    EXPECT_EQ(list.GetListItem(3)->GetId(), 3);
    NUtils::NListParam byType;
    store->GetListOfToolAssemblyByType("none", byType);
    ASSERT_EQ(byType.GetItemCount(), 1u);
    EXPECT_EQ(byType.GetId(), -1);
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
    EXPECT_DOUBLE_EQ(installed->GetRadiusAtAngle(NAngle(37, NAngle::DEGREES)), 10.5);
    NChuck* second = chucks->GetChuck(1);
    EXPECT_NEAR(second->GetRadiusAtAngle(NAngle(0, NAngle::DEGREES)), 10, 1e-12);
    EXPECT_NEAR(second->GetRadiusAtAngle(NAngle(90, NAngle::DEGREES)), 9, 1e-12);

    chucks->GetListOfChuck(list);
    list.GoToID(2);
    EXPECT_TRUE(second->IsInstalled());
    EXPECT_FALSE(installed->IsInstalled());
    EXPECT_EQ(chucks->GetCurrentlyInstalledClamp(true), nullptr);
    EXPECT_EQ(TextOf([&] { chucks->GetCurrentlyInstalledClamp(false); }), "No Clamp Is Installed");

    // A saved clamp selection (uid 2) found in a refilled list.
    clamps.AddItem(std::make_unique<NUtils::NListItem>("17x17", "", 2, true));
    clamps.GoToID(2);
    chucks->GetListOfClamp(clamps);
    EXPECT_EQ(chucks->GetCurrentlyInstalledClamp(false)->GetName(), "17x17");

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
        copy->defaultName.SetValue("Poly");
        copy->lmatType.SetValue(42);
        copy->polishWaterPumpPct.SetValue(99);
        library->Save();
    }
    NProcessData data;
    data.Load();
    NMaterial* copy = data.GetMaterialLibrary()->GetMaterialByName("My Poly");
    EXPECT_DOUBLE_EQ(copy->polishWaterPumpPct.GetValue(), 99);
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
    finisher.insert(finisher.find("</ToolType>"), copy);
    finisher.erase(finisher.find("<crc>"));
    folder.WriteFile("setup/process/finisher.xml", finisher);
    NProcessData data;
    data.Load();
    NToolProcessData tool;
    tool.SetProcessData(data.GetProcessDataLibrary()->GetToolType("FINISHER"));
    NProcessMaterial* material = data.GetProcessDataLibrary()->GetToolType("FINISHER")->GetProcessMaterial("My Poly");
    auto* finish = dynamic_cast<NFinishMaterialSettings*>(material->GetPhaseSettings("Finishing"));
    ASSERT_NE(finish, nullptr);
    EXPECT_DOUBLE_EQ(finish->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.5);
    material->GetGroup()->ResetToDefault();
    EXPECT_DOUBLE_EQ(finish->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.1); // Poly's factory value
    EXPECT_EQ(material->GetName(), "My Poly");
    EXPECT_EQ(material->GetDefaultName(), "Poly");
}

} // namespace
