/*
 * Turns a closed path of points (mPoints) into a result list (mTransformedPoints): points are
 * moved along the corner bisector, corners are filled with arcs, points that come too close are
 * dropped, or one value per point is smoothed. Moving and smoothing size the results with
 * AllocateSpace and write by index; corner filling and dropping append, so they need the results
 * emptied first. CopyTransformedPoints makes the results of one stage the input of the next. Point
 * indices wrap round the path, and the smoothing passes share a memo map guarded by a semaphore.
 */
#include "toolpath/point/NListOfPoint5D.h"

#include "nutils/geometry/NFilter.h"
#include "nutils/geometry/NMath.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NSemaphore.h"
#include "toolpath/point/NPathMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
using NPathMath::kPi;
using NPathMath::kConvexCorner;
using NPathMath::kConcaveCorner;
// Radians by which the angle at a point may differ from pi and still count as straight.
constexpr double kFlatTolerance = 0.001;
// Taken off the clearance distance, so that a point lying at just that distance, give or take
// rounding, is kept: a distance of 10 tests with a radius of 9.99999.
constexpr double kDamageTolerance = 1e-5;
// Segments shorter than this (in angle) give their first point's values.
constexpr double kMinSpan = 1e-6;

// Value at angle a between two points, along the shorter arc.
double Lerp(double a, double aA, double aB, double vA, double vB)
{
    const double span = NAngle::AngleDelta(aA, aB);
    if (span < kMinSpan)
        return vA;
    // Both deltas count as sizes without a sign, so the angle must lie between the two points;
    // callers test Between first. From 10 at angle 0.1 to 20 at 0.3, angle 0.15 gives 10 + 0.05 *
    // 10 / 0.2 = 12.5.
    return vA + NAngle::AngleDelta(a, aA) * (vB - vA) / span;
}

bool Between(double a, double aA, double aB)
{
    // An angle is on the arc when it is no farther from either end than the ends are from each
    // other. Both ends count as on it.
    const double span = NAngle::AngleDelta(aA, aB);
    return NAngle::AngleDelta(a, aA) <= span && NAngle::AngleDelta(a, aB) <= span;
}

bool Inside(double px, double py, double qx, double qy, double r)
{
    const double dx = px - qx;
    const double dy = py - qy;
    // Written as a negated "less than" so that a NaN difference, or a radius of zero or less, ends
    // here as not inside.
    if (!(std::fabs(dx) < r && std::fabs(dy) < r))
        return false;
    // The sum of squares and hypot are each within a few parts in 10^16 of
    // the true square and the true distance of these differences: a sum
    // clearly below or above r squared settles the answer hypot would give.
    // Only the few in between (and radii whose square leaves the range of
    // doubles) need hypot itself.
    if (r > 1e-100 && r < 1e100) {
        const double squared = dx * dx + dy * dy;
        const double limit = r * r;
        if (squared < limit * (1.0 - 1e-12))
            return true;
        if (squared > limit * (1.0 + 1e-12))
            return false;
    }
    // Strictly less: with differences 3 and 4 and r = 5 both squares are 25, neither shortcut
    // decides, and the point on the circle is not inside.
    return std::hypot(dx, dy) < r;
}
} // namespace

void NListOfPoint5D_Language::DefineText()
{
    // The keys must match those that CheckNotEmpty and FindAngles pass to GetStringID.
    SetText("ERR_NO_POINTS", "The tool path holds no points.");
    SetText("ERR_SEQUENCE_TOO_SHORT", "The reference path has fewer points than the tool path.");
}

NListOfPoint5D::NListOfPoint5D()
    : NWLanguage(NListOfPoint5D_Language().GetClassID()),
      mMapSemaphore(std::make_unique<NUtils::NSemaphore>("MapSemaphore", 1, 1))
{
}

NListOfPoint5D::~NListOfPoint5D()
{
    ClearPoints();
}

// ------------------------------------------------------------ contents

void NListOfPoint5D::InsertPoint(size_t index, const NPoint5D* point)
{
    // An index equal to the size is allowed and appends. The results are left as they are, so
    // their indices no longer match the points until a stage is run again.
    if (index > mPoints.size())
        throw std::out_of_range("NListOfPoint5D::InsertPoint");
    mPoints.insert(mPoints.begin() + static_cast<std::ptrdiff_t>(index), *point);
}

