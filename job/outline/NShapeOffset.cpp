// Outlines at a distance from an outline, and the repair of outlines that
// cross themselves.

#include "job/outline/NShape.h"
#include "job/outline/NBoxTree.h"
#include "job/outline/NScratchList.h"
#include "job/outline/NShapeErrorKeys.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace NJob {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
constexpr double kIntersectionTolerance = 1e-7;
constexpr double kDuplicateTolerance = 1e-4;
constexpr double kArcStep = NAngle::PI / 90.0;
constexpr double kClosePointLimit = 0.05;

bool Between(double v, double a, double b)
{
    const double lo = std::min(a, b) - kIntersectionTolerance;
    const double hi = std::max(a, b) + kIntersectionTolerance;
    return v >= lo && v <= hi;
}

double SignedAngle(const NVec2& a, const NVec2& b) { return std::atan2(a.Cross(b), a * b); }

double Perimeter(const std::vector<std::unique_ptr<NShapePoint>>& points)
{
    double c = 0.0;
    if (points.empty())
        return c;
    const NShapePoint* prev = points.back().get();
    for (const auto& p : points) {
        c += std::hypot(p->X.GetValue() - prev->X.GetValue(), p->Y.GetValue() - prev->Y.GetValue());
        prev = p.get();
    }
    return c;
}
} // namespace

void NShape::AdjustAlongNormal(double d, bool leaveOutEnds, bool removeOverlaps)
{
    Lock lock(mLock);
    if (d == 0.0)
        return;
    const int n = GetNumPoints();
    const int first = leaveOutEnds ? 1 : 0;
    const int last = leaveOutEnds ? n - 2 : n - 1;
    auto offsetPoint = [&](int i) {
        const NShapePoint& p = *mPoints[static_cast<size_t>(i)];
        const double a = GetNormal(i).GetRadians();
        return NVec2(p.X.GetValue() + d * std::cos(a), p.Y.GetValue() + d * std::sin(a));
    };
    if (removeOverlaps) {
        // The positions as points of an outline hold them (a value outside
        // a point's range reads as its default), without building one.
        const int count = std::max(last - first + 1, 0);
        if (count == 1)
            Throw(ERR_SHAPE_POINT_OUT_OF_RANGE);
        NShapePoint probe("", nullptr);
        NScratchList<NVec2> scratch;
        std::vector<NVec2>& list = *scratch;
        list.reserve(static_cast<size_t>(count));
        for (int i = first; i <= last; ++i) {
            const NVec2 q = offsetPoint(i);
            probe.X.SetValue(q.x);
            probe.Y.SetValue(q.y);
            list.emplace_back(probe.X.GetValue(), probe.Y.GetValue());
        }
        RemoveOverlapsAndSave(list, d);
        return;
    }
    NShape scratch("", nullptr);
    scratch.Reserve(n);
    for (int i = first; i <= last; ++i) {
        const NVec2 q = offsetPoint(i);
        scratch.AddPoint(q.x, q.y, mPoints[static_cast<size_t>(i)]->Z.GetValue());
    }
    *this = scratch;
}

void NShape::CalculateRollCurve(double d)
{
    Lock lock(mLock);
    const int n = GetNumPoints();
    NScratchList<NVec2> pList, normalList, resultList;
    std::vector<NVec2>& p = *pList;
    p.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const NShapePoint& a = *mPoints[static_cast<size_t>(i)];
        const NShapePoint& b = *mPoints[static_cast<size_t>((i + 1) % n)];
        if (a.X.GetValue() != b.X.GetValue() || a.Y.GetValue() != b.Y.GetValue())
            p.emplace_back(a.X.GetValue(), a.Y.GetValue());
    }
    const size_t m = p.size();
    std::vector<NVec2>& normals = *normalList;
    normals.resize(m);
    for (size_t k = 0; k < m; ++k) {
        const NVec2 e = p[k] - p[(k + m - 1) % m];
        const double len = e.Length();
        normals[k] = len > 0.0 ? NVec2(e.y, -e.x) * (d / len) : NVec2(0.0, 0.0);
    }
    std::vector<NVec2>& result = *resultList;
    result.reserve(m * 4);
    for (size_t k = 0; k < m; ++k) {
        const NVec2& nk = normals[k];
        const NVec2& nn = normals[(k + 1) % m];
        result.push_back(p[(k + m - 1) % m] + nk);
        result.push_back(p[k] + nk);
        const double phi = std::atan2(nk.Cross(nn), nk * nn);
        if ((phi > 0.0 && d >= 0.0) || (phi <= 0.0 && d < 0.0)) {
            const int t = static_cast<int>(phi / kArcStep);
            if (t == 0)
                continue;
            double step = phi / t;
            double start = std::atan2(nk.y, nk.x);
            if (d < 0.0) {
                start += NAngle::PI;
                step = -step;
            }
            for (int l = 1; l < std::abs(t); ++l)
                result.push_back(p[k] + NVec2(std::cos(start + l * step), std::sin(start + l * step)) * d);
        }
    }
    RemoveOverlapsAndSave(result, d);
}

