// The 5-D point keeps the sine and cosine of its angle beside it: after every
// way of moving a point its x and y must be exactly radius times the cosine
// and sine of the angle it now holds, the values a point without the kept
// pair would compute.

#include "toolpath/point/NPoint5D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

bool SameBits(double a, double b)
{
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y || (std::isnan(a) && std::isnan(b));
}

void ExpectDerivedCartesian(const NPoint5D& p, const std::string& how)
{
    EXPECT_TRUE(SameBits(p.GetX(), p.GetRadius() * p.GetAngle().Cos())) << how;
    EXPECT_TRUE(SameBits(p.GetY(), p.GetRadius() * p.GetAngle().Sin())) << how;
}

NAngle Rad(double r)
{
    return NAngle(r, NAngle::RADIANS);
}

struct Move {
    const char* name;
    std::function<void(NPoint5D&)> apply;
};

} // namespace

TEST(Point5DCartesian, EveryMoveKeepsXAndYDerivedFromTheNewPosition)
{
    const Move moves[] = {
        {"SetRA", [](NPoint5D& p) { p.SetRA(12.5, Rad(2.2)); }},
        {"SetAngle", [](NPoint5D& p) { p.SetAngle(Rad(-1.1)); }},
        {"SetRadius", [](NPoint5D& p) { p.SetRadius(31.75); }},
        {"SetValue radius", [](NPoint5D& p) { p.SetValue(0, 7.0); }},
        {"SetXY", [](NPoint5D& p) { p.SetXY(-3.5, 0.25); }},
        {"SetXY origin", [](NPoint5D& p) { p.SetXY(0.0, 0.0); }},
        {"Rotate", [](NPoint5D& p) { p.Rotate(Rad(4.0)); }},
        {"Rotate far", [](NPoint5D& p) { p.Rotate(Rad(-40.0)); }},
        {"NormalizeAngle", [](NPoint5D& p) { p.NormalizeAngle(); }},
        {"Add", [](NPoint5D& p) { p.Add(NPoint5D(1.5, -2.0)); }},
        {"copy", [](NPoint5D& p) { p = NPoint5D(p); }},
        {"assign from pointer copy", [](NPoint5D& p) { p = NPoint5D(&p); }},
        {"SetRA NaN angle", [](NPoint5D& p) { p.SetRA(2.0, Rad(std::nan(""))); }},
    };
    const std::vector<NPoint5D> starts = {NPoint5D(), NPoint5D(3.0, -4.0, 1.0, 0.1, 0.2),
                                          NPoint5D(25.0, Rad(-2.5)), NPoint5D(18.0, Rad(13.0))};
    for (size_t s = 0; s < starts.size(); ++s) {
        ExpectDerivedCartesian(starts[s], "start " + std::to_string(s));
        // Every move from every start, and every move after every other
        // one, so that a move that leaves the pair stale shows up whatever
        // came before it.
        for (const Move& first : moves)
            for (const Move& second : moves) {
                NPoint5D p = starts[s];
                first.apply(p);
                ExpectDerivedCartesian(p, std::string(first.name) + " from start " + std::to_string(s));
                second.apply(p);
                ExpectDerivedCartesian(p, std::string(first.name) + ", " + second.name);
            }
    }
}

TEST(Point5DCartesian, TracedOutlinePointsGiveTheirComputedCartesianValues)
{
    // An outline traced round the centre: positions set from x and y, then
    // rotated into the lens frame and normalised, as the start shape does.
    for (int i = 0; i < 720; ++i) {
        const double t = 2.0 * NAngle::PI * i / 720.0;
        NPoint5D p(26.0 * std::cos(t), 18.0 * std::sin(t));
        ExpectDerivedCartesian(p, "traced " + std::to_string(i));
        p.Rotate(Rad(0.3));
        p.NormalizeAngle();
        ExpectDerivedCartesian(p, "rotated " + std::to_string(i));
        EXPECT_NEAR(p.GetDistance2D(NPoint5D(p.GetX(), p.GetY())), 0.0, 1e-12);
    }
}
