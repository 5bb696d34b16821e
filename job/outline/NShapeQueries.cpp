// Read-only questions on an outline: points by position and angle, radii,
// normals, edge crossings, the hull, switch-backs and even spacing.

#include "job/outline/NShape.h"
#include "job/outline/NShapeErrorKeys.h"
#include "job/outline/NShapePointValues.h"
#include "job/outline/RotatingCalipers.h"

#include "nutils/geometry/NInterpolate.h"
#include "nutils/geometry/NLine.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace NJob {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
// Start value of the minimum searches below, larger than any radius or angle difference they meet;
// its negative is the edge distance reported for an outline without points.
constexpr double kLargest = 3.4028234663852886e38;

// Degrees in [0, 360) the way the radius fits read an angle: negative angles
// get whole turns added.
double PositiveRadians(double a)
{
    // Only negative angles are moved: -7 gets ceil(7 / 6.283) = 2 turns and becomes 5.566, while 7
    // stays 7.
    if (a < 0.0)
        a += NAngle::TWO_PI * std::ceil(-a / NAngle::TWO_PI);
    return a;
}
} // namespace

// The whole part of the position picks a point, the fraction the way along the edge to the next.
// The result is a free-standing copy, so writing to it leaves the outline alone.
NShapePoint NShape::GetPoint(double p0, bool unwrap) const
{
    // The mutex is recursive because the queries call one another while holding it, as
    // GetInterpolatedPointAtAngle does with GetPointAtAngle and GetPoint.
    Lock lock(mLock);
    const int n = GetNumPoints();
    // NaN and infinity must be stopped before the casts to int below, which are undefined for
    // them.
    if (n < 2 || !std::isfinite(p0))
        throw NUtils::NWException(GetStringID(ERR_SHAPE_POINT_OUT_OF_RANGE));
    const double p = WrapShapePosition(p0, n);
    const int lo = static_cast<int>(std::floor(p));
    int hi = static_cast<int>(std::ceil(p));
    // Past the last point lies the closing edge: with 4 points, -0.5 wraps to 3.5, giving lo 3, hi
    // 0 and a fraction of 0.5.
    if (hi >= n)
        hi = 0;
    const NShapePoint& a = *mPoints[static_cast<size_t>(lo)];
    NShapePoint result("", nullptr);
    if (lo == hi) {
        result = a;
    } else {
        const NShapePoint& b = *mPoints[static_cast<size_t>(hi)];
        const double f = p - lo;
        // Interpolates along the straight edge, not in polar form; the notifying writes make R and
        // A follow. Halfway from (10, 0) to (0, 10) is (5, 5) with R 7.071, not 10.
        result.X.SetValue(a.X.GetValue() + (b.X.GetValue() - a.X.GetValue()) * f);
        result.Y.SetValue(a.Y.GetValue() + (b.Y.GetValue() - a.Y.GetValue()) * f);
        result.Z.SetValue(a.Z.GetValue() + (b.Z.GetValue() - a.Z.GetValue()) * f);
        result.SetCorner(false);
    }
    // Puts the whole turns removed by the wrapping back into A: with 4 points, position 9 wraps to
    // 1 and gains 2 turns, position -1 wraps to 3 and loses one. The sum has to stay within A's
    // range of 720 degrees either way, or A reads as its default 0.
    if (unwrap && (p0 < 0.0 || p0 >= n)) {
        const double turns = std::round((p0 - p) / n);
        result.A.SetRadians(result.A.GetRadians() + NAngle::TWO_PI * turns);
    }
    return result;
}

// t is not limited: 0 gives a, 1 gives b, and values outside continue the line beyond them. No
// lock is taken, as the outline's own points are not read.
NShapePoint NShape::FindPointAlongLine(const NShapePoint& a, const NShapePoint& b, double t)
{
    NShapePoint result("", nullptr);
    result.X.SetValue(a.X.GetValue() + (b.X.GetValue() - a.X.GetValue()) * t);
    result.Y.SetValue(a.Y.GetValue() + (b.Y.GetValue() - a.Y.GetValue()) * t);
    result.Z.SetValue(a.Z.GetValue() + (b.Z.GetValue() - a.Z.GetValue()) * t);
    return result;
}

