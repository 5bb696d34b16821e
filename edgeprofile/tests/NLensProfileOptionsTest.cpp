/*
 * Checks the lens profile's option tree, its groups, labels and defaults, and how values pass
 * through the settings file. The tree registers with the static NSetupSystem, which reads the file
 * at that moment and writes the current values on SaveParamGroups. The second test saves one
 * object, edits the file text and loads it into another. Shelf and FrontSB are members but not
 * registered groups, so they are neither saved nor loaded.
 */
#include "edgeprofile/NLensProfileOptions.h"

#include "nutils/setup/NSetupSystem.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace NEdgeProfile;

TEST(NLensProfileOptions, TreeAndDefaults)
{
    NLensProfileOptions options;
    EXPECT_EQ(options.GetName(), "root");
    EXPECT_EQ(options.GetDescription(), "LensProfile");
    // ASSERT stops the test before GetGroup is called with an index that may not exist.
    ASSERT_EQ(options.GetNumberOfGroup(), 4u);
    EXPECT_EQ(options.GetGroup(0).GetName(), "Bevel");
    EXPECT_EQ(options.GetGroup(1).GetName(), "Rimless");
    EXPECT_EQ(options.GetGroup(2).GetName(), "Groove");
    EXPECT_EQ(options.GetGroup(3).GetName(), "BackSB");
    EXPECT_EQ(options.GetNumberOfParam(), 3u);
    EXPECT_FALSE(options.FrameShelfTraceSizeAdj.IsVisible());
    EXPECT_EQ(options.TraceSizeAdjustment.GetUILabel(), "Trace Size Adj");
    EXPECT_EQ(options.Bevel.BevelMinEdgeThick.GetUnit(), NUtils::NUIParam::UNIT_MM);
    EXPECT_TRUE(options.Bevel.CenterIfThinBevel.GetValue());
    EXPECT_DOUBLE_EQ(options.Bevel.BevelFrontMin.GetValue(), 0.25);
    EXPECT_EQ(options.Rimless.TimeBtwPoints.GetValue(), 20);
    EXPECT_DOUBLE_EQ(options.Groove.GrooveThinEdge.GetValue(), 2.0);
    EXPECT_NEAR(options.Shelf.MaxTiltShelf.GetDegrees(), 40.0, 1e-9);
    EXPECT_DOUBLE_EQ(options.FrontSB.MinSBEdgeGroove.GetValue(), 1.6);
    EXPECT_EQ(options.BackSB.GetNumberOfParam(), 3u); // TiltAngle is not in the group
    EXPECT_EQ(options.FrontSB.TiltAngle.GetRadians(), 0.0);
    EXPECT_EQ(options.BackSB.TiltAngle.GetRadians(), 0.0);
}

TEST(NLensProfileOptions, SavedAndLoadedWithOutOfRangeValuesReadingAsDefaults)
{
    TempFolder tmp;
    // Must come before AddToSetupSystem, which looks for the file in this folder.
    NSetupSystem::SetPath(tmp.Path().string() + "/");
    {
        NLensProfileOptions options;
        options.AddToSetupSystem(); // no file yet: defaults
        EXPECT_DOUBLE_EQ(options.Bevel.BevelMinEdgeThick.GetValue(), 3.0);
        options.Bevel.BevelMinEdgeThick.SetValue(4.5);
        options.Groove.CenterIfThinGroove.SetValue(false);
        options.BackSB.MinSBEdgeBevel.SetValue(2.5);
        NSetupSystem::SaveParamGroups();
        // Comes after the save and before options is destroyed, because saving reads the live
        // object. It also frees the file name for the second object.
        NSetupSystem::RemoveParamGroup(NLensProfileOptions::kFileName);
    }
    std::string text = ReadText(tmp / NLensProfileOptions::kFileName);
    ASSERT_NE(text.find("BevelMinEdgeThick"), std::string::npos);
    EXPECT_EQ(text.find("FrontSB"), std::string::npos);
    EXPECT_EQ(text.find("MaxTiltShelf"), std::string::npos);
    EXPECT_EQ(text.find("TiltAngle"), std::string::npos);

    // Out of range, an unknown group, and a missing value.
    const auto at = text.find("<BevelFrontMin");
    ASSERT_NE(at, std::string::npos);
    // The value lies between the end of the opening tag and the next '<', so the tags themselves
    // stay intact.
    const auto open = text.find('>', at), close = text.find('<', open);
    text.replace(open + 1, close - open - 1, "7.000000");
    const auto smooth = text.find("<SmoothingPasses");
    // 18 is the length of the closing tag, so the whole element goes and not just its content.
    text.erase(smooth, text.find("</SmoothingPasses>") + 18 - smooth);
    const auto end = text.rfind("</root>");
    // Neither value may arrive: FrontSB must still read 1.0 and the shelf tilt 40 degrees, while
    // BackSB's value of the same name loads as 2.5.
    text.insert(end, "<FrontSB><MinSBEdgeBevel>9.000000</MinSBEdgeBevel></FrontSB>"
                     "<Shelf><MaxTiltShelf>10.0</MaxTiltShelf></Shelf>");
    tmp.WriteFile(NLensProfileOptions::kFileName, text);

    NLensProfileOptions loaded;
    loaded.AddToSetupSystem();
    EXPECT_DOUBLE_EQ(loaded.Bevel.BevelMinEdgeThick.GetValue(), 4.5);
    EXPECT_FALSE(loaded.Groove.CenterIfThinGroove.GetValue());
    EXPECT_DOUBLE_EQ(loaded.BackSB.MinSBEdgeBevel.GetValue(), 2.5);
    // Refused: the default is kept, and is what the file gets again.
    EXPECT_TRUE(loaded.Bevel.BevelFrontMin.IsValid());
    // GetValue could hide a stored bad value behind the default; the raw value shows that 7.0 was
    // not kept.
    EXPECT_DOUBLE_EQ(loaded.Bevel.BevelFrontMin.GetRawValue(), 0.25);
    EXPECT_DOUBLE_EQ(loaded.Bevel.BevelFrontMin.GetValue(), 0.25);
    EXPECT_EQ(loaded.Rimless.SmoothingPasses.GetValue(), 0);
    EXPECT_DOUBLE_EQ(loaded.FrontSB.MinSBEdgeBevel.GetValue(), 1.0);
    EXPECT_NEAR(loaded.Shelf.MaxTiltShelf.GetDegrees(), 40.0, 1e-9);
    NSetupSystem::RemoveParamGroup(NLensProfileOptions::kFileName);
}
