// The blank phase's outline (recut, measured or default blank, decentred and
// mirrored for the left eye) and the pause phase's hand-over.

#include "toolpath/tests/PhaseFixture.h"

#include "toolpath/phase/NBlankPhase.h"
#include "toolpath/phase/NPausePhase.h"

#include <future>

using namespace pathfixture;
using namespace phasefixture;

namespace {

struct Centre {
    double x;
    double y;
    double radius;
};

// Centre and radius of a blank from two opposite points of its circle.
Centre CentreOf(const NJob::NShape& shape)
{
    const NJob::NShapePoint east = shape[0];
    const NJob::NShapePoint west = shape[200];
    return {(east.X.GetValue() + west.X.GetValue()) / 2, (east.Y.GetValue() + west.Y.GetValue()) / 2,
            (east.X.GetValue() - west.X.GetValue()) / 2};
}

} // namespace

TEST(BlankPhase, IsADecentredCircleMirroredForTheLeftEye)
{
    struct Case {
        const char* name;
        bool diameterValid;
        double diameter;
        int32_t side;
        bool recut;
        Centre expected;
    };
    const Case cases[] = {
        {"MeasuredRight", true, 70, 'R', false, {3, -1.5, 35}},
        {"MeasuredLeft", true, 70, 'L', false, {-3, -1.5, 35}},
        {"NoDiameterRight", false, 0, 'R', false, {3, -1.5, 45}},
        {"NoDiameterLeft", false, 0, 'L', false, {-3, -1.5, 45}},
        // A recut without an earlier outline gets a circle, not an empty blank.
        {"RecutWithoutOutline", true, 60, 'R', true, {3, -1.5, 30}},
    };
    for (const Case& c : cases) {
        Job job;
        job.lens.Diameter.SetValue(c.diameter);
        job.lens.Diameter.SetValid(c.diameterValid);
        job.lens.BlankToBlockX.SetValue(3.0);
        job.lens.BlankToBlockY.SetValue(1.5);
        job.lens.Recut.SetValue(c.recut);
        NJob::NShape blankShape("", nullptr);
        NBlankPhase blank(&blankShape, &job.lens, c.side);
        EXPECT_EQ(blank.GetPhaseType(), NCyclePhase::PHASE_BLANK) << c.name;
        EXPECT_EQ(blank.GetName(), "Unknown") << c.name;
        blank.DefineBlank();
        const NJob::NShape& outline = blank.mFinalShape;
        ASSERT_EQ(outline.GetNumPoints(), 400) << c.name;
        const Centre centre = CentreOf(outline);
        EXPECT_NEAR(centre.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(centre.y, c.expected.y, 1e-9) << c.name;
        EXPECT_NEAR(centre.radius, c.expected.radius, 1e-9) << c.name;
        // Counter-clockwise from +X in 0.9 degree steps.
        EXPECT_NEAR(outline[1].Y.GetValue() - centre.y, c.expected.radius * std::sin(Deg(0.9)), 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(outline[7].Z.GetValue(), 0.0) << c.name;
    }
}

TEST(BlankPhase, EmptyDiameterFallsBackToTheDefaultBlank)
{
    Job job;
    job.lens.Diameter.SetValue(50);
    job.lens.Diameter.SetEmpty(true);
    NJob::NShape blankShape("", nullptr);
    NBlankPhase blank(&blankShape, &job.lens, 'R');
    blank.DefineBlank();
    EXPECT_NEAR(CentreOf(blank.mFinalShape).radius, 45, 1e-9);
}

TEST(BlankPhase, RecutStartsFromTheEarlierOutlineNormalised)
{
    Job job;
    job.lens.Recut.SetValue(true);
    // An earlier outline listed clockwise from 90 degrees.
    NJob::NShape earlier("", nullptr);
    for (int i = 0; i < 36; ++i) {
        const double angle = Deg(90 - 10.0 * i);
        earlier.AddPoint(20 * std::cos(angle), 20 * std::sin(angle), 0);
    }
    NBlankPhase blank(&earlier, &job.lens, 'L');
    blank.DefineBlank();
    const NJob::NShape& outline = blank.mFinalShape;
    ASSERT_EQ(outline.GetNumPoints(), 36);
    // Counter-clockwise, smallest angle first; no decentration applied.
    EXPECT_NEAR(outline[0].A.GetRadians(), 0.0, 1e-9);
    EXPECT_NEAR(outline[1].A.GetRadians(), Deg(10), 1e-9);
    EXPECT_NEAR(outline[0].X.GetValue(), 20, 1e-9);
    EXPECT_EQ(earlier.GetNumPoints(), 36);
    EXPECT_NEAR(earlier[0].Y.GetValue(), 20, 1e-9);

    // Without the recut flag the same outline is ignored.
    job.lens.Recut.SetValue(false);
    blank.DefineBlank();
    EXPECT_EQ(blank.mFinalShape.GetNumPoints(), 400);
}

TEST(PausePhase, PassesThePreviousResultsOn)
{
    TestPhase previous(NCyclePhase::PHASE_ROUGHING);
    previous.mFinalShape = Circle(25, 40);
    previous.mFinalToolPath = CirclePath(35, 40);
    previous.mBladeRadius = 10;
    previous.SetFinalCPosition(370);
    NPausePhase pause(false);
    EXPECT_EQ(pause.GetPhaseType(), NCyclePhase::PHASE_PAUSING);
    EXPECT_EQ(pause.GetName(), "Pausing");
    EXPECT_EQ(pause.GetDescription(), "Pausing");
    EXPECT_EQ(pause.GetPhaseTool(), -3);
    EXPECT_EQ(pause.GetCycleStateSema(), &pause.mPauseSema);
    EXPECT_EQ(pause.mPauseSema.GetName(), "PausePhaseSema");
    pause.SetPreviousPhase(&previous);
    pause.Calculate();
    EXPECT_TRUE(SamePoints(pause.FinalShape(), previous.mFinalShape));
    EXPECT_EQ(pause.mFinalToolPath.size(), 40u);
    EXPECT_DOUBLE_EQ(pause.GetFinalCPosition(), 370);
    EXPECT_EQ(pause.GetToolPath()->size(), 0u);
}

TEST(PausePhase, ReleasesAreCountedAndAStopEndsTheWait)
{
    // A release before the wait lets the wait pass at once.
    {
        NPausePhase pause(false);
        pause.TaskComplete(nullptr);
        pause.WaitForTask();
    }
    // A stop while waiting ends the wait, and says so in the log.
    {
        NPausePhase pause(false);
        auto waiting = std::async(std::launch::async, [&] { pause.WaitForTask(); });
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
        pause.ImprovedTaskComplete(nullptr);
        EXPECT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_NE(TplLog().find("CyclePhase: Release pause semaphore because of stop/error."), std::string::npos);
    }
    // A release and a stop together leave a count behind: the next wait passes.
    {
        NPausePhase pause(false);
        pause.TaskComplete(nullptr);
        pause.ImprovedTaskComplete(nullptr);
        pause.WaitForTask();
        pause.WaitForTask();
    }
}
