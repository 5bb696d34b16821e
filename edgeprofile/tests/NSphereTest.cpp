#include "edgeprofile/NSphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using NEdgeProfile::NSphere;
using NUtils::NPoint2D;
using NUtils::NPoint3D;

namespace {
NPoint3D PolarPoint(double r, double deg, double z)
{
    return NPoint3D(r, NAngle(deg, NAngle::DEGREES), z);
}
} // namespace

TEST(NSphere, FourPointFitOfKnownSphere)
{
    NSphere s(NPoint3D(100, 0, 100), NPoint3D(0, 100, 100), NPoint3D(0, 0, 0), NPoint3D(0, 0, 200));
    EXPECT_NEAR(s.GetCenter().GetX(), 0.0, 1e-9);
    EXPECT_NEAR(s.GetCenter().GetY(), 0.0, 1e-9);
    EXPECT_NEAR(s.GetCenter().GetZ(), 100.0, 1e-9);
    EXPECT_NEAR(s.GetRadius(), 100.0, 1e-9);
    EXPECT_TRUE(s.IsValid());
    EXPECT_DOUBLE_EQ(s.GetQuality(), 2000000.0);
}

TEST(NSphere, FourPointFitsOfRandomSpheres)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> coord(-20.0, 20.0), radius(60.0, 600.0), angle(0.0, 2 * M_PI),
        ring(5.0, 30.0);
    for (int n = 0; n < 50; ++n) {
        const NPoint3D c(coord(gen), coord(gen), 0.0);
        const double r = radius(gen);
        const double zc = r; // lens-like: the surface passes near z = 0
        NPoint3D p[4];
        for (auto& q : p) {
            const double rr = ring(gen), a = angle(gen);
            const double x = c.GetX() + rr * std::cos(a), y = c.GetY() + rr * std::sin(a);
            q = NPoint3D(x, y, zc - std::sqrt(r * r - rr * rr));
        }
        NSphere s(p[0], p[1], p[2], p[3]);
        ASSERT_TRUE(s.IsValid()) << n;
        EXPECT_NEAR(s.GetRadius(), r, 1e-6 * r) << n;
        EXPECT_NEAR(s.GetCenter().GetX(), c.GetX(), 1e-5 * r) << n;
        EXPECT_NEAR(s.GetCenter().GetZ(), zc, 1e-5 * r) << n;
    }
}

TEST(NSphere, DegenerateFitsAreNotValid)
{
    // Four points in one plane: the determinant is clamped and nothing is fitted.
    NSphere plane(NPoint3D(10, 0, 1), NPoint3D(0, 10, 1), NPoint3D(-10, 0, 1), NPoint3D(0, -10, 1));
    EXPECT_FALSE(plane.IsValid());
    EXPECT_LT(plane.GetQuality(), 1e-5);
    // Two equal points.
    NSphere twice(NPoint3D(10, 0, 1), NPoint3D(10, 0, 1), NPoint3D(0, 10, 2), NPoint3D(0, 0, 0));
    EXPECT_FALSE(twice.IsValid());
    // The three-point fit is never a valid sphere on its own; three points on
    // one line give no circle at all.
    NSphere line(PolarPoint(10, 0, 1), PolarPoint(20, 0, 2), PolarPoint(30, 180, -3)); // s = 10, 20, -30
    EXPECT_FALSE(line.IsValid());
    EXPECT_FALSE(line.IsCircleFitSound());
    EXPECT_DOUBLE_EQ(line.GetQuality(), 999.0);
}

TEST(NSphere, ThreePointCircleInTheRadialSection)
{
    for (double angle : {0.0, 37.0, 211.0}) {
        NSphere s(PolarPoint(10, angle, 1), PolarPoint(20, angle + 90, 4), PolarPoint(10, angle + 10, 1));
        EXPECT_NEAR(s.GetCenter().GetX(), 0.0, 1e-9);
        EXPECT_NEAR(s.GetCenter().GetZ(), 52.5, 1e-9);
        EXPECT_NEAR(s.GetRadius(), std::sqrt(2752.25), 1e-9);
        EXPECT_FALSE(s.IsValid());
        EXPECT_TRUE(s.IsCircleFitSound());
        EXPECT_DOUBLE_EQ(s.GetQuality(), 999.0);
    }
    // Radii closer than 0.5 mm: the first point is moved 1 mm inside the
    // second. Points on the circle r^2 + (z - 100)^2 = 100^2 at r = 19, 20, 30.
    auto z = [](double r) { return 100.0 - std::sqrt(10000.0 - r * r); };
    NSphere moved(PolarPoint(19.8, 0, z(19)), PolarPoint(20, 0, z(20)), PolarPoint(30, 0, z(30)));
    EXPECT_NEAR(moved.GetRadius(), 100.0, 1e-9);
    EXPECT_NEAR(moved.GetCenter().GetZ(), 100.0, 1e-9);
    EXPECT_FALSE(moved.IsCircleFitSound()) << "the circle runs through a point that was never measured";
}

