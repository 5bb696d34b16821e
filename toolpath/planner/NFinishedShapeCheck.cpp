#include "toolpath/planner/NFinishedShapeCheck.h"

#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

// Named, so that nothing here meets the helpers of the files built with this one.
namespace finishingwheel {
namespace {

using XY = NFinishedShapeCheck::XY;

// The wheel positions are spaced so that two neighbours leave a cusp of at
// most this height (mm) on the finished edge between them.
constexpr double kCuspHeight = NFinishedShapeCheck::kCuspHeight;
// A wheel position counts as clear of the outline when it reaches no further
// into it than this (mm): the rounding of the coordinates, no more. A wheel
// let into the outline by more would stand the edge nearer than the wheel
// can leave it, and the check would read low.
constexpr double kRounding = 1e-9;
// A wheel pushed off the outline along a touch point's normal is pushed this
// much (mm) further than the overlap it is found with, so that the push
// ends in a step or two where it would otherwise only close in on the place
// where the wheel stands clear: the edge is found at most this much further
// out for it, never nearer.
constexpr double kPushSlack = NFinishedShapeCheck::kPushSlack;
// Safe steps along a touch point's normal before the search for the wheel
// position across a hollow goes on by halvings, and the halvings.
constexpr int kMarchSteps = 48;
constexpr int kSearchSteps = 30;
// Bounds on the work: wheel positions beyond the count are spaced further
// apart, and nothing this large (mm) is a lens or a wheel.
constexpr double kMaxTouchPoints = 40000.0;
constexpr double kLargest = 1000.0;
// A run of outline points the wheel bridges with less dip (mm) than this
// is taken as bridged: the edge found stands at most this much further out.
constexpr double kBridgeSag = NFinishedShapeCheck::kBridgeSag;
// Edges or wheel positions to a leaf of the search trees.
constexpr std::size_t kLeafSize = 8;

// The length of the vector: every value here is well within range, where
// this costs a fraction of std::hypot (a point of no number or beyond range
// gives no number or infinity all the same).
double Length(double x, double y) { return std::sqrt(x * x + y * y); }

struct Candidate {
    XY point;    // on the outline
    XY normal;   // outward, of unit length
    int vertex;  // the outline point touched, or -1 between points
    bool clear;  // known to stand clear of the outline (on its convex hull)
    bool inner;  // the wheel resting in the inner corner at `vertex`, touching both its edges but not it
    // How far out along the normal the wheel's centre may stand, at the
    // nearest: the wheel's radius, or further where it is known to reach
    // into the outline nearer than that.
    double reach;
};

// A place where a wheel touches the outline: one of its points, or a point
// along an edge.
struct Contact {
    XY point;
    bool corner = true;
};

// How far along the ray from the centre in the direction u (of unit length)
// it meets the wheel of the radius centred at c, or infinity.
double Meeting(const XY& c, double radius, const XY& u)
{
    const double along = u.first * c.first + u.second * c.second;
    const double across = u.first * c.second - u.second * c.first;
    const double half2 = radius * radius - across * across;
    if (along <= 0.0 || half2 < 0.0)
        return std::numeric_limits<double>::infinity();
    return along - std::sqrt(half2);
}

struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();

    void Add(const XY& p)
    {
        x0 = std::min(x0, p.first);
        y0 = std::min(y0, p.second);
        x1 = std::max(x1, p.first);
        y1 = std::max(y1, p.second);
    }
    void Add(const Box& b)
    {
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    // The squared distance from the point to the box (0 inside).
    double Distance2(const XY& c) const
    {
        const double dx = std::max({x0 - c.first, 0.0, c.first - x1});
        const double dy = std::max({y0 - c.second, 0.0, c.second - y1});
        return dx * dx + dy * dy;
    }
};

// A tree of boxes over runs of items, each node's box holding its run's:
// nodes[0] is the root, a node's children follow it in `nodes`.
struct BoxTree {
    struct Node {
        Box box;
        std::size_t first = 0; // the run of items
        std::size_t last = 0;  // one past it
        std::size_t right = 0; // the second child (the first is the next node); 0 for a leaf
    };
    std::vector<Node> nodes;