// Distance is measured in X and Y only, and the first of equally close points wins. The result
// points into the outline, not to a copy; an empty outline gives null and leaves index unwritten.
NShapePoint* NShape::GetClosestPoint(const NShapePoint& point, int* index)
{
    Lock lock(mLock);
    NShapePoint* best = nullptr;
    double bestD = std::numeric_limits<double>::infinity();
    const double x = point.X.GetValue();
    const double y = point.Y.GetValue();
    for (int i = 0; i < GetNumPoints(); ++i) {
        NShapePoint* p = mPoints[static_cast<size_t>(i)].get();
        const double d = std::hypot(p->X.GetValue() - x, p->Y.GetValue() - y);
        // The null test accepts the first point even when its distance is NaN, so an outline with
        // points never returns null.
        if (d < bestD || best == nullptr) {
            bestD = d;
            best = p;
            if (index)
                *index = i;
        }
    }
    return best;
}

// Picks an existing point without interpolating; of two equally near in angle, the lower index
// wins.
NShapePoint NShape::GetPointAtAngle(const NAngle& angle, int* index) const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    if (n < 2)
        throw NUtils::NWException(GetStringID(ERR_SHAPE_POINT_OUT_OF_RANGE));
    const double t = PositiveRadians(angle.GetRadians());
    double best = kLargest;
    int bestIndex = 0;
    for (int i = 0; i < n; ++i) {
        const double a = PositiveRadians(mPoints[static_cast<size_t>(i)]->A.GetRadians());
        double d = std::fabs(t - a);
        // Takes the shorter way round: 6.2 and 0.1 differ by 6.1 directly, but only by 0.183
        // across the zero angle.
        d = std::min(d, std::fabs(d - NAngle::TWO_PI));
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    if (index)
        *index = bestIndex;
    return NShapePoint(*mPoints[static_cast<size_t>(bestIndex)]);
}

// Only the two edges meeting at the point nearest in angle are tried. The position found is handed
// to GetPoint, so the returned point and the reported position agree.
NShapePoint NShape::GetInterpolatedPointAtAngle(const NAngle& angle, double* position) const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    if (n < 2)
        throw NUtils::NWException(GetStringID(ERR_SHAPE_POINT_OUT_OF_RANGE));
    int k = 0;
    NShapePoint nearest = GetPointAtAngle(angle, &k);
    // k + 1 may equal n, which GetPoint wraps to the first point; the predecessor of point 0 is
    // asked for as n - 1, already in range.
    const NShapePoint next = GetPoint(k + 1);
    const NShapePoint prev = GetPoint(k == 0 ? n - 1 : k - 1);
    const NVec2 origin(0.0, 0.0);
    const NVec2 dir(std::cos(angle.GetRadians()), std::sin(angle.GetRadians()));
    // The share of the angle from IsBetween is replaced by the share of the edge's length, because
    // GetPoint interpolates by length. On the edge from (10, 0) to (0, 10), 30 degrees is 0.333 of
    // the angle, but the ray crosses at (6.34, 3.66), 0.366 of the length.
    auto onEdge = [&](const NShapePoint& a, const NShapePoint& b, double& f) {
        if (!angle.IsBetween(a.A.GetAngle(), b.A.GetAngle(), &f))
            return false;
        if (!std::isfinite(f))
            f = 0.0;
        const NVec2 pa(a.X.GetValue(), a.Y.GetValue());
        const NVec2 pb(b.X.GetValue(), b.Y.GetValue());
        const NVec2 cross = NVec2::GetIntersection(origin, dir, pa, pb);
        const double len = pa.DistTo(pb);
        // A zero-length edge, a crossing that is not finite or one farther away than the edge is
        // long keeps the share of the angle.
        if (len > 0.0 && std::isfinite(cross.x) && std::isfinite(cross.y)) {
            const double t = pa.DistTo(cross) / len;
            if (t <= 1.0)
                f = t;
        }
        return true;
    };
    double f = 0.0;
    double pos = k;
    if (onEdge(nearest, next, f)) {
        pos = k + f;
    } else if (onEdge(prev, nearest, f)) {
        pos = (k == 0 ? n - 1 : k - 1) + f;
    } else {
        // Neither edge spans the angle: the nearest point itself is the answer, at its
        // whole-number position.
        if (position)
            *position = k;
        return nearest;
    }
    if (position)
        *position = pos;
    return GetPoint(pos);
}

