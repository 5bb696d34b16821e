// The two-phase spiral: revolutions of the first cut, the full revolution
// and the skim cut, the task plan, the points of each section, the
// transition path and the shelf variant of the skim.

#include "toolpath/tests/PathFixture.h"
#include "toolpath/tests/RingPath.h"

#include "toolpath/spiral/NTwoPhaseSpiralToolPath.h"

using namespace pathfixture;
using ringpath::Ring;

namespace {

// Runs the two-phase spiral between concentric rings of known radius, so that revolution counts
// and point radii can be worked out by hand. Most tests set buffer and feeds on the shared job,
// build the block parameters from it and give a start and a final ring to the spiral. PreExecute
// fixes the counts and the transition path, which is enough for the counting tests. The tests of
// points also run the tasks and use the task counts of the sections as indices into the output.
// The offset helper is tested on bare points, without the job.
class TwoPhaseSpiralTest : public testing::Test {
protected:
    void SetUp() override
    {
        job.settings.mSpiral.method.GoToID(NSpiralParameters::SPIRAL_TWO_PHASE);
        // With no run-on and no lift-off the output begins with the first cut and ends with the
        // final path, so the tests can index the sections from 0.
        job.settings.mSpiralIn.distance.SetValue(0);
        job.settings.mSpiralIn.angle.SetAngle(NAngle(0, NAngle::RADIANS));
        job.settings.mSpiralIn.contactAngle.SetAngle(NAngle(0, NAngle::RADIANS));
        job.settings.mSpiralOut.distance.SetValue(0);
        job.settings.mSpiralOut.angle.SetAngle(NAngle(0, NAngle::RADIANS));
        // The two speeds differ so that the feed rate of an output point tells which cut it was
        // given to.
        job.settings.mTwoPhase.firstCutSpeed.SetValue(4);
        job.settings.mTwoPhase.skimCutSpeed.SetValue(2);
    }
    // The general spiral feed is set as well, to a value that would give another count if it were
    // used: 1.8 mm at 0.9 would be 2 turns, where the first-cut feed of 0.6 gives 3. The tests
    // call this before job.Params, which builds the block from these settings.
    void SetTwoPhase(double feed, double buffer, double firstFeed, double skimFeed)
    {
        job.settings.mSpiral.feed.SetValue(feed);
        job.settings.mTwoPhase.skimCutTakeOffX.SetValue(buffer);
        job.settings.mTwoPhase.firstCutFeed.SetValue(firstFeed);
        job.settings.mTwoPhase.skimCutFeed.SetValue(skimFeed);
    }
    // PreExecute must come first, because the loop bound and the section counts are read after it.
    // Tasks run in ascending order, and the tests expect the points in that same order.
    static void RunTasks(NTwoPhaseSpiralToolPath& spiral)
    {
        spiral.PreExecute();
        for (unsigned long i = 0; i < spiral.GetNumberOfTask(); ++i)
            spiral.ExecuteTask(i);
    }

