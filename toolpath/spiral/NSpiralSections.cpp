// The points of the four spiral sections, the angular look-ups they stand
// on, and the contact points that end every spiral run.

#include "toolpath/spiral/NSpiralToolPath.h"

#include "edgeprofile/NLensProfile.h"
#include "nutils/geometry/NInterpolate.h"
#include "nutils/geometry/NMath.h"
#include "toolpath/phase/NNormalPriorityWorker.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <typeinfo>

namespace {
using NPathMath::kPi;

double Delta(double a, double b)
{
    return NAngle::AngleDelta(a, b);
}
} // namespace

// ---- Angular look-ups

void NSpiralToolPath::AngleDeltaEx(double a, double b, double& sum)
{
    NUtils::NInterpolate::AngleDeltaEx(a, b, sum);
}

bool NSpiralToolPath::InterpolateEx(double x, double& value, double a, double b, double valueA, double valueB) const
{
    return NUtils::NInterpolate::InterpolateEx(x, value, a, b, valueA, valueB);
}

// ---- Buckets of the start and final paths

void NSpiralToolPath::BeginLookups()
{
    // Dropping first means nothing built for an earlier run can be read by the new one.
    DropLookups();
    mLookupsLive = true;
}

// Const because const look-ups fill these caches. With the data pointer null and the size zero,
// the next feed ratio query sees a mismatch and rebuilds its look-up.
void NSpiralToolPath::DropLookups() const
{
    mBuckets.Drop();
    mSpeedRatioLookup.Clear();
    mSpeedRatioData = nullptr;
    mSpeedRatioSize = 0;
}

void NSpiralToolPath::EndLookups()
{
    mLookupsLive = false;
    mRunList = nullptr;
    DropLookups();
}

// A null return is not an error: it tells the caller to walk the segments itself, so each look-up
// here has both an indexed and a plain form that must agree.
const NSpiralAngleIndex* NSpiralToolPath::AngleIndexFor(const std::vector<NPoint5D>& points, bool base) const
{
    // The scoped list is recognised by address, not by content, and its index serves the point
    // angles only. This test comes first, so it also works while the run look-ups are not live.
    if (&points == mScopedList && !base && mUseBuckets)
        return &mScopedIndex;
    if (!mLookupsLive || !mUseBuckets || mStartStep == nullptr || mFinalStep == nullptr)
        return nullptr;
    return mBuckets.ForRunList(points, FinalPath(), StartShape(), mRunList, base);
}


// ---- Angular look-ups

double NSpiralToolPath::Interpolate(const std::vector<NPoint5D>& points, const NAngle& angle,
                                    unsigned* startIndex) const
{
    const size_t m = points.size();
    double result = NOT_FOUND;
    if (m == 0)
        return result;
    // The walk includes s1, so without a start index it tests segment 0 again after the closing
    // segment. With a start index it runs up to 2m: for m = 4 and a start of 3 it visits segments
    // 3, 0, 1, 2, 3, 0, which covers the whole outline from any start below m.
    size_t s0 = 0;
    size_t s1 = m;
    // NO_START_INDEX searches from segment 0 but still receives the hit, so a caller can begin
    // with it and then pass the same variable on to continue from the last segment found.
    if (startIndex != nullptr && *startIndex != NO_START_INDEX) {
        s0 = *startIndex;
        s1 = 2 * m;
    }
    const double x = angle.GetRadians();
    // A start index of m or more is left to the walk, which wraps it by modulo.
    const NSpiralAngleIndex* index = s0 < m ? AngleIndexFor(points, false) : nullptr;
    if (index != nullptr) {
        // The test lambda writes the radius into result as a side effect, so the search has to
        // stop at the first segment that accepts the angle; a later hit would overwrite it.
        const long s = FirstHit(index->Candidates(x), s0, [&](size_t k) {
            const NPoint5D& p = points[k];
            const NPoint5D& q = points[(k + 1) % m];
            return InterpolateEx(x, result, p.GetAngle().GetRadians(), q.GetAngle().GetRadians(), p.GetRadius(),
                                 q.GetRadius());
        });
        if (s >= 0 && startIndex != nullptr)
            *startIndex = static_cast<unsigned>(s);
        return result;
    }
    for (size_t s = s0; s <= s1; ++s) {
        const NPoint5D& p = points[s % m];
        const NPoint5D& q = points[(s + 1) % m];
        if (InterpolateEx(x, result, p.GetAngle().GetRadians(), q.GetAngle().GetRadians(), p.GetRadius(),
                          q.GetRadius())) {
            if (startIndex != nullptr)
                *startIndex = static_cast<unsigned>(s % m);
            break;
        }
    }
    return result;
}

