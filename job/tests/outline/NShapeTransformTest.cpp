/*
 * Checks the operations that reshape an outline: mirroring, turning, smoothing, ordering, even
 * spacing, gap filling and sizing. Each works on an outline in place, so many tests compare the
 * result with hand-worked coordinates or with a copy made beforehand. Besides the coordinates, the
 * tests watch that the groups keep the order of the points and that an outline is left as it was
 * when an operation is refused. Sizing starts from the linked frame each time, so repeated calls
 * do not add up.
 */
#include "job/outline/NShape.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using NJob::NShape;
using jobtest::AddXY;
using jobtest::KeyOf;

namespace {
// Angles are returned as stored, so a missing normalisation shows up as a negative value or one
// beyond a turn.
std::vector<double> Degrees(const NShape& s)
{
    std::vector<double> out;
    for (int i = 0; i < s.GetNumPoints(); ++i)
        out.push_back(s.GetOrigPoint(i).A.GetDegrees());
    return out;
}
// The size assertion leaves only this helper; the calling test goes on.
void ExpectDegrees(const NShape& s, const std::vector<double>& expect)
{
    const std::vector<double> got = Degrees(s);
    ASSERT_EQ(got.size(), expect.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expect[i], 1e-9) << i;
}
} // namespace

TEST(NShapeTransforms, FlipAndRotate)
{
    NShape s("S", nullptr);
    AddXY(s, {{10, 5}, {-3, 8}, {-6, -2}, {4, -7}});
    testing::internal::CaptureStdout();
    s.FlipPoints(NAngle(90, NAngle::DEGREES));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a flip on every trace packet writes nothing";
    ASSERT_EQ(s.GetNumPoints(), 4);
    // Mirrored about the vertical axis, still counter-clockwise, smallest angle first.
    std::vector<std::pair<double, double>> got;
    for (int i = 0; i < 4; ++i)
        got.emplace_back(s[i].X.GetValue(), s[i].Y.GetValue());
    // Mirroring changes the sign of X and reverses the direction, so the list is turned round and
    // restarted. The angles then rise from about 69 through 153 and 240 to 342 degrees.
    const std::vector<std::pair<double, double>> expect{{3, 8}, {-10, 5}, {-4, -7}, {6, -2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[static_cast<size_t>(i)].first, expect[static_cast<size_t>(i)].first, 1e-9) << i;
        EXPECT_NEAR(got[static_cast<size_t>(i)].second, expect[static_cast<size_t>(i)].second, 1e-9) << i;
    }
    // The groups must be reordered with the points, or the tree would list them in the order
    // before the flip.
    EXPECT_EQ(s.GetGroup()->GetGroup(0u), s[0].GetGroup());
    EXPECT_EQ(s[0].GetGroup()->GetName(), "Point0");
    EXPECT_FALSE(s.HasSwitchBack());

    NShape r("R", nullptr);
    r.AddPoint(5.0, NAngle(90, NAngle::DEGREES), 0.0);
    r.RotatePoints(NAngle(90, NAngle::DEGREES), 0.0, 0.0);
    EXPECT_NEAR(r[0].A.GetDegrees(), 0.0, 1e-9);
    NShape c("C", nullptr);
    c.AddPoint(2.0, 0.0, 0.0);
    // The last two arguments are the centre: the point lies one unit to the right of (1, 0) and
    // ends one unit above it.
    c.RotatePoints(NAngle(90, NAngle::DEGREES), 1.0, 0.0);
    EXPECT_NEAR(c[0].X.GetValue(), 1.0, 1e-9);
    EXPECT_NEAR(c[0].Y.GetValue(), 1.0, 1e-9);

    NShape a("A", nullptr);
    jobtest::MakePolygon(a, 12, 20.0, 7.0);
    NShape mirrored(a);
    mirrored.FlipPoints(NAngle(90, NAngle::DEGREES));
    EXPECT_TRUE(mirrored.IsFlippedShape(a));
    // Equality accepts a mirrored outline, while the stricter comparison below does not.
    EXPECT_TRUE(mirrored == a);
    EXPECT_FALSE(mirrored.IsIdenticalShape(a));
}