// The pointers refer to the outline's own points. The comparison is strict, so a tolerance of 0
// finds nothing.
std::vector<NShapePoint*> NShape::GetPointsAtAngle(const NAngle& angle, const NAngle& tolerance)
{
    Lock lock(mLock);
    std::vector<NShapePoint*> out;
    double t = angle.GetRadians();
    if (t < 0.0)
        t += NAngle::TWO_PI;
    for (const auto& p : mPoints) {
        double a = p->A.GetRadians();
        if (a < 0.0)
            a += NAngle::TWO_PI;
        if (std::fabs(a - t) < tolerance.GetRadians())
            out.push_back(p.get());
    }
    return out;
}

// Radius and Z run linearly with the angle here, unlike GetInterpolatedPointAtAngle, which follows
// the straight edge: R 10 at 0 and 20 at 90 degrees give 15 at 45. Only an empty outline returns
// false; if no edge spans the angle and nearestFallback is off, the result is true and the outputs
// keep the caller's values.
bool NShape::Interpolate(const NAngle& angle, double* radius, double* z, bool nearestFallback) const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    if (n == 0)
        return false;
    // Starting from the last point makes the closing edge the first one tried.
    const NShapePoint* prev = mPoints.back().get();
    for (const auto& cur : mPoints) {
        double f = 0.0;
        if (angle.IsBetween(prev->A.GetAngle(), cur->A.GetAngle(), &f)) {
            if (!std::isfinite(f))
                f = 0.0; // both ends share one angle
            if (radius)
                *radius = prev->R.GetValue() + f * (cur->R.GetValue() - prev->R.GetValue());
            if (z)
                *z = prev->Z.GetValue() + f * (cur->Z.GetValue() - prev->Z.GetValue());
            return true;
        }
        prev = cur.get();
    }
    if (nearestFallback) {
        // A single point is read directly, since GetPointAtAngle throws for fewer than two.
        if (n == 1) {
            if (radius)
                *radius = mPoints[0]->R.GetValue();
            if (z)
                *z = mPoints[0]->Z.GetValue();
        } else {
            const NShapePoint p = GetPointAtAngle(angle);
            if (radius)
                *radius = p.R.GetValue();
            if (z)
                *z = p.Z.GetValue();
        }
    }
    return true;
}

double NShape::GetLargestRadius(const NAngle& angle, NAngle* normal, double* position) const
{
    Lock lock(mLock);
    return GetExtremeRadius(angle, normal, position, true);
}

double NShape::GetSmallestRadius(const NAngle& angle, NAngle* normal, double* position) const
{
    Lock lock(mLock);
    return GetExtremeRadius(angle, normal, position, false);
}

// When no edge crosses the ray, the start value comes back (0 for the largest, kLargest for the
// smallest) and normal and position stay unwritten.
double NShape::GetExtremeRadius(const NAngle& angle, NAngle* normal, double* position, bool largest) const
{
    Lock lock(mLock);
    double extreme = largest ? 0.0 : kLargest;
    for (int i = 0; i < GetNumPoints(); ++i)
        InterpolateExtremeRadius(i, angle, normal, extreme, position, largest);
    return extreme;
}

// Tests one edge and improves extreme in place. Normal and position are written only together with
// a new extreme, so they belong to the winning edge; on equal radii the earlier edge stays.
void NShape::InterpolateExtremeRadius(int index, const NAngle& angle, NAngle* normal, double& extreme,
                                      double* position, bool largest) const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    const NShapePoint& p1 = *mPoints[static_cast<size_t>(index)];
    const NShapePoint& p2 = *mPoints[static_cast<size_t>((index + 1) % n)];
    // An end at radius 0 lies in the centre and has no direction to compare with the ray's angle.
    if (p1.R.GetValue() == 0.0 || p2.R.GetValue() == 0.0)
        return;
    double ignored = 0.0;
    if (!NInterpolate::InterpolateEx(angle.GetRadians(), ignored, p1.A.GetRadians(), p2.A.GetRadians(), 0.0, 0.0))
        return;
    const double x1 = p1.X.GetValue(), y1 = p1.Y.GetValue();
    const double x2 = p2.X.GetValue(), y2 = p2.Y.GetValue();
    // Starting from NaN, an edge for which no crossing is written is dropped by the finite test
    // below.
    double cx = std::numeric_limits<double>::quiet_NaN();
    double cy = cx;
    // The ray is given as a line from the centre, 1000 long, which is ample for X and Y limited to
    // 100 either way.
    NLine::Intersects(x1, y1, x2, y2, 0.0, 0.0, 1000.0 * angle.Cos(), 1000.0 * angle.Sin(), &cx, &cy);
    if (!std::isfinite(cx) || !std::isfinite(cy))
        return; // the edge lies along the ray: no single crossing
    const double u = std::hypot(cx, cy);
    if (largest ? u > extreme : u < extreme) {
        extreme = u;
        SetExtremeRadiusNormalAngle(normal, x1, y1, x2, y2);
        SetExtremeRadiusIndex(position, index, cx, cy, x1, y1, x2, y2);
    }
}

