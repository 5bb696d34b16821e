/*
 * Evaluates a weighted B-spline curve and samples it by parameter, by equal chord distance or at
 * given x values. The samplers go through GetSplineValueAt, which has EnsureBuilt refresh the
 * working points, weights and knots, and then lets RationalBSplinePoint sum the basis values from
 * Nip. The build is keyed on degree and type alone, because points and weights are fixed at
 * construction; SetDegree and SetType therefore take effect at the next evaluation. Unusable input
 * is reported there too, not by the constructor.
 */
#include "job/outline/NSplineNURBS.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {
constexpr double kTolerance = 1e-7;
constexpr int kMaxSecantSteps = 100;
constexpr int kMaxTries = 15;
// Far more points than any outline needs: a walk that gets this far has
// stopped advancing along the curve.
constexpr size_t kMaxDistancePoints = 1000000;

double Dist(const NSplineNURBS::Pair& a, const NSplineNURBS::Pair& b)
{
    return std::hypot(a.first - b.first, a.second - b.second);
}
} // namespace

NSplineNURBS::NSplineNURBS(const PointList& points, int degree, const std::vector<double>& weights, NURBS_TYPE type)
    : mPoints(points), mWeights(weights), mDegree(degree), mType(type)
{
}

void NSplineNURBS::PointsPrecalculation()
{
    // The checks come before anything is cleared, so a failed call leaves the previous working
    // lists intact.
    const int n = static_cast<int>(mPoints.size());
    if (n < 3)
        throw std::runtime_error("At least 3 points required. Entered:" + std::to_string(n));
    if (static_cast<int>(mWeights.size()) != n)
        throw std::runtime_error("The same number of pointsand weights must be inserted" + std::to_string(n));
    if (mDegree <= 1 || mDegree >= n)
        throw std::runtime_error("The degree of the spline must be lower than the number of points and greater than 1" +
                                 std::to_string(n));
    mCalcPoints.clear();
    mCalcWeights.clear();
    if (mType == NURBS_OPEN) {
        mCalcPoints = mPoints;
        mCalcWeights = mWeights;
        return;
    }
    // A closed curve is evaluated over a longer list: the last q points, all n points, then the
    // first q again. Five points of degree 3 give q = 4 and 13 working points, taken from the
    // input indices 1 to 4, 0 to 4 and 0 to 3.
    const int q = mDegree + 1;
    // For angle pairs the copies move by a full turn in degrees, so the angle runs on across the
    // seam: a last point at 350 is repeated as -10 in front of a first point at 10.
    const double shift = mType == NURBS_CLOSED_RA ? 360.0 : 0.0;
    // q may exceed n only in theory (the degree is below n); indices wrap.
    for (int k = 0; k < q; ++k) {
        const int i = ((n - q + k) % n + n) % n;
        mCalcPoints.emplace_back(mPoints[static_cast<size_t>(i)].first - shift, mPoints[static_cast<size_t>(i)].second);
        mCalcWeights.push_back(mWeights[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < n; ++i) {
        mCalcPoints.push_back(mPoints[static_cast<size_t>(i)]);
        mCalcWeights.push_back(mWeights[static_cast<size_t>(i)]);
    }
    for (int k = 0; k < q; ++k) {
        const int i = k % n;
        mCalcPoints.emplace_back(mPoints[static_cast<size_t>(i)].first + shift, mPoints[static_cast<size_t>(i)].second);
        mCalcWeights.push_back(mWeights[static_cast<size_t>(i)]);
    }
}

// Reads the size of mCalcPoints, so PointsPrecalculation has to run first. Both forms give m + p +
// 1 knots in rising order, which the binary search in RationalBSplinePoint needs. For m = 13 and p
// = 3 the clamped form is four zeros, 0.1 to 0.9 and four ones, 17 in all.
void NSplineNURBS::CalculateKnotVector(bool clamped)
{
    const int m = static_cast<int>(mCalcPoints.size());
    const int p = mDegree;
    mKnots.clear();
    mKnots.reserve(static_cast<size_t>(m + p + 1));
    if (clamped) {
        for (int j = 0; j <= p; ++j)
            mKnots.push_back(0.0);
        for (int j = 1; j <= m - p - 1; ++j)
            mKnots.push_back(static_cast<double>(j) / (m - p));
        for (int j = 0; j <= p; ++j)
            mKnots.push_back(1.0);
    } else {
        // With even knots only the first basis is non-zero in the first span and only the last one
        // in the last span. Dividing by the weight sum still yields the first and last control
        // point there.
        for (int l = 0; l <= m + p; ++l)
            mKnots.push_back(static_cast<double>(l) / (m + p));
    }
}

void NSplineNURBS::EnsureBuilt()
{
    if (mDegree == mCalcDegree && mType == mCalcType && !mKnots.empty())
        return;
    PointsPrecalculation();
    CalculateKnotVector(mType != NURBS_OPEN);
    // The key is stored last: when the checks raise, the old key and the old lists remain a
    // matching pair, and the same settings are tried again on the next call.
    mCalcDegree = mDegree;
    mCalcType = mType;
}

NSplineNURBS::Pair NSplineNURBS::GetSplineValueAt(double u)
{
    EnsureBuilt();
    if (std::isnan(u))
        throw std::runtime_error("The spline parameter is not a number");
    const int p = mDegree;
    const int m = static_cast<int>(mCalcPoints.size());
    if (mType == NURBS_CLOSED || mType == NURBS_CLOSED_RA) {
        // Maps 0 to 1 onto the inner part of the repeated list. The width 1 - 2b equals n / (m -
        // p), one knot span per input point and so one full turn. With n = 5 and p = 3, m - p is
        // 10 and b is 0.25, so u runs from 0.3 to 0.8.
        const double b = (p / 2.0 + 1.0) / (m - p);
        u = (1.0 - 2.0 * b) * u + b + (1.0 / (m - p)) / 2.0;
    }
    u = std::clamp(u, 0.0, 1.0);
    return RationalBSplinePoint(mCalcPoints, p, mCalcWeights, u);
}

double NSplineNURBS::Nip(int i, int p, const std::vector<double>& U, double u) const
{
    const int m = static_cast<int>(U.size()) - 1;
    if (i < 0 || i + p + 1 > m)
        return 0.0;
    // Spans are half-open, so the last knot lies in none of them; without this case the curve
    // would have no point at u = 1.
    if ((i == 0 && u == U[0]) || (i == m - p - 1 && u == U[static_cast<size_t>(m)]))
        return 1.0;
    if (u < U[static_cast<size_t>(i)] || u >= U[static_cast<size_t>(i + p + 1)])
        return 0.0;
    double n[32] = {};
    std::vector<double> big;
    double* N = n;
    if (p + 1 > 32) {
        big.resize(static_cast<size_t>(p + 1));
        N = big.data();
    }
    for (int j = 0; j <= p; ++j)
        N[j] = (u >= U[static_cast<size_t>(i + j)] && u < U[static_cast<size_t>(i + j + 1)]) ? 1.0 : 0.0;
    for (int k = 1; k <= p; ++k) {
        double saved = 0.0;
        if (N[0] != 0.0)
            saved = ((u - U[static_cast<size_t>(i)]) * N[0]) / (U[static_cast<size_t>(i + k)] - U[static_cast<size_t>(i)]);
        for (int j = 0; j < p - k + 1; ++j) {
            const double uLeft = U[static_cast<size_t>(i + j + 1)];
            const double uRight = U[static_cast<size_t>(i + j + k + 1)];
            // A zero basis is skipped, since repeated knots can make its denominator zero as well.
            if (N[j + 1] == 0.0) {
                N[j] = saved;
                saved = 0.0;
            } else {
                const double temp = N[j + 1] / (uRight - uLeft);
                N[j] = saved + (uRight - u) * temp;
                saved = (u - uLeft) * temp;
            }
        }
    }
    return N[0];
}

// Takes the points and weights from the arguments but the knots from the member, so the lists and
// the degree must match the last CalculateKnotVector call.
NSplineNURBS::Pair NSplineNURBS::RationalBSplinePoint(const PointList& points, int degree,
                                                      const std::vector<double>& weights, double u) const
{
    double w = 0.0, x = 0.0, y = 0.0;
    const size_t count = std::min(points.size(), weights.size());
    auto add = [&](size_t i) {
        const double n = Nip(static_cast<int>(i), degree, mKnots, u);
        if (n == 0.0)
            return;
        w += n * weights[i];
        x += n * weights[i] * points[i].first;
        y += n * weights[i] * points[i].second;
    };
    const long last = static_cast<long>(mKnots.size()) - 1 - degree - 1; // the highest basis with a support
    // An empty knot vector makes last negative and comes this way, which keeps front() and back()
    // below from being called on it.
    if (std::isnan(u) || degree < 0 || last < 0) {
        for (size_t i = 0; i < count; ++i)
            add(i);
    } else {
        // Only the bases whose support [U[i], U[i + p + 1]) holds u are not
        // zero: with the knots in order, those with the last knot at or
        // below u at i + p or above, and i itself at or below it; besides,
        // the first basis at the first knot and the last one at the last
        // knot. They are added in the same order as over all the points.
        const long at = static_cast<long>(std::upper_bound(mKnots.begin(), mKnots.end(), u) - mKnots.begin()) - 1;
        const long lo = std::max(at - degree, 0L);
        const long hi = std::min({at, last, static_cast<long>(count) - 1});
        long done = -1;
        if (u == mKnots.front() && lo > 0 && count > 0) {
            add(0);
            done = 0;
        }
        for (long i = lo; i <= hi; ++i) {
            add(static_cast<size_t>(i));
            done = i;
        }
        // At the last knot the loop range is empty: 17 knots of degree 3 give at = 16, lo = 13 and
        // hi = 12, so basis 12 is added here. The test against done keeps a basis from counting
        // twice.
        if (u == mKnots.back() && last > done && last < static_cast<long>(count))
            add(static_cast<size_t>(last));
    }
    if (!(w != 0.0) || !std::isfinite(w) || !std::isfinite(x) || !std::isfinite(y))
        throw std::runtime_error("The spline has no finite point at the parameter " + std::to_string(u));
    return {x / w, y / w};
}

NSplineNURBS::PointList NSplineNURBS::GetSpline(int count)
{
    PointList out;
    out.reserve(static_cast<size_t>(count)); // a negative count raises std::length_error
    for (int i = 0; i < count; ++i)
        out.push_back(GetSplineValueAt(static_cast<double>(i) / count));
    return out;
}

// From each point the secant method looks for the u at which the chord from that anchor is d long.
// A point found is stored at the start of the next round, so the one on which the walk ends is
// left out.
NSplineNURBS::PointList NSplineNURBS::GetPointDistanceSpline(double d)
{
    if (!(d > 0.0) || !std::isfinite(d))
        throw std::runtime_error("The point distance must be greater than 0");
    const double delta = 0.2 / static_cast<double>(mPoints.size());
    PointList result;
    double uLast = 0.0;
    double uPrev = 0.0;
    double u = delta;
    Pair p = GetSplineValueAt(0.0);
    int tries = 0;
    double c = 0.0;
    do {
        const Pair anchor = p;
        // At the start of a round p is the curve point at uPrev, so its distance from the anchor
        // is 0 and the secant's first value is exactly -d.
        double fPrev = -d;
        result.push_back(p);
        tries = 0;
        int steps = 0;
        double uNew = u;
        for (;;) {
            p = GetSplineValueAt(u);
            const double h = Dist(p, anchor) - d;
            uNew = u - (u - uPrev) / (h - fPrev) * h;
            uPrev = u;
            u = uNew;
            fPrev = h;
            ++steps;
            // Equal h and fPrev divide by zero; the infinite or NaN result is caught here, like a
            // step back before uLast or past the end. Each restart begins one delta further along
            // than the one before.
            if (uNew < uLast || uNew >= 1.0 || std::isnan(uNew) || steps > kMaxSecantSteps) {
                u = (tries + 1) * delta + uLast;
                uPrev = tries * delta + uLast;
                p = GetSplineValueAt(uPrev);
                fPrev = Dist(p, anchor) - d;
                steps = 0;
                ++tries;
            }
            if (std::fabs(h) <= kTolerance || tries >= kMaxTries)
                break;
        }
        c = uNew;
        if (!(c > uLast) || result.size() >= kMaxDistancePoints)
            break; // no progress along the curve
        u = u + (c - uLast);
        uLast = c;
    } while (c < 1.0 && tries < kMaxTries);
    return result;
}

// Walks with 1 / count of the length of a polygon of count / 2 samples, its closing side included.
// A walk that yields too few points is repeated once with 1 % less distance, so the result can
// still be shorter than count. Counts of 1 to 3 give a length of 0 and raise the distance error.
NSplineNURBS::PointList NSplineNURBS::GetEvenlyDistrubtedSpline(int count)
{
    if (count <= 0)
        return {};
    const PointList s = GetSpline(count / 2);
    double length = 0.0;
    for (size_t i = 0; i < s.size(); ++i)
        length += Dist(s[i], s[(i + 1) % s.size()]);
    double d = length / count;
    PointList r = GetPointDistanceSpline(d);
    if (static_cast<int>(r.size()) < count) {
        d *= 0.99;
        r = GetPointDistanceSpline(d);
    }
    if (static_cast<int>(r.size()) > count)
        r.resize(static_cast<size_t>(count));
    return r;
}

NSplineNURBS::PointList NSplineNURBS::GetSplineOnPassedX()
{
    std::vector<double> xs;
    xs.reserve(mPoints.size());
    for (const Pair& p : mPoints)
        xs.push_back(p.first);
    return GetSplineOnPassedX(xs);
}

NSplineNURBS::PointList NSplineNURBS::GetSplineOnPassedX(const std::vector<double>& xs)
{
    PointList out;
    if (xs.empty())
        return out;
    for (size_t i = 1; i < xs.size(); ++i)
        if (!(xs[i] > xs[i - 1]))
            return out;
    const double x0 = xs.front();
    const double scale = xs.size() > 1 ? 1.0 / (xs.back() - x0) : 0.0;
    for (size_t j = 0; j < xs.size(); ++j) {
        const double xj = xs[j];
        double u = (xj - x0) * scale;
        double uPrev = u + 0.01;
        double fPrev = GetSplineValueAt(std::clamp(uPrev, 0.0, 1.0)).first - xj;
        Pair p;
        double f = 0.0;
        int steps = 0;
        do {
            // Has to come before the call, because GetSplineValueAt raises on NaN. Setting f to
            // NAN makes the test for found fail.
            if (std::isnan(u)) { // a flat step of the secant: go on by halving
                f = NAN;
                break;
            }
            p = GetSplineValueAt(u);
            f = p.first - xj;
            const double uNew = u - (u - uPrev) / (f - fPrev) * f;
            uPrev = u;
            u = uNew;
            fPrev = f;
            ++steps;
        } while (std::fabs(f) > kTolerance && steps < kMaxSecantSteps && !std::isnan(f));

        bool found = std::fabs(f) <= kTolerance && !std::isnan(p.first);
        if (!found) {
            // Bracket the value in steps of 0.01 within the curve's parameter
            // range, then halve; a value the curve never reaches falls back.
            double lo = 0.0, hi = 0.0;
            bool bracketed = false;
            // Steps down from the straight-line guess if the curve is already past xj there,
            // otherwise up. Once bracketed, x at lo is at most xj and x at hi is above it, and the
            // halving keeps it so.
            u = std::clamp((xj - x0) * scale, 0.0, 1.0);
            if (GetSplineValueAt(u).first > xj) {
                while (u > 0.0 && GetSplineValueAt(u).first > xj)
                    u -= 0.01;
                bracketed = GetSplineValueAt(u).first <= xj;
                lo = u;
                hi = u + 0.01;
            } else {
                while (u < 1.0 && !(GetSplineValueAt(u).first > xj))
                    u += 0.01;
                bracketed = GetSplineValueAt(u).first > xj;
                lo = u - 0.01;
                hi = u;
            }
            if (bracketed) {
                for (int k = 0; k < 1000; ++k) {
                    const double mid = (lo + hi) / 2.0;
                    p = GetSplineValueAt(mid);
                    f = p.first - xj;
                    if (std::fabs(f) <= kTolerance) {
                        found = true;
                        break;
                    }
                    if (f < 0.0)
                        lo = mid;
                    else
                        hi = mid;
                }
            }
            if (!found || std::isnan(p.first)) {
                // Takes the second value of control point j, or of the last one when xs is longer,
                // so the output still has one pair per x.
                const Pair& cp = mPoints[std::min(j, mPoints.size() - 1)];
                p = {xj, cp.second};
            }
        }
        out.push_back(p);
    }
    return out;
}

// Weights follow from how sharply the closed polygon through the points turns. The turn is 180
// minus the inner angle: 0 on a straight run, 90 at the corners of a counter-clockwise square and
// -90 when it runs clockwise.
std::vector<double> NSplineNURBS::CalculateWeightsFromRawPoints(const PointList& points)
{
    const size_t n = points.size();
    std::vector<double> turn(n, 0.0), weights(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const Pair& p = points[i];
        const Pair& prev = points[(i + n - 1) % n];
        const Pair& next = points[(i + 1) % n];
        const double ax = prev.first - p.first, ay = prev.second - p.second;
        const double bx = next.first - p.first, by = next.second - p.second;
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        if (la == 0.0 || lb == 0.0)
            continue; // a coincident neighbour gives no direction: no turn
        // Rounding can push the cosine just past 1 or -1, where acos gives NaN.
        double theta = std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
        if (bx * ay - ax * by < 0.0)
            theta = 360.0 - theta;
        turn[i] = 180.0 - theta;
    }
    for (size_t i = 0; i < n; ++i) {
        auto t = [&](long k) { return turn[static_cast<size_t>(((static_cast<long>(i) + k) % static_cast<long>(n) +
                                                                static_cast<long>(n)) %
                                                               static_cast<long>(n))]; };
        // Averages the turns of five neighbours with the factors 1 5 2 5 1. The counter-clockwise
        // square has avg = 90 and a = 1 + 90 / 80 * 90 = 102.25; a negative average leaves a at 1.
        // For finite points the weight is thus at least 1, so these weights cannot cancel out in
        // the divisor of RationalBSplinePoint.
        const double avg = (t(-2) + 5.0 * t(-1) + 2.0 * t(0) + 5.0 * t(1) + t(2)) / 14.0;
        const double a = 1.0 + std::max(0.0, std::fabs(turn[i]) / 80.0 * avg);
        weights[i] = a * a + std::hypot(points[i].first, points[i].second);
    }
    return weights;
}
