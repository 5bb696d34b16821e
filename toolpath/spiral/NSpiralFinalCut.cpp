// The outline the tool actually leaves on the lens: the final-shape
// revolution of the tool centre moved inward by the blade radius with rounded
// joins, cleaned of the loops the offset makes and of points that crowd each
// other, and resampled at equal angles.

#include "toolpath/spiral/NSpiralToolPath.h"

#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

namespace {
using NPathMath::kPi;
constexpr double kCornerAbove = 3.490658503988659; // 200 degrees
constexpr double kCornerBelow = 2.792526803190927; // 160 degrees
constexpr double kFinalCutArcStep = 0.08726646259971647;   // 5 degrees
constexpr double kClosePoints = 0.05;              // mm

// The crossing point of two segments that the crossing test accepted, kept on
// the segments. The point from the determinant formula is exact up to
// rounding for segments at a fair angle, but two segments on nearly the same
// line can pass the test through rounding alone (t and u both inside (0, 1)),
// and then the formula divides rounding noise by a tiny determinant: its point
// can land millimetres beyond both segments, or beside them within their
// boxes, and a loop cut would move an outline point there. A point farther
// than a tolerance from both segments is replaced by the point at t along the
// first segment, which lies on that segment whatever the angle. So is a point
// the formula's products spoilt by overflow (not a number) or underflow.
//
// The tolerance keeps every point the formula gets right as it is. With e the
// rounding unit and M the largest coordinate size, a and b carry errors below
// 4 e M^2, the differences are exact to e M and d is |s1| |s2| sin(theta)
// (theta the angle between the segments), so the formula's point is off the
// true crossing by less than about 10 e M^2 / (|s| sin(theta)), s the shorter
// segment. A point off by more than 1e-6 M needs |s| sin(theta) below about
// 1.1e-9 M: for M = 30 mm, the shorter segment rising less than 3.3e-8 mm
// across the other one's direction, far below the crossings of real
// outlines. The true crossing lies on both segments, so a point farther than
// the tolerance from both is rounding noise; and should a genuine crossing
// ever be that ill-conditioned, the point at t (off along the segment by
// about e M / sin(theta) only) is the better one anyway. The distances are
// worked out on coordinates scaled by a power of two (exactly) to size 1, so
// that the squares neither overflow nor vanish; their own rounding, a few
// units in the last place, is nothing against the tolerance.
void KeepOnSegments(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                    double t, double& px, double& py)
{
    const double size = std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2), std::fabs(x3),
                                  std::fabs(y3), std::fabs(x4), std::fabs(y4)});
    const double scale = std::ldexp(1.0, -std::ilogb(size));
    const double tolerance = 1e-6 * (size * scale);
    const auto near = [&](double ax, double ay, double bx, double by) {
        const double dx = (bx - ax) * scale;
        const double dy = (by - ay) * scale;
        const double wx = (px - ax) * scale;
        const double wy = (py - ay) * scale;
        const double along = wx * dx + wy * dy;
        const double length = dx * dx + dy * dy;
        if (along <= 0.0)
            return wx * wx + wy * wy <= tolerance * tolerance;
        if (along >= length) {
            const double vx = (px - bx) * scale;
            const double vy = (py - by) * scale;
            return vx * vx + vy * vy <= tolerance * tolerance;
        }
        const double across = wx * dy - wy * dx;
        return across * across <= tolerance * tolerance * length;
    };
    if (!near(x1, y1, x2, y2) && !near(x3, y3, x4, y4)) {
        px = x1 + t * (x2 - x1);
        py = y1 + t * (y2 - y1);
    }
}