void NListOfPoint5D::RemovePoint(size_t index)
{
    if (index >= mPoints.size())
        throw std::out_of_range("NListOfPoint5D::RemovePoint");
    mPoints.erase(mPoints.begin() + static_cast<std::ptrdiff_t>(index));
}

void NListOfPoint5D::ClearPoints()
{
    mPoints.clear();
    mTransformedPoints.clear();
}

void NListOfPoint5D::Reserve(size_t count)
{
    mPoints.reserve(count);
    mTransformedPoints.reserve(count);
}

void NListOfPoint5D::CopyPoints(const NListOfPoint5D& other)
{
    // Copying from itself must not reach ClearPoints, which would empty the source before it is
    // read; only the results are dropped.
    if (&other == this) {
        mTransformedPoints.clear();
        return;
    }
    ClearPoints();
    Reserve(other.mPoints.size());
    mPoints = other.mPoints;
}

void NListOfPoint5D::CopyTransformedPoints(const NListOfPoint5D& other)
{
    // Assigned across (from the other list's results to this list's input),
    // which is sound for this list too; the results get room for as many.
    mPoints = other.mTransformedPoints;
    // Must follow the assignment: when other is this list, clearing first would leave nothing to
    // copy.
    mTransformedPoints.clear();
    mTransformedPoints.reserve(mPoints.size());
}

void NListOfPoint5D::CopyPointsToTransformed()
{
    mTransformedPoints = mPoints;
}

void NListOfPoint5D::AllocateSpace()
{
    // Existing results survive when the sizes already agree, so single points can be recomputed
    // one at a time. New places hold zero points until a stage writes them.
    if (mTransformedPoints.size() != mPoints.size())
        mTransformedPoints.resize(mPoints.size(), NPoint5D(0.0, 0.0, 0.0, 0.0, 0.0));
}

// ------------------------------------------------------- interpolation

bool NListOfPoint5D::Interpolate(double angle, const std::vector<NPoint5D>& points, NPoint5D& result, size_t& start)
{
    const size_t n = points.size();
    // Segment i runs from point i to the next, the last one back to point 0. On success start
    // becomes the segment after the hit, so the caller can go on from there; on failure start and
    // result stay unchanged. An empty list never enters the loop, so the modulo by n is not
    // reached.
    for (size_t i = start; i < n; ++i) {
        const NPoint5D& a = points[i % n];
        const NPoint5D& b = points[(i + 1) % n];
        const double aA = a.GetAngle().GetRadians();
        const double aB = b.GetAngle().GetRadians();
        if (!Between(angle, aA, aB))
            continue;
        const double radius = Lerp(angle, aA, aB, a.GetRadius(), b.GetRadius());
        const double z = Lerp(angle, aA, aB, a.GetZ(), b.GetZ());
        const double tilt = Lerp(angle, aA, aB, a.GetTilt().GetRadians(), b.GetTilt().GetRadians());
        const double wrap = Lerp(angle, aA, aB, a.GetWrap().GetRadians(), b.GetWrap().GetRadians());
        // The base radius follows the base angles; where the angle does not lie
        // between them it takes the same share as the radius.
        const double bA = a.GetBaseAngle().GetRadians();
        const double bB = b.GetBaseAngle().GetRadians();
        const double baseRadius = Between(angle, bA, bB)
                                      ? Lerp(angle, bA, bB, a.GetBaseRadius(), b.GetBaseRadius())
                                      : Lerp(angle, aA, aB, a.GetBaseRadius(), b.GetBaseRadius());
        const NAngle at(angle, NAngle::RADIANS);
        result.SetRA(radius, at);
        result.SetBaseRA(baseRadius, at);
        result.SetZ(z);
        result.SetTilt(NAngle(tilt, NAngle::RADIANS));
        result.SetWrap(NAngle(wrap, NAngle::RADIANS));
        start = i + 1;
        return true;
    }
    return false;
}

std::vector<NPoint5D> NListOfPoint5D::Crossings(const std::vector<NPoint5D>& points, const NAngle& angle) const
{
    std::vector<NPoint5D> found;
    NPoint5D point(0.0, 0.0, 0.0, 0.0, 0.0);
    size_t start = 0;
    // A ray can meet the outline several times, hence a list. The loop ends because every hit
    // raises start. An angle that falls exactly on a point belongs to both segments meeting there
    // and can be returned twice.
    while (Interpolate(angle.GetRadians(), points, point, start))
        found.push_back(point);
    return found;
}

