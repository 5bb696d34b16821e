#include "toolpath/planner/NFinishedShapeCheck.h"

#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

// Named, so that nothing here meets the helpers of the files built with this one.
namespace finishingwheel {
namespace {

using XY = NFinishedShapeCheck::XY;

// The wheel positions are spaced so that two neighbours leave a cusp of at
// most this height (mm) on the finished edge between them.
constexpr double kCuspHeight = 0.0005;
// A wheel position may reach this far into the outline (mm) and still count
// as touching it: a polygon through a smooth hollow the wheel can follow
// has corners that a wheel on it would graze by about this much.
constexpr double kTouchAllowance = 0.001;
// Halvings of the search for the wheel position across a hollow.
constexpr int kSearchSteps = 30;
// Bounds on the work: outlines of more points are measured on every so
// many of them, wheel positions beyond the count spaced further apart, and
// nothing this large (mm) is a lens or a wheel.
constexpr std::size_t kMaxPoints = 4000;
constexpr double kMaxTouchPoints = 40000.0;
constexpr double kLargest = 1000.0;

struct Candidate {
    XY point;    // on the outline
    XY normal;   // outward, of unit length
    int vertex;  // the outline point touched, or -1 between points
    bool clear;  // known to stand clear of the outline (on its convex hull)
};

class Outline {
public:
    explicit Outline(std::vector<XY> points) : mPoints(std::move(points)) {}

    const std::vector<XY>& Points() const { return mPoints; }

    // The distance from the point to the outline, and whether the point lies
    // inside it.
    double Distance(const XY& c, bool& inside) const
    {
        double best = std::numeric_limits<double>::infinity();
        inside = false;
        const std::size_t n = mPoints.size();
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const XY& a = mPoints[j];
            const XY& b = mPoints[i];
            if ((a.second > c.second) != (b.second > c.second) &&
                c.first < a.first + (c.second - a.second) * (b.first - a.first) / (b.second - a.second))
                inside = !inside;
            const double dx = b.first - a.first;
            const double dy = b.second - a.second;
            const double length2 = dx * dx + dy * dy;
            double t = length2 > 0.0 ? ((c.first - a.first) * dx + (c.second - a.second) * dy) / length2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = a.first + t * dx - c.first;
            const double ey = a.second + t * dy - c.second;
            best = std::min(best, ex * ex + ey * ey);
        }
        return std::sqrt(best);
    }