void NShape::RemoveOverlapsAndSave(std::vector<NVec2>& p, double d)
{
    Lock lock(mLock);
    const size_t m = p.size();
    if (m == 0) {
        ClearPoints();
        return;
    }
    size_t s0 = 0;
    if (d > 0.0) {
        for (size_t i = 1; i < m; ++i)
            if (p[i].x > p[s0].x)
                s0 = i;
    } else {
        double best = DBL_MAX;
        for (size_t i = 0; i < m; ++i) {
            const double r = p[i].Length();
            if (r < best) {
                best = r;
                s0 = i;
            }
        }
    }

    // From each edge AB the scan runs forwards over the edges CD until a
    // point C lies more than a quarter turn ahead of B about the origin, and
    // keeps the crossing nearest to A. Two trees answer both questions: one
    // over the points (where the scan stops), one over the edges (which
    // edges can cross AB at all); each edge they reach is tested exactly as
    // the plain scan would, in the scan's order.
    NBoxTree points(m);
    NBoxTree edges(m);
    auto edgeBox = [&](size_t j) {
        const NVec2& c = p[j];
        const NVec2& e = p[(j + 1) % m];
        return NBoxTree::Box::Of(c.x, c.y, e.x, e.y);
    };
    for (size_t j = 0; j < m; ++j) {
        points.Set(j, NBoxTree::Box::Of(p[j].x, p[j].y, p[j].x, p[j].y));
        edges.Set(j, edgeBox(j));
    }
    points.Build();
    edges.Build();
    // The crossing lies within both edges' boxes widened by the tolerance.
    constexpr double kReach = 2.0 * kIntersectionTolerance + 1e-9;

    for (size_t s = s0; s < s0 + m; ++s) {
        const size_t i = s % m;
        const NVec2 a = p[i];
        const NVec2 b = p[(i + 1) % m];
        // The scan's index ranges, in scan order: from i + 2 up to i - 1.
        const size_t from = (i + 2) % m;
        size_t ranges[2][2] = {{0, 0}, {0, 0}};
        if (from == i) {
            // Fewer than three points: nothing to scan.
        } else if (from > i) {
            ranges[0][0] = from;
            ranges[0][1] = m;
            ranges[1][0] = 0;
            ranges[1][1] = i;
        } else {
            ranges[0][0] = from;
            ranges[0][1] = i;
        }

        // Where the scan stops: the first point more than a quarter turn
        // ahead of B. Over a box, B·C is smallest and B×C largest at a
        // corner; the margin covers their rounding.
        const double margin = 1e-9 * (std::fabs(b.x) + std::fabs(b.y) + 1.0) * 1e3;
        auto mayStop = [&](const NBoxTree::Box& box) {
            const double dot = std::fmin(b.x * box.x0, b.x * box.x1) + std::fmin(b.y * box.y0, b.y * box.y1);
            const double cross = std::fmax(b.x * box.y0, b.x * box.y1) + std::fmax(-b.y * box.x0, -b.y * box.x1);
            return !(dot >= margin || cross <= -margin);
        };
        size_t stopRange = 2;
        size_t stopAt = 0;
        for (size_t r = 0; r < 2 && stopRange == 2; ++r) {
            points.Forward(ranges[r][0], ranges[r][1], mayStop, [&](size_t j) {
                if (SignedAngle(b, p[j]) > NAngle::PI / 2.0) {
                    stopRange = r;
                    stopAt = j;
                    return false;
                }
                return true;
            });
        }

        bool found = false;
        size_t best = 0;
        NVec2 bestPoint;
        double bestDist = DBL_MAX;
        const NBoxTree::Box reach = NBoxTree::Box::Of(a.x, a.y, b.x, b.y).Widened(kReach);
        auto mayCross = [&](const NBoxTree::Box& box) { return reach.Meets(box); };
        auto test = [&](size_t j) {
            const NVec2 c = p[j];
            const NVec2 e = p[(j + 1) % m];
            const NVec2 x = NVec2::GetIntersection(a, b, c, e);
            if (!std::isfinite(x.x) || !std::isfinite(x.y))
                return true;
            const bool accepted = Between(x.x, a.x, b.x) && Between(x.x, c.x, e.x) && Between(x.y, a.y, b.y) &&
                                  Between(x.y, c.y, e.y) && x != a && x != b && x != c && x != e;
            if (accepted && a.DistTo(x) < bestDist) {
                found = true;
                best = j;
                bestPoint = x;
                bestDist = a.DistTo(x);
            }
            return true;
        };
        for (size_t r = 0; r < 2 && r <= stopRange; ++r)
            edges.Forward(ranges[r][0], r == stopRange ? stopAt : ranges[r][1], mayCross, test);

        if (found) {
            for (size_t k = (i + 1) % m;; k = (k + 1) % m) {
                p[k] = bestPoint;
                points.Set(k, NBoxTree::Box::Of(p[k].x, p[k].y, p[k].x, p[k].y));
                points.Refresh(k);
                for (size_t e : {(k + m - 1) % m, k}) {
                    edges.Set(e, edgeBox(e));
                    edges.Refresh(e);
                }
                if (k == best)
                    break;
            }
            s += (best + m - i - 1) % m;
        }
    }
    for (size_t k = 0; k < m; ++k)
        if (SignedAngle(p[k], p[(k + 1) % m]) < 0.0)
            p[(k + 1) % m] = p[k];
    NScratchList<NVec2> keptList;
    std::vector<NVec2>& kept = *keptList;
    kept.reserve(m);
    for (size_t l = 0; l < m; ++l)
        if (p[l].DistTo(p[(l + 1) % m]) > kDuplicateTolerance)
            kept.push_back(p[l]);
    SetPointsXY(kept);
}