TEST(NShapeTransforms, SmoothingClosedLists)
{
    struct Case {
        unsigned passes;
        // Each pass takes half the value and a quarter of each neighbour, the first and last being
        // neighbours too. The 4 becomes 2 and gives 1 to each side; in the second pass the first
        // value becomes (1 + 0 + 1) / 4 = 0.5.
        std::vector<double> expect;
    } cases[] = {{0, {0, 0, 4, 0}}, {1, {0, 1, 2, 1}}, {2, {0.5, 1, 1.5, 1}}};
    for (const Case& c : cases) {
        std::vector<double> v{0, 0, 4, 0};
        NShape::Smooth(c.passes, v);
        EXPECT_EQ(v, c.expect) << c.passes;
    }
    NShape s("S", nullptr);
    // The current count sets the angle, so the points land at 0, 90, 180 and 270 degrees. The one
    // at 90 is smoothed to (10 + 2 * 10 + 14) / 4 = 11, all of it in Y.
    for (double r : {10.0, 10.0, 14.0, 10.0})
        s.AddPoint(r, NAngle(90.0 * s.GetNumPoints(), NAngle::DEGREES), 0.0);
    s.SmoothPoints(1, NJob::SMOOTH_R);
    EXPECT_NEAR(s[1].R.GetValue(), 11.0, 1e-12);
    EXPECT_NEAR(s[1].Y.GetValue(), 11.0, 1e-9); // X and Y follow R
}

TEST(NShapeTransforms, NormalOrder)
{
    NShape cw("W", nullptr);
    // Every step goes backwards, so the list is reversed. -60 and -150 become 300 and 210, and the
    // point at 0 comes first.
    for (double d : {100.0, 50.0, 0.0, -60.0, -150.0})
        cw.AddPoint(10.0, NAngle(d, NAngle::DEGREES), 0.0);
    cw.NormalizePoints();
    ExpectDegrees(cw, {0.0, 50.0, 100.0, 210.0, 300.0});
    for (int i = 0; i < cw.GetNumPoints(); ++i)
        EXPECT_EQ(cw[i].GetGroup()->GetName(), "Point" + std::to_string(i));

    // Exactly n/2 positive steps: not reversed.
    NShape half("H", nullptr);
    // The steps are 90, -45, 255 and -300, the last two being -105 and 60 the short way round. Two
    // of four are positive in either reading.
    for (double d : {0.0, 90.0, 45.0, 300.0})
        half.AddPoint(10.0, NAngle(d, NAngle::DEGREES), 0.0);
    half.NormalizePoints();
    ExpectDegrees(half, {0.0, 90.0, 45.0, 300.0});

    NShape twins("T", nullptr);
    twins.AddPoint(13.0, NAngle(200, NAngle::DEGREES), 0.0);
    twins.AddPoint(11.0, NAngle(10, NAngle::DEGREES), 0.0);
    twins.AddPoint(12.0, NAngle(10, NAngle::DEGREES), 0.0);
    twins.AddPoint(10.0, NAngle(90, NAngle::DEGREES), 0.0);
    twins.NormalizePoints();
    // Two points share the smallest angle, and their radii tell them apart: the one that came
    // first in the list, with 11, must lead.
    EXPECT_NEAR(twins[0].R.GetValue(), 11.0, 1e-12);
}

