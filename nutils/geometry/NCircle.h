#pragma once
// A circle of the lens plane, given by centre and radius or through three points.

#include <cmath>

namespace NUtils {

class NCircle {
public:
    // Circle through three points; collinear points give centre (0, 0) and
    // radius 0, and the circle then acts as the line through the first and
    // third point.
    NCircle(double x1, double y1, double x2, double y2, double x3, double y3);
    NCircle(double xOrigin, double yOrigin, double radius);

    void FindOrigin();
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
    void FindIntersectionNear(double x1, double y1, double x2, double y2, double* x, double* y) const;
    // Crossing of line 1-2 with the line through the first and third defining
    // points; false for parallel lines.
    bool LineLineIntersection(double x1, double y1, double x2, double y2, double* x, double* y) const;

private:
    // The two candidate crossings with the infinite line; false when none.
    bool LineCandidates(double x1, double y1, double x2, double y2, double& ax, double& ay, double& bx,
                        double& by) const;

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