std::vector<NPoint5D> NListOfPoint5D::GetPoint(const NAngle& angle) const
{
    return Crossings(mPoints, angle);
}

std::vector<NPoint5D> NListOfPoint5D::GetTransformedPoint(const NAngle& angle) const
{
    return Crossings(mTransformedPoints, angle);
}

void NListOfPoint5D::Dimensions(const std::vector<NPoint5D>& points, double* width, double* height, double* length2D,
                                double* length3D, double* diameter)
{
    // The extremes start at zero, so the box always takes in the origin: points with x from 5 to
    // 30 give a width of 30, not 25.
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0, maxRadius = 0.0;
    double sum2D = 0.0, sum3D = 0.0;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const NPoint5D& p = points[i];
        // Wraps from the last point to the first, so both lengths include the closing segment.
        const NPoint5D& next = points[(i + 1) % n];
        minX = std::min(minX, p.GetX());
        maxX = std::max(maxX, p.GetX());
        minY = std::min(minY, p.GetY());
        maxY = std::max(maxY, p.GetY());
        maxRadius = std::max(maxRadius, p.GetRadius());
        sum2D += p.GetDistance2D(next);
        sum3D += p.GetDistance3D(next);
    }
    if (width)
        *width = maxX - minX;
    if (height)
        *height = maxY - minY;
    if (length2D)
        *length2D = sum2D;
    if (length3D)
        *length3D = sum3D;
    if (diameter)
        *diameter = 2.0 * maxRadius;
}

void NListOfPoint5D::GetLensDimensions(double* width, double* height, double* length2D, double* length3D,
                                       double* diameter) const
{
    Dimensions(mPoints, width, height, length2D, length3D, diameter);
}

void NListOfPoint5D::GetTransformedLensDimensions(double* width, double* height, double* length2D, double* length3D,
                                                  double* diameter) const
{
    Dimensions(mTransformedPoints, width, height, length2D, length3D, diameter);
}

// ------------------------------------------------------------ geometry

void NListOfPoint5D::CheckNotEmpty() const
{
    if (mPoints.empty())
        throw NUtils::NWException(GetStringID("ERR_NO_POINTS"));
}

size_t NListOfPoint5D::ModIndex(int64_t index) const
{
    CheckNotEmpty();
    const int64_t n = static_cast<int64_t>(mPoints.size());
    // The remainder keeps the sign of the index, so n is added before the second one: with 10
    // points, -1 gives -1, then 9, and 12 gives 2. The check above keeps n from being zero.
    return static_cast<size_t>(((index % n) + n) % n);
}

void NListOfPoint5D::FindAngles(int64_t index, const std::vector<NPoint5D>& sequence, double* bisector,
                                double* included) const
{
    CheckNotEmpty();
    // Indices wrap at the size of mPoints, not of the sequence, so the sequence must be at least
    // as long; points beyond that are not looked at.
    if (sequence.size() < mPoints.size())
        throw NUtils::NWException(GetStringID("ERR_SEQUENCE_TOO_SHORT"));
    const NPoint5D& cur = sequence[ModIndex(index)];
    const NPoint5D& prev = sequence[ModIndex(index - 1)];
    const NPoint5D& next = sequence[ModIndex(index + 1)];
    // Directions from the point to its two neighbours. The included angle is measured
    // counterclockwise from e to f. On a counterclockwise square with corner (0,0), previous (0,1)
    // and next (1,0), e is pi/2 and f is 0: the angle is 3pi/2 and the bisector -3pi/4, which
    // points out of the square. So on such a path an angle above pi is a convex corner.
    const double e = NMath::Atan2(prev.GetY() - cur.GetY(), prev.GetX() - cur.GetX());
    const double f = NMath::Atan2(next.GetY() - cur.GetY(), next.GetX() - cur.GetX());
    double b = 0.0;
    double theta = 0.0;
    if (f > e) {
        b = e + (f - e) / 2.0;
        theta = f - e;
    } else {
        // Here the sweep passes the jump in the angle's range, so a full turn is added to it and
        // half a turn taken off the mean. For e = 3 and f = -1 the angle is 2.283 and the bisector
        // -2.142. Equal directions give a full 2pi.
        b = (e + f) / 2.0 - kPi;
        theta = 2.0 * kPi - e + f;
    }
    if (bisector)
        *bisector = b;
    if (included)
        *included = theta;
}

