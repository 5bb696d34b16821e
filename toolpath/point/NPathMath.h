#pragma once
// Constants and small conversions that the tool-path steps and phases share.

#include "nutils/geometry/NAngle.h"
#include "toolpath/point/NPoint5D.h"

#include <cstdint>

namespace NPathMath {

inline constexpr double kPi = NUtils::NAngle::PI;
inline constexpr double kTwoPi = NUtils::NAngle::TWO_PI;
// Radians in a degree, and degrees in a radian.
inline constexpr double kDegree = kPi / 180.0;
inline constexpr double kDegreesPerRadian = 180.0 / kPi;

// Corners are rounded beyond these included angles (200 and 160 degrees).
inline constexpr double kConvexCorner = 3.490658503988659;
inline constexpr double kConcaveCorner = 2.792526803190927;

// Axis ids of a phase's PVT profiles.
inline constexpr uint8_t kAxisX = 'X';
inline constexpr uint8_t kAxisZ = 'Z';
inline constexpr uint8_t kAxisC = 'C';

inline double MetresPerMinuteToMmPerSecond(double feed)
{
    return 1000.0 * feed / 60.0;
}

// Moves a point and its base point outwards by a distance (mm), each at its
// own angle.
inline void MoveOut(NPoint5D& point, double distance)
{
    point.SetRadius(point.GetRadius() + distance);
    point.SetBaseRA(point.GetBaseRadius() + distance, point.GetBaseAngle());
}

} // namespace NPathMath
