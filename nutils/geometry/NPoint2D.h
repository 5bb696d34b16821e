#pragma once
// A point of the lens plane that keeps its Cartesian (x, y) and polar
// (radius, angle) forms in step: every change of one form recomputes the other.

#include "nutils/geometry/NAngle.h"

#include <cstdint>

namespace NUtils {

class NPoint2D {
public:
    NPoint2D() = default;
    NPoint2D(double x, double y);
    NPoint2D(double radius, const NAngle& angle);
    NPoint2D(const NPoint2D&) = default;
    NPoint2D& operator=(const NPoint2D&) = default;
    virtual ~NPoint2D() = default;

    double GetX() const { return mX; }
    double GetY() const { return mY; }
    double GetRadius() const { return mRadius; }
    NAngle GetAngle() const { return mAngle; }
    std::uint32_t GetTag() const { return mTag; }
    void SetTag(std::uint32_t tag) { mTag = tag; }

    void SetX(double x);
    void SetY(double y);
    void SetXY(double x, double y);
    void SetRA(double radius, const NAngle& angle);
    void SetRadius(double radius);
    void SetAngle(double radians);
    void SetAngle(const NAngle& angle);

    void Add(const NPoint2D& other);
    void Subtract(const NPoint2D& other);
    void Move(double dx, double dy);
    // Scaling about the origin: the radius is multiplied, the angle kept.
    void Scale(double factor);
    // Counter-clockwise rotation about a centre.
    void Rotate(const NAngle& angle, const NPoint2D& centre);
    // Wraps the stored angle into [0, 2pi); x and y stay.
    void NormalizeAngle();

    double GetDistance(const NPoint2D& other) const;
    double GetXDiff(const NPoint2D& other) const;
    double GetYDiff(const NPoint2D& other) const;
    // Counter-clockwise sweep from this point's angle to the other's, in [0, 2pi).
    NAngle GetADiff(const NPoint2D& other) const;
    // The other radius minus this one.
    double GetRDiff(const NPoint2D& other) const;

    // Point at a percentage (0 to 100) of the straight segment to the other
    // point; std::out_of_range outside that range.
    NPoint2D GetPercentageLinearInterpolation(const NPoint2D& other, double percentage) const;
    // Point at a distance (0 to the distance between the points) along the
    // straight segment; std::out_of_range outside that range.
    NPoint2D GetDistanceLinearInterpolation(const NPoint2D& other, double distance) const;
    // Polar interpolation along the counter-clockwise sweep to the other point,
    // at a percentage (0 to 100) ...
    NPoint2D GetRadiusInterpolation(const NPoint2D& other, double percentage) const;
    // ... or at an angular offset from this point (0 to the sweep).
    NPoint2D GetRadiusInterpolation(const NPoint2D& other, const NAngle& offset) const;

protected:
    void UpdatePolar();
    void UpdateCartesian();

private:
    NAngle mAngle;
    double mRadius = 0.0;
    double mX = 0.0;
    double mY = 0.0;
    std::uint32_t mTag = 0;
};

} // namespace NUtils
