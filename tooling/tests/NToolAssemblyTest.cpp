/*
 * Runs a six-tool assembly from XML through loading, measuring, installing, copying and saving.
 * The fixture writes the shared XML text to a temporary folder, and its helper parses that file
 * into a fresh assembly, so edits made in one test cannot reach another. Tools are found by name,
 * and the measures read and write the dimensions of those same tools, so a change on either side
 * must show on the other. File naming, a refused geometry and the measure types are checked on
 * small objects of their own.
 */
#include "tooling/NToolAssembly.h"

#include "nutils/text/NWException.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The values are pasted in unescaped, so they must already be valid XML; dimensions is itself a
// run of elements.
std::string Tool(const std::string& name, const std::string& geometry, int uid, const std::string& dimensions)
{
    return "<tool><name>" + name + "</name><geometry>" + geometry + "</geometry><uid>" + std::to_string(uid) +
           "</uid><processData>CYL</processData><dimensions>" + dimensions + "</dimensions></tool>";
}

// The tests depend on these numbers. The uids decide which tools a cutter choice installs, rimless
// radius 10 and radius 9 of "Std bevel" make the second measure 1, and the third measure names a
// tool that is not in the assembly so that it stays unconnected.
const std::string kStack =
    "<?xml version=\"1.0\"?>\n<root><id>07-316-852</id><uid>CATALOG</uid><name>Main Stack</name>"
    "<image>stack.png</image><length>40</length><CanDoFourAxes>false</CanDoFourAxes>"
    "<Active_Cutter_ID>-1</Active_Cutter_ID><toolAssembly>" +
    Tool("Rougher", "CYLINDER", 300, "<z>10</z><radius>11</radius><length>8</length>") +
    Tool("Std bevel", "BEVEL", 100, "<z>0</z><radius>9</radius><length>6</length><angle>110</angle>"
                                    "<rimlessRadius>10</rimlessRadius>") +
    Tool("Shallow bevel", "BEVEL", 101, "<radius>9.5</radius>") + Tool("Shallow back", "ANGLED", 201, "<angle>-20</angle>") +
    Tool("Hi-wrap", "BEVEL", 102, "<radius>8</radius>") + Tool("Spare", "CYLINDER", 0, "<radius>5</radius>") +
    "</toolAssembly><toolEditing><image>edit.png</image>"
    "<Measure><label>Rougher radius</label><type>Abs</type><DataLink><toolName>Rougher</toolName>"
    "<toolDimension>radius</toolDimension></DataLink></Measure>"
    "<Measure><label>Bevel step</label><type>Diff(A-B)</type><DataLink_A><toolName>Std bevel</toolName>"
    "<toolDimension>rimlessRadius</toolDimension></DataLink_A><DataLink_B><toolName>Std bevel</toolName>"
    "<toolDimension>radius</toolDimension></DataLink_B></Measure>"
    "<Measure><label>Missing</label><type>Abs</type><DataLink><toolName>Nobody</toolName>"
    "<toolDimension>radius</toolDimension></DataLink></Measure>"
    "</toolEditing></root>\n";

class ToolAssemblyTest : public testing::Test {
protected:
    void SetUp() override { folder.WriteFile("catalog/07-316-852.xml", kStack); }
    std::unique_ptr<NToolAssembly> Catalogue()
    {
        auto assembly = std::make_unique<NToolAssembly>(folder / "catalog/07-316-852.xml", nullptr, nullptr, "");
        assembly->Load();
        return assembly;
    }
    TempFolder folder;
};

TEST(NToolAssemblyNames, DefaultsFileFollowsTheIdBeforeTheBlank)
{
    // Nothing is loaded here; the file name alone decides. The part before the blank,
    // "07-316-852", is put between the defaults folder and ".xml".
    NToolAssembly stored("./setup/toolstore/07-316-852 20261213081500123.xml", nullptr, nullptr,
                         "./defaults/toolCatalog/");
    EXPECT_EQ(stored.GetDefaultsFileName(), "./defaults/toolCatalog/07-316-852.xml");
    // Without a blank there is no id to take, and the result is empty rather than a path.
    NToolAssembly plain("./setup/toolstore/plain.xml", nullptr, nullptr, "./defaults/toolCatalog/");
    EXPECT_EQ(plain.GetDefaultsFileName(), "");
    const std::string a = NToolAssembly::GetNewUID();
    const std::string b = NToolAssembly::GetNewUID();
    // The same length as the run of digits after the blank in the file name above.
    EXPECT_EQ(a.size(), 17u);
    EXPECT_NE(a, b);
}

