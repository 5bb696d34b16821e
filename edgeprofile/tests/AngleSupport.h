#pragma once
// Angles given in degrees, as the profile tests write them.

#include "nutils/geometry/NAngle.h"

namespace EdgeProfileTest {

inline NUtils::NAngle Deg(double d)
{
    return NUtils::NAngle(d, NUtils::NAngle::DEGREES);
}

} // namespace EdgeProfileTest