    // Builds the tree over items first .. last, of which `boxOf` gives each
    // one's box; `split` splits a run of more than kLeafSize items (it may
    // reorder them) and returns where. A node's box is its children's.
    // Returns the node's index.
    template <typename BoxOf, typename Split>
    std::size_t Build(std::size_t first, std::size_t last, const BoxOf& boxOf, const Split& split)
    {
        const std::size_t at = nodes.size();
        nodes.push_back({});
        nodes[at].first = first;
        nodes[at].last = last;
        if (last - first > kLeafSize) {
            const std::size_t middle = split(first, last);
            Build(first, middle, boxOf, split);
            const std::size_t right = Build(middle, last, boxOf, split);
            nodes[at].right = right;
            Box box = nodes[at + 1].box;
            box.Add(nodes[right].box);
            nodes[at].box = box;
        } else {
            Box box;
            for (std::size_t i = first; i < last; ++i)
                box.Add(boxOf(i));
            nodes[at].box = box;
        }
        return at;
    }
};

// The outline with a tree over its edges (edge i from point i to point
// i + 1), in runs along the outline, built at its first search.
class Outline {
public:
    explicit Outline(std::vector<XY> points) : mPoints(std::move(points)) {}

    const std::vector<XY>& Points() const { return mPoints; }

    // Whether the point lies inside the outline (an even-odd count of the
    // edges crossing the ray from it in +x).
    bool Inside(const XY& c) const
    {
        const BoxTree& tree = Tree();
        bool inside = false;
        const std::size_t n = mPoints.size();
        std::size_t stack[64];
        std::size_t depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const std::size_t at = stack[--depth];
            const BoxTree::Node& node = tree.nodes[at];
            if (c.second < node.box.y0 || c.second > node.box.y1 || c.first > node.box.x1)
                continue;
            if (node.right != 0) {
                stack[depth++] = node.right;
                stack[depth++] = at + 1;
                continue;
            }
            for (std::size_t i = node.first; i < node.last; ++i)
                if (Crosses(mPoints[i], mPoints[(i + 1) % n], c))
                    inside = !inside;
        }
        return inside;
    }

    // The distance from the point to the outline, or `cap` when that is less;
    // `nearest`, when given, is set to the outline's point nearest it and
    // `corner` to whether that is one of its points (when nearer than the cap).
    double Distance(const XY& c, double cap, XY* nearest = nullptr, bool* corner = nullptr) const
    {
        const BoxTree& tree = Tree();
        double best = cap * cap;
        // Nodes to visit, with their boxes' squared distances.
        std::pair<std::size_t, double> stack[64];
        std::size_t depth = 0;
        stack[depth++] = {0, tree.nodes[0].box.Distance2(c)};
        while (depth > 0) {
            const auto [at, near] = stack[--depth];
            if (near >= best)
                continue;
            const BoxTree::Node& node = tree.nodes[at];
            if (node.right != 0) {
                const std::size_t left = at + 1;
                const std::size_t right = node.right;
                const double nearLeft = tree.nodes[left].box.Distance2(c);
                const double nearRight = tree.nodes[right].box.Distance2(c);
                // The nearer child first (on top of the stack).
                if (nearLeft <= nearRight) {
                    stack[depth++] = {right, nearRight};
                    stack[depth++] = {left, nearLeft};
                } else {
                    stack[depth++] = {left, nearLeft};
                    stack[depth++] = {right, nearRight};
                }
                continue;
            }
            for (std::size_t i = node.first; i < node.last; ++i) {
                const Edge& e = mEdges[i];
                const double t = std::clamp(((c.first - e.x) * e.dx + (c.second - e.y) * e.dy) * e.inverse, 0.0, 1.0);
                const double ex = e.x + t * e.dx - c.first;
                const double ey = e.y + t * e.dy - c.second;
                const double d2 = ex * ex + ey * ey;
                if (d2 < best) {
                    best = d2;
                    if (nearest != nullptr) {
                        *nearest = {c.first + ex, c.second + ey};
                        *corner = t <= 0.0 || t >= 1.0;
                    }
                }
            }
        }
        return std::sqrt(best);
    }

    // Whether a wheel of the radius centred there stays outside the outline.
    bool Clear(const XY& c, double radius) const
    {
        return Distance(c, radius) >= radius - kRounding && !Inside(c);
    }

