/*
 * Checks that tool types read from one XML folder are completed with values from a parallel
 * defaults folder, and that they can be looked up, edited, saved and read back. The library tests
 * share a fixture that writes the same tool type into both folders with differing values, so an
 * assertion can tell which file a value came from. Nothing is read until Load runs, so each test
 * builds a library, loads it and then asks for tool types by uid. The last test needs no files and
 * exercises phase construction from several threads.
 */
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NToolProcessData.h"

#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/param/NListParam.h"
#include "nutils/text/NWException.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using ToolingTest::KeyOf;

// The setup copy gives takeOff 0.2 and leaves toolRpm out, so a toolRpm of 12 can only come from
// the defaults. WetPolishing has no settings at all, which must still count as a phase that
// exists.
const std::string kCylinder = ToolTypeXml(
    "<uid>CYL</uid><name>Cylinder</name>"
    "<Material><name>Poly</name><Default_Name>Poly</Default_Name>"
    "<Phase><name>Finishing</name><Spiral><GeneralSettings><takeOff>0.2</takeOff></GeneralSettings></Spiral></Phase>"
    "<Phase><name>WetPolishing</name></Phase></Material>"
    "<Material><name>CR-39</name><Default_Name>CR-39</Default_Name><Phase><name>Roughing</name></Phase></Material>");

// Covers Poly with Finishing only. Its takeOff of 0.3 differs from the setup value on purpose:
// reading 0.2 shows the setup file wins, and reading 0.3 after a reset shows the default was
// remembered.
const std::string kCylinderDefaults = ToolTypeXml(
    "<uid>CYL</uid><name>Cylinder</name>"
    "<Material><name>Poly</name><Default_Name>Poly</Default_Name>"
    "<Phase><name>Finishing</name><Spiral><GeneralSettings><toolRpm>12</toolRpm><takeOff>0.3</takeOff>"
    "</GeneralSettings></Spiral></Phase></Material>");

class ProcessLibraryTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder.WriteFile("setup/process/cyl.xml", kCylinder);
        folder.WriteFile("defaults/process/cyl.xml", kCylinderDefaults);
    }
    // Both paths end in a slash, and the tests pass them to the library in that form.
    std::string Setup() const { return folder / "setup/process/"; }
    std::string Defaults() const { return folder / "defaults/process/"; }

    TempFolder folder;
};

TEST_F(ProcessLibraryTest, LoadsOnlyPlainXmlFilesAndFindsToolTypesByUid)
{
    // Each of these holds a valid tool type with uid X, so a file wrongly accepted would push the
    // count above 1. Among the names refused are an upper-case extension and one with .xml in the
    // middle as well as at the end.
    for (const char* name : {"cyl - Copy.xml", "cyl.xml.bak", "notes.txt", "OTHER.XML", "a.xml.old.xml"})
        folder.WriteFile(std::string("setup/process/") + name, ToolTypeXml("<uid>X</uid><name>X</name>"));
    NProcessDataLibrary library(Setup(), Defaults());
    library.Load();
    EXPECT_TRUE(library.IsLoaded());
    ASSERT_EQ(library.GetNumberOfToolTypes(), 1u);
    EXPECT_EQ(library.GetToolType("CYL")->GetName(), "Cylinder");
    // The uid must match in case, and the display name is not accepted in its place.
    EXPECT_EQ(KeyOf([&] { library.GetToolType("cyl"); }), "TOOL_TYPE_DOESNT_EXIST");
    EXPECT_EQ(KeyOf([&] { library.GetToolType("Cylinder"); }), "TOOL_TYPE_DOESNT_EXIST");

    NUtils::NListParam list;
    // The list starts with a foreign entry to show that filling appends. The new entry sits at
    // position 1 but has id 0, so the id doesn't follow the position in the list.
    list.AddItem(std::make_unique<NUtils::NListItem>("first", "", 7));
    library.FillToolTypeList(list);
    ASSERT_EQ(list.GetItemCount(), 2u);
    EXPECT_EQ(list.GetListItem(1)->GetLabel(), "Cylinder");
    EXPECT_EQ(list.GetListItem(1)->GetId(), 0);
}

