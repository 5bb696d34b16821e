#pragma once
// Small numerical helpers shared by the Z and tilt steps.

#include "nutils/text/NWString.h"
#include "toolpath/point/NPoint5D.h"

#include <cstdint>
#include <vector>

namespace NEdgeStepMath {

// Marks an interpolation that found no pair holding the angle; callers get a
// keyed error instead of the radius.
constexpr uint32_t kNoStart = 2147483647u;

// Passes of the smoothing over a whole path once its points are placed.
constexpr unsigned kSmoothingPasses = 10;

// One pass of (previous + 2 * current + next) / 4 over the interior values,
// computed from the values before the pass; the first and last values stay.
// Mode 0 takes every smoothed value, a positive mode only raises values, a
// negative mode only lowers them. Fewer than three values stay as they are.
void SmoothPass(std::vector<double>& values, int mode);

// The radius of a closed, non-empty path at an angle (radians), walking its
// points pair by pair: with a start index given (and not kNoStart) from it
// up to 2n, otherwise from 0 up to n. The base radius over the base angles
// when base is set, the radius over the points' own angles otherwise. On the
// first pair holding the angle the start index (when given) becomes that
// pair's index. Raises notFound when no pair holds the angle.
double InterpolateRadius(const std::vector<NPoint5D>& points, double angle, uint32_t* start, bool base,
                         const NUtils::NWStringID& notFound);

} // namespace NEdgeStepMath