// LinesIntersect's test with the same arithmetic, for the many pairs that
// do not cross: the crossing point is worked out only for a pair that does
// (px and py are left alone otherwise).
bool Crossing(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, double& px,
              double& py)
{
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0.0)
        return false;
    const double nt = (x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4);
    // Most pairs lie far apart: a quotient of size 1 or more, of the other
    // sign than d, or 0 (or not a number) rounds to no value inside (0, 1),
    // so those are refused before the divisions.
    if (!(std::fabs(nt) < std::fabs(d)) || nt == 0.0 || (nt > 0.0) != (d > 0.0))
        return false;
    const double t = nt / d;
    const double u = ((x1 - x3) * (y1 - y2) - (y1 - y3) * (x1 - x2)) / d;
    if (!(t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0))
        return false;
    const double a = x1 * y2 - y1 * x2;
    const double b = x3 * y4 - y3 * x4;
    px = (a * (x3 - x4) - (x1 - x2) * b) / d;
    py = (a * (y3 - y4) - (y1 - y2) * b) / d;
    KeepOnSegments(x1, y1, x2, y2, x3, y3, x4, y4, t, px, py);
    return true;
}

// Pairs of segments of a polyline (segment k runs from point k to point k + 1)
// that Crossing might report as crossing. Every pair it can report is among
// them; of the pairs that lie apart almost none are, so the loop search tests
// a handful of pairs per segment instead of all of them.
//
// A pair is kept when
// - its boxes, each widened by a margin, overlap (a grid of cells finds
//   these), or
// - its segments lie on nearly the same line (a sweep over the directions
//   finds these).
//
// Why nothing else can cross. Let e = 2^-53 (the rounding unit) and M the
// largest coordinate size. Crossing works on the rounded differences
// s1 = p1 - p2, s2 = p3 - p4 and a = p1 - p3; its quotients t = nt / d and
// u = nu / d are those of these vectors, with nt, nu and d off by less than
// 2.01 e |a| |s2|, 2.01 e |a| |s1| and 2.01 e |s1| |s2|. Let theta be the
// angle between s1 and s2.
// - If sin(theta) >= kParallel, |d| >= kParallel |s1| |s2|, so a reported
//   t in (0, 1) puts the exact crossing of the two lines within
//   2.01 e (|a| + 1.01 |s1|) / kParallel < 1.4e-9 M of segment 1 along it
//   (likewise u for segment 2); the rounding of the differences moves the
//   points by less than 2 e |a|. Both boxes widened by kMargin M = 1.5e-8 M
//   then hold the crossing point, so they overlap.
// - If sin(theta) < kParallel, |nt| < |d| (which a crossing needs) bounds the
//   distance of p1 from the line of segment 2 by kParallel |s1| + 2.1 e
//   (|s1| + |a|) <= 2.83 kParallel M + 12 e M. The line directions (modulo
//   pi) differ by less than 1.0001 kParallel, and the lines' distances from
//   the origin by less than 4.3 kParallel M + 20 e M: the sweep takes every
//   pair whose keys 1 - cos(direction) lie within 2 kParallel (so every
//   pair within that angle) and whose distances lie within 8 kParallel M.
//   Rounding can make such nearly collinear segments "cross" even where a
//   short segment between them keeps their boxes apart, so boxes alone
//   would miss them.
// A segment with a coordinate that is not finite, or of length 0, never
// crosses (d is 0, infinite or not a number) and is left out. Coordinates of
// size beyond 1e100 (products could overflow) or below 1e-100 (products could
// lose bits to underflow) make every pair a candidate.
class CrossingCandidates {
public:
    void Build(const std::vector<double>& xs, const std::vector<double>& ys);
    // The candidate partners of segment k, ascending.
    std::span<const uint32_t> Of(size_t k) const
    {
        if (mEveryPair)
            return {mAll.data(), mAll.size()};
        return {mPartners.data() + mStart[k], mStart[k + 1] - mStart[k]};
    }

private:
    static constexpr double kParallel = 0x1p-20;
    static constexpr double kMargin = 0x1p-26;

    struct Box {
        double x0, y0, x1, y1;
    };
    struct Direction {
        double key;
        double offset;
        uint32_t segment;
    };

