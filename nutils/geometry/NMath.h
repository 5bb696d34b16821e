#pragma once
// Two guarded elementary functions.

namespace NUtils {

class NMath {
public:
    // atan2(y, x); 0 when both are exactly 0.
    static double Atan2(double y, double x);
    // 1 when x >= 0 (zero included), else -1.
    static double Sign(double x);
};

} // namespace NUtils

using NUtils::NMath;