TEST_F(ProcessLibraryTest, LookupsByMaterialAndPhase)
{
    NProcessDataLibrary library(Setup(), Defaults());
    library.Load();
    NProcessToolType* cyl = library.GetToolType("CYL");
    struct Case {
        const char* material;
        const char* phase;
        const char* error; // "" when the phase exists
    } cases[] = {
        {"Poly", "Finishing", ""},          {"Poly", "WetPolishing", ""},        {"CR-39", "Roughing", ""},
        {"Poly", "Roughing", "PHASE_NOT_FOUND"}, {"poly", "Finishing", "MATERIAL_NOT_FOUND"},
        {"Trivex", "Roughing", "MATERIAL_NOT_FOUND"},
    };
    // The error column serves both checks: an empty string means the lookup must succeed and
    // CanDoPhase must be true. The material is checked before the phase, so "poly" with an
    // existing phase name still reports the material.
    for (const auto& c : cases) {
        EXPECT_EQ(KeyOf([&] { cyl->GetPhaseProcessData(c.material, c.phase); }), c.error)
            << c.material << " " << c.phase;
        EXPECT_EQ(cyl->CanDoPhase(c.material, c.phase), std::string(c.error).empty()) << c.material << c.phase;
    }
    // Values from the values file, defaults from the defaults file.
    auto* finish = dynamic_cast<NFinishMaterialSettings*>(cyl->GetPhaseProcessData("Poly", "Finishing")->GetSettings());
    ASSERT_NE(finish, nullptr);
    EXPECT_DOUBLE_EQ(finish->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.2);
    EXPECT_DOUBLE_EQ(finish->mSpiralToolSettings.mGeneral.toolRpm.GetValue(), 12);
    // Receiving RESET on the button puts the group back to its defaults, so takeOff goes from 0.2
    // to 0.3.
    finish->mSpiralToolSettings.mResetButton.SetReceivedValue("RESET");
    EXPECT_DOUBLE_EQ(finish->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.3);

    NUtils::NListParam phases;
    cyl->GetProcessMaterial("Poly")->FillPhaseList(phases);
    ASSERT_EQ(phases.GetItemCount(), 2u);
    // The label shown to a user has a space, while the phase name used for lookups is
    // "WetPolishing".
    EXPECT_EQ(phases.GetListItem(1)->GetLabel(), "Wet Polishing");
}

TEST_F(ProcessLibraryTest, ToolProcessDataHandsOutIndependentCopies)
{
    NProcessDataLibrary library(Setup(), Defaults());
    library.Load();
    // Before SetProcessData is called the queries answer false, and a getter reports a missing
    // material.
    NToolProcessData none;
    EXPECT_FALSE(none.CanFinish("Poly"));
    EXPECT_FALSE(none.CanPolish("Poly"));
    EXPECT_EQ(KeyOf([&] { none.GetFinishProcessData("Poly"); }), "MATERIAL_NOT_FOUND");

    NToolProcessData data;
    data.SetProcessData(library.GetToolType("CYL"));
    EXPECT_TRUE(data.CanFinish("Poly"));
    EXPECT_TRUE(data.CanPolish("Poly")); // wet only
    EXPECT_FALSE(data.CanPolish("CR-39"));
    EXPECT_TRUE(data.CanRough("CR-39"));
    EXPECT_FALSE(data.CanFinish("poly"));
    EXPECT_FALSE(data.CanDrill("Poly"));

    auto first = data.GetFinishProcessData("Poly");
    auto second = data.GetFinishProcessData("Poly");
    // Changing one result must reach neither a copy taken earlier nor one taken later, so 0.2 is
    // expected from both.
    first->mSpiralToolSettings.mGeneral.takeOff.SetValue(4.0);
    EXPECT_DOUBLE_EQ(second->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.2);
    EXPECT_DOUBLE_EQ(data.GetFinishProcessData("Poly")->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.2);
    // Poly exists but has no Drilling phase, whereas Glass is unknown altogether, hence the two
    // different keys.
    EXPECT_EQ(KeyOf([&] { data.GetDrillProcessData("Poly"); }), "PHASE_NOT_FOUND");
    EXPECT_EQ(KeyOf([&] { data.GetShelfProcessData("Glass"); }), "MATERIAL_NOT_FOUND");
}