    void Grid(const std::vector<Box>& boxes, const std::vector<uint32_t>& live);
    void Lines(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<uint32_t>& live,
               double size);

    bool mEveryPair = false;
    std::vector<uint32_t> mAll;
    std::vector<uint32_t> mStart;
    std::vector<uint32_t> mPartners;
    std::vector<uint64_t> mPairs;
};

void CrossingCandidates::Build(const std::vector<double>& xs, const std::vector<double>& ys)
{
    const size_t n = xs.size();
    const size_t segments = n >= 2 ? n - 1 : 0;
    mPairs.clear();
    mEveryPair = false;
    std::vector<uint32_t> live;
    live.reserve(segments);
    double size = 0.0;
    for (size_t k = 0; k < segments; ++k) {
        const double x0 = xs[k], y0 = ys[k], x1 = xs[k + 1], y1 = ys[k + 1];
        if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
            continue;
        if (x0 - x1 == 0.0 && y0 - y1 == 0.0)
            continue;
        live.push_back(static_cast<uint32_t>(k));
        size = std::max({size, std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
    }
    if (size > 1e100 || size < 1e-100) {
        if (!live.empty()) {
            mEveryPair = true;
            mAll.resize(segments);
            for (size_t k = 0; k < segments; ++k)
                mAll[k] = static_cast<uint32_t>(k);
            return;
        }
    }
    const double margin = kMargin * size;
    std::vector<Box> boxes(segments);
    for (const uint32_t k : live) {
        boxes[k] = {std::min(xs[k], xs[k + 1]) - margin, std::min(ys[k], ys[k + 1]) - margin,
                    std::max(xs[k], xs[k + 1]) + margin, std::max(ys[k], ys[k + 1]) + margin};
    }
    Grid(boxes, live);
    Lines(xs, ys, live, size);

    std::sort(mPairs.begin(), mPairs.end());
    mPairs.erase(std::unique(mPairs.begin(), mPairs.end()), mPairs.end());
    mStart.assign(segments + 1, 0);
    for (const uint64_t p : mPairs) {
        ++mStart[(p >> 32) + 1];
        ++mStart[(p & 0xffffffffu) + 1];
    }
    for (size_t k = 0; k < segments; ++k)
        mStart[k + 1] += mStart[k];
    mPartners.resize(mStart[segments]);
    std::vector<uint32_t> fill(mStart.begin(), mStart.end() - 1);
    // Pairs in order (a, b), a < b: every list fills with its smaller
    // partners first, then its larger ones, each ascending.
    for (const uint64_t p : mPairs) {
        const auto a = static_cast<uint32_t>(p >> 32);
        const auto b = static_cast<uint32_t>(p & 0xffffffffu);
        mPartners[fill[a]++] = b;
        mPartners[fill[b]++] = a;
    }
}

void CrossingCandidates::Grid(const std::vector<Box>& boxes, const std::vector<uint32_t>& live)
{
    if (live.empty())
        return;
    double gx0 = boxes[live[0]].x0, gy0 = boxes[live[0]].y0, gx1 = boxes[live[0]].x1, gy1 = boxes[live[0]].y1;
    for (const uint32_t k : live) {
        gx0 = std::min(gx0, boxes[k].x0);
        gy0 = std::min(gy0, boxes[k].y0);
        gx1 = std::max(gx1, boxes[k].x1);
        gy1 = std::max(gy1, boxes[k].y1);
    }
    // About one cell per segment. The cell of a coordinate never decreases
    // as the coordinate grows, so a box covers the cells from the cell of
    // its low corner to the cell of its high corner.
    const int side = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(live.size())))), 1, 1024);
    const double sx = gx1 > gx0 ? side / (gx1 - gx0) : 0.0;
    const double sy = gy1 > gy0 ? side / (gy1 - gy0) : 0.0;
    const auto column = [&](double x) { return std::min(side - 1, static_cast<int>((x - gx0) * sx)); };
    const auto row = [&](double y) { return std::min(side - 1, static_cast<int>((y - gy0) * sy)); };
    std::vector<uint32_t> start(static_cast<size_t>(side) * side + 1, 0);
    for (const uint32_t k : live) {
        const Box& b = boxes[k];
        for (int r = row(b.y0); r <= row(b.y1); ++r)
            for (int c = column(b.x0); c <= column(b.x1); ++c)
                ++start[static_cast<size_t>(r) * side + c + 1];
    }
    for (size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    std::vector<uint32_t> cells(start.back());
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (const uint32_t k : live) {
        const Box& b = boxes[k];
        for (int r = row(b.y0); r <= row(b.y1); ++r)
            for (int c = column(b.x0); c <= column(b.x1); ++c)
                cells[fill[static_cast<size_t>(r) * side + c]++] = k;
    }
    // A pair whose boxes overlap is taken in one cell only: the cell of the
    // low corner of the overlap, which both boxes cover.
    for (size_t cell = 0; cell + 1 < start.size(); ++cell) {
        for (uint32_t p = start[cell]; p < start[cell + 1]; ++p) {
            const uint32_t a = cells[p];
            const Box& ba = boxes[a];
            for (uint32_t q = p + 1; q < start[cell + 1]; ++q) {
                const uint32_t b = cells[q];
                const Box& bb = boxes[b];
                if (ba.x0 > bb.x1 || bb.x0 > ba.x1 || ba.y0 > bb.y1 || bb.y0 > ba.y1)
                    continue;
                const size_t low = static_cast<size_t>(row(std::max(ba.y0, bb.y0))) * side +
                                   column(std::max(ba.x0, bb.x0));
                if (low == cell)
                    mPairs.push_back(static_cast<uint64_t>(a) << 32 | b);
            }
        }
    }
}

