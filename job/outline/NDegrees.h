#pragma once
// Angles written in degrees, as the job sources give their fixed angles.

#include "nutils/geometry/NAngle.h"

namespace NJob {

inline NAngle Degrees(double d) { return NAngle(d, NAngle::DEGREES); }

} // namespace NJob
