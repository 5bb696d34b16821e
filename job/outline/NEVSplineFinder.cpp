/*
 * Smooths or resamples a list of number pairs copied in at construction; the smoothing methods
 * leave that list as it is and give back a new one. FindSpline and the three-argument FindSplineRA
 * read a pair as x and y, while the two-argument FindSplineRA, FindSpline_ByRA and
 * CatMullRomSmoothRA read it as an angle in degrees and a radius, so a caller must pick the method
 * that fits its data. The local fits place a window of neighbours with AngularOffset; the
 * Catmull-Rom methods walk the closed list and let CatmullRomSegment append each stretch.
 */
#include "job/outline/NEVSplineFinder.h"
#include "job/outline/NSplineShape.h"

#include "nutils/geometry/NAngle.h"
#include "nutils/text/NWException.h"

#include <cmath>
#include <map>

void NEVSplineFinder_Language::DefineText()
{
    SetText("ERR_SPLINE_COUNT_INVALID", "The number of smoothing samples must not be negative.");
}

// The flags are copied, so the caller's vector may go away afterwards. A non-empty one needs an
// entry for each point, because FindSplineRA reads it with at(), which throws past the end.
NEVSplineFinder::NEVSplineFinder(const PointList& points, const std::vector<bool>* fixed) : mPoints(points)
{
    if (fixed)
        mFixed = *fixed;
}

NEVSplineFinder& NEVSplineFinder::operator=(const NEVSplineFinder& other)
{
    if (this != &other)
        mPoints = other.mPoints;
    return *this;
}

double NEVSplineFinder::AngularOffset(double a, double aj, int k)
{
    if (k == 0)
        return 0.0;
    if (!std::isfinite(a) || !std::isfinite(aj))
        return a - aj;
    // The sign of the offset follows k, also across 0 degrees: a = 350, aj = 10 and k = -1 make a
    // -10 and the offset -20; a = 5, aj = 355 and k = 1 make a 365 and the offset 10. This takes
    // for granted that angles rise along the list.
    if (k < 0) {
        if (a > aj)
            a -= 360.0 * std::ceil((a - aj) / 360.0);
    } else if (a < aj) {
        a += 360.0 * std::ceil((aj - a) / 360.0);
    }
    return a - aj;
}

NEVSplineFinder::PointList NEVSplineFinder::FindSpline(int window, bool open)
{
    PointList out;
    if (mPoints.empty())
        return out;
    // Below 1 the window is chosen to span about ten degrees on each side of evenly spread points:
    // 360 points give 10 / 1 + 1 = 11 neighbours, 36 points give 2.
    if (window < 1)
        window = static_cast<int>(10.0 / (360.0 / static_cast<double>(mPoints.size()))) + 1;
    FindSplineRA(static_cast<unsigned>(window), out, open);
    return out;
}

// Appends to out without clearing it. Only the radius is refitted; a point keeps its angle, so the
// result has the same number of points in the same order.
void NEVSplineFinder::FindSplineRA(unsigned window, PointList& out, bool open)
{
    const int n = static_cast<int>(mPoints.size());
    std::vector<double> a(mPoints.size()), r(mPoints.size());
    for (int i = 0; i < n; ++i) {
        const Pair& p = mPoints[static_cast<size_t>(i)];
        double deg = std::atan2(p.second, p.first) * 180.0 / NAngle::PI;
        while (deg < 0.0)
            deg += 360.0;
        a[static_cast<size_t>(i)] = deg;
        r[static_cast<size_t>(i)] = std::hypot(p.first, p.second);
    }
    const int w = static_cast<int>(window);
    std::vector<Pair> samples;
    for (int j = 0; j < n; ++j) {
        samples.clear();
        bool fixed = false;
        for (int k = -w; k <= w; ++k) {
            int idx = j + k;
            if (idx < 0 || idx >= n) {
                if (open)
                    continue;
                idx = ((idx % n) + n) % n;
            }
            // One fixed point anywhere in the window leaves point j as it was. In an open list,
            // places beyond the ends were skipped before this test.
            if (!mFixed.empty() && mFixed.at(static_cast<size_t>(idx))) {
                fixed = true;
                break;
            }
            samples.emplace_back(AngularOffset(a[static_cast<size_t>(idx)], a[static_cast<size_t>(j)], k),
                                 r[static_cast<size_t>(idx)]);
        }
        if (fixed) {
            out.push_back(mPoints[static_cast<size_t>(j)]);
            continue;
        }
        const double rs = FitQuadraticAt(samples, 0.0, r[static_cast<size_t>(j)]);
        const double aj = a[static_cast<size_t>(j)] * NAngle::PI / 180.0;
        out.emplace_back(rs * std::cos(aj), rs * std::sin(aj));
    }
}

