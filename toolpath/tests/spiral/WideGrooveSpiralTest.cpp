// Wide-groove spirals: axial segments and their groove offsets, the widening
// sweep of the last segment, the raised lift-off, the two-phase counts and
// the refusal of unusable groove settings.

#include "toolpath/tests/PathFixture.h"
#include "toolpath/tests/RingPath.h"

#include "tooling/NDrillToolMaterialSettings.h"
#include "toolpath/spiral/NWideGrooveSpiral.h"

using namespace pathfixture;
using ringpath::Ring;

namespace {

// Opens the revolution count, which a grooving block derives from its
// settings, so that the tests choose it.
template <typename Base>
class WideGrooveOpened : public Base {
public:
    using Base::Base;
    void SetRevolutions(double revolutions) { this->mSpiralRevolutions = revolutions; }
    void Run()
    {
        this->PreExecute();
        for (unsigned long i = 0; i < this->GetNumberOfTask(); ++i)
            this->ExecuteTask(i);
    }
    const std::vector<NPoint5D>& Out() { return this->GetListOfPoints()->GetPoints(); }
};

class WideGrooveSpiralTest : public testing::Test {
protected:
    void SetUp() override
    {
        job.settings.mSpiralIn.distance.SetValue(0.5);
        job.settings.mSpiralIn.angle.SetAngle(NAngle(Deg(20), NAngle::RADIANS));
        job.settings.mSpiralIn.contactAngle.SetAngle(NAngle(Deg(20), NAngle::RADIANS));
        job.settings.mSpiralOut.distance.SetValue(0);
        job.settings.mSpiralOut.angle.SetAngle(NAngle(0, NAngle::RADIANS));
        job.cycle.SetGrooveDepth(0.5);
        widening.wideningFeed.SetValue(0.5);
    }
    std::unique_ptr<NSpiralParameters> Params(double grooveWidth, double toolWidth)
    {
        job.cycle.SetGrooveWidth(grooveWidth);
        job.cylinder.SetLength(toolWidth);
        auto params = job.Params(NSpiralParameters::GROOVING);
        params->SetGrooveSettings(&widening);
        return params;
    }

    Job job;
    NMaterialGrooveWideningSettings widening;
};

// The offsets a run must carry, point by point: every segment's run-on,
// spiral and lift-off at its own offset; the last segment's final path one
// revolution at its offset, the sweep and one revolution at the other wall.
std::vector<double> ExpectedOffsets(const std::vector<double>& segments, int runOn, int spiral, int revolution,
                                    int widening, int liftOff, double delta)
{
    std::vector<double> out;
    for (size_t s = 0; s < segments.size(); ++s) {
        double offset = segments[s];
        out.insert(out.end(), static_cast<size_t>(runOn + spiral), offset);
        if (s + 1 == segments.size()) {
            out.insert(out.end(), static_cast<size_t>(revolution), offset);
            for (int k = 0; k < widening; ++k)
                out.push_back(offset + delta * k / widening);
            offset += delta;
            out.insert(out.end(), static_cast<size_t>(revolution), offset);
        }
        out.insert(out.end(), static_cast<size_t>(liftOff), offset);
    }
    return out;
}

TEST_F(WideGrooveSpiralTest, SegmentsCutAtEvenlySpacedOffsetsAndTheLastSweepsTheGroove)
{
    const struct {
        double groove, tool;
        std::vector<double> offsets;
        int wideningRevolutions;
    } cases[] = {
        // 1.4 mm to widen at 0.5 mm per turn: three turns of sweep.
        {2.4, 1.0, {0.7, 0.0, -0.7}, 3},
        // Exactly one tool width: two segments at 0, no sweep.
        {1.0, 1.0, {0.0, 0.0}, 0},
        // Narrower than the tool: one segment at delta/2, no sweep.
        {0.8, 1.0, {-0.1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "groove " << c.groove);
        const auto params = Params(c.groove, c.tool);
        Given start(Ring(31, 26, 36));
        Given final(Ring(30, 25, 36));
        WideGrooveOpened<NWideGrooveSpiral> spiral(&start, &final, params.get());
        spiral.SetRevolutions(0.5);
        spiral.Run();
        ASSERT_EQ(spiral.GetNbrOfGrooveSegments(), c.offsets.size());
        EXPECT_EQ(spiral.GetRevolutionTasks(), 36);
        EXPECT_EQ(spiral.GetWideningTasks(), 36 * c.wideningRevolutions);
        EXPECT_EQ(spiral.GetFinalShapeTasks(), 72 + 36 * c.wideningRevolutions);
        ASSERT_GT(spiral.GetRunOnTasks(), 0);
        ASSERT_GT(spiral.GetLiftOffTasks(), 0);
        const std::vector<double> expected =
            ExpectedOffsets(c.offsets, spiral.GetRunOnTasks(), spiral.GetSpiralTasks(), 36,
                            36 * c.wideningRevolutions, spiral.GetLiftOffTasks(), c.groove - c.tool);
        const auto& out = spiral.Out();
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i].GetGrooveOffset(), expected[i], 1e-9) << i;
        // Lift-off: from the final path outwards, at the lift-off speed.
        const size_t lift = static_cast<size_t>(spiral.GetLiftOffTasks());
        EXPECT_NEAR(out[out.size() - lift].GetRadius(), 30, 1e-9);
        EXPECT_GT(out.back().GetRadius(), 30);
        EXPECT_EQ(out.back().GetFeedRate(), params->GetEndSpeed());
        // After the run the task data hold one line per point.
        spiral.PostExecute();
        EXPECT_EQ(spiral.GetNumberOfTask(), spiral.GetListOfPoints()->GetNbrOfTransformedPoint());
    }
}

