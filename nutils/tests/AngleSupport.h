#pragma once
// Pi and angles given in degrees, as the geometry tests write them.

#include "nutils/geometry/NAngle.h"

namespace AngleSupport {

constexpr double kPi = NUtils::NAngle::PI;

inline NUtils::NAngle Deg(double d) { return NUtils::NAngle(d, NUtils::NAngle::DEGREES); }

} // namespace AngleSupport
