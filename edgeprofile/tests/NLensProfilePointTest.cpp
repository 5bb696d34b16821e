/*
 * Checks that profile points keep X and Y in step with R and A in both directions, and how moving,
 * copying and converting treat the values. Setting one coordinate updates the other pair at once,
 * whereas assigning from a shape point takes its values over unchanged. The coupling belongs to
 * the object, so a copy updates itself and not its source.
 */
#include "edgeprofile/NLensProfilePoint.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NEdgeProfile;

TEST(NLensProfilePoint, PolarAndCartesianFollowEachOther)
{
    NLensProfilePoint p;
    p.X.SetValue(3.0);
    p.Y.SetValue(4.0);
    EXPECT_DOUBLE_EQ(p.R.GetValue(), 5.0);
    EXPECT_NEAR(p.A.GetDegrees(), std::atan2(4.0, 3.0) * 180.0 / M_PI, 1e-12);

    NLensProfileReference q;
    q.R.SetValue(2.0);
    // Carries the radius 2 from the X axis to the Y axis; setting Z later must not disturb either
    // pair.
    q.A.SetDegrees(90.0);
    EXPECT_NEAR(q.X.GetValue(), 0.0, 1e-12);
    EXPECT_NEAR(q.Y.GetValue(), 2.0, 1e-12);
    q.Z.SetValue(7.0);
    EXPECT_NEAR(q.X.GetValue(), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(q.R.GetValue(), 2.0);

    // A radius out of range is stored: reads give the default, X and Y follow
    // the stored value (a point mirrored through the axis).
    NLensProfilePoint m;
    m.A.SetDegrees(0.0);
    m.R.SetValue(-1.0);
    EXPECT_EQ(m.R.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(m.X.GetValue(), -1.0);
}

TEST(NLensProfilePoint, MoveKeepsTheTurnCount)
{
    NLensProfileReference p;
    p.Move(1.0, NAngle(0.0, NAngle::DEGREES));
    EXPECT_DOUBLE_EQ(p.R.GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(p.A.GetDegrees(), 0.0);
    EXPECT_DOUBLE_EQ(p.X.GetValue(), 1.0);
    EXPECT_NEAR(p.Y.GetValue(), 0.0, 1e-12);
    // This overload takes X and Y offsets: (1, 0) becomes (1, 1), hence R sqrt(2) at 45 degrees.
    p.Move(0.0, 1.0);
    EXPECT_NEAR(p.R.GetValue(), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(p.A.GetDegrees(), 45.0, 1e-9);

    NLensProfileReference turned;
    turned.A.SetDegrees(370.0);
    turned.R.SetValue(10.0);
    turned.Move(0.1, NAngle(90.0, NAngle::DEGREES));
    // Worked out from X and Y alone, the angle would be about 10.56 degrees; the full turn is
    // kept, giving about 370.56.
    EXPECT_NEAR(turned.A.GetDegrees(), 370.0, 1.0);
    EXPECT_GT(turned.A.GetDegrees(), 360.0);
}

TEST(NLensProfilePoint, AssignmentsKeepValuesAsGiven)
{
    NJob::NShapePoint s("", nullptr);
    // Written without notification so that the coupling does not run; otherwise X 1 and Y 2 would
    // turn R into 2.236.
    s.R.SetValue(10.0, false, nullptr, false, false);
    s.A.SetValue(0.5, false, nullptr, false, false);
    s.X.SetValue(1.0, false, nullptr, false, false); // disagrees with R and A on purpose
    s.Y.SetValue(2.0, false, nullptr, false, false);
    s.Z.SetValue(3.0, false, nullptr, false, false);

    NLensProfileReference ref;
    ref.Tilt.SetDegrees(12.0);
    ref = s;
    EXPECT_DOUBLE_EQ(ref.R.GetValue(), 10.0);
    EXPECT_DOUBLE_EQ(ref.A.GetRadians(), 0.5);
    EXPECT_DOUBLE_EQ(ref.X.GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(ref.Y.GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(ref.Z.GetValue(), 3.0);
    // The assignment from a shape point clears the 12 degrees set before.
    EXPECT_EQ(ref.Tilt.GetRadians(), 0.0);

    NLensProfileReference tilted;
    tilted.Tilt.SetDegrees(12.0);
    tilted.X.SetValue(4.0);
    // Copying another reference point keeps its tilt.
    const NLensProfileReference copy(tilted);
    EXPECT_NEAR(copy.Tilt.GetDegrees(), 12.0, 1e-12);
    EXPECT_DOUBLE_EQ(copy.R.GetValue(), 4.0);

    NLensProfilePoint p;
    p.Type.SetValue(9);
    p.R.SetValue(5.0);
    NLensProfilePoint q(p);
    EXPECT_EQ(q.Type.GetValue(), 9);
    // The copy keeps its own coupling.
    q.X.SetValue(0.0);
    q.Y.SetValue(-6.0);
    EXPECT_DOUBLE_EQ(q.R.GetValue(), 6.0);
    // Were the copy still tied to its source, p would have changed as well.
    EXPECT_DOUBLE_EQ(p.R.GetValue(), 5.0);

    const NJob::NShapePoint back = tilted.GetShapePoint();
    EXPECT_DOUBLE_EQ(back.R.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(back.X.GetValue(), 4.0);
    EXPECT_TRUE(back.GetGroup()->GetName().empty());
}
