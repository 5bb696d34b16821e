/*
 * Checks the fitting and curve code against answers obtained another way: fits worked by hand, a
 * separate least-squares solver, a recursive B-spline basis, and circles whose radius must
 * survive. It moves from the polynomial fit through the evenly spaced finder and the NURBS curve
 * to the functions on plain arrays. Noisy circles use fixed seeds, so repeating a call gives the
 * same points. A NURBS curve builds its knots and control points when it is evaluated, so the
 * tests evaluate it before they read either.
 */
#include "job/outline/NEVSplineFinder.h"
#include "job/outline/NSplineNURBS.h"
#include "job/outline/NSplineShape.h"
#include "job/outline/SplineFunctions.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using jobtest::KeyOf;
using PointList = std::vector<std::pair<double, double>>;

namespace {
// Returns the text of a runtime_error, or an empty string if nothing was thrown. Other exception
// types pass through to the test, so they cannot be mistaken for the expected error.
std::string RuntimeText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Noise changes the radius and never the angle, so point i stays at i * 360 / n degrees. The
// generator is local and seeded, and tests use this to recreate an input by calling again with the
// same arguments.
PointList Circle(int n, double r, double noise = 0.0, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-noise, noise);
    PointList out;
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        const double rr = r + (noise > 0 ? u(rng) : 0.0);
        out.emplace_back(rr * std::cos(a), rr * std::sin(a));
    }
    return out;
}

