// The short cuts of the angle wrapping and of the interpolation along angles
// must give the very bits the plain forms give: tool paths and their exports
// are compared byte for byte between versions. The plain forms are written
// out here and both are fed the angles a planner meets (atan2 results, a few
// turns off, values a rounding step from the turn's ends) and some hostile
// ones.

#include "nutils/geometry/NAngle.h"
#include "nutils/geometry/NInterpolate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using NUtils::NAngle;
using NUtils::NInterpolate;

namespace {

constexpr double kTwoPi = NAngle::TWO_PI;

// Stepping by whole turns, the bulk of far values taken off first.
double PlainWrap(double v)
{
    if (!std::isfinite(v))
        return std::numeric_limits<double>::quiet_NaN();
    if (std::fabs(v) > 1.0e6 * kTwoPi)
        v = std::fmod(v, kTwoPi);
    while (v < 0.0)
        v += kTwoPi;
    while (v >= kTwoPi)
        v -= kTwoPi;
    return v;
}

double PlainDelta(double a, double b)
{
    a = PlainWrap(a);
    b = PlainWrap(b);
    double d = std::fabs(a - b);
    if (d > NAngle::PI)
        d = kTwoPi - d;
    return d;
}

double PlainInterpolate(double x, double x1, double x2, double y1, double y2)
{
    if (std::fabs(x2 - x1) < 1e-6)
        return y1;
    const double span = PlainDelta(x2, x1);
    if (span == 0.0)
        return y1;
    return y1 + (y2 - y1) * PlainDelta(x, x1) / span;
}

bool PlainInterpolateEx(double x, double& result, double x1, double x2, double y1, double y2)
{
    const double d = PlainDelta(x1, x2);
    const double d1 = PlainDelta(x, x1);
    if (d1 <= d && PlainDelta(x, x2) <= d) {
        result = PlainInterpolate(d1, 0.0, d, y1, y2);
        return true;
    }
    return false;
}

bool SameBits(double a, double b)
{
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    // Every NaN counts as the same NaN.
    return x == y || (std::isnan(a) && std::isnan(b));
}

// Angles at and around the places where wrapping changes its course.
std::vector<double> EdgeAngles()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-300,
                                  -1e-300,
                                  -1e-20,
                                  -1e-16,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  NAngle::PI,
                                  -NAngle::PI,
                                  kTwoPi,
                                  -kTwoPi,
                                  2 * kTwoPi,
                                  -2 * kTwoPi,
                                  7 * NAngle::PI,
                                  -7 * NAngle::PI,
                                  1e7,
                                  -1e7,
                                  1e300,
                                  -1e300,
                                  inf,
                                  -inf,
                                  std::numeric_limits<double>::quiet_NaN()};
    for (double base : {0.0, kTwoPi, -kTwoPi, 2 * kTwoPi, NAngle::PI, -NAngle::PI}) {
        double up = base;
        double down = base;
        for (int k = 0; k < 4; ++k) {
            up = std::nextafter(up, inf);
            down = std::nextafter(down, -inf);
            values.push_back(up);
            values.push_back(down);
        }
    }
    return values;
}

// Polar angles of a traced outline, spiral angles a few turns on, and plain
// random values far off.
std::vector<double> RealisticAngles()
{
    std::mt19937_64 random(45);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values;
    for (int i = 0; i < 4000; ++i) {
        const double t = kTwoPi * i / 4000.0;
        values.push_back(std::atan2(18.0 * std::sin(t), 26.0 * std::cos(t)));
        values.push_back(t * 7.0 - 3.0 * kTwoPi);
        values.push_back((unit(random) - 0.5) * 200.0);
    }
    return values;
}

} // namespace

TEST(AngleFastPath, WrappingAndDeltasMatchThePlainStepping)
{
    std::vector<double> values = EdgeAngles();
    const std::vector<double> realistic = RealisticAngles();
    values.insert(values.end(), realistic.begin(), realistic.end());
    for (double v : values) {
        EXPECT_TRUE(SameBits(NAngle::WrapRadians(v), PlainWrap(v))) << v;
        // An angle holds (2pi * v) / 2pi for v radians and reads back
        // through the same expression.
        NAngle a(v, NAngle::RADIANS);
        a.Normalize();
        const double held = PlainWrap((kTwoPi * v) / kTwoPi);
        EXPECT_TRUE(SameBits(a.GetRadians(), (kTwoPi * held) / kTwoPi)) << v;
    }
    // Pairs of neighbours and of far apart values.
    for (size_t i = 0; i + 1 < values.size(); ++i)
        for (size_t j : {i + 1, values.size() - 1 - i}) {
            EXPECT_TRUE(SameBits(NAngle::AngleDelta(values[i], values[j]), PlainDelta(values[i], values[j])))
                << values[i] << ", " << values[j];
            EXPECT_TRUE(
                SameBits(NInterpolate::AngleDelta(values[j], values[i]), PlainDelta(values[j], values[i])))
                << values[j] << ", " << values[i];
        }
}

