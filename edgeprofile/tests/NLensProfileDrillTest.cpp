/*
 * Checks how the drill features of an eye become reference points and front and back outlines for
 * holes, slots and rectangles. The fixture appends a feature to the eye and hands back its index,
 * which the profile then uses to work out position, depth and tilt from the lens surfaces.
 * Outlines go into two vectors owned by the caller, one for the front end of the cut and one for
 * the back.
 */
#include "edgeprofile/NLensProfileDrill.h"

#include "job/tray/NEye.h"

#include "LensFixture.h"

#include <gtest/gtest.h>

using namespace NEdgeProfile;
using lensfixture::Back;
using lensfixture::Front;

namespace {
class DrillTest : public testing::Test {
protected:
    // Returns the index of the new feature, the last in the eye's list. The default angle mode 2
    // takes the tilt from angleDeg, while mode 1 follows the slope of the front surface.
    int Add(int type, double sx, double sy, double ex, double ey, double diameter, double depth, int angleMode = 2,
            double angleDeg = 0.0)
    {
        NJob::NDrillFeature feature("", nullptr);
        feature.Type.GoToID(type);
        feature.StartX.SetValue(sx);
        feature.StartY.SetValue(sy);
        feature.EndX.SetValue(ex);
        feature.EndY.SetValue(ey);
        feature.Diameter.SetValue(diameter);
        feature.Depth.SetValue(depth);
        feature.AngleMode.GoToID(angleMode);
        feature.Angle.SetDegrees(angleDeg);
        eye.Drill.AddFeature(feature);
        return eye.Drill.GetNumFeatures() - 1;
    }
    std::vector<NLensProfileReference> front, back;
    lensfixture::Lens f;
    NJob::NEye eye{"RightEye", nullptr};
    // Built on pointers to eye and f.lens, so both are declared before it; features added later
    // are still seen.
    NLensProfileDrill drill{&eye, &f.lens};
};

TEST_F(DrillTest, ReferenceDepthAndTilt)
{
    EXPECT_EQ(drill.GetRefPoint(0).R.GetValue(), 0.0); // no features
    // The sign of the depth picks the surface: 0 starts 1 mm in front of the front surface, -2
    // starts 2 mm in front of it, and +2 starts 2 mm in front of the back surface. Both surfaces
    // are taken at R 13, the distance of (12, 5) from the centre.
    struct Case {
        double depth, expected;
    } cases[] = {{0.0, Front(13.0) - 1.0}, {-2.0, Front(13.0) - 2.0}, {2.0, Back(13.0) - 2.0}};
    for (const auto& c : cases) {
        const int i = Add(1, 12, 5, 12, 5, 1.0, c.depth, 2, 15.0);
        const NLensProfileReference ref = drill.GetRefPoint(i);
        EXPECT_NEAR(ref.X.GetValue(), 12.0, 1e-9);
        EXPECT_NEAR(ref.R.GetValue(), 13.0, 1e-9);
        EXPECT_NEAR(ref.Z.GetValue(), c.expected, 1e-9) << c.depth;
        EXPECT_NEAR(ref.Tilt.GetDegrees(), 15.0, 1e-9);
    }
    // Tilt along the front surface: asin(13 / 100).
    const int i = Add(1, 12, 5, 12, 5, 1.0, 0.0, 1);
    EXPECT_NEAR(drill.GetRefPoint(i).Tilt.GetRadians(), std::asin(0.13), 1e-9);
}

TEST_F(DrillTest, HoleSlotAndRectangleOutlines)
{
    const int hole = Add(1, 12, 5, 12, 5, 1.0, 0.0);
    drill.GetEdgeProfile(hole, &front, &back);
    ASSERT_EQ(front.size(), 21u);
    ASSERT_EQ(back.size(), 21u);
    // Index 1 lies at 0 degrees and index 6 at 90, so a step is 18 degrees; 20 such points and the
    // leading one make 21.
    EXPECT_NEAR(front[1].X.GetValue(), 12.5, 1e-9);
    EXPECT_NEAR(front[6].Y.GetValue(), 5.5, 1e-9);
    EXPECT_NEAR(back[6].Z.GetValue() - front[6].Z.GetValue(), 10.0, 1e-9);

    // A horizontal slot from x 10 to 16 at y 4, radius 0.75: two half circles.
    front.clear();
    back.clear();
    const int slot = Add(2, 10, 4, 16, 4, 1.5, 0.0);
    drill.GetEdgeProfile(slot, &front, &back);
    // One centre and eleven points per half circle: indices 1 to 11 run from -90 to 90 degrees and
    // 12 to 22 from 90 to 270.
    ASSERT_EQ(front.size(), 23u);
    EXPECT_NEAR(front[0].X.GetValue(), 13.0, 1e-9);         // the centre
    EXPECT_NEAR(front[1].Y.GetValue(), 4.0 - 0.75, 1e-9);   // around s = (16, 4), from -90 degrees
    EXPECT_NEAR(front[6].X.GetValue(), 16.75, 1e-9);
    EXPECT_NEAR(front[17].X.GetValue(), 10.0 - 0.75, 1e-9); // around e = (10, 4), at 180 degrees
    // The same slot listed the other way round gives the same outline.
    std::vector<NLensProfileReference> front2, back2;
    drill.GetEdgeProfile(Add(2, 16, 4, 10, 4, 1.5, 0.0), &front2, &back2);
    ASSERT_EQ(front2.size(), front.size());
    for (size_t k = 0; k < front.size(); ++k) {
        EXPECT_NEAR(front2[k].X.GetValue(), front[k].X.GetValue(), 1e-9) << k;
        EXPECT_NEAR(front2[k].Y.GetValue(), front[k].Y.GetValue(), 1e-9) << k;
    }

    // A rectangle of zero width becomes a band as wide as the tool.
    front.clear();
    back.clear();
    const int rect = Add(3, 12, 2, 12, 8, 1.0, 0.0);
    drill.GetEdgeProfile(rect, &front, &back);
    ASSERT_EQ(front.size(), 5u);
    // Half the diameter of 1.0 goes to each side of x 12; Y is not widened.
    EXPECT_NEAR(front[1].X.GetValue(), 12.5, 1e-9);
    EXPECT_NEAR(front[3].X.GetValue(), 11.5, 1e-9);
    EXPECT_NEAR(front[1].Y.GetValue(), 2.0, 1e-9);
    EXPECT_NEAR(back[1].Z.GetValue() - front[1].Z.GetValue(), 10.0, 1e-9);

    // A disabled feature adds nothing.
    front.clear();
    eye.Drill[hole].SetEnabled(false);
    drill.GetEdgeProfile(hole, &front, &back);
    EXPECT_TRUE(front.empty());
    // An index past the end throws here, whereas GetRefPoint on an empty list gave a default
    // point.
    EXPECT_THROW(drill.GetEdgeProfile(99, &front, &back), NUtils::NWException);
}

} // namespace