TEST_F(ToolAssemblyTest, LoadBuildsToolsAndMeasuresThatEditBothWays)
{
    auto assembly = Catalogue();
    ASSERT_EQ(assembly->GetNumberOfTool(), 6u);
    EXPECT_EQ(assembly->GetName(), "Main Stack");
    EXPECT_EQ(assembly->GetEditingImage(), "edit.png");
    EXPECT_DOUBLE_EQ(assembly->GetLength(), 40);
    // The cast also proves that the geometry text BEVEL produced the matching class, not just a
    // tool with the right name.
    auto* bevel = dynamic_cast<NBevelTool*>(assembly->GetTool("Std bevel"));
    ASSERT_NE(bevel, nullptr);
    EXPECT_NEAR(bevel->GetAngle().GetDegrees(), 110, 1e-9);
    EXPECT_THROW(assembly->GetTool("Nobody"), NUtils::NWException);

    ASSERT_EQ(assembly->GetNumberOfMeasure(), 3u);
    // These are references into the assembly, so they follow later edits and are valid only while
    // it lives.
    NUtils::NUIDoubleParam& radius = assembly->GetMeasure(0);
    NUtils::NUIDoubleParam& step = assembly->GetMeasure(1);
    EXPECT_DOUBLE_EQ(radius.GetValue(), 11);
    EXPECT_EQ(radius.GetName(), "Rougher radius");
    EXPECT_TRUE(radius.IsVisible());
    // A is the rimless radius and B the radius: 10 - 9 = 1.
    EXPECT_DOUBLE_EQ(step.GetValue(), 1);
    EXPECT_DOUBLE_EQ(assembly->GetMeasure(2).GetValue(), 0); // unconnected

    // The value reaches the tool rounded to six decimals, 1.2345678 becoming 1.234568.
    radius.SetValue(1.2345678);
    EXPECT_DOUBLE_EQ(assembly->GetTool("Rougher")->GetRadius(), 1.234568);
    // Setting a difference moves A and leaves B alone: 9 + 2.5 = 11.5 for the rimless radius.
    step.SetValue(2.5);
    EXPECT_DOUBLE_EQ(bevel->GetRimlessRadius(), 11.5);
    EXPECT_DOUBLE_EQ(bevel->GetRadius(), 9);
    // An edit on the tool flows back into the measure: 11.5 - 10 = 1.5.
    bevel->SetRadius(10);
    EXPECT_DOUBLE_EQ(step.GetValue(), 1.5);
    assembly->GetTool("Rougher")->SetRadius(6);
    EXPECT_DOUBLE_EQ(radius.GetValue(), 6);
}

TEST_F(ToolAssemblyTest, ActiveCutterChoosesTheInstalledTools)
{
    auto assembly = Catalogue();
    // This address is no real object, so code reached from here may store or compare it but must
    // not dereference it.
    auto* spindle = reinterpret_cast<NToolStoreLocation*>(0x20);
    assembly->mActiveCutter.GoToID(101);
    assembly->SetLocation(spindle);
    EXPECT_TRUE(assembly->IsInstalled());
    // Cutter 101 brings in the bevel with that uid and the angled tool 201, while the bevels 100
    // and 102 stay out. The rougher goes in as well, and the spare with uid 0 does not.
    const std::pair<const char*, bool> expected[] = {{"Rougher", true},  {"Std bevel", false}, {"Shallow bevel", true},
                                                     {"Shallow back", true}, {"Hi-wrap", false},  {"Spare", false}};
    for (const auto& [name, installed] : expected)
        EXPECT_EQ(assembly->GetTool(name)->IsInstalled(), installed) << name;

    assembly->SetLocation(nullptr);
    EXPECT_FALSE(assembly->GetTool("Rougher")->IsInstalled());
    // Switching the cutter while not installed still places the matching cutters.
    assembly->SetInstallLocation(spindle);
    assembly->mActiveCutter.GoToID(102);
    EXPECT_TRUE(assembly->GetTool("Hi-wrap")->IsInstalled());
    EXPECT_FALSE(assembly->GetTool("Shallow bevel")->IsInstalled());
    // Going to -1 does not take out what the previous choice placed.
    assembly->mActiveCutter.GoToID(-1);
    EXPECT_TRUE(assembly->GetTool("Hi-wrap")->IsInstalled());
    // The operator's switch installs at the install location.
    assembly->mInstalled.SetValue(true);
    // No cutter choice above placed the spare; the switch installs it even with the cutter at -1.
    EXPECT_TRUE(assembly->GetTool("Spare")->IsInstalled());
}