void CrossingCandidates::Lines(const std::vector<double>& xs, const std::vector<double>& ys,
                               const std::vector<uint32_t>& live, double size)
{
    const double window = 2.0 * kParallel;
    const double reach = 8.0 * kParallel * size;
    std::vector<Direction> lines;
    lines.reserve(live.size() + live.size() / 8);
    for (const uint32_t k : live) {
        // The direction as Crossing sees it (of the rounded difference),
        // turned into [0, pi) and made of length 1; scaled first so that
        // the squares neither overflow nor vanish.
        double dx = xs[k] - xs[k + 1];
        double dy = ys[k] - ys[k + 1];
        if (dy < 0.0 || (dy == 0.0 && dx < 0.0)) {
            dx = -dx;
            dy = -dy;
        }
        const double scale = std::max(std::fabs(dx), std::fabs(dy));
        dx /= scale;
        dy /= scale;
        const double length = std::sqrt(dx * dx + dy * dy);
        const double c = dx / length;
        const double s = dy / length;
        // 1 - cos grows with the angle over [0, pi] and never faster.
        const double key = 1.0 - c;
        const double offset = c * ys[k] - s * xs[k];
        lines.push_back({key, offset, k});
        // Directions near pi meet those near 0: a second entry below 0,
        // with the normal (and so the offset) turned over. 1 - cos(pi - e)
        // - 2 = -(1 - cos(e)), and (1 - cos(a)) + (1 - cos(e)) stays below
        // the window when a + e does.
        if (key >= 2.0 - window)
            lines.push_back({key - 2.0, -offset, k});
    }
    std::sort(lines.begin(), lines.end(), [](const Direction& a, const Direction& b) { return a.key < b.key; });
    for (size_t p = 0; p < lines.size(); ++p) {
        for (size_t q = p + 1; q < lines.size() && lines[q].key - lines[p].key <= window; ++q) {
            if (std::fabs(lines[q].offset - lines[p].offset) > reach || lines[p].segment == lines[q].segment)
                continue;
            const uint32_t a = std::min(lines[p].segment, lines[q].segment);
            const uint32_t b = std::max(lines[p].segment, lines[q].segment);
            mPairs.push_back(static_cast<uint64_t>(a) << 32 | b);
        }
    }
}
} // namespace

