// The radii of an outline at the 360 whole degrees, worked out at once: the
// radius NShape::Interpolate gives for each degree, bit for bit, whatever
// the outline's direction, spacing and faults.

#include "toolpath/planner/NWholeDegreeRadii.h"
#include "toolpath/tests/PathFixture.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>

using namespace pathfixture;

namespace {

// What Interpolate gives at each degree (its answer and its radius, which
// it leaves at the initial value where no segment holds the degree).
std::vector<uint64_t> ByInterpolate(const NJob::NShape& shape, double initial)
{
    std::vector<uint64_t> out;
    for (int d = 0; d < 360; ++d) {
        double r = initial;
        if (!shape.Interpolate(NAngle(static_cast<double>(d), NAngle::DEGREES), &r))
            return {};
        out.push_back(std::bit_cast<uint64_t>(r));
    }
    return out;
}

std::vector<uint64_t> AtOnce(const NJob::NShape& shape, double initial)
{
    std::vector<uint64_t> out;
    for (double r : NWholeDegreeRadii::Of(shape, initial))
        out.push_back(std::bit_cast<uint64_t>(r));
    return out;
}

TEST(WholeDegreeRadii, AreTheRadiiInterpolateGivesAtEachDegree)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(NJob::NShape&)> fill;
    };
    const auto polar = [](NJob::NShape& s, double r, double degrees) {
        s.AddPoint(r * std::cos(degrees * kPi / 180), r * std::sin(degrees * kPi / 180), 0.0);
    };
    const Case cases[] = {
        {"fine oval, counter-clockwise",
         [](NJob::NShape& s) {
             for (int i = 0; i < 1200; ++i)
                 s.AddPoint(26 * std::cos(2 * kPi * i / 1200), 18 * std::sin(2 * kPi * i / 1200), 0.0);
         }},
        // Points on whole degrees: the degrees fall on the segments' ends.
        {"points on whole degrees", [&](NJob::NShape& s) { for (int d = 0; d < 360; d += 10) polar(s, 20 + d / 90.0, d); }},
        {"clockwise",
         [&](NJob::NShape& s) {
             for (int d = 0; d < 360; d += 7)
                 polar(s, 25 - d / 60.0, -d);
         }},
        {"switch-backs and repeated angles",
         [&](NJob::NShape& s) {
             for (int d = 0; d < 360; d += 5) {
                 polar(s, 24, d);
                 if (d % 45 == 0) {
                     polar(s, 23, d - 3.5);
                     polar(s, 22, d - 3.5);
                     polar(s, 25, d + 1.0);
                 }
             }
         }},
        {"two points", [&](NJob::NShape& s) { polar(s, 10, 20); polar(s, 12, 200.5); }},
        {"one point", [&](NJob::NShape& s) { polar(s, 10, 33); }},
        {"not numbers and infinities",
         [&](NJob::NShape& s) {
             for (int d = 0; d < 360; d += 15)
                 polar(s, 21, d);
             s.GetOrigPoint(3).X.SetValue(nan);
             s.GetOrigPoint(9).Y.SetValue(inf);
             s.GetOrigPoint(15).X.SetValue(-inf);
         }},
        {"no points", [](NJob::NShape&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NJob::NShape shape("", nullptr);
        c.fill(shape);
        for (double initial : {0.0, -7.5})
            EXPECT_EQ(AtOnce(shape, initial), ByInterpolate(shape, initial));
    }
}

} // namespace