    // The same as Inside, from every edge: for a single point, without the tree.
    bool Encloses(const XY& c) const
    {
        bool inside = false;
        const std::size_t n = mPoints.size();
        for (std::size_t i = 0; i < n; ++i)
            if (Crosses(mPoints[i], mPoints[(i + 1) % n], c))
                inside = !inside;
        return inside;
    }

private:
    // Whether the edge from a to b crosses the ray from c in +x.
    static bool Crosses(const XY& a, const XY& b, const XY& c)
    {
        return (a.second > c.second) != (b.second > c.second) &&
               c.first < a.first + (c.second - a.second) * (b.first - a.first) / (b.second - a.second);
    }

    // The tree over the edges, built at the first search: an outline on its
    // convex hull all round needs none.
    const BoxTree& Tree() const
    {
        if (mTree.nodes.empty())
            Build();
        return mTree;
    }

    void Build() const
    {
        const std::size_t n = mPoints.size();
        if (n < 3)
            return;
        mEdges.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const XY& a = mPoints[i];
            const XY& b = mPoints[(i + 1) % n];
            const double dx = b.first - a.first;
            const double dy = b.second - a.second;
            const double length2 = dx * dx + dy * dy;
            mEdges.push_back({a.first, a.second, dx, dy, length2 > 0.0 ? 1.0 / length2 : 0.0});
        }
        mTree.nodes.reserve(4 * (n / kLeafSize + 1));
        mTree.Build(
            0, n,
            [&](std::size_t i) {
                Box b;
                b.Add(mPoints[i]);
                b.Add(mPoints[(i + 1) % n]);
                return b;
            },
            [](std::size_t first, std::size_t last) { return first + (last - first) / 2; });
    }

    // An edge as the distance needs it: its start, its direction and the
    // inverse of its squared length (0 for an edge of no length).
    struct Edge {
        double x, y, dx, dy, inverse;
    };
    std::vector<XY> mPoints;
    mutable std::vector<Edge> mEdges;
    mutable BoxTree mTree;
};

// The wheel positions with a tree over them, for the first wheel a ray
// from the centre meets.
class Wheels {
public:
    Wheels(std::vector<XY> centres, double radius) : mCentres(std::move(centres)), mRadius(radius)
    {
        if (mCentres.empty())
            return;
        mTree.nodes.reserve(4 * (mCentres.size() / kLeafSize + 1));
        mTree.Build(
            0, mCentres.size(),
            [&](std::size_t i) {
                Box b;
                b.Add(mCentres[i]);
                return b;
            },
            [&](std::size_t first, std::size_t last) {
                // Split across the longer side of the run's box.
                Box box;
                for (std::size_t i = first; i < last; ++i)
                    box.Add(mCentres[i]);
                const std::size_t middle = first + (last - first) / 2;
                const bool alongX = box.x1 - box.x0 >= box.y1 - box.y0;
                std::nth_element(mCentres.begin() + static_cast<std::ptrdiff_t>(first),
                                 mCentres.begin() + static_cast<std::ptrdiff_t>(middle),
                                 mCentres.begin() + static_cast<std::ptrdiff_t>(last),
                                 [alongX](const XY& a, const XY& b) {
                                     return alongX ? a.first < b.first : a.second < b.second;
                                 });
                return middle;
            });
    }

    // How far along the ray from the centre in the direction u (of unit
    // length) it first meets a wheel ahead of the centre: infinity for none.
    // The search stops at the first wheel met no further than `enough`;
    // `met` is set to the wheel met.
    double FirstMet(const XY& u, double enough, std::size_t& met) const
    {
        double best = std::numeric_limits<double>::infinity();
        if (mCentres.empty())
            return best;
        const double r2 = mRadius * mRadius;
        std::size_t stack[64];
        std::size_t depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const BoxTree::Node& node = mTree.nodes[stack[--depth]];
            if (!(Nearest(node.box, u) < best))
                continue;
            if (node.right != 0) {
                const std::size_t left = static_cast<std::size_t>(&node - mTree.nodes.data()) + 1;
                const std::size_t right = node.right;
                if (Nearest(mTree.nodes[left].box, u) <= Nearest(mTree.nodes[right].box, u)) {
                    stack[depth++] = right;
                    stack[depth++] = left;
                } else {
                    stack[depth++] = left;
                    stack[depth++] = right;
                }
                continue;
            }
            for (std::size_t i = node.first; i < node.last; ++i) {
                const XY& c = mCentres[i];
                const double along = u.first * c.first + u.second * c.second;
                if (along <= 0.0)
                    continue;
                const double across = u.first * c.second - u.second * c.first;
                const double half2 = r2 - across * across;
                if (half2 < 0.0)
                    continue;
                const double at = along - std::sqrt(half2);
                if (at < best) {
                    best = at;
                    met = i;
                }
            }
            if (best <= enough)
                return best;
        }
        return best;
    }

    // How far along the ray it meets the wheel (an index `met` gave), or
    // infinity: no nearer than where it first meets any.
    double Meets(std::size_t wheel, const XY& u) const { return Meeting(mCentres[wheel], mRadius, u); }

