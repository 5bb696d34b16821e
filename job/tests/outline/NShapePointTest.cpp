/*
 * Exercises a point whose radius, angle, X, Y and height are linked: a test writes one form and
 * reads the other. A point made with a parent sits in that parent's group while it lives, and one
 * made with nullptr stands alone. A written angle keeps its turns, while an X write brings it back
 * within -180 to 180 degrees, so the order of writes matters.
 */
#include "job/outline/NShapePoint.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using NJob::NShapePoint;
using jobtest::KeyOf;

TEST(NShapePoint, ParentGroupHoldsThePointWhileItLives)
{
    NSetupGroup parent("Outline");
    {
        NShapePoint p("Point0", &parent);
        ASSERT_EQ(parent.GetNbrOfGroup(), 1u);
        EXPECT_EQ(parent.GetGroup(0u), p.GetGroup());
        ASSERT_EQ(p.GetGroup()->GetNbrOfParam(), 5u);
        const char* names[] = {"R", "A", "X", "Y", "Z"};
        for (unsigned i = 0; i < 5; ++i)
            EXPECT_EQ(p.GetGroup()->GetParam(i)->GetName(), names[i]);
    }
    EXPECT_EQ(parent.GetNbrOfGroup(), 0u);
    NShapePoint free("", nullptr); // touches no group
    EXPECT_EQ(free.GetParentGroup(), nullptr);
}

TEST(NShapePoint, CartesianAndPolarFormsFollowEachOther)
{
    NShapePoint p("", nullptr);
    p.X.SetValue(3.0);
    p.Y.SetValue(4.0);
    EXPECT_NEAR(p.R.GetValue(), 5.0, 1e-12);
    EXPECT_NEAR(p.A.GetRadians(), 0.927295218, 1e-9);
    EXPECT_NEAR(p.A.GetDegrees(), 53.1301, 1e-4);

    NShapePoint q("", nullptr);
    // At 370 degrees the position is that of 10 degrees: X = 10 cos 10 = 9.848, Y = 10 sin 10 =
    // 1.736. The angle itself still reads 370.
    q.R.SetValue(10.0);
    q.A.SetDegrees(370.0);
    EXPECT_NEAR(q.X.GetValue(), 9.848078, 1e-6);
    EXPECT_NEAR(q.Y.GetValue(), 1.736482, 1e-6);
    EXPECT_NEAR(q.A.GetDegrees(), 370.0, 1e-9);
    // The X write works the angle out anew from X and Y, which drops the extra turn: atan2(1.736,
    // 9) is about 10.9 degrees, not 370.9.
    q.X.SetValue(9.0);
    EXPECT_GT(q.A.GetDegrees(), -180.0);
    EXPECT_LE(q.A.GetDegrees(), 180.0);
    EXPECT_NEAR(q.A.GetDegrees(), std::atan2(1.736482, 9.0) * 180.0 / NAngle::PI, 1e-4);
}

TEST(NShapePoint, OwnerIsToldOfEveryChange)
{
    // Declared before the point, so it is destroyed after it and the point never holds a dead
    // observer.
    struct Counter : NUtils::NObserver {
        int calls = 0;
        void UpdateObserver(NUtils::NObservable*, void*) override { ++calls; }
    } counter;
    NShapePoint p("", nullptr);
    p.AddObserver(&counter);
    p.X.SetValue(1.0);
    EXPECT_GT(counter.calls, 0);
    const int before = counter.calls;
    p.Z.SetValue(2.0);
    EXPECT_GT(counter.calls, before);
}

TEST(NShapePoint, MoveKeepsTurnsAndCrossesTheNegativeAxis)
{
    NShapePoint origin("", nullptr);
    origin.R.SetValue(0.0);
    origin.Move(1.0, 0.0);
    EXPECT_NEAR(origin.X.GetValue(), 1.0, 1e-12);
    EXPECT_NEAR(origin.Y.GetValue(), 0.0, 1e-12);
    EXPECT_NEAR(origin.A.GetDegrees(), 0.0, 1e-12);

    NShapePoint p("", nullptr);
    p.X.SetValue(-10.0);
    p.Y.SetValue(0.5);
    EXPECT_NEAR(p.A.GetDegrees(), 177.138, 1e-3);
    // Y goes from 0.5 to -0.5 at X = -10, so the angle jumps from 177.138 to -177.138 instead of
    // growing to 182.862.
    p.Move(0.0, -1.0);
    EXPECT_NEAR(p.X.GetValue(), -10.0, 1e-9);
    EXPECT_NEAR(p.Y.GetValue(), -0.5, 1e-9);
    EXPECT_NEAR(p.A.GetDegrees(), -177.138, 1e-3);

    NShapePoint q("", nullptr);
    q.R.SetValue(10.0);
    q.A.SetDegrees(350.0);
    // From (9.848, -1.736) to (9.848, -1.836): the angle becomes about 349.44 and stays near 350
    // rather than turning into -10.56.
    q.Move(0.0, -0.1);
    EXPECT_LT(q.A.GetDegrees(), 350.0);
    EXPECT_GT(q.A.GetDegrees(), 349.0);
}

TEST(NShapePoint, ChecksAndAssignment)
{
    NShapePoint fresh("", nullptr);
    EXPECT_EQ(KeyOf([&] { fresh.CheckIsJobValid(32); }), "");
    EXPECT_EQ(KeyOf([&] { fresh.CheckIsJobValid(16); }), "ERR_R_INVALID");
    EXPECT_EQ(KeyOf([&] { fresh.CheckIsJobValid(4); }), "ERR_R_INVALID");
    fresh.X.SetValue(3.0);
    EXPECT_EQ(KeyOf([&] { fresh.CheckIsJobValid(16); }), "");
    fresh.Z.SetValue(60.0);
    EXPECT_EQ(KeyOf([&] { fresh.CheckIsJobValid(1); }), "ERR_Z_INVALID");

    NShapePoint src("", nullptr);
    src.X.SetValue(150.0); // out of range: reads 0, R becomes 150 and invalid
    src.SetCorner(true);
    src.SetCentralCorner(true);
    NShapePoint dst("", nullptr);
    // X reads 0 while the raw radius is 150, so the assignment has to carry the radius as it is;
    // working it out from X and Y would give 0. The corner mark is carried too, the central corner
    // mark is not.
    dst = src;
    EXPECT_DOUBLE_EQ(dst.X.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(dst.R.GetRawValue(), 150.0);
    EXPECT_FALSE(dst.R.IsValid());
    EXPECT_TRUE(dst.IsACorner());
    EXPECT_FALSE(dst.IsCentralCorner());
    NShapePoint copy(src);
    EXPECT_FALSE(copy.IsCentralCorner());
    EXPECT_TRUE(copy.IsACorner());

    NShapePoint a("", nullptr), b("", nullptr);
    a.X.SetValue(1.0);
    b.X.SetValue(3.0);
    b.Y.SetValue(2.0);
    b.Z.SetValue(1.0);
    // Height counts: sqrt(2*2 + 2*2 + 1*1) = 3.
    EXPECT_NEAR(a.GetDistance(b), 3.0, 1e-12);
}
