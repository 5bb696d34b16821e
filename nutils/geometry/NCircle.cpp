/*
 * Finds where a circle meets a segment by testing two candidate crossings in turn, or treats a
 * circle of radius 0 as a line and intersects two infinite lines.
 */
#include "nutils/geometry/NCircle.h"

#include "nutils/geometry/NInBox.h"
#include "nutils/geometry/NLine.h"

#include <cmath>

namespace NUtils {

bool NCircle::IntersectsLine(double x1, double y1, double x2, double y2, double* x, double* y) const {
    if (mRadius == 0.0) {
        return LineLineIntersection(x1, y1, x2, y2, x, y);
    }
    double ax, ay, bx, by;
    if (!LineCandidates(x1, y1, x2, y2, ax, ay, bx, by)) {
        return false;
    }
    if (NGeometryDetail::InBox(x1, y1, x2, y2, ax, ay)) {
        if (x != nullptr) *x = ax;
        if (y != nullptr) *y = ay;
        return true;
    }
    // Reached only if the first candidate is off the segment; when both lie on it, the first wins.
    if (NGeometryDetail::InBox(x1, y1, x2, y2, bx, by)) {
        if (x != nullptr) *x = bx;
        if (y != nullptr) *y = by;
        return true;
    }
    return false;
}

bool NCircle::LineLineIntersection(double x1, double y1, double x2, double y2, double* x, double* y) const {
    // Defining points (0,0) and (2,2) against line (0,2)-(2,0) give den 8, m -4, o 0: crossing
    // (1,1).
    const double den = (mY1 - mY3) * (x1 - x2) - (mX1 - mX3) * (y1 - y2);
    if (den == 0.0) {
        return false;
    }
    const double m = x1 * y2 - y1 * x2;
    const double o = mX1 * mY3 - mY1 * mX3;
    if (x != nullptr) *x = ((mX1 - mX3) * m - o * (x1 - x2)) / den;
    if (y != nullptr) *y = ((mY1 - mY3) * m - o * (y1 - y2)) / den;
    return true;
}

} // namespace NUtils
