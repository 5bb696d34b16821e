// The initial probing: generator data in place of probing, the probe row on
// one ray out to the blank's edge (radial and Z-trigger), the three
// decentration paths with their profiles and file, and the hand-over with the
// cycle across the planner thread: results into the lens, inconsistent
// readings, missing-lens statuses and a stop.

#include "ProbeFixture.h"

#include "edgeprofile/NLensProfile.h"
#include "toolpath/phase/probe/NInitialProbePhase.h"
#include "toolpath/phase/probe/NProbePhase.h"
#include "toolpath/phase/probe/NRecutProbePhase.h"

#include <atomic>
#include <future>

using namespace pathfixture;
using namespace probefixture;

namespace {

// A round outline of radius 15 with one point at `bump` mm at 30 degrees.
NJob::NShape Bumped(double bump)
{
    NJob::NShape shape("", nullptr);
    // One point every 10 degrees, so index 3 is the one at 30 degrees. It is the largest radius
    // only for a bump above 15.
    for (int i = 0; i < 36; ++i)
        shape.AddPoint(i == 3 ? bump : 15.0, NAngle(10.0 * i, NAngle::DEGREES), 0.0);
    return shape;
}

// Whether two angles name the same direction.
bool SameDirection(double a, double b)
{
    // The remainder brings the difference into -pi to pi, so 390 and 30 degrees count as equal,
    // and so do angles just either side of zero.
    return std::fabs(std::remainder(a - b, 2 * kPi)) < 1e-9;
}

// The set-up makes each phase probe, out to the blank's edge as well. Tests that want a single
// measurement or the generator data switch the matching option off before they build their phase.
class InitialProbeTest : public testing::Test {
protected:
    InitialProbeTest()
    {
        job.cycle.SetProbeSpeed(3.0f); // 50 mm/s
        job.cycle.SetProbeBlankSize(true);
        // Generator data are not trusted: the phase probes.
        job.lens.ForceInitialProbing.SetValue(true);
    }

    // The same tool goes into the parameters and into the phase, so the two cannot disagree.
    // release() gives up the parameters, and the phase receives them as a plain pointer.
    std::unique_ptr<NInitialProbePhase> Phase(NJob::NShape* outline, NTool* tool = nullptr)
    {
        auto params = job.Params(NSpiralParameters::INITIAL_PROBING, tool ? tool : &job.cylinder);
        return std::make_unique<NInitialProbePhase>(params.release(), outline, tool ? tool : &job.cylinder, false);
    }

    // Runs WaitForTask; a wait that does not end is released and reported.
    static void WaitExpectingNoBlock(NInitialProbePhase& phase)
    {
        // On a thread of its own, so that a wait without a release can be noticed after 5 s and
        // ended from here.
        auto done = std::async(std::launch::async, [&] { phase.WaitForTask(); });
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "WaitForTask blocked";
            phase.ImprovedTaskComplete(nullptr);
        }
        // Waits for the thread to end while the phase still exists, and passes on an exception
        // from WaitForTask.
        done.get();
    }

    WorkingFolder folder;
    Job job;
};

