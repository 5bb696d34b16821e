/*
 * Decides whether a lens can be edged from its outline, blank and drill features, and throws a
 * text of its own for the first geometric condition that fails. Check runs the parameter checks
 * first, then the outline, then the blank, then each drill feature, since the later steps rely on
 * the outline. CrossesItself tries a cheap turning test before comparing segments through a grid.
 * Encloses and DistanceToOutline together decide whether a drill position touches the lens.
 * Coordinates are relative to the lens centre at the origin.
 */
#include "job/lens/NLensGeometryCheck.h"

#include "job/drill/NDrillFeature.h"
#include "job/lens/NLens.h"
#include "job/tray/NEye.h"
#include "nutils/text/NWException.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace NJob {

namespace {

// The situations in which the sizes of an edging job are checked.
constexpr uint32_t kEdgingMask = 4;

using XY = NShape::XYPair;

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line from
// o to a, zero when the three are in line. For (0,0), (1,0), (0,1) it is 1.
double Cross(const XY& o, const XY& a, const XY& b)
{
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

int Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// Tests the bounding box only, so it is right just for a point already known to be in line with a
// and b. SegmentsMeet calls it after a zero cross product.
bool OnSegment(const XY& a, const XY& b, const XY& p)
{
    return std::min(a.first, b.first) <= p.first && p.first <= std::max(a.first, b.first) &&
           std::min(a.second, b.second) <= p.second && p.second <= std::max(a.second, b.second);
}

// Whether segments ab and cd share a point.
bool SegmentsMeet(const XY& a, const XY& b, const XY& c, const XY& d)
{
    const int d1 = Sign(Cross(c, d, a));
    const int d2 = Sign(Cross(c, d, b));
    const int d3 = Sign(Cross(a, b, c));
    const int d4 = Sign(Cross(a, b, d));
    // A true crossing: the ends of each segment lie on opposite sides of the other. The return
    // below covers touching ends and overlapping segments in one line.
    if (d1 * d2 < 0 && d3 * d4 < 0)
        return true;
    return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) || (d3 == 0 && OnSegment(a, b, c)) ||
           (d4 == 0 && OnSegment(a, b, d));
}

// The points without neighbours repeating the one before (the last point
// repeating the first included).
std::vector<XY> DistinctNeighbours(const std::vector<XY>& points)
{
    // Repeats have to go because CrossesItself skips neighbours by index. In A, B, B, C the
    // segments AB and BC would be two apart yet share B, and would be reported as a crossing.
    std::vector<XY> out;
    out.reserve(points.size());
    for (const XY& p : points)
        if (out.empty() || p != out.back())
            out.push_back(p);
    while (out.size() > 1 && out.back() == out.front())
        out.pop_back();
    return out;
}

// Whether the angle about the origin turns one way only, once around: such
// an outline cannot cross itself.
bool TurnsOnceAroundTheCentre(const std::vector<XY>& p)
{
    // A result of false means only that this quick test could not settle it; CrossesItself then
    // compares the segments.
    double total = 0.0;
    int direction = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const XY& a = p[i];
        const XY& b = p[(i + 1) % p.size()];
        // A point at the origin has no direction, so no turn can be measured from it.
        if ((a.first == 0.0 && a.second == 0.0) || (b.first == 0.0 && b.second == 0.0))
            return false;
        // The signed turn from a to b, taken from cross and dot product, so there is no jump where
        // the polar angle wraps round. The corners of a square around the origin give four steps
        // of a quarter turn, together 2 pi.
        const double step = std::atan2(a.first * b.second - a.second * b.first, a.first * b.first + a.second * b.second);
        const int s = Sign(step);
        if (s == 0 || (direction != 0 && s != direction))
            return false;
        direction = s;
        total += step;
    }
    // The total tells one round from several: an outline going round twice in one direction would
    // reach 4 pi.
    return std::fabs(std::fabs(total) - 2.0 * M_PI) < 1e-6;
}

// The distance from the point to the nearest segment of the closed outline.
double DistanceToOutline(const std::vector<XY>& outline, const XY& p)
{
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const XY& a = outline[i];
        const XY& b = outline[(i + 1) % outline.size()];
        const double dx = b.first - a.first;
        const double dy = b.second - a.second;
        const double length2 = dx * dx + dy * dy;
        // Position of the foot of the perpendicular along the segment, 0 at a and 1 at b. Clamping
        // it makes the nearer end count when the foot falls outside, and a segment without length
        // is treated as the point a.
        double t = length2 > 0.0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / length2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(p.first - (a.first + t * dx), p.second - (a.second + t * dy)));
    }
    return best;
}

} // namespace

