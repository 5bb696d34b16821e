#include "edgeprofile/NLensCurveProbed.h"

#include "job/outline/NShapePoint.h"

#include "AngleSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace NEdgeProfile;

namespace {
using EdgeProfileTest::Deg;

// Height of the lower cap of a sphere of radius R centred on the lens axis
// whose surface crosses the axis at z0.
double Cap(double R, double z0, double r)
{
    return z0 + R - std::sqrt(R * R - r * r);
}

// A full probing pass on such a sphere: `ring` points at radius 25 around the
// lens, then two points at radii 5 and 15 for the axis fit.
NProbeData ProbedPass(double R, double z0, unsigned ring, double noise = 0.0, double startDeg = 0.0)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    NProbeData data;
    for (unsigned i = 0; i < ring; ++i)
        data.AddPoint(Deg(startDeg + 360.0 * i / ring), 25.0, Cap(R, z0, 25.0) + jitter(gen), 0.0);
    data.AddPoint(Deg(45), 5.0, Cap(R, z0, 5.0) + jitter(gen), 0.0);
    data.AddPoint(Deg(45), 15.0, Cap(R, z0, 15.0) + jitter(gen), 0.0);
    return data;
}

NJob::NShapePoint ShapePoint(double r, double deg)
{
    NJob::NShapePoint p("", nullptr);
    p.R.SetValue(r);
    p.A.SetDegrees(deg);
    return p;
}
} // namespace

TEST(NLensCurveProbed, FourPointsOfAKnownSphere)
{
    NProbeData data;
    for (double r : {10.0, 20.0, 30.0, 15.0})
        data.AddPoint(Deg(r * 7), r, Cap(100.0, 1.5, r), 0.0);
    NLensCurveProbed curve(&data, 0.0);
    EXPECT_TRUE(curve.IsValid());
    EXPECT_NEAR(curve.GetBaseCurve(), 5.3, 1e-9);
    EXPECT_NEAR(curve.GetCrossCurve(), 5.3, 1e-9);
    EXPECT_NEAR(curve.GetZoffset(), 1.5, 1e-9);
    EXPECT_NEAR(curve.GetSag(Deg(33), 20.0), Cap(100.0, 0.0, 20.0), 1e-9);
    EXPECT_NEAR(curve.GetLensAngle(ShapePoint(50.0, 10.0)).GetDegrees(), 30.0, 1e-9);
    EXPECT_EQ(curve.GetPrism(), 0.0);
}

TEST(NLensCurveProbed, TwoFitsMustAgreeOnSteepSurfaces)
{
    // The second fit runs through points 1, 2 and 3, the third read on the far
    // side of the axis: point 3 is placed on a circle of radius R2 through
    // the section points (20, z1) and (25, z2).
    struct Case {
        double r1, r2;
        bool valid;
    } cases[] = {{100, 200, false}, {100, 125, true}, {600, 1000, true}, {1000, 600, true}};
    for (const auto& c : cases) {
        const double s1 = 20.0, z1 = Cap(c.r1, 0.0, 20.0), s2 = 25.0, z2 = Cap(c.r1, 0.0, 25.0);
        const double ms = (s1 + s2) / 2, mz = (z1 + z2) / 2;
        const double half = std::hypot(s2 - s1, z2 - z1) / 2;
        double ns = -(z2 - z1), nz = s2 - s1;
        const double len = std::hypot(ns, nz);
        ns /= len;
        nz /= len;
        if (nz < 0) {
            ns = -ns;
            nz = -nz;
        }
        const double d = std::sqrt(c.r2 * c.r2 - half * half);
        const double sc = ms + d * ns, zc = mz + d * nz;
        const double s3 = -18.0, z3 = zc - std::sqrt(c.r2 * c.r2 - (s3 - sc) * (s3 - sc));

        NProbeData data;
        data.AddPoint(Deg(0), 10.0, Cap(c.r1, 0.0, 10.0), 0.0);
        data.AddPoint(Deg(0), s1, z1, 0.0);
        data.AddPoint(Deg(180), s2, z2, 0.0);
        data.AddPoint(Deg(180), -s3, z3, 0.0);
        NLensCurveProbed curve(&data, 0.0);
        EXPECT_EQ(curve.IsValid(), c.valid) << c.r1 << " / " << c.r2;
        EXPECT_NEAR(curve.GetSphere()->GetRadius(), c.r1, 1e-6 * c.r1);
    }
}

