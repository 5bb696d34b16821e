/*
 * Checks NLine and NCircle on small shapes whose answers can be worked by hand: line fitting,
 * segment crossings, the circle through three points, and where a line meets a circle. Results
 * come back through a bool and output pointers, so the tests preset the outputs to a marker and
 * then check both what was written and what was left alone. Degenerate input, such as parallel
 * lines, collinear points or a segment of length 0, is reported as false or as radius 0.
 */
#include "nutils/geometry/NCircle.h"
#include "nutils/geometry/NLine.h"

#include <gtest/gtest.h>

#include <cmath>

using NUtils::NAngle;
using NUtils::NCircle;
using NUtils::NLine;

TEST(NLine, ConstructionHoldsEndPoints) {
    const NLine l(1, 2, 3, 4);
    EXPECT_EQ(l.GetLineX1(), 1);
    EXPECT_EQ(l.GetLineY1(), 2);
    EXPECT_EQ(l.GetLineX2(), 3);
    EXPECT_EQ(l.GetLineY2(), 4);
    // The constructor only stores the end points. The angle stays 0 although this line rises at 45
    // degrees.
    EXPECT_EQ(l.GetAngle().GetRadians(), 0);
    const NLine d;
    EXPECT_EQ(d.GetLineX2(), 0);
    EXPECT_EQ(d.GetLineLength(), 0);
}

// Fit replaces the end points by the fitted line at the smallest and largest x. The angle comes
// out from 0 up to pi, so slope -1 gives 3 pi/4 and not -pi/4.
TEST(NLine, FitLeastSquares) {
    struct Case {
        std::vector<std::pair<double, double>> points;
        double slope, intercept, r2, x1, y1, x2, y2, angle, length;
    };
    const Case cases[] = {
        {{{0, 1}, {1, 3}, {2, 5}}, 2, 1, 1, 0, 1, 2, 5, std::atan(2.0), std::sqrt(20.0)},
        {{{2, 5}, {0, 1}, {1, 3}}, 2, 1, 1, 0, 1, 2, 5, std::atan(2.0), std::sqrt(20.0)}, // order does not matter
        {{{0, 0}, {1, -1}, {3, -3}}, -1, 0, 1, 0, 0, 3, -3, 3 * NAngle::PI / 4, 3 * std::sqrt(2.0)},
        // Scattered points, worked by hand from the centred sums: Sxy = 1.5,
        // Sxx = 5, Syy = 1.25, so slope 0.3, intercept 1.75 - 0.3 * 1.5 = 1.3,
        // r^2 = 1.5^2 / (5 * 1.25) = 0.36.
        {{{0, 1.5}, {1, 1}, {2, 2.5}, {3, 2}}, 0.3, 1.3, 0.36, 0, 1.3, 3, 2.2, std::atan(0.3), 3 / std::cos(std::atan(0.3))},
    };
    for (const Case& c : cases) {
        // Starts from numbers no row expects, so every value read afterwards must come from Fit.
        NLine l(9, 9, 9, 9);
        l.Fit(c.points);
        EXPECT_NEAR(l.GetSlope(), c.slope, 1e-12);
        EXPECT_NEAR(l.GetIntercept(), c.intercept, 1e-12);
        EXPECT_NEAR(l.GetFitQuality(), c.r2, 1e-12);
        EXPECT_NEAR(l.GetLineX1(), c.x1, 1e-12);
        EXPECT_NEAR(l.GetLineY1(), c.y1, 1e-12);
        EXPECT_NEAR(l.GetLineX2(), c.x2, 1e-12);
        EXPECT_NEAR(l.GetLineY2(), c.y2, 1e-12);
        EXPECT_NEAR(l.GetAngle().GetRadians(), c.angle, 1e-12);
        EXPECT_NEAR(l.GetLineLength(), c.length, 1e-12);
    }
    // With no points there is nothing to fit, and the line keeps its old end points.
    NLine untouched(1, 2, 3, 4);
    untouched.Fit({});
    EXPECT_EQ(untouched.GetLineX2(), 3);
}

