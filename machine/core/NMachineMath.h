#pragma once
// Constants that the coordinate systems of the machine's parts share.

namespace NMachineMath {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kRadToDeg = 180.0 / kPi;

} // namespace NMachineMath