bool NListOfPoint5D::IsFlat(int64_t index) const
{
    double theta = 0.0;
    FindAngles(index, mPoints, nullptr, &theta);
    return std::fabs(theta - kPi) < kFlatTolerance;
}

void NListOfPoint5D::AdjustAlongNormal(int64_t index, double distance, int mode)
{
    AllocateSpace();
    const size_t i = ModIndex(index);
    const NPoint5D& p = mPoints[i];
    double b = 0.0, theta = 0.0;
    FindAngles(index, mPoints, &b, &theta);
    // Mode 1 lengthens the move so that the adjoining edges, not the corner itself, end up the
    // distance away. At the square corner with angle 3pi/2 the sine is 0.7071, so a distance of 1
    // becomes 1.414 and (0,0) moves to (-1,-1).
    if (mode == 1 && std::sin(theta / 2.0) != 0.0)
        distance /= std::sin(theta / 2.0);
    NPoint5D moved = p;
    moved.SetXY(p.GetX() + distance * std::cos(b), p.GetY() + distance * std::sin(b));
    // The base keeps the position from before the move.
    moved.SetBaseXY(p.GetX(), p.GetY());
    mTransformedPoints[i] = moved;
}

void NListOfPoint5D::AdjustAlongNormalLoop(double distance, int mode)
{
    // Moves are read from mPoints and written to the results, so each point is worked out from
    // unmoved neighbours.
    for (size_t i = 0; i < mPoints.size(); ++i)
        AdjustAlongNormal(static_cast<int64_t>(i), distance, mode);
}

void NListOfPoint5D::FindAndIncludeCorners(int64_t index, double distance, const NListOfPoint5D& reference)
{
    FindAndIncludeCorners(index, distance, reference.mPoints);
}

void NListOfPoint5D::FindAndIncludeCorners(int64_t index, double distance, const std::vector<NPoint5D>& ref)
{
    double b = 0.0, theta = 0.0;
    FindAngles(index, ref, &b, &theta);
    const size_t i = ModIndex(index);
    // These are the corners where moving by this distance pulls the adjoining edges apart: convex
    // ones with a positive distance, concave ones with a negative one. The gap is filled by an arc
    // about the reference point, so mPoints must match the reference index by index.
    if ((theta > kConvexCorner && distance > 0.0) || (theta < kConcaveCorner && distance < 0.0)) {
        NCornerStruct corner;
        corner.mCentre.SetXY(ref[i].GetX(), ref[i].GetY());
        corner.mCornerPoint.SetXY(mPoints[i].GetX(), mPoints[i].GetY());
        corner.mSweep = theta - kPi;
        // The arc is centred on the bisector. With angle 3pi/2 and bisector -3pi/4 the sweep is
        // pi/2, running from -pi to -pi/2: from the normal of the incoming edge to that of the
        // outgoing one, in path order.
        corner.mStartAngle = b - corner.mSweep / 2.0;
        FillCornerPoints(corner, distance);
        return;
    }
    NPoint5D copy = mPoints[i];
    // A point is marked as a corner when it or a direct neighbour is one in the reference;
    // ShouldSmooth later leaves marked points as they are.
    for (int64_t k = index - 1; k <= index + 1; ++k) {
        double around = 0.0;
        FindAngles(k, ref, nullptr, &around);
        if (around < kConcaveCorner || around > kConvexCorner)
            copy.SetCorner(true);
    }
    mTransformedPoints.push_back(copy);
}

void NListOfPoint5D::FindAndIncludeCornersLoop(double distance, const NListOfPoint5D& reference)
{
    // One input point may append many results, so indices of points and results no longer
    // correspond afterwards.
    for (size_t i = 0; i < mPoints.size(); ++i)
        FindAndIncludeCorners(static_cast<int64_t>(i), distance, reference);
}