double NSpiralToolPath::InterpolateBase(const std::vector<NPoint5D>& points, const NAngle& angle,
                                        unsigned* startIndex) const
{
    // Same search as Interpolate, but over base angles and base radii, with the index built for
    // base angles. A segment index found here need not suit Interpolate, because a point's two
    // angles can differ.
    const size_t m = points.size();
    double result = NOT_FOUND;
    if (m == 0)
        return result;
    size_t s0 = 0;
    size_t s1 = m;
    if (startIndex != nullptr && *startIndex != NO_START_INDEX) {
        s0 = *startIndex;
        s1 = 2 * m;
    }
    const double x = angle.GetRadians();
    const NSpiralAngleIndex* index = s0 < m ? AngleIndexFor(points, true) : nullptr;
    if (index != nullptr) {
        const long s = FirstHit(index->Candidates(x), s0, [&](size_t k) {
            const NPoint5D& p = points[k];
            const NPoint5D& q = points[(k + 1) % m];
            return InterpolateEx(x, result, p.GetBaseAngle().GetRadians(), q.GetBaseAngle().GetRadians(),
                                 p.GetBaseRadius(), q.GetBaseRadius());
        });
        if (s >= 0 && startIndex != nullptr)
            *startIndex = static_cast<unsigned>(s);
        return result;
    }
    for (size_t s = s0; s <= s1; ++s) {
        const NPoint5D& p = points[s % m];
        const NPoint5D& q = points[(s + 1) % m];
        if (InterpolateEx(x, result, p.GetBaseAngle().GetRadians(), q.GetBaseAngle().GetRadians(),
                          p.GetBaseRadius(), q.GetBaseRadius())) {
            if (startIndex != nullptr)
                *startIndex = static_cast<unsigned>(s % m);
            break;
        }
    }
    return result;
}

double NSpiralToolPath::InterpolateMaxR(const std::vector<NPoint5D>& points, double angle, double& baseRadius,
                                        double& baseAngle) const
{
    // A miss returns 0.0 here, not NOT_FOUND, and leaves baseRadius and baseAngle as the caller
    // set them. On equal radii the segment visited first stays.
    double best = 0.0;
    const size_t m = points.size();
    // Each segment that holds the angle with a larger radius takes over; the
    // walk's repeat of segment 0 at its end never does.
    const auto visit = [&](size_t s) {
        const NPoint5D& p = points[s % m];
        const NPoint5D& q = points[(s + 1) % m];
        const double a = p.GetAngle().GetRadians();
        const double b = q.GetAngle().GetRadians();
        double r = 0.0;
        if (!InterpolateEx(angle, r, a, b, p.GetRadius(), q.GetRadius()) || r <= best)
            return;
        best = r;
        const double pa = p.GetBaseAngle().GetRadians();
        const double qa = q.GetBaseAngle().GetRadians();
        // The base angle is carried along the segment in step with the point angle: the base angle
        // difference is interpolated from 0 and added to pa. Interpolating the difference rather
        // than the two angles avoids a jump where they straddle the full turn. The sum is not
        // wrapped back into one turn.
        double along = 0.0;
        InterpolateEx(angle, along, a, b, 0.0, Delta(pa, qa));
        baseAngle = pa + along;
        InterpolateEx(baseAngle, baseRadius, pa, qa, p.GetBaseRadius(), q.GetBaseRadius());
    };
    if (const NSpiralAngleIndex* index = m > 0 ? AngleIndexFor(points, false) : nullptr) {
        for (uint32_t s : index->Candidates(angle))
            visit(s);
        return best;
    }
    for (size_t s = 0; m > 0 && s <= m; ++s)
        visit(s);
    return best;
}