TEST(NLine, SegmentIntersection) {
    struct Case {
        double x1, y1, x2, y2, x3, y3, x4, y4;
        bool crosses;
        double px, py; // written even when the segments miss
    };
    // The second and third rows bracket the tolerance at a segment's end: a crossing 0.0005 beyond
    // it still counts, one 0.002 beyond does not.
    const Case cases[] = {
        {0, 0, 2, 2, 0, 2, 2, 0, true, 1, 1},
        {0, 0, 1, 0, 1.0005, -1, 1.0005, 1, true, 1.0005, 0},
        {0, 0, 1, 0, 1.002, -1, 1.002, 1, false, 1.002, 0},
        {0, 0, 4, 0, 2, 1, 2, 3, false, 2, 0},    // crossing beyond the second segment
        {0, 0, 0, 4, -1, 2, 1, 2, true, 0, 2},    // vertical against horizontal
    };
    for (const Case& c : cases) {
        double px = -99, py = -99;
        EXPECT_EQ(NLine::Intersects(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, &px, &py), c.crosses) << c.x3;
        EXPECT_NEAR(px, c.px, 1e-12);
        EXPECT_NEAR(py, c.py, 1e-12);
    }
    // Parallel lines have no crossing point, so the outputs keep their marker, unlike the misses
    // in the table, which still report where the full lines meet.
    double px = -99, py = -99;
    EXPECT_FALSE(NLine::Intersects(0, 0, 1, 1, 0, 1, 1, 2, &px, &py));
    EXPECT_EQ(px, -99);
    EXPECT_EQ(py, -99);
}

