#pragma once
// Interpolation along angles (radians) and in a table.

#include <map>

namespace NUtils {

class NInterpolate {
public:
    // Smallest distance between two angles, in [0, pi].
    static double AngleDelta(double a, double b);
    // Adds the signed step from a to b to the accumulator: -d when a > b and
    // |a - b| < pi, otherwise +d (d = AngleDelta(a, b)).
    static void AngleDeltaEx(double a, double b, double& accumulator);
    // y1 + (y2 - y1) * AngleDelta(x, x1) / AngleDelta(x2, x1); y1 when x1 and
    // x2 are less than 1e-6 apart or name the same direction.
    static double Interpolate(double x, double x1, double x2, double y1, double y2);
    // When x lies on the shorter arc between x1 and x2: the interpolated value
    // in result and true; otherwise false with result untouched.
    static bool InterpolateEx(double x, double& result, double x1, double x2, double y1, double y2);
    // Piecewise-linear value of the table at x, constant beyond both ends.
    // Throws std::invalid_argument for an empty table.
    static double InterpolateMap(std::map<double, double> table, double x);
};

} // namespace NUtils

using NUtils::NInterpolate;