// Least squares of c0 + c1 x + c2 x^2 by Cramer's rule on the normal equations.
double QuadraticAt(const PointList& s, double x)
{
    // Rows of the normal equations: columns 0 to 2 collect sums of x^(r+c), column 3 collects sums
    // of y * x^r. The highest exponent is 2 + 2 = 4, hence five powers per sample.
    double m[3][4] = {};
    for (const auto& p : s) {
        const double pw[5] = {1, p.first, p.first * p.first, p.first * p.first * p.first,
                              p.first * p.first * p.first * p.first};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += pw[r + c];
            m[r][3] += pw[r] * p.second;
        }
    }
    auto det = [](double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double base[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            base[r][c] = m[r][c];
    // The samples need at least three different x values, otherwise this determinant is zero and
    // the divisions below have no meaning.
    const double d = det(base);
    double coef[3];
    for (int k = 0; k < 3; ++k) {
        // Cramer's rule: column k is replaced by the right-hand side, and the ratio of the
        // determinants is coefficient k.
        double t[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                t[r][c] = c == k ? m[r][3] : m[r][c];
        coef[k] = det(t) / d;
    }
    // At x = 0 just coef[0] remains, so callers shift their samples to put the point of interest
    // at 0.
    return coef[0] + coef[1] * x + coef[2] * x * x;
}

// The textbook recursive definition of the B-spline basis (0/0 taken as 0).
double CoxDeBoor(int i, int p, const std::vector<double>& U, double u)
{
    // The interval is half open, so a parameter on a knot between two intervals counts for the
    // right one alone. At the very last knot no interval matches and the basis is 0.
    if (p == 0)
        return (U[static_cast<size_t>(i)] <= u && u < U[static_cast<size_t>(i + 1)]) ? 1.0 : 0.0;
    double left = 0.0, right = 0.0;
    // Repeated knots make these differences zero, and the term is then dropped. For knots 0, 0, 1,
    // 1 with i = 0, p = 1 and u = 0.25, d1 is 0 and the right term gives (1 - 0.25) / 1 = 0.75.
    const double d1 = U[static_cast<size_t>(i + p)] - U[static_cast<size_t>(i)];
    const double d2 = U[static_cast<size_t>(i + p + 1)] - U[static_cast<size_t>(i + 1)];
    if (d1 != 0.0)
        left = (u - U[static_cast<size_t>(i)]) / d1 * CoxDeBoor(i, p - 1, U, u);
    if (d2 != 0.0)
        right = (U[static_cast<size_t>(i + p + 1)] - u) / d2 * CoxDeBoor(i + 1, p - 1, U, u);
    return left + right;
}
} // namespace

// ------------------------------------------------------------ polynomial fit

TEST(NSplineShape, WorkedFits)
{
    // Three samples of y = x^2 determine three terms exactly, so the fit also gives 4 at x = 2,
    // outside the samples, and leaves no error.
    NSplineShape a(3, 0);
    for (auto p : PointList{{-1, 1}, {0, 0}, {1, 1}})
        a.AddPoint(p.first, p.second);
    a.ComputePolynomial();
    EXPECT_NEAR(a.GetSpline().GetCoefficient(0), 0.0, 1e-12);
    EXPECT_NEAR(a.GetSpline().GetCoefficient(1), 0.0, 1e-12);
    EXPECT_NEAR(a.GetSpline().GetCoefficient(2), 1.0, 1e-12);
    EXPECT_NEAR(a.EvaluatePolynomial(2.0), 4.0, 1e-12);
    EXPECT_NEAR(a.GetSplineError(), 0.0, 1e-12);

    NSplineShape b(3, 0);
    for (auto p : PointList{{0, 0}, {1, 1}, {2, 0}, {3, 1}})
        b.AddPoint(p.first, p.second);
    b.ComputePolynomial();
    EXPECT_NEAR(b.GetSpline().GetCoefficient(0), 0.2, 1e-12);
    EXPECT_NEAR(b.GetSpline().GetCoefficient(1), 0.2, 1e-12);
    EXPECT_NEAR(b.GetSpline().GetCoefficient(2), 0.0, 1e-12);
    EXPECT_NEAR(b.GetSplineError(), 0.4, 1e-12);

    // Delete and refill gives what a new fit gives; an extra sample removed again too.
    b.DeletePoints();
    for (auto p : PointList{{-1, 1}, {0, 0}, {1, 1}, {7, 3}})
        b.AddPoint(p.first, p.second);
    // The sample (7, 3) lies off the parabola, so the fit would differ from the first one if it
    // were still counted.
    b.RemoveLastPoint();
    b.ComputePolynomial();
    EXPECT_NEAR(b.EvaluatePolynomial(3.0), a.EvaluatePolynomial(3.0), 1e-12);

    NSplineShape c(3, 0);
    c = a; // samples, not the fit
    // Until ComputePolynomial runs on the assigned object, its polynomial evaluates to 0.
    EXPECT_EQ(c.EvaluatePolynomial(2.0), 0.0);
    c.ComputePolynomial();
    EXPECT_NEAR(c.EvaluatePolynomial(2.0), 4.0, 1e-12);
}

TEST(NSplineShape, SingularAndNonFiniteFitsAreReported)
{
    // Three samples but two different x values: infinitely many parabolas fit equally well, so the
    // error must be raised instead of picking one.
    NSplineShape s(3, 0);
    s.AddPoint(1.0, 1.0);
    s.AddPoint(1.0, 2.0);
    s.AddPoint(2.0, 2.0);
    EXPECT_EQ(KeyOf([&] { s.ComputePolynomial(); }), "ERR_SPLINE_FIT_SINGULAR");
    NSplineShape none(3, 0);
    EXPECT_EQ(KeyOf([&] { none.ComputePolynomial(); }), "ERR_SPLINE_FIT_SINGULAR");
    NSplineShape nan(3, 0);
    for (double x : {0.0, 1.0, 2.0})
        nan.AddPoint(x, x == 1.0 ? NAN : 1.0);
    // The test requires some error for a NaN sample but leaves open which key is reported.
    EXPECT_NE(KeyOf([&] { nan.ComputePolynomial(); }), "");
    EXPECT_EQ(KeyOf([] { NSplineShape six(6, 0); }), "ERR_SPLINE_TERMS_INVALID");
    // A nearly singular but finite fit still answers.
    NSplineShape tight(3, 0);
    // Fourth powers of these x values are around 1e-35, so the equations hold tiny but nonzero
    // entries. Smallness alone must not count as singular.
    for (double x : {0.0, 1e-9, 2e-9})
        tight.AddPoint(x, 1.0);
    EXPECT_EQ(KeyOf([&] { tight.ComputePolynomial(); }), ""); // or a finite answer
}

// ----------------------------------------------------- evenly spaced finder

TEST(NEVSplineFinder, LocalRadiusFit)
{
    for (bool open : {false, true}) {
        NEVSplineFinder f(Circle(90, 20.0));
        const PointList out = f.FindSpline(4, open);
        ASSERT_EQ(out.size(), 90u);
        for (const auto& p : out)
            EXPECT_NEAR(std::hypot(p.first, p.second), 20.0, 1e-9);
    }
    // Window 0 on 360 points: half-width 11 around a fixed point.
    const PointList noisy = Circle(360, 20.0, 0.3);
    // A fixed point also protects the neighbours whose windows would reach it. Point 100 with
    // half-width 11 keeps 89 to 111 unchanged, and 88 and 112 are the first that move.
    std::vector<bool> fixed(360, false);
    fixed[100] = true;
    NEVSplineFinder f(noisy, &fixed);
    const PointList out = f.FindSpline(0, false);
    for (int i = 89; i <= 111; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)], noisy[static_cast<size_t>(i)]) << i;
    EXPECT_NE(out[88], noisy[88]);
    EXPECT_NE(out[112], noisy[112]);

    // The fit at a point against an independent least-squares fit.
    const int j = 200;
    PointList samples;
    // Adding 360 and taking the remainder later brings the angle into 0 to 360. Point 200 comes
    // out of atan2 as -160 and becomes 200.
    const double aj = std::atan2(noisy[j].second, noisy[j].first) * 180 / NAngle::PI + 360.0;
    for (int k = -11; k <= 11; ++k) {
        const auto& q = noisy[static_cast<size_t>(j + k)];
        double a = std::atan2(q.second, q.first) * 180 / NAngle::PI;
        // The neighbours, at 189 to 211 degrees, need the same range. Otherwise the differences
        // would be off by a full turn.
        if (a < 0)
            a += 360;
        samples.emplace_back(a - std::fmod(aj, 360.0), std::hypot(q.first, q.second));
    }
    EXPECT_NEAR(std::hypot(out[j].first, out[j].second), QuadraticAt(samples, 0.0), 1e-9);

    // Open: the first point fits through itself and the points after it.
    NEVSplineFinder o(noisy);
    PointList openOut;
    o.FindSplineRA(3, openOut, true);
    // An open outline has no neighbours before its first point, so window 3 leaves samples 0 to 3
    // and nothing from the far end.
    PointList first;
    for (int k = 0; k <= 3; ++k) {
        const auto& q = noisy[static_cast<size_t>(k)];
        first.emplace_back(k == 0 ? 0.0 : std::atan2(q.second, q.first) * 180 / NAngle::PI, std::hypot(q.first, q.second));
    }
    EXPECT_NEAR(std::hypot(openOut[0].first, openOut[0].second), QuadraticAt(first, 0.0), 1e-9);

    std::vector<bool> five(20, false);
    five[5] = true;
    NEVSplineFinder g(Circle(20, 20.0, 0.3), &five);
    PointList gOut;
    g.FindSplineRA(3, gOut, false);
    // The same arguments and default seed rebuild exactly the points the finder was given.
    const PointList in20 = Circle(20, 20.0, 0.3);
    // Window 3 around fixed point 5 keeps points 2 to 8, and the points just outside, 1 and 9,
    // must move.
    for (int i = 2; i <= 8; ++i)
        EXPECT_EQ(gOut[static_cast<size_t>(i)], in20[static_cast<size_t>(i)]);
    EXPECT_NE(gOut[1], in20[1]);
    EXPECT_NE(gOut[9], in20[9]);

    // Three flags for twenty points are accepted by the constructor; the mismatch is reported when
    // the fit runs.
    std::vector<bool> shortFlags(3, false);
    NEVSplineFinder bad(Circle(20, 20.0), &shortFlags);
    EXPECT_THROW(bad.FindSpline(3, false), std::out_of_range);
    EXPECT_TRUE(NEVSplineFinder(PointList{}).FindSpline(3, false).empty());
}