    Job job;
};

// The first cut takes the stock beyond the buffer, the skim takes the buffer, and one full
// revolution lies between them whenever there is a first cut. With 1.3 mm of stock this is (1.3 -
// 0.3) / 0.5 = 2 turns, then 1, then 0.3 / 0.1 = 3. The skim is counted from the whole buffer even
// when less stock is left: the 0.2 mm case still gives 3 turns, not 2.
TEST_F(TwoPhaseSpiralTest, CountsTheRevolutionsOfEachCut)
{
    const struct {
        int type;
        double removal, buffer, feed, firstFeed, skimFeed, tiltDegrees;
        double one, full, two;
        bool fromStart;
    } cases[] = {
        // 2.1 mm of stock, 0.3 mm buffer: 1.8 / 0.6 and 0.3 / 0.15.
        {NSpiralParameters::ROUGHING, 2.1, 0.3, 0.9, 0.6, 0.15, 0, 3, 1, 2, false},
        {NSpiralParameters::ROUGHING, 1.3, 0.3, 0.1, 0.5, 0.1, 0, 2, 1, 3, false},
        // All stock inside the buffer: no first cut, no full revolution; the
        // transition path is the start outline.
        {NSpiralParameters::ROUGHING, 0.2, 0.3, 0.9, 0.6, 0.1, 0, 0, 0, 3, true},
        // Grooving with a tilted 2 mm tool: the tilt allowance tan(10)·1 is
        // the whole first cut.
        {NSpiralParameters::GROOVING, 0.2, 0.3, 0.9, std::tan(Deg(10)) / 2, 0.1, 10, 2, 1, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        SetTwoPhase(c.feed, c.buffer, c.firstFeed, c.skimFeed);
        // Half of this length is the 1 mm lever of the tilt allowance in the grooving case. The
        // other cases have no tilt, so the length does not enter their counts.
        job.angled.SetLength(2);
        const auto params = job.Params(c.type, &job.angled);
        // Built anew for each case, since PreExecute may enlarge the start outline in place.
        Given start(Ring(30 + c.removal, 25 + c.removal, 72));
        Given final(Ring(30, 25, 72, Deg(c.tiltDegrees)));
        NTwoPhaseSpiralToolPath spiral(&start, &final, params.get());
        spiral.PreExecute();
        EXPECT_NEAR(spiral.GetPhaseOneRevolutions(), c.one, 1e-9);
        EXPECT_EQ(spiral.GetFullRevolutions(), c.full);
        EXPECT_NEAR(spiral.GetPhaseTwoRevolutions(), c.two, 1e-9);
        EXPECT_NEAR(spiral.GetSpiralRevolutions(), c.one + c.full + c.two, 1e-9);
        EXPECT_EQ(spiral.TransitionFromStartShape(), c.fromStart);
        EXPECT_EQ(spiral.GetSpiralTasks(),
                  spiral.GetPhaseOneTasks() + spiral.GetFullRevolutionTasks() + spiral.GetPhaseTwoTasks());
        // Each cut sweeps its revolutions over the 5-degree path (+1 for the
        // step that reaches the turn).
        EXPECT_NEAR(spiral.GetPhaseOneTasks(), 72 * c.one, 1.0);
        EXPECT_NEAR(spiral.GetFullRevolutionTasks(), 72 * c.full, 1.0);
        EXPECT_NEAR(spiral.GetPhaseTwoTasks(), 72 * c.two, 1.0);
        // The tolerance of one task above would let a stray point through, so a missing full
        // revolution is checked exactly.
        if (c.full == 0) {
            EXPECT_EQ(spiral.GetFullRevolutionTasks(), 0);
        }
        // The tilt allowance enlarges the start outline; the transition path
        // copied from it before stays where it was.
        const double box = c.tiltDegrees > 0 ? std::tan(Deg(c.tiltDegrees)) : 0.0;
        EXPECT_NEAR(Points(start)[3].GetRadius(), 30 + c.removal + box, 1e-9);
        // In the grooving case this is 30.2, not the 30.3 of the buffer and not the enlarged start
        // radius of about 30.376.
        const double transition = c.fromStart ? 30 + c.removal : 30 + c.buffer;
        for (const NPoint5D& p : spiral.GetTransitionPath())
            ASSERT_NEAR(p.GetRadius(), transition, 1e-9);
    }
    // The numbers looked for are those of the first case: 2.1 - 0.3 = 1.8 mm at 0.6, then 0.3 mm
    // at 0.15.
    const std::string log = TplLog();
    EXPECT_NE(log.find("Phase 1 Spiral Revs Max Lens Removal 1.800000 Feed 0.600000 with tilt of 0.000000 causes "
                       "real max of 1.800000"),
              std::string::npos);
    EXPECT_NE(log.find("Phase 2 Spiral Revs Max Lens Removal 0.300000 Feed 0.150000"), std::string::npos);
}

// The tilt allowance always counts towards the first-cut revolutions here, but it moves the start
// outline only with three axes. A change to one of the two effects must not carry over to the
// other.
TEST_F(TwoPhaseSpiralTest, FourAxisFinishingNeverEnlargesTheStartShape)
{
    SetTwoPhase(0.9, 0.3, 0.6, 0.15);
    for (bool four : {false, true}) {
        SCOPED_TRACE(four);
        job.SetFourAxes(four);
        const auto params = job.Params(NSpiralParameters::FINISHING);
        Given start(Ring(32, 27, 72));
        Given final(Ring(30, 25, 72, Deg(10)));
        NTwoPhaseSpiralToolPath spiral(&start, &final, params.get());
        spiral.PreExecute();
        // The allowance for finishing grows with the lens thickness at radius 25. The assertion
        // below keeps it above tan(10) = 0.176 mm, so that an enlarged outline cannot be mistaken
        // for an untouched one.
        const double height = job.profile->GetBack(25, NAngle(0, NAngle::RADIANS)) -
                              job.profile->GetFront(25, NAngle(0, NAngle::RADIANS));
        ASSERT_GT(height, 1.0);
        // The 1.7 is the 2 mm between the rings less the 0.3 mm buffer.
        EXPECT_NEAR(spiral.GetPhaseOneRevolutions(), (1.7 + std::tan(Deg(10)) * height) / 0.6, 1e-6);
        const double expected = four ? 32 : 32 + std::tan(Deg(10)) * height;
        EXPECT_NEAR(Points(start)[0].GetRadius(), expected, 1e-6);
    }
}

// Roughing and shelving share the first cut and the full revolution and part ways in the skim. The
// radii prove that the sections join without a gap or a repeated revolution.
TEST_F(TwoPhaseSpiralTest, SectionsCutDownToTheTransitionPathThenSkimTheFinalPath)
{
    SetTwoPhase(0.9, 0.3, 0.6, 0.15);
    for (int type : {NSpiralParameters::ROUGHING, NSpiralParameters::SHELVING}) {
        SCOPED_TRACE(type);
        const auto params = job.Params(type);
        Given start(Ring(32.1, 27.1, 36));
        // Tilt only where it adds no allowance (no height for roughing).
        const double tilt = type == NSpiralParameters::ROUGHING ? 0.1 : 0.0;
        Given final(Ring(30, 25, 36, tilt));
        NTwoPhaseSpiralToolPath spiral(&start, &final, params.get());
        RunTasks(spiral);
        const auto& out = spiral.GetListOfPoints()->GetPoints();
        const size_t one = static_cast<size_t>(spiral.GetPhaseOneTasks());
        const size_t full = static_cast<size_t>(spiral.GetFullRevolutionTasks());
        const size_t two = static_cast<size_t>(spiral.GetPhaseTwoTasks());
        ASSERT_EQ(spiral.GetRunOnTasks(), 0);
        ASSERT_GT(one, 100u);
        // Nothing may follow the final path, so the section counts must add up to the whole
        // output.
        ASSERT_EQ(out.size(), one + full + two + static_cast<size_t>(spiral.GetFinalShapeTasks()));
        // First cut: from the start outline down towards the transition path.
        EXPECT_NEAR(out[0].GetRadius(), 32.1, 1e-9);
        for (size_t i = 0; i < one; ++i) {
            ASSERT_EQ(out[i].GetTilt().GetRadians(), 0.0) << i;
            ASSERT_EQ(out[i].GetFeedRate(), 4.0) << i;
            if (i > 0) {
                ASSERT_LT(out[i].GetRadius(), out[i - 1].GetRadius()) << i;
            }
        }
        // The first cut stops one step short of the transition path, which the full revolution
        // then starts on. Three turns of 36 points make a step of about 1.8 / 108 = 0.017 mm.
        EXPECT_NEAR(out[one - 1].GetRadius(), 30.3, 1.8 / static_cast<double>(one) + 1e-9);
        // One revolution on the transition path.
        for (size_t i = one; i < one + full; ++i) {
            ASSERT_NEAR(out[i].GetRadius(), 30.3, 1e-9) << i;
            ASSERT_EQ(out[i].GetTilt().GetRadians(), 0.0) << i;
            ASSERT_FALSE(out[i].IsPhaseTwoPoint()) << i;
        }
        // Skim: a shelf stays on the transition path at the first-cut speed,
        // marked for its Z buffer; an edge skims down to the final path.
        for (size_t i = one + full; i < one + full + two; ++i) {
            if (type == NSpiralParameters::SHELVING) {
                ASSERT_NEAR(out[i].GetRadius(), 30.3, 1e-9) << i;
                ASSERT_TRUE(out[i].IsPhaseTwoPoint()) << i;
                ASSERT_EQ(out[i].GetFeedRate(), 4.0) << i;
            } else {
                // The share runs from 1 at the first skim point to 1/two at the last, so the
                // radius goes from 30.3 to just above 30 and the final path supplies 30 itself.
                // The tilt does not blend in: it has its full value from the first skim point on.
                const double t = 1.0 - static_cast<double>(i - one - full) / static_cast<double>(two);
                ASSERT_NEAR(out[i].GetRadius(), 30 + 0.3 * t, 1e-9) << i;
                ASSERT_FALSE(out[i].IsPhaseTwoPoint()) << i;
                ASSERT_EQ(out[i].GetFeedRate(), 2.0) << i;
                ASSERT_EQ(out[i].GetTilt().GetRadians(), tilt) << i;
            }
        }
        // For a shelf the speed drops to the skim speed only here, while the phase-two mark
        // carries on from the skim.
        for (size_t i = one + full + two; i < out.size(); ++i) {
            ASSERT_NEAR(out[i].GetRadius(), 30, 1e-9) << i;
            ASSERT_EQ(out[i].GetFeedRate(), 2.0) << i;
            ASSERT_EQ(out[i].GetTilt().GetRadians(), tilt) << i;
            ASSERT_EQ(out[i].IsPhaseTwoPoint(), type == NSpiralParameters::SHELVING) << i;
        }
    }
}

// The 0.2 mm of stock lies inside the 0.5 mm buffer, so the transition path is a copy of the start
// outline and keeps its 12 points. Indexing it with final-path indices would run past its end.
TEST_F(TwoPhaseSpiralTest, ATransitionPathFromASparserStartShapeIsReadByAngle)
{
    // The start outline has 12 points, the final path 72: the shelf skim
    // reads the transition path on each final point's ray.
    SetTwoPhase(0.9, 0.5, 0.6, 0.1);
    const auto params = job.Params(NSpiralParameters::SHELVING);
    Given start(Ring(30.2, 25.2, 12));
    Given final(Ring(30, 25, 72));
    NTwoPhaseSpiralToolPath spiral(&start, &final, params.get());
    RunTasks(spiral);
    ASSERT_TRUE(spiral.TransitionFromStartShape());
    ASSERT_EQ(spiral.GetPhaseOneTasks(), 0);
    const auto& out = spiral.GetListOfPoints()->GetPoints();
    const auto& path = Points(final);
    // The output starts at this index of the final path, not at 0, and wraps after 72 points on
    // each of the 0.5 / 0.1 = 5 turns.
    const size_t first = NSpiralToolPath::FindStartIndex(path, 0);
    ASSERT_GT(spiral.GetPhaseTwoTasks(), 72 * 5 - 1);
    for (int i = 0; i < spiral.GetPhaseTwoTasks(); ++i) {
        const NPoint5D& p = out[static_cast<size_t>(i)];
        // The radius itself is interpolated between the sparse points. A straight chord across 30
        // degrees would dip to 30.2 · cos(15) = 29.17 halfway.
        ASSERT_NEAR(p.GetRadius(), 30.2, 1e-9) << i;
        ASSERT_NEAR(p.GetAngle().GetRadians(), path[(first + static_cast<size_t>(i)) % 72].GetAngle().GetRadians(), 1e-9)
            << i;
        ASSERT_NEAR(p.GetShapeIndex(), path[(first + static_cast<size_t>(i)) % 72].GetShapeIndex(), 1e-12) << i;
    }
}

// The point moves from b towards a by the given share: 6 + 0.25 · (10 - 6) = 7 and 4 + 0.25 · (0 -
// 4) = 3.
TEST_F(TwoPhaseSpiralTest, SecondPhaseOffsetMovesTowardsTheFirstPoint)
{
    NPoint5D a(10, 0);
    NPoint5D b(6, 4);
    b.SetBaseXY(5, 3);
    NPoint5D out;
    NTwoPhaseSpiralToolPath::SecondPhaseOffsetPoint(a, b, 0.25, out);
    EXPECT_NEAR(out.GetX(), 7, 1e-12);
    EXPECT_NEAR(out.GetY(), 3, 1e-12);
    // The base is shifted by the same vector (1, -1) as the point, from (5, 3) to (6, 2), which
    // keeps their distance. The final point stays at the unshifted base (5, 3).
    EXPECT_NEAR(out.GetBaseX(), 6, 1e-12);
    EXPECT_NEAR(out.GetBaseY(), 2, 1e-12);
    EXPECT_NEAR(out.GetFinalX(), 5, 1e-12);
    EXPECT_NEAR(out.GetFinalY(), 3, 1e-12);
}

} // namespace
