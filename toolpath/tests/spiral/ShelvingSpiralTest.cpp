// The shelving spirals: one point per degree from the absolute start angle,
// the section counts, the revolutions from the largest removal with the tilt
// box, the two-phase cuts with their phase-two marks and the transition
// file, and outlines with gaps.

#include "toolpath/tests/PathFixture.h"
#include "toolpath/tests/RingPath.h"

#include "toolpath/spiral/NTwoPhaseShelvingSpiral.h"

using namespace pathfixture;
using ringpath::Ring;

namespace {

// Runs shelving spirals over concentric rings or quarter arcs and checks the planned points by
// index, so the expected numbers can be worked out by hand. Each test puts its settings into the
// fixture's job, builds params from it, wraps a start and a final outline and hands all three to a
// spiral. The planning order is PreExecute, which settles the revolutions, then ExecuteTask(0),
// which fills the whole point list. This wrapper opens those steps and lets a test fix the
// revolutions beforehand. The sections follow each other in one list: run-on, spiral, full turn,
// lift-off, or the two-phase equivalents.
template <typename Base>
class ShelvingOpened : public Base {
public:
    using Base::Base;
    // Must be called before Run. PreExecute keeps a count set here: with 2.5, a removal of 2 at
    // feed 0.5 still gives 900 spiral points, not the 1440 of four turns.
    void SetRevolutions(double revolutions) { this->mSpiralRevolutions = revolutions; }
    void Run()
    {
        this->PreExecute();
        this->ExecuteTask(0);
    }
    const std::vector<NPoint5D>& Out() { return this->GetListOfPoints()->GetPoints(); }
};

// Google Test builds a new fixture for each test, so changes to job do not leak between tests.
// Inside one test they stay in force until they are set again.
class ShelvingSpiralTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Zero distances and angles give no run-on and no lift-off points, so a test that leaves
        // them alone finds the first spiral point at index 0.
        SetSpiralIn(0, 0, 0);
        SetSpiralOut(0, 0);
        job.settings.mSpiral.feed.SetValue(0.5);
    }
    void SetSpiralIn(double distance, double angle, double entryAngle)
    {
        job.settings.mSpiralIn.distance.SetValue(distance);
        job.settings.mSpiralIn.angle.SetAngle(NAngle(Deg(angle), NAngle::RADIANS));
        job.settings.mSpiralIn.contactAngle.SetAngle(NAngle(Deg(entryAngle), NAngle::RADIANS));
    }
    void SetSpiralOut(double distance, double angle)
    {
        job.settings.mSpiralOut.distance.SetValue(distance);
        job.settings.mSpiralOut.angle.SetAngle(NAngle(Deg(angle), NAngle::RADIANS));
    }
    // Also switches the job's method to two-phase, which stays set for the rest of the test. The
    // speeds are fixed at 4 for the first cut and 2 for the skim, so the feed rate of a point
    // tells which phase made it.
    void SetTwoPhase(double buffer, double firstFeed, double skimFeed)
    {
        job.settings.mSpiral.method.GoToID(NSpiralParameters::SPIRAL_TWO_PHASE);
        job.settings.mTwoPhase.skimCutTakeOffX.SetValue(buffer);
        job.settings.mTwoPhase.firstCutFeed.SetValue(firstFeed);
        job.settings.mTwoPhase.skimCutFeed.SetValue(skimFeed);
        job.settings.mTwoPhase.firstCutSpeed.SetValue(4);
        job.settings.mTwoPhase.skimCutSpeed.SetValue(2);
    }

    Job job;
};

