// Heights of a sector-fitted surface against the same values worked out from
// its sector spheres one by one: the surface keeps running sums, which must
// give the very numbers a fresh walk over the sectors gives, also after a
// sector is added later.
#include "edgeprofile/NLensCurveProbed.h"

#include "AngleSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace NEdgeProfile;
using NUtils::NPoint2D;
using NUtils::NPoint3D;

namespace {
using EdgeProfileTest::Deg;

// A probing pass on a slightly uneven sphere, so every sector fit differs.
NProbeData UnevenPass(double R, double z0, unsigned ring)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    auto cap = [&](double r) { return z0 + R - std::sqrt(R * R - r * r); };
    NProbeData data;
    for (unsigned i = 0; i < ring; ++i)
        data.AddPoint(Deg(7.0 + 360.0 * i / ring), 25.0, cap(25.0) + jitter(gen), 0.0);
    data.AddPoint(Deg(45), 5.0, cap(5.0) + jitter(gen), 0.0);
    data.AddPoint(Deg(45), 15.0, cap(15.0) + jitter(gen), 0.0);
    return data;
}

// The mean axis height of the sector spheres, summed in sector order.
double MeanAxisHeight(const NLensCurveProbedBySector& surface)
{
    double sum = 0.0;
    for (size_t i = 0; i < surface.GetNumberOfSectors(); ++i)
        sum += surface.GetSectorAt(i).GetSphere()->GetZ(NPoint2D(0.0, 0.0));
    return sum / static_cast<double>(surface.GetNumberOfSectors());
}

void ExpectHeightsFromSectors(const NLensCurveProbedBySector& surface)
{
    const double offset = MeanAxisHeight(surface);
    EXPECT_EQ(surface.GetZoffset(), offset);
    for (double deg = -180.0; deg < 540.0; deg += 13.0) {
        for (const double r : {0.0, 9.5, 24.0, 31.0}) {
            const NAngle a = Deg(deg);
            const NSphere* sphere = surface.GetSector(a)->GetSphere();
            EXPECT_EQ(surface.GetSag(a, r), sphere->GetZ(NPoint2D(r, a)) - offset) << deg << " " << r;
        }
    }
}
} // namespace

TEST(SectorSurfaceHeights, MatchTheSectorSpheres)
{
    for (const bool front : {true, false}) {
        NLensCurveProbedBySector surface(UnevenPass(front ? 106.0 : 212.0, front ? 1.5 : -3.0, 24), 0.4, front);
        ASSERT_EQ(surface.GetNumberOfSectors(), 25u);
        ExpectHeightsFromSectors(surface);

        // A sector added later moves the offset and every sag with it.
        const double before = surface.GetZoffset();
        surface.AddNewSector(NPoint3D(20.0, 0.0, 4.0), NPoint3D(0.0, 20.0, 4.1), NPoint3D(-20.0, 0.0, 3.9),
                             NPoint3D(0.0, 0.0, 2.0));
        ASSERT_EQ(surface.GetNumberOfSectors(), 26u);
        EXPECT_NE(surface.GetZoffset(), before);
        ExpectHeightsFromSectors(surface);
    }
}

TEST(SectorSurfaceHeights, SphereHeightIsTheRootNearerZero)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-40.0, 40.0);
    for (int k = 0; k < 200; ++k) {
        NSphere sphere(NPoint3D(u(gen) / 4.0, u(gen) / 4.0, u(gen) * 3.0), 60.0 + std::fabs(u(gen)) * 5.0);
        sphere.SetRadiusOffset(u(gen) / 40.0);
        const NPoint2D p(u(gen), u(gen));
        const double z1 = sphere.GetZ1(p), z2 = sphere.GetZ2(p);
        EXPECT_EQ(sphere.GetZ(p), std::fabs(z2) > std::fabs(z1) ? z1 : z2) << k;
    }
}
