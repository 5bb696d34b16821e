#pragma once
// A lens-plane point with a height z.

#include "nutils/geometry/NPoint2D.h"

namespace NUtils {

class NPoint3D : public NPoint2D {
public:
    NPoint3D() = default;
    NPoint3D(double x, double y, double z);
    NPoint3D(double radius, const NAngle& angle, double z);
    // A 2-D point lifted to height z; its tag travels with it.
    NPoint3D(const NPoint2D& point, double z);
    // Rebuilt from the source's polar form and z; the tag is copied.
    NPoint3D(const NPoint3D& other);
    NPoint3D& operator=(const NPoint3D& other) = default;
    ~NPoint3D() override = default;

    double GetZ() const { return mZ; }
    void SetZ(double z) { mZ = z; }
    void SetXYZ(double x, double y, double z);
    void SetRAZ(double radius, const NAngle& angle, double z);

    using NPoint2D::GetDistance;
    using NPoint2D::GetDistanceLinearInterpolation;
    using NPoint2D::GetPercentageLinearInterpolation;
    double GetDistance(const NPoint3D& other) const;
    // Straight interpolation of x, y and z at a percentage.
    NPoint3D GetPercentageLinearInterpolation(const NPoint3D& other, double percentage) const;
    // Point at a distance (0 to the 3-D distance) along the straight segment;
    // std::out_of_range outside that range.
    NPoint3D GetDistanceLinearInterpolation(const NPoint3D& other, double distance) const;

    // Equal when less than 0.1 apart in space.
    bool operator==(const NPoint3D& other) const;
    bool operator!=(const NPoint3D& other) const { return !(*this == other); }

private:
    double mZ = 0.0;
};

} // namespace NUtils
