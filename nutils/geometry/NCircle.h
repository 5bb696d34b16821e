#pragma once
// A circle of the lens plane, given by centre and radius or through three points.

namespace NUtils {

class NCircle {
public:
    // Circle through three points; collinear points give centre (0, 0) and
    // radius 0, and the circle then acts as the line through the first and
    // third point.
    NCircle(double x1, double y1, double x2, double y2, double x3, double y3);
    NCircle(double xOrigin, double yOrigin, double radius);

    void FindOrigin();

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
