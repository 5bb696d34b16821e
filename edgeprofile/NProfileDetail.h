#pragma once
// Small helpers shared by the profile sources.

#include "nutils/geometry/NAngle.h"

namespace NEdgeProfile::NProfileDetail {

// The refractive index the lens curves are converted with (diopters, sags).
constexpr double kIndex = 1.53;

inline NUtils::NAngle Rad(double r)
{
    return NUtils::NAngle(r, NUtils::NAngle::RADIANS);
}

} // namespace NEdgeProfile::NProfileDetail