    // Whether a wheel of the radius centred there stays outside the outline.
    bool Clear(const XY& c, double radius) const
    {
        bool inside = false;
        const double distance = Distance(c, inside);
        return !inside && distance >= radius - kTouchAllowance;
    }

private:
    std::vector<XY> mPoints;
};

// The points without neighbours repeating the one before (the last point
// repeating the first included), at most kMaxPoints of them; nothing when a
// point is no number or lies beyond kLargest.
std::vector<XY> Distinct(const std::vector<XY>& points)
{
    std::vector<XY> out;
    const std::size_t every = points.size() / kMaxPoints + 1;
    out.reserve(points.size() / every + 1);
    for (std::size_t i = 0; i < points.size(); i += every) {
        const XY& p = points[i];
        if (!(std::hypot(p.first, p.second) < kLargest))
            return {};
        if (out.empty() || p != out.back())
            out.push_back(p);
    }
    while (out.size() > 1 && out.back() == out.front())
        out.pop_back();
    return out;
}

double Cross(const XY& a, const XY& b) { return a.first * b.second - a.second * b.first; }

double Turn(const XY& o, const XY& a, const XY& b)
{
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

XY Rotated(const XY& v, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {v.first * c - v.second * s, v.first * s + v.second * c};
}

// Which edges of the outline (edge i from point i to point i + 1) lie on its
// convex hull: a wheel touching such an edge, or a corner between two of
// them, stands clear of the whole outline.
std::vector<bool> HullEdges(const std::vector<XY>& p, bool counterClockwise)
{
    const std::size_t n = p.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    // The hull counter-clockwise (monotone chain), without points on its sides.
    std::vector<std::size_t> hull(2 * n);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (k >= 2 && Turn(p[hull[k - 2]], p[hull[k - 1]], p[order[i]]) <= 0.0)
            --k;
        hull[k++] = order[i];
    }
    for (std::size_t i = n - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Turn(p[hull[k - 2]], p[hull[k - 1]], p[order[i]]) <= 0.0)
            --k;
        hull[k++] = order[i];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    std::vector<bool> edges(n, false);
    for (std::size_t h = 0; h < hull.size(); ++h) {
        const std::size_t from = hull[h];
        const std::size_t to = hull[(h + 1) % hull.size()];
        if (counterClockwise && (from + 1) % n == to)
            edges[from] = true;
        else if (!counterClockwise && (to + 1) % n == from)
            edges[to] = true;
    }
    return edges;
}

// Where the wheel touches the outline: along every edge, with the edge's
// normal, and round every outward corner, with the normals between its two
// edges', no further apart than `spacing` (mm) on the wheel's centre path.
std::vector<Candidate> TouchPoints(const std::vector<XY>& p, double radius, double spacing)
{
    const std::size_t n = p.size();
    double area = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        area += Cross(p[i], p[(i + 1) % n]);
    const double outward = area >= 0.0 ? 1.0 : -1.0;
    const std::vector<bool> hull = HullEdges(p, area >= 0.0);
    std::vector<XY> normals(n);
    for (std::size_t i = 0; i < n; ++i) {
        const XY& a = p[i];
        const XY& b = p[(i + 1) % n];
        const double dx = b.first - a.first;
        const double dy = b.second - a.second;
        const double length = std::hypot(dx, dy);
        normals[i] = {outward * dy / length, -outward * dx / length};
    }
    // A long or winding outline gets its wheel positions further apart.
    double path = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const XY& before = normals[i];
        const XY& after = normals[(i + 1) % n];
        const XY& b = p[(i + 1) % n];
        const double turn = std::atan2(Cross(before, after), before.first * after.first + before.second * after.second);
        path += std::hypot(b.first - p[i].first, b.second - p[i].second) + radius * std::fabs(turn);
    }
    spacing = std::max(spacing, path / kMaxTouchPoints);
    std::vector<Candidate> candidates;
    candidates.reserve(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t next = (i + 1) % n;
        const XY& a = p[i];
        const XY& b = p[next];
        const double length = std::hypot(b.first - a.first, b.second - a.second);
        const int steps = std::max(1, static_cast<int>(std::ceil(length / spacing)));
        for (int j = 0; j <= steps; ++j) {
            const double t = static_cast<double>(j) / steps;
            const int vertex = j == 0 ? static_cast<int>(i) : (j == steps ? static_cast<int>(next) : -1);
            candidates.push_back({{a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)},
                                  normals[i], vertex, hull[i]});
        }
        // Round the corner at b towards the next edge's normal, when the
        // outline turns away from the wheel there.
        const XY& before = normals[i];
        const XY& after = normals[next];
        const double turn = std::atan2(Cross(before, after), before.first * after.first + before.second * after.second);
        if (turn * outward <= 0.0)
            continue;
        const int arcSteps = static_cast<int>(std::ceil(std::fabs(turn) * radius / spacing));
        for (int j = 1; j < arcSteps; ++j)
            candidates.push_back(
                {b, Rotated(before, turn * j / arcSteps), static_cast<int>(next), hull[i] && hull[next]});
    }
    return candidates;
}

