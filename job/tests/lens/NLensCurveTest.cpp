/*
 * Checks the optics of one lens surface against values worked out by hand: curve along a
 * direction, sag, prism thickness and tilt at an outline point. Most numbers use index 1.53 and
 * 5.3 dioptres, because radius = 1000 * (index - 1) / dioptres then gives a round 100 mm. The
 * static conversions are tested first, and the sag tests with prism reuse them. The last test
 * covers what a surface does as part of a lens: joining the parent group, copying and clearing.
 */
#include "job/lens/NLensCurve.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using jobtest::Deg;
using jobtest::KeyOf;
using NJob::NLensCurve;

namespace {
NAngle A(double degrees) { return NAngle(degrees, NAngle::DEGREES); }
} // namespace

TEST(NLensCurve, FreshSurfaceReadsTheNotGivenCurveAndNoPrism)
{
    NLensCurve curve(true, "FrontCurve", nullptr);
    EXPECT_FALSE(curve.BaseCurve.IsValid());
    EXPECT_EQ(curve.BaseCurve.GetUILabel(), "Front");
    EXPECT_EQ(NLensCurve(false, "BackCurve", nullptr).BaseCurve.GetUILabel(), "Base");
    // A missing base curve gives -50.0 in every direction tried, including one beyond the half
    // turn, instead of an error.
    for (double a : {0.0, 45.0, 190.0}) {
        EXPECT_DOUBLE_EQ(curve.GetLensCurve(A(a)), -50.0);
        EXPECT_DOUBLE_EQ(curve.GetPrismThickness(A(a), 20.0), 0.0);
    }
    // The base curve is required only when bit 32 is in the mask; with 16 the same empty surface
    // passes.
    EXPECT_EQ(KeyOf([&] { curve.CheckIsJobValid(32); }), "ERR_BASE_CURVE_INVALID");
    EXPECT_EQ(KeyOf([&] { curve.CheckIsJobValid(16); }), "");
}

TEST(NLensCurve, ToricCurveAlongDirections)
{
    NLensCurve curve(true, "FrontCurve", nullptr);
    curve.BaseCurve = 4.0;
    curve.CrossCurve = 6.0;
    EXPECT_NEAR(curve.GetLensCurve(A(0)), 4.0, 1e-12);
    EXPECT_NEAR(curve.GetLensCurve(A(180)), 4.0, 1e-12);
    EXPECT_NEAR(curve.GetLensCurve(A(90)), 6.0, 1e-12);
    // Halfway between the axes both curves count half: 4.0 / 2 + 6.0 / 2 = 5.0.
    EXPECT_NEAR(curve.GetLensCurve(A(45)), 5.0, 1e-12);
    // Turning the layout axis by 90 degrees moves the base curve to that direction, where the
    // cross curve was before.
    curve.LayoutAxis.SetDegrees(90.0);
    EXPECT_NEAR(curve.GetLensCurve(A(90)), 4.0, 1e-12);

    // A cross curve that is empty but valid (not required) leaves the base curve.
    curve.CrossCurve.Clear();
    ASSERT_TRUE(curve.CrossCurve.IsValid());
    EXPECT_NEAR(curve.GetLensCurve(A(0)), 4.0, 1e-12);
    EXPECT_NEAR(curve.GetLensCurve(A(90)), 4.0, 1e-12);
}

TEST(NLensCurve, SagAndRadiusConversions)
{
    EXPECT_NEAR(NLensCurve::ComputeMaxRadius(5.3, 1.53), 100.0, 1e-9);
    // A flat surface has no finite radius. The largest float value stands for it, which avoids a
    // division by zero.
    EXPECT_DOUBLE_EQ(NLensCurve::ComputeMaxRadius(0.0, 1.53), 3.4028234663852886e38);
    // The sag of a sphere is R - sqrt(R * R - r * r), here with R = 100 and r = 30, so 100 -
    // 95.394 = 4.606.
    const double sag = 100.0 - std::sqrt(10000.0 - 900.0);
    EXPECT_NEAR(NLensCurve::ComputeSag(5.3, 30.0, 1.53), sag, 1e-9);
    EXPECT_NEAR(NLensCurve::ComputeSag(5.3, 30.0, 1.53), 4.606, 1e-3);
    EXPECT_NEAR(NLensCurve::ComputeSag(-5.3, 30.0, 1.53), -sag, 1e-9);
    // Beyond the radius: the full hemisphere, never NaN.
    EXPECT_NEAR(NLensCurve::ComputeSag(5.3, 150.0, 1.53), 100.0, 1e-9);
    EXPECT_NEAR(NLensCurve::ComputeSag(-5.3, 150.0, 1.53), -100.0, 1e-9);
    EXPECT_EQ(NLensCurve::ComputeSag(0.0, 30.0, 1.53), 0.0);

    // Radii closer to zero than 0.0001 are treated as 0.0001 with their sign kept, and zero counts
    // as positive, so the result stays finite.
    EXPECT_DOUBLE_EQ(NLensCurve::RadiusToDiopters(0.0, 1.53), NLensCurve::RadiusToDiopters(0.0001, 1.53));
    EXPECT_DOUBLE_EQ(NLensCurve::RadiusToDiopters(-0.00001, 1.53), NLensCurve::RadiusToDiopters(-0.0001, 1.53));
    EXPECT_NEAR(NLensCurve::DioptersToRadius(5.3, 1.53), 100.0, 1e-9);
}

