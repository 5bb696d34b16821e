#pragma once
// A straight segment of the lens plane; it can also be fitted to a cloud of
// points by least squares.

#include "nutils/geometry/NAngle.h"

#include <utility>
#include <vector>

namespace NUtils {

class NLine {
public:
    NLine() = default;
    // End points only; slope, length, quality and intercept mean something
    // after Fit.
    NLine(double x1, double y1, double x2, double y2);

    double GetLineX1() const { return mX1; }
    double GetLineY1() const { return mY1; }
    double GetLineX2() const { return mX2; }
    double GetLineY2() const { return mY2; }
    NAngle GetAngle() const { return mAngle; }
    double GetLineLength() const { return mLength; }
    double GetSlope() const { return mSlope; }
    double GetIntercept() const { return mIntercept; }
    // r squared of the last fit.
    double GetFitQuality() const { return mFitQuality; }

    // Least-squares line through (x, y) pairs; replaces every field. Needs two
    // points with different x; an empty list leaves the line as it is.
    void Fit(const std::vector<std::pair<double, double>>& points);

    // Whether segment 1-2 and segment 3-4 cross (each widened by 0.001 beyond
    // its box). The crossing of the two lines is written to px, py whenever the
    // lines are not parallel, even when the answer is false.
    static bool Intersects(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                           double* px, double* py);

private:
    double mX1 = 0.0;
    double mY1 = 0.0;
    double mX2 = 0.0;
    double mY2 = 0.0;
    double mSlope = 0.0;
    double mLength = 0.0;
    NAngle mAngle;
    double mFitQuality = 0.0;
    double mIntercept = 0.0;
};

} // namespace NUtils

using NUtils::NLine;