private:
    // No further than the ray from the centre in the direction u meets any
    // wheel centred in the box: the nearest along the ray less the half
    // chord of a wheel centred the least distance across it. Infinity when
    // no wheel centred there reaches the ray, or all lie behind the centre.
    double Nearest(const Box& box, const XY& u) const
    {
        const XY corners[4] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}};
        double alongLeast = std::numeric_limits<double>::infinity();
        double alongMost = -std::numeric_limits<double>::infinity();
        double acrossLeast = std::numeric_limits<double>::infinity();
        double acrossMost = -std::numeric_limits<double>::infinity();
        for (const XY& c : corners) {
            const double along = u.first * c.first + u.second * c.second;
            const double across = u.first * c.second - u.second * c.first;
            alongLeast = std::min(alongLeast, along);
            alongMost = std::max(alongMost, along);
            acrossLeast = std::min(acrossLeast, across);
            acrossMost = std::max(acrossMost, across);
        }
        if (alongMost <= 0.0)
            return std::numeric_limits<double>::infinity();
        const double across = acrossLeast > 0.0 ? acrossLeast : (acrossMost < 0.0 ? -acrossMost : 0.0);
        const double half2 = mRadius * mRadius - across * across;
        if (half2 < 0.0)
            return std::numeric_limits<double>::infinity();
        return alongLeast - std::sqrt(half2);
    }

    std::vector<XY> mCentres;
    double mRadius;
    BoxTree mTree;
};

