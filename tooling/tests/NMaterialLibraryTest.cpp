/*
 * Runs a material library on small XML files in a temporary folder and checks loading, lookups,
 * selection lists, naming rules, removal, saving and reset. Each fixture test first writes a
 * defaults file with the materials CR-39 and Poly, then gives the library two paths: its own
 * values file and those defaults. Expected errors are compared by their key, which KeyOf() takes
 * from the call. The last test needs no files and works on single parameters and settings blocks.
 */
#include "tooling/NMaterialLibrary.h"

#include "nutils/text/NWException.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using ToolingTest::KeyOf;

// Only the regular block gets a roughing feed, 55; the AR and thick blocks carry nothing but their
// ids, which lets a test see what a block holds when the file is silent. The name goes into the
// XML unescaped, so it must not contain characters such as & or <.
std::string MaterialXml(const std::string& name, int type, int regular, int ar, int thick, double pump)
{
    return "<Material><name>" + name + "</name><Default_Name>" + name + "</Default_Name><dcs_lmattype>" +
           std::to_string(type) + "</dcs_lmattype><PolishWaterPumpPct>" + std::to_string(pump) +
           "</PolishWaterPumpPct><LensType><Regular><dcs_lmatid>" + std::to_string(regular) +
           "</dcs_lmatid><Roughing><RoughFeedPct>55</RoughFeedPct></Roughing></Regular><AR><AR_dcs_lmatid>" +
           std::to_string(ar) + "</AR_dcs_lmatid></AR><Thick><Thick_dcs_lmatid>" + std::to_string(thick) +
           "</Thick_dcs_lmatid></Thick></LensType></Material>";
}

// The test framework builds a new fixture for each test, so no test sees files written by another.
class MaterialLibraryTest : public testing::Test {
protected:
    void WriteDefaults()
    {
        // CR-39 has type 1 and the ids 10, 11 and 12 for regular, AR and thick. Poly has type 2
        // and 20, 21 and 20: the repeated 20 is deliberate and serves the tie case in the lookup
        // test.
        folder.WriteFile("defaults/materials.xml",
                         "<?xml version=\"1.0\"?>\n<root>" + MaterialXml("CR-39", 1, 10, 11, 12, 20) +
                             MaterialXml("Poly", 2, 20, 21, 20, 30) + "</root>\n");
    }
    TempFolder folder;
};

TEST_F(MaterialLibraryTest, FirstStartTakesTheDefaultsAndWritesTheValuesFile)
{
    WriteDefaults();
    // The setup folder exists but holds no values file, which is what makes this a first start.
    std::filesystem::create_directories(folder.Path() / "setup");
    NMaterialLibrary library(folder / "setup/materials.xml", folder / "defaults/materials.xml");
    library.Load();
    ASSERT_EQ(library.GetNumberOfMaterials(), 2u);
    NMaterial* poly = library.GetMaterial(1);
    EXPECT_EQ(poly->GetName(), "Poly");
    EXPECT_DOUBLE_EQ(poly->polishWaterPumpPct.GetValue(), 30);
    EXPECT_DOUBLE_EQ(poly->regular.RoughFeedPct.GetValue(), 55);
    EXPECT_DOUBLE_EQ(poly->ar.RoughFeedPct.GetValue(), 0); // below its range until a file gives one
    // No file gives this value either, yet it starts at 0.1 and not at 0.
    EXPECT_DOUBLE_EQ(poly->ar.RoughChuckPressure.GetValue(), 0.1);
    EXPECT_TRUE(folder.Exists("setup/materials.xml"));
    // The defaults file written above has no crc element, so finding one shows that the library
    // wrote this file itself and did not just copy the defaults.
    EXPECT_NE(folder.ReadFile("setup/materials.xml").find("<crc>"), std::string::npos);
}