void NShape::LiniarDistributedOnPerimeter(const std::function<double(double)>& spacing)
{
    Lock lock(mLock);
    const int m = GetNumPoints();
    if (m == 0)
        return;
    if (m == 1)
        Throw(ERR_SHAPE_POINT_OUT_OF_RANGE);
    NScratchList<NVec2> pList, resultList;
    NScratchList<double> lenList;
    std::vector<NVec2>& p = *pList;
    p.reserve(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i)
        p.emplace_back(mPoints[static_cast<size_t>(i)]->X.GetValue(), mPoints[static_cast<size_t>(i)]->Y.GetValue());
    std::vector<double>& len = *lenList;
    len.resize(static_cast<size_t>(m));
    double total = 0.0;
    for (int j = 0; j < m; ++j) {
        len[static_cast<size_t>(j)] = p[static_cast<size_t>(j)].DistTo(p[static_cast<size_t>((j + 1) % m)]);
        total += len[static_cast<size_t>(j)];
    }
    const double s = spacing ? spacing(total) : 0.0;
    // No perimeter or no usable spacing: nothing to distribute along.
    if (!(total > 0.0) || !(s > 0.0) || !std::isfinite(s) || !std::isfinite(total))
        return;
    const int count = static_cast<int>((s / 2.0 + total) / s);
    std::vector<NVec2>& result = *resultList;
    result.reserve(static_cast<size_t>(std::max(count, 1)));
    result.push_back(p[0]);
    size_t k = 0;
    double u = 0.0;
    while (static_cast<int>(result.size()) < count) {
        double rest = (1.0 - u) * len[k];
        if (rest > s) {
            u += s / len[k];
        } else {
            k = (k + 1) % static_cast<size_t>(m);
            while (s > len[k] + rest) {
                rest += len[k];
                k = (k + 1) % static_cast<size_t>(m);
            }
            u = len[k] > 0.0 ? (s - rest) / len[k] : 0.0;
        }
        result.push_back(p[k] + (p[(k + 1) % static_cast<size_t>(m)] - p[k]) * u);
    }
    SetPointsXY(result);
}

