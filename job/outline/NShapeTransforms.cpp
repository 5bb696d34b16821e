// Whole-outline changes in place: mirroring, rotating, smoothing, normal
// order, resampling at equal angles, gap filling and resizing.

#include "job/outline/NShape.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace NJob {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
// About 282.7, the circumference of a circle of diameter 90. FindRatioForCircumference returns
// without touching the outline for a larger target.
constexpr double kMaxCircumference = 90.0 * NAngle::PI;
// An absolute difference between target and measured circumference, not a fraction of the target.
constexpr double kCircumferenceTolerance = 0.005;
constexpr int kMaxCircumferenceSteps = 100;
} // namespace

// Mirrors by changing angles alone, so the radii stay. An angle A ends at 2π − A − 2·axis: with an
// axis of 30 degrees, a point at 50 goes to 80, then 280, then 250.
void NShape::FlipPoints(const NAngle& axis)
{
    // The mutex is recursive, so the methods called below can take it again on the same thread.
    Lock lock(mLock);
    RotatePoints(NAngle(-axis.GetRadians(), NAngle::RADIANS), 0.0, 0.0);
    for (auto& p : mPoints)
        p->A.SetRadians(NAngle::TWO_PI - p->A.GetRadians());
    // Mirroring turns the sense of rotation round; reversing the list restores it.
    ReverseList();
    RotatePoints(axis, 0.0, 0.0);
    NormalizePoints();
    // NormalizePoints renumbers only when it changes the order itself, so the reversal above needs
    // this call of its own.
    UpdateNumPoints(true);
}

// About a centre other than the origin the points move in X and Y. With both centre coordinates
// exactly 0 only the angle is shifted, which leaves the radii free of rounding.
void NShape::RotatePoints(const NAngle& angle, double cx, double cy)
{
    Lock lock(mLock);
    const double t = angle.GetRadians();
    if (!(cx == 0.0 && cy == 0.0)) {
        const double c = std::cos(t);
        const double s = std::sin(t);
        for (auto& p : mPoints) {
            // Both offsets are taken before either coordinate is written, since the new Y also
            // depends on the old X.
            const double dx = p->X.GetValue() - cx;
            const double dy = p->Y.GetValue() - cy;
            p->X.SetValue(cx + dx * c - dy * s);
            p->Y.SetValue(cy + dx * s + dy * c);
        }
    } else {
        for (auto& p : mPoints)
            p->A.SetRadians(p->A.GetRadians() - t);
    }
}

// Each pass replaces a value by a quarter of each neighbour plus half of itself, with the ends
// joined as on a closed outline. One pass turns 0, 0, 4, 0 into 0, 1, 2, 1; the sum stays the
// same.
void NShape::Smooth(unsigned passes, std::vector<double>& v)
{
    const size_t n = v.size();
    if (n == 0)
        return;
    // A second buffer keeps the values of the previous pass intact while the new ones are
    // computed.
    std::vector<double> w(n);
    for (unsigned pass = 0; pass < passes; ++pass) {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero at j =
        // 0.
        for (size_t j = 0; j < n; ++j)
            w[j] = (v[(j + n - 1) % n] + 2.0 * v[j] + v[(j + 1) % n]) / 4.0;
        v.swap(w);
    }
}

namespace {
// Reads the coordinate of all points first and writes only after the last pass, so no smoothed
// point feeds into its neighbour within a pass.
template <typename Get, typename Set>
void SmoothCoordinate(std::vector<std::unique_ptr<NShapePoint>>& points, unsigned passes, Get get, Set set)
{
    std::vector<double> values;
    values.reserve(points.size());
    for (auto& p : points)
        values.push_back(get(*p));
    NShape::Smooth(passes, values);
    for (size_t i = 0; i < points.size(); ++i)
        set(*points[i], values[i]);
}
} // namespace

void NShape::SmoothR(unsigned passes)
{
    Lock lock(mLock);
    SmoothCoordinate(
        mPoints, passes, [](NShapePoint& p) { return p.R.GetValue(); },
        [](NShapePoint& p, double v) { p.R.SetValue(v); });
}

void NShape::SmoothX(unsigned passes)
{
    Lock lock(mLock);
    SmoothCoordinate(
        mPoints, passes, [](NShapePoint& p) { return p.X.GetValue(); },
        [](NShapePoint& p, double v) { p.X.SetValue(v); });
}

