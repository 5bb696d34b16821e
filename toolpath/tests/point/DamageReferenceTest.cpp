// The collateral-damage check with the outline sorted once (what a path step
// uses) must keep exactly the points the plain scan over the whole outline
// keeps, in the same order.

#include "toolpath/point/NListOfPoint5D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

bool SameBitPattern(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A rounded rectangle of 52 x 36 mm, as a traced outline.
std::vector<NPoint5D> RoundedRectangle(int count)
{
    std::vector<NPoint5D> points;
    for (int i = 0; i < count; ++i) {
        const double t = 2.0 * std::numbers::pi * i / count;
        const double c = std::cos(t);
        const double s = std::sin(t);
        points.emplace_back(26.0 * std::copysign(std::sqrt(std::fabs(c)), c),
                            18.0 * std::copysign(std::sqrt(std::fabs(s)), s));
    }
    return points;
}

// Tool centres around the outline at and near the tool's radius, some
// cutting into it, and points no check can place.
std::vector<NPoint5D> Path(const std::vector<NPoint5D>& outline, double radius)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> off(-0.3, 0.3);
    std::vector<NPoint5D> points;
    for (size_t i = 0; i < outline.size(); ++i) {
        const NPoint5D& p = outline[i];
        const double scale = (p.GetRadius() + radius + off(random)) / p.GetRadius();
        points.emplace_back(p.GetX() * scale, p.GetY() * scale);
        // Exactly on the outline, and a tool radius minus the tolerance off
        // along x or y, where the test is decided by the last bits.
        points.push_back(p);
        points.emplace_back(p.GetX() + radius - 1e-5, p.GetY());
        points.emplace_back(p.GetX(), p.GetY() - radius + 1e-5);
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [x, y] : {std::pair{nan, 0.0}, std::pair{0.0, nan}, std::pair{inf, 1.0},
                               std::pair{-inf, 1.0}, std::pair{1e300, 1e300}, std::pair{0.0, 0.0}}) {
        NPoint5D p;
        p.SetRA(std::hypot(x, y), NAngle(std::atan2(y, x), NAngle::RADIANS));
        points.push_back(p);
    }
    return points;
}

} // namespace

TEST(ListDamageSorted, KeepsWhatThePlainScanKeeps)
{
    std::vector<NPoint5D> outline = RoundedRectangle(400);
    // Outline points without a place are never within reach.
    NPoint5D lost;
    lost.SetRA(std::numeric_limits<double>::quiet_NaN(), NAngle());
    outline.push_back(lost);
    const NListOfPoint5D::NDamageReference sorted(outline);
    for (double radius : {11.0, 10.0, 0.6, 1e-5, 2e-5, 0.0, -10.0, 1000.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()}) {
        NListOfPoint5D plain;
        NListOfPoint5D fast;
        for (const NPoint5D& p : Path(outline, std::isfinite(radius) ? std::fabs(radius) : 5.0)) {
            plain.AddPoint(&p);
            fast.AddPoint(&p);
        }
        for (int64_t i = 0; i < static_cast<int64_t>(plain.GetNbrOfPoint()); ++i) {
            plain.FindAndRemoveCollateralDamage(i, radius, outline);
            fast.FindAndRemoveCollateralDamage(i, radius, sorted);
        }
        const std::vector<NPoint5D>& kept = plain.GetTransformedPoints();
        const std::vector<NPoint5D>& got = fast.GetTransformedPoints();
        ASSERT_EQ(got.size(), kept.size()) << radius;
        for (size_t k = 0; k < kept.size(); ++k) {
            EXPECT_TRUE(SameBitPattern(got[k].GetRadius(), kept[k].GetRadius())) << radius << " " << k;
            EXPECT_TRUE(SameBitPattern(got[k].GetAngle().GetRadians(), kept[k].GetAngle().GetRadians()))
                << radius << " " << k;
        }
        // The table must include radii that drop points and radii that keep them.
        if (radius == 10.0) {
            EXPECT_LT(kept.size(), plain.GetNbrOfPoint());
        }
    }
}

// A point is dropped exactly when a reference point lies closer than the
// reach (the distance less the tolerance) as hypot measures it, also for
// points a few units in the last place either side of the reach.
TEST(ListDamage, DropsAPointExactlyWhenHypotFindsItWithinReach)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int dropped = 0;
    int kept = 0;
    for (int i = 0; i < 20000; ++i) {
        const double distance = std::ldexp(0.5 + unit(random), static_cast<int>(random() % 12) - 4);
        const double reach = distance - 1e-5;
        const double angle = 2.0 * std::numbers::pi * unit(random);
        const double px = 40.0 * (unit(random) - 0.5);
        const double py = 40.0 * (unit(random) - 0.5);
        double qx = px + reach * std::cos(angle);
        double qy = py + reach * std::sin(angle);
        // A few steps of the last place towards or away from the point.
        for (int k = static_cast<int>(random() % 5); k > 0; --k) {
            const bool in = random() & 1;
            qx = std::nextafter(qx, in ? px : (qx < px ? -1e300 : 1e300));
            qy = std::nextafter(qy, in ? py : (qy < py ? -1e300 : 1e300));
        }
        if (i % 7 == 0)
            qx = px + reach * (1.0 - 1e-12 * unit(random));
        // Measured between the places the points hold.
        const NPoint5D p(px, py);
        const NPoint5D q(qx, qy);
        const double dx = p.GetX() - q.GetX();
        const double dy = p.GetY() - q.GetY();
        const bool within = std::fabs(dx) < reach && std::fabs(dy) < reach && std::hypot(dx, dy) < reach;
        NListOfPoint5D path;
        path.AddPoint(&p);
        path.FindAndRemoveCollateralDamage(0, distance, std::vector<NPoint5D>{q});
        ASSERT_EQ(path.GetNbrOfTransformedPoint(), within ? 0U : 1U) << i;
        ++(within ? dropped : kept);
    }
    // Both answers must come up often at the reach.
    EXPECT_GT(dropped, 2000);
    EXPECT_GT(kept, 2000);
}