namespace {
// Where a crossing found by LinesIntersect can lie: within
// sqrt(length² + 1e-7) of each edge's first point (its on-segment test).
NBoxTree::Box ReachOfEdge(double x1, double y1, double x2, double y2)
{
    const double t = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
    const double r = std::sqrt(t + 1e-7 + 1e-9 * (t + 1.0)) + 1e-9;
    return NBoxTree::Box::Of(x1 - r, y1 - r, x1 + r, y1 + r);
}

// A tree over the edges (k, k + 1) for k below n - 1, by where their
// crossings can lie.
NBoxTree EdgeReachTree(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = x.size();
    NBoxTree tree(n > 0 ? n - 1 : 0);
    for (size_t k = 0; k + 1 < n; ++k)
        tree.Set(k, ReachOfEdge(x[k], y[k], x[k + 1], y[k + 1]));
    tree.Build();
    return tree;
}

void MoveStartOutOfCrossing(unsigned i, unsigned j, unsigned n, unsigned& c)
{
    const int span = static_cast<int>(j) - static_cast<int>(i);
    const int half = static_cast<int>(n / 2);
    if (span > half && c <= i)
        c = i + 2;
    else if (span < half && i <= c && c < j)
        c = j + 2;
}
} // namespace

void NShape::AdjustRotateCount(unsigned i, unsigned j, unsigned& c)
{
    Lock lock(mLock);
    const unsigned n = static_cast<unsigned>(GetNumPoints());
    if (n == 0)
        return;
    const NShapePoint& a = *mPoints[i % n];
    const NShapePoint& b = *mPoints[(i + 1) % n];
    const NShapePoint& e = *mPoints[j % n];
    const NShapePoint& f = *mPoints[(j + 1) % n];
    double x = 0.0, y = 0.0;
    if (!LinesIntersect(a.X.GetValue(), a.Y.GetValue(), b.X.GetValue(), b.Y.GetValue(), e.X.GetValue(),
                        e.Y.GetValue(), f.X.GetValue(), f.Y.GetValue(), x, y))
        return;
    MoveStartOutOfCrossing(i, j, n, c);
}

bool NShape::RemoveBadPoints(unsigned i, unsigned j)
{
    Lock lock(mLock);
    const unsigned n = static_cast<unsigned>(GetNumPoints());
    if (n == 0)
        return false;
    const NShapePoint& a = *mPoints[i % n];
    const NShapePoint& b = *mPoints[(i + 1) % n];
    const NShapePoint& e = *mPoints[j % n];
    const NShapePoint& f = *mPoints[(j + 1) % n];
    double x = 0.0, y = 0.0;
    if (!LinesIntersect(a.X.GetValue(), a.Y.GetValue(), b.X.GetValue(), b.Y.GetValue(), e.X.GetValue(),
                        e.Y.GetValue(), f.X.GetValue(), f.Y.GetValue(), x, y))
        return false;
    for (unsigned k = j; k > i; --k) {
        mPoints[k % n]->X.SetValue(x);
        mPoints[k % n]->Y.SetValue(y);
    }
    return true;
}

NShape::PlanePoints NShape::ReadPlanePoints() const
{
    PlanePoints pts;
    pts.x.reserve(mPoints.size());
    pts.y.reserve(mPoints.size());
    for (const auto& p : mPoints) {
        pts.x.push_back(p->X.GetValue());
        pts.y.push_back(p->Y.GetValue());
    }
    return pts;
}