void NSpiralToolPath::FillCornerPoints(CornerStruct& corner, double distance)
{
    const int n = static_cast<int>(std::floor(0.5 + std::fabs(corner.mSpan / kFinalCutArcStep) * 0.5));
    corner.mArcBefore.clear();
    corner.mArcAfter.clear();
    if (n < 1) {
        corner.mFillCount = 0;
        return;
    }
    const double delta = corner.mSpan / (2.0 * n);
    corner.mFillCount = 2 * (n - 1);
    const double cx = corner.mCornerPoint.GetX();
    const double cy = corner.mCornerPoint.GetY();
    const double a0 = corner.mStartAngle;
    const double a1 = corner.mStartAngle + corner.mSpan;
    const auto arcPoint = [&](double angle) {
        NPoint p;
        p.SetXY(cx + distance * std::cos(angle), cy + distance * std::sin(angle));
        p.SetBaseXY(cx, cy);
        p.SetIndex(corner.mIndex);
        p.ClearCollateralDamageCount();
        return p;
    };
    for (int k = 1; k <= n - 1; ++k) {
        corner.mArcBefore.push_back(arcPoint(a0 + k * delta));
        corner.mArcAfter.push_back(arcPoint(a1 - (n - k) * delta));
    }
}

void NSpiralToolPath::AdjustPathAlongNormal(const std::vector<NPoint5D>& input, std::vector<NPoint5D>& output,
                                            double distance, bool open)
{
    output.clear();
    const size_t n = input.size();
    if (n == 0)
        return;
    const size_t first = open ? 1 : 0;
    const size_t end = open ? n - 1 : n;
    output.reserve(end > first ? end - first : 0);
    const auto direction = [](const NPoint5D& from, const NPoint5D& to) {
        return NAngle::ComputeAngle(to.GetX() - from.GetX(), to.GetY() - from.GetY());
    };
    for (size_t i = first; i < end; ++i) {
        const NPoint5D& p = input[i];
        const NPoint5D& pp = input[(i + n - 1) % n];
        const NPoint5D& pn = input[(i + 1) % n];
        const NPoint5D& ppp = input[(i + 2 * n - 2) % n];
        const NPoint5D& pnn = input[(i + 2) % n];
        const double aPrev = direction(p, pp);
        const double aNext = direction(p, pn);
        double gap = 0.0;
        double bis = 0.0;
        const bool rising = aNext > aPrev;
        if (rising) {
            gap = aNext - aPrev;
            bis = aPrev + gap / 2.0;
        } else {
            bis = (aPrev + aNext) / 2.0 - kPi;
            gap = 2.0 * kPi - aPrev + aNext;
        }
        const double qx = p.GetX() + distance * std::cos(bis);
        const double qy = p.GetY() + distance * std::sin(bis);
        const double aPrev2 = direction(pp, ppp);
        const double aNext2 = direction(pn, pnn);
        const double gap2 = rising ? aNext2 - aPrev2 : 2.0 * kPi - aPrev2 + aNext2;
        const bool corner = ((gap > kCornerAbove && distance > 0.0) || (gap < kCornerBelow && distance < 0.0)) &&
                            (gap2 > kCornerAbove || gap2 < kCornerBelow);
        if (corner) {
            CornerStruct record;
            record.mIndex = static_cast<int32_t>(i - first);
            record.mCornerPoint.SetXY(p.GetX(), p.GetY());
            record.mOffsetPoint.SetXY(qx, qy);
            record.mSpan = gap - kPi;
            record.mStartAngle = bis - (gap - kPi) / 2.0;
            FillCornerPoints(record, distance);
            mCorners.push_back(record);
        }
        NPoint5D out(qx, qy);
        out.SetBaseXY(p.GetX(), p.GetY());
        output.push_back(out);
    }
}

