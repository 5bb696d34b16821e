// A phase's plane geometry: angle arithmetic, look-ups at a polar angle,
// the offset along the normals with rounded corners, and the smoothing passes.

#include "toolpath/tests/PhaseFixture.h"

using namespace pathfixture;
using namespace phasefixture;

TEST(PhaseGeometry, AnglesAndSteps)
{
    // The gap comes back without a sign and after whole turns are taken off: -10 and 370 stand for
    // 350 and 10, so both pairs give 20. Half a turn, 180, is the largest gap there can be.
    EXPECT_NEAR(NCyclePhase::AngleDelta(Deg(350), Deg(10)), Deg(20), 1e-12);
    EXPECT_NEAR(NCyclePhase::AngleDelta(Deg(-10), Deg(370)), Deg(20), 1e-12);
    EXPECT_NEAR(NCyclePhase::AngleDelta(Deg(0), Deg(180)), Deg(180), 1e-12);

    // The step keeps its sign only while the plain difference is within half a turn: 20 to 10 is
    // -10, and 100 to 10 is -90. Beyond that the rest of the turn is taken and counted as
    // positive, whichever way the pair runs: 10 to 350 differs by 340 and gives 360 - 340 = 20,
    // and 200 to 10 differs by -190 and gives 170.
    const struct {
        double from, to, step;
    } steps[] = {{350, 10, 20}, {10, 350, 20}, {20, 10, -10}, {10, 20, 10}, {200, 10, 170}, {100, 10, -90}};
    for (const auto& s : steps) {
        // Starting from 1 rather than 0 shows that the step is added to the sum and does not
        // replace it.
        double sum = 1.0;
        NCyclePhase::AngleDeltaEx(Deg(s.from), Deg(s.to), sum);
        EXPECT_NEAR(sum, 1.0 + Deg(s.step), 1e-12) << s.from << " to " << s.to;
    }

    // Angles are given from 0 up to a full turn, so straight down is 270 degrees and not -90. The
    // origin has no direction and must give exactly 0.
    EXPECT_NEAR(NCyclePhase::ComputeAngle(0, -1), 3 * kPi / 2, 1e-12);
    EXPECT_NEAR(NCyclePhase::ComputeAngle(-1, 0), kPi, 1e-12);
    EXPECT_EQ(NCyclePhase::ComputeAngle(0, 0), 0.0);
}

TEST(PhaseGeometry, InterpolateExHoldsOnlyOnTheShorterArc)
{
    // The -1 is a marker: a look-up that fails has to leave the caller's value alone. 355 lies 5
    // of the 20 degrees into the arc from 350 to 10, so the value is 1 + 2 * 5 / 20 = 1.5.
    double value = -1;
    EXPECT_TRUE(NCyclePhase::InterpolateEx(Deg(355), value, Deg(350), Deg(10), 1.0, 3.0));
    EXPECT_NEAR(value, 1.5, 1e-12);
    value = -1;
    EXPECT_FALSE(NCyclePhase::InterpolateEx(Deg(180), value, Deg(350), Deg(10), 1.0, 3.0));
    EXPECT_EQ(value, -1);
    // A segment of no length holds only its own angle, with the first value.
    EXPECT_TRUE(NCyclePhase::InterpolateEx(Deg(40), value, Deg(40), Deg(40), 7.0, 9.0));
    EXPECT_EQ(value, 7.0);
    value = -1;
    EXPECT_FALSE(NCyclePhase::InterpolateEx(Deg(41), value, Deg(40), Deg(40), 7.0, 9.0));
    EXPECT_EQ(value, -1);
}