// Returns the index of the point that ends the matching step, whereas GetPointIndex returns the
// one that starts it. The closing step from the last point to the first is not tested, so an angle
// there gives the last index, as does any other miss. An empty list gives 0.
unsigned NSpiralToolPath::FindStartIndex(const std::vector<NPoint5D>& points, double angle)
{
    if (points.empty())
        return 0;
    double prev = points[0].GetAngle().GetRadians();
    for (size_t index = 1; index < points.size(); ++index) {
        const double cur = points[index].GetAngle().GetRadians();
        const double step = Delta(cur, prev);
        if (step >= Delta(angle, cur) && step >= Delta(angle, prev))
            return static_cast<unsigned>(index);
        prev = cur;
    }
    return static_cast<unsigned>(points.size() - 1);
}

// Finds the first segment that holds the angle and returns the index of its starting point, or
// NO_INDEX. The walk's extra step at s = m only repeats segment 0, which has already failed by
// then.
unsigned NSpiralToolPath::GetPointIndex(const std::vector<NPoint5D>& points, double angle) const
{
    const size_t m = points.size();
    if (const NSpiralAngleIndex* index = m > 0 ? AngleIndexFor(points, false) : nullptr) {
        const long s = FirstHit(index->Candidates(angle), 0, [&](size_t k) {
            const NPoint5D& p = points[k];
            const NPoint5D& q = points[(k + 1) % m];
            double value = 0.0;
            return InterpolateEx(angle, value, p.GetAngle().GetRadians(), q.GetAngle().GetRadians(),
                                 p.GetRadius(), q.GetRadius());
        });
        return s >= 0 ? static_cast<unsigned>(s) : NO_INDEX;
    }
    for (size_t s = 0; m > 0 && s <= m; ++s) {
        const NPoint5D& p = points[s % m];
        const NPoint5D& q = points[(s + 1) % m];
        double value = 0.0;
        if (InterpolateEx(angle, value, p.GetAngle().GetRadians(), q.GetAngle().GetRadians(), p.GetRadius(),
                          q.GetRadius()))
            return static_cast<unsigned>(s);
    }
    return NO_INDEX;
}

// The result lies in 0 to 360 with both ends included: 360 stays 360 and 720 becomes 360, while
// -90 becomes 270 and -1000 goes through -280 to 80. Infinite and NaN values are left as they are.
void NSpiralToolPath::NormalizeAngle0To360(double& degrees)
{
    if (!std::isfinite(degrees))
        return;
    // Whole turns first, so a huge value does not cost a loop per turn.
    if (degrees < -720.0 || degrees > 720.0)
        degrees = std::fmod(degrees, 360.0);
    while (degrees < 0.0)
        degrees += 360.0;
    while (degrees > 360.0)
        degrees -= 360.0;
}

// Moves a point outwards along its ray: fraction 1 puts it on the start outline, 0 leaves it on
// the final path. The base point gets the same shift, so its offset from the point is kept. At
// angle 0 with radius 30, base x 29, start radius 35 and fraction 0.4, the shift is 2, giving x =
// 32 and base x = 31. The final point is set to the unshifted base point, even when nothing moves.
void NSpiralToolPath::OffsetPoint(const std::vector<NPoint5D>& startShape, NPoint5D p, double fraction,
                                  NPoint5D& out) const
{
    const double rs = Interpolate(startShape, p.GetAngle(), nullptr);
    out = p;
    out.SetFinalXY(p.GetBaseX(), p.GetBaseY());
    // Without a start-outline segment on P's ray there is no stock to move
    // towards: the point stays on the final path.
    if (rs == NOT_FOUND || !(rs > p.GetRadius()))
        return;
    const double a = p.GetAngle().GetRadians();
    const double dx = (std::cos(a) * rs - p.GetX()) * fraction;
    const double dy = (std::sin(a) * rs - p.GetY()) * fraction;
    out.SetBaseXY(p.GetBaseX() + dx, p.GetBaseY() + dy);
    out.SetXY(p.GetX() + dx, p.GetY() + dy);
}