TEST_F(MaterialLibraryTest, LookupsByNameTypeAndLmatId)
{
    WriteDefaults();
    std::filesystem::create_directories(folder.Path() / "setup");
    NMaterialLibrary library(folder / "setup/materials.xml", folder / "defaults/materials.xml");
    library.Load();
    // Letter case is ignored in names, but a trailing space is not.
    EXPECT_EQ(library.GetMaterialByName("cr-39")->GetName(), "CR-39");
    EXPECT_EQ(KeyOf([&] { library.GetMaterialByName("CR-39 "); }), "MATERIAL_NOT_FOUND");
    EXPECT_EQ(library.GetMaterialById(2)->GetName(), "Poly");
    // Two kinds of miss: -1 gives nullptr, while another unknown id such as 9 throws. The lookup
    // by lmatid below behaves the same way.
    EXPECT_EQ(library.GetMaterialById(-1), nullptr);
    EXPECT_EQ(KeyOf([&] { library.GetMaterialById(9); }), "MATERIAL_ID_NOT_FOUND");
    EXPECT_EQ(library.GetMaterialByLMatId(11)->GetName(), "CR-39");
    EXPECT_EQ(library.GetMaterialByLMatId(-1), nullptr);
    EXPECT_EQ(KeyOf([&] { library.GetMaterialByLMatId(99); }), "MATERIAL_LMATID_NOT_FOUND");
    // Poly's regular and thick blocks share 20: the regular block wins.
    const NCommonMaterialSettingsBlock block = library.GetMaterialSettingsBlockByLMatId(20);
    EXPECT_FALSE(block.IsThick());
    EXPECT_DOUBLE_EQ(block.RoughFeedPct.GetValue(), 55);
    EXPECT_TRUE(library.GetMaterialSettingsBlockByLMatId(12).IsThick());
    EXPECT_TRUE(library.GetMaterialSettingsBlockByLMatId(21).IsAr());
    // The block lookup makes no exception for -1: converted to unsigned it is just a very large id
    // that no block has, so it throws where GetMaterialByLMatId(-1) gives nullptr.
    EXPECT_EQ(KeyOf([&] { library.GetMaterialSettingsBlockByLMatId(static_cast<unsigned>(-1)); }),
              "MATERIAL_LMATID_NOT_FOUND");
}

TEST_F(MaterialLibraryTest, SelectionListIsBuiltOnceAndOnlyAddedMaterialsAreRemovable)
{
    WriteDefaults();
    NMaterialLibrary library(folder / "setup/materials.xml", folder / "defaults/materials.xml");
    library.Load();
    NUtils::NUIListParam list;
    library.UpdateMaterialList(list);
    // Three items for two materials, because the list opens with the "?" entry. Poly is therefore
    // item 2 of the list but material 1 of the library, and its item id is its type, 2.
    ASSERT_EQ(list.GetItemCount(), 3u);
    EXPECT_EQ(list.GetListItem(0)->GetLabel(), "?");
    EXPECT_EQ(list.GetListItem(2)->GetId(), 2);
    EXPECT_EQ(list.GetListItem(2)->GetItem(), library.GetMaterial(1));
    library.AddNewMaterial("Glass");
    library.UpdateMaterialList(list);
    EXPECT_EQ(list.GetItemCount(), 3u); // as many as materials: not rebuilt

    // Neither loaded nor given any material, so the list stays empty and does not even get the "?"
    // entry.
    NMaterialLibrary empty(folder / "none.xml", "");
    NUtils::NUIListParam emptyList;
    empty.UpdateMaterialList(emptyList);
    EXPECT_EQ(emptyList.GetItemCount(), 0u);

    NMaterial* poly = library.GetMaterialByName("Poly");
    EXPECT_FALSE(poly->IsRemovable());
    EXPECT_TRUE(library.GetMaterialByName("Glass")->IsRemovable());
}