TEST(NEVSplineFinder, AngleKeyedFit)
{
    // These two sizes lie on either side of a switch in the automatic window: with 1019 points the
    // fit uses 2 neighbours on each side, with 1020 it uses 50.
    for (int n : {1019, 1020}) {
        PointList ra;
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(-0.2, 0.2);
        for (int i = 0; i < n; ++i)
            ra.emplace_back(360.0 * i / n, 20.0 + u(rng));
        NEVSplineFinder f(ra);
        // In this form the first argument is the number of terms, so 3 means a parabola, which is
        // what QuadraticAt solves.
        const PointList out = f.FindSplineRA(3, 0);
        ASSERT_EQ(out.size(), static_cast<size_t>(n));
        const int h = n == 1019 ? 2 : 50;
        const int j = 500;
        PointList samples;
        for (int k = -h; k <= h; ++k)
            samples.emplace_back(ra[static_cast<size_t>(j + k)].first - ra[j].first, ra[static_cast<size_t>(j + k)].second);
        EXPECT_NEAR(out[j].second, QuadraticAt(samples, 0.0), 1e-8) << n;
    }
    // Points are keyed by angle, so the two entries at 20 degrees become one and six points give
    // five. Which of the two radii is used is not checked.
    PointList twins{{10, 1}, {20, 2}, {20, 5}, {30, 3}, {40, 4}, {50, 5}};
    NEVSplineFinder t(twins);
    PointList out;
    t.FindSpline_ByRA(out, 1, 0);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[1].first, 20.0);
    EXPECT_EQ(KeyOf([&] { t.FindSpline_ByRA(out, 6, 0); }), "ERR_SPLINE_TERMS_INVALID");
}