// The normal is the direction from the second end to the first, turned by +90 degrees: the edge
// from (10, -5) to (10, 5) gives -90 + 90 = 0, outward on a counterclockwise outline.
void NShape::SetExtremeRadiusNormalAngle(NAngle* normal, double x1, double y1, double x2, double y2) const
{
    Lock lock(mLock);
    if (normal)
        *normal = NAngle(std::atan2(y1 - y2, x1 - x2) + NAngle::PI / 2.0, NAngle::RADIANS);
}

void NShape::SetExtremeRadiusIndex(double* position, int index, double x, double y, double x1, double y1, double x2,
                                   double y2) const
{
    Lock lock(mLock);
    if (!position)
        return;
    // The position has the form GetPoint takes: a crossing 2 along edge 3 of length 8 is 3.25. An
    // edge without length gives its index instead of dividing by zero.
    const double len = std::hypot(x2 - x1, y2 - y1);
    *position = len > 0.0 ? index + std::hypot(x - x1, y - y1) / len : index;
}

// A new point's R reads -1, so any radius from 0 up replaces it. An empty outline returns that new
// point.
NShapePoint NShape::GetPointWithLargestRadius() const
{
    Lock lock(mLock);
    NShapePoint best("", nullptr);
    for (const auto& p : mPoints)
        if (p->R.GetValue() > best.R.GetValue())
            best = *p;
    return best;
}

NShapePoint NShape::GetPointWithSmallestRadius() const
{
    Lock lock(mLock);
    NShapePoint best("", nullptr);
    // The first point must be taken unconditionally: the new point's R of -1 would otherwise stay
    // below every valid radius.
    bool first = true;
    for (const auto& p : mPoints) {
        if (first || p->R.GetValue() < best.R.GetValue())
            best = *p;
        first = false;
    }
    return best;
}

int NShape::GetPointIndexWithLargestRadius() const
{
    Lock lock(mLock);
    double best = -1.0;
    int index = 0;
    for (int i = 0; i < GetNumPoints(); ++i) {
        const double r = mPoints[static_cast<size_t>(i)]->R.GetValue();
        if (r > best) {
            best = r;
            index = i;
        }
    }
    return index;
}

// Only radii below 80 are considered; without one the result is 0, as for an empty outline.
int NShape::GetPointIndexWithSmallestRadius() const
{
    Lock lock(mLock);
    double best = 80.0;
    int index = 0;
    for (int i = 0; i < GetNumPoints(); ++i) {
        const double r = mPoints[static_cast<size_t>(i)]->R.GetValue();
        if (r < best) {
            best = r;
            index = i;
        }
    }
    return index;
}

// Compares point by point by index, not by angle, so both outlines need the same start and order.
// GetPoint wraps, so a shorter outline is run through again from its start, and it throws for
// fewer than two points.
double NShape::GetMaxRadiusDiff(const NShape& other) const
{
    // Takes both locks without deadlock, even if another thread compares the same two outlines the
    // other way round.
    std::scoped_lock lock(mLock, other.mLock);
    const int count = other.NumPoints.GetValue() != 0 ? other.NumPoints.GetValue() : GetNumPoints();
    double result = 0.0;
    for (int i = 0; i < count; ++i)
        result = std::max(result, std::fabs(other.GetPoint(i).R.GetValue() - GetPoint(i).R.GetValue()));
    return result;
}