TEST_F(MaterialLibraryTest, BuiltInMaterialsStayBuiltInWhateverTheirNameAndNamesStayUnique)
{
    WriteDefaults();
    NMaterialLibrary library(folder / "setup/materials.xml", folder / "defaults/materials.xml");
    library.Load();
    NMaterial* cr39 = library.GetMaterialByName("CR-39");
    NMaterial* poly = library.GetMaterialByName("Poly");

    // Renamed, a built-in material is still built in and cannot be removed.
    poly->name.SetValue("My Poly");
    EXPECT_EQ(poly->GetName(), "My Poly");
    EXPECT_FALSE(poly->IsRemovable());
    // A copy of it (default name the source's, LMATTYPE 0) can be.
    NMaterial* copy = library.AddNewMaterial("Poly copy");
    copy->defaultName.SetValue("Poly");
    EXPECT_TRUE(copy->IsRemovable());
    // Even under the built-in's former name.
    copy->name.SetValue("Poly");
    EXPECT_EQ(copy->GetName(), "Poly");
    EXPECT_TRUE(copy->IsRemovable());

    // A rename to a name in use (letter case aside) or to a blank name is taken back.
    struct Case {
        const char* wanted;
        const char* kept;
    };
    // The order matters, as each case starts from the name the previous one left. "Poly" is
    // refused because the copy now holds it. "my poly" is accepted: it differs only in case from
    // the material's own name, so a material must not count as a clash with itself.
    const Case cases[] = {
        {"cr-39", "My Poly"}, {"Poly", "My Poly"}, {"", "My Poly"}, {"  ", "My Poly"}, {"my poly", "my poly"},
        {"Polycarbonate", "Polycarbonate"},
    };
    for (const Case& c : cases) {
        poly->name.SetValue(c.wanted);
        EXPECT_EQ(poly->GetName(), c.kept) << "'" << c.wanted << "'";
    }
    EXPECT_EQ(cr39->GetName(), "CR-39");

    // A new material needs a name of its own.
    const size_t before = library.GetNumberOfMaterials();
    EXPECT_EQ(KeyOf([&] { library.AddNewMaterial("CR-39"); }), "MATERIAL_NAME_IN_USE");
    // Refused because the loop above left the built-in material named "Polycarbonate", and case
    // does not count.
    EXPECT_EQ(KeyOf([&] { library.AddNewMaterial("polycarbonate"); }), "MATERIAL_NAME_IN_USE");
    // A refused name must not leave a half-added material behind.
    EXPECT_EQ(library.GetNumberOfMaterials(), before);

    // A removed material's name is free again, and its renames are no longer watched.
    library.RemoveMaterial(copy);
    EXPECT_NE(library.AddNewMaterial("Poly"), nullptr);
}

TEST_F(MaterialLibraryTest, ARemovedMaterialLeavesTheFollowedListsAtOnce)
{
    WriteDefaults();
    NMaterialLibrary library(folder / "setup/materials.xml", folder / "defaults/materials.xml");
    library.Load();
    NMaterial* glass = library.AddNewMaterial("Glass");
    // The type becomes the item id in the selection list, so it is set before the list is filled;
    // GoToID(7) depends on it.
    glass->lmatType.SetValue(7);
    NMaterial* temp = library.AddNewMaterial("Temp");
    temp->lmatType.SetValue(8);
    // A job's lens list with the new material chosen, and a list nobody follows.
    NUtils::NUIListParam lens;
    NUtils::NUIListParam other;
    library.UpdateMaterialList(lens);
    library.UpdateMaterialList(other);
    // The "?" entry and four materials: CR-39, Poly, Glass and Temp.
    ASSERT_EQ(lens.GetItemCount(), 5u);
    lens.GoToID(7);
    ASSERT_EQ(lens.GetItem(), glass);
    library.FollowRemovals(&lens);
    // Followed twice but released by a single StopFollowing() below, so the second call must not
    // count as another registration.
    library.FollowRemovals(&lens); // once is enough

    library.RemoveMaterial(glass);
    // The list no longer offers it, nor points at it; every material it
    // offers can be read.
    EXPECT_EQ(lens.GetItemCount(), 4u);
    // The selection becomes empty and does not move on to a neighbouring material.
    EXPECT_EQ(lens.GetItem(), nullptr);
    std::vector<std::string> names;
    // The "?" entry has no material behind it, so its null item is skipped: four items give three
    // names.
    for (unsigned i = 0; i < lens.GetItemCount(); ++i)
        if (auto* material = static_cast<NMaterial*>(lens.GetListItem(static_cast<int>(i))->GetItem()))
            names.push_back(material->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"CR-39", "Poly", "Temp"}));
    // A list the library filled but does not follow keeps its items.
    EXPECT_EQ(other.GetItemCount(), 5u);

    // Once no longer followed, the list is left alone.
    library.StopFollowing(&lens);
    library.RemoveMaterial(temp);
    EXPECT_EQ(lens.GetItemCount(), 4u);
}