void NListOfPoint5D::FillCornerPoints(const NCornerStruct& corner, double distance)
{
    // Half the sweep in degrees, rounded: arc points about one degree apart.
    const long n = static_cast<long>(std::fabs(corner.mSweep * 180.0 / kPi) * 0.5 + 0.5);
    // A sweep of 90 degrees gives n = 45 and a step of one degree. The first loop adds degrees 1
    // to 44, the corner point takes the middle and the second loop adds 46 to 89, 89 points in
    // all; the two ends are left out. With n at 0 or 1 only the corner point is added.
    const double step = n > 0 ? corner.mSweep / (2.0 * static_cast<double>(n)) : 0.0;
    const double cx = corner.mCentre.GetX();
    const double cy = corner.mCentre.GetY();
    auto arcPoint = [&](double alpha) {
        NPoint5D p = corner.mCentre;
        p.SetXY(cx + distance * std::cos(alpha), cy + distance * std::sin(alpha));
        p.SetBaseXY(cx, cy);
        p.SetCorner(true);
        mTransformedPoints.push_back(p);
    };
    for (long k = 1; k < n; ++k)
        arcPoint(corner.mStartAngle + static_cast<double>(k) * step);
    NPoint5D middle = corner.mCornerPoint;
    middle.SetBaseXY(cx, cy);
    middle.SetCorner(true);
    mTransformedPoints.push_back(middle);
    for (long j = 1; j < n; ++j)
        arcPoint(corner.mStartAngle + corner.mSweep - static_cast<double>(n - j) * step);
}

void NListOfPoint5D::FindAndRemoveCollateralDamage(int64_t index, double distance, const NListOfPoint5D& reference)
{
    FindAndRemoveCollateralDamage(index, distance, reference.mPoints);
}

void NListOfPoint5D::FindAndRemoveCollateralDamage(int64_t index, double distance,
                                                   const std::vector<NPoint5D>& reference)
{
    const NPoint5D& p = mPoints[ModIndex(index)];
    double r = std::fabs(distance);
    // A distance within the tolerance makes no test, and the point is kept.
    if (r > kDamageTolerance) {
        r -= kDamageTolerance;
        const double px = p.GetX();
        const double py = p.GetY();
        for (const NPoint5D& q : reference)
            if (Inside(px, py, q.GetX(), q.GetY(), r))
                return;
    }
    mTransformedPoints.push_back(p);
}

NListOfPoint5D::NDamageReference::NDamageReference(const std::vector<NPoint5D>& reference)
{
    mEntries.reserve(reference.size());
    for (const NPoint5D& q : reference) {
        const double x = q.GetX();
        const double y = q.GetY();
        // Inside refuses such points anyway, and a NaN would break the ordering that std::sort
        // relies on.
        if (std::isfinite(x) && std::isfinite(y))
            mEntries.push_back({x, y});
    }
    std::sort(mEntries.begin(), mEntries.end(), [](const Entry& a, const Entry& b) { return a.x < b.x; });
    // Neighbours in x make a strip; within it the points are put in y order.
    constexpr size_t kStripPoints = 32;
    mStrips.reserve(mEntries.size() / kStripPoints + 1);
    for (size_t begin = 0; begin < mEntries.size(); begin += kStripPoints) {
        const size_t end = std::min(begin + kStripPoints, mEntries.size());
        // The x range must be read before the sort by y, which destroys the x order within the
        // strip. 70 points give strips of 32, 32 and 6.
        mStrips.push_back({mEntries[begin].x, mEntries[end - 1].x, begin, end});
        std::sort(mEntries.begin() + static_cast<std::ptrdiff_t>(begin),
                  mEntries.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const Entry& a, const Entry& b) { return a.y < b.y; });
    }
}

void NListOfPoint5D::FindAndRemoveCollateralDamage(int64_t index, double distance, const NDamageReference& reference)
{
    const NPoint5D& p = mPoints[ModIndex(index)];
    double r = std::fabs(distance);
    if (r > kDamageTolerance) {
        r -= kDamageTolerance;
        const double px = p.GetX();
        const double py = p.GetY();
        // The test refuses every point r or more away in x or in y; the
        // window is wider than that by far more than the rounding of the
        // differences, so it only skips points the test would refuse. (A
        // position that is not finite meets no window and is kept, as the
        // test keeps it.)
        const double reachX = r + 1e-9 * (1.0 + r + std::fabs(px));
        const double reachY = r + 1e-9 * (1.0 + r + std::fabs(py));
        const double fromX = px - reachX;
        const double toX = px + reachX;
        const double fromY = py - reachY;
        const double toY = py + reachY;
        const auto& entries = reference.mEntries;
        for (const NDamageReference::Strip& strip : reference.mStrips) {
            // Passes over strips whose x range misses the window. Within a strip x is not tested
            // until Inside does so.
            if (!(strip.maxX >= fromX && strip.minX <= toX))
                continue;
            const auto first = entries.begin() + static_cast<std::ptrdiff_t>(strip.begin);
            const auto last = entries.begin() + static_cast<std::ptrdiff_t>(strip.end);
            // Relies on the y order made by the constructor: the scan starts at the first point in
            // the window and stops at the first one above it. The outcome must stay the same as in
            // the overload that tries every reference point.
            auto q = std::lower_bound(first, last, fromY,
                                      [](const NDamageReference::Entry& e, double y) { return e.y < y; });
            for (; q != last && q->y <= toY; ++q)
                if (Inside(px, py, q->x, q->y, r))
                    return;
        }
    }
    mTransformedPoints.push_back(p);
}