// Normal of the line from point j to point i, turned by +90 degrees. The indices are not wrapped:
// both must lie in 0 to n - 1.
NAngle NShape::GetNormal(int i, int j) const
{
    Lock lock(mLock);
    const NShapePoint& a = *mPoints[static_cast<size_t>(i)];
    const NShapePoint& b = *mPoints[static_cast<size_t>(j)];
    const double dx = a.X.GetValue() - b.X.GetValue();
    const double dy = a.Y.GetValue() - b.Y.GetValue();
    if (dx == 0.0 && dy == 0.0)
        return NAngle(NAngle::PI / 2.0, NAngle::RADIANS);
    return NAngle(std::atan2(dy, dx) + NAngle::PI / 2.0, NAngle::RADIANS);
}

// At a corner the normal halves the angle between the directions to both neighbours. For (10, 10)
// between (10, -10) and (-10, 10) these are 270 and 180 degrees: the mean 225 points inward, and
// less half a turn it is 45, outward.
NAngle NShape::GetNormal(int i) const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    const NShapePoint& p = *mPoints[static_cast<size_t>(i)];
    const NShapePoint& pp = *mPoints[static_cast<size_t>((n + i - 1) % n)];
    const NShapePoint& pn = *mPoints[static_cast<size_t>((i + 1) % n)];
    const double a1 = NAngle::ComputeAngle(pp.X.GetValue() - p.X.GetValue(), pp.Y.GetValue() - p.Y.GetValue());
    const double a2 = NAngle::ComputeAngle(pn.X.GetValue() - p.X.GetValue(), pn.Y.GetValue() - p.Y.GetValue());
    if (a2 > a1)
        return NAngle(a1 + (a2 - a1) / 2.0, NAngle::RADIANS);
    return NAngle((a1 + a2) / 2.0 - NAngle::PI, NAngle::RADIANS);
}

// A whole position gives the corner's bisector, any other the normal of its edge, so the direction
// jumps at the points. Unlike the int overload, this one wraps and checks its argument.
NAngle NShape::GetNormal(double position) const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    if (n < 2 || !std::isfinite(position))
        throw NUtils::NWException(GetStringID(ERR_SHAPE_POINT_OUT_OF_RANGE));
    const double p = WrapShapePosition(position, n);
    const int lo = static_cast<int>(std::floor(p));
    int hi = static_cast<int>(std::ceil(p));
    if (hi >= n)
        hi = 0;
    if (lo == hi)
        return GetNormal(lo);
    return GetNormal(lo, hi);
}

// On a counterclockwise outline a positive distance moves outward, a negative one inward.
NShapePoint NShape::GetNormalPoint(double position, double distance) const
{
    Lock lock(mLock);
    NShapePoint p = GetPoint(position, false);
    p.Move(distance, GetNormal(position));
    return p;
}

// The frame side and the side number together choose the half with X from 0 up or from 0 down; any
// other combination gives 0. The first matching edge in list order decides, beginning with the
// closing edge.
double NShape::GetXAtY(double y, int side) const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    if (n == 0)
        return 0.0;
    bool positive;
    if ((mFrameSide == 'R' && side == 1) || (mFrameSide == 'L' && side == 2))
        positive = true;
    else if ((mFrameSide == 'R' && side == 2) || (mFrameSide == 'L' && side == 1))
        positive = false;
    else
        return 0.0;
    const NShapePoint* prev = mPoints.back().get();
    for (const auto& cur : mPoints) {
        const double xp = prev->X.GetValue(), yp = prev->Y.GetValue();
        const double xc = cur->X.GetValue(), yc = cur->Y.GetValue();
        // Moved on before the skips below, so that the next edge still starts at this point; its
        // old coordinates are already read.
        prev = cur.get();
        const bool onSide = positive ? (xp >= 0.0 || xc >= 0.0) : (xp <= 0.0 || xc <= 0.0);
        if (!onSide)
            continue;
        const double dy = std::fabs(yc - yp);
        // A horizontal edge has no single x at its height; its ends are found
        // through the neighbouring edges.
        if (dy == 0.0)
            continue;
        // y lies within the edge when neither end is farther from it than the edge is high. From
        // (10, 0) to (6, 8), y = 2 gives 10 + 2/8 * -4 = 9.
        if (dy >= std::fabs(y - yc) && dy >= std::fabs(y - yp))
            return xp + (std::fabs(y - yp) / dy) * (xc - xp);
    }
    return 0.0;
}