// The wheel's centre for a touch point: on the normal at the wheel's radius,
// or, where the wheel would cut into the outline there (a hollow narrower than
// the wheel), the nearest place further out along the normal where it
// stands clear. False when there is none; `touches` tells whether the wheel
// touches the outline at the touch point itself.
bool WheelCentre(const Outline& outline, const Candidate& touch, double radius, double reach, XY& centre,
                 bool& touches)
{
    const auto at = [&](double t) {
        return XY{touch.point.first + t * touch.normal.first, touch.point.second + t * touch.normal.second};
    };
    centre = at(radius);
    touches = touch.clear || outline.Clear(centre, radius);
    if (touches)
        return true;
    double blocked = radius;
    double clear = radius + reach;
    if (!outline.Clear(at(clear), radius))
        return false;
    for (int i = 0; i < kSearchSteps; ++i) {
        const double middle = 0.5 * (blocked + clear);
        (outline.Clear(at(middle), radius) ? clear : blocked) = middle;
    }
    centre = at(clear);
    return true;
}

} // namespace
} // namespace finishingwheel

NFinishedShapeCheck::Departure NFinishedShapeCheck::LargestDeparture(const std::vector<XY>& points,
                                                                      double wheelRadius)
{
    using namespace finishingwheel;
    Departure largest;
    const Outline outline(Distinct(points));
    const std::vector<XY>& p = outline.Points();
    if (p.size() < 3 || !(wheelRadius > 0.0) || !(wheelRadius < kLargest))
        return largest;
    bool centreInside = false;
    outline.Distance({0.0, 0.0}, centreInside);
    if (!centreInside)
        return largest; // no centre to measure from

    double extent = 0.0;
    for (const XY& q : p)
        extent = std::max(extent, std::hypot(q.first, q.second));
    const double spacing = std::sqrt(8.0 * wheelRadius * kCuspHeight);
    std::vector<XY> centres;
    // The outline points the wheel touches: the finished edge is there.
    std::vector<bool> touched(p.size(), false);
    for (const Candidate& touch : TouchPoints(p, wheelRadius, spacing)) {
        XY centre;
        bool touches = false;
        if (!WheelCentre(outline, touch, wheelRadius, 2.0 * extent + 1.0, centre, touches))
            continue;
        centres.push_back(centre);
        // Touched seen from the centre: the ray through the point meets the
        // wheel right there.
        if (touches && touch.vertex >= 0 &&
            touch.normal.first * touch.point.first + touch.normal.second * touch.point.second > 0.0)
            touched[static_cast<std::size_t>(touch.vertex)] = true;
    }

    // Along the ray through each outline point the wheel does not touch, the
    // finished edge is where the ray first meets a wheel.
    const double r2 = wheelRadius * wheelRadius;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (touched[i])
            continue;
        const XY& q = p[i];
        const double r = std::hypot(q.first, q.second);
        if (r == 0.0)
            continue;
        const XY u{q.first / r, q.second / r};
        double edge = std::numeric_limits<double>::infinity();
        for (const XY& c : centres) {
            const double along = u.first * c.first + u.second * c.second;
            if (along <= 0.0)
                continue;
            const double across = u.first * c.second - u.second * c.first;
            const double half2 = r2 - across * across;
            if (half2 < 0.0)
                continue;
            edge = std::min(edge, along - std::sqrt(half2));
        }
        if (std::isfinite(edge) && edge - r > largest.distance) {
            largest.distance = edge - r;
            largest.angle = std::atan2(q.second, q.first);
        }
    }
    return largest;
}

// The planner's part, on its thread while it prepares: what the finishing
// phase's wheel leaves of the final outline.
void NToolPath::MeasureFinishedShape()
{
    mFinishedShapeDeparture = 0.0;
    const NCyclePhase* finishing = GetPhaseByType(NCyclePhase::PHASE_FINISHING);
    if (finishing == nullptr || !finishing->NeedToExecute())
        return;
    const double radius = finishing->GetCuttingRadius();
    const NFinishedShapeCheck::Departure departure =
        NFinishedShapeCheck::LargestDeparture(mFinalShape.GetShapeAsVecXY(), radius);
    mFinishedShapeDeparture = departure.distance;
    if (departure.distance > NFinishedShapeCheck::kSizingTolerance)
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2,
                  "The finishing wheel (radius %.3f mm) leaves the edge up to %.3f mm outside the outline "
                  "(at %.1f degrees)",
                  radius, departure.distance, departure.angle * 180.0 / M_PI);
}
