// Outlines reuse point objects: their own when rewritten, and the ones other
// outlines on the thread gave up when they grow or are copied. Whatever
// objects a point lands in and whatever values they held, the outline must
// read as one built point by point: the same values, validity and marks,
// the same names in list order, and still watched by its outline.

#include "job/outline/NShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using NJob::NShape;
using NJob::NShapePoint;

namespace {

// Leaves spare points with unlike values, in a mixed-up order, behind.
void LeaveMixedSpares(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> r(5.0, 40.0);
    NShape s("Scrap", nullptr);
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        const double radius = (i % 7 == 0) ? 150.0 : r(rng); // some beyond the range
        s.AddPoint(radius * std::cos(a), radius * std::sin(a), 0.3 * (i % 3));
        if (i % 5 == 0)
            s[i].SetCorner(true);
    }
    s.AdjustAlongNormal(2.0, false, false);
    s.FixBadShapePoints(); // rotates, reverses and deletes: the order is mixed
}

void MakeLens(NShape& s, int n, double scale)
{
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        const double r = scale * (24.0 + 4.0 * std::cos(2.0 * a) + std::sin(3.0 * a));
        s.AddPoint(r * std::cos(a), r * std::sin(a), 0.01 * i);
    }
}

void ExpectSameAsBuilt(const NShape& got, const NShape& want)
{
    ASSERT_EQ(got.GetNumPoints(), want.GetNumPoints());
    ASSERT_EQ(got.NumPoints.GetValue(), want.NumPoints.GetValue());
    ASSERT_EQ(got.GetGroup()->GetNbrOfGroup(), static_cast<unsigned>(got.GetNumPoints()));
    for (int i = 0; i < got.GetNumPoints(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        const NShapePoint& p = got.GetOrigPoint(i);
        const NShapePoint& q = want.GetOrigPoint(i);
        ASSERT_EQ(p.X.GetRawValue(), q.X.GetRawValue());
        ASSERT_EQ(p.Y.GetRawValue(), q.Y.GetRawValue());
        ASSERT_EQ(p.Z.GetRawValue(), q.Z.GetRawValue());
        ASSERT_EQ(p.R.GetRawValue(), q.R.GetRawValue());
        ASSERT_EQ(p.A.GetRadians(), q.A.GetRadians());
        ASSERT_EQ(p.R.IsValid(), q.R.IsValid());
        ASSERT_EQ(p.X.IsValid(), q.X.IsValid());
        ASSERT_EQ(p.IsACorner(), q.IsACorner());
        ASSERT_EQ(p.IsCentralCorner(), q.IsCentralCorner());
        ASSERT_EQ(p.GetGroup()->GetName(), "Point" + std::to_string(i));
        ASSERT_EQ(got.GetGroup()->GetGroup(static_cast<unsigned>(i)), p.GetGroup());
    }
}

// A copy into new point objects: made on a thread of its own, which has no
// spare points.
std::unique_ptr<NShape> CopyIntoNewPoints(const NShape& source)
{
    std::unique_ptr<NShape> copy;
    std::thread([&] { copy = std::make_unique<NShape>(source); }).join();
    return copy;
}

// Built point by point from the positions, in fresh point objects.
void BuildFresh(NShape& out, const NShape& from)
{
    for (int i = 0; i < from.GetNumPoints(); ++i) {
        const NShapePoint& p = from.GetOrigPoint(i);
        out.AddPoint(p.X.GetRawValue(), p.Y.GetRawValue(), p.Z.GetRawValue());
    }
}
} // namespace

TEST(NShapePointReuse, CopiesFromMixedSparesReadAsBuilt)
{
    for (int n : {3, 250, 700}) {
        SCOPED_TRACE(n);
        NShape source("Source", nullptr);
        MakeLens(source, n, n == 700 ? 4.5 : 1.0); // the largest runs beyond the point range
        source[0].SetCorner(true);
        LeaveMixedSpares(n + 40, static_cast<unsigned>(n));
        const auto reference = CopyIntoNewPoints(source);
        NShape copy(source);
        ExpectSameAsBuilt(copy, *reference);
        // A larger target takes the rest from the spares as well.
        LeaveMixedSpares(2 * n, 5u);
        NSetupGroup parent("Lens");
        NShape target("EdgeShape", &parent);
        MakeLens(target, n / 2 + 1, 0.8);
        target = source;
        ExpectSameAsBuilt(target, *reference);
        // The copies' points still tell their outline when written.
        target.GetA();
        ASSERT_FALSE(target.IsShapeUpdating());
        target[n - 1].X.SetValue(target[n - 1].X.GetValue() + 1.0);
        EXPECT_TRUE(target.IsShapeUpdating());
    }
}

TEST(NShapePointReuse, RewrittenOutlinesReadAsBuilt)
{
    // Perimeter spacing and loop removal write new positions over the
    // outline's own points: fewer, as many or more than it had, and over
    // points with other values, corner marks and positions beyond the range.
    struct Case {
        int points;
        double spacing; // a share of the perimeter
        double scale;
    } cases[] = {{40, 1.0 / 40, 1.0}, {40, 1.0 / 13, 1.0}, {40, 1.0 / 170, 1.0}, {300, 1.0 / 97, 4.5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.points) + " points, spacing " + std::to_string(k.spacing));
        LeaveMixedSpares(400, 11u);
        NShape s("EdgeShape", nullptr);
        MakeLens(s, k.points, k.scale);
        for (int i = 0; i < k.points; i += 3)
            s[i].SetCorner(true);
        s.LiniarDistributedOnPerimeter([&](double perimeter) { return perimeter * k.spacing; });
        NShape fresh("Fresh", nullptr);
        BuildFresh(fresh, s);
        ExpectSameAsBuilt(s, fresh);

        NShape offset("EdgeShape", nullptr);
        MakeLens(offset, k.points, k.scale);
        offset[1].SetCorner(true);
        offset.AdjustAlongNormal(-1.5, false, true);
        NShape freshOffset("Fresh", nullptr);
        BuildFresh(freshOffset, offset);
        ExpectSameAsBuilt(offset, freshOffset);
    }
}
