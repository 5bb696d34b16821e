#pragma once
// A bare two-component vector, kept without a virtual table so that outlines
// can be stored as compact arrays of it.

#include "nutils/geometry/NAngle.h"

namespace NUtils {

struct NVec2 {
    double x = 0.0;
    double y = 0.0;

    constexpr NVec2() = default;
    constexpr NVec2(double x_, double y_) : x(x_), y(y_) {}

    NVec2 operator+(const NVec2& o) const { return {x + o.x, y + o.y}; }
    NVec2 operator-(const NVec2& o) const { return {x - o.x, y - o.y}; }
    NVec2& operator+=(const NVec2& o);
    NVec2& operator-=(const NVec2& o);
    NVec2 operator*(double f) const { return {x * f, y * f}; }
    NVec2& operator*=(double f);
    // Dot product.
    double operator*(const NVec2& o) const { return x * o.x + y * o.y; }
    double Cross(const NVec2& o) const { return x * o.y - y * o.x; }
    double Length() const;
    double DistTo(const NVec2& o) const;
    // A zero vector gives not-a-number components.
    void Normalize();
    void SetLength(double length);
    // Direction, atan2(y, x), not wrapped.
    NAngle GetAngle() const;
    // Signed angle from this vector to the other, in (-pi, pi].
    NAngle GetAngleTo(const NVec2& o) const;
    bool operator==(const NVec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const NVec2& o) const { return !(*this == o); }

    // Intersection of the infinite line through p1 and p2 with the one through
    // p3 and p4; two quiet NaN components when the lines are parallel.
    static NVec2 GetIntersection(const NVec2& p1, const NVec2& p2, const NVec2& p3, const NVec2& p4);
};

} // namespace NUtils

using NUtils::NVec2;