TEST(PhaseGeometry, InterpolateSearchesFromItsStartIndex)
{
    // A path crossing 45 degrees twice: at radius 20 (segment 0) and 30 (segment 4).
    const std::vector<NPoint> path = {PolarPoint(20, Deg(0)),   PolarPoint(20, Deg(90)), PolarPoint(25, Deg(180)),
                                      PolarPoint(25, Deg(270)), PolarPoint(30, Deg(0)),  PolarPoint(30, Deg(90)),
                                      PolarPoint(25, Deg(200)), PolarPoint(22, Deg(300))};
    EXPECT_NEAR(NCyclePhase::Interpolate(path, Deg(45), nullptr), 20, 1e-9);
    // With this marker the search begins at the first segment, as it does with a null pointer, but
    // the index of the segment found is written back for the next look-up.
    unsigned start = NCyclePhase::NO_START_INDEX;
    EXPECT_NEAR(NCyclePhase::Interpolate(path, Deg(45), &start), 20, 1e-9);
    EXPECT_EQ(start, 0u);
    // Segments 1 to 3 cover 90 to 360 degrees and do not hold 45, so the search goes on to segment
    // 4 and its radius of 30.
    start = 1;
    EXPECT_NEAR(NCyclePhase::Interpolate(path, Deg(45), &start), 30, 1e-9);
    EXPECT_EQ(start, 4u);
    // From 5 on the search runs past the end to segment 8, which is segment 0.
    start = 5;
    EXPECT_NEAR(NCyclePhase::Interpolate(path, Deg(45), &start), 20, 1e-9);
    EXPECT_EQ(start, 0u);
    EXPECT_NEAR(NCyclePhase::Interpolate(path, Deg(60), nullptr), 20, 1e-9);

    // No segment holds it: the not-found value, the start index untouched.
    start = 1;
    // The two points span 0 to 10 degrees, and the closing segment runs back over the same short
    // arc, so 90 is on neither.
    EXPECT_EQ(NCyclePhase::Interpolate(std::vector<NPoint>{PolarPoint(20, Deg(0)), PolarPoint(20, Deg(10))},
                                       Deg(90), &start),
              NCyclePhase::NOT_FOUND);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(NCyclePhase::Interpolate(std::vector<NPoint>{}, 0.0, nullptr), NCyclePhase::NOT_FOUND);

    // The base look-ups follow the contact points.
    std::vector<NPoint> based = {PolarPoint(30, Deg(0)), PolarPoint(30, Deg(90))};
    // The base angles run from 10 to 70 while the points run from 0 to 90, so a look-up that used
    // the wrong pair of angles would give another result.
    based[0].SetBaseRA(20, Deg(10));
    based[1].SetBaseRA(24, Deg(70));
    // Here the angle is matched against the base angles: 40 is half way from 10 to 70, which gives
    // the radius half way from 20 to 24.
    EXPECT_NEAR(NCyclePhase::InterpolateBase(based, Deg(40), nullptr), 22, 1e-9);
    double baseRadius = 0, baseAngle = 0;
    EXPECT_NEAR(NCyclePhase::Interpolate(based, Deg(45), nullptr, baseRadius, baseAngle), 30, 1e-9);
    // Half way along the segment: half way between the base angles and radii.
    EXPECT_NEAR(baseAngle, Deg(40), 1e-9);
    EXPECT_NEAR(baseRadius, 22, 1e-9);
}