void NShape::SmoothY(unsigned passes)
{
    Lock lock(mLock);
    SmoothCoordinate(
        mPoints, passes, [](NShapePoint& p) { return p.Y.GetValue(); },
        [](NShapePoint& p, double v) { p.Y.SetValue(v); });
}

void NShape::SmoothZ(unsigned passes)
{
    Lock lock(mLock);
    SmoothCoordinate(
        mPoints, passes, [](NShapePoint& p) { return p.Z.GetValue(); },
        [](NShapePoint& p, double v) { p.Z.SetValue(v); });
}

void NShape::SmoothPoints(unsigned passes, NSmoothingMethodType method)
{
    Lock lock(mLock);
    switch (method) {
    case SMOOTH_R: SmoothR(passes); break;
    case SMOOTH_XY:
        SmoothX(passes);
        SmoothY(passes);
        break;
    case SMOOTH_Z: SmoothZ(passes); break;
    // Other methods leave the outline as it is.
    default: break;
    }
}

void NShape::NormalizePoints()
{
    Lock lock(mLock);
    // The names follow the new order, so that a saved outline keeps its order
    // and sense of rotation when it is read back.
    if (NormalizePointOrder())
        UpdateNumPoints(true);
}

// Brings the list into a standard order: positive sense of rotation, smallest angle first. It
// takes no lock, so the caller must hold mLock. The result is true only if the list was reversed
// or its start moved; changed angles alone are not reported.
bool NShape::NormalizePointOrder()
{
    if (mPoints.empty())
        return false;
    for (auto& p : mPoints)
        NormalizePointAngle(*p);
    // Starts from the last point, so that the step closing the outline is counted with the others.
    PositiveRotationFunctor f(mPoints.back().get());
    int count = 0;
    for (auto& p : mPoints)
        if (f(p.get()))
            ++count;
    // A tie keeps the order: with 4 points, 2 positive steps are enough. With 5 points the limit
    // is 5 / 2 = 2, so only 0 or 1 positive steps reverse the list.
    const bool reverse = count < GetNumPoints() / 2;
    if (reverse)
        ReverseList();
    // Searched after the reversal, because that changes the positions.
    size_t first = 0;
    for (size_t i = 1; i < mPoints.size(); ++i)
        if (PointAngleLess(*mPoints[i], *mPoints[first]))
            first = i;
    RotateListStart(static_cast<int>(first));
    return reverse || first != 0;
}

// Replaces the outline by points at the angles 0, 2π/n, 4π/n and so on, with radius and Z
// interpolated. An outline with a switch-back raises an error before anything changes. Angles that
// cannot be interpolated are left out, so fewer than n points may result, and n = 0 empties the
// outline.
void NShape::RealignPoints(unsigned n)
{
    Lock lock(mLock);
    if (HasSwitchBack())
        throw NUtils::NWException(GetStringID("ERR_SHAPE_CANT_REALIGN"));
    if (IsEvenlySpaced() && GetNumPoints() == static_cast<int>(n))
        return;
    // The new points are collected apart, because Interpolate still needs the old ones; they are
    // cleared only after the last angle.
    NShape scratch("", nullptr);
    scratch.Reserve(static_cast<int>(n));
    for (unsigned i = 0; i < n; ++i) {
        const NAngle angle(i * NAngle::TWO_PI / n, NAngle::RADIANS);
        double r = 0.0;
        double z = 0.0;
        if (Interpolate(angle, &r, &z, false))
            scratch.AddPoint(r, angle, z);
    }
    ClearPoints();
    for (const auto& p : scratch.mPoints)
        AddPoint(p->R.GetValue(), p->A.GetAngle(), p->Z.GetValue());
}

// Inserts count points that divide the line from p1 to p2 into equal parts, ahead of the point now
// at index. A count of 3 gives the fractions 0.25, 0.5 and 0.75. Their Z is 0.
void NShape::InterpolateLinear(unsigned index, const NShapePoint& p1, const NShapePoint& p2, unsigned count)
{
    Lock lock(mLock);
    const double x1 = p1.X.GetValue(), y1 = p1.Y.GetValue();
    const double x2 = p2.X.GetValue(), y2 = p2.Y.GetValue();
    for (unsigned m = 0; m < count; ++m) {
        const double f = (m + 1.0) / (count + 1.0);
        InsertPoint(static_cast<int>(index + m), x1 + f * (x2 - x1), y1 + f * (y2 - y1), 0.0);
    }
}