void NLensGeometryCheck_Language::DefineText()
{
    SetText("ERR_OUTLINE_TOO_FEW_POINTS", "The lens outline has too few points to be edged.");
    SetText("ERR_OUTLINE_CROSSES_ITSELF", "The lens outline crosses itself.");
    SetText("ERR_BLANK_DIAMETER_INVALID", "The lens blank diameter is not a valid size.");
    SetText("ERR_BLANK_THICKNESS_INVALID", "The lens blank thickness is not a valid size.");
    SetText("ERR_BLANK_TOO_SMALL", "The lens blank is too small for the lens outline.");
    SetText("ERR_DRILL_SIZE_INVALID", "A drill feature has no valid size.");
    SetText("ERR_DRILL_OUTSIDE_LENS", "A drill feature lies outside the lens.");
}

NLensGeometryCheck::NLensGeometryCheck() : NWLanguage(NLensGeometryCheck_Language().GetClassID()) {}

// Touching counts as crossing. For (0,0), (2,2), (2,0), (0,2) the first and third segments meet at
// (1,1), so the result is true.
bool NLensGeometryCheck::CrossesItself(const std::vector<XY>& points)
{
    const std::vector<XY> p = DistinctNeighbours(points);
    const std::size_t n = p.size();
    // With three points or fewer each segment is a neighbour of all the others, so there is no
    // pair to compare.
    if (n < 4)
        return false;
    if (TurnsOnceAroundTheCentre(p))
        return false;
    // Segments by the grid cells their bounding boxes cover; only segments
    // sharing a cell are compared.
    double minX = p[0].first, maxX = minX, minY = p[0].second, maxY = minY;
    for (const XY& q : p) {
        minX = std::min(minX, q.first);
        maxX = std::max(maxX, q.first);
        minY = std::min(minY, q.second);
        maxY = std::max(maxY, q.second);
    }
    // About as many cells as points, for instance 10 by 10 for 100 points, which keeps the lists
    // short when the segments are short.
    const std::size_t side = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(static_cast<double>(n))));
    // The lower limit prevents a division by zero when all points share one x or one y.
    const double cellX = std::max((maxX - minX) / static_cast<double>(side), 1e-9);
    const double cellY = std::max((maxY - minY) / static_cast<double>(side), 1e-9);
    // A point on the far border would fall one past the last column, so the index is held at side
    // - 1.
    const auto column = [&](double x) {
        return std::min(side - 1, static_cast<std::size_t>(std::max(0.0, (x - minX) / cellX)));
    };
    const auto row = [&](double y) {
        return std::min(side - 1, static_cast<std::size_t>(std::max(0.0, (y - minY) / cellY)));
    };
    std::vector<std::vector<std::size_t>> cells(side * side);
    for (std::size_t i = 0; i < n; ++i) {
        const XY& a = p[i];
        const XY& b = p[(i + 1) % n];
        // A segment goes into each cell its bounding box touches. Two segments that meet therefore
        // share at least the cell of the common point, and no crossing is missed.
        for (std::size_t c = column(std::min(a.first, b.first)); c <= column(std::max(a.first, b.first)); ++c)
            for (std::size_t r = row(std::min(a.second, b.second)); r <= row(std::max(a.second, b.second)); ++r)
                cells[r * side + c].push_back(i);
    }
    for (const std::vector<std::size_t>& cell : cells) {
        for (std::size_t u = 0; u < cell.size(); ++u) {
            for (std::size_t v = u + 1; v < cell.size(); ++v) {
                const std::size_t i = cell[u];
                const std::size_t j = cell[v];
                const std::size_t gap = i > j ? i - j : j - i;
                // The second condition covers the last and the first segment, which are joined
                // because the outline is closed.
                if (gap == 1 || gap == n - 1)
                    continue; // neighbours share their end point
                if (SegmentsMeet(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n]))
                    return true;
            }
        }
    }
    return false;
}

// Counts how often a ray from the point towards larger x crosses the outline; an odd count means
// inside. For the square from (0,0) to (2,2) and the point (1,1), the side at x = 2 counts and the
// one at x = 0 does not. A point exactly on the outline may come out either way, so Check also
// measures the distance.
bool NLensGeometryCheck::Encloses(const std::vector<XY>& outline, const XY& point)
{
    bool inside = false;
    const std::size_t n = outline.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const XY& a = outline[i];
        const XY& b = outline[j];
        // One end must be above the point and the other not. This counts a shared corner correctly
        // and leaves out horizontal sides, so the division below cannot be by zero.
        if ((a.second > point.second) != (b.second > point.second) &&
            point.first < (b.first - a.first) * (point.second - a.second) / (b.second - a.second) + a.first)
            inside = !inside;
    }
    return inside;
}