unsigned NShape::FindListStartOutsideCrossings(const PlanePoints& pts) const
{
    // Every pair (i, j) with i < n / 2 and i + 2 <= j < n - 1 whose edges
    // cross moves the proposed start, in the order i, then j: the tree finds
    // the crossing pairs without trying the others.
    const unsigned n = static_cast<unsigned>(pts.x.size());
    const NBoxTree tree = EdgeReachTree(pts.x, pts.y);
    unsigned c = 0;
    for (unsigned i = 0; i < n / 2; ++i) {
        if (i + 2 >= n - 1)
            break;
        const NBoxTree::Box reach = ReachOfEdge(pts.x[i], pts.y[i], pts.x[i + 1], pts.y[i + 1]);
        tree.Forward(
            i + 2, n - 1, [&](const NBoxTree::Box& box) { return reach.Meets(box); },
            [&](size_t j) {
                double x = 0.0, y = 0.0;
                if (LinesIntersect(pts.x[i], pts.y[i], pts.x[i + 1], pts.y[i + 1], pts.x[j], pts.y[j], pts.x[j + 1],
                                   pts.y[j + 1], x, y))
                    MoveStartOutOfCrossing(i, static_cast<unsigned>(j), n, c);
                return true;
            });
    }
    return c;
}

bool NShape::RotateListStartOutsideCrossings(PlanePoints& pts)
{
    const unsigned n = static_cast<unsigned>(pts.x.size());
    const unsigned c = FindListStartOutsideCrossings(pts);
    if (c % n == 0)
        return false;
    RotateListStart(static_cast<int>(c % n));
    std::rotate(pts.x.begin(), pts.x.begin() + c % n, pts.x.end());
    std::rotate(pts.y.begin(), pts.y.begin() + c % n, pts.y.end());
    UpdateNumPoints(false);
    return true;
}

void NShape::CollapseCrossings(PlanePoints& pts)
{
    // For each edge i the widest crossing (the largest j) collapses first.
    // A collapse sets the points i + 1 to j to one point, so the edges
    // between them have no length and cross nothing: the next edge that can
    // cross is edge j, and the edges from j + 2 on are still as they were.
    const unsigned n = static_cast<unsigned>(pts.x.size());
    const NBoxTree tree = EdgeReachTree(pts.x, pts.y);
    unsigned i = 0;
    while (i + 2 < n) {
        const NBoxTree::Box reach = ReachOfEdge(pts.x[i], pts.y[i], pts.x[i + 1], pts.y[i + 1]);
        size_t widest = 0;
        bool found = false;
        tree.Backward(
            i + 2, n - 1, [&](const NBoxTree::Box& box) { return reach.Meets(box); },
            [&](size_t j) {
                double x = 0.0, y = 0.0;
                found = LinesIntersect(pts.x[i], pts.y[i], pts.x[i + 1], pts.y[i + 1], pts.x[j], pts.y[j],
                                       pts.x[j + 1], pts.y[j + 1], x, y);
                widest = j;
                return !found;
            });
        if (!found) {
            ++i;
            continue;
        }
        const unsigned j = static_cast<unsigned>(widest);
        RemoveBadPoints(i, j);
        for (unsigned k = i + 1; k <= j; ++k) {
            pts.x[k] = mPoints[k]->X.GetValue();
            pts.y[k] = mPoints[k]->Y.GetValue();
        }
        i = j;
    }
}

bool NShape::RemoveClosePoints(const PlanePoints& pts)
{
    // The walk of the plain loop, deletion by deletion: compare point idx
    // with the next one, delete the next one when it is too close (the point
    // after it then becomes the next), and step on; at idx 0 the walk steps
    // on after a deletion too. The first idx + 1 points are settled (kept),
    // the rest lie ahead; only the last comparison wraps to the first point.
    // The kept points are gathered, then the list is rebuilt once.
    const size_t n0 = mPoints.size();
    if (n0 < 2)
        return false;
    std::vector<size_t> kept(n0, 0);
    size_t settled = 1; // kept[0, settled) are the settled points
    size_t front = 0;
    size_t ahead = 1;
    size_t count = n0;
    size_t idx = 0;
    auto close = [&](size_t a, size_t b) {
        return std::hypot(pts.x[a] - pts.x[b], pts.y[a] - pts.y[b]) < kClosePointLimit;
    };
    while (idx < count && count > 1) {
        const bool wraps = idx + 1 == count;
        const size_t next = wraps ? kept[front] : ahead;
        if (close(kept[settled - 1], next)) {
            if (wraps)
                ++front;
            else
                ++ahead;
            --count;
            if (idx > 0)
                --idx;
        }
        ++idx;
        if (idx < count && settled - front < idx + 1)
            kept[settled++] = ahead++;
    }
    if (count == n0)
        return false;
    std::vector<std::unique_ptr<NShapePoint>> list;
    list.reserve(count);
    for (size_t k = front; k < settled; ++k)
        list.push_back(std::move(mPoints[kept[k]]));
    for (size_t k = ahead; k < n0; ++k)
        list.push_back(std::move(mPoints[k]));
    // The deleted points are what is left in the old list: their groups go
    // in one pass, then the survivors take their new places.
    std::vector<std::unique_ptr<NShapePoint>> gone;
    for (auto& p : mPoints)
        if (p)
            gone.push_back(std::move(p));
    mPoints = std::move(gone);
    DropPointsFrom(0);
    mPoints = std::move(list);
    UpdateNumPoints(false);
    return true;
}