TEST_F(ProcessLibraryTest, BadPhasesAndDuplicateMaterialsLoadWhatTheyCan)
{
    // "Polishing" is not a known phase type. Roughing before it is kept and Finishing after it is
    // lost, yet the materials that follow still load. The second Poly counts separately, giving 2
    // + 1 = 3 materials.
    folder.WriteFile("setup/process/odd.xml",
                     ToolTypeXml("<uid>ODD</uid><name>Odd</name>"
                                 "<Material><name>Poly</name><Default_Name>Poly</Default_Name>"
                                 "<Phase><name>Roughing</name></Phase><Phase><name>Polishing</name></Phase>"
                                 "<Phase><name>Finishing</name></Phase></Material>"
                                 "<Material><name>Poly</name><Default_Name>Poly</Default_Name>"
                                 "<Phase><name>Grooving</name></Phase></Material>"
                                 "<Material><name>Hi-Idx</name><Default_Name>Hi-Idx</Default_Name>"
                                 "<Phase><name>Shelving</name></Phase></Material>"));
    NProcessDataLibrary library(Setup(), Defaults());
    library.Load();
    NProcessToolType* odd = library.GetToolType("ODD");
    EXPECT_EQ(odd->GetNumberOfMaterials(), 3u);
    EXPECT_TRUE(odd->CanDoPhase("Poly", "Roughing"));
    EXPECT_FALSE(odd->CanDoPhase("Poly", "Finishing"));
    EXPECT_TRUE(odd->CanDoPhase("Hi-Idx", "Shelving"));
}

TEST_F(ProcessLibraryTest, SavedFilesReadBackEqual)
{
    {
        // The inner scope destroys the first library, so the second one can only get these values
        // from disk.
        NProcessDataLibrary library(Setup(), Defaults());
        library.Load();
        NProcessToolType* cyl = library.GetToolType("CYL");
        // A material has to be added before a phase can be added to it.
        cyl->AddMaterial("Trivex");
        cyl->AddNewPhase("Trivex", "Drilling");
        auto* drill = dynamic_cast<NDrillMaterialSettings*>(cyl->GetPhaseProcessData("Trivex", "Drilling")->GetSettings());
        drill->mDrillToolMaterialSettings.mDrill.pullback.GoToID(1);
        drill->mDrillToolMaterialSettings.mExit.speed.SetValue(3.5);
        cyl->RemoveMaterial("CR-39");
        cyl->AddMaterial("Glass");
        cyl->AddNewPhase("Glass", "Roughing");
        library.Save();
    }
    const std::string text = folder.ReadFile("setup/process/cyl.xml");
    EXPECT_NE(text.find("<crc>"), std::string::npos);
    NProcessDataLibrary again(Setup(), Defaults());
    again.Load();
    NProcessToolType* cyl = again.GetToolType("CYL");
    // Two materials at the start, plus Trivex, minus CR-39, plus Glass leaves three.
    EXPECT_EQ(cyl->GetNumberOfMaterials(), 3u);
    EXPECT_FALSE(cyl->CanDoPhase("CR-39", "Roughing"));
    EXPECT_TRUE(cyl->CanDoPhase("Glass", "Roughing"));
    NToolProcessData data;
    data.SetProcessData(cyl);
    auto drill = data.GetDrillProcessData("Trivex");
    EXPECT_EQ(drill->mDrillToolMaterialSettings.mDrill.pullback.GetId(), 1);
    EXPECT_DOUBLE_EQ(drill->mDrillToolMaterialSettings.mExit.speed.GetValue(), 3.5);
    EXPECT_DOUBLE_EQ(data.GetFinishProcessData("Poly")->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.2);
}

TEST(ProcessPhaseTest, PhasesAreMadeAndDroppedOnManyThreadsAtOnce)
{
    EXPECT_EQ(KeyOf([] { NProcessPhase("Polishing"); }), "PHASE_TYPE_DOESNT_EXIST");
    { NProcessPhase gone("Roughing"); }
    // A phase made after a failed construction and after a destroyed phase must still work.
    NProcessPhase after("Drilling");
    EXPECT_EQ(after.GetName(), "Drilling");

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Each thread starts at a different name: with i = 0, thread 0 makes Grooving and
            // thread 1 Shelving. Different phase types are thus likely to be built and destroyed
            // at the same moment, 200 in all.
            const char* names[] = {"Grooving", "Shelving", "Finishing", "AdvancedRoughing"};
            for (int i = 0; i < 50; ++i) {
                NProcessPhase phase(names[(t + i) % 4]);
                EXPECT_EQ(phase.GetName(), names[(t + i) % 4]);
            }
        });
    // Destroying a std::thread that is still joinable ends the program, so all are joined before
    // the vector goes away.
    for (auto& thread : threads)
        thread.join();
}

} // namespace