// The points without neighbours repeating the one before (the last point
// repeating the first included); nothing when a point is no number or lies
// beyond kLargest. Every point counts: a ripple finer than a sampling of
// the points would be lost in it.
std::vector<XY> Distinct(const std::vector<XY>& points)
{
    std::vector<XY> out;
    out.reserve(points.size());
    for (const XY& p : points) {
        if (!(Length(p.first, p.second) < kLargest))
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
        const double length = Length(dx, dy);
        normals[i] = {outward * dy / length, -outward * dx / length};
    }
    // The turn at each point, from the edge before it to the edge after it.
    std::vector<double> turns(n);
    for (std::size_t i = 0; i < n; ++i) {
        const XY& before = normals[(i + n - 1) % n];
        const XY& after = normals[i];
        turns[i] = std::atan2(Cross(before, after), before.first * after.first + before.second * after.second);
    }
    // A long or winding outline gets its wheel positions further apart.
    double path = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const XY& b = p[(i + 1) % n];
        path += Length(b.first - p[i].first, b.second - p[i].second) + radius * std::fabs(turns[(i + 1) % n]);
    }
    spacing = std::max(spacing, path / kMaxTouchPoints);
    // How far from each inner corner the wheel resting on both its edges
    // touches them (0 at an outward corner, or where that is beyond reach).
    std::vector<double> wedged(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        if (turns[i] * outward < 0.0 && std::fabs(turns[i]) < 0.5 * std::numbers::pi)
            wedged[i] = radius * std::tan(0.5 * std::fabs(turns[i]));
    // Along each edge between the places where the wheels resting in its
    // inner corners touch it: nearer a corner the wheel would reach the
    // corner's other edge, and stands no nearer than the one resting there.
    // An edge too short for both is taken whole. The part of the edge (from,
    // to) and the steps along it.
    const auto along = [&](std::size_t i, double length, double& from, double& to) {
        from = wedged[i] / length;
        to = 1.0 - wedged[(i + 1) % n] / length;
        if (!(from <= to)) {
            from = 0.0;
            to = 1.0;
        }
        return std::max(1, static_cast<int>(std::ceil((to - from) * length / spacing)));
    };
    const auto arcSteps = [&](double turn) { return static_cast<int>(std::ceil(std::fabs(turn) * radius / spacing)); };
    // Counted first: a long outline's positions take megabytes, which
    // should be taken once and no more than needed.
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const XY& b = p[(i + 1) % n];
        double from = 0.0;
        double to = 1.0;
        const double turn = turns[(i + 1) % n];
        count += static_cast<std::size_t>(along(i, Length(b.first - p[i].first, b.second - p[i].second), from, to)) + 1;
        count += turn * outward < 0.0 ? 1 : (turn * outward > 0.0 ? static_cast<std::size_t>(arcSteps(turn)) : 0);
    }
    std::vector<Candidate> candidates;
    candidates.reserve(count);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t next = (i + 1) % n;
        const XY& a = p[i];
        const XY& b = p[next];
        const double length = Length(b.first - a.first, b.second - a.second);
        double from = 0.0;
        double to = 1.0;
        const int steps = along(i, length, from, to);
        for (int j = 0; j <= steps; ++j) {
            const double t = from + (to - from) * j / steps;
            const int vertex = j == 0 && from == 0.0 ? static_cast<int>(i)
                                                     : (j == steps && to == 1.0 ? static_cast<int>(next) : -1);
            candidates.push_back({{a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)},
                                  normals[i], vertex, hull[i], false, radius});
        }
        // Round the corner at b towards the next edge's normal, when the
        // outline turns away from the wheel there.
        const XY& before = normals[i];
        const double turn = turns[next];
        if (turn * outward < 0.0) {
            // An inner corner: the wheel that rests on both its edges stands
            // on the line halving it. Wheels beside it leave the edge at the
            // corner higher by their distance from it times the sine of the
            // half turn, far more than a cusp; so that one is tried itself,
            // from where it touches both edges' lines when both edges reach
            // that far (nearer, it reaches into both). It never touches the
            // corner, whose ray it mostly meets first.
            const XY half = Rotated(before, 0.5 * turn);
            const XY& after2 = p[(next + 1) % n];
            const bool onBoth = wedged[next] > 0.0 && wedged[next] <= length &&
                                wedged[next] <= Length(after2.first - b.first, after2.second - b.second);
            candidates.push_back(
                {b, half, static_cast<int>(next), false, true, onBoth ? radius / std::cos(0.5 * turn) : radius});
            continue;
        }
        if (turn * outward == 0.0)
            continue;
        const int arc = arcSteps(turn);
        for (int j = 1; j < arc; ++j)
            candidates.push_back(
                {b, Rotated(before, turn * j / arc), static_cast<int>(next), hull[i] && hull[next], false, radius});
    }
    return candidates;
}

// The wheel's centre for a touch point: on the normal at the wheel's radius,
// or, where the wheel would cut into the outline there (a hollow narrower than
// the wheel), the nearest place further out along the normal where it
// stands clear. False when there is none; `touches` tells whether the wheel
// touches the outline at the touch point itself.
bool WheelCentre(const Outline& outline, const Candidate& touch, double radius, double reach, XY& centre,
                 bool& touches, Contact& contact, bool& contacted, bool firstOnly = false)
{
    const auto at = [&](double t) {
        return XY{touch.point.first + t * touch.normal.first, touch.point.second + t * touch.normal.second};
    };
    centre = at(touch.reach);
    touches = touch.clear;
    contacted = false;
    if (touches)
        return true;
    // Out along the normal in steps that pass a place where the wheel stands
    // clear by no more than kPushSlack: a wheel centred within `radius -
    // distance` of a point that far from the outline still reaches it, and
    // one centred in the lens must first leave it and then stand its radius
    // off. The place the wheel touches is seen up to that much beyond it.
    const double end = touch.reach + reach;
    const double seen = radius + 2.0 * kPushSlack;
    double blocked = touch.reach;
    for (int i = 0; i < kMarchSteps; ++i) {
        const XY c = at(blocked);
        Contact nearest;
        const double seenAt = outline.Distance(c, seen, &nearest.point, &nearest.corner);
        const double distance = std::min(seenAt, radius);
        double step = radius - distance + kPushSlack;
        if (distance >= radius - kRounding) {
            if (!outline.Inside(c)) {
                centre = c;
                touches = i == 0;
                contacted = seenAt < seen;
                contact = nearest;
                return true;
            }
            step = distance + radius;
        }
        if (firstOnly)
            return false;
        blocked += step;
        if (blocked >= end)
            return false;
    }
    // A normal along a wall just nearer than the wheel's radius: halvings.
    double clear = end;
    if (!outline.Clear(at(clear), radius))
        return false;
    for (int i = 0; i < kSearchSteps; ++i) {
        const double middle = 0.5 * (blocked + clear);
        (outline.Clear(at(middle), radius) ? clear : blocked) = middle;
    }
    centre = at(clear);
    contacted = outline.Distance(centre, seen, &contact.point, &contact.corner) < seen;
    return true;
}