TEST(NSphere, TwoPointsOfOnePlaceGiveNoCircle)
{
    // An initial probe pass whose first place was recorded twice (a 6 D
    // front, sphere radius 87.6 mm): moved apart, the twin points made a
    // near-flat circle of 4647 mm (0.11 D) that passed for a fit.
    auto z = [](double r) { return 7.67458 + (std::sqrt(87.6 * 87.6 - 27.9808 * 27.9808) - std::sqrt(87.6 * 87.6 - r * r)); };
    struct Case {
        const char* name;
        double r0, r1, r2;
        bool sound;
    };
    const Case cases[] = {
        {"one place twice", 27.9808, 27.9808, 28.9784, false},
        {"0.3 mm apart", 27.68, 27.9808, 28.9784, false},
        {"just under the spacing", 27.9808 - NSphere::kMinSpacing + 1e-6, 27.9808, 28.9784, false},
        {"the spacing", 27.9808 - NSphere::kMinSpacing, 27.9808, 28.9784, true},
        {"1 mm apart", 26.9808, 27.9808, 28.9784, true},
    };
    for (const Case& c : cases) {
        NSphere s(PolarPoint(c.r0, 23.3, z(c.r0)), PolarPoint(c.r1, 23.3, z(c.r1)), PolarPoint(c.r2, 23.3, z(c.r2)));
        EXPECT_EQ(s.IsCircleFitSound(), c.sound) << c.name << ": radius " << s.GetRadius();
        if (c.sound) {
            EXPECT_NEAR(s.GetRadius(), 87.6, 1e-3) << c.name;
        }
    }
    // Radii that are no number give no circle either.
    NSphere nan(PolarPoint(std::nan(""), 0, 1), PolarPoint(20, 0, 2), PolarPoint(30, 0, 4));
    EXPECT_FALSE(nan.IsCircleFitSound());
}

TEST(NSphere, HeightsAndRadiusOffset)
{
    NSphere s(NPoint3D(0, 0, 100), 100.0);
    EXPECT_TRUE(s.IsValid());
    EXPECT_DOUBLE_EQ(s.GetQuality(), 9999.0);
    EXPECT_DOUBLE_EQ(s.GetZ(NPoint2D(0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(s.GetZ1(NPoint2D(0, 0)), 200.0);
    EXPECT_DOUBLE_EQ(s.GetZ(NPoint2D(60, 0)), 20.0);
    EXPECT_DOUBLE_EQ(s.GetZ_Normalized(NPoint2D(60, 0)), 20.0);
    // Outside the footprint the absolute value keeps the answer real.
    EXPECT_TRUE(std::isfinite(s.GetZ(NPoint2D(150, 0))));
    s.SetRadiusOffset(1.0);
    EXPECT_DOUBLE_EQ(s.GetRadius(), 101.0);
    EXPECT_DOUBLE_EQ(s.GetZ(NPoint2D(0, 0)), -1.0);
    // A tie between the roots takes the lower one.
    NSphere tie(NPoint3D(0, 0, 0), 5.0);
    EXPECT_DOUBLE_EQ(tie.GetZ(NPoint2D(0, 0)), -5.0);
}

TEST(NSphere, SegmentIntersections)
{
    NSphere s(NPoint3D(0, 0, 100), 100.0);
    NPoint3D out(1, 2, 3);
    ASSERT_TRUE(s.IntersectsLine(NPoint3D(0, 0, -10), NPoint3D(0, 0, 10), &out));
    EXPECT_NEAR(out.GetZ(), 0.0, 1e-12);
    EXPECT_NEAR(out.GetRadius(), 0.0, 1e-12);

    const NPoint3D untouched(1, 2, 3);
    out = untouched;
    EXPECT_FALSE(s.IntersectsLine(NPoint3D(0, 0, 10), NPoint3D(0, 0, 190), &out)); // wholly inside
    EXPECT_FALSE(s.IntersectsLine(NPoint3D(0, 0, 5), NPoint3D(0, 0, 5), &out));    // no length
    EXPECT_FALSE(s.IntersectsLine(NPoint3D(300, 0, 0), NPoint3D(300, 0, 10), &out)); // misses
    EXPECT_EQ(out.GetX(), 1.0);

    // In and out again: the crossing nearer the first end, from either side.
    ASSERT_TRUE(s.IntersectsLine(NPoint3D(0, 0, -10), NPoint3D(0, 0, 210), &out));
    EXPECT_NEAR(out.GetZ(), 0.0, 1e-9);
    ASSERT_TRUE(s.IntersectsLine(NPoint3D(0, 0, 210), NPoint3D(0, 0, -10), &out));
    EXPECT_NEAR(out.GetZ(), 200.0, 1e-9);
    // An end exactly on the sphere counts.
    ASSERT_TRUE(s.IntersectsLine(NPoint3D(60, 0, 20), NPoint3D(60, 0, 50), &out));
    EXPECT_NEAR(out.GetZ(), 20.0, 1e-9);
    EXPECT_NEAR(out.GetRadius(), 60.0, 1e-9);
}

TEST(NSphere, DeterminantByExpansion)
{
    const double a[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}};
    EXPECT_DOUBLE_EQ(NSphere::Determinant(a, 4), 120.0);
    EXPECT_DOUBLE_EQ(NSphere::Determinant(a, 1), 2.0);
    const double b[4][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    EXPECT_DOUBLE_EQ(NSphere::Determinant(b, 2), -2.0);
    const double c[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 10, 0}, {0, 0, 0, 0}};
    EXPECT_NEAR(NSphere::Determinant(c, 3), -3.0, 1e-12);
}