TEST_F(WideGrooveSpiralTest, RaisesTheLiftOffToLeaveTheGrooveInOneAngleUnit)
{
    const struct {
        double endDistance, endAngle; // degrees
        double distance, angle;
    } cases[] = {
        // 2 x 0.5 mm deep + 0.5 mm run-on = 1.5 mm, over 30 degrees.
        {0, 0, 1.5, 30},
        {1, 40, 1.5, 40},
        {2, 10, 2, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.endDistance << " mm, " << c.endAngle << " deg");
        job.settings.mSpiralOut.distance.SetValue(c.endDistance);
        job.settings.mSpiralOut.angle.SetAngle(NAngle(Deg(c.endAngle), NAngle::RADIANS));
        const auto params = Params(2.4, 1.0);
        Given start(Ring(31, 26, 72));
        Given final(Ring(30, 25, 72));
        WideGrooveOpened<NWideGrooveSpiral> spiral(&start, &final, params.get());
        spiral.SetRevolutions(0.5);
        spiral.PreExecute();
        EXPECT_NEAR(params->GetEndDistance(), c.distance, 1e-12);
        EXPECT_NEAR(params->GetEndAngle(), c.angle, 1e-9);
        // The lift-off sweeps the whole angle over the 5-degree path.
        EXPECT_NEAR(spiral.GetLiftOffTasks(), c.angle / 5, 1.0);
    }
}

TEST_F(WideGrooveSpiralTest, TwoPhaseCutsDownToTheTransitionPathThenSkims)
{
    const struct {
        double buffer, firstFeed, skimFeed;
        int one, two;
    } cases[] = {
        // (0.5 - 0.2) / 0.1 = 3 turns of first cut, 0.2 / 0.1 = 2 of skim.
        {0.2, 0.1, 0.1, 3, 2},
        // A buffer of 0.5 mm leaves no first cut.
        {0.5, 0.1, 0.25, 0, 2},
        {0.2, 0.15, 0.05, 2, 4},
    };
    job.settings.mSpiral.method.GoToID(NSpiralParameters::SPIRAL_TWO_PHASE);
    job.settings.mSpiral.feed.SetValue(0.05);
    job.settings.mTwoPhase.firstCutSpeed.SetValue(4);
    job.settings.mTwoPhase.skimCutSpeed.SetValue(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "buffer " << c.buffer);
        job.settings.mTwoPhase.skimCutTakeOffX.SetValue(c.buffer);
        job.settings.mTwoPhase.firstCutFeed.SetValue(c.firstFeed);
        job.settings.mTwoPhase.skimCutFeed.SetValue(c.skimFeed);
        const auto params = Params(2.4, 1.0);
        Given start(Ring(31, 26, 36));
        Given final(Ring(30, 25, 36));
        WideGrooveOpened<NTwoPhaseWideGrooveSpiral> spiral(&start, &final, params.get());
        spiral.Run();
        EXPECT_EQ(spiral.GetPhaseOneRevolutions(), c.one);
        EXPECT_EQ(spiral.GetPhaseTwoRevolutions(), c.two);
        EXPECT_NEAR(spiral.GetPhaseOneTasks(), 36 * c.one, 1.0);
        EXPECT_NEAR(spiral.GetPhaseTwoTasks(), 36 * c.two, 1.0);
        EXPECT_EQ(spiral.GetSpiralTasks(), spiral.GetPhaseOneTasks() + spiral.GetPhaseTwoTasks());
        for (const NPoint5D& p : spiral.GetTransitionPath())
            ASSERT_NEAR(p.GetRadius(), 30 + c.buffer, 1e-9);
        // The first segment: run-on, first cut from the start outline, skim
        // from the transition path down to the final path.
        const auto& out = spiral.Out();
        const size_t runOn = static_cast<size_t>(spiral.GetRunOnTasks());
        const size_t one = static_cast<size_t>(spiral.GetPhaseOneTasks());
        const size_t two = static_cast<size_t>(spiral.GetPhaseTwoTasks());
        if (one > 0) {
            EXPECT_NEAR(out[runOn].GetRadius(), 31, 1e-9);
            EXPECT_EQ(out[runOn].GetFeedRate(), 4.0);
        }
        EXPECT_NEAR(out[runOn + one].GetRadius(), 30 + c.buffer, 1e-9);
        EXPECT_NEAR(out[runOn + one + two - 1].GetRadius(), 30 + c.buffer / static_cast<double>(two), 1e-9);
        EXPECT_EQ(out[runOn + one].GetFeedRate(), 2.0);
        for (size_t i = 0; i < runOn + one + two; ++i)
            ASSERT_NEAR(out[i].GetGrooveOffset(), 0.7, 1e-9) << i;
    }
}

TEST_F(WideGrooveSpiralTest, RefusesUnusableGrooveSettings)
{
    Given start(Ring(31, 26, 36));
    Given final(Ring(30, 25, 36));
    const auto keyOf = [&](double groove, double tool, double wideningFeed) {
        widening.wideningFeed.SetValue(wideningFeed);
        const auto params = Params(groove, tool);
        WideGrooveOpened<NWideGrooveSpiral> spiral(&start, &final, params.get());
        spiral.SetRevolutions(0.5);
        return KeyOf([&] { spiral.PreExecute(); });
    };
    EXPECT_EQ(keyOf(2.4, 1.0, 0.5), "");
    EXPECT_EQ(keyOf(2.4, 0.0, 0.5), "ERR_GROOVE_WIDTH");
    EXPECT_EQ(keyOf(NAN, 1.0, 0.5), "ERR_GROOVE_WIDTH");
    EXPECT_EQ(keyOf(5000, 1.0, 0.5), "ERR_GROOVE_SEGMENTS");
}

} // namespace