void NShape::FixBadShapePoints()
{
    Lock lock(mLock);
    const unsigned n = static_cast<unsigned>(GetNumPoints());
    if (n < 2)
        return;
    // The steps work on one reading of the positions and rename the point
    // groups once, at the end, after the list has its final order.
    PlanePoints pts = ReadPlanePoints();
    bool reordered = RotateListStartOutsideCrossings(pts);
    CollapseCrossings(pts);
    reordered = RemoveClosePoints(pts) || reordered;
    reordered = NormalizePointOrder() || reordered;
    if (reordered)
        UpdateNumPoints(true);
}

void NShape::FixBadShapePointsWithIdealShape(const NShape& ideal)
{
    std::scoped_lock lock(mLock, ideal.mLock);
    const unsigned n = static_cast<unsigned>(GetNumPoints());
    if (n < 2)
        return;
    PlanePoints pts = ReadPlanePoints();
    if (RotateListStartOutsideCrossings(pts))
        UpdateNumPoints(true);
    if (ideal.GetNumPoints() > 0) {
        if (Perimeter(ideal.mPoints) < Perimeter(mPoints)) {
            NShape scratch("", nullptr);
            NShape& idealRef = const_cast<NShape&>(ideal); // GetClosestPoint only reads
            for (const auto& p : mPoints) {
                const NShapePoint* q = idealRef.GetClosestPoint(*p);
                const double px = p->X.GetValue(), py = p->Y.GetValue();
                const double qx = q->X.GetValue(), qy = q->Y.GetValue();
                if (std::hypot(qx - px, qy - py) > 0.5)
                    scratch.AddPoint(q->R.GetValue(), q->A.GetAngle(), q->Z.GetValue());
                else
                    scratch.AddPoint((px + qx) / 2.0, (py + qy) / 2.0, 0.0);
            }
            ClearPoints();
            *this = scratch;
        } else {
            const int count = GetNumPoints();
            int bestIndex = -1;
            double bestSpike = 0.0;
            auto awayFromDiagonal = [&](int k) {
                const NShapePoint& q = *mPoints[static_cast<size_t>((k + count) % count)];
                return std::fabs(std::fabs(q.X.GetValue()) - std::fabs(q.Y.GetValue())) >= 2.0;
            };
            for (int k = 0; k < count; ++k) {
                if (!awayFromDiagonal(k - 1) || !awayFromDiagonal(k) || !awayFromDiagonal(k + 1))
                    continue;
                const double r = mPoints[static_cast<size_t>(k)]->R.GetValue();
                const double rp = mPoints[static_cast<size_t>((k + count - 1) % count)]->R.GetValue();
                const double rn = mPoints[static_cast<size_t>((k + 1) % count)]->R.GetValue();
                const double spike = std::hypot(r - rp, r - rn);
                if (bestIndex < 0 || spike > bestSpike) {
                    bestSpike = spike;
                    bestIndex = k;
                }
            }
            if (bestIndex >= 0 && bestSpike > 1.0)
                DeletePoint(bestIndex);
        }
    }
    if (RemoveClosePoints(ReadPlanePoints()))
        UpdateNumPoints(true);
    NormalizePoints();
}

} // namespace NJob