// Where a wheel of the radius rests on both places, on the side of the
// wheels centred at `one` and `other` that touch them: as a touch point
// halfway between the places, with the normal out towards that wheel's
// centre, reaching as far as it. A place on an edge holds the centre on the
// edge's line moved out by the radius, a corner on the circle of the radius
// about it. Nothing when there is no such place near the two wheels.
std::optional<Candidate> Resting(const Contact& a, const XY& one, const Contact& b, const XY& other, double radius)
{
    const auto minus = [](const XY& p, const XY& q) { return XY{p.first - q.first, p.second - q.second}; };
    const auto dot = [](const XY& p, const XY& q) { return p.first * q.first + p.second * q.second; };
    const XY towards{0.5 * (one.first + other.first), 0.5 * (one.second + other.second)};
    const double near = Length(one.first - other.first, one.second - other.second) + radius;
    // The line of centres of a wheel on an edge: a point and its direction.
    const auto line = [&](const Contact& c, const XY& centre, XY& at, XY& along) {
        const XY out = minus(centre, c.point);
        const double length = Length(out.first, out.second);
        if (!(length > 0.0))
            return false;
        at = {c.point.first + radius * out.first / length, c.point.second + radius * out.second / length};
        along = {-out.second / length, out.first / length};
        return true;
    };
    XY centre;
    if (a.corner && b.corner) {
        const XY ab = minus(b.point, a.point);
        const double apart = Length(ab.first, ab.second);
        if (!(apart > kRounding) || apart >= 2.0 * radius)
            return std::nullopt;
        XY normal{-ab.second / apart, ab.first / apart};
        const XY middle{0.5 * (a.point.first + b.point.first), 0.5 * (a.point.second + b.point.second)};
        if (dot(normal, minus(towards, middle)) < 0.0)
            normal = {-normal.first, -normal.second};
        const double height = std::sqrt(radius * radius - 0.25 * apart * apart);
        centre = {middle.first + height * normal.first, middle.second + height * normal.second};
    } else if (!a.corner && !b.corner) {
        XY at1, along1, at2, along2;
        if (!line(a, one, at1, along1) || !line(b, other, at2, along2))
            return std::nullopt;
        const double across = Cross(along1, along2);
        if (std::fabs(across) < 1e-9)
            return std::nullopt;
        const double s = Cross(minus(at2, at1), along2) / across;
        centre = {at1.first + s * along1.first, at1.second + s * along1.second};
    } else {
        const Contact& edge = a.corner ? b : a;
        const Contact& point = a.corner ? a : b;
        XY at, along;
        if (!line(edge, a.corner ? other : one, at, along))
            return std::nullopt;
        // at + s along, at the radius from the corner: the root nearer the wheels.
        const XY from = minus(at, point.point);
        const double half = dot(along, from);
        const double discriminant = half * half - (dot(from, from) - radius * radius);
        if (discriminant < 0.0)
            return std::nullopt;
        const double root = std::sqrt(discriminant);
        const XY first{at.first + (-half - root) * along.first, at.second + (-half - root) * along.second};
        const XY second{at.first + (-half + root) * along.first, at.second + (-half + root) * along.second};
        const XY d1 = minus(first, towards);
        const XY d2 = minus(second, towards);
        centre = dot(d1, d1) <= dot(d2, d2) ? first : second;
    }
    const XY middle{0.5 * (a.point.first + b.point.first), 0.5 * (a.point.second + b.point.second)};
    const XY out = minus(centre, middle);
    const double reach = Length(out.first, out.second);
    const XY off = minus(centre, towards);
    if (!(reach > kRounding) || !(Length(off.first, off.second) < near))
        return std::nullopt;
    return Candidate{middle, {out.first / reach, out.second / reach}, -1, false, false, reach};
}