TEST(PhaseGeometry, InterpolateMaxRTakesTheOutermostCrossing)
{
    std::vector<NPoint> path = {PolarPoint(20, Deg(0)),   PolarPoint(20, Deg(90)), PolarPoint(25, Deg(180)),
                                PolarPoint(25, Deg(270)), PolarPoint(30, Deg(0)),  PolarPoint(30, Deg(90)),
                                PolarPoint(26, Deg(200)), PolarPoint(26, Deg(300))};
    // Only the outer crossing is given a base radius of 27, so finding 27 below shows that the
    // base values come from the same segment as the winning radius.
    path[4].SetBaseRA(27, Deg(0));
    path[5].SetBaseRA(27, Deg(90));
    TestPhase phase(NCyclePhase::PHASE_FINISHING);
    double baseRadius = 0, baseAngle = 0;
    EXPECT_NEAR(phase.InterpolateMaxR(path, Deg(45), &baseRadius, &baseAngle), 30, 1e-9);
    EXPECT_NEAR(baseRadius, 27, 1e-9);
    EXPECT_NEAR(baseAngle, Deg(45), 1e-9);
    // An empty path gives 0 here, not the NOT_FOUND of the plain look-up. Callers of the two
    // cannot share one check.
    EXPECT_EQ(phase.InterpolateMaxR({}, Deg(45), nullptr, nullptr), 0.0);

    // The closing segment counts on a closed path only.
    const std::vector<NPoint> square = {PolarPoint(20, Deg(0)), PolarPoint(20, Deg(90)), PolarPoint(20, Deg(180)),
                                        PolarPoint(24, Deg(270))};
    // 315 degrees lies only on the segment from the last point back to the first, half way from
    // radius 24 to 20.
    EXPECT_NEAR(phase.InterpolateMaxR(square, Deg(315), nullptr, nullptr), 22, 1e-9);
    TestPhase segmented(NCyclePhase::PHASE_SEGMENTED_SHELVING);
    // This phase type treats its path as open, so the closing segment is skipped and nothing is
    // found at 315 degrees, while the look-up at 45 still works.
    EXPECT_EQ(segmented.InterpolateMaxR(square, Deg(315), nullptr, nullptr), 0.0);
    EXPECT_NEAR(segmented.InterpolateMaxR(square, Deg(45), nullptr, nullptr), 20, 1e-9);

    // On an outline.
    const NJob::NShape circle = Circle(25, 36);
    EXPECT_NEAR(NCyclePhase::Interpolate(&circle, Deg(95)), 25, 1e-9);
    NJob::NShape arc("", nullptr);
    arc.AddPoint(10, 0, 0);
    arc.AddPoint(10, NAngle(60, NAngle::DEGREES), 0);
    arc.AddPoint(12, NAngle(120, NAngle::DEGREES), 0);
    // The radius runs evenly with the angle, not along the straight chord: half way from 10 to 12
    // is 11, where the chord itself would cross 90 degrees at about 9.45.
    EXPECT_NEAR(NCyclePhase::Interpolate(&arc, Deg(90)), 11, 1e-9);
    EXPECT_NEAR(NCyclePhase::Interpolate(&arc, Deg(60)), 10, 1e-9);
    EXPECT_EQ(NCyclePhase::Interpolate(&arc, Deg(270)), NCyclePhase::NOT_FOUND);
    EXPECT_EQ(NCyclePhase::Interpolate(static_cast<const NJob::NShape*>(nullptr), 0.0), NCyclePhase::NOT_FOUND);
}

TEST(PhaseGeometry, OutwardOffsetOfASquareRoundsItsFourCorners)
{
    TestPhase phase;
    const std::vector<NPoint> square = SquarePath(10, 8);
    ASSERT_EQ(square.size(), 32u);
    std::vector<NPoint> out;
    // A leftover entry from an earlier run: the call must clear the list first, or five corners
    // would be counted below instead of four.
    phase.mCorners.push_back(CornerStruct{});
    phase.AdjustPathAlongNormal(square, out, 2.0, false);
    // The output keeps one point for each input point. The points that round a corner are held in
    // mCorners and are not inserted here.
    ASSERT_EQ(out.size(), 32u);
    ASSERT_EQ(phase.mCorners.size(), 4u);
    // With 8 points to a side of length 20 the spacing is 2.5. The path starts at the middle of
    // the right side, so the first corner is 4 points on and the others follow every 8.
    const int cornerIndex[4] = {4, 12, 20, 28};
    for (size_t k = 0; k < 4; ++k) {
        const CornerStruct& corner = phase.mCorners[k];
        EXPECT_EQ(corner.mIndex, cornerIndex[k]);
        EXPECT_NEAR(corner.mSpan, Deg(90), 1e-12);
        // 1 degree steps: n = 45, so 44 arc points on each side.
        EXPECT_EQ(corner.mFillCount, 88);
        // The 44 points before and 44 after leave out the offset point on the diagonal between
        // them, which is kept in mOffsetPoint.
        ASSERT_EQ(corner.mArcBefore.size(), 44u);
        ASSERT_EQ(corner.mArcAfter.size(), 44u);
        const NPoint& centre = corner.mCornerPoint;
        EXPECT_NEAR(std::fabs(centre.GetX()), 10, 1e-12);
        EXPECT_NEAR(std::fabs(centre.GetY()), 10, 1e-12);
        // The offset point lies on the diagonal, every arc point at the offset distance.
        EXPECT_NEAR(std::hypot(corner.mOffsetPoint.GetX() - centre.GetX(), corner.mOffsetPoint.GetY() - centre.GetY()),
                    2.0, 1e-12);
        EXPECT_NEAR(corner.mOffsetPoint.GetRadius(), std::hypot(10, 10) + 2, 1e-9);
        for (const auto* arc : {&corner.mArcBefore, &corner.mArcAfter})
            for (const NPoint& p : *arc) {
                EXPECT_NEAR(std::hypot(p.GetX() - centre.GetX(), p.GetY() - centre.GetY()), 2.0, 1e-12);
                // All the arc points of a corner share its index and have the corner itself as
                // their base, since the contact point does not move while the arc is swept.
                EXPECT_EQ(p.GetIndex(), corner.mIndex);
                EXPECT_NEAR(p.GetBaseX(), centre.GetX(), 1e-12);
            }
        // The arc sweeps from perpendicular to the incoming edge to the outgoing one.
        const NPoint& firstArc = corner.mArcBefore.front();
        // The first and last arc points lie one step inside the span, so each is 1 degree from its
        // end. AngleDelta compares them round the circle, which matters at the corner where the
        // span ends at a full turn.
        const NPoint& lastArc = corner.mArcAfter.back();
        EXPECT_NEAR(NCyclePhase::AngleDelta(NCyclePhase::ComputeAngle(firstArc.GetX() - centre.GetX(),
                                                                      firstArc.GetY() - centre.GetY()),
                                            corner.mStartAngle),
                    Deg(1), 1e-9);
        EXPECT_NEAR(NCyclePhase::AngleDelta(NCyclePhase::ComputeAngle(lastArc.GetX() - centre.GetX(),
                                                                      lastArc.GetY() - centre.GetY()),
                                            corner.mStartAngle + corner.mSpan),
                    Deg(1), 1e-9);
    }
    // Points on the edges move straight outward, carrying their input as base.
    EXPECT_NEAR(out[0].GetX(), 12, 1e-12);
    EXPECT_NEAR(out[0].GetY(), 0, 1e-12);
    EXPECT_NEAR(out[0].GetBaseX(), 10, 1e-12);
    EXPECT_EQ(out[7].GetIndex(), 7);
    EXPECT_NEAR(out[8].GetY(), 12, 1e-12);

    // Inward, the same corners need no joins.
    phase.AdjustPathAlongNormal(square, out, -2.0, false);
    // The four corners of the outward call must be gone as well, so a later step cannot join
    // corners that this offset does not have.
    EXPECT_TRUE(phase.mCorners.empty());
    EXPECT_NEAR(out[0].GetX(), 8, 1e-12);
}

