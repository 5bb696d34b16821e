#include "job/outline/NShape.h"
#include "job/outline/NShapePointValues.h"
#include "job/tests/JobTestUtil.h"
#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using NJob::NShape;
using NJob::NShapePoint;
using NJob::NShapePointValues;
using jobtest::SameBits;

namespace {

// The five values of the point GetPoint builds, bit for bit against the read.
void ExpectSameAsGetPoint(const NShape& shape, double position)
{
    SCOPED_TRACE("position " + std::to_string(position));
    const NShapePoint p = shape.GetPoint(position, false);
    const NShapePointValues v = NJob::ReadShapePoint(shape, position);
    EXPECT_TRUE(SameBits(v.r, p.R.GetValue())) << v.r << " " << p.R.GetValue();
    EXPECT_TRUE(SameBits(v.a, p.A.GetRadians())) << v.a << " " << p.A.GetRadians();
    EXPECT_TRUE(SameBits(v.x, p.X.GetValue())) << v.x << " " << p.X.GetValue();
    EXPECT_TRUE(SameBits(v.y, p.Y.GetValue())) << v.y << " " << p.Y.GetValue();
    EXPECT_TRUE(SameBits(v.z, p.Z.GetValue())) << v.z << " " << p.Z.GetValue();
}

} // namespace

// A lens-like outline, an outline with points on and near the X axis (where
// Y does not move a new point's polar form), and one with values beyond the
// points' ranges (read back as defaults): every position kind reads the same.
TEST(NShapePointValues, ReadsWhatGetPointBuilds)
{
    NShape lens("Lens", nullptr);
    for (int i = 0; i < 360; ++i) {
        const double t = 2.0 * M_PI * i / 360.0;
        lens.AddPoint(25.0 + 3.0 * std::cos(3.0 * t), NAngle(t, NAngle::RADIANS), 0.25 * std::sin(t));
    }
    NShape axis("Axis", nullptr);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {20.0, 0.0}, {20.0, 4e-7}, {0.0, 0.0}, {-20.0, 1e-7}, {-20.0, -3.0}, {1e-7, -20.0}, {20.0, -2e-6}})
        axis.AddPoint(x, y, 0.0);
    NShape wide("Wide", nullptr);
    wide.AddPoint(95.0, 0.0, 0.0);
    wide.AddPoint(0.0, 99.0, 60.0);
    wide.AddPoint(-95.0, 80.0, -70.0);
    wide.AddPoint(-20.0, -20.0, 0.0);
    wide[1].R.SetValue(150.0); // radius beyond its range: not valid
    wide[2].X.SetValue(-120.0, false, nullptr, false);

    const double positions[] = {0.0, 1.0, 2.0, 3.0, 5.0, 0.5, 1.25, 2.75, 3.5, 6.5, 6.999, -0.25, -3.0,
                                359.0, 359.5, 360.0, 725.5, 1e-9, 180.125, -1e-12};
    for (const NShape* shape : {&lens, &axis, &wide})
        for (double position : positions)
            ExpectSameAsGetPoint(*shape, position);
}

TEST(NShapePointValues, RefusesWhatGetPointRefuses)
{
    NShape one("One", nullptr);
    one.AddPoint(10.0, 0.0, 0.0);
    EXPECT_THROW(NJob::ReadShapePoint(one, 0.0), NUtils::NWException);
    one.AddPoint(0.0, 10.0, 0.0);
    EXPECT_THROW(NJob::ReadShapePoint(one, std::nan("")), NUtils::NWException);
    EXPECT_THROW(NJob::ReadShapePoint(one, INFINITY), NUtils::NWException);
}