void NSpiralToolPath::IncludeCorners(std::vector<NPoint>& points) const
{
    size_t extra = 0;
    for (const CornerStruct& corner : mCorners)
        extra += corner.mArcBefore.size() + corner.mArcAfter.size();
    points.reserve(points.size() + extra);
    size_t offset = 0;
    for (const CornerStruct& corner : mCorners) {
        const size_t at = static_cast<size_t>(std::max(corner.mIndex, 0)) + offset;
        if (at >= points.size())
            break; // a record of another list: nothing of it belongs here
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(at + 1), corner.mArcAfter.begin(),
                      corner.mArcAfter.end());
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(at), corner.mArcBefore.begin(),
                      corner.mArcBefore.end());
        offset += corner.mArcBefore.size() + corner.mArcAfter.size();
    }
}

bool NSpiralToolPath::LinesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                                     double y4, double& px, double& py)
{
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0.0)
        return false;
    const double a = x1 * y2 - y1 * x2;
    const double b = x3 * y4 - y3 * x4;
    const double cx = (a * (x3 - x4) - (x1 - x2) * b) / d;
    const double cy = (a * (y3 - y4) - (y1 - y2) * b) / d;
    // Positions of the crossing along both segments: a segment parallel to
    // an axis crosses like any other.
    const double t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / d;
    const double u = ((x1 - x3) * (y1 - y2) - (y1 - y3) * (x1 - x2)) / d;
    if (t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0) {
        px = cx;
        py = cy;
        KeepOnSegments(x1, y1, x2, y2, x3, y3, x4, y4, t, px, py);
        return true;
    }
    px = 0.0;
    py = 0.0;
    return false;
}

void NSpiralToolPath::RemoveBadShapePoints(std::vector<NPoint5D>& points) const
{
    if (points.size() <= 2)
        return;
    // The points keep their place in polar form; every crossing test would
    // turn them back into X and Y, so the plane coordinates are kept beside
    // them (the same values the points answer) and follow every change.
    std::vector<double> xs;
    std::vector<double> ys;
    const auto plane = [&] {
        xs.resize(points.size());
        ys.resize(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            xs[k] = points[k].GetX();
            ys[k] = points[k].GetY();
        }
    };
    const auto erase = [&](size_t from, size_t to) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(from), points.begin() + static_cast<std::ptrdiff_t>(to));
        xs.erase(xs.begin() + static_cast<std::ptrdiff_t>(from), xs.begin() + static_cast<std::ptrdiff_t>(to));
        ys.erase(ys.begin() + static_cast<std::ptrdiff_t>(from), ys.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const auto crosses = [&xs, &ys](size_t i, size_t j, double& px, double& py) {
        return Crossing(xs[i], ys[i], xs[i + 1], ys[i + 1], xs[j], ys[j], xs[j + 1], ys[j + 1], px, py);
    };
    plane();
    CrossingCandidates candidates;
    candidates.Build(xs, ys);

    // Start after a crossing, so that no loop straddles the seam. The
    // crossings count in the order of i, then j; a pair that is no candidate
    // does not cross.
    {
        const size_t n = points.size();
        const size_t h = n / 2;
        size_t cut = 0;
        for (size_t i = 0; i < h; ++i) {
            for (const uint32_t j : candidates.Of(i)) {
                double px = 0.0;
                double py = 0.0;
                if (j <= i || !crosses(i, j, px, py))
                    continue;
                if (j - i > h && cut < i)
                    cut = i + 2;
                else if (j - i < h && i <= cut && cut < j)
                    cut = j + 2;
            }
        }
        if (cut != 0 && cut < n) {
            std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(cut), points.end());
            plane();
            candidates.Build(xs, ys);
        }
    }

    // Cut out loops: every cut removes at least one point, so this ends. The
    // segment of each i is cut at the farthest j that crosses it; after a cut
    // the candidates are found anew.
    for (size_t i = 0; points.size() >= 2 && i + 2 < points.size();) {
        const size_t n = points.size();
        bool cutHere = false;
        const std::span<const uint32_t> partners = candidates.Of(i);
        for (auto it = partners.rbegin(); it != partners.rend(); ++it) {
            const size_t j = *it;
            if (j > n - 2)
                continue;
            if (j < i + 2)
                break;
            double px = 0.0;
            double py = 0.0;
            if (!crosses(i, j, px, py))
                continue;
            erase(i + 2, j + 1);
            if (px != 0.0 || py != 0.0) {
                points[i + 1].SetXY(px, py);
                xs[i + 1] = points[i + 1].GetX();
                ys[i + 1] = points[i + 1].GetY();
            } else {
                erase(i + 1, i + 2);
            }
            cutHere = true;
            break;
        }
        if (cutHere)
            candidates.Build(xs, ys);
        // After a cut the same segment is tested again (except the first).
        if (!cutHere || i == 0)
            ++i;
    }

    // Drop points that crowd their successor.
    for (size_t k = 0; k < points.size();) {
        const size_t n = points.size();
        const size_t next = (k + 1) % n;
        if (n > 1 && std::hypot(xs[k] - xs[next], ys[k] - ys[next]) < kClosePoints) {
            erase(next, next + 1);
            if (k > 0)
                --k;
        }
        ++k;
    }
}