void NShape::InterpolateAngular(unsigned index, const NShapePoint& p1, const NShapePoint& p2, unsigned count)
{
    Lock lock(mLock);
    const double r1 = p1.R.GetValue(), r2 = p2.R.GetValue();
    const double a1 = p1.A.GetRadians();
    // Plain subtraction would give -350 for a gap from 355 to 5 degrees and send the new points
    // the long way round.
    const double delta = NAngle::AngleDelta(p2.A.GetRadians(), a1);
    for (unsigned m = 0; m < count; ++m) {
        const double f = (m + 1.0) / (count + 1.0);
        InsertPoint(static_cast<int>(index + m), r1 + f * (r2 - r1), NAngle(a1 + f * delta, NAngle::RADIANS), 0.0);
    }
}

// Fills gaps between neighbours that are at least s long. A gap of 10 with s = 3 gets 3 points,
// which leaves four steps of 2.5 in linear mode.
void NShape::InterpolateMissingPoints(double s, NInterpolationMethodType method)
{
    Lock lock(mLock);
    // Written as a negated comparison so that NaN is turned away too.
    if (mPoints.empty() || !(s > 0.0) || !std::isfinite(s))
        return;
    // Starting with the last point covers the closing gap as well. The pointer stays good across
    // insertions because the list holds owning pointers, not the points themselves.
    NShapePoint* previous = mPoints.back().get();
    for (int i = 0; i < GetNumPoints(); ++i) {
        NShapePoint* current = mPoints[static_cast<size_t>(i)].get();
        // A gap that touches a point exactly at the origin counts as length 0 and is not filled.
        const bool atOrigin = (previous->X.GetValue() == 0.0 && previous->Y.GetValue() == 0.0) ||
                              (current->X.GetValue() == 0.0 && current->Y.GetValue() == 0.0);
        const double d = atOrigin ? 0.0
                                  : std::hypot(current->X.GetValue() - previous->X.GetValue(),
                                               current->Y.GetValue() - previous->Y.GetValue());
        const unsigned k = static_cast<unsigned>(d / s);
        if (k > 0 && (method == INTERPOLATE_LINEAR || method == INTERPOLATE_ANGULAR)) {
            if (method == INTERPOLATE_LINEAR)
                InterpolateLinear(static_cast<unsigned>(i), *previous, *current, k);
            else
                InterpolateAngular(static_cast<unsigned>(i), *previous, *current, k);
            // Steps over the inserted points to where current now stands: with i = 2 and k = 3 it
            // has moved to 5.
            i += static_cast<int>(k);
        }
        previous = current;
    }
    NormalizePoints();
}

