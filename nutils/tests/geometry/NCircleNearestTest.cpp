// The crossing nearer a guess is the one the exact distances choose, also
// where the two distances differ only in their last bits.

#include "nutils/geometry/NCircle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using NUtils::NCircle;

namespace {

std::pair<double, double> Near(const NCircle& circle, double x1, double y1, double x2, double y2, double gx,
                               double gy)
{
    double x = gx, y = gy;
    circle.FindIntersectionNear(x1, y1, x2, y2, &x, &y);
    return {x, y};
}

TEST(NCircleNearest, NearTiesFollowTheExactDistances)
{
    int decided = 0;
    for (double scale : {1e-3, 1.0, 27.0, 4096.0}) {
        for (double tilt : {0.0, 0.3, 1.1, 2.9}) {
            const double cx = 0.37 * scale, cy = -0.21 * scale, r = scale;
            const NCircle circle(cx, cy, r);
            // The line through the centre at the given tilt; its two crossings
            // found from guesses far out on either side.
            const double ux = std::cos(tilt), uy = std::sin(tilt);
            const double x1 = cx - 3 * r * ux, y1 = cy - 3 * r * uy, x2 = cx + 3 * r * ux, y2 = cy + 3 * r * uy;
            const auto p = Near(circle, x1, y1, x2, y2, x2, y2);
            const auto q = Near(circle, x1, y1, x2, y2, x1, y1);
            ASSERT_NE(p, q);
            // Guesses near the perpendicular through the centre, a few bits
            // to either side of the tie, and some plainly to one side.
            for (double offset : {0.0, 1e-15, -1e-15, 1e-13, -1e-13, 1e-10, -1e-10, 1e-6, -1e-6, 0.4, -0.4}) {
                for (double along : {0.0, 0.5, 7.0}) {
                    const double gx = cx + offset * r * ux - along * r * uy;
                    const double gy = cy + offset * r * uy + along * r * ux;
                    const double dp = std::hypot(p.first - gx, p.second - gy);
                    const double dq = std::hypot(q.first - gx, q.second - gy);
                    if (dp == dq)
                        continue; // an exact tie: the fixed candidate, covered elsewhere
                    const auto expected = dp < dq ? p : q;
                    EXPECT_EQ(Near(circle, x1, y1, x2, y2, gx, gy), expected)
                        << scale << " " << tilt << " " << offset << " " << along;
                    ++decided;
                }
            }
        }
    }
    EXPECT_GT(decided, 300);
}

} // namespace