TEST(NEVSplineFinder, CatmullRomAndNextPoint)
{
    // Three points come back as three, whatever count is asked for.
    EXPECT_EQ(NEVSplineFinder(Circle(3, 10.0)).CatMullRomSmooth(10, 0.5).size(), 3u);
    // For ten points the result has 20, two per input point, although 7 were requested.
    EXPECT_EQ(NEVSplineFinder(Circle(10, 10.0)).CatMullRomSmooth(7, 0.5).size(), 20u);
    const PointList c30 = Circle(30, 10.0);
    const PointList out = NEVSplineFinder(c30).CatMullRomSmooth(10, 0.5);
    EXPECT_NEAR(static_cast<double>(out.size()), 300.0, 30.0);
    EXPECT_EQ(out[0], c30[0]);
    // Neighbours are 12 degrees apart, so a straight chord would dip 10 * (1 - cos 6) = 0.055 in
    // the middle. The 0.05 limit therefore asks for truly curved segments.
    for (const auto& p : out)
        EXPECT_NEAR(std::hypot(p.first, p.second), 10.0, 0.05);

    PointList ra;
    for (int i = 0; i < 40; ++i)
        ra.emplace_back(9.0 * i, 20.0);
    const PointList ras = NEVSplineFinder(ra).CatMullRomSmoothRA(5, 0.5);
    // The segment from 351 back to 0 degrees has to run on towards 360. Falling back to 0 would
    // break the rising order, and each step must stay below the input spacing of 9.
    for (size_t i = 1; i < ras.size(); ++i) { // no jump at the seam
        EXPECT_GE(ras[i].first, ras[i - 1].first);
        EXPECT_LT(ras[i].first - ras[i - 1].first, 9.0);
    }
    EXPECT_EQ(ras.front().first, 0.0);
    EXPECT_NEAR(ras.back().first, 360.0, 9.0);

    EXPECT_EQ(KeyOf([&] { NEVSplineFinder(c30).CatMullRomSmooth(-1, 0.5); }), "ERR_SPLINE_COUNT_INVALID");
    PointList dup = c30;
    // Equal neighbours have distance zero, which could turn the spacing of the curve parameter
    // into a division by zero, so finite results are required.
    dup.insert(dup.begin() + 5, dup[5]); // coincident neighbours
    for (const auto& p : NEVSplineFinder(dup).CatMullRomSmooth(4, 0.5))
        EXPECT_TRUE(std::isfinite(p.first) && std::isfinite(p.second));

    PointList arc;
    for (int i = 0; i < 10; ++i)
        arc.emplace_back(20.0 * std::cos(0.1 * i), 20.0 * std::sin(0.1 * i));
    const auto next = NEVSplineFinder::InterpolateNextPoint(arc);
    EXPECT_NEAR(std::hypot(next.first, next.second), 20.0, 1e-9);
    // The arc ends at angle 0.9, and the extrapolated point lies PI / 32 further on at the same
    // radius.
    EXPECT_NEAR(std::atan2(next.second, next.first), 0.9 + NAngle::PI / 32, 1e-12);
    // The distance from (0, 0) to (3, 4) is 5, so the new parameter is 1 + 5^0.5.
    EXPECT_NEAR(NEVSplineFinder::GetT(1.0, {0, 0}, {3, 4}, 0.5), 1.0 + std::sqrt(5.0), 1e-12);
}

