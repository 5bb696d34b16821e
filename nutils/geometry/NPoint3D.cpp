#include "nutils/geometry/NPoint3D.h"

#include <cmath>
#include <stdexcept>

namespace NUtils {

NPoint3D::NPoint3D(double x, double y, double z) { SetXYZ(x, y, z); }

NPoint3D::NPoint3D(double radius, const NAngle& angle, double z) { SetRAZ(radius, angle, z); }

NPoint3D::NPoint3D(const NPoint2D& point, double z) : NPoint2D(point), mZ(z) {}

NPoint3D::NPoint3D(const NPoint3D& other) : NPoint2D() {
    SetRAZ(other.GetRadius(), other.GetAngle(), other.mZ);
    SetTag(other.GetTag());
}

void NPoint3D::SetXYZ(double x, double y, double z) {
    SetXY(x, y);
    mZ = z;
}

void NPoint3D::SetRAZ(double radius, const NAngle& angle, double z) {
    SetRA(radius, angle);
    mZ = z;
}

double NPoint3D::GetDistance(const NPoint3D& other) const {
    const double dx = other.GetX() - GetX();
    const double dy = other.GetY() - GetY();
    const double dz = other.mZ - mZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

NPoint3D NPoint3D::GetPercentageLinearInterpolation(const NPoint3D& other, double percentage) const {
    const double f = percentage / 100.0;
    return NPoint3D(GetX() + (other.GetX() - GetX()) * f, GetY() + (other.GetY() - GetY()) * f,
                    mZ + (other.mZ - mZ) * f);
}

NPoint3D NPoint3D::GetDistanceLinearInterpolation(const NPoint3D& other, double distance) const {
    const double total = GetDistance(other);
    if (distance < 0.0 || distance > total) {
        throw std::out_of_range("");
    }
    if (total == 0.0) {
        return GetPercentageLinearInterpolation(other, 0.0);
    }
    return GetPercentageLinearInterpolation(other, distance / total * 100.0);
}

bool NPoint3D::operator==(const NPoint3D& other) const { return GetDistance(other) < 0.1; }

} // namespace NUtils
