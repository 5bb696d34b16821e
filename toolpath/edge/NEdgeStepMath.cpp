/*
 * Smooths value lists in single weighted passes and finds a closed path's radius at an angle,
 * keeping no state beyond the caller's list and start index.
 */
#include "toolpath/edge/NEdgeStepMath.h"

#include "nutils/geometry/NInterpolate.h"
#include "nutils/text/NWException.h"

namespace NEdgeStepMath {

void SmoothPass(std::vector<double>& values, int mode)
{
    if (values.size() < 3)
        return;
    const std::vector<double> old = values;
    for (size_t i = 1; i + 1 < old.size(); ++i) {
        const double smoothed = (old[i - 1] + 2.0 * old[i] + old[i + 1]) / 4.0;
        // For 0, 4, 0 the smoothed middle is (0 + 8 + 0) / 4 = 2: mode 0 or a negative mode takes
        // it, a positive mode keeps 4.
        if (mode == 0 || (mode > 0 && values[i] < smoothed) || (mode < 0 && values[i] > smoothed))
            values[i] = smoothed;
    }
}

double InterpolateRadius(const std::vector<NPoint5D>& points, double angle, uint32_t* start, bool base,
                         const NUtils::NWStringID& notFound)
{
    const uint64_t n = points.size();
    if (n > 0) {
        const bool resume = start != nullptr && *start != kNoStart;
        const uint64_t first = resume ? *start : 0;
        // Indices wrap modulo n, so the last point pairs with the first. Going on to 2n lets a
        // search resumed at index n - 1 still meet every pair.
        const uint64_t last = resume ? 2 * n : n;
        for (uint64_t k = first; k <= last; ++k) {
            const NPoint5D& a = points[k % n];
            const NPoint5D& b = points[(k + 1) % n];
            const double a1 = base ? a.GetBaseAngle().GetRadians() : a.GetAngle().GetRadians();
            const double a2 = base ? b.GetBaseAngle().GetRadians() : b.GetAngle().GetRadians();
            const double r1 = base ? a.GetBaseRadius() : a.GetRadius();
            const double r2 = base ? b.GetBaseRadius() : b.GetRadius();
            double radius = 0.0;
            if (NUtils::NInterpolate::InterpolateEx(angle, radius, a1, a2, r1, r2)) {
                if (start != nullptr)
                    *start = static_cast<uint32_t>(k % n);
                return radius;
            }
        }
    }
    throw NUtils::NWException(notFound);
}

} // namespace NEdgeStepMath