// The outline points the wheel positions are found from (their indices):
// a run of points that lies inside the chord between the points on either
// side of it, where that chord is short enough for the wheel resting on its
// ends to dip no more than kBridgeSag below it, is one the wheel bridges
// anyway, and only the chord's ends are kept. The outline kept encloses the
// whole outline and stands at most kBridgeSag outside what the wheel leaves
// of it, so the finished edge found from it stands no nearer and at most
// kBridgeSag further out. A dense outline with a ripple far finer than the
// wheel falls to a few points per chord length; one the wheel follows
// everywhere keeps every point.
std::vector<std::size_t> BridgeEnds(const std::vector<XY>& p, double radius, bool counterClockwise)
{
    const std::size_t n = p.size();
    const double sag = std::min(kBridgeSag, radius);
    const double chord = 2.0 * std::sqrt(sag * (2.0 * radius - sag));
    const double chord2 = chord * chord;
    const double inward = counterClockwise ? 1.0 : -1.0;
    const auto far2 = [&](std::size_t a, std::size_t b) {
        const double dx = p[b].first - p[a].first;
        const double dy = p[b].second - p[a].second;
        return dx * dx + dy * dy;
    };
    // A stack of the points kept so far: the last one is dropped while it
    // lies inside (or on) the chord from the one before it to the next point.
    std::vector<std::size_t> kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        while (kept.size() >= 2 && inward * Turn(p[kept[kept.size() - 2]], p[kept.back()], p[i]) <= 0.0 &&
               far2(kept[kept.size() - 2], i) <= chord2)
            kept.pop_back();
        kept.push_back(i);
    }
    // The stack may leave a point outside a chord where the outline doubles
    // back on itself: every chord is checked against every point it drops,
    // and a chord that does not hold them all keeps them.
    std::vector<std::size_t> checked;
    checked.reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::size_t a = kept[k];
        checked.push_back(a);
        if (k + 1 == kept.size())
            break;
        const std::size_t b = kept[k + 1];
        if (b == a + 1)
            continue;
        const double dx = p[b].first - p[a].first;
        const double dy = p[b].second - p[a].second;
        const double length2 = dx * dx + dy * dy;
        bool holds = length2 > 0.0 && length2 <= chord2;
        for (std::size_t i = a + 1; holds && i < b; ++i) {
            const double ex = p[i].first - p[a].first;
            const double ey = p[i].second - p[a].second;
            const double along = ex * dx + ey * dy;
            holds = inward * (dx * ey - dy * ex) >= 0.0 && along >= 0.0 && along <= length2;
        }
        if (!holds)
            for (std::size_t i = a + 1; i < b; ++i)
                checked.push_back(i);
    }
    return checked;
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
    if (!outline.Encloses({0.0, 0.0}))
        return largest; // no centre to measure from

    double extent = 0.0;
    double area = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        extent = std::max(extent, Length(p[i].first, p[i].second));
        area += Cross(p[i], p[(i + 1) % p.size()]);
    }
    // The wheel positions are found on the outline without the runs the
    // wheel bridges anyway; every point's ray is measured.
    const std::vector<std::size_t> ends = BridgeEnds(p, wheelRadius, area >= 0.0);
    std::vector<XY> kept;
    kept.reserve(ends.size());
    for (const std::size_t i : ends)
        kept.push_back(p[i]);
    const Outline bridged(std::move(kept));
    const double spacing = std::sqrt(8.0 * wheelRadius * kCuspHeight);
    std::vector<XY> centres;
    // The outline points the wheel touches: the finished edge is there.
    std::vector<bool> touched(p.size(), false);
    // The wheel resting in each inner corner, which a ray through the corner
    // mostly meets first.
    std::vector<XY> resting(p.size());
    std::vector<bool> rests(p.size(), false);
    // Wheel positions on the convex hull, where nothing moves them, are
    // thinned where they crowd: one is left out when it lies within half the
    // spacing of the last one kept and the next one within the spacing, so
    // no two kept neighbours lie further apart than the spacing (or than
    // they did). Leaving a wheel out only moves the edge outward, by no
    // more than the cusp between its neighbours.
    const std::vector<Candidate> touches = TouchPoints(bridged.Points(), wheelRadius, spacing);
    const auto nominal = [&](const Candidate& t) {
        return XY{t.point.first + wheelRadius * t.normal.first, t.point.second + wheelRadius * t.normal.second};
    };
    const auto apart = [](const XY& a, const XY& b) { return Length(a.first - b.first, a.second - b.second); };
    bool lastClear = false;
    XY last;
    // The last wheel position found off the convex hull, the place of the
    // outline it touches, and whether it was pushed off its touch point.
    bool lastHeld = false;
    bool lastPushed = false;
    XY lastHeldAt;
    Contact lastContact;
    const double reach = 2.0 * extent + 1.0;
    for (std::size_t k = 0; k < touches.size(); ++k) {
        const Candidate& touch = touches[k];
        XY centre;
        bool touches0 = false;
        Contact contact;
        bool contacted = false;
        if (!WheelCentre(bridged, touch, wheelRadius, reach, centre, touches0, contact, contacted))
            continue;
        // Between two neighbouring positions of which one was pushed off its
        // touch point, the wheel may rest on two places of the outline, one
        // each of them touches: that wheel stands deeper than either and
        // than any between them found by pushing, by their distance from it
        // times the slope of the wheel there, far more than a cusp. It is
        // tried itself, on the line halving the two places.
        if (contacted && lastHeld && (lastPushed || !touches0))
            // A place along an edge may be a corner's neighbour all the same.
            for (const bool asCorners : {false, true}) {
                if (asCorners && lastContact.corner && contact.corner)
                    break;
                const std::optional<Candidate> both =
                    asCorners ? Resting({lastContact.point}, lastHeldAt, {contact.point}, centre, wheelRadius)
                              : Resting(lastContact, lastHeldAt, contact, centre, wheelRadius);
                XY rest;
                bool restTouches = false;
                Contact restContact;
                bool restContacted = false;
                if (both && WheelCentre(bridged, *both, wheelRadius, reach, rest, restTouches, restContact,
                                        restContacted, true)) {
                    centres.push_back(rest);
                    break;
                }
            }
        lastHeld = contacted;
        lastPushed = !touches0;
        lastHeldAt = centre;
        lastContact = contact;
        // Touched seen from the centre: the ray through the point meets the
        // wheel right there.
        if (touches0 && touch.vertex >= 0 && !touch.inner &&
            touch.normal.first * touch.point.first + touch.normal.second * touch.point.second > 0.0)
            touched[ends[static_cast<std::size_t>(touch.vertex)]] = true;
        if (touch.inner) {
            resting[ends[static_cast<std::size_t>(touch.vertex)]] = centre;
            rests[ends[static_cast<std::size_t>(touch.vertex)]] = true;
        }
        if (touch.clear && lastClear && k + 1 < touches.size() && touches[k + 1].clear &&
            apart(centre, last) < 0.5 * spacing && apart(nominal(touches[k + 1]), last) < spacing)
            continue;
        centres.push_back(centre);
        lastClear = touch.clear;
        last = centre;
    }

    // Along the ray through each outline point the wheel does not touch, the
    // finished edge is where the ray first meets a wheel. A ray that meets
    // one no further out than the largest departure so far tells nothing new.
    if (std::find(touched.begin(), touched.end(), false) == touched.end())
        return largest;
    const Wheels wheels(std::move(centres), wheelRadius);
    // The wheel the last ray met, which a neighbouring ray mostly meets as
    // near: a ray that meets it no further out than the largest departure
    // so far needs no search.
    std::size_t met = 0;
    bool metAny = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (touched[i])
            continue;
        const XY& q = p[i];
        const double r = Length(q.first, q.second);
        if (r == 0.0)
            continue;
        const XY u{q.first / r, q.second / r};
        if (metAny && wheels.Meets(met, u) - r <= largest.distance)
            continue;
        if (rests[i] && Meeting(resting[i], wheelRadius, u) - r <= largest.distance)
            continue;
        const double edge = wheels.FirstMet(u, r + largest.distance, met);
        metAny = metAny || std::isfinite(edge);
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
