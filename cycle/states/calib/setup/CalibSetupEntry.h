#pragma once
// What the set-up calibrations' value entries share.

namespace NCalibSetup {

// Entry unit of the lengths the set-up calibrations ask for: millimetres.
inline constexpr int kUnitMm = 1;

} // namespace NCalibSetup
