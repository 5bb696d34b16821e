#include "nutils/geometry/NMath.h"

#include <cmath>

namespace NUtils {

double NMath::Atan2(double y, double x) { return (y == 0.0 && x == 0.0) ? 0.0 : std::atan2(y, x); }

double NMath::Sign(double x) { return x >= 0.0 ? 1.0 : -1.0; }

} // namespace NUtils
