#pragma once
// Plane geometry on point sets: convex hull, diameter and the rectangle of
// smallest area around the points, found with rotating calipers.

#include <vector>

namespace NJob {

struct Point {
    double x = 0.0;
    double y = 0.0;
    Point() = default;
    Point(double x_, double y_) : x(x_), y(y_) {}
    bool operator<(const Point& o) const { return x < o.x || (x == o.x && y < o.y); }
};

struct MinAreaRect {
    double width = 0.0;
    double height = 0.0;
    double angleWidth = 0.0;
    double angleHeight = 0.0;
    Point center;
    Point corner;
    Point vectorWidth;
    Point vectorHeight;
    std::vector<Point> rect;
};

class RotatingCalipers {
public:
    // Counter-clockwise from the smallest point, without points on edges; three
    // points or fewer come back as given.
    static std::vector<Point> convexHull(std::vector<Point> points);
    static double diameter(const std::vector<Point>& points);
    // Needs at least three points that are not all on one line; otherwise the
    // result is the axis-parallel box of the points.
    static MinAreaRect minAreaRect(const std::vector<Point>& points);
    static double cross(const Point& o, const Point& a, const Point& b);
    static double area(const Point& o, const Point& a, const Point& b);
    static double dist(const Point& a, const Point& b);
    static double _distance(const Point& o, const Point& a, const Point& b) { return cross(o, a, b); }
};

} // namespace NJob