TEST_F(InitialProbeTest, GeneratorDataReplaceTheProbing)
{
    // Undoes the fixture's setting. With it left on, this new lens would be probed and the path
    // would not be empty.
    job.lens.ForceInitialProbing.SetValue(false);
    NJob::NShape outline = Bumped(20);
    auto phase = Phase(&outline);
    ASSERT_TRUE(phase->IsGeneratorDataAvailable());
    phase->Calculate();
    // With generator data there is nothing to drive: the path is empty, the phase need not
    // execute, and the file holds its header alone.
    EXPECT_TRUE(phase->GetToolPath()->empty());
    EXPECT_FALSE(phase->NeedToExecute());
    EXPECT_NEAR(phase->GetFrontBaseCurve(), 5.3, 1e-12);
    EXPECT_NEAR(phase->GetCenterThickness(), 4.0, 1e-12);
    EXPECT_EQ(folder.ReadFile("temp/InitProbing/ProbeToolPath.csv"), "X,Y,Z,C,Record\n");
    // Nobody hands over a result in this test, so the wait has to pass by itself.
    WaitExpectingNoBlock(*phase);
    const std::string log = TplLog();
    for (const char* line : {"Using generator front curve:  5.30", "Using generator center thickness:  4.00",
                             "Using generator Diameter:  70.00", "Done Waiting for probe cycle to complete."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(InitialProbeTest, GeneratorDataAvailability)
{
    // Forcing has an effect only on a new lens: a recut or a chemistrie clip uses the generator
    // data all the same. Front curve and thickness must both be present, and a diameter of 45, a
    // radius of 22.5 mm, is too small for the job's outline.
    struct Case {
        const char* name;
        bool force, recut, chemClip, frontEmpty, thicknessInvalid, decentration;
        double diameter;
        bool expected;
    } cases[] = {
        {"trusted", false, false, false, false, false, false, 70, true},
        {"forced, new lens", true, false, false, false, false, false, 70, false},
        {"forced, recut", true, true, false, false, false, false, 70, true},
        {"forced, chemistrie clip", true, false, true, false, false, false, 70, true},
        {"no front curve", false, false, false, true, false, false, 70, false},
        {"no thickness", false, false, false, false, true, false, 70, false},
        {"outline beyond the blank", false, false, false, false, false, false, 45, false},
        {"decentration", false, false, false, false, false, true, 70, false},
    };
    for (const Case& c : cases) {
        // A new job for each case, since the setters below change it for good: an emptied front
        // curve would spoil the cases that follow.
        Job local;
        local.lens.ForceInitialProbing.SetValue(c.force);
        local.lens.Recut.SetValue(c.recut);
        local.eye.Drill.EdgeChemClip.SetValue(c.chemClip);
        local.lens.FrontCurve.BaseCurve.SetEmpty(c.frontEmpty);
        local.lens.Thickness.SetValid(!c.thicknessInvalid);
        local.lens.Diameter.SetValue(c.diameter);
        auto params = local.Params(NSpiralParameters::INITIAL_PROBING);
        NInitialProbePhase phase(params.release(), &local.lens.EdgeShape, &local.cylinder, false);
        // Set after construction and asked without Calculate, so the answer has to come from the
        // present settings and not from a result stored earlier.
        phase.SetDecentration(c.decentration);
        EXPECT_EQ(phase.IsGeneratorDataAvailable(), c.expected) << c.name;
    }
}

TEST_F(InitialProbeTest, ProbesOnTheRayOfTheLargestRadiusOutToTheBlankEdge)
{
    // Probes follow every 2.5 mm from the bump, and the edge at 45 is the last one in each case.
    // From 43 the next step, 45.5, is already past the edge. From 41.5 the probe at 44 stays,
    // being 1 mm from it, while from 42 the one at 44.5 is only 0.5 mm away and is dropped.
    struct Case {
        double bump;
        std::vector<double> probes;
    } cases[] = {
        {20, {20, 22.5, 25, 27.5, 30, 32.5, 35, 37.5, 40, 42.5, 45}},
        {43, {43, 45}},
        {41.5, {41.5, 44, 45}},
        {42, {42, 45}}, // 44.5 lies within 0.625 mm of 45
    };
    for (const Case& c : cases) {
        NJob::NShape outline = Bumped(c.bump);
        auto phase = Phase(&outline);
        phase->Calculate();
        const auto& path = *phase->GetToolPath();
        ASSERT_FALSE(path.empty());
        // The path starts 1 mm inside the first probe, at 19 for a bump of 20, and this approach
        // point is not measured.
        EXPECT_NEAR(path[0].GetX(), c.bump - 1, 1e-12) << c.bump;
        EXPECT_EQ(path[0].GetTime(), 0.0);
        EXPECT_FALSE(path[0].GetMeasurePoint());
        ExpectNear(FlaggedX(path), c.probes, 1e-12, std::to_string(c.bump));
        for (const NToolPathPoint& p : path)
            EXPECT_TRUE(SameDirection(p.GetC(), Deg(30))) << c.bump;
        EXPECT_TRUE(phase->NeedToExecute());
        // One header and one row per point, the flag in the last column.
        const auto lines = Lines(folder.ReadFile("temp/InitProbing/ProbeToolPath.csv"));
        ASSERT_EQ(lines.size(), path.size() + 1);
        EXPECT_EQ(lines[0], "X,Y,Z,C,Record");
        // The added 1 skips the header row. A measured point is written as 1 in this file.
        EXPECT_EQ(lines[Flagged(path)[0] + 1].back(), '1');
    }
    // Without blank-size probing the row is the probe position alone.
    job.cycle.SetProbeBlankSize(false);
    NJob::NShape outline = Bumped(20);
    auto phase = Phase(&outline);
    // The outline has the same bump as the first case, so the ten further probes are gone because
    // of the option alone.
    phase->Calculate();
    ExpectNear(FlaggedX(*phase->GetToolPath()), {20}, 1e-12);
}

TEST_F(InitialProbeTest, ZTriggerStartsOnlyWithHysteresisAndBevelToolsProbeFurtherIn)
{
    // Axis 2 selects the Z trigger, and axis 1, set again further down, the radial one. Blank-size
    // probing is off, so that one flagged point is left to check.
    job.cycle.SetInitialProbeTriggerAxis(2);
    job.cycle.SetProbeBlankSize(false);
    NJob::NShape outline = Bumped(20);
    for (double hysteresis : {0.0, 0.2}) {
        auto phase = Phase(&outline);
        phase->SetProbeHysteresis(hysteresis);
        phase->Calculate();
        const auto& path = *phase->GetToolPath();
        // With hysteresis: a start point at the probe position, then the
        // sequence; without: the sequence alone (the move to it is empty).
        ASSERT_EQ(path.size(), hysteresis > 0 ? 17u : 16u) << hysteresis;
        // Both paths begin right at the probe position, unlike the radial path, which begins 1 mm
        // inside it.
        EXPECT_EQ(path[0].GetX(), 20.0);
        EXPECT_EQ(Flagged(path).size(), 1u);
    }

    job.cycle.SetInitialProbeTriggerAxis(1);
    auto bevelled = Phase(&outline, &job.bevel);
    // The flag is set on the phase directly and has to be there before Calculate. The probe then
    // lies 1.5 mm further in, at 18.5 instead of 20.
    bevelled->mBevelLens = true;
    bevelled->Calculate();
    ExpectNear(FlaggedX(*bevelled->GetToolPath()), {20 - 1.5}, 1e-12);
}

TEST_F(InitialProbeTest, DecentrationBuildsThreePathsAHundredAndTwentyDegreesApart)
{
    job.cycle.SetProbeBlankSize(false);
    NJob::NShape outline = Bumped(20);
    auto phase = Phase(&outline);
    // Has to come before Calculate, which then builds three paths instead of one.
    phase->SetDecentration(true);
    phase->Calculate();
    const auto& paths = phase->GetDecentrationPaths();
    ASSERT_EQ(paths.size(), 3u);
    for (unsigned k = 0; k < 3; ++k) {
        const auto& path = *phase->GetToolPath(k);
        ASSERT_EQ(path.size(), 12u) << k;
        // The paths start at 30, 150 and 270 degrees: the ray of the largest radius and its two
        // turns by 120 degrees.
        EXPECT_TRUE(SameDirection(path[0].GetC(), Deg(30 + 120.0 * k))) << k;
        EXPECT_EQ(Flagged(path).size(), 1u);
        EXPECT_NEAR(FlaggedX(path)[0], 15, 1e-12); // the turned outline's radius there
        // 60 % of 50 mm/s over the 1 mm approach.
        EXPECT_NEAR(path[1].GetTime(), 1.0 / 30.0, 1e-12) << k;
        // The start point of each path is its first point, so a move to it leads straight into
        // that path.
        EXPECT_EQ(phase->GetDecentrationStartPoint(k).GetX(), path[0].GetX());
    }
    // The phase's own path and profile are path 0's; paths 1 and 2 have theirs.
    ASSERT_EQ(phase->GetToolPath()->size(), paths[0].size());
    EXPECT_EQ((*phase->GetToolPath())[0].GetC(), paths[0][0].GetC());
    // Calculate was called directly here, so the test sets the flag itself before it asks for the
    // profiles.
    phase->SetHasCalculated(true);
    ASSERT_NE(phase->GetPvtProfile(false), nullptr);
    for (unsigned i = 1; i <= 2; ++i) {
        NPvtProfile* c = phase->GetPvtProfile(i, false)->GetProfile('C');
        ASSERT_NE(c, nullptr);
        // The profile holds C in degrees and the path in radians, hence the factor. Comparing the
        // first and last points shows that each profile belongs to its own path and not to path 0.
        EXPECT_NEAR(c->GetPoint(0)->GetPosition(), paths[i][0].GetC() * 180 / kPi, 1e-9);
        EXPECT_NEAR(c->GetPoint(paths[i].size() - 1)->GetPosition(), paths[i].back().GetC() * 180 / kPi, 1e-9);
    }
    // The paths run one after another, so the phase ends where path 2 ends.
    EXPECT_NEAR(phase->GetFinalCPosition(), paths[2].back().GetC() * 180 / kPi, 1e-9);
    // 0 to 2 are the valid indices, so 3 is the first one refused. The profile getter reports it
    // under a different key from the other two.
    EXPECT_EQ(KeyOf([&] { phase->GetToolPath(3); }), "ERR_INVALID_INDEX");
    EXPECT_EQ(KeyOf([&] { phase->GetDecentrationStartPoint(3); }), "ERR_INVALID_INDEX");
    EXPECT_EQ(KeyOf([&] { phase->GetPvtProfile(3, false); }), "INVALID_INDEX");

    const auto lines = Lines(folder.ReadFile("temp/InitProbing/ProbeToolPath.csv"));
    ASSERT_EQ(lines.size(), 1 + 12 + 1 + 12 + 1 + 12u);
    EXPECT_EQ(lines[13], "");
    EXPECT_EQ(lines[26], "");
}

TEST_F(InitialProbeTest, HandOverAcrossThePlannerThreadUpdatesTheLens)
{
    job.cycle.SetProbeBlankSize(false);
    // Differs from the 5.3 that the probed front gives, so an update of the lens can be told from
    // a value left alone.
    job.lens.FrontCurve.BaseCurve.SetValue(3.0);
    NJob::NShape outline = Bumped(20);
    // A front of radius 100 gives 530 / 100 = 5.3 and a back of radius 200 gives 2.65, stored with
    // a minus sign. The Z offsets 1.0 and 5.5 make a thickness of 4.5. A back surface that is
    // absent ends in the same error as an inconsistent one.
    struct Case {
        const char* name;
        std::shared_ptr<NEdgeProfile::NLensCurveProbed> front, back;
        bool missing;
        bool stop;
        const char* error;
    } cases[] = {
        {"probed", Probed(100, 1.0), Probed(200, 5.5), false, false, ""},
        {"inconsistent front", Inconsistent(), Probed(200, 5.5), false, false, "ERR_INVALID_FRONT"},
        {"inconsistent back", Probed(100, 1.0), Inconsistent(), false, false, "ERR_INVALID_BACK"},
        {"no back surface", Probed(100, 1.0), nullptr, false, false, "ERR_INVALID_BACK"},
        {"missing lens", nullptr, nullptr, true, false, ""},
        {"stopped", nullptr, nullptr, false, true, ""},
    };
    for (const Case& c : cases) {
        // Set on the planner thread, read here.
        std::atomic<NInitialProbePhase*> initial{nullptr};
        // outline and initial are used from the planner thread by reference. They are declared
        // before the planner, so its destructor has ended that thread before they go.
        Planner planner(job, [&](Planner& p, NCyclePhase** link) {
            auto params = std::make_unique<NSpiralParameters>(NSpiralParameters::INITIAL_PROBING, p.Lens(), p.Eye(),
                                                              p.Profile(), &job.cylinder, p.Cycle(), nullptr, false);
            auto phase = std::make_unique<NInitialProbePhase>(params.release(), &outline, &job.cylinder, false);
            // Read before the move, after which the local unique_ptr no longer holds the phase.
            initial = phase.get();
            p.Add(std::move(phase), link);
        });
        planner.Start();
        // The result may be sent only when the phase is calculated and current. The pointer is
        // copied first, so the three conditions look at the same phase.
        ASSERT_TRUE(ArvexTest::WaitUntil([&] {
            NInitialProbePhase* phase = initial;
            return phase != nullptr && phase->HasBeenCalculated() && planner.GetCurrentPhase() == phase;
        })) << c.name;
        if (c.stop)
            planner.Stop();
        else
            planner.SetInitProbeData(c.front, c.back, c.missing, false, false, 0.5);
        // The planner must have come to rest before its lens, profile and exception are read from
        // this thread.
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return !planner.IsRunning(); }, 60000)) << c.name;

        EXPECT_EQ(planner.HasError(), *c.error != '\0') << c.name;
        if (*c.error != '\0') {
            EXPECT_EQ(ArvexTest::KeyOf(planner.GetException()), c.error) << c.name;
        }
        // Only good readings reach the lens. The later cases expect 3.0 again, which also relies
        // on the first planner's results staying out of job.lens.
        const bool applied = std::string(c.name) == "probed";
        EXPECT_NEAR(planner.Lens()->FrontCurve.BaseCurve.GetValue(), applied ? 5.3 : 3.0, 1e-6) << c.name;
        EXPECT_NEAR(planner.Lens()->Thickness.GetValue(), applied ? 4.5 : 4.0, 1e-6) << c.name;
        if (applied) {
            EXPECT_NEAR(planner.Lens()->FrontCurve.CrossCurve.GetValue(), 5.3, 1e-6);
            EXPECT_NEAR(planner.Lens()->BackCurve.BaseCurve.GetValue(), -2.65, 1e-6);
            EXPECT_NEAR(planner.Lens()->BackCurve.CrossCurve.GetValue(), -2.65, 1e-6);
            EXPECT_NEAR(planner.Profile()->GetFrontCurve(), 5.3, 1e-6);
        }
        // Only a missing lens shows in the status. Bad surfaces are reported through the planner's
        // exception instead, and a stop leaves both untouched.
        EXPECT_EQ(initial.load()->GetPhaseStatus(), c.missing ? NCyclePhase::STATUS_MISSING_LENS : 0) << c.name;
    }
    // The log is read once, after the last case: the completion and thickness lines come from the
    // hand-overs, the two error lines from the stop.
    const std::string log = TplLog();
    for (const char* line : {"Received probe cycle completed message.", "Using probed center thickness:  4.50",
                             "Release init probe semaphore because of stop/error.",
                             "End waiting for probe sema because error"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(InitialProbeTest, StatusesAndASecondInitialProbing)
{
    NJob::NShape outline = Bumped(20);
    NToolPath handOver(&job.lens, &job.eye, &job.cycle, nullptr, &job.options, 0.0, nullptr, nullptr, false);
    // Several flags are set at once to show which one wins: missing goes before too thin, and too
    // thin before too small.
    struct Case {
        bool missing, thin, small;
        int32_t status;
    } cases[] = {
        {true, true, false, NCyclePhase::STATUS_MISSING_LENS},
        {false, true, true, NCyclePhase::STATUS_LENS_TOO_THIN},
        {false, false, true, NCyclePhase::STATUS_LENS_TOO_SMALL},
    };
    for (const Case& c : cases) {
        auto phase = Phase(&outline);
        handOver.SetInitProbeData(nullptr, nullptr, c.missing, c.thin, c.small, 0.5);
        phase->TaskComplete(&handOver); // releases first: the wait passes
        WaitExpectingNoBlock(*phase);
        EXPECT_EQ(phase->GetPhaseStatus(), c.status);
    }
    // Right behind another initial probing there is nothing to do.
    auto first = Phase(&outline);
    auto second = Phase(&outline);
    // The link alone makes the second phase superfluous: the first has not run and has no result
    // yet.
    second->SetPreviousPhase(first.get());
    EXPECT_TRUE(first->NeedToExecute());
    EXPECT_FALSE(second->NeedToExecute());
    // No TaskComplete ever reaches this phase, so its wait must not need one.
    WaitExpectingNoBlock(*second);
}

TEST(ProbePhases, RefuseToBeBuiltWithoutTheirTool)
{
    Job job;
    NJob::NShape outline = Circle(20, 36);
    // The exception comes from the constructor, so no phase exists afterwards, and KeyOf gives the
    // key of the error it caught.
    EXPECT_EQ(KeyOf([&] {
                  NInitialProbePhase(job.Params(NSpiralParameters::INITIAL_PROBING).release(), &outline, nullptr,
                                     false);
              }),
              "ERR_NO_ROUGHING_TOOL");
    EXPECT_EQ(KeyOf([&] {
                  NRecutProbePhase(job.Params(NSpiralParameters::RECUT_PROBING).release(), &outline, nullptr);
              }),
              "ERR_NO_ROUGHING_TOOL");
    // The edge probing takes two tool pointers. The fixture above builds it with the first one
    // null, so it is the second, null here as well, that it cannot do without, and the error names
    // the finishing tool.
    EXPECT_EQ(KeyOf([&] {
                  NProbePhase(job.Params(NSpiralParameters::PROBING).release(), &outline, nullptr, nullptr, false,
                              false);
              }),
              "ERR_NO_FINISHING_TOOL");
}

} // namespace
