/*
 * Pins down what the rest of the program can rely on in a lens: its default values, the order of
 * its saved fields, the checks behind each mask, and what a copy takes over. Two lenses stand
 * under one root group and share one DBL parameter, as in a tray. The expected orders and texts
 * are exact, so adding a field or rewording a message means changing the expectations here as
 * well.
 */
#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using jobtest::KeyOf;
using NJob::NLens;

namespace {
struct Tray {
    NSetupGroup root{"root"};
    NUtils::NIntParam dbl{true};
    NLens right{"RightLens", &root, &dbl};
    NLens left{"LeftLens", &root, &dbl};
};

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches are counted too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(NLens, FreshLensHasTheDefaults)
{
    Tray t;
    const NLens& l = t.right;
    EXPECT_EQ(l.Type.GetValue(), 0);
    EXPECT_DOUBLE_EQ(l.Index.GetValue(), 1.53);
    EXPECT_DOUBLE_EQ(l.TIND.GetValue(), 1.53);
    EXPECT_EQ(l.LMATTYPE.GetValue(), -1);
    EXPECT_EQ(l.LMATID.GetValue(), -1);
    // The material list is not empty at first: it holds one placeholder, "?", with id -1, which
    // stands for no material chosen.
    ASSERT_EQ(l.Material.GetItemCount(), 1u);
    EXPECT_EQ(l.Material.GetLabel(), "?");
    EXPECT_EQ(l.Material.GetId(), -1);
    EXPECT_EQ(l.ABCSize.GetValue(), "A: B: C:");
    EXPECT_FALSE(l.ABCSize.IsEnabled());
    EXPECT_FALSE(l.UserCircSize.IsVisible());
    EXPECT_TRUE(l.SavedFrontSB.IsEmpty());
    EXPECT_TRUE(l.SavedBackSB.IsEmpty());
    // The defaults of the two widths differ on purpose here: only the back one has a label and a
    // unit.
    EXPECT_EQ(l.FrontSBWidth.GetUILabel(), "");
    EXPECT_EQ(l.FrontSBWidth.GetUnit(), 0);
    EXPECT_EQ(l.BackSBWidth.GetUILabel(), "BSB");
    EXPECT_EQ(l.BackSBWidth.GetUnit(), NUtils::NUIParam::UNIT_MM);
    EXPECT_EQ(l.BackCurve.BaseCurve.GetFormatOptions(), 1u);
    EXPECT_EQ(l.BevelPosition.Type.GetId(), NJob::BEVEL_AUTOMATIC);
    EXPECT_EQ(l.ShelfPosition.Type.GetId(), NJob::BEVEL_FIXED);
    // The two lenses are constructed alike except for their names, so the name decides the side.
    EXPECT_TRUE(t.right.GetDecentration().IsRightLens());
    EXPECT_FALSE(t.left.GetDecentration().IsRightLens());
    EXPECT_EQ(t.right.GetDecentration().GetFields().dbl, &t.dbl);
}

TEST(NLens, GroupHoldsTheSavedFieldsInFileOrder)
{
    Tray t;
    const NSetupGroup* g = t.right.GetGroup();
    EXPECT_EQ(t.root.GetGroup("RightLens"), g);
    // Position matters as well as number: index 74 is the last of the 75. A field inserted in the
    // middle shifts those behind it, and the spot checks below then report which name moved.
    ASSERT_EQ(g->GetNbrOfParam(), 75u);
    const std::vector<std::pair<unsigned, std::string>> spots = {
        {0, "Manufacturer"}, {9, "Thickness"}, {27, "UserCircSize"}, {32, "Material"}, {39, "BCOCIN"},
        {49, "TIND"},        {65, "BCSGIN"},   {73, "CPID"},         {74, "RecutCounter"}};
    for (const auto& [index, name] : spots)
        EXPECT_EQ(g->GetParam(index)->GetName(), name) << index;
    // These members exist on the lens but are not part of its group, so saving the group leaves
    // them out.
    for (const char* absent : {"Recut", "Finished", "StepBevel", "ForceInitialProbing", "DownloadingFromJob"})
        EXPECT_EQ(g->GetParam(std::string(absent)), nullptr) << absent;
    std::vector<std::string> groups;
    for (unsigned i = 0; i < g->GetNbrOfGroup(); ++i)
        groups.push_back(g->GetGroup(i)->GetName());
    EXPECT_EQ(groups, (std::vector<std::string>{"FrontCurve", "BackCurve", "EdgeShape", "BevelPosition", "ShelfShape",
                                                "ShelfPostion", "GrooveAngle"}));
}

TEST(NLens, ChecksRunUnderTheirMasks)
{
    Tray t;
    NLens& l = t.right;
    // An edge outline without points fails under any mask (outline rule).
    EXPECT_EQ(KeyOf([&] { l.CheckIsJobValid(0); }), "ERR_SHAPE_NOT_DEFINED");
    // The outline rule comes first under every mask, so it has to be satisfied before another
    // error can be seen.
    jobtest::MakePolygon(l.EdgeShape, 36, 25.0);
    EXPECT_NO_THROW(l.CheckIsJobValid(0));
    // Checking stops at the first error, so the missing manufacturer hides the name and tint,
    // which are filled in together below.
    EXPECT_EQ(KeyOf([&] { l.CheckIsJobValid(16); }), "ERR_MANUFACTURER_INVALID");
    l.Manufacturer = "Maker";
    l.Name = "Lens";
    l.Tint = "Grey";
    EXPECT_EQ(KeyOf([&] { l.CheckIsJobValid(16); }), "");
    // Mask 32: the lens's own fields first, then the surfaces.
    EXPECT_EQ(KeyOf([&] { l.CheckIsJobValid(32); }), "ERR_BASE_CURVE_INVALID");
    // The base curves are still missing, yet thickness is reported now, which shows that the
    // lens's own fields are checked before the surfaces.
    l.Thickness = 40.0; // out of range
    EXPECT_EQ(KeyOf([&] { l.CheckIsJobValid(32); }), "ERR_THICKNESS_INVALID");
    l.Thickness = 4.0;
    // The default of -1 is accepted, so -2 is the first value below the range.
    l.LMATTYPE = -2;
    EXPECT_EQ(KeyOf([&] { l.CheckIsJobValid(32); }), "ERR_LMATTYPE_INVALID");
    // Mask 4 reaches the bevel, whose automatic type needs nothing more, and the step bevel.
    EXPECT_EQ(KeyOf([&] { l.CheckIsJobValid(4); }), "");
    // The texts are compared letter for letter, including capitals and the final full stop.
    EXPECT_EQ(l.GetTranslatedText("ERR_ERNRUP_INVALID").Str(), "THe lens ERNRUP is invalid");
    EXPECT_EQ(l.GetTranslatedText("ERR_BCOCIN_INVALID").Str(), "The lens BCOCIN is invalid.");
    EXPECT_EQ(l.GetTranslatedText("ERR_TIND_INVALID").Str(), "The lens TIND is invalid");
}

TEST(NLens, CopiesEqualTheSource)
{
    Tray t;
    NLens& l = t.left;
    l.Manufacturer = "Maker";
    l.Type = NJob::LENS_PR;
    l.Thickness = 4.2;
    l.FrontCurve.BaseCurve = 6.0;
    l.BCSGUP = 3.5;
    l.CPID = 17;
    l.Recut = true;
    // Id 7 exists only in this lens's list. The copy can select it only if the list entries are
    // copied before the choice.
    l.Material.AddItem(std::make_unique<NUtils::NListItem>("Poly", "", 7, true));
    l.Material.GoToID(7);
    jobtest::MakePolygon(l.EdgeShape, 40, 25.0);
    l.BevelPosition.Type.GoToID(NJob::BEVEL_FIXED);
    l.BevelPosition.Modifier = 1.25;
    // Setting HeightAll passes the value on to the single heights; the copy is checked through
    // HeightBotLeft.
    l.ShelfPosition.HeightAll = 1.0;

    testing::internal::CaptureStdout();
    NLens copy(l);
    const std::string out = testing::internal::GetCapturedStdout();
    // The message is printed for each copy of the material list, so a count of 1 shows that one
    // lens copy does this work once.
    EXPECT_EQ(CountOf(out, "Copy Material \n"), 1u);
    // The copy keeps the group name but stays outside root; joining it would put two groups named
    // LeftLens into the saved file.
    EXPECT_EQ(t.root.GetNbrOfGroup(), 2u);
    EXPECT_EQ(copy.GetGroup()->GetName(), "LeftLens");
    // The DBL parameter is shared by address, not duplicated, so source and copy see the same
    // later changes.
    EXPECT_EQ(copy.GetFrameDBL(), &t.dbl);
    EXPECT_EQ(copy.Manufacturer.GetValue(), "Maker");
    EXPECT_EQ(copy.Type.GetValue(), NJob::LENS_PR);
    EXPECT_DOUBLE_EQ(copy.Thickness.GetValue(), 4.2);
    EXPECT_DOUBLE_EQ(copy.FrontCurve.BaseCurve.GetValue(), 6.0);
    EXPECT_DOUBLE_EQ(copy.BCSGUP.GetValue(), 3.5);
    EXPECT_EQ(copy.CPID.GetValue(), 17);
    // Recut is not in the group, so copying the group's parameters alone would lose it.
    EXPECT_TRUE(copy.Recut.GetValue());
    EXPECT_EQ(copy.Material.GetId(), 7);
    EXPECT_TRUE(copy.EdgeShape == l.EdgeShape);
    EXPECT_EQ(copy.BevelPosition.Type.GetId(), NJob::BEVEL_FIXED);
    EXPECT_DOUBLE_EQ(copy.BevelPosition.Modifier.GetValue(), 1.25);
    EXPECT_DOUBLE_EQ(copy.ShelfPosition.HeightBotLeft.GetValue(), 1.0);
    EXPECT_FALSE(copy.GetDecentration().IsRightLens());
}
