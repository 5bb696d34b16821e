#pragma once
// The radius of an outline at each whole degree, as NShape::Interpolate gives
// it for that degree, for callers that ask for all 360 of them at once.

#include "job/outline/NShape.h"

#include <vector>

namespace NWholeDegreeRadii {

// Element d is the radius radius Interpolate writes for the angle of d
// degrees (d = 0 .. 359): along the first segment, in the outline's order,
// whose counter-clockwise arc holds the angle; initial where no segment
// holds it (Interpolate leaves its output as it was then). Empty for an
// outline without points, where Interpolate answers false.
// Each segment is tested only against the degrees about its own arc (every
// degree for an arc of more than half a turn), with the same test
// Interpolate applies, so the first segment holding a degree is the same.
std::vector<double> Of(const NJob::NShape& shape, double initial = 0.0);

} // namespace NWholeDegreeRadii