TEST(NShapeTransforms, Realign)
{
    NShape even("E", nullptr);
    for (int i = 0; i < 360; ++i)
        even.AddPoint(20.0, NAngle(i, NAngle::DEGREES), 0.0);
    // The address is kept because rebuilt points would have the same values and could not be told
    // apart by them.
    NJob::NShapePoint* first = &even[0];
    even.RealignPoints(360);
    EXPECT_EQ(&even[0], first); // nothing changed

    NShape s("S", nullptr);
    jobtest::MakePolygon(s, 7, 20.0, 3.0);
    // Seven corners become 36 points at multiples of 10 degrees, starting at 0 whatever the first
    // corner's angle was.
    s.RealignPoints(36);
    ASSERT_EQ(s.GetNumPoints(), 36);
    for (int i = 0; i < 36; ++i)
        EXPECT_NEAR(s[i].A.GetDegrees(), 10.0 * i, 1e-9);
    EXPECT_TRUE(s.IsEvenlySpaced());

    NShape back("B", nullptr);
    jobtest::MakePolygon(back, 10, 20.0);
    // The corners stand 36 degrees apart, so pulling the fifth back to 100 makes the outline run
    // backwards. Such an outline is refused before any point is replaced.
    back[4].A.SetDegrees(100.0);
    EXPECT_EQ(KeyOf([&] { back.RealignPoints(36); }), "ERR_SHAPE_CANT_REALIGN");
    EXPECT_EQ(back.GetNumPoints(), 10);
}

TEST(NShapeTransforms, GapFilling)
{
    struct Case {
        double gap;
        int inserted;
    } cases[] = {{2.5, 2}, {2.0, 2}, {0.99, 0}};
    // The number inserted is the gap divided by the spacing, rounded down: 2.5 gives two points,
    // 0.833 apart. A gap of exactly 2 also gets two, though one would be enough.
    for (const Case& c : cases) {
        // A long outline whose one short edge has the given length.
        NShape s("S", nullptr);
        s.AddPoint(30.0, 0.0, 0.0);
        s.AddPoint(30.0, c.gap, 0.0);
        s.AddPoint(0.0, 30.0, 0.0);
        s.AddPoint(-30.0, 0.0, 0.0);
        s.AddPoint(0.0, -30.0, 0.0);
        NShape filled(s);
        filled.InterpolateMissingPoints(1.0, NJob::INTERPOLATE_LINEAR);
        int between = 0;
        for (int i = 0; i < filled.GetNumPoints(); ++i) {
            const double x = filled[i].X.GetValue(), y = filled[i].Y.GetValue();
            // Counts the points on the short edge at X = 30, leaving out its two ends.
            if (std::fabs(x - 30.0) < 1e-9 && y > 1e-9 && y < c.gap - 1e-9)
                ++between;
        }
        EXPECT_EQ(between, c.inserted) << c.gap;
        for (int i = 0; i < filled.GetNumPoints(); ++i) {
            const auto& a = filled.GetOrigPoint(i);
            // The remainder brings in the closing edge from the last point to the first, which
            // must be filled as well.
            const auto& b = filled.GetOrigPoint((i + 1) % filled.GetNumPoints());
            EXPECT_LE(std::hypot(a.X.GetValue() - b.X.GetValue(), a.Y.GetValue() - b.Y.GetValue()), 1.0 + 1e-9);
            EXPECT_EQ(a.GetGroup(), filled.GetGroup()->GetGroup(static_cast<unsigned>(i))); // saved in list order
        }
    }
    NShape origin("O", nullptr);
    // Both edges that touch the origin are left alone, though they are longer than the spacing.
    AddXY(origin, {{0, 0}, {5, 0}, {5, 5}});
    origin.InterpolateMissingPoints(1.0, NJob::INTERPOLATE_LINEAR);
    EXPECT_EQ(origin.GetNumPoints(), 3 + 5); // only the 5 mm edge away from the origin

    NShape two("T", nullptr);
    // The pair is joined there and back, each way 4.24 long, so four points go into each.
    AddXY(two, {{3, 0}, {0, 3}});
    two.InterpolateMissingPoints(1.0, NJob::INTERPOLATE_LINEAR);
    EXPECT_EQ(two.GetNumPoints(), 2 + 4 + 4);

    NShape ang("A", nullptr);
    NJob::NShapePoint p1("", nullptr), p2("", nullptr);
    p1.R.SetValue(10);
    p1.A.SetDegrees(350);
    p2.R.SetValue(20);
    p2.A.SetDegrees(10);
    // The way from 350 to 10 degrees crosses zero. The point in the middle is stored as 360, not
    // as 0 or 180, with a radius halfway between 10 and 20.
    ang.InterpolateAngular(0, p1, p2, 1);
    EXPECT_NEAR(ang[0].A.GetDegrees(), 360.0, 1e-9);
    EXPECT_NEAR(ang[0].R.GetValue(), 15.0, 1e-9);
    ang.InterpolateAngular(0, p2, p1, 1);
    EXPECT_NEAR(ang[0].A.GetDegrees(), 20.0, 1e-9);
}