void NListOfPoint5D::FindAndRemoveCollateralDamageLoop(double distance, const NListOfPoint5D& reference)
{
    // Sorted once for the whole loop. The reference must be another path: against its own points,
    // each finite point is at distance zero from itself and would be dropped once the distance
    // exceeds the tolerance.
    const NDamageReference prepared(reference.mPoints);
    for (size_t i = 0; i < mPoints.size(); ++i)
        FindAndRemoveCollateralDamage(static_cast<int64_t>(i), distance, prepared);
}

void NListOfPoint5D::FindFinalCutPoint(int64_t index, double distance)
{
    const size_t i = ModIndex(index);
    const NPoint5D& p = mPoints[i];
    if (distance > 0.0) {
        double b = 0.0;
        FindAngles(index, mPoints, &b, nullptr);
        // Centre of a circle with the distance as radius that touches the path at this point. If
        // another path point lies inside it, this one is dropped. From (0,0) with bisector pi and
        // distance 10 the centre is (-10,0); a point at (-5,3) is 5.83 away, so (0,0) goes.
        const double cx = p.GetX() + distance * std::cos(b);
        const double cy = p.GetY() + distance * std::sin(b);
        // The point itself is left out because it lies on the circle, where rounding could put it
        // inside.
        for (size_t j = 0; j < mPoints.size(); ++j)
            if (j != i && Inside(cx, cy, mPoints[j].GetX(), mPoints[j].GetY(), distance))
                return;
    }
    mTransformedPoints.push_back(p);
}

void NListOfPoint5D::FindFinalCutPointLoop(double distance)
{
    // Every point is tested against the full input, so dropping one does not change the answer for
    // another; the work grows with the square of the number of points.
    for (size_t i = 0; i < mPoints.size(); ++i)
        FindFinalCutPoint(static_cast<int64_t>(i), distance);
}

// ----------------------------------------------------------- smoothing

namespace {
int64_t Signed(uint32_t index)
{
    // Neighbour indices are formed in unsigned arithmetic, so 0 - 1 arrives as 4294967295. Read as
    // signed it is -1, which ModIndex wraps to the last point; unsigned, it would land on index 5
    // of 10.
    return static_cast<int32_t>(index);
}
} // namespace

bool NListOfPoint5D::ShouldSmooth(uint32_t index, uint32_t valueIndex) const
{
    // Looks only at mPoints, which smoothing does not change, so the answer for a point is the
    // same in every pass.
    if (mPoints[ModIndex(Signed(index))].IsCorner())
        return false;
    return !(valueIndex == 0 && IsFlat(Signed(index)));
}

bool NListOfPoint5D::FoundInSmoothingMap(uint32_t pass, uint32_t index, double* value) const
{
    // Held for the look-up alone. Keeping the guard during the recursion would make the next level
    // wait for its own caller.
    NUtils::NSemaphoreGuard guard(*mMapSemaphore);
    const auto found = mSmoothingMap.find({pass, index});
    if (found == mSmoothingMap.end())
        return false;
    if (value)
        *value = found->second;
    return true;
}

void NListOfPoint5D::StoreInSmoothingMap(uint32_t pass, uint32_t index, double value)
{
    NUtils::NSemaphoreGuard guard(*mMapSemaphore);
    mSmoothingMap[{pass, index}] = value;
}

void NListOfPoint5D::StartSmoothingRun(int type, uint32_t valueIndex)
{
    NUtils::NSemaphoreGuard guard(*mMapSemaphore);
    // The map's key holds only pass and index, so values from other points, another filter or
    // another value index must go before a run.
    mSmoothingMap.clear();
    mMemoType = type;
    mMemoValueIndex = valueIndex;
}