TEST(NLensCurve, LensSagOnFrontAndBackWithPrism)
{
    NLensCurve curve(false, "BackCurve", nullptr);
    curve.BaseCurve = 5.3;
    curve.CrossCurve = 5.3;
    const double sag = 100.0 - std::sqrt(10000.0 - 900.0);
    // The last argument decides the sign, not the side the curve was constructed for: this back
    // curve gives a positive sag when asked as a front.
    EXPECT_NEAR(curve.GetLensSag(A(0), 30.0, true), sag, 1e-9);
    EXPECT_NEAR(curve.GetLensSag(A(0), 30.0, false), -sag, 1e-9);

    curve.Prism = 2.0;
    // Prism thickness is r * prism / (100 * (index - 1)), so 26.5 * 2.0 / 53 = 1.0. It follows the
    // cosine of the direction: nothing across the prism axis, and -1.0 on the opposite side.
    EXPECT_NEAR(curve.GetPrismThickness(A(0), 26.5), 1.0, 1e-12);
    EXPECT_NEAR(curve.GetPrismThickness(A(90), 26.5), 0.0, 1e-12);
    EXPECT_NEAR(curve.GetPrismThickness(A(180), 26.5), -1.0, 1e-12);
    EXPECT_NEAR(curve.GetLensSag(A(0), 26.5, false),
                1.0 - NLensCurve::ComputeSag(5.3, 26.5, 1.53), 1e-9);
}

TEST(NLensCurve, LensAngleAndPointsBeyondTheCurve)
{
    NJob::NShapePoint point("Point0", nullptr);
    point.X.SetValue(30.0);
    point.Y.SetValue(0.0);
    // Only X and Y were set; the tilt depends on R, so make sure it followed before relying on it.
    ASSERT_NEAR(point.R.GetValue(), 30.0, 1e-9);

    NLensCurve flat(true, "FrontCurve", nullptr);
    flat.BaseCurve = 0.0;
    flat.CrossCurve = 0.0;
    EXPECT_NEAR(flat.GetLensAngle(point).GetRadians(), 0.0, 1e-12);

    NLensCurve curved(true, "FrontCurve", nullptr);
    curved.BaseCurve = 10.0;
    curved.CrossCurve = 10.0;
    curved.Index = 1.8; // the tilt uses 1.53 whatever the surface's index
    // With 1.53 the radius is 530 / 10 = 53 mm. Index 1.8 would give 80 mm and a smaller angle.
    EXPECT_NEAR(curved.GetLensAngle(point).GetRadians(), std::asin(30.0 / 53.0), 1e-9);

    // Radius 53 mm for 10 dpt: a point at 60 mm has no tilt.
    point.X.SetValue(60.0);
    ASSERT_NEAR(point.R.GetValue(), 60.0, 1e-9);
    // The ratio 60 / 53 is above 1, where the arcsine has no value, so the surface throws instead
    // of returning NaN.
    EXPECT_EQ(KeyOf([&] { curved.GetLensAngle(point); }), "ERR_LENS_ANGLE_OUT_OF_RANGE");
}

TEST(NLensCurve, CopyClearAndParentGroup)
{
    NSetupGroup parent("RightLens");
    NLensCurve curve(false, "BackCurve", &parent);
    ASSERT_EQ(parent.GetGroup("BackCurve"), curve.GetGroup());
    ASSERT_EQ(curve.GetGroup()->GetNbrOfParam(), 6u);
    EXPECT_EQ(curve.GetGroup()->GetParam(2u)->GetName(), "LayoutAxis");
    curve.BaseCurve = 3.0;
    curve.CrossCurve = 4.5;
    curve.PrismAxis.SetDegrees(30.0);
    curve.Prism = 1.5;

    NLensCurve copy(curve);
    // The copy takes over the group's name but does not join the parent, which would otherwise
    // hold two groups called BackCurve.
    EXPECT_EQ(parent.GetNbrOfGroup(), 1u);
    EXPECT_FALSE(copy.IsFront());
    EXPECT_EQ(copy.GetGroup()->GetName(), "BackCurve");
    EXPECT_DOUBLE_EQ(copy.CrossCurve.GetValue(), 4.5);
    EXPECT_NEAR(copy.PrismAxis.GetDegrees(), 30.0, 1e-9);
    EXPECT_NO_THROW(copy.CheckIsJobValid(0xFFFFFFFF));

    copy.Clear();
    EXPECT_DOUBLE_EQ(copy.BaseCurve.GetRawValue(), -50.0);
    EXPECT_FALSE(copy.BaseCurve.IsValid());
    EXPECT_DOUBLE_EQ(copy.Prism.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(copy.Index.GetValue(), 1.53);
    // Clearing the copy leaves the source alone, so the two share no values.
    EXPECT_DOUBLE_EQ(curve.BaseCurve.GetValue(), 3.0);
}
