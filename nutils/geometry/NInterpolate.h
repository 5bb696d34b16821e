#pragma once
// Interpolation along angles (radians) and in a table.

#include "nutils/geometry/NAngle.h"

#include <map>

namespace NUtils {

class NInterpolate {
public:
    // Smallest distance between two angles, in [0, pi].
    static double AngleDelta(double a, double b) { return NAngle::AngleDelta(a, b); }
    // Adds the signed step from a to b to the accumulator: -d when a > b and
    // |a - b| < pi, otherwise +d (d = AngleDelta(a, b)).
    static void AngleDeltaEx(double a, double b, double& accumulator);
    // y1 + (y2 - y1) * AngleDelta(x, x1) / AngleDelta(x2, x1); y1 when x1 and
    // x2 are less than 1e-6 apart or name the same direction.
    static double Interpolate(double x, double x1, double x2, double y1, double y2);
    // When x lies on the shorter arc between x1 and x2: the interpolated value
    // in result and true; otherwise false with result untouched.
    static bool InterpolateEx(double x, double& result, double x1, double x2, double y1, double y2)
    {
        // Each angle is wrapped once; the distances between them are those
        // AngleDelta gives.
        const double w = NAngle::WrapRadians(x);
        const double w1 = NAngle::WrapRadians(x1);
        const double w2 = NAngle::WrapRadians(x2);
        const double d = NAngle::FoldedDelta(w1, w2);
        const double d1 = NAngle::FoldedDelta(w, w1);
        if (d1 <= d && NAngle::FoldedDelta(w, w2) <= d) {
            // Interpolate(d1, 0, d, y1, y2): d and d1 lie in [0, pi] already.
            result = d < 1e-6 ? y1 : y1 + (y2 - y1) * d1 / d;
            return true;
        }
        return false;
    }
    // Piecewise-linear value of the table at x, constant beyond both ends.
    // Throws std::invalid_argument for an empty table.
    static double InterpolateMap(std::map<double, double> table, double x);
};

} // namespace NUtils

using NUtils::NInterpolate;