NEVSplineFinder::PointList NEVSplineFinder::FindSplineRA(int terms, int unused)
{
    PointList out;
    if (mPoints.empty())
        return out;
    FindSpline_ByRA(out, terms, unused);
    return out;
}

void NEVSplineFinder::FindSpline_ByRA(PointList& out, int terms, int)
{
    out.clear();
    const int n = static_cast<int>(mPoints.size());
    if (n == 0)
        return;
    // Integer division puts the switch at n = 1020 (1020 / 20 = 51): from there 50 neighbours on
    // each side are fitted, below it 2.
    const int h = (n / 20 > 50) ? 50 : 2;
    std::map<double, double> byAngle;
    for (int j = 0; j < n; ++j) {
        NSplineShape fit(static_cast<uint32_t>(terms < 0 ? 0 : terms), 0);
        const double aj = mPoints[static_cast<size_t>(j)].first;
        for (int k = -h; k <= h; ++k) {
            const int idx = (((j + k) % n) + n) % n;
            fit.AddPoint(AngularOffset(mPoints[static_cast<size_t>(idx)].first, aj, k),
                         mPoints[static_cast<size_t>(idx)].second);
        }
        double value = mPoints[static_cast<size_t>(j)].second;
        if (fit.CanFit()) {
            fit.ComputePolynomial();
            value = fit.EvaluatePolynomial(0.0);
        }
        // The map sorts the result by angle, and because equal angles merge it may hold fewer
        // points than the input.
        byAngle.emplace(aj, value); // the first of equal angles stays
    }
    out.assign(byAngle.begin(), byAngle.end());
}

double NEVSplineFinder::GetT(double t, Pair p0, Pair p1, double alpha)
{
    const double dx = p1.first - p0.first;
    const double dy = p1.second - p0.second;
    // The sum is the squared distance, hence the halved exponent: a distance of 4 with alpha 0.5
    // gives 16^0.25 = 2.
    return t + std::pow(dx * dx + dy * dy, alpha / 2.0);
}

NEVSplineFinder::Pair NEVSplineFinder::MultiplyPoint(Pair p, double s) { return {p.first * s, p.second * s}; }

NEVSplineFinder::Pair NEVSplineFinder::AddPoints(Pair p, Pair q) { return {p.first + q.first, p.second + q.second}; }

void NEVSplineFinder::CheckCount(int count)
{
    if (count < 0)
        throw NUtils::NWException(
            NUtils::NWLanguage(NEVSplineFinder_Language().GetClassID()).GetStringID("ERR_SPLINE_COUNT_INVALID"));
}

void NEVSplineFinder::CatmullRomSegment(Pair p0, Pair p1, Pair p2, Pair p3, int count, double alpha, PointList& out)
{
    CheckCount(count);
    double t0 = 0.0;
    double t1 = GetT(t0, p0, p1, alpha);
    double t2 = GetT(t1, p1, p2, alpha);
    double t3 = GetT(t2, p2, p3, alpha);
    if (!(t2 > t1))
        return; // P1 and P2 coincide: the next segment starts at the same place
    // A coincident outer neighbour gives a zero knot interval; take the inner
    // interval instead so that the segment stays finite.
    if (!(t1 > t0))
        t0 = t1 - (t2 - t1);
    if (!(t3 > t2))
        t3 = t2 + (t2 - t1);
    const double step = (t2 - t1) / (count > 0 ? count : 1);
    // At t = t1 the blends reduce to P1, so a segment starts at its own point. P2 is left out
    // because the next segment begins with it.
    for (double t = t1; t < t2; t += step) {
        const Pair a1 = AddPoints(MultiplyPoint(p0, (t1 - t) / (t1 - t0)), MultiplyPoint(p1, (t - t0) / (t1 - t0)));
        const Pair a2 = AddPoints(MultiplyPoint(p1, (t2 - t) / (t2 - t1)), MultiplyPoint(p2, (t - t1) / (t2 - t1)));
        const Pair a3 = AddPoints(MultiplyPoint(p2, (t3 - t) / (t3 - t2)), MultiplyPoint(p3, (t - t2) / (t3 - t2)));
        const Pair b1 = AddPoints(MultiplyPoint(a1, (t2 - t) / (t2 - t0)), MultiplyPoint(a2, (t - t0) / (t2 - t0)));
        const Pair b2 = AddPoints(MultiplyPoint(a2, (t3 - t) / (t3 - t1)), MultiplyPoint(a3, (t - t1) / (t3 - t1)));
        out.push_back(
            AddPoints(MultiplyPoint(b1, (t2 - t) / (t2 - t1)), MultiplyPoint(b2, (t - t1) / (t2 - t1))));
        if (count == 0)
            break;
    }
}

