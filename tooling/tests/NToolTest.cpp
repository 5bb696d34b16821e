/*
 * Checks the profile that the cylinder, bevel and angled tools derive from their dimensions, then
 * what tools share: copying, installation, stored layout and listing. The profile tests set
 * dimensions, ask for the profile and compare it point by point with a table worked out by hand,
 * so a change in order, count or type bits is caught. The tools are built in memory without
 * process data, and the later tests rely on that.
 */
#include "tooling/NTool.h"

#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Point {
    double r, z;
    unsigned type;
};

void ExpectProfile(const NToolProfile& profile, const std::vector<Point>& expected)
{
    // A failed assertion leaves only this helper, not the calling test, and it keeps the loop from
    // reading past the end of the profile.
    ASSERT_EQ(profile.NumToolPoints.GetValue(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const NToolPoint p = profile[static_cast<int>(i)];
        // Raw values are compared because the tolerance is far finer than a rounded value could
        // meet.
        EXPECT_NEAR(p.R.GetRawValue(), expected[i].r, 1e-9) << i;
        EXPECT_NEAR(p.Z.GetRawValue(), expected[i].z, 1e-9) << i;
        EXPECT_EQ(static_cast<unsigned>(p.Type.GetValue()), expected[i].type) << i;
    }
}

TEST(NToolTest, CylinderProfileMatchesItsTable)
{
    NCylinderTool tool("Finisher");
    tool.SetZ(10);
    tool.SetRadius(8);
    tool.SetLength(20);
    // The outline runs from the length, 20, down to 0 at radius 8 and closes on the axis at both
    // ends. The one point with a different type sits at Z, height 10.
    ExpectProfile(tool.GetToolProfile(), {{0, 20, 0x8100}, {8, 20, 0x8100}, {8, 15, 0x8100}, {8, 10, 0x810C},
                                          {8, 6, 0x8100}, {8, 5, 0x8100}, {8, 0, 0x8100}, {0, 0, 0x8100}});
    const NToolProfile p = tool.GetToolProfile();
    EXPECT_DOUBLE_EQ(p.GetRadius(TOOL_SEGMENT_GROOVE), 8.0);
    EXPECT_DOUBLE_EQ(p.GetPosition(TOOL_SEGMENT_RIMLESS), 10.0);
}

TEST(NToolTest, BevelProfileAndWidths)
{
    NBevelTool tool("Bevel");
    tool.SetZ(5);
    tool.SetRadius(10);
    tool.SetRimlessRadius(12);
    tool.SetAngle(NAngle(90, NAngle::DEGREES));
    tool.SetLength(20);
    tool.GetFrontRimlessParam().SetValue(3);
    // Half the angle is 45 degrees, its tangent 1, and the bevel height 12 - 10 = 2, so each side
    // is 2 wide.
    const double w = std::tan(M_PI / 4) * 2; // 2
    EXPECT_NEAR(tool.GetFrontBevelWidth(), w, 1e-12);
    EXPECT_NEAR(tool.GetBackBevelWidth(), w, 1e-12);
    EXPECT_DOUBLE_EQ(tool.GetBevelHeight(), 2.0);
    // The apex is at Z 5 with radius 10. The front edge lies at 5 + 2 = 7 and the front rimless
    // part adds 3 to reach 10; the back edge is at 5 - 2 = 3, and the end at 10 - 20 = -10. The
    // point (11, 6) is halfway up the front flank.
    ExpectProfile(tool.GetToolProfile(), {{12, 10, 0x300}, {12, 7, 0x200}, {11, 6, 0x200}, {10, 5, 0x202},
                                          {12, 3, 0x200}, {12, -10, 0x300}});
    EXPECT_NEAR(tool.GetToolProfile().GetBevelHeight(), 2.0, 1e-12);

    NBevelTool flat("Flat");
    flat.SetRadius(9);
    flat.SetRimlessRadius(9);
    flat.SetAngle(NAngle(0, NAngle::DEGREES));
    EXPECT_DOUBLE_EQ(flat.GetBevelHeight(), 0.0);
    EXPECT_DOUBLE_EQ(flat.GetFrontBevelWidth(), 0.0);
    // With no height and no angle, the halfway point is where a division of 0 by 0 could leave a
    // value that is not a number.
    EXPECT_FALSE(std::isnan(flat.GetToolProfile()[2].R.GetRawValue()));
}

TEST(NToolTest, AngledCuttingPointAndProfileDirection)
{
    NAngledTool tool("SB");
    tool.SetRadius(10);
    tool.SetLength(4);
    // Until an angle is set, the tool has no profile at all.
    EXPECT_EQ(tool.GetToolProfile().NumToolPoints.GetValue(), 0);
    tool.SetAngle(NAngle(30, NAngle::DEGREES));
    // The cutting point is halfway along the length of 4, so 2 along the slope: inwards by 2 * cos
    // 30 = 1.732 and down by 2 * sin 30 = 1.
    EXPECT_NEAR(tool.GetCuttingRadius(), 10 - 2 * std::sin(M_PI / 3), 1e-12);
    EXPECT_NEAR(tool.GetCuttingZ(), -1.0, 1e-12);
    const double c = std::cos(M_PI / 6), s = 0.5;
    ExpectProfile(tool.GetToolProfile(), {{10, 0, 0x1000}, {10 - c, -s, 0x1000}, {10 - 2 * std::sin(M_PI / 3), -1, 0x1020},
                                          {10 - 3 * c, -3 * s, 0x1000}, {10 - 4 * c, -4 * s, 0x1000}});
    tool.SetAngle(NAngle(-30, NAngle::DEGREES));
    EXPECT_NEAR(tool.GetCuttingZ(), 1.0, 1e-12);
    // A negative angle turns the slope upwards, and the order is reversed with it so that heights
    // still fall, from 2 to 0.
    ExpectProfile(tool.GetToolProfile(), {{10 - 4 * c, 4 * s, 0x2000}, {10 - 3 * c, 3 * s, 0x2000},
                                          {10 - 2 * std::sin(M_PI / 3), 1, 0x2010}, {10 - c, s, 0x2000}, {10, 0, 0x2000}});
    // Taken from the size of the angle and not its sign: 90 - 30 = 60.
    EXPECT_NEAR(tool.GetComplementaryAngle().GetDegrees(), 60, 1e-9);
}

TEST(NToolTest, CreateNewCopiesValuesButNotCounterOrInstallation)
{
    NBevelTool tool("Bevel");
    tool.SetRadius(10);
    tool.SetRimlessRadius(11);
    tool.SetAngle(NAngle(100, NAngle::DEGREES));
    tool.mBackOffC.SetValue(1.5);
    tool.SetToolCounterID("X");
    // Not a real location; it may be stored and compared but not dereferenced.
    NToolStoreLocation* somewhere = reinterpret_cast<NToolStoreLocation*>(0x10);
    tool.SetLocation(somewhere);
    // The source is installed and has a counter id at this point, so their absence in the copy is
    // a real result. CreateNew hands over a raw pointer that the caller must own.
    std::unique_ptr<NTool> copy(tool.CreateNew("Copy"));
    auto* bevel = dynamic_cast<NBevelTool*>(copy.get());
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->GetName(), "Copy");
    EXPECT_DOUBLE_EQ(bevel->GetRimlessRadius(), 11);
    EXPECT_NEAR(bevel->GetAngle().GetDegrees(), 100, 1e-9);
    double x, z, b, c;
    bevel->GetBackOffStrategy(x, z, b, c);
    EXPECT_DOUBLE_EQ(c, 1.5);
    EXPECT_EQ(bevel->GetToolCounterID(), "");
    EXPECT_FALSE(bevel->IsInstalled());
    // This parameter is kept as the opposite of mInstalled, on a new copy as well as after the
    // location is cleared.
    EXPECT_TRUE(bevel->mNotInstalled.GetValue());
    tool.SetLocation(nullptr);
    EXPECT_FALSE(tool.mInstalled.GetValue());
    EXPECT_TRUE(tool.mNotInstalled.GetValue());
    EXPECT_THROW(tool.GetLocation(), NUtils::NWException);
    EXPECT_THROW(tool.GetMaterialSettings("Poly"), NUtils::NWException);
}