// The absolute start is the entry angle less the run-on angle, wrapped into one turn: 20 - 12.7 =
// 7.3, and 10 - 30 = -20 becomes 340.
TEST_F(ShelvingSpiralTest, SectionsAdvanceOneDegreePerPoint)
{
    const struct {
        double startDistance, startAngle, entryAngle, endDistance, endAngle;
        int runOn, liftOff;
        double absoluteStart;
    } cases[] = {
        // A run-on angle of 12.7 degrees makes 12 points; 30 degrees of lift-off 30.
        {2, 12.7, 20, 2, 30, 12, 30, 7.3},
        // The run-on starts 30 degrees before the entry angle.
        {2, 30, 10, 0, 0, 30, 0, 340},
        // A run-on angle of 0 makes no point.
        {2, 0, 10, 0, 0, 0, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        SetSpiralIn(c.startDistance, c.startAngle, c.entryAngle);
        SetSpiralOut(c.endDistance, c.endAngle);
        const auto params = job.Params(NSpiralParameters::SHELVING);
        Given start(Ring(32, 27, 72));
        Given final(Ring(30, 25, 72));
        ShelvingOpened<NShelvingSpiral> spiral(&start, &final, params.get());
        spiral.SetRevolutions(2.5);
        spiral.Run();
        EXPECT_NEAR(spiral.GetAbsoluteStartAngle(), c.absoluteStart, 1e-9);
        const auto& out = spiral.Out();
        // 2.5 revolutions at one point per degree make 900 points, and the closing full turn adds
        // 360. The first case therefore has 12 + 900 + 360 + 30 = 1302 points.
        ASSERT_EQ(out.size(), static_cast<size_t>(c.runOn + 900 + 360 + c.liftOff));
        for (size_t i = 0; i < out.size(); ++i) {
            const double expected = std::fmod(c.absoluteStart + static_cast<double>(i), 360.0);
            // The smallest signed difference is compared, not the raw angles, because a point at
            // 359.9999999 degrees and an expected 0 are neighbours across the seam.
            ASSERT_NEAR(NAngle(out[i].GetAngle().GetRadians() - Deg(expected), NAngle::RADIANS).GetSmallDelta(
                            NAngle(0, NAngle::RADIANS)).GetDegrees(),
                        0.0, 1e-6)
                << i;
        }
        const size_t spiralStart = static_cast<size_t>(c.runOn);
        // The spiral begins on the start outline.
        EXPECT_NEAR(out[spiralStart].GetRadius(), 32, 1e-9);
        // Point 450 of 900 is halfway through the spiral, so half of the 2 mm removal is done: 32
        // - 1 = 31.
        EXPECT_NEAR(out[spiralStart + 450].GetRadius(), 31, 1e-9);
        // The full turn stays on the final outline and carries a feed rate of exactly 0, unlike
        // the run-on and lift-off, which carry the start and end speeds.
        for (size_t i = spiralStart + 900; i < spiralStart + 1260; ++i) {
            ASSERT_NEAR(out[i].GetRadius(), 30, 1e-9) << i;
            ASSERT_EQ(out[i].GetFeedRate(), 0.0) << i;
        }
        // Without a run-on, out[0] is already the first spiral point, so the check of 32 + 2 = 34
        // applies only where run-on points exist.
        if (c.runOn > 0) {
            EXPECT_NEAR(out[0].GetRadius(), 34, 1e-9);
            EXPECT_EQ(out[0].GetFeedRate(), params->GetStartSpeed());
        }
        if (c.liftOff > 0) {
            EXPECT_NEAR(out[spiralStart + 1260].GetRadius(), 30, 1e-9);
            // The 30 lift-off points are numbered 0 to 29 and the first still lies on the final
            // radius. The last has therefore covered 29/30 of the 2 mm and ends at about 31.933,
            // short of 32.
            EXPECT_NEAR(out.back().GetRadius(), 30 + 2.0 * 29 / 30, 1e-9);
            EXPECT_EQ(out.back().GetFeedRate(), params->GetEndSpeed());
        }
    }
}

// With no tilt the removal is 31.2 - 30 = 1.2, which at feed 0.5 gives 2.4 revolutions. A tilted
// final path adds the tilt box, tan(tilt) times the height, to the removal before the division.
TEST_F(ShelvingSpiralTest, CountsRevolutionsFromTheLargestRemovalWithTheTiltBox)
{
    for (double tiltDegrees : {0.0, 10.0}) {
        SCOPED_TRACE(tiltDegrees);
        SetSpiralIn(1, 3, 3);
        const auto params = job.Params(NSpiralParameters::SHELVING);
        // Both outlines are built anew for each tilt because PreExecute moves the start outline
        // outwards by the tilt box, as the check on its point 7 shows.
        Given start(Ring(31.2, 26.2, 72));
        Given final(Ring(30, 25, 72, Deg(tiltDegrees)));
        ShelvingOpened<NShelvingSpiral> spiral(&start, &final, params.get());
        spiral.Run();
        const double height = job.profile->GetBack(25, NAngle(0, NAngle::RADIANS)) -
                              job.profile->GetRefPoint(8, 25, NAngle(0, NAngle::RADIANS)).Z.GetValue();
        const double box = std::tan(Deg(tiltDegrees)) * height;
        EXPECT_NEAR(spiral.GetSpiralRevolutions(), (1.2 + box) / 0.5, 1e-9);
        if (tiltDegrees == 0) {
            // -1 is the value reported when no tilt box applies, so it must not be used as a
            // length.
            EXPECT_EQ(spiral.GetTiltBox(), -1.0);
        } else {
            ASSERT_GT(box, 0.025);
            EXPECT_NEAR(spiral.GetTiltBox(), box, 1e-9);
            EXPECT_NEAR(Points(start)[7].GetRadius(), 31.2 + box, 1e-9);
        }
        // The run-on's base radius gets the box its tool radius already has.
        EXPECT_NEAR(spiral.Out()[0].GetRadius(), 32.2 + std::max(box, 0.0), 1e-9);
        EXPECT_NEAR(spiral.Out()[0].GetBaseRadius(), 27.2 + std::max(box, 0.0), 1e-9);
    }
}

TEST_F(ShelvingSpiralTest, ExportsOneCsvLinePerPoint)
{
    const auto params = job.Params(NSpiralParameters::SHELVING);
    Given start(Ring(31, 26, 72));
    Given final(Ring(30, 25, 72));
    ShelvingOpened<NShelvingSpiral> spiral(&start, &final, params.get());
    spiral.SetRevolutions(1);
    RunSteps({&spiral});
    // One revolution plus the full turn, with no run-on or lift-off, gives 360 + 360 points, and
    // each point counts as a task.
    ASSERT_EQ(spiral.GetNumberOfTask(), 720u);
    // Only row 0 brings the header line with it; later rows are bare, with six commas between
    // seven columns. FinalX is 25, the base radius of the final ring, not its tool radius of 30.
    EXPECT_EQ(spiral.ToString(0), "X,Y,Z,Angle,Radius,FinalX,FinalY\n31,0,0,0,31,25,0");
    const std::string later = spiral.ToString(90);
    EXPECT_EQ(later.find("X,"), std::string::npos);
    EXPECT_EQ(std::count(later.begin(), later.end(), ','), 6);
    EXPECT_EQ(later.find('\n'), std::string::npos);
}

TEST_F(ShelvingSpiralTest, OutlinesWithGapsKeepTheLastRadiusFound)
{
    // Both outlines only cover 0 .. 90 degrees: elsewhere the points keep
    // the last radius found and never fly out to the not-found value.
    auto quarter = [](double r, double base) {
        std::vector<NPoint5D> points;
        for (int deg = 0; deg <= 90; deg += 10) {
            NPoint5D p;
            p.SetRA(r, NAngle(Deg(deg), NAngle::RADIANS));
            p.SetBaseRA(base, NAngle(Deg(deg), NAngle::RADIANS));
            points.push_back(p);
        }
        return points;
    };
    SetSpiralIn(1, 20, 10);
    SetSpiralOut(1, 20);
    // The two-phase settings are in the job for both passes; only the class that is built differs.
    SetTwoPhase(0.2, 0.5, 0.1);
    for (bool twoPhase : {false, true}) {
        SCOPED_TRACE(twoPhase);
        const auto params = job.Params(NSpiralParameters::SHELVING);
        Given start(quarter(31, 26));
        Given final(quarter(30, 25));
        std::unique_ptr<NShelvingSpiral> spiral;
        if (twoPhase)
            spiral = std::make_unique<NTwoPhaseShelvingSpiral>(&start, &final, params.get());
        else
            spiral = std::make_unique<NShelvingSpiral>(&start, &final, params.get());
        spiral->PreExecute();
        spiral->ExecuteTask(0);
        const auto& out = spiral->GetListOfPoints()->GetPoints();
        // A full ring with these values would give the plain spiral 20 + 720 + 360 + 20 = 1120
        // points, so the limit shows that the gaps do not cut the run short.
        ASSERT_GT(out.size(), 1000u);
        for (const NPoint5D& p : out) {
            // The largest radius allowed is the start outline plus the run-on distance, 31 + 1 =
            // 32. A NaN radius fails this comparison too.
            ASSERT_LE(p.GetRadius(), 32.0) << p.GetAngle().GetDegrees();
            ASSERT_TRUE(std::isfinite(p.GetX()) && std::isfinite(p.GetBaseX()));
        }
    }
}

TEST_F(ShelvingSpiralTest, RefusesABlockWithoutFeeds)
{
    // Without material settings every feed of the block is 0: no count of
    // revolutions can be made from them.
    Given start(Ring(31, 26, 36));
    Given final(Ring(30, 25, 36));
    const auto params = job.Params(NSpiralParameters::SHELVING, nullptr, false);
    NShelvingSpiral standard(&start, &final, params.get());
    // The error has to come from PreExecute, before any point is planned. KeyOf turns the thrown
    // error into its key, so both spiral kinds can be held to the same one.
    EXPECT_EQ(KeyOf([&] { standard.PreExecute(); }), "ERR_SPIRAL_FEED");
    NTwoPhaseShelvingSpiral twoPhase(&start, &final, params.get());
    EXPECT_EQ(KeyOf([&] { twoPhase.PreExecute(); }), "ERR_SPIRAL_FEED");
}

TEST_F(ShelvingSpiralTest, TwoPhaseCutsToTheTransitionPathAndMarksTheSkim)
{
    const struct {
        double startRadius, firstFeed, skimFeed, feed;
        int one, two;
    } cases[] = {
        // 1.25 mm against the transition path at 0.5 mm per turn (the buffer
        // is not taken off again): 900 points; skim 0.25 / 0.125 = 2 turns.
        {31.5, 0.5, 0.125, 0.5, 900, 720},
        // Start outline inside the transition path: no first cut.
        {30.125, 0.5, 0.125, 0.5, 0, 720},
        // A skim of half a turn.
        {31.5, 0.5, 0.5, 0.5, 900, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        SetTwoPhase(0.25, c.firstFeed, c.skimFeed);
        job.settings.mSpiral.feed.SetValue(c.feed);
        const auto params = job.Params(NSpiralParameters::SHELVING);
        Given start(Ring(c.startRadius, c.startRadius - 5, 72));
        Given final(Ring(30, 25, 72));
        ShelvingOpened<NTwoPhaseShelvingSpiral> spiral(&start, &final, params.get());
        spiral.Run();
        EXPECT_EQ(spiral.GetFullRevolutions(), 1.0);
        EXPECT_NEAR(spiral.GetSpiralRevolutions(),
                    spiral.GetPhaseOneRevolutions() + 1 + spiral.GetPhaseTwoRevolutions(), 1e-12);
        const auto& out = spiral.Out();
        const size_t one = static_cast<size_t>(c.one);
        const size_t two = static_cast<size_t>(c.two);
        // The list holds the first cut, a full turn on the transition path, the skim and a full
        // turn on the final path. In the first case that is 900 + 360 + 720 + 360 = 2340 points.
        ASSERT_EQ(out.size(), one + 360 + two + 360);
        if (one > 0) {
            EXPECT_NEAR(out[0].GetRadius(), c.startRadius, 1e-9);
            EXPECT_EQ(out[0].GetFeedRate(), 4.0);
            EXPECT_FALSE(out[0].IsPhaseTwoPoint());
        }
        for (size_t i = one; i < one + 360; ++i) {
            ASSERT_NEAR(out[i].GetRadius(), 30.25, 1e-9) << i;
            ASSERT_EQ(out[i].GetFeedRate(), 4.0) << i;
            ASSERT_FALSE(out[i].IsPhaseTwoPoint()) << i;
        }
        // The skim's own points are expected at the transition radius, 30 + 0.25, with the skim
        // speed and the phase-two mark. The radius of 30 is expected from the turn after them.
        for (size_t i = one + 360; i < one + 360 + two; ++i) {
            ASSERT_NEAR(out[i].GetRadius(), 30.25, 1e-9) << i;
            ASSERT_EQ(out[i].GetFeedRate(), 2.0) << i;
            ASSERT_TRUE(out[i].IsPhaseTwoPoint()) << i;
        }
        for (size_t i = one + 360 + two; i < out.size(); ++i) {
            ASSERT_NEAR(out[i].GetRadius(), 30, 1e-9) << i;
            ASSERT_EQ(out[i].GetFeedRate(), 2.0) << i;
            ASSERT_TRUE(out[i].IsPhaseTwoPoint()) << i;
        }
    }
}

TEST_F(ShelvingSpiralTest, WritesTheTransitionPathOnlyWhereItsFolderExists)
{
    SetTwoPhase(0.25, 0.5, 0.125);
    const auto params = job.Params(NSpiralParameters::SHELVING);
    Given start(Ring(31.5, 26.5, 72));
    WorkingFolder here;
    // "C:" is used here as a plain folder name below the working folder, so the path is looked up
    // relative to it.
    const std::filesystem::path file = here.Path() / "C:" / "Temp" / "Transition.csv";
    {
        Given final(Ring(30, 25, 72));
        NTwoPhaseShelvingSpiral spiral(&start, &final, params.get());
        spiral.PreExecute();
        // A missing folder must neither raise an error nor be created: PreExecute goes on and
        // simply leaves no file.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    std::filesystem::create_directories(file.parent_path());
    // The second pass has fewer points than the first, so a count of 36 lines proves that the file
    // is replaced; appending would give 108.
    for (int count : {72, 36}) {
        Given final(Ring(30, 25, count));
        NTwoPhaseShelvingSpiral spiral(&start, &final, params.get());
        spiral.PreExecute();
        const std::string text = ReadFile(file.string());
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), count);
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), "30.250000,0.000000,30.250000,0.000000,\n");
    }
}

} // namespace