// Finds where the outline steps over the negative X axis and returns the index before the step:
// points at 0, 80, 170, 190 and 280 degrees give 2. No such step gives 0.
double NShape::Get180Index() const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    int last = 0;
    for (int i = 0; i < n; ++i) {
        const NShapePoint& p = *mPoints[static_cast<size_t>(i)];
        if (p.X.GetValue() > 0.0)
            continue;
        // last may be several points back, since points with positive X are skipped; only direct
        // neighbours count as a step.
        if (i - last == 1 && mPoints[static_cast<size_t>(last)]->Y.GetValue() >= 0.0 && p.Y.GetValue() < 0.0)
            return last;
        last = i;
    }
    return 0.0;
}

// The distance is positive inside the outline and negative outside. In a square reaching 10 each
// way, (4, 0) gives 6 and (14, 0) gives -4.
double NShape::GetMinEdgeDistanceFromPoint(const XYPair& point) const
{
    Lock lock(mLock);
    // The smaller count keeps the loop inside the list when the parameter and the list differ.
    const int n = std::min(GetNumPoints(), NumPoints.GetValue());
    if (n <= 0)
        return -kLargest;
    const double x = point.first;
    const double y = point.second;
    double best = std::numeric_limits<double>::infinity();
    int crossings = 0;
    for (int k = 0; k < n; ++k) {
        const NShapePoint& pa = *mPoints[static_cast<size_t>(k == 0 ? GetNumPoints() - 1 : k - 1)];
        const NShapePoint& pb = *mPoints[static_cast<size_t>(k)];
        const double ax = pa.X.GetValue(), ay = pa.Y.GetValue();
        const double bx = pb.X.GetValue(), by = pb.Y.GetValue();
        const double ex = bx - ax, ey = by - ay;
        // Cross product of the edge with the way to the point: positive when the point lies left
        // of the edge, and its square over the squared length is the squared distance to the line.
        const double c = (y - ay) * ex - (x - ax) * ey;
        double d2;
        // An edge without length ends up in this branch, which keeps the division below from
        // meeting zero.
        if ((x - ax) * ex + (y - ay) * ey <= 0.0)
            d2 = (x - ax) * (x - ax) + (y - ay) * (y - ay);
        else if ((x - bx) * ex + (y - by) * ey >= 0.0)
            d2 = (x - bx) * (x - bx) + (y - by) * (y - by);
        else
            d2 = c * c / (ex * ex + ey * ey);
        // Only one end may lie exactly at y, so a corner passed at that height counts once and a
        // horizontal edge not at all.
        const bool straddles = (ay > y && by <= y) || (by > y && ay <= y);
        // Counts crossings to the right of the point: an upward edge with the point on its left,
        // or a downward one with it on its right. An odd number means inside.
        if (straddles && !(ax < x && bx < x) && c != 0.0 && ((c > 0.0) == (ey > 0.0)))
            ++crossings;
        if (d2 < best)
            best = d2;
        // On the outline the sign no longer matters, so the unfinished crossing count does no
        // harm.
        if (best == 0.0)
            break;
    }
    const double d = std::sqrt(best);
    return (crossings % 2 == 1) ? d : -d;
}

// Returns the first crossing in list order, not the one nearest to p1; without any, crossing is
// left unchanged.
bool NShape::GetIntersectionWithLine(const XYPair& p1, const XYPair& p2, XYPair& crossing)
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    for (int i = 0; i < n; ++i) {
        const NShapePoint& a = *mPoints[static_cast<size_t>(i)];
        const NShapePoint& b = *mPoints[static_cast<size_t>((i + 1) % n)];
        double x = 0.0, y = 0.0;
        if (LinesIntersect(p1.first, p1.second, p2.first, p2.second, a.X.GetValue(), a.Y.GetValue(),
                           b.X.GetValue(), b.Y.GetValue(), x, y)) {
            crossing = {x, y};
            return true;
        }
    }
    return false;
}

// The hull is a new outline owned by the caller, with Z 0 at all its points; this outline is only
// read.
std::unique_ptr<NShape> NShape::GetHullShape()
{
    Lock lock(mLock);
    std::vector<Point> pts;
    pts.reserve(mPoints.size());
    for (const auto& p : mPoints)
        pts.emplace_back(p->X.GetValue(), p->Y.GetValue());
    auto hull = std::make_unique<NShape>("", nullptr);
    for (const Point& p : RotatingCalipers::convexHull(pts))
        hull->AddPoint(p.x, p.y, 0.0);
    return hull;
}