TEST(NLensCurveProbed, TooFewOrDegeneratePointsAreNotValid)
{
    NProbeData two;
    two.AddPoint(Deg(0), 10.0, 0.5, 0.0);
    two.AddPoint(Deg(0), 20.0, 2.0, 0.0);
    NLensCurveProbed curve(&two, 0.0);
    EXPECT_FALSE(curve.IsValid());
    EXPECT_EQ(curve.GetSag(Deg(0), 10.0), 0.0);
    EXPECT_EQ(curve.GetZoffset(), 0.0);
    EXPECT_EQ(curve.GetBaseCurve(), 0.0);
    NLensCurveProbed none(nullptr, 0.0);
    EXPECT_FALSE(none.IsValid());

    // Three points on one line of the section give no circle.
    NProbeData line;
    line.AddPoint(Deg(0), 10.0, 1.0, 0.0);
    line.AddPoint(Deg(0), 20.0, 2.0, 0.0);
    line.AddPoint(Deg(180), 30.0, -3.0, 0.0);
    EXPECT_FALSE(NLensCurveProbed(&line, 0.0).IsValid());
}

namespace {

// An initial probe pass over a 6 D front (sphere radius 88.33 mm): points
// 1 mm apart from 27 mm out, then the edge point where the tip fell off
// (marked invalid).
NProbeData InitialPass(unsigned points, double bumpAt1 = 0.0)
{
    NProbeData pass;
    for (unsigned i = 0; i < points; ++i)
        pass.AddPoint(Deg(23.3), 27.0 + i, Cap(88.33, 3.0, 27.0 + i) + (i == 1 ? bumpAt1 : 0.0), 0.0);
    pass.AddPoint(Deg(23.3), 27.0 + points - 0.4, 12.0, 0.0);
    pass.GetLastPoint()->SetIsValid(false);
    return pass;
}

// The first three points, as the initial probe keeps them for the curve.
NProbeData FirstThree(const NProbeData& pass)
{
    NProbeData first;
    for (unsigned i = 0; i < 3; ++i)
        first.AddPoint(pass.GetPoint(i));
    return first;
}

} // namespace

TEST(NLensCurveProbed, PointsOfOnePlaceNeverMakeACurve)
{
    // The lab case: the first place of the pass twice, then the surface.
    NProbeData twice;
    twice.AddPoint(Deg(23.3), 27.9808, 7.67458, 0.0);
    twice.AddPoint(Deg(23.3), 27.9808, 7.67458, 0.0);
    twice.AddPoint(Deg(23.3), 28.9784, 7.67458 + Cap(87.6, 0.0, 28.9784) - Cap(87.6, 0.0, 27.9808), 0.0);
    NLensCurveProbed curve(&twice, 0.0);
    EXPECT_FALSE(curve.IsValid()) << curve.GetBaseCurve() << " D from one place twice";
}

