#pragma once
// The range of the double values that cycle commands and messages carry.

namespace NCycleValueLimits {

// The largest single-precision float: a double value lies within +/- this.
inline constexpr double kDoubleLimit = 3.4028234663852886e38;

} // namespace NCycleValueLimits
