#pragma once
// Whether a point lies in the box spanned by two corners, widened by a
// thousandth so that a point on a horizontal or vertical segment counts.

#include <cmath>

namespace NUtils::NGeometryDetail {

inline bool InBox(double x1, double y1, double x2, double y2, double px, double py) {
    const double w = std::fabs(x1 - x2) + 0.001;
    const double h = std::fabs(y1 - y2) + 0.001;
    return std::fabs(x1 - px) <= w && std::fabs(x2 - px) <= w && std::fabs(y1 - py) <= h && std::fabs(y2 - py) <= h;
}

} // namespace NUtils::NGeometryDetail
