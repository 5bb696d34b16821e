/*
 * Stores positions in polar form and derives Cartesian values when asked. For the current position
 * the cosine and sine are cached, so each method here that changes its angle goes through
 * UpdateTrig, directly or by way of SetXY or SetAngle. Base and final positions have no such cache
 * and compute theirs on each call. GetValue and SetValue give smoothing numbered access to four of
 * the values.
 */
#include "toolpath/point/NPoint5D.h"

#include <cmath>

namespace {
void PolarFromXY(double x, double y, double& radius, NAngle& angle)
{
    radius = std::hypot(x, y);
    angle.Atan2(y, x);
}
} // namespace

NPoint5D::NPoint5D(double x, double y, double z, double tilt, double wrap)
{
    // The members start as the origin (radius 0, angle 0, cosine 1): the
    // base and final positions stay there, and so does a point made at it.
    if (x != 0.0 || y != 0.0)
        SetXY(x, y);
    mZ = z;
    mTilt.SetRadians(tilt);
    mWrap.SetRadians(wrap);
}

NPoint5D::NPoint5D(double radius, const NAngle& angle, double z, double tilt, double wrap)
{
    mRadius = radius;
    SetAngle(angle);
    mZ = z;
    mTilt.SetRadians(tilt);
    mWrap.SetRadians(wrap);
}

double NPoint5D::GetBaseX() const
{
    // Computed afresh on each call, so a loop that reads base coordinates often pays for the
    // trigonometry each time.
    return mBaseRadius * mBaseAngle.Cos();
}

double NPoint5D::GetBaseY() const
{
    return mBaseRadius * mBaseAngle.Sin();
}

double NPoint5D::GetFinalX() const
{
    return mFinalRadius * mFinalAngle.Cos();
}

double NPoint5D::GetFinalY() const
{
    return mFinalRadius * mFinalAngle.Sin();
}

void NPoint5D::SetXY(double x, double y)
{
    // The cache must be refreshed after the angle changes; otherwise GetX and GetY would combine
    // the new radius with the old direction.
    PolarFromXY(x, y, mRadius, mAngle);
    UpdateTrig();
}

void NPoint5D::SetBaseRA(double radius, const NAngle& angle)
{
    mBaseRadius = radius;
    mBaseAngle = angle;
}

void NPoint5D::SetBaseXY(double x, double y)
{
    PolarFromXY(x, y, mBaseRadius, mBaseAngle);
}

void NPoint5D::SetFinalRA(double radius, const NAngle& angle)
{
    mFinalRadius = radius;
    mFinalAngle = angle;
}

void NPoint5D::SetFinalXY(double x, double y)
{
    PolarFromXY(x, y, mFinalRadius, mFinalAngle);
}

double NPoint5D::GetValue(uint32_t index) const
{
    switch (index) {
    case 0:
        return mRadius;
    case 1:
        return mZ;
    case 2:
        return mTilt.GetRadians();
    case 3:
        return mWrap.GetRadians();
    default:
        return 0.0;
    }
}

void NPoint5D::SetValue(uint32_t index, double value)
{
    switch (index) {
    case 0:
        // No cache refresh is needed, since the cosine and sine depend on the angle alone.
        mRadius = value;
        break;
    case 1:
        mZ = value;
        break;
    case 2:
        mTilt.SetRadians(value);
        break;
    case 3:
        mWrap.SetRadians(value);
        break;
    default:
        break;
    }
}

void NPoint5D::Rotate(const NAngle& angle)
{
    // Turns add up: 350 degrees rotated by 20 is stored as 370 until NormalizeAngle brings it to
    // 10.
    mAngle.SetRadians(mAngle.GetRadians() + angle.GetRadians());
    UpdateTrig();
}

void NPoint5D::NormalizeAngle()
{
    const NAngle before = mAngle;
    mAngle.Normalize();
    // An angle already in the turn keeps its sine and cosine.
    if (mAngle != before)
        UpdateTrig();
}

void NPoint5D::Add(const NPoint5D& other)
{
    // Both sums are computed before SetXY writes anything, so adding a point to itself doubles its
    // radius. Height, tilt, wrap, base and final stay as they were.
    SetXY(GetX() + other.GetX(), GetY() + other.GetY());
}

double NPoint5D::GetDistance2D(const NPoint5D& other) const
{
    return std::hypot(GetX() - other.GetX(), GetY() - other.GetY());
}

double NPoint5D::GetDistance3D(const NPoint5D& other) const
{
    const double dx = GetX() - other.GetX();
    const double dy = GetY() - other.GetY();
    // Only the height joins the planar distance; tilt and wrap don't count.
    const double dz = mZ - other.mZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