// ------------------------------------------------------------------- NURBS

TEST(NSplineNURBS, ErrorTexts)
{
    const std::vector<double> w5(5, 1.0), w4(4, 1.0), w6(6, 1.0), w2(2, 1.0);
    // Constructors accept unusable input, and the error appears at the first evaluation. The texts
    // are compared whole, including the number that follows the last word without a blank.
    NSplineNURBS two(Circle(2, 10.0), 2, w2, NSplineNURBS::NURBS_CLOSED);
    EXPECT_EQ(RuntimeText([&] { two.GetSplineValueAt(0.5); }), "At least 3 points required. Entered:2");
    NSplineNURBS weights(Circle(5, 10.0), 2, w4, NSplineNURBS::NURBS_CLOSED);
    EXPECT_EQ(RuntimeText([&] { weights.GetSpline(3); }), "The same number of pointsand weights must be inserted5");
    NSplineNURBS deg(Circle(6, 10.0), 6, w6, NSplineNURBS::NURBS_CLOSED);
    EXPECT_EQ(RuntimeText([&] { deg.GetSplineValueAt(0.5); }),
              "The degree of the spline must be lower than the number of points and greater than 16");
    NSplineNURBS one(Circle(6, 10.0), 1, w6, NSplineNURBS::NURBS_CLOSED);
    EXPECT_NE(RuntimeText([&] { one.GetSplineValueAt(0.5); }), "");
    // A request for zero points returns before the degree is checked, so even this curve with its
    // invalid degree gives an empty list.
    EXPECT_TRUE(deg.GetSpline(0).empty());
    NSplineNURBS ok(Circle(10, 10.0), 3, std::vector<double>(10, 1.0), NSplineNURBS::NURBS_CLOSED);
    EXPECT_THROW(ok.GetSpline(-1), std::length_error);
    // A spacing of zero or less could not advance along the curve, so both are refused.
    EXPECT_NE(RuntimeText([&] { ok.GetPointDistanceSpline(0.0); }), "");
    EXPECT_NE(RuntimeText([&] { ok.GetPointDistanceSpline(-1.0); }), "");
}