TEST_F(MaterialLibraryTest, SavedFileReadsBackEqualAfterAddRemoveAndEdit)
{
    WriteDefaults();
    std::filesystem::create_directories(folder.Path() / "setup");
    {
        // The inner scope ends this library before the next one loads, so the values checked
        // afterwards can only come from the file.
        NMaterialLibrary library(folder / "setup/materials.xml", folder / "defaults/materials.xml");
        library.Load();
        NMaterial* temp = library.AddNewMaterial("Temp");
        NMaterial* glass = library.AddNewMaterial("Glass");
        glass->lmatType.SetValue(7);
        glass->thick.LMATID.SetValue(77);
        // Temp stood at index 2 ahead of Glass; with it gone, Glass moves up to index 2 and must
        // be found there after reloading.
        library.RemoveMaterial(temp);
        library.GetMaterialByName("Poly")->boxOffset.SetValue(0.25);
        library.Save();
    }
    NMaterialLibrary again(folder / "setup/materials.xml", folder / "defaults/materials.xml");
    again.Load();
    ASSERT_EQ(again.GetNumberOfMaterials(), 3u);
    EXPECT_EQ(again.GetMaterial(1)->GetName(), "Poly");
    EXPECT_DOUBLE_EQ(again.GetMaterial(1)->boxOffset.GetValue(), 0.25);
    EXPECT_EQ(again.GetMaterial(2)->GetName(), "Glass");
    // 77 was set on the thick block only, so this lookup has to search more than the regular ids.
    EXPECT_EQ(again.GetMaterialByLMatId(77)->GetName(), "Glass");
    EXPECT_EQ(again.GetMaterialById(7)->GetName(), "Glass");
    // Reset takes the factory values where the defaults file has them.
    again.GetMaterial(1)->polishWaterPumpPct.SetValue(50);
    // The pump value goes from 50 back to the 30 of the defaults file. The file has no box offset,
    // so 0.25 becomes 0, and it has no Glass at all, so that type falls from 7 to 0.
    again.ResetAllMaterials();
    EXPECT_DOUBLE_EQ(again.GetMaterial(1)->boxOffset.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(again.GetMaterial(1)->polishWaterPumpPct.GetValue(), 30);
    EXPECT_EQ(again.GetMaterial(2)->lmatType.GetValue(), 0);
}

TEST(NMaterialTest, SetIfEmptyAndBlockCopies)
{
    NUtils::NBoolParam flag;
    flag.SetEmpty(true);
    NMaterial::SetIfEmpty(flag, false);
    EXPECT_FALSE(flag.GetValue());
    // The first call filled in a value but left the parameter marked as empty, which is why this
    // second call still takes effect.
    NMaterial::SetIfEmpty(flag, true);
    EXPECT_TRUE(flag.GetValue());
    // An explicit false is a value, not an empty parameter, so the offered true must not replace
    // it.
    NUtils::NBoolParam set(false);
    set.SetValue(false);
    NMaterial::SetIfEmpty(set, true);
    EXPECT_FALSE(set.GetValue());

    NCommonMaterialSettingsBlock a("AR", false, true), b("Regular", false, false);
    a.PolishSpeedPct.SetValue(44);
    a.LMATID.SetValue(5);
    // The settings and the AR property are taken over, but the block's identity stays: b keeps its
    // own id, 0 and not 5, and its own parameter name for that id.
    b.CopySettingsFromMaterial(a);
    EXPECT_TRUE(b.IsAr());
    EXPECT_DOUBLE_EQ(b.PolishSpeedPct.GetValue(), 44);
    EXPECT_EQ(b.LMATID.GetValue(), 0);
    EXPECT_EQ(b.LMATID.GetName(), "dcs_lmatid");
}

} // namespace
