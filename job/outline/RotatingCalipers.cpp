/*
 * Reduces a point set to its convex hull and measures the hull. Both diameter and minAreaRect
 * start from convexHull and then move indices around its corners, using the cross product to
 * compare distances from an edge or to find the turning direction. No state is kept between calls.
 * Hulls of three points or fewer arrive in the caller's order, so the measuring code must cope
 * with clockwise, collinear and coincident corners.
 */
#include "job/outline/RotatingCalipers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace NJob {

// Twice the signed area of the triangle o, a, b: positive when the path turns left. For (0, 0),
// (1, 0), (0, 1) it is 1.
double RotatingCalipers::cross(const Point& o, const Point& a, const Point& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double RotatingCalipers::area(const Point& o, const Point& a, const Point& b) { return std::fabs(cross(o, a, b)); }

double RotatingCalipers::dist(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Builds the lower chain from left to right and the upper chain back again. A corner is dropped
// while the turn is not strictly to the left, which also removes duplicates. More than three
// points on one line shrink to the two ends.
std::vector<Point> RotatingCalipers::convexHull(std::vector<Point> p)
{
    const size_t n = p.size();
    if (n <= 3)
        return p;
    std::sort(p.begin(), p.end());
    std::vector<Point> h(2 * n);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The upper chain may not remove corners of the lower one, so popping stops at t. The loop
    // starts at n - 2 because the last point is already on the chain.
    const size_t t = k + 1;
    for (size_t i = n - 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The way back ends on the first point again, so the last entry is dropped.
    h.resize(k > 0 ? k - 1 : 0);
    return h;
}

double RotatingCalipers::diameter(const std::vector<Point>& points)
{
    const std::vector<Point> h = convexHull(points);
    const size_t m = h.size();
    if (m == 0 || m == 1)
        return 0.0;
    if (m == 2)
        return dist(h[0], h[1]);
    // Finds the corner farthest from the edge that closes the hull. The doubled areas are only
    // compared over a common base, so they stand for the distance from that edge. From here j and
    // k advance together over the opposite corners.
    size_t i = 1;
    while (i < 2 * m && area(h[m - 1], h[0], h[(i + 1) % m]) > area(h[m - 1], h[0], h[i % m]))
        ++i;
    double result = 0.0;
    size_t j = 0;
    size_t k = i;
    while (j <= i && k < m) {
        result = std::max(result, dist(h[j], h[k]));
        while (k < m && area(h[j], h[(j + 1) % m], h[(k + 1) % m]) > area(h[j], h[(j + 1) % m], h[k])) {
            result = std::max(result, dist(h[j], h[(k + 1) % m]));
            ++k;
        }
        ++j;
    }
    return result;
}

MinAreaRect RotatingCalipers::minAreaRect(const std::vector<Point>& points)
{
    MinAreaRect out;
    const std::vector<Point> h = convexHull(points);
    const size_t m = h.size();
    auto finish = [&out](Point corner, Point vw, Point vh) {
        out.corner = corner;
        out.vectorWidth = vw;
        out.vectorHeight = vh;
        out.rect = {corner, Point(corner.x + vw.x, corner.y + vw.y),
                    Point(corner.x + vw.x + vh.x, corner.y + vw.y + vh.y), Point(corner.x + vh.x, corner.y + vh.y)};
        out.center = Point(corner.x + (vw.x + vh.x) / 2.0, corner.y + (vw.y + vh.y) / 2.0);
        out.width = std::hypot(vw.x, vw.y);
        out.height = std::hypot(vh.x, vh.y);
        out.angleWidth = std::atan2(vw.y, vw.x);
        out.angleHeight = std::atan2(vh.y, vh.x);
        return out;
    };
    if (m == 0)
        return out;

    std::vector<Point> edges(m);
    std::vector<double> invLength(m);
    size_t minX = 0, maxX = 0, maxY = 0, minY = 0;
    for (size_t i = 0; i < m; ++i) {
        const Point& a = h[i];
        const Point& b = h[(i + 1) % m];
        edges[i] = Point(b.x - a.x, b.y - a.y);
        const double len = std::hypot(edges[i].x, edges[i].y);
        // Coincident corners give an edge without direction; the factor 0 avoids a division by
        // zero and makes its cosine 0.
        invLength[i] = len > 0.0 ? 1.0 / len : 0.0;
        if (h[i].x < h[minX].x)
            minX = i;
        if (h[i].x > h[maxX].x)
            maxX = i;
        if (h[i].y > h[maxY].y)
            maxY = i;
        if (h[i].y < h[minY].y)
            minY = i;
    }

    // Three points may come back clockwise, so the sense is read from the first real turn. A
    // clockwise hull starts with c = (-1, 0); width and height then both come out negative and
    // their product stays positive.
    double orientation = 0.0;
    Point prev = edges[m - 1];
    for (size_t j = 0; j < m; ++j) {
        const double c = prev.x * edges[j].y - prev.y * edges[j].x;
        if (c != 0.0) {
            orientation = c > 0.0 ? 1.0 : -1.0;
            break;
        }
        prev = edges[j];
    }
    if (orientation == 0.0 || m < 3) {
        // Points on one line (or fewer than three): the axis-parallel box.
        const Point lo(h[minX].x, h[minY].y);
        return finish(lo, Point(h[maxX].x - h[minX].x, 0.0), Point(0.0, h[maxY].y - h[minY].y));
    }

    Point c(orientation, 0.0);
    size_t a[4] = {minY, maxX, maxY, minX};
    double bestArea = FLT_MAX;
    Point bestC = c;
    double bestW = 0.0, bestH = 0.0;
    Point best3 = h[a[3]], best0 = h[a[0]];
    // A smallest rectangle has a side along a hull edge. Each step turns the box by the least
    // angle that lays a side on the next edge, which is the one with the largest cosine. Between
    // them the four sides meet the m edges once in a quarter turn; after that the boxes repeat
    // with width and height swapped.
    for (size_t step = 0; step < m; ++step) {
        const Point dirs[4] = {Point(c.x, c.y), Point(-c.y, c.x), Point(-c.x, -c.y), Point(c.y, -c.x)};
        int q = 0;
        double bestCos = -DBL_MAX;
        for (int k = 0; k < 4; ++k) {
            const Point& e = edges[a[k]];
            const double cosv = (dirs[k].x * e.x + dirs[k].y * e.y) * invLength[a[k]];
            if (cosv > bestCos) {
                bestCos = cosv;
                q = k;
            }
        }
        const Point& e = edges[a[q]];
        const Point u(e.x * invLength[a[q]], e.y * invLength[a[q]]);
        // Side q now points along u, and c is turned back by q quarter turns so that it stays the
        // direction of side 0.
        switch (q) {
        case 0: c = u; break;
        case 1: c = Point(u.y, -u.x); break;
        case 2: c = Point(-u.x, -u.y); break;
        default: c = Point(-u.y, u.x); break;
        }
        a[q] = (a[q] + 1) % m;
        const double w = (h[a[1]].x - h[a[3]].x) * c.x + (h[a[1]].y - h[a[3]].y) * c.y;
        const double hh = (h[a[2]].x - h[a[0]].x) * -c.y + (h[a[2]].y - h[a[0]].y) * c.x;
        const double ar = w * hh;
        if (ar <= bestArea) {
            bestArea = ar;
            bestC = c;
            bestW = w;
            bestH = hh;
            best3 = h[a[3]];
            best0 = h[a[0]];
        }
    }
    const Point u = bestC;
    const Point v(-bestC.y, bestC.x);
    // The corner is where the side through best3 meets the side through best0, that is s * u + t *
    // v. For u = (1, 0) this is simply (smallest x, smallest y). Dividing by d takes out the
    // rounding in the length of u.
    const double s = best3.x * u.x + best3.y * u.y;
    const double t = best0.x * v.x + best0.y * v.y;
    const double d = u.x * u.x + u.y * u.y;
    const Point corner((s * u.x - t * u.y) / d, (u.x * t + u.y * s) / d);
    return finish(corner, Point(bestW * u.x, bestW * u.y), Point(bestH * v.x, bestH * v.y));
}

} // namespace NJob