void NLensGeometryCheck::Check(const NEye& eye, const NLens& lens) const
{
    // Sizes within their ranges, each with its own text.
    eye.Groove.CheckIsJobValid(kEdgingMask);
    eye.EdgeStyle.CheckIsJobValid(kEdgingMask);
    eye.Drill.CheckIsJobValid(kEdgingMask);
    lens.EdgeShape.CheckIsJobValid(kEdgingMask);
    lens.BevelPosition.CheckIsJobValid(kEdgingMask);
    lens.ShelfShape.CheckIsJobValid(kEdgingMask);
    lens.ShelfPosition.CheckIsJobValid(kEdgingMask);
    lens.GrooveAngle.CheckIsJobValid(kEdgingMask);

    // Has to come before the crossing test, which passes an outline of fewer than four distinct
    // points as not crossing.
    if (lens.EdgeShape.GetNumPoints() < kMinOutlinePoints)
        throw NUtils::NWException(GetStringID("ERR_OUTLINE_TOO_FEW_POINTS"));
    const std::vector<XY> outline = lens.EdgeShape.GetShapeAsVecXY();
    // The farthest point from the centre, not half the box size, decides the blank size needed.
    double largestRadius = 0.0;
    for (const XY& p : outline)
        largestRadius = std::max(largestRadius, std::hypot(p.first, p.second));
    if (CrossesItself(outline))
        throw NUtils::NWException(GetStringID("ERR_OUTLINE_CROSSES_ITSELF"));

    // A blank size given (0, the default, is none: it is probed) must be a
    // size, and hold the outline.
    if (!lens.Diameter.IsEmpty()) {
        const double diameter = lens.Diameter.NDoubleParam::GetValue();
        // Written as a negated comparison so that NaN is refused too; zero passes.
        if (!lens.Diameter.IsValid() || !(diameter >= 0.0))
            throw NUtils::NWException(GetStringID("ERR_BLANK_DIAMETER_INVALID"));
        // The blank is taken as centred on the origin. With the farthest point at 30, a diameter
        // of 60 is accepted and 59.9 is refused.
        if (diameter > 0.0 && diameter < 2.0 * largestRadius)
            throw NUtils::NWException(GetStringID("ERR_BLANK_TOO_SMALL"));
    }
    if (!lens.Thickness.IsEmpty()) {
        const double thickness = lens.Thickness.NDoubleParam::GetValue();
        if (!lens.Thickness.IsValid() || !(thickness >= 0.0))
            throw NUtils::NWException(GetStringID("ERR_BLANK_THICKNESS_INVALID"));
    }

    for (int i = 0; i < eye.Drill.GetNumFeatures(); ++i) {
        const NDrillFeature& feature = eye.Drill.GetFeature(i);
        const double diameter = feature.Diameter.NDoubleParam::GetValue();
        // Unlike for the blank, zero is refused here. A StartY that is not finite is reported as a
        // size error, whereas the other coordinates are tested in onLens and reported as outside.
        if (!feature.Diameter.IsValid() || !(diameter > 0.0) || !std::isfinite(feature.StartY.GetValue()))
            throw NUtils::NWException(GetStringID("ERR_DRILL_SIZE_INVALID"));
        double startX = feature.StartX.GetValue();
        double endX = feature.EndX.GetValue();
        if (feature.CoordSystem.GetId() != DRILL_SYSTEM_CENTER) {
            // Measured from the box or the edge: taken to the centre first.
            try {
                // Conversion to the centre needs the outline the feature refers to. The exception
                // is caught just below, so a missing outline and a failed conversion end in the
                // same text.
                if (feature.GetShapePointer() == nullptr)
                    throw std::runtime_error("no outline");
                startX = feature.GetStartXFromCenter();
                endX = feature.GetEndXFromCenter();
            } catch (const std::exception&) {
                throw NUtils::NWException(GetStringID("ERR_DRILL_OUTSIDE_LENS"));
            }
        }
        // A feature at the edge (a notch) still takes part of the lens.
        const auto onLens = [&](double x, double y) {
            // Coordinates that are not finite count as outside. With a diameter of 2, a centre 0.8
            // beyond the outline is accepted because the tool still reaches the lens, while one
            // 1.2 beyond is not.
            return std::isfinite(x) && std::isfinite(y) &&
                   (Encloses(outline, {x, y}) || DistanceToOutline(outline, {x, y}) <= diameter / 2.0);
        };
        bool inside = onLens(startX, feature.StartY.GetValue());
        // A hole has a single position; for other types the end point must be on the lens as well.
        if (feature.Type.GetId() != NDrillFeature::TYPE_HOLE)
            inside = inside && onLens(endX, feature.EndY.GetValue());
        if (!inside)
            throw NUtils::NWException(GetStringID("ERR_DRILL_OUTSIDE_LENS"));
    }
}

} // namespace NJob