double NSpiralToolPath::GetSpeedRatioForCurrentPoint(const NAngle& angle) const
{
    if (mSpeedRatios.empty())
        return 1.0;
    const std::pair<NAngle, double>* nearest = nullptr;
    double best = 0.0;
    // The first entry at the least distance: during a run only the entries
    // about the angle can be it.
    if (mLookupsLive && mUseBuckets) {
        // The angle look-up is rebuilt when the list's storage or size changes. Angles edited in
        // place change neither, so they are picked up only after the look-ups are dropped; the
        // ratios themselves are read from the list each time.
        if (mSpeedRatioData != mSpeedRatios.data() || mSpeedRatioSize != mSpeedRatios.size()) {
            std::vector<double> angles;
            angles.reserve(mSpeedRatios.size());
            for (const auto& entry : mSpeedRatios)
                angles.push_back(entry.first.GetRadians());
            mSpeedRatioLookup.Build(angles);
            mSpeedRatioData = mSpeedRatios.data();
            mSpeedRatioSize = mSpeedRatios.size();
        }
        if (mSpeedRatioLookup.IsUsable() && std::isfinite(angle.GetRadians())) {
            mSpeedRatioLookup.Near(angle.GetRadians(), mNearScratch);
            uint32_t first = 0;
            for (uint32_t k : mNearScratch) {
                const double d = mSpeedRatios[k].first.GetSmallDelta(angle).GetDegrees();
                // Ties go to the lowest list index whatever order the candidates come in, which
                // matches the strict comparison of the full scan below.
                if (nearest == nullptr || d < best || (d == best && k < first)) {
                    nearest = &mSpeedRatios[k];
                    best = d;
                    first = k;
                }
            }
        }
    }
    // The full scan also serves as a fallback when the look-up is unusable, the angle is not
    // finite or no candidate came back. The list is not empty here, so nearest is set once it
    // ends.
    if (nearest == nullptr) {
        for (const auto& entry : mSpeedRatios) {
            const double d = entry.first.GetSmallDelta(angle).GetDegrees();
            if (nearest == nullptr || d < best) {
                nearest = &entry;
                best = d;
            }
        }
    }
    const double r = nearest->second;
    // Positive ratios slow the feed and negative ones raise it: 1 gives about 0.33, 0 gives 1 and
    // -1 gives about 1.33. SpiralFeedRate then caps the result at the start speed.
    return r >= 0.0 ? 1.0 - r * 0.6666666666666666 : 1.0 - r * 0.3333333333333333;
}

double NSpiralToolPath::SpiralFeedRate(const NAngle& angle) const
{
    const double start = mParameters->GetStartSpeed();
    // The floor of 0.5 is applied before the cap, so the start speed wins when it is lower: with a
    // start speed of 0.3, the value is raised to 0.5 and then cut to 0.3. With 6 and a ratio of 1,
    // the feed is 2.
    double v = GetSpeedRatioForCurrentPoint(angle) * start;
    if (v < 0.5)
        v = 0.5;
    if (v > start)
        v = start;
    return v;
}

// ---- Sections

bool NSpiralToolPath::RunOn(int task)
{
    // A false return means that no point was added for this task. This check also keeps the
    // division below from dividing by zero.
    if (mRunOnTasks == 0)
        return false;
    // The distance from the start outline shrinks evenly: with a start distance of 4 and 4 tasks,
    // tasks 0 to 3 give 4, 3, 2 and 1. Zero is not reached within the section.
    const double d =
        mParameters->GetStartDistance() * (1.0 - static_cast<double>(task) / static_cast<double>(mRunOnTasks));
    const NPoint5D p = CurrentPoint();
    const double start = Interpolate(StartShape(), p.GetAngle(), nullptr);
    const double startBase = InterpolateBase(StartShape(), p.GetBaseAngle(), nullptr);
    // No start outline at this angle: nothing to approach from, no point.
    if (start == NOT_FOUND || startBase == NOT_FOUND)
        return false;
    const double r = start + d;
    // Where the final path already lies outside the approach radius, a point there would cut
    // inside it, so none is made.
    if (p.GetRadius() > r)
        return false;
    NPoint5D out;
    out.SetRA(r, p.GetAngle());
    out.SetBaseRA(startBase + d, p.GetBaseAngle());
    out.SetFinalXY(p.GetBaseX(), p.GetBaseY());
    out.SetZ(p.GetZ());
    out.SetTilt(p.GetTilt());
    out.SetShapeIndex(p.GetShapeIndex());
    out.SetFeedRate(mParameters->GetStartSpeed());
    mListOfPoints->AddPoint(&out);
    return true;
}

