#include "nutils/geometry/NInterpolate.h"

#include "nutils/geometry/NAngle.h"

#include <cmath>
#include <stdexcept>

namespace NUtils {

void NInterpolate::AngleDeltaEx(double a, double b, double& accumulator) {
    const double d = AngleDelta(a, b);
    if (a > b && std::fabs(a - b) < NAngle::PI) {
        accumulator -= d;
    } else {
        accumulator += d;
    }
}

double NInterpolate::Interpolate(double x, double x1, double x2, double y1, double y2) {
    if (std::fabs(x2 - x1) < 1e-6) {
        return y1;
    }
    const double span = AngleDelta(x2, x1);
    if (span == 0.0) {
        // x1 and x2 a whole number of turns apart: no arc to interpolate on.
        return y1;
    }
    return y1 + (y2 - y1) * AngleDelta(x, x1) / span;
}

double NInterpolate::InterpolateMap(std::map<double, double> table, double x) {
    if (table.empty()) {
        throw std::invalid_argument("empty interpolation table");
    }
    const auto above = table.upper_bound(x);
    if (above == table.end()) {
        return table.rbegin()->second;
    }
    if (above == table.begin()) {
        return above->second;
    }
    const auto below = std::prev(above);
    const double xa = below->first, ya = below->second;
    const double xb = above->first, yb = above->second;
    return ya + (x - xa) / (xb - xa) * (yb - ya);
}

} // namespace NUtils