TEST(NSplineNURBS, KnotsAndParameterMapping)
{
    const PointList pts = Circle(100, 20.0);
    NSplineNURBS c(pts, 6, std::vector<double>(100, 1.0), NSplineNURBS::NURBS_CLOSED);
    const auto at0 = c.GetSplineValueAt(0.0);
    // Closing the curve adds 14 control points to the 100. The knot count is control points +
    // degree + 1 = 114 + 6 + 1 = 121.
    EXPECT_EQ(c.GetCalcPoints().size(), 114u);
    EXPECT_EQ(c.GetKnots().size(), 121u);
    const std::vector<double> w114(114, 1.0);
    // The caller's range 0 to 1 covers an inner part of the knot range, from 4.5 / 108 to 1 - 3.5
    // / 108. That is 100 / 108 long, one span for each of the 100 original points.
    const auto mapped0 = c.RationalBSplinePoint(c.GetCalcPoints(), 6, w114, 4.5 / 108);
    EXPECT_NEAR(at0.first, mapped0.first, 1e-12);
    EXPECT_NEAR(at0.second, mapped0.second, 1e-12);
    const auto at1 = c.GetSplineValueAt(1.0);
    const auto mapped1 = c.RationalBSplinePoint(c.GetCalcPoints(), 6, w114, 1.0 - 3.5 / 108);
    EXPECT_NEAR(at1.first, mapped1.first, 1e-12);

    // The parameters are i / 4, so the end value 1 is left out; on a closed curve it would repeat
    // the start.
    const auto four = c.GetSpline(4);
    ASSERT_EQ(four.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(four[static_cast<size_t>(i)], c.GetSplineValueAt(0.25 * i));

    NSplineNURBS ra(PointList{{0, 10}, {90, 11}, {180, 12}, {270, 13}, {350, 14}}, 2, std::vector<double>(5, 1.0),
                    NSplineNURBS::NURBS_CLOSED_RA);
    ra.GetSplineValueAt(0.5);
    // Extra control points carry angles moved by a full turn, so they keep rising across the seam:
    // 180 becomes -180 at the front and 540 at the back.
    EXPECT_EQ(ra.GetCalcPoints().front().first, 180.0 - 360.0);
    EXPECT_EQ(ra.GetCalcPoints().back().first, 180.0 + 360.0);

    const PointList line{{0, 0}, {1, 2}, {2, -1}, {3, 4}, {4, 0}};
    NSplineNURBS open(line, 3, std::vector<double>(5, 1.0), NSplineNURBS::NURBS_OPEN);
    EXPECT_EQ(open.GetSplineValueAt(0.0), line.front());
    EXPECT_EQ(open.GetSplineValueAt(1.0), line.back());
    EXPECT_EQ(open.GetKnots().size(), 9u);
    // The degree is cut to a whole number. The knots follow at the next evaluation and shrink from
    // 5 + 3 + 1 = 9 to 5 + 2 + 1 = 8.
    open.SetDegree(2.9);
    EXPECT_EQ(open.GetDegree(), 2.0);
    open.GetSplineValueAt(0.5);
    EXPECT_EQ(open.GetKnots().size(), 8u);
}

TEST(NSplineNURBS, BasisAgainstTheTextbookRecursion)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    for (auto type : {NSplineNURBS::NURBS_OPEN, NSplineNURBS::NURBS_CLOSED}) {
        for (int p : {2, 3, 6}) {
            NSplineNURBS c(Circle(12, 10.0), p, std::vector<double>(12, 1.0), type);
            c.GetSplineValueAt(0.3);
            const auto& U = c.GetKnots();
            const int m = static_cast<int>(c.GetCalcPoints().size());
            for (int trial = 0; trial < 40; ++trial) {
                // Scaling keeps u below the last knot, where the half-open intervals of the
                // reference would give 0.
                const double u = u01(rng) * 0.999;
                double sum = 0.0;
                for (int i = 0; i < m; ++i) {
                    const double got = c.Nip(i, p, U, u);
                    EXPECT_NEAR(got, CoxDeBoor(i, p, U, u), 1e-12) << type << " p" << p << " i" << i << " u" << u;
                    sum += got;
                }
                if (type == NSplineNURBS::NURBS_CLOSED) { // clamped knots: a partition of unity
                    EXPECT_NEAR(sum, 1.0, 1e-12);
                }
            }
        }
    }
}