void NSpiralToolPath::SpiralIn(int task)
{
    if (mSpiralTasks == 0)
        return;
    // Tasks count through the whole run, so k is the position within this section. The points are
    // worked out ahead once, at its first task.
    const int k = task - mRunOnTasks;
    if (k == 0)
        WorkOutSpiralAhead();
    const size_t n = FinalPath().size();
    // A prepared point is used only if the point index has moved on by exactly one per task since
    // the section began. Otherwise the point is computed for the index as it now stands.
    if (k >= 0 && static_cast<size_t>(k) < mSpiralAhead.size() &&
        static_cast<size_t>(mPointIndex) % n == (static_cast<size_t>(mSpiralAheadFrom) + static_cast<size_t>(k)) % n) {
        mListOfPoints->AddPoint(&mSpiralAhead[static_cast<size_t>(k)]);
        // Swapping with an empty vector gives the memory back after the last point; clear() would
        // keep the capacity.
        if (static_cast<size_t>(k) + 1 == mSpiralAhead.size())
            std::vector<NPoint5D>().swap(mSpiralAhead);
        return;
    }
    const NPoint5D out = SpiralInPoint(k, static_cast<size_t>(mPointIndex) % n);
    mListOfPoints->AddPoint(&out);
}

NPoint5D NSpiralToolPath::SpiralInPoint(int k, size_t index) const
{
    // The fraction of stock still left falls from 1 at k = 0: with 200 tasks, k = 50 gives 0.75
    // and k = 199 gives 0.005. The exact final path, fraction 0, is left to FinalShape.
    const double f = 1.0 - static_cast<double>(k) / static_cast<double>(mSpiralTasks);
    const NPoint5D& current = FinalPath()[index];
    const NAngle a = current.GetAngle();
    double maxBaseRadius = current.GetBaseRadius();
    double b = current.GetBaseAngle().GetRadians();
    // Where the final path crosses this ray more than once, the outermost crossing is taken rather
    // than the current point. The base radius and angle passed in start as the point's own, so
    // they still hold usable values on a miss.
    const double radius = InterpolateMaxR(FinalPath(), a.GetRadians(), maxBaseRadius, b);
    NPoint5D q;
    if (radius > 0.0) {
        double baseRadius = InterpolateBase(FinalPath(), NAngle(b, NAngle::RADIANS), nullptr);
        if (baseRadius == NOT_FOUND)
            baseRadius = maxBaseRadius;
        q.SetRA(radius, a);
        q.SetBaseRA(baseRadius, NAngle(b, NAngle::RADIANS));
    } else {
        // The final path has no segment at its own point's angle (a single
        // repeated angle): the point itself is the outermost crossing.
        q.SetRA(current.GetRadius(), a);
        q.SetBaseRA(current.GetBaseRadius(), current.GetBaseAngle());
    }
    q.SetZ(current.GetZ());
    q.SetTilt(current.GetTilt());
    q.SetShapeIndex(current.GetShapeIndex());
    NPoint5D out;
    OffsetPoint(StartShape(), q, f, out);
    out.SetFeedRate(SpiralFeedRate(NAngle(b, NAngle::RADIANS)));
    return out;
}

void NSpiralToolPath::WorkOutSpiralAhead()
{
    // The old points go before any early return, so SpiralIn finds an empty list and computes each
    // point itself whenever preparing ahead is ruled out.
    std::vector<NPoint5D>().swap(mSpiralAhead);
    mSpiralAheadFrom = -1;
    // Only the standard spiral's own points (a derived spiral may compute
    // them otherwise), without the per-angle feed ratios (whose look-up
    // keeps a scratch list), and only for a section long enough to share.
    if (typeid(*this) != typeid(NSpiralToolPath) || !mSpeedRatios.empty() || mSpiralTasks < kSharedSpiralTasks ||
        FinalPath().empty())
        return;
    // The look-ups the points read are built here, before two threads read them.
    AngleIndexFor(FinalPath(), false);
    AngleIndexFor(FinalPath(), true);
    // These three calls match the look-ups made by InterpolateMaxR, InterpolateBase and
    // OffsetPoint within SpiralInPoint; their results are ignored because only the building
    // matters. A further look-up added there must be built here too, or threads would fill the
    // shared cache at the same time.
    AngleIndexFor(StartShape(), false);
    const size_t n = FinalPath().size();
    const size_t from = static_cast<size_t>(mPointIndex) % n;
    std::vector<NPoint5D> points(static_cast<size_t>(mSpiralTasks));
    // Each piece writes only its own slots of a vector that is already full size, so no lock is
    // needed. The move below relies on all pieces being finished when Share returns.
    NNormalPriorityWorker::Share(points.size(), kSpiralPiece, [&](size_t first, size_t end) {
        for (size_t k = first; k < end; ++k)
            points[k] = SpiralInPoint(static_cast<int>(k), (from + k) % n);
    });
    mSpiralAhead = std::move(points);
    mSpiralAheadFrom = static_cast<int32_t>(from);
}