void NListOfPoint5D::BindMemo(int type, uint32_t valueIndex)
{
    NUtils::NSemaphoreGuard guard(*mMapSemaphore);
    // Runs at every level of the recursion, so it must leave the memo alone while filter and value
    // index stay the same.
    if (mMemoType == type && mMemoValueIndex == valueIndex)
        return;
    mSmoothingMap.clear();
    mMemoType = type;
    mMemoValueIndex = valueIndex;
}

double NListOfPoint5D::RecursiveWeightedAvg(uint32_t index, uint32_t passes, uint32_t valueIndex)
{
    if (passes == 0) // no pass: the point keeps its own value
        return mPoints[ModIndex(Signed(index))].GetValue(valueIndex);
    BindMemo(WEIGHTED_AVERAGE, valueIndex);
    double result = 0.0;
    // Passes are stored from zero. The memo keeps the work small: five passes for one point need 1
    // + 3 + 5 + 7 + 9 = 25 values instead of 243 readings at the lowest level.
    if (FoundInSmoothingMap(passes - 1, index, &result))
        return result;
    double in[3];
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t at = index + k - 1;
        in[k] = passes - 1 > 0 ? RecursiveWeightedAvg(at, passes - 1, valueIndex)
                               : mPoints[ModIndex(Signed(at))].GetValue(valueIndex);
    }
    // A point that is not smoothed takes its own value from the pass before, and so keeps its
    // original value through all passes while still feeding its neighbours.
    result = ShouldSmooth(index, valueIndex) ? NFilter::WeightedAvg(in[0], in[1], in[2]) : in[1];
    StoreInSmoothingMap(passes - 1, index, result);
    return result;
}

double NListOfPoint5D::RecursiveSavitzkyGolay(uint32_t index, uint32_t passes, uint32_t valueIndex)
{
    if (passes == 0) // no pass: the point keeps its own value
        return mPoints[ModIndex(Signed(index))].GetValue(valueIndex);
    BindMemo(SAVITZKY_GOLAY, valueIndex);
    double result = 0.0;
    if (FoundInSmoothingMap(passes - 1, index, &result))
        return result;
    double in[9];
    for (uint32_t k = 0; k < 9; ++k) {
        // Four neighbours on each side, with the point itself at in[4]. Each further pass widens
        // the reach by four points either way.
        const uint32_t at = index + k - 4;
        in[k] = passes - 1 > 0 ? RecursiveSavitzkyGolay(at, passes - 1, valueIndex)
                               : mPoints[ModIndex(Signed(at))].GetValue(valueIndex);
    }
    result = ShouldSmooth(index, valueIndex)
                 ? NFilter::SavitzkyGolay(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], in[8])
                 : in[4];
    StoreInSmoothingMap(passes - 1, index, result);
    return result;
}

void NListOfPoint5D::SmoothPoint(uint32_t index, uint32_t passes, int type, uint32_t valueIndex)
{
    AllocateSpace();
    const size_t i = ModIndex(Signed(index));
    // Starts from the input point and changes one value. To smooth a second value as well, make
    // the results the input first (CopyTransformedPoints); otherwise the second run overwrites the
    // first. No passes or an unknown type gives a plain copy.
    NPoint5D copy = mPoints[i];
    if (passes > 0) {
        if (type == WEIGHTED_AVERAGE)
            copy.SetValue(valueIndex, RecursiveWeightedAvg(index, passes, valueIndex));
        else if (type == SAVITZKY_GOLAY)
            copy.SetValue(valueIndex, RecursiveSavitzkyGolay(index, passes, valueIndex));
    }
    mTransformedPoints[i] = copy;
}

void NListOfPoint5D::Smooth(uint32_t index, uint32_t passes, int type, uint32_t valueIndex)
{
    StartSmoothingRun(type, valueIndex);
    SmoothPoint(index, passes, type, valueIndex);
}

void NListOfPoint5D::SmoothLoop(uint32_t passes, int type, uint32_t valueIndex)
{
    // Emptied once before the loop, not per point, because neighbouring points share most of their
    // intermediate values.
    StartSmoothingRun(type, valueIndex);
    for (size_t i = 0; i < mPoints.size(); ++i)
        SmoothPoint(static_cast<uint32_t>(i), passes, type, valueIndex);
}