void NSpiralToolPath::FindFinalCutShape(std::vector<NPoint5D>::const_iterator first,
                                        std::vector<NPoint5D>::const_iterator end)
{
    const std::vector<NPoint5D> working(first, end);
    if (working.empty())
        return;
    // A new run must not insert the joins of an earlier one.
    mCorners.clear();
    AdjustPathAlongNormal(working, mFinalCutShape, -mParameters->GetBladeRadius(), false);

    std::vector<NPoint> plane;
    plane.reserve(mFinalCutShape.size());
    for (const NPoint5D& p : mFinalCutShape) {
        NPoint q;
        q.SetXY(p.GetX(), p.GetY());
        plane.push_back(q);
    }
    IncludeCorners(plane);
    mFinalCutShape.clear();
    mFinalCutShape.reserve(plane.size());
    for (const NPoint& p : plane)
        mFinalCutShape.emplace_back(p.GetX(), p.GetY());
    RemoveBadShapePoints(mFinalCutShape);

    const std::vector<NPoint5D> outline = std::move(mFinalCutShape);
    mFinalCutShape = std::vector<NPoint5D>();
    mFinalCutShape.reserve(FINAL_CUT_SAMPLES);
    // The outline stays as it is while it is sampled: its look-ups use
    // buckets of its own, dropped when the sampling ends (or fails).
    std::vector<double> angles;
    angles.reserve(outline.size());
    for (const NPoint5D& p : outline)
        angles.push_back(p.GetAngle().GetRadians());
    mScopedIndex.Build(angles);
    mScopedList = &outline;
    struct Unscope {
        NSpiralToolPath& self;
        ~Unscope()
        {
            self.mScopedList = nullptr;
            self.mScopedIndex.Clear();
        }
    } unscope{*this};
    for (int k = 0; k < FINAL_CUT_SAMPLES; ++k) {
        const double a = k * 2.0 * kPi / FINAL_CUT_SAMPLES;
        double baseRadius = 0.0;
        double baseAngle = 0.0;
        const double r = InterpolateMaxR(outline, a, baseRadius, baseAngle);
        NPoint5D p;
        p.SetRA(r, NAngle(a, NAngle::RADIANS));
        p.SetBaseRA(baseRadius, NAngle(baseAngle, NAngle::RADIANS));
        p.SetFinalRA(baseRadius, NAngle(baseAngle, NAngle::RADIANS));
        mFinalCutShape.push_back(p);
    }
}
