#include "nutils/geometry/NCircle.h"

#include "nutils/geometry/NLine.h"

#include <cmath>

namespace NUtils {

namespace {

bool InBox(double x1, double y1, double x2, double y2, double px, double py) {
    const double w = std::fabs(x1 - x2) + 0.001;
    const double h = std::fabs(y1 - y2) + 0.001;
    return std::fabs(x1 - px) <= w && std::fabs(x2 - px) <= w && std::fabs(y1 - py) <= h && std::fabs(y2 - py) <= h;
}

// hypot(ax, ay) < hypot(bx, by), decided on the squared lengths where they
// differ by far more than the rounding of either form, so that only near
// ties pay for the two exact lengths (the answer is always the exact one).
bool NearerFirst(double ax, double ay, double bx, double by) {
    constexpr double kMargin = 1e-9;
    constexpr double kTiny = 1e-280; // below this the squares lose their digits
    const double a2 = ax * ax + ay * ay;
    const double b2 = bx * bx + by * by;
    if (a2 > kTiny && b2 > kTiny && a2 < 1e300 && b2 < 1e300) {
        if (a2 < b2 * (1.0 - kMargin))
            return true;
        if (a2 > b2 * (1.0 + kMargin))
            return false;
    }
    return std::hypot(ax, ay) < std::hypot(bx, by);
}

} // namespace

NCircle::NCircle(double x1, double y1, double x2, double y2, double x3, double y3)
    : mX1(x1), mY1(y1), mX2(x2), mY2(y2), mX3(x3), mY3(y3) {
    FindOrigin();
}

NCircle::NCircle(double xOrigin, double yOrigin, double radius)
    : mXOrigin(xOrigin), mYOrigin(yOrigin), mRadius(radius) {}

void NCircle::FindOrigin() {
    if (!Centre(mX1, mY1, mX2, mY2, mX3, mY3, mXOrigin, mYOrigin)) {
        mXOrigin = 0.0;
        mYOrigin = 0.0;
        mRadius = 0.0;
        return;
    }
    mRadius = std::hypot(mX1 - mXOrigin, mY1 - mYOrigin);
}

bool NCircle::LineCandidates(double x1, double y1, double x2, double y2, double& ax, double& ay, double& bx,
                             double& by) const {
    x1 -= mXOrigin;
    y1 -= mYOrigin;
    x2 -= mXOrigin;
    y2 -= mYOrigin;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double dr = std::hypot(dx, dy);
    const double dr2 = dr * dr;
    const double d = x1 * y2 - x2 * y1;
    const double disc = mRadius * mRadius * dr2 - d * d;
    if (disc < 0.0 || dr2 == 0.0) {
        // No crossing, or no line at all (both points equal).
        return false;
    }
    const double sgn = dy >= 0.0 ? 1.0 : -1.0;
    const double root = std::sqrt(disc);
    ax = (d * dy + sgn * dx * root) / dr2 + mXOrigin;
    ay = (-d * dx + std::fabs(dy) * root) / dr2 + mYOrigin;
    bx = (d * dy - sgn * dx * root) / dr2 + mXOrigin;
    by = (-d * dx - std::fabs(dy) * root) / dr2 + mYOrigin;
    return true;
}

bool NCircle::IntersectsLine(double x1, double y1, double x2, double y2, double* x, double* y) const {
    if (mRadius == 0.0) {
        return LineLineIntersection(x1, y1, x2, y2, x, y);
    }
    double ax, ay, bx, by;
    if (!LineCandidates(x1, y1, x2, y2, ax, ay, bx, by)) {
        return false;
    }
    if (InBox(x1, y1, x2, y2, ax, ay)) {
        if (x != nullptr) *x = ax;
        if (y != nullptr) *y = ay;
        return true;
    }
    if (InBox(x1, y1, x2, y2, bx, by)) {
        if (x != nullptr) *x = bx;
        if (y != nullptr) *y = by;
        return true;
    }
    return false;
}

void NCircle::FindIntersectionNear(double x1, double y1, double x2, double y2, double* x, double* y) const {
    if (mRadius == 0.0 || x == nullptr || y == nullptr) {
        return;
    }
    double ax, ay, bx, by;
    if (!LineCandidates(x1, y1, x2, y2, ax, ay, bx, by)) {
        return;
    }
    if (NearerFirst(ax - *x, ay - *y, bx - *x, by - *y)) {
        *x = ax;
        *y = ay;
    } else {
        *x = bx;
        *y = by;
    }
}

bool NCircle::LineLineIntersection(double x1, double y1, double x2, double y2, double* x, double* y) const {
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