TEST_F(ToolAssemblyTest, CopiesGetTheirOwnFilesAndReloadEqual)
{
    auto source = Catalogue();
    // CreateNew on a single tool drops the counter id, so the assembly copy has to carry it over
    // itself.
    source->GetTool("Rougher")->SetToolCounterID("R1");
    std::filesystem::create_directories(folder.Path() / "store");
    const std::string store = folder / "store/";
    NToolAssembly first(*source, nullptr, nullptr, store, folder / "catalog/");
    NToolAssembly second(*source, nullptr, nullptr, store, folder / "catalog/");
    EXPECT_NE(first.GetAssemblyUID(), second.GetAssemblyUID());
    EXPECT_NE(first.GetFileName(), second.GetFileName());
    EXPECT_EQ(first.GetAssemblyID(), "07-316-852");
    // A search from position 0 backwards can match only at the start, so this checks the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(first.GetDescription().rfind("Created on ", 0), 0u);
    EXPECT_EQ(first.GetTool("Rougher")->GetToolCounterID(), "R1");
    EXPECT_EQ(first.GetNumberOfMeasure(), 3u);
    // Changed after the copy and before saving, so a reload that returned the catalogue's 9 would
    // be noticed.
    first.GetTool("Std bevel")->SetRadius(8.25);
    first.Save();
    second.Save();

    NToolAssembly again(first.GetFileName(), nullptr, nullptr, folder / "catalog/");
    again.Load();
    EXPECT_EQ(again.GetAssemblyUID(), first.GetAssemblyUID());
    ASSERT_EQ(again.GetNumberOfTool(), 6u);
    EXPECT_DOUBLE_EQ(again.GetTool("Std bevel")->GetRadius(), 8.25);
    EXPECT_EQ(again.GetTool("Rougher")->GetToolCounterID(), "R1");
    // The rimless radius is still 10, so the measure gives 1.75 only if it is linked to the
    // reloaded bevel.
    EXPECT_DOUBLE_EQ(again.GetMeasure(1).GetValue(), 10 - 8.25);
    EXPECT_EQ(again.GetMeasure(0).GetName(), "Rougher radius");
}

TEST_F(ToolAssemblyTest, UnknownGeometryRefusesToLoad)
{
    folder.WriteFile("bad.xml", "<?xml version=\"1.0\"?>\n<root><toolAssembly>" +
                                    Tool("X", "CONE", 1, "<radius>1</radius>") + "</toolAssembly></root>\n");
    NToolAssembly bad(folder / "bad.xml", nullptr, nullptr, "");
    try {
        bad.Load();
        // Fails the test when Load returns normally; without it a missing exception would pass
        // unnoticed.
        FAIL() << "no error";
    } catch (const NUtils::NWException& e) {
        EXPECT_STREQ(e.GetText().GetUTF8(), "Trying to create a tool geometry that doesn't exist.");
    }
}

TEST(NToolAssemblyMeasureTest, TypesMapValuesOntoDimensions)
{
    // Declared before the measures, which are given the addresses of their parameters, so the
    // tools are destroyed last.
    NCylinderTool a("A"), b("B");
    a.SetRadius(4);
    b.SetRadius(10);
    NToolAssemblyMeasure bMinusA("Diff(B-A)", 0);
    bMinusA.GetDimensionIndex(0)->SetParam(&a.mRadius);
    bMinusA.GetDimensionIndex(1)->SetParam(&b.mRadius);
    EXPECT_DOUBLE_EQ(bMinusA.mValue.GetValue(), 6);
    // As with Diff(A-B), it is A that moves: 10 - 7 = 3, and B keeps its 10.
    bMinusA.mValue.SetValue(7);
    EXPECT_DOUBLE_EQ(a.GetRadius(), 3);
    EXPECT_DOUBLE_EQ(b.GetRadius(), 10);

    NToolAssemblyMeasure equal("Equ", 1);
    equal.GetDimensionIndex(0)->SetParam(&a.mZ);
    equal.GetDimensionIndex(1)->SetParam(&b.mZ);
    // Changing B pulls A along without a call on the measure, whose own value stays 0.
    b.SetZ(2.5);
    EXPECT_DOUBLE_EQ(a.GetZ(), 2.5);
    EXPECT_DOUBLE_EQ(equal.mValue.GetValue(), 0);

    // An unknown type is accepted and simply gets no links.
    NToolAssemblyMeasure odd("Ratio", 2);
    EXPECT_EQ(odd.GetNumberOfLink(), 0u);
    EXPECT_FALSE(odd.mValue.IsVisible()); // no label: hidden
}

} // namespace
