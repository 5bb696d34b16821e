/*
 * Works out how long the axes need to reach a point from the one before it, and the axis speeds
 * that go with that time. Probing and drilling moves share one calculation and cutting and
 * shelving moves another; they differ in how they measure the distance, which is then divided by
 * the feed. The positions of both points must be set first. A false result leaves the old time and
 * velocities in place, although the feed rate has already been replaced.
 */
#include "toolpath/point/NToolPathPoint.h"

#include "toolpath/point/NPathMath.h"
#include "toolpath/point/NPoint5D.h"

#include <cmath>
#include <numbers>

namespace {
// Moves shorter than this count as standing still.
constexpr double kMinMove = 1e-5;
// Base positions closer than this do not tell the travel; the positions do.
constexpr double kMinBaseTravel = 0.05;

using NPathMath::MetresPerMinuteToMmPerSecond;

double RadiansPerSecondToRpm(double radiansPerSecond)
{
    // One turn per second, 2 pi rad/s, gives 60 rpm.
    return radiansPerSecond * 60.0 / (2.0 * std::numbers::pi);
}
} // namespace

void NToolPathPoint::SetP(double x, double y, double z, double a, double b, double c, double planeX, double planeY)
{
    mX = x;
    mY = y;
    mZ = z;
    mA = a;
    mB = b;
    mC = c;
    mPlaneX = planeX;
    mPlaneY = planeY;
}

double NToolPathPoint::TimeFor(double distance) const
{
    return mFeedRate == 0.0 ? 0.0 : distance / mFeedRate;
}

bool NToolPathPoint::CalcPlaneVT(const NToolPathPoint* previous, double feed, bool force, double zShift)
{
    mFeedRate = MetresPerMinuteToMmPerSecond(feed);
    if (previous == nullptr) {
        mTime = 0.0;
        return true;
    }
    const double deltaC = NAngle::AngleDelta(mC, previous->mC);
    const double rThis = std::hypot(mPlaneX, mPlaneY);
    const double rPrevious = std::hypot(previous->mPlaneX, previous->mPlaneY);
    // The turn of C counts as travel at the mean of the two radii: 0.1 rad between radii of 20 and
    // 30 mm adds an arc of 2.5 mm.
    const double arc = deltaC * (rThis + rPrevious) / 2.0;
    const double dx = mPlaneX - previous->mPlaneX;
    const double dy = mPlaneY - previous->mPlaneY;
    // With zShift 0 the offsets drop out; with 1 each point's Z is taken together with its own
    // offset, so a change of offset alone also counts as travel.
    const double dz = (mZ + zShift * mZRotationOffset) - (previous->mZ + zShift * previous->mZRotationOffset);
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz + arc * arc);
    if (distance < kMinMove && !force)
        return false;
    mTime = TimeFor(distance);
    // The time is 0 at a feed of 0 or for a forced point that does not move; the velocities are
    // then zeroed rather than divided by 0.
    if (mTime != 0.0) {
        mVelX = std::fabs(dx) / mTime;
        mVelY = std::fabs(dy) / mTime;
        mVelZ = std::fabs(dz) / mTime;
        mVelC = RadiansPerSecondToRpm(deltaC / mTime);
    } else {
        mVelX = mVelY = mVelZ = mVelC = 0.0;
    }
    return true;
}

bool NToolPathPoint::CalcVT(const NToolPathPoint* previous, double feed, bool force)
{
    return CalcPlaneVT(previous, feed, force, 0.0);
}

bool NToolPathPoint::CalcDrillingVT(const NToolPathPoint* previous, double feed, bool force)
{
    return CalcPlaneVT(previous, feed, force, 1.0);
}

bool NToolPathPoint::CalcCuttingVT(const NToolPathPoint* previous, double feed, const NPoint5D& current,
                                   const NPoint5D& previous5D, bool shelving)
{
    // A first point gets time 0 and keeps the feed rate it had, because the feed is stored only
    // after this check.
    if (previous == nullptr) {
        mTime = 0.0;
        return true;
    }
    mFeedRate = MetresPerMinuteToMmPerSecond(feed);
    double planar = 0.0;
    if (!shelving) {
        planar = std::hypot(current.GetBaseX() - previous5D.GetBaseX(), current.GetBaseY() - previous5D.GetBaseY());
    }
    // If the base points are 0.03 mm apart but the positions 0.8 mm, the travel is taken as 0.8
    // mm.
    if (shelving || planar < kMinBaseTravel)
        planar = std::hypot(current.GetX() - previous5D.GetX(), current.GetY() - previous5D.GetY());
    const double dz = mZ - previous->mZ;
    const double distance = std::sqrt(planar * planar + dz * dz);
    if (distance < kMinMove)
        return false;
    mTime = TimeFor(distance);
    if (mTime != 0.0) {
        // The whole planar travel is booked on X and none on Y.
        mVelX = planar / mTime;
        mVelY = 0.0;
        mVelZ = std::fabs(dz) / mTime;
        // Shelving paths turn by the plain difference of C; cutting paths by
        // the shorter way round.
        const double deltaC = shelving ? std::fabs(mC - previous->mC) : NAngle::AngleDelta(mC, previous->mC);
        mVelC = RadiansPerSecondToRpm(deltaC / mTime);
    } else {
        mVelX = mVelY = mVelZ = mVelC = 0.0;
    }
    return true;
}

bool NToolPathPoint::CalcToolPathVT(const NToolPathPoint* previous, double feed, const NPoint5D& current,
                                    const NPoint5D& previous5D)
{
    return CalcCuttingVT(previous, feed, current, previous5D, false);
}

bool NToolPathPoint::CalcShelvingVT(const NToolPathPoint* previous, double feed, const NPoint5D& current,
                                    const NPoint5D& previous5D)
{
    return CalcCuttingVT(previous, feed, current, previous5D, true);
}

void NToolPathPoint::CalcVels(const NToolPathPoint*, const NToolPathPoint*)
{
}

double NToolPathPoint::GetDistanceTo(const NToolPathPoint& other) const
{
    // Two points with X 10, one at C 0 and one at C pi/2, are about 14.14 mm apart.
    const double dx = mX * std::cos(mC) - other.mX * std::cos(other.mC);
    const double dy = mX * std::sin(mC) - other.mX * std::sin(other.mC);
    return std::sqrt(dx * dx + dy * dy);
}

NProbePathPoint::NProbePathPoint(double x, double y, double z, double a, double b, double c, double probePosition)
{
    // The plane position is 0, so between two such points only Z adds to the distance in
    // CalcPlaneVT.
    SetP(x, y, z, a, b, c, 0.0, 0.0);
    mProbePosition = probePosition;
}