TEST(NShapeTransforms, ResizeByBoxAndCircumference)
{
    NShape frame("EdgeTrace", nullptr);
    AddXY(frame, {{25, 15}, {-25, 15}, {-25, -15}, {25, -15}});
    NShape lens("EdgeShape", nullptr);
    // The lens has no points of its own; every resize below first takes them from this frame.
    lens.SetFrameInfo(&frame, 'R');

    lens.Resize(2.0, NJob::SIZING_BOX);
    // The 50 wide box grows by 2, which gives a ratio of 1.04.
    EXPECT_NEAR(lens.GetSizeRatio(), 52.0 / 50.0, 1e-12);
    EXPECT_NEAR(lens.GetA(), 52.0, 1e-9);
    lens.Resize(2.0, NJob::SIZING_BOX); // starts again from the frame
    EXPECT_NEAR(lens.GetA(), 52.0, 1e-9);

    const double c0 = frame.GetC();
    // Here the amount is added to the circumference, 160 - 3 = 157, within 0.005. The size ratio
    // stays at 1, so it does not tell how much the outline shrank.
    lens.Resize(-3.0, NJob::SIZING_CIRCUMFERENCE);
    EXPECT_NEAR(lens.GetC(), c0 - 3.0, 0.005);
    EXPECT_EQ(lens.GetSizeRatio(), 1.0);

    lens.Resize(140.0, NJob::SIZING_BOX); // above 65: a target circumference
    EXPECT_NEAR(lens.GetC(), 140.0, 0.005);

    lens.Resize(300.0, NJob::SIZING_CIRCUMFERENCE); // above 90 pi: left as the frame gave it
    EXPECT_NEAR(lens.GetC(), c0, 1e-9);
    EXPECT_EQ(lens.GetSizeRatio(), 1.0);

    NShape empty("E", nullptr);
    // With neither points nor a frame there is nothing to scale, and the call must return quietly
    // with a ratio of 1.
    empty.Resize(2.0, NJob::SIZING_BOX);
    EXPECT_EQ(empty.GetSizeRatio(), 1.0);
    EXPECT_EQ(empty.GetNumPoints(), 0);
}

// A tall, thin outline: the circle step overshoots, so the target is reached by
// the bracketed search; a target the outline cannot reach raises an error.
TEST(NShapeTransforms, CircumferenceTargetEndsOnAnyOutline)
{
    NShape tall("T", nullptr);
    AddXY(tall, {{1, 0}, {0.2, 40}, {-1, 0}, {-0.2, -40}});
    const double c0 = tall.GetC();
    // The circumference is about 160, nearly all of it from the height, and has to grow by 10.
    tall.FindRatioForCircumference(c0 + 10.0);
    EXPECT_NEAR(tall.GetC(), c0 + 10.0, 0.005);

    NShape big("B", nullptr);
    AddXY(big, {{40, 0}, {0, 40}, {-40, 0}, {0, -40}});
    const double before = big.GetC();
    EXPECT_EQ(KeyOf([&] { big.FindRatioForCircumference(-5.0); }), "ERR_SHAPE_CIRCUM_UNREACHABLE");
    EXPECT_NEAR(big.GetC(), before, 1e-9); // left as it was
    // NaN compares false with every number, so a search could neither meet it nor pass it; it must
    // be refused like the negative target.
    EXPECT_EQ(KeyOf([&] { big.FindRatioForCircumference(NAN); }), "ERR_SHAPE_CIRCUM_UNREACHABLE");
    EXPECT_NEAR(big.GetC(), before, 1e-9);
    // After two refusals the same outline can still be sized, from about 226 to 280.
    big.FindRatioForCircumference(280.0);
    EXPECT_NEAR(big.GetC(), 280.0, 0.005);
}