void NSpiralToolPath::FinalShape(int)
{
    // With fraction 0 the shift is zero, and OffsetPoint only serves to copy the point and set its
    // final position from the base. Unlike the spiral, this takes the current point itself, not
    // the outermost crossing on its ray.
    NPoint5D out;
    OffsetPoint(StartShape(), CurrentPoint(), 0.0, out);
    out.SetFeedRate(SpiralFeedRate(out.GetBaseAngle()));
    mListOfPoints->AddPoint(&out);
}

void NSpiralToolPath::LiftOff(int task)
{
    if (mLiftOffTasks == 0)
        return;
    // Counts from the end of the run: with 100 tasks in all and 5 for lift-off, task 95 gives k =
    // 0 and task 97 gives k = 2, so d is two fifths of the end distance. The minimum keeps d from
    // passing that distance.
    const double k = static_cast<double>(task) + mLiftOffTasks - static_cast<double>(GetNumberOfTask());
    const double end = mParameters->GetEndDistance();
    const double d = std::min(end * k / mLiftOffTasks, end);
    NPoint5D out = CurrentPoint();
    out.SetRadius(out.GetRadius() + d);
    // The final position must be taken before the base radius is raised on the next line,
    // otherwise it would lift off along with the tool.
    out.SetFinalRA(out.GetBaseRadius(), out.GetBaseAngle());
    out.SetBaseRA(out.GetBaseRadius() + d, out.GetBaseAngle());
    out.SetFeedRate(mParameters->GetEndSpeed());
    mListOfPoints->AddPoint(&out);
}

// ---- Values along a segment

double NSpiralToolPath::InterpolateValue(double x, double x0, double x1, double y0, double y1)
{
    // A segment of no length yields its first value instead of dividing by zero. Values of x
    // outside the segment are extrapolated, not clamped.
    if (x1 == x0)
        return y0;
    return (x - x0) * (y1 - y0) / (x1 - x0) + y0;
}

// The position is the straight distance of r from a, without a sign, so r is expected to lie on
// the segment. If a and b coincide, the result is a's Z.
double NSpiralToolPath::GetInterpolatedZValue(const NPoint5D& a, const NPoint5D& b, const NPoint5D& r)
{
    const double along = std::hypot(r.GetX() - a.GetX(), r.GetY() - a.GetY());
    const double length = std::hypot(b.GetX() - a.GetX(), b.GetY() - a.GetY());
    return InterpolateValue(along, 0.0, length, a.GetZ(), b.GetZ());
}

double NSpiralToolPath::GetInterpolatedShapeIndex(const NPoint5D& a, const NPoint5D& b, const NPoint5D& r)
{
    const double along = std::hypot(r.GetX() - a.GetX(), r.GetY() - a.GetY());
    const double length = std::hypot(b.GetX() - a.GetX(), b.GetY() - a.GetY());
    const double ia = a.GetShapeIndex();
    // A lower index at b is taken as the wrap from the last outline point to the first, so b
    // counts as one past a. From 359 to 0, the midpoint gives 359.5 rather than 179.5; the result
    // can therefore lie beyond the last index.
    const double ib = ia > b.GetShapeIndex() ? ia + 1.0 : b.GetShapeIndex();
    return InterpolateValue(along, 0.0, length, ia, ib);
}

// ---- Contact points

