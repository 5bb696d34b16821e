#include "nutils/geometry/NPoint2D.h"

#include <cmath>
#include <stdexcept>

namespace NUtils {

NPoint2D::NPoint2D(double x, double y) { SetXY(x, y); }

NPoint2D::NPoint2D(double radius, const NAngle& angle) { SetRA(radius, angle); }

void NPoint2D::UpdatePolar() {
    if (mX == 0.0 && mY == 0.0) {
        mRadius = 0.0;
        mAngle.SetRadians(1.0);
        return;
    }
    mAngle.Atan2(mY, mX);
    mRadius = std::sqrt(mX * mX + mY * mY);
}

void NPoint2D::UpdateCartesian() {
    mX = mRadius * mAngle.Cos();
    mY = mRadius * mAngle.Sin();
}

void NPoint2D::SetX(double x) {
    mX = x;
    UpdatePolar();
}

void NPoint2D::SetY(double y) {
    mY = y;
    UpdatePolar();
}

void NPoint2D::SetXY(double x, double y) {
    mX = x;
    mY = y;
    UpdatePolar();
}

void NPoint2D::SetRA(double radius, const NAngle& angle) {
    mRadius = radius;
    mAngle = angle;
    UpdateCartesian();
}

void NPoint2D::SetRadius(double radius) {
    mRadius = radius;
    UpdateCartesian();
}

void NPoint2D::SetAngle(double radians) {
    mAngle.SetRadians(radians);
    UpdateCartesian();
}

void NPoint2D::SetAngle(const NAngle& angle) {
    mAngle = angle;
    UpdateCartesian();
}

void NPoint2D::Add(const NPoint2D& other) { SetXY(mX + other.mX, mY + other.mY); }

void NPoint2D::Subtract(const NPoint2D& other) { SetXY(mX - other.mX, mY - other.mY); }

void NPoint2D::Move(double dx, double dy) { SetXY(mX + dx, mY + dy); }

void NPoint2D::Scale(double factor) {
    mRadius *= factor;
    UpdateCartesian();
}

void NPoint2D::Rotate(const NAngle& angle, const NPoint2D& centre) {
    Subtract(centre);
    mAngle.Add(angle);
    UpdateCartesian();
    Add(centre);
}

void NPoint2D::NormalizeAngle() { mAngle.Normalize(); }

double NPoint2D::GetDistance(const NPoint2D& other) const {
    const double dx = other.mX - mX;
    const double dy = other.mY - mY;
    return std::sqrt(dx * dx + dy * dy);
}

double NPoint2D::GetXDiff(const NPoint2D& other) const { return std::fabs(other.mX - mX); }

double NPoint2D::GetYDiff(const NPoint2D& other) const { return std::fabs(other.mY - mY); }

NAngle NPoint2D::GetADiff(const NPoint2D& other) const { return other.mAngle.GetDelta(mAngle); }

double NPoint2D::GetRDiff(const NPoint2D& other) const { return other.mRadius - mRadius; }

NPoint2D NPoint2D::GetPercentageLinearInterpolation(const NPoint2D& other, double percentage) const {
    if (percentage < 0.0 || percentage > 100.0) {
        throw std::out_of_range("");
    }
    return NPoint2D(mX + (other.mX - mX) * percentage / 100.0, mY + (other.mY - mY) * percentage / 100.0);
}

NPoint2D NPoint2D::GetDistanceLinearInterpolation(const NPoint2D& other, double distance) const {
    const double total = GetDistance(other);
    if (distance < 0.0 || distance > total) {
        throw std::out_of_range("");
    }
    if (total == 0.0) {
        // Both points coincide: the only point on the segment is this one.
        return GetPercentageLinearInterpolation(other, 0.0);
    }
    return GetPercentageLinearInterpolation(other, distance / total * 100.0);
}

NPoint2D NPoint2D::GetRadiusInterpolation(const NPoint2D& other, double percentage) const {
    if (percentage < 0.0 || percentage > 100.0) {
        throw std::out_of_range("");
    }
    const double sweep = GetADiff(other).GetRadians();
    const NAngle angle(mAngle.GetRadians() + sweep * percentage / 100.0, NAngle::RADIANS);
    return NPoint2D(mRadius + GetRDiff(other) * percentage / 100.0, angle);
}

NPoint2D NPoint2D::GetRadiusInterpolation(const NPoint2D& other, const NAngle& offset) const {
    const double sweep = GetADiff(other).GetRadians();
    const double t = offset.GetRadians();
    if (t > sweep) {
        throw std::out_of_range("");
    }
    if (sweep == 0.0) {
        // Both points at the same angle: only the offset 0 is on the sweep and
        // it names this point (0 / 0 would give no point at all).
        return GetRadiusInterpolation(other, 0.0);
    }
    return GetRadiusInterpolation(other, t / sweep * 100.0);
}

} // namespace NUtils
