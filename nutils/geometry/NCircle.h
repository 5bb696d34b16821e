#pragma once
// A circle of the lens plane, given by centre and radius or through three points.

#include <cmath>

namespace NUtils {

class NCircle {
public:
    // Circle through three points; collinear points give centre (0, 0) and
    // radius 0, and the circle then acts as the line through the first and
    // third point.
    // The constructors and the crossing search are inline: the outline
    // smoothing builds two circles and searches them for every point of
    // every pass.
    NCircle(double x1, double y1, double x2, double y2, double x3, double y3)
        : mX1(x1), mY1(y1), mX2(x2), mY2(y2), mX3(x3), mY3(y3)
    {
        FindOrigin();
    }
    NCircle(double xOrigin, double yOrigin, double radius) : mXOrigin(xOrigin), mYOrigin(yOrigin), mRadius(radius) {}

    void FindOrigin()
    {
        if (!Centre(mX1, mY1, mX2, mY2, mX3, mY3, mXOrigin, mYOrigin)) {
            mXOrigin = 0.0;
            mYOrigin = 0.0;
            mRadius = 0.0;
            return;
        }
        mRadius = std::hypot(mX1 - mXOrigin, mY1 - mYOrigin);
    }
    // The centre of the circle through three points, by the very operations
    // FindOrigin uses (so the same bits); false, with the centre untouched,
    // for points too near to one line. For callers that try many circles and
    // need the radius of only a few.
    static bool Centre(double x1, double y1, double x2, double y2, double x3, double y3, double& cx, double& cy)
    {
        const double det = (y2 - y3) * (x1 - x2) - (y1 - y2) * (x2 - x3);
        if (std::fabs(det) < 1e-9)
            return false;
        const double s2 = x2 * x2 + y2 * y2;
        const double a = (x1 * x1 + y1 * y1 - s2) / 2.0;
        const double b = (s2 - x3 * x3 - y3 * y3) / 2.0;
        cx = ((y2 - y3) * a - (y1 - y2) * b) * (1.0 / det);
        cy = ((x1 - x2) * b - (x2 - x3) * a) * (1.0 / det);
        return true;
    }

    double GetXOrigin() const { return mXOrigin; }
    double GetYOrigin() const { return mYOrigin; }
    double GetRadius() const { return mRadius; }

    // The crossing of the circle with segment 1-2 that lies on the segment
    // (box widened by 0.001); x, y are written only when true.
    bool IntersectsLine(double x1, double y1, double x2, double y2, double* x, double* y) const;
    // The crossing of the circle with the infinite line 1-2 nearer to the guess
    // held in x, y; untouched when there is none.
    void FindIntersectionNear(double x1, double y1, double x2, double y2, double* x, double* y) const
    {
        if (mRadius == 0.0 || x == nullptr || y == nullptr)
            return;
        double ax, ay, bx, by;
        if (!LineCandidates(x1, y1, x2, y2, ax, ay, bx, by))
            return;
        if (NearerFirst(ax - *x, ay - *y, bx - *x, by - *y)) {
            *x = ax;
            *y = ay;
        } else {
            *x = bx;
            *y = by;
        }
    }
    // Crossing of line 1-2 with the line through the first and third defining
    // points; false for parallel lines.
    bool LineLineIntersection(double x1, double y1, double x2, double y2, double* x, double* y) const;

    // hypot(ax, ay) < hypot(bx, by), decided on the squared lengths where
    // they differ by far more than the rounding of either form, so that only
    // near ties pay for the two exact lengths (the answer is always the
    // exact one).
    static bool NearerFirst(double ax, double ay, double bx, double by)
    {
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

private:
    // The two candidate crossings with the infinite line; false when none.
    bool LineCandidates(double x1, double y1, double x2, double y2, double& ax, double& ay, double& bx,
                        double& by) const
    {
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

    double mX1 = 0.0;
    double mY1 = 0.0;
    double mX2 = 0.0;
    double mY2 = 0.0;
    double mX3 = 0.0;
    double mY3 = 0.0;
    double mXOrigin = 0.0;
    double mYOrigin = 0.0;
    double mRadius = 0.0;
};

} // namespace NUtils

using NUtils::NCircle;