TEST(AngleFastPath, InterpolateExMatchesThePlainForm)
{
    const std::vector<double> edges = EdgeAngles();
    const std::vector<double> realistic = RealisticAngles();
    // x against the arcs between neighbours of an outline, as the spirals
    // look up their radii, and against arcs with hostile ends.
    std::vector<double> xs = edges;
    for (size_t i = 0; i < realistic.size(); i += 7)
        xs.push_back(realistic[i]);
    int hits = 0;
    for (size_t k = 0; k + 3 < realistic.size(); k += 3) {
        const double x1 = realistic[k];
        const double x2 = realistic[k + 3];
        for (size_t m = k % 61; m < xs.size(); m += 61) {
            double fast = -1.0;
            double plain = -1.0;
            const bool on = NInterpolate::InterpolateEx(xs[m], fast, x1, x2, 10.0, 20.5);
            EXPECT_EQ(on, PlainInterpolateEx(xs[m], plain, x1, x2, 10.0, 20.5)) << xs[m] << " " << x1 << " " << x2;
            EXPECT_TRUE(SameBits(fast, plain)) << xs[m] << " " << x1 << " " << x2;
            hits += on ? 1 : 0;
        }
    }
    for (double x1 : edges)
        for (double x2 : {x1, std::nextafter(x1, 0.0), x1 + 1e-7, x1 + 1.0, x1 - 3.0, 0.0, kTwoPi})
            for (double x : {x1, x2, 0.5 * (x1 + x2), 0.0, -1e-20}) {
                double fast = -1.0;
                double plain = -1.0;
                const bool on = NInterpolate::InterpolateEx(x, fast, x1, x2, -4.0, 7.25);
                EXPECT_EQ(on, PlainInterpolateEx(x, plain, x1, x2, -4.0, 7.25)) << x << " " << x1 << " " << x2;
                EXPECT_TRUE(SameBits(fast, plain)) << x << " " << x1 << " " << x2;
                hits += on ? 1 : 0;
            }
    // The table must reach the interpolating branch, not only the misses.
    EXPECT_GT(hits, 1000);
}

namespace {

// Whole turns added or taken off one at a time, compared as turns.
double PlainAlignHigher(double angle, double reference)
{
    const double ref = reference / kTwoPi;
    if (!std::isfinite(angle) || !std::isfinite(ref))
        return angle;
    if (std::fabs(angle / kTwoPi - ref) > 1.0e6)
        angle = reference + std::fmod(angle - reference, kTwoPi);
    while (angle / kTwoPi > reference / kTwoPi)
        angle -= kTwoPi;
    while (reference / kTwoPi > angle / kTwoPi)
        angle += kTwoPi;
    return angle;
}

} // namespace

TEST(AngleFastPath, AligningByWholeTurnsTakesThePlainSteps)
{
    std::vector<double> values = EdgeAngles();
    const std::vector<double> realistic = RealisticAngles();
    for (size_t i = 0; i < realistic.size(); i += 5)
        values.push_back(realistic[i]);
    // Spiral angles many turns on, and values a rounding step from a whole
    // number of turns off each other.
    for (double turns : {3.0, 40.0, -25.0, 999.0, 2.0e6}) {
        values.push_back(turns * kTwoPi);
        values.push_back(std::nextafter(turns * kTwoPi, 0.0));
        values.push_back(turns * kTwoPi + 1.0);
    }
    const auto held = [](double v) { return (kTwoPi * v) / kTwoPi; };
    int steps = 0;
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j : {i, (i * 7 + 3) % values.size(), values.size() - 1 - i}) {
            const double v = values[i];
            const double r = values[j];
            NAngle a(v, NAngle::RADIANS);
            const NAngle reference(r, NAngle::RADIANS);
            a.AlignHigher(reference);
            const double expected = PlainAlignHigher(held(v), held(r));
            EXPECT_TRUE(SameBits(a.GetTurns(), expected / kTwoPi)) << v << " to " << r;
            EXPECT_TRUE(SameBits(a.GetRadians(), held(expected))) << v << " to " << r;
            steps += expected != held(v) ? 1 : 0;
            // The sweeps built on it.
            const NAngle delta = NAngle(v, NAngle::RADIANS).GetDelta(reference);
            EXPECT_TRUE(SameBits(delta.GetTurns(), (expected - held(r)) / kTwoPi)) << v << " to " << r;
            NAngle lower(v, NAngle::RADIANS);
            lower.AlignLower(reference);
            EXPECT_TRUE(SameBits(lower.GetTurns(), (expected - kTwoPi) / kTwoPi)) << v << " to " << r;
        }
    EXPECT_GT(steps, 1000);
}

// Far out a whole turn is below the rounding step of the value: aligning
// there ends (leaving the value where it stands) instead of hanging the
// caller, in both directions and for the sweeps built on it.
TEST(AngleFastPath, AligningWhereATurnIsBelowTheRoundingStepEnds)
{
    for (const auto& [v, r] : std::vector<std::pair<double, double>>{
             {1.0e17, 1.0e17 - 4.0e6}, {1.0e17, 1.0e17 + 4.0e6}, {-1.0e17, -1.0e17 + 4.0e6}, {-1.0e17, -1.0e17 - 4.0e6}}) {
        NAngle a(v, NAngle::RADIANS);
        a.AlignHigher(NAngle(r, NAngle::RADIANS));
        EXPECT_TRUE(std::isfinite(a.GetRadians())) << v << " to " << r;
        EXPECT_TRUE(std::isfinite(NAngle(v, NAngle::RADIANS).GetDelta(NAngle(r, NAngle::RADIANS)).GetRadians()))
            << v << " to " << r;
        NAngle lower(v, NAngle::RADIANS);
        lower.AlignLower(NAngle(r, NAngle::RADIANS));
        EXPECT_TRUE(std::isfinite(lower.GetRadians())) << v << " to " << r;
    }
}
