#pragma once
// Text keys of the outline errors thrown by more than one of the outline's
// source files.

namespace NJob {

inline constexpr const char* ERR_SHAPE_POINT_OUT_OF_RANGE = "ERR_SHAPE_POINT_OUT_OF_RANGE";

} // namespace NJob