TEST(NSplineNURBS, WeightsAndCurvePointsAtX)
{
    // Evenly spaced points on a circle all have the same surroundings, so their weights must
    // agree, whatever the value is.
    const auto w = NSplineNURBS::CalculateWeightsFromRawPoints(Circle(12, 20.0));
    for (double v : w)
        EXPECT_NEAR(v, w[0], 1e-9);
    PointList dup = Circle(12, 20.0);
    // The repeated point has distance zero to its neighbour, and the weights must still be finite.
    dup.insert(dup.begin() + 3, dup[3]);
    for (double v : NSplineNURBS::CalculateWeightsFromRawPoints(dup))
        EXPECT_TRUE(std::isfinite(v));

    PointList pts;
    for (int i = 0; i < 8; ++i)
        pts.emplace_back(i, std::sin(i * 0.7));
    NSplineNURBS c(pts, 3, std::vector<double>(8, 1.0), NSplineNURBS::NURBS_OPEN);
    const std::vector<double> xs{0.5, 1.5, 3.25, 6.0};
    const auto out = c.GetSplineOnPassedX(xs);
    ASSERT_EQ(out.size(), 4u);
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(out[i].first, xs[i], 1e-6);
    // A repeated x value makes the whole request return empty instead of a partial result.
    EXPECT_TRUE(c.GetSplineOnPassedX({1, 2, 2, 3}).empty());
    // A value beyond the curve ends with the control point's height.
    const auto beyond = c.GetSplineOnPassedX({1.0, 50.0});
    ASSERT_EQ(beyond.size(), 2u);
    // The curve ends at x = 7, yet the requested 50 is returned as x, so the output still matches
    // the request entry by entry.
    EXPECT_EQ(beyond[1].first, 50.0);
    // Without a list, the curve is evaluated once per control point.
    EXPECT_EQ(c.GetSplineOnPassedX().size(), 8u);
}

// ------------------------------------------------------- spline functions

TEST(SplineFunctions, PlainArrays)
{
    double x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    int count = 4;
    GetCatMullRomSplineXY(x, y, &count, 5, 0.5);
    // The count is overwritten with the size of the whole curve, 8, although the arrays hold four
    // entries. Callers must not use it as the number of values they can read.
    EXPECT_EQ(count, 8);
    // The curve has two points per side of the square, so the first four are (0, 0), (0.5, 0), (1,
    // 0) and (1, 0.5).
    const double ex[4] = {0, 0.5, 1, 1}, ey[4] = {0, 0, 0, 0.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(x[i], ex[i]);
        EXPECT_DOUBLE_EQ(y[i], ey[i]);
    }
    // Guard values beyond the arrays stay untouched.
    double xs[6] = {10, 0, -10, 0, 99, 99}, ys[6] = {0, 10, 0, -10, 99, 99};
    count = 4;
    GetCatMullRomSplineRA(xs, ys, &count, 5, 0.5); // radii and angles: not the XY form
    EXPECT_EQ(xs[4], 99);
    EXPECT_EQ(ys[5], 99);

    const auto p = SplineFunctions::ConvertFromCStyleRA(std::vector<double>{10.0}.data(),
                                                        std::vector<double>{NAngle::PI / 2}.data(), 1);
    // The angle PI / 2 is rounded as a double, so 10 * cos gives about 6.1e-16 and not an exact
    // zero.
    EXPECT_NEAR(p[0].first, 6.1e-16, 1e-17);
    EXPECT_EQ(p[0].second, 10.0);
    EXPECT_TRUE(SplineFunctions::ConvertFromCStyleXY(nullptr, y, 3).empty());

    double px[3] = {1, 2, 3}, py[3] = {4, 5, 6};
    // On entry the count is the room in the arrays, and on return it is the number of points
    // written. One point in room for three leaves the other two entries set to 0.
    int c = 3;
    SplineFunctions::ConvertToCStyleXY(PointList{{7, 8}}, px, py, &c);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(px[0], 7);
    EXPECT_EQ(px[1], 0); // padded
    EXPECT_EQ(py[2], 0);
}