TEST(NToolTest, SetupGroupsHoldTheStoredLayout)
{
    NBevelTool tool("Bevel");
    std::vector<std::string> names;
    for (unsigned i = 0; i < tool.GetSetupData().GetNumberOfParam(); ++i)
        names.push_back(tool.GetSetupData().GetParam(i)->GetName());
    // The comparison covers order as well as names. These are also the element names in the
    // assembly XML, so a renamed parameter would no longer match files already stored.
    EXPECT_EQ(names, (std::vector<std::string>{"name", "geometry", "uid", "processData", "counterID", "image"}));
    names.clear();
    for (unsigned i = 0; i < tool.GetSetupDimensionData().GetNumberOfParam(); ++i)
        names.push_back(tool.GetSetupDimensionData().GetParam(i)->GetName());
    // The three values every geometry here uses come first, then those added by the bevel tool.
    EXPECT_EQ(names, (std::vector<std::string>{"z", "radius", "length", "angle", "rimlessRadius", "frontRimless"}));
    EXPECT_EQ(tool.GetSetupData().GetGroup(1).GetName(), "backoff_safety");
}

TEST(NToolTest, FrameSpecificListsByGeometry)
{
    NCylinderTool cylinder("C");
    NBevelTool bevel("B");
    NUtils::NListParam list;
    // Without process data no tool can do a phase.
    cylinder.GetFrameSpecificListOfTool(list, "Poly", "Finishing", true);
    EXPECT_EQ(list.GetItemCount(), 0u);
    // Calls add to the list without clearing it, so two tools give two entries.
    cylinder.GetListOfTool(list);
    bevel.GetListOfTool(list);
    ASSERT_EQ(list.GetItemCount(), 2u);
    EXPECT_FALSE(list.GetListItem(0)->IsDisplayed());
    // The entry points at the tool itself, so a list must not be used after its tools are gone.
    EXPECT_EQ(list.GetListItem(1)->GetItem(), &bevel);
}

} // namespace
