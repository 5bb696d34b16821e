// A curve point sums only the bases whose support holds the parameter
// instead of trying every control point. These tests sum over every control
// point (the plain form, kept here as the reference) and require bit-equal
// points, at the knots themselves, at the ends and between, for open, closed
// and closed-in-angle curves of several degrees, and bit-equal resamplings.

#include "job/outline/NSplineNURBS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Pair = NSplineNURBS::Pair;
using NurbsPoints = NSplineNURBS::PointList;

NurbsPoints LensPoints(int n, double noise, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    NurbsPoints out;
    for (int i = 0; i < n; ++i) {
        const double a = i * 2.0 * M_PI / n;
        const double r = 24.0 + 4.0 * std::cos(2.0 * a) + std::sin(3.0 * a) + jitter(rng);
        out.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return out;
}

// Every control point tried, as a full sum over the bases.
Pair PlainPoint(const NSplineNURBS& c, const NurbsPoints& pts, int degree, const std::vector<double>& w, double u)
{
    double sw = 0.0, x = 0.0, y = 0.0;
    for (size_t i = 0; i < pts.size() && i < w.size(); ++i) {
        const double n = c.Nip(static_cast<int>(i), degree, c.GetKnots(), u);
        if (n == 0.0)
            continue;
        sw += n * w[i];
        x += n * w[i] * pts[i].first;
        y += n * w[i] * pts[i].second;
    }
    if (!(sw != 0.0) || !std::isfinite(sw) || !std::isfinite(x) || !std::isfinite(y))
        throw std::runtime_error("no point");
    return {x / sw, y / sw};
}

void ExpectSame(const NSplineNURBS& c, const NurbsPoints& pts, int degree, const std::vector<double>& w, double u)
{
    bool plainThrew = false, spanThrew = false;
    Pair plain, span;
    try {
        plain = PlainPoint(c, pts, degree, w, u);
    } catch (const std::runtime_error&) {
        plainThrew = true;
    }
    try {
        span = c.RationalBSplinePoint(pts, degree, w, u);
    } catch (const std::runtime_error&) {
        spanThrew = true;
    }
    ASSERT_EQ(plainThrew, spanThrew) << "u " << u;
    if (!plainThrew) {
        EXPECT_EQ(plain.first, span.first) << "u " << u << " degree " << degree;
        EXPECT_EQ(plain.second, span.second) << "u " << u << " degree " << degree;
    }
}
} // namespace

TEST(NSplineSpanEquivalence, CurvePointsAtKnotsEndsAndBetween)
{
    struct Case {
        int points;
        int degree;
        NSplineNURBS::NURBS_TYPE type;
        double noise;
    } cases[] = {
        {3, 2, NSplineNURBS::NURBS_OPEN, 0.0},       {5, 4, NSplineNURBS::NURBS_OPEN, 0.3},
        {12, 3, NSplineNURBS::NURBS_OPEN, 0.0},      {40, 6, NSplineNURBS::NURBS_OPEN, 0.5},
        {3, 2, NSplineNURBS::NURBS_CLOSED, 0.0},     {7, 6, NSplineNURBS::NURBS_CLOSED, 0.2},
        {60, 6, NSplineNURBS::NURBS_CLOSED, 0.05},   {200, 3, NSplineNURBS::NURBS_CLOSED, 0.0},
        {36, 5, NSplineNURBS::NURBS_CLOSED_RA, 0.1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.points << " points, degree " << k.degree << ", type " << k.type);
        const NurbsPoints pts = LensPoints(k.points, k.noise, static_cast<unsigned>(k.points));
        const auto weights = NSplineNURBS::CalculateWeightsFromRawPoints(pts);
        NSplineNURBS curve(pts, k.degree, weights, k.type);
        curve.GetSplineValueAt(0.0); // builds the knots
        const NurbsPoints& calc = curve.GetCalcPoints();
        std::vector<double> calcWeights;
        // The built curve's own weights are not exposed: any weights of the
        // right count exercise the same bases.
        for (size_t i = 0; i < calc.size(); ++i)
            calcWeights.push_back(1.0 + 0.25 * static_cast<double>(i % 5));
        std::vector<double> us = {0.0, 1.0, 0.5, 1e-12, 1.0 - 1e-12, std::nextafter(1.0, 0.0)};
        for (double knot : curve.GetKnots()) {
            us.push_back(knot);
            us.push_back(std::nextafter(knot, -1.0));
            us.push_back(std::nextafter(knot, 2.0));
        }
        for (int s = 0; s <= 257; ++s)
            us.push_back(s / 257.0);
        for (double u : us) {
            ExpectSame(curve, calc, k.degree, calcWeights, u);
            // Other degrees over the same knots, and fewer points or
            // weights than the knots carry.
            ExpectSame(curve, calc, k.degree - 1, calcWeights, u);
            ExpectSame(curve, calc, k.degree + 1, calcWeights, u);
            ExpectSame(curve, NurbsPoints(calc.begin(), calc.begin() + static_cast<long>(calc.size() / 2)), k.degree,
                       calcWeights, u);
        }
        // Outside the knots and not a number: no basis holds the parameter.
        for (double u : {-0.5, 1.5, std::nan("")})
            ExpectSame(curve, calc, k.degree, calcWeights, u);
    }
}

TEST(NSplineSpanEquivalence, EvenResamplingBitForBit)
{
    // The evenly spaced resampling walks the curve by secant steps, so any
    // difference in one curve point moves every point after it. The golden
    // file holds the points the plain sum gave, as exact hexadecimal values.
    struct Case {
        int points;
        int count;
        NSplineNURBS::NURBS_TYPE type;
    } cases[] = {{300, 300, NSplineNURBS::NURBS_CLOSED}, {90, 250, NSplineNURBS::NURBS_CLOSED},
                 {40, 120, NSplineNURBS::NURBS_OPEN}};
    std::string text;
    for (const Case& k : cases) {
        const NurbsPoints pts = LensPoints(k.points, 0.02, static_cast<unsigned>(k.points));
        NSplineNURBS curve(pts, 6, NSplineNURBS::CalculateWeightsFromRawPoints(pts), k.type);
        const NurbsPoints even = curve.GetEvenlyDistrubtedSpline(k.count);
        char line[96];
        std::snprintf(line, sizeof(line), "curve %d %d %d %zu\n", k.points, k.count, static_cast<int>(k.type),
                      even.size());
        text += line;
        for (const Pair& p : even) {
            std::snprintf(line, sizeof(line), "%a %a\n", p.first, p.second);
            text += line;
        }
    }
    const std::string golden = ARVEX_TEST_DATA "/nurbs_even_resampling.txt";
    if (std::getenv("ARVEX_WRITE_GOLDEN")) {
        std::ofstream(golden) << text;
        GTEST_SKIP() << "golden file written";
    }
    std::ifstream in(golden);
    ASSERT_TRUE(in.good()) << golden;
    std::stringstream expect;
    expect << in.rdbuf();
    EXPECT_TRUE(expect.str() == text) << "the resampled points differ from " << golden;
}