void NSpiralToolPath::FindAngles(unsigned index, const std::vector<NPoint5D>& points, double* direction,
                                 double* opening)
{
    const size_t m = points.size();
    if (m == 0)
        return;
    // Adding m before subtracting keeps the unsigned index from wrapping below zero, so index 0
    // takes the last point as its predecessor.
    const NPoint5D& prev = points[(m + index - 1) % m];
    const NPoint5D& cur = points[(m + index) % m];
    const NPoint5D& next = points[(m + index + 1) % m];
    const double e = NUtils::NMath::Atan2(prev.GetY() - cur.GetY(), prev.GetX() - cur.GetX());
    const double g = NUtils::NMath::Atan2(next.GetY() - cur.GetY(), next.GetX() - cur.GetX());
    double dir = 0.0;
    double open = 0.0;
    // The opening is swept from the previous neighbour's direction to the next one's with growing
    // angle, and dir is its middle. For e = π/2 and g = 3π/2 this gives dir = π; swapped, the
    // sweep passes the full turn and gives dir = 0, with an opening of π both times. On a
    // counterclockwise convex outline dir points outwards; reversing the point order flips it.
    if (e < g) {
        dir = e + (g - e) / 2.0;
        open = g - e;
    } else {
        dir = (e + g) / 2.0 - kPi;
        open = 2.0 * kPi - e + g;
    }
    if (direction != nullptr)
        *direction = dir;
    if (opening != nullptr)
        *opening = open;
}

void NSpiralToolPath::FindToolContactPoint(int index)
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    double w = 0.0;
    FindAngles(static_cast<unsigned>(index), points, &w, nullptr);
    NPoint5D& p = points[static_cast<size_t>(index)];
    const double r = mParameters->GetBladeRadius();
    // The point is the blade centre, and the contact lies one blade radius back against the
    // bisector. With a centre at (30, 0), a direction of 0 and a radius of 10, the contact is (20,
    // 0). Only the base position changes, so neighbours handled later still see the original
    // centres.
    p.SetBaseXY(p.GetX() - r * std::cos(w), p.GetY() - r * std::sin(w));
}

void NSpiralToolPath::FindFinalShapeContactPoint(int index)
{
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    if (profile == nullptr)
        return;
    NPoint5D& p = mListOfPoints->GetPoints()[static_cast<size_t>(index)];
    int type = 4; // rimless
    // Grooving takes precedence, so a bevelled lens in the grooving phase still uses type 2.
    if (mParameters->GetPhaseType() == NSpiralParameters::GROOVING)
        type = 2;
    else if (mParameters->GetBeveledLens())
        type = 1;
    const NEdgeProfile::NLensProfileRefValues ref = profile->GetRefValues(type, p.GetShapeIndex());
    p.SetFinalXY(ref.X(), ref.Y());
}

void NSpiralToolPath::FindContactPoints()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const size_t m = points.size();
    if (m < 2)
        return;
    // The pass reads the final outline point by point and never changes it.
    std::optional<NEdgeProfile::NLensProfile::FixedOutlinesScope> fixedOutlines;
    // The scope is opened only if there is a profile, and it lasts until the function returns,
    // covering the whole loop.
    if (NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile())
        fixedOutlines.emplace(profile);
    // The first and last points are left out because FindAngles would wrap round and take the
    // opposite end of the run as their neighbour. They receive their neighbours' contact points
    // afterwards.
    for (size_t i = 1; i + 1 < m; ++i) {
        FindToolContactPoint(static_cast<int>(i));
        FindFinalShapeContactPoint(static_cast<int>(i));
    }
    const auto copyEnds = [](NPoint5D& to, const NPoint5D& from) {
        to.SetBaseXY(from.GetBaseX(), from.GetBaseY());
        to.SetFinalXY(from.GetFinalX(), from.GetFinalY());
    };
    // With three points both ends copy the middle one. With two the loop does not run, and both
    // end up with the second point's values.
    copyEnds(points[0], points[1]);
    copyEnds(points[m - 1], points[m - 2]);
}

void NSpiralToolPath::AdjustAlongNormal(const std::vector<NPoint5D>& points, unsigned index, double distance)
{
    double w = 0.0;
    FindAngles(index, points, &w, nullptr);
    // FindAngles wraps the index, but at() throws std::out_of_range if it is past the end, so
    // nothing is appended in that case.
    const NPoint5D& p = points.at(index);
    NPoint5D out(p.GetX() + distance * std::cos(w), p.GetY() + distance * std::sin(w));
    out.SetBaseXY(p.GetBaseX() + distance * std::cos(w), p.GetBaseY() + distance * std::sin(w));
    // The final position keeps the unmoved base point, while the point and its base shift
    // together. The feed rate is not carried over from p.
    out.SetFinalXY(p.GetBaseX(), p.GetBaseY());
    out.SetZ(p.GetZ());
    out.SetTilt(p.GetTilt());
    out.SetShapeIndex(p.GetShapeIndex());
    mAdjustedPoints.push_back(out);
}