TEST(NCircle, ThroughThreePoints) {
    struct Case { double x1, y1, x2, y2, x3, y3, cx, cy, r; };
    // In the second row the right angle is at (0, 0), so the centre is the middle of the opposite
    // side, (1, 1). Collinear points have no circle and give centre (0, 0) with radius 0.
    const Case cases[] = {
        {1, 0, 0, 1, -1, 0, 0, 0, 1},
        {0, 0, 2, 0, 0, 2, 1, 1, std::sqrt(2.0)},
        {4, 3, 1, 6, -2, 3, 1, 3, 3},
        {0, 0, 1, 1, 2, 2, 0, 0, 0}, // collinear
    };
    for (const Case& c : cases) {
        const NCircle k(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
        EXPECT_NEAR(k.GetXOrigin(), c.cx, 1e-12);
        EXPECT_NEAR(k.GetYOrigin(), c.cy, 1e-12);
        EXPECT_NEAR(k.GetRadius(), c.r, 1e-12);
    }
    const NCircle given(2, 3, 4);
    EXPECT_EQ(given.GetXOrigin(), 2);
    EXPECT_EQ(given.GetYOrigin(), 3);
    EXPECT_EQ(given.GetRadius(), 4);
}

TEST(NCircle, IntersectsSegment) {
    const NCircle unit(0, 0, 1);
    struct Case { double x1, y1, x2, y2; bool found; double x, y; };
    // At most one crossing is reported, and it must lie on the segment. From (0, 0) to (0.5, 0)
    // the full line meets the circle at -1 and 1, both off the segment, so nothing is found. The
    // last two rows cross twice and give (0, 1) in either direction.
    const Case cases[] = {
        {0, 0, 2, 0, true, 1, 0},   // candidate A
        {-2, 0, 0, 0, true, -1, 0}, // A off the segment, B taken
        {0, 0, 0.5, 0, false, 0, 0},
        {-2, 2, 2, 2, false, 0, 0}, // line misses
        {0, -2, 0, 2, true, 0, 1},
        {0, 2, 0, -2, true, 0, 1},
    };
    for (const Case& c : cases) {
        double x = -99, y = -99;
        EXPECT_EQ(unit.IntersectsLine(c.x1, c.y1, c.x2, c.y2, &x, &y), c.found) << c.x1 << "," << c.y1;
        if (c.found) {
            EXPECT_NEAR(x, c.x, 1e-12);
            EXPECT_NEAR(y, c.y, 1e-12);
        } else {
            EXPECT_EQ(x, -99);
            EXPECT_EQ(y, -99);
        }
    }
    // Shifted circle: centre (5, 5), radius 2, segment from the centre outwards.
    double x = 0, y = 0;
    // The segment is 3 long and the radius 2, so the crossing lies 2 along the diagonal, which is
    // sqrt(2) in x and in y.
    EXPECT_TRUE(NCircle(5, 5, 2).IntersectsLine(5, 5, 5 + 3 / std::sqrt(2.0), 5 + 3 / std::sqrt(2.0), &x, &y));
    EXPECT_NEAR(x, 5 + std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(y, 5 + std::sqrt(2.0), 1e-12);
    // A segment of length 0 is no line: nothing found.
    x = y = -99;
    EXPECT_FALSE(unit.IntersectsLine(1, 0, 1, 0, &x, &y));
    EXPECT_EQ(x, -99);
}

// Radius 0 from collinear points switches IntersectsLine to a plain line crossing with the line
// through those points. Here that is the x axis, and x = 5 counts although the points only reach
// from 0 to 2.
TEST(NCircle, CollinearCircleActsAsLine) {
    const NCircle flat(0, 0, 1, 0, 2, 0);
    ASSERT_EQ(flat.GetRadius(), 0);
    double x = -99, y = -99;
    EXPECT_TRUE(flat.IntersectsLine(5, -1, 5, 1, &x, &y)); // no segment test
    EXPECT_NEAR(x, 5, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
    x = y = -99;
    // Parallel to the x axis: false, with the outputs untouched.
    EXPECT_FALSE(flat.LineLineIntersection(0, 1, 3, 1, &x, &y));
    EXPECT_EQ(x, -99);
    // Given by centre and radius 0: the line through (0,0) and (0,0) never meets.
    EXPECT_FALSE(NCircle(1, 1, 0).IntersectsLine(0, 0, 2, 2, &x, &y));
    EXPECT_EQ(x, -99);
    // The line through the first and third defining points of a real circle.
    const NCircle k(1, 0, 0, 1, -1, 0);
    EXPECT_TRUE(k.LineLineIntersection(0.5, -3, 0.5, 3, &x, &y));
    EXPECT_NEAR(x, 0.5, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
}

// The two pointers carry the guess in and the chosen crossing out, so they must be set before each
// call.
TEST(NCircle, IntersectionNearGuess) {
    const NCircle unit(0, 0, 1);
    struct Case { double gx, gy, x, y; };
    const Case cases[] = {
        {-0.9, 0.1, -1, 0},
        {0.9, 0.1, 1, 0},
        {0, 5, -1, 0}, // tie: candidate B
    };
    for (const Case& c : cases) {
        double x = c.gx, y = c.gy;
        unit.FindIntersectionNear(-2, 0, 2, 0, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-12) << c.gx << "," << c.gy;
        EXPECT_NEAR(y, c.y, 1e-12);
    }
    // With no crossing the guess stays as it was, which a caller cannot tell from a hit by any
    // return value. The same x passes through a line that misses, a line of length 0 and a circle
    // of collinear points.
    double x = 3, y = 3;
    unit.FindIntersectionNear(-2, 2, 2, 2, &x, &y);
    EXPECT_EQ(x, 3);
    unit.FindIntersectionNear(0.5, 0.5, 0.5, 0.5, &x, &y);
    EXPECT_EQ(x, 3);
    NCircle(0, 0, 1, 1, 2, 2).FindIntersectionNear(-2, 0, 2, 0, &x, &y);
    EXPECT_EQ(x, 3);
}
