/*
 * Does the in-place arithmetic, length, angle and line intersection of a plain 2D vector, handing
 * out angles as NAngle in radians.
 */
#include "nutils/geometry/NVec2.h"

#include <cmath>
#include <limits>

namespace NUtils {

NVec2& NVec2::operator+=(const NVec2& o) {
    x += o.x;
    y += o.y;
    return *this;
}

NVec2& NVec2::operator-=(const NVec2& o) {
    x -= o.x;
    y -= o.y;
    return *this;
}

NVec2& NVec2::operator*=(double f) {
    x *= f;
    y *= f;
    return *this;
}

double NVec2::Length() const { return std::hypot(x, y); }

double NVec2::DistTo(const NVec2& o) const { return std::hypot(x - o.x, y - o.y); }

void NVec2::Normalize() {
    const double len = Length();
    x /= len;
    y /= len;
}

// A negative length turns the vector round; (3, 4) set to 10 becomes (6, 8).
void NVec2::SetLength(double length) {
    Normalize();
    x *= length;
    y *= length;
}

NAngle NVec2::GetAngle() const { return NAngle(std::atan2(y, x), NAngle::RADIANS); }

// Cross and dot product both carry the product of the two lengths, so neither vector needs unit
// length.
NAngle NVec2::GetAngleTo(const NVec2& o) const { return NAngle(std::atan2(Cross(o), *this * o), NAngle::RADIANS); }

NVec2 NVec2::GetIntersection(const NVec2& p1, const NVec2& p2, const NVec2& p3, const NVec2& p4) {
    // Each line becomes a * x + b * y = c, solved by Cramer's rule: (0,0)-(2,2) and (0,2)-(2,0)
    // give det -8 and meet at (1, 1).
    const double a1 = p2.y - p1.y;
    const double b1 = p1.x - p2.x;
    const double c1 = a1 * p1.x + b1 * p1.y;
    const double a2 = p4.y - p3.y;
    const double b2 = p3.x - p4.x;
    const double c2 = a2 * p3.x + b2 * p3.y;
    const double det = a1 * b2 - a2 * b1;
    // Two equal points give a = b = 0 and end here too.
    if (det == 0.0) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    return {(b2 * c1 - b1 * c2) / det, (a1 * c2 - a2 * c1) / det};
}

} // namespace NUtils