// Scales the radii until the circumference is within tolerance of the target: first by quick
// correction steps, then by bisection if those do not settle. Failure of the bisection puts the
// original radii back and throws.
void NShape::FindRatioForCircumference(double target)
{
    Lock lock(mLock);
    // A zero A counts as done because the step below divides by it.
    auto done = [&]() {
        return mPoints.empty() || GetA() == 0.0 || std::fabs(target - GetC()) <= kCircumferenceTolerance;
    };
    if (done() || target > kMaxCircumference)
        return;

    // Trial scales in the bisection start from these radii, so rounding does not build up and a
    // failure can restore them.
    std::vector<double> original;
    original.reserve(mPoints.size());
    for (const auto& p : mPoints)
        original.push_back(p->R.GetValue());
    auto scaleFromOriginal = [&](double s) {
        for (size_t i = 0; i < mPoints.size(); ++i)
            mPoints[i]->R.SetValue(original[i] * s);
        mValuesStale = true;
        Recalculate();
        return GetC();
    };
    auto fail = [&]() {
        scaleFromOriginal(1.0);
        throw NUtils::NWException(GetStringID("ERR_SHAPE_CIRCUM_UNREACHABLE"),
                                  NUtils::NWStringVar("TARGET", target));
    };

    // The step takes the outline for a circle of diameter A, which meets the
    // target of a lens outline in a few steps.
    for (int step = 0; step < kMaxCircumferenceSteps; ++step) {
        const double a = GetA();
        // With A = 50, a circumference of 160 and a target of 170 this is (50 + 3.183) / 50, about
        // 1.064.
        const double ratio = (a + (target - GetC()) / NAngle::PI) / a;
        // A ratio of zero or less would collapse or turn over the radii; bisection takes over from
        // the original ones.
        if (!std::isfinite(ratio) || ratio <= 0.0)
            break;
        for (auto& p : mPoints)
            p->R.SetValue(p->R.GetValue() * ratio);
        mValuesStale = true;
        Recalculate();
        if (done())
            return;
    }

    // The circumference grows with the scale of the radii: bracket the
    // target and bisect.
    if (!(target > 0.0))
        fail();
    double lo = 0.0;
    double hi = 1.0;
    int guard = 0;
    // Doubles the upper scale until it reaches the target, and keeps the last scale that fell
    // short as the lower one. If 1 and 2 are too small and 4 is enough, the bracket is 2 to 4. The
    // largest scale tried is 2 to the power 20.
    while (scaleFromOriginal(hi) < target) {
        lo = hi;
        hi *= 2.0;
        if (++guard > 20)
            fail();
    }
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2.0;
        const double c = scaleFromOriginal(mid);
        if (std::fabs(c - target) <= kCircumferenceTolerance)
            return;
        if (c < target)
            lo = mid;
        else
            hi = mid;
    }
    fail();
}

// A value above 65 is a circumference to reach, whatever the method. With the circumference method
// a value below 65 is added to the present one: 2 on 160 aims at 162. Box sizing only computes a
// ratio: 2 on a size of 50 gives 1.04. Circumference sizing scales the radii here and leaves ratio
// alone.
void NShape::FindResizeRatio(double value, NSizingMethodType method, double size, double& ratio)
{
    Lock lock(mLock);
    if (value > 65.0 || method == SIZING_CIRCUMFERENCE) {
        const double target = value < 65.0 ? GetC() + value : value;
        FindRatioForCircumference(target);
    } else if (method == SIZING_BOX) {
        ratio = (value + size) / size;
    }
}

void NShape::Resize(double value, NSizingMethodType method)
{
    Lock lock(mLock);
    // Reloaded from the frame, the boxing values are measured from the points
    // as they are; every later write below goes through the points'
    // notifications or measures again.
    const bool reloaded = mFrameShape && mFrameShape != this;
    UpdateFromFrame();
    double ratio = 1.0;
    const double a = GetA();
    const double b = GetB();
    double size = 0.0;
    // The larger of A and B is the reference size; the last branch takes A when both are equal.
    // Without a positive size no ratio is computed, which also avoids dividing by zero.
    if (a > 0.0 && a > b)
        size = a;
    else if (b > 0.0 && b > a)
        size = b;
    else if (a > 0.0)
        size = a;
    if (size > 0.0)
        FindResizeRatio(value, method, size, ratio);
    const bool measured = reloaded && !mValuesStale;
    // After circumference sizing the ratio is still 1, so the radii set there are not scaled
    // twice.
    const bool scaled = ScaleRadii(ratio);
    mSizeRatio = ratio;
    if (measured && !scaled && !mValuesStale && !mPoints.empty()) {
        // No point changed since the values were measured (a ratio of 1, as
        // the size observers ask for without a size): measuring again would
        // give every value bit for bit, so only what measuring publishes is
        // done again.
        EDDisplay.SetValue(0.0, false, nullptr, false, true);
        PublishBoxing();
        return;
    }
    mValuesStale = true;
    Recalculate();
}

// Only scales and records the ratio; unlike Resize it neither reloads from the frame nor calls
// Recalculate.
void NShape::ResizeByRatio(double ratio)
{
    Lock lock(mLock);
    ScaleRadii(ratio);
    mSizeRatio = ratio;
}

// The caller must hold mLock. Scale stands before the || so that it still runs once a change has
// been seen; the other way round, the remaining points would be skipped.
bool NShape::ScaleRadii(double ratio)
{
    bool changed = false;
    // Each radius written only when that changes it (the size observers
    // scale by 1 at every resize).
    for (auto& p : mPoints)
        changed = p->R.Scale(ratio) || changed;
    return changed;
}

} // namespace NJob