NEVSplineFinder::PointList NEVSplineFinder::CatMullRomSmooth(int count, double alpha)
{
    CheckCount(count);
    const size_t n = mPoints.size();
    if (n <= 3)
        return mPoints;
    // From 4 to 29 points the outline gets midpoints instead of a spline, which doubles it
    // whatever count says.
    if (n <= 29)
        return LinearInterpolate(count);
    PointList out;
    out.reserve(n * static_cast<size_t>(count > 0 ? count : 1));
    for (size_t s = 0; s < n; ++s)
        CatmullRomSegment(mPoints[(s + n - 1) % n], mPoints[s], mPoints[(s + 1) % n], mPoints[(s + 2) % n], count,
                          alpha, out);
    return out;
}

NEVSplineFinder::PointList NEVSplineFinder::CatMullRomSmoothRA(int count, double alpha)
{
    CheckCount(count);
    const size_t n = mPoints.size();
    if (n <= 3)
        return mPoints;
    if (n <= 29)
        return LinearInterpolate(count);
    PointList out;
    out.reserve(n * static_cast<size_t>(count > 0 ? count : 1));
    for (size_t s = 0; s < n; ++s) {
        Pair p0 = mPoints[(s + n - 1) % n], p1 = mPoints[s], p2 = mPoints[(s + 1) % n], p3 = mPoints[(s + 2) % n];
        // Angles must keep rising over the seam, or the spline would run back round the circle.
        // With the last point at 350 and the first at 10 degrees, segment 0 sees the last one at
        // -10, and the final segment runs from 350 to 370, so output angles may exceed 360.
        if (s == 0)
            p0.first -= 360.0;
        if (s == n - 2)
            p3.first += 360.0;
        if (s == n - 1) {
            p2.first += 360.0;
            p3.first += 360.0;
        }
        CatmullRomSegment(p0, p1, p2, p3, count, alpha, out);
    }
    return out;
}

NEVSplineFinder::PointList NEVSplineFinder::LinearInterpolate(int)
{
    PointList out;
    const size_t n = mPoints.size();
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(mPoints[i]);
        const Pair& q = mPoints[(i + 1) % n];
        out.emplace_back((mPoints[i].first + q.first) / 2.0, (mPoints[i].second + q.second) / 2.0);
    }
    return out;
}

NEVSplineFinder::Pair NEVSplineFinder::InterpolateNextPoint(const PointList& points)
{
    if (points.empty())
        return {0.0, 0.0};
    NSplineShape fit(3, 0);
    for (const Pair& p : points)
        fit.AddPoint(std::atan2(p.second, p.first), std::hypot(p.first, p.second));
    const Pair& last = points.back();
    // The new point lies pi / 32, or 5.625 degrees, beyond the last one; if no fit can be made it
    // keeps the last radius.
    const double aNext = std::atan2(last.second, last.first) + NAngle::PI / 32.0;
    double r = std::hypot(last.first, last.second);
    if (fit.CanFit()) {
        fit.ComputePolynomial();
        r = fit.EvaluatePolynomial(aNext);
    }
    return {r * std::cos(aNext), r * std::sin(aNext)};
}