TEST(PhaseGeometry, OpenOffsetLeavesTheEndsOutAndKeepsCornerMarks)
{
    TestPhase phase;
    std::vector<NPoint> line;
    for (int i = 0; i < 6; ++i)
        line.push_back(XYPoint(i, -5));
    // The mark is on input 2 but is looked for at output 1, because the first input point is left
    // out.
    line[2].SetCorner();
    std::vector<NPoint> out;
    phase.AdjustPathAlongNormal(line, out, 1.0, true);
    // An end point of an open path has a neighbour on one side only, so six points give four.
    ASSERT_EQ(out.size(), 4u);
    // Indices are counted afresh in the output: point 0 has input 1 as its base. The path runs
    // towards +X and a positive offset moves it to the right of travel, from -5 to -6.
    EXPECT_EQ(out[0].GetIndex(), 0);
    EXPECT_NEAR(out[0].GetBaseX(), 1, 1e-12);
    EXPECT_NEAR(out[0].GetY(), -6, 1e-12);
    EXPECT_TRUE(out[1].IsACorner());
    EXPECT_FALSE(out[2].IsACorner());
    EXPECT_TRUE(phase.mCorners.empty());
    phase.AdjustPathAlongNormal({}, out, 1.0, false);
    // An empty input must also clear the four points left from the call before.
    EXPECT_TRUE(out.empty());
}