// Sums the squared distances from the second outline's points to the first one's edges, so
// swapping the outlines can change the result. Squaring drops the inside or outside sign: 3 and -2
// add up to 13.
double NShape::GetTotalErrorBeweenShapes(const NShape& first, const NShape& second)
{
    std::scoped_lock lock(first.mLock, second.mLock);
    double sum = 0.0;
    for (int i = 0; i < second.GetNumPoints(); ++i) {
        const NShapePoint p = second.GetPoint(i);
        const double d = first.GetMinEdgeDistanceFromPoint({p.X.GetValue(), p.Y.GetValue()});
        sum += d * d;
    }
    return sum;
}

double NShape::ComputeAngle(double x, double y) const
{
    Lock lock(mLock);
    if (x == 0.0 && y == 0.0)
        return 0.0;
    double a = std::atan2(y, x);
    if (a < 0.0)
        a += NAngle::TWO_PI;
    return a;
}

// Intersects the two infinite lines first, then requires the crossing to lie on both segments.
// Parallel lines, overlapping ones included, return false with x and y untouched; a crossing off
// the segments sets both to 0.
bool NShape::LinesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                            double& x, double& y)
{
    const double den = (y3 - y4) * (x1 - x2) - (x3 - x4) * (y1 - y2);
    if (den == 0.0)
        return false;
    const double a = x1 * y2 - y1 * x2;
    const double b = x3 * y4 - y3 * x4;
    x = ((x3 - x4) * a - (x1 - x2) * b) / den;
    y = ((y3 - y4) * a - (y1 - y2) * b) / den;
    // t is the squared length, r the squared distance from the start and q the projection times
    // the length: q from 0 up means not before the start, r up to t not past the end, q * q equal
    // to t * r on the line. The tolerance allows for rounding; at length 10 it reaches about 5e-9
    // past the end.
    auto onSegment = [&](double sx1, double sy1, double sx2, double sy2) {
        const double t = (sx2 - sx1) * (sx2 - sx1) + (sy2 - sy1) * (sy2 - sy1);
        const double r = (x - sx1) * (x - sx1) + (y - sy1) * (y - sy1);
        const double q = (x - sx1) * (sx2 - sx1) + (y - sy1) * (sy2 - sy1);
        return r - t <= 1e-7 && q >= 0.0 && std::fabs(q * q - t * r) <= 1e-7;
    };
    if (onSegment(x1, y1, x2, y2) && onSegment(x3, y3, x4, y4))
        return true;
    x = 0.0;
    y = 0.0;
    return false;
}

bool NShape::HasSwitchBack() const
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    if (n == 0)
        return false;
    PositiveRotationFunctor f(mPoints.back().get());
    int count = 0;
    for (const auto& p : mPoints)
        if (f(p.get()))
            ++count;
    // Mixed answers mean a switch-back: 1 of 8 does, while 0 or 8 of 8 means that all steps agree,
    // whichever way the outline runs.
    return count != 0 && count != n;
}

bool NShape::IsEvenlySpaced() const
{
    Lock lock(mLock);
    if (mPoints.empty())
        return true;
    // The first point has to sit at exactly 0; no tolerance applies here.
    if (mPoints.front()->A.GetRadians() != 0.0)
        return false;
    const NShapePoint* prev = mPoints.back().get();
    double smallest = kLargest;
    double largest = 0.0;
    for (const auto& p : mPoints) {
        // The closing step comes out negative and gets a turn added: from 270 to 0 degrees is
        // -4.712 + 6.283 = 1.571, like the other steps of four even points.
        double step = std::fmod(p->A.GetRadians() - prev->A.GetRadians(), NAngle::TWO_PI);
        if (step < 0.0)
            step += NAngle::TWO_PI;
        if (step > NAngle::PI)
            step -= NAngle::PI;
        smallest = std::min(smallest, step);
        largest = std::max(largest, step);
        // Compares the extremes of all steps so far, not neighbouring steps, so a slow drift in
        // the spacing is noticed too.
        if (largest - smallest > 1e-5)
            return false;
        prev = p.get();
    }
    return true;
}

void NShape::UpdateEvenlySpacedFlag() { IsEvenlySpacedFlag.SetValue(IsEvenlySpaced()); }

} // namespace NJob