TEST(NLensCurveProbed, ACurveTheRestOfItsPassDisagreesWithIsRefused)
{
    struct Case {
        const char* name;
        unsigned points;
        double bump; // mm, on the second point
        bool valid;
    };
    const Case cases[] = {
        {"clean pass", 8, 0.0, true},
        {"clean pass of five", 5, 0.0, true},
        // Dust under the second point: the first three say 10 D.
        {"second point 0.3 mm high", 8, 0.3, false},
        // A dip there: 0.7 D.
        {"second point 0.3 mm low", 8, -0.3, false},
        // A concave curve of about the blank's radius (6.3 D).
        {"second point 0.7 mm low", 8, -0.7, false},
        // Four valid points are no rest to compare with.
        {"short pass", 4, -0.3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NProbeData pass = InitialPass(c.points, c.bump);
        const NProbeData first = FirstThree(pass);
        NLensCurveProbed curve(&first, 0.0);
        ASSERT_TRUE(curve.IsValid()) << "three points alone cannot tell";
        if (c.bump == 0.0) {
            EXPECT_NEAR(curve.GetBaseCurve(), 6.0, 1e-3);
        }
        curve.CheckAgainstPass(pass);
        EXPECT_EQ(curve.IsValid(), c.valid) << curve.GetBaseCurve() << " D";
    }
    // The rule of the two fits.
    EXPECT_FALSE(NLensCurveProbed::RadiiAgree(88.0, 4647.0));
    EXPECT_TRUE(NLensCurveProbed::RadiiAgree(600.0, 1000.0));
    EXPECT_TRUE(NLensCurveProbed::RadiiAgree(100.0, 125.0));
}

TEST(NLensCurveProbedBySector, FitsAKnownSphereWithNoise)
{
    struct Case {
        double R, z0, noise;
    } cases[] = {{106.0, 2.0, 0.0}, {106.0, 2.0, 0.002}, {-1.0, 0.0, 0.0}};
    for (const auto& c : cases) {
        const double R = c.R > 0 ? c.R : 265.0; // 2 diopters
        const NProbeData data = ProbedPass(R, c.z0, 24, c.noise);
        NLensCurveProbedBySector curve(data, 0.0, true);
        ASSERT_TRUE(curve.IsValid()) << R;
        EXPECT_EQ(curve.GetNumberOfSectors(), 25u); // one pair straddles 0
        const double tolerance = c.noise > 0 ? 0.1 : 1e-6;
        EXPECT_NEAR(curve.GetBaseCurve(), 530.0 / R, tolerance) << R;
        EXPECT_NEAR(curve.GetZoffset(), c.z0, c.noise > 0 ? 0.01 : 1e-6);
        EXPECT_NEAR(curve.GetSag(Deg(100), 20.0), Cap(R, 0.0, 20.0), c.noise > 0 ? 0.01 : 1e-6);
        EXPECT_NEAR(curve.GetSag(Deg(-30), 0.0), 0.0, c.noise > 0 ? 0.01 : 1e-9);
        EXPECT_NEAR(curve.GetLensCurveAtAxis(Deg(200)), 530.0 / R, tolerance);
        EXPECT_NEAR(curve.GetLensAngle(ShapePoint(25.0, 10.0)).GetRadians(), std::asin(25.0 / R), 1e-3);
        const NSphere average = curve.GetAverageSphere();
        EXPECT_NEAR(average.GetRadius(), R, c.noise > 0 ? 0.1 * R : 1e-6);
        EXPECT_NEAR(average.GetCenter().GetZ(), c.z0 + R, c.noise > 0 ? 0.1 * R : 1e-6);
    }
}

TEST(NLensCurveProbedBySector, RadiusOffsetAndLineIntersection)
{
    const NProbeData data = ProbedPass(106.0, 0.0, 12);
    NLensCurveProbedBySector plain(data, 0.0, false);
    NUtils::NPoint3D out;
    ASSERT_TRUE(plain.IntersectsLine(NUtils::NPoint3D(20.0, 0.0, -10.0), NUtils::NPoint3D(20.0, 0.0, 10.0), &out));
    EXPECT_NEAR(out.GetZ(), Cap(106.0, 0.0, 20.0), 1e-6);
    EXPECT_NE(plain.GetProbeData(), &data);
    EXPECT_EQ(plain.GetProbeData()->GetNbrPoints(), 14u);

    // Every sphere of the surface carries the offset in its working radius.
    NLensCurveProbedBySector grown(data, 1.0, false);
    ASSERT_GT(grown.GetNumberOfSectors(), 0u);
    for (size_t i = 0; i < grown.GetNumberOfSectors(); ++i)
        EXPECT_EQ(grown.GetSectorAt(i).GetSphere()->GetRadiusOffset(), 1.0);
}

TEST(NLensCurveProbedBySector, PointCountsAndSectorLookUpAcrossZero)
{
    NLensCurveProbedBySector ten(ProbedPass(106.0, 0.0, 8), 0.0, true);
    EXPECT_TRUE(ten.IsValid());
    EXPECT_GE(ten.GetNumberOfSectors(), 8u);

    NLensCurveProbedBySector nine(ProbedPass(106.0, 0.0, 7), 0.0, true);
    EXPECT_FALSE(nine.IsValid());
    EXPECT_EQ(nine.GetNumberOfSectors(), 0u);
    EXPECT_EQ(nine.GetSag(Deg(0), 10.0), 0.0);
    EXPECT_EQ(nine.GetZoffset(), 0.0);
    EXPECT_EQ(nine.GetBaseCurve(), 0.0);
    EXPECT_EQ(nine.GetSector(Deg(0)), nullptr);

    // Ring points every 20 degrees from 350: the pair (350, 10) straddles 0
    // and gives two sectors sharing one sphere.
    NLensCurveProbedBySector turned(ProbedPass(106.0, 0.0, 18, 0.0, 350.0), 0.0, true);
    const auto& first = turned.GetSectorAt(0);
    const auto& second = turned.GetSectorAt(1);
    EXPECT_NEAR(first.GetFrom(), 0.0, 1e-12);
    EXPECT_NEAR(first.GetTo(), 10.0 * M_PI / 180.0, 1e-9);
    EXPECT_NEAR(second.GetFrom(), 350.0 * M_PI / 180.0, 1e-9);
    EXPECT_NEAR(second.GetTo(), 2 * M_PI, 1e-12);
    EXPECT_EQ(first.GetSphere(), second.GetSphere());
    EXPECT_EQ(turned.GetSector(Deg(-10)), &second);
    EXPECT_EQ(turned.GetSector(Deg(355)), &second);
    EXPECT_EQ(turned.GetSector(Deg(370)), &first);
    // On a shared boundary the earlier sector wins.
    EXPECT_EQ(turned.GetSector(NAngle(first.GetTo(), NAngle::RADIANS)), &first);
}

TEST(NLensCurveProbedBySector, StuckProbeGivesNoValidSurface)
{
    // Every reading at one place: the sector fits have no volume, so no sphere.
    NProbeData data;
    for (int i = 0; i < 14; ++i)
        data.AddPoint(Deg(0), 25.0, 1.0, 0.0);
    NLensCurveProbedBySector curve(data, 0.0, true);
    EXPECT_FALSE(curve.IsValid());
}