TEST(PhaseGeometry, SmoothingPasses)
{
    // Values: both ways, only raising, only lowering; the ends stay.
    const struct {
        // Each inner value becomes (left + 2 * own + right) / 4, here 0.5. Direction 1 takes the
        // result only if it is higher and -1 only if it is lower, so the dip stays at 0 in the
        // last case.
        int direction;
        std::vector<double> expected;
    } valueCases[] = {{0, {1, 0.5, 1}}, {1, {1, 0.5, 1}}, {-1, {1, 0, 1}}};
    for (const auto& c : valueCases) {
        std::vector<double> values = {1, 0, 1};
        NCyclePhase::Smooth(values, c.direction);
        EXPECT_EQ(values, c.expected) << c.direction;
    }
    // Raising leaves the peak, whose average is only 2, and lifts its neighbour to 4 / 4 = 1.
    // Lowering then cuts the peak to (0 + 8 + 1) / 4 = 2.25 and leaves the 1, which would have
    // risen.
    std::vector<double> peak = {0, 4, 0, 0};
    NCyclePhase::Smooth(peak, 1);
    EXPECT_EQ(peak, (std::vector<double>{0, 4, 1, 0}));
    NCyclePhase::Smooth(peak, -1);
    EXPECT_EQ(peak, (std::vector<double>{0, 2.25, 1, 0}));

    TestPhase phase;
    // Three points: every radius from its neighbours, unless a corner or on
    // a straight horizontal or vertical stretch.
    std::vector<NPoint> ring = {PolarPoint(20, Deg(0)), PolarPoint(24, Deg(100)), PolarPoint(20, Deg(200)),
                                PolarPoint(22, Deg(300))};
    ring[2].SetCorner();
    std::vector<NPoint> smoothed = ring;
    phase.Smooth(smoothed, false);
    // On a closed path the first point uses the last as its neighbour. The next check expects the
    // old radius 20 of this point, not its new 21.5, so the averages must be taken from the radii
    // before the pass.
    EXPECT_NEAR(smoothed[0].GetRadius(), (22 + 40 + 24) / 4.0, 1e-9);
    EXPECT_NEAR(smoothed[1].GetRadius(), (20 + 48 + 20) / 4.0, 1e-9);
    EXPECT_NEAR(smoothed[2].GetRadius(), 20, 1e-12);
    EXPECT_NEAR(smoothed[1].GetAngle(), Deg(100), 1e-12);
    smoothed = ring;
    // On an open path the first and last points stay as they are.
    phase.Smooth(smoothed, true);
    EXPECT_NEAR(smoothed[0].GetRadius(), 20, 1e-12);
    EXPECT_NEAR(smoothed[3].GetRadius(), 22, 1e-12);
    // Averaging radii would bend a straight line: the outer points have radius 10.05, which would
    // push the middle one out to about 10.025.
    std::vector<NPoint> straight = {XYPoint(10, -1), XYPoint(10, 0), XYPoint(10, 1)};
    phase.Smooth(straight, true);
    EXPECT_NEAR(straight[1].GetX(), 10, 1e-12);
    // A neighbour at the origin has radius 0 and would drag the average down to about 7.26. The
    // middle point must keep its 10.
    std::vector<NPoint> nearOrigin = {XYPoint(0, 0), XYPoint(8, 6), XYPoint(1, 9)};
    phase.Smooth(nearOrigin, true);
    EXPECT_NEAR(nearOrigin[1].GetRadius(), 10, 1e-12);

    // Shape smoothing keeps corners and smooths their neighbours with them.
    std::vector<NPoint> shape = ring;
    NCyclePhase::SmoothShape(shape);
    EXPECT_NEAR(shape[2].GetRadius(), 20, 1e-12);
    // The neighbours are the corner at 20 and point 0 with its old radius of 20, which gives 21.
    EXPECT_NEAR(shape[3].GetRadius(), (20 + 44 + 20) / 4.0, 1e-9);

    // Nine-point smoothing needs nine points and leaves corners and straight stretches.
    std::vector<NPoint> eight = CirclePath(20, 8);
    eight[3].SetRA(25, eight[3].GetAngle());
    std::vector<NPoint> before = eight;
    phase.SmoothToolPath(eight, false);
    for (size_t i = 0; i < eight.size(); ++i)
        EXPECT_EQ(eight[i].GetRadius(), before[i].GetRadius()) << i;
    std::vector<NPoint> path = CirclePath(20, 36);
    path[10].SetRA(29, path[10].GetAngle());
    path[20].SetRA(29, path[20].GetAngle());
    path[20].SetCorner();
    phase.SmoothToolPath(path, false);
    // A single bump of 9 shows the weights directly: 59/231 at the point itself and 39/231 two
    // points away, so the radii become about 22.30 and 21.52.
    EXPECT_NEAR(path[10].GetRadius(), 20 + 9 * 59.0 / 231, 1e-9);
    EXPECT_NEAR(path[12].GetRadius(), 20 + 9 * 39.0 / 231, 1e-9);
    EXPECT_NEAR(path[20].GetRadius(), 29, 1e-12);
    // Point 3 is seven places from the bump, beyond the four on each side that the nine points
    // reach.
    EXPECT_NEAR(path[3].GetRadius(), 20, 1e-9);
}
