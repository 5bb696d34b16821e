/*
 * Walks the outline once, segment by segment, and fills a table of 360 radii by linear
 * interpolation between each segment's end points. The arc of a segment picks the few degrees
 * worth testing, and the angle test then decides which of them it really holds. The points stay
 * locked for the whole walk.
 */
#include "toolpath/planner/NWholeDegreeRadii.h"

#include "nutils/geometry/NAngle.h"

#include <cmath>
#include <cstddef>

namespace NWholeDegreeRadii {

std::vector<double> Of(const NJob::NShape& shape, double initial)
{
    auto lock = shape.LockPoints();
    const int n = shape.GetNumPoints();
    if (n == 0)
        return {};
    constexpr int kDegrees = 360;
    std::vector<NUtils::NAngle> angles;
    angles.reserve(kDegrees);
    for (int d = 0; d < kDegrees; ++d)
        angles.emplace_back(static_cast<double>(d), NUtils::NAngle::DEGREES);
    std::vector<double> radii(kDegrees, initial);
    std::vector<bool> found(kDegrees, false);
    int left = kDegrees;

    const auto visit = [&](const NJob::NShapePoint& prev, const NJob::NShapePoint& cur, int degree) {
        const size_t d = static_cast<size_t>(degree);
        // The first segment to hold a degree keeps it; later ones can't overwrite it.
        if (found[d])
            return;
        double f = 0.0;
        if (!angles[d].IsBetween(prev.A.GetAngle(), cur.A.GetAngle(), &f))
            return;
        if (!std::isfinite(f))
            f = 0.0; // both ends share one angle
        // With radii 30 and 32 and f = 0.25 this gives 30.5.
        radii[d] = prev.R.GetValue() + f * (cur.R.GetValue() - prev.R.GetValue());
        found[d] = true;
        --left;
    };
    constexpr double kTurn = NUtils::NAngle::TWO_PI;
    constexpr double kDegreesPerRadian = 360.0 / kTurn;
    // Starting from the last point makes the closing segment, last to first, the first one tested.
    const NJob::NShapePoint* prev = &shape.GetOrigPoint(n - 1);
    for (int i = 0; i < n && left > 0; ++i) {
        const NJob::NShapePoint& cur = shape.GetOrigPoint(i);
        const double a = prev->A.GetAngle().GetRadians();
        double e = cur.A.GetAngle().GetRadians() - a;
        // An arc across zero is unwrapped: from 350 to 10 degrees, -340 becomes 20.
        if (e < 0.0)
            e += kTurn;
        if (std::isfinite(a) && e >= 0.0 && e <= kTurn / 2) {
            // The degrees about the arc, a degree wider on each side than any
            // rounding of the test's differences.
            double start = std::fmod(a, kTurn);
            if (start < 0.0)
                start += kTurn;
            const int from = static_cast<int>(std::floor(start * kDegreesPerRadian)) - 1;
            const int to = static_cast<int>(std::ceil((start + e) * kDegreesPerRadian)) + 1;
            // Brings degrees outside the table back into 0 .. 359: -1 becomes 359 and 371 becomes
            // 11.
            for (int degree = from; degree <= to; ++degree)
                visit(*prev, cur, ((degree % kDegrees) + kDegrees) % kDegrees);
        } else if (!std::isnan(e) && std::isfinite(a)) {
            for (int degree = 0; degree < kDegrees; ++degree)
                visit(*prev, cur, degree);
        }
        prev = &cur;
    }
    return radii;
}

} // namespace NWholeDegreeRadii
