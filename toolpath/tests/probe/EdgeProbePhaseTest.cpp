// The edge probing: sector points every 11.25 degrees from the lead-in
// sectors before the largest radius to one turn past it, exactly 33 of them
// measuring; intermediate points at the ideal spacing; half speed for long
// narrow lenses; large outlines resampled; the reprobe 2 mm further in; and
// the statuses of the hand-over (reprobe, reprobe failure, invalid surfaces,
// simulation, stop).

#include "ProbeFixture.h"

#include "../PhaseFixture.h"
#include "edgeprofile/NLensProfile.h"
#include "toolpath/phase/probe/NProbePhase.h"

#include <atomic>
#include <future>
#include <regex>

using namespace pathfixture;
using namespace probefixture;

namespace {

// In radians, so it compares directly with GetC(). 32 of these steps close a turn, so 33 flagged
// points include the starting direction twice, once at each end.
constexpr double kStep = kPi / 16;

// r(a) = 25 + 2 cos(a), one point every 0.75 degrees: the largest radius at 0.
NJob::NShape Egg(int count = 480, double a = 25, double b = 2)
{
    NJob::NShape shape("", nullptr);
    for (int i = 0; i < count; ++i) {
        // The points stay evenly spread for any count, so a larger count changes only the density:
        // 800 points lie 0.45 degrees apart on the same curve.
        const double angle = 2 * kPi * i / count;
        shape.AddPoint(a + b * std::cos(angle), NAngle(angle, NAngle::RADIANS), 0.0);
    }
    return shape;
}

// A long, narrow outline: an ellipse of 60 x 20 mm.
NJob::NShape Long()
{
    NJob::NShape shape("", nullptr);
    // AddPoint is given x and y here, and i is the ellipse's parameter rather than the polar
    // angle: i = 45 gives (21.2, 7.1), which lies at about 18.4 degrees.
    for (int i = 0; i < 360; ++i)
        shape.AddPoint(30 * std::cos(Deg(i)), 10 * std::sin(Deg(i)), 0.0);
    return shape;
}

// Phases get pointers into job and to an outline the test owns, so both have to outlive them.
// Locals of a test body do, as long as the outline is declared before its phase.
class EdgeProbeTest : public testing::Test {
protected:
    EdgeProbeTest() { job.cycle.SetProbeSpeed(3.0f); } // 50 mm/s

    // Phases from one test share job.profile, so probe data taken over by one phase shows up there
    // for the next. A test that runs several cases has to clear it in between.
    std::unique_ptr<NProbePhase> Phase(NJob::NShape* outline, bool reprobe = false, bool simulation = false)
    {
        auto* params = new NSpiralParameters(NSpiralParameters::PROBING, &job.lens, &job.eye, job.profile.get(),
                                             &job.cylinder, &job.cycle, &job.settings, simulation);
        return std::make_unique<NProbePhase>(params, outline, nullptr, &job.cylinder, reprobe, false);
    }

    // The ideal spacing the phase reports while it calculates.
    static double IdealDistance(NProbePhase& phase)
    {
        // The spacing is read from the printed output, so Calculate has to run inside the capture.
        // Callers may use the tool path afterwards without calculating again. A missing line gives
        // -1, which fails the comparison with a positive spacing.
        testing::internal::CaptureStdout();
        phase.Calculate();
        const std::string out = testing::internal::GetCapturedStdout();
        std::smatch match;
        if (!std::regex_search(out, match, std::regex("Ideal Dist for Probe based upon feed is ([0-9.e+-]+)")))
            return -1;
        return std::stod(match[1]);
    }

    static void WaitExpectingNoBlock(NProbePhase& phase)
    {
        // The wait runs on its own thread so that a phase nobody released shows up as a failure
        // after 5 s instead of hanging the whole run.
        auto done = std::async(std::launch::async, [&] { phase.WaitForTask(); });
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "WaitForTask blocked";
            // Without this release a blocked wait would never return, and done.get() below would
            // hang in its turn.
            phase.ImprovedTaskComplete(nullptr);
        }
        // Joins the thread before the caller can destroy the phase, and rethrows here whatever
        // WaitForTask threw.
        done.get();
    }

    WorkingFolder folder;
    Job job;
};

TEST_F(EdgeProbeTest, SectorPointsFromTheLeadInToOneTurnPastTheLargestRadius)
{
    NJob::NShape outline = Egg();
    // With lead 3 the path begins 3 * 11.25 = 33.75 degrees before the largest radius, and its
    // last measurement lies 35 * 11.25 = 393.75 degrees after that start.
    for (int lead : {0, 1, 3}) {
        job.cycle.SetAvoidLensFlexNumPts(lead);
        auto phase = Phase(&outline);
        phase->Calculate();
        const auto& path = *phase->GetToolPath();
        const auto flagged = Flagged(path);
        ASSERT_EQ(flagged.size(), 33u) << lead;
        // Only without lead-in sectors is the first point of the path already a measurement;
        // otherwise the lead-in comes first, unflagged.
        EXPECT_EQ(path[0].GetMeasurePoint(), lead == 0) << lead;
        // The remainder drops whole turns, so a start at -33.75 and one at 326.25 degrees both
        // pass. The 1 degree tolerance is wider than the outline's 0.75 degree point spacing.
        EXPECT_NEAR(std::remainder(path[0].GetC() + lead * kStep, 2 * kPi), 0.0, Deg(1)) << lead;
        for (size_t j = 1; j < path.size(); ++j)
            EXPECT_GE(path[j].GetC(), path[j - 1].GetC()) << lead << " at " << j;
        // These differences are taken without a remainder: C has to run on past a full turn and
        // must not wrap to zero.
        for (size_t j = 1; j < flagged.size(); ++j)
            EXPECT_NEAR(path[flagged[j]].GetC() - path[flagged[j - 1]].GetC(), kStep, Deg(1)) << lead;
        // The measurements start at the largest radius and end there a turn later.
        EXPECT_NEAR(std::remainder(path[flagged[0]].GetC(), 2 * kPi), 0.0, Deg(1)) << lead;
        EXPECT_NEAR(path[flagged.back()].GetC() - path[0].GetC(), (lead + 32) * kStep, Deg(1.5)) << lead;
        ASSERT_NE(phase->mPvtProfile, nullptr);
    }
}

TEST_F(EdgeProbeTest, IntermediatePointsKeepTheIdealSpacingAndLongLensesGoAtHalfSpeed)
{
    // The distance is speed times time: 50 mm/s over 20 ms is 1 mm, and half the feed rate, 1.5,
    // gives 25 mm/s and 0.5 mm. For 30 ms the expected value is 50 / 33 = 1.515 mm rather than
    // 1.5, with 1000 / 30 cut to a whole 33 points a second.
    struct Case {
        const char* name;
        NJob::NShape outline;
        int timeBetweenPoints;
        double feedRate, distance;
    } cases[] = {
        {"round, 20 ms", Egg(), 20, 3.0, 50.0 / 50},
        {"round, 30 ms", Egg(), 30, 3.0, 50.0 / 33},
        {"long, 20 ms", Long(), 20, 1.5, 25.0 / 50},
    };
    for (Case& c : cases) {
        job.options.Rimless.TimeBtwPoints.SetValue(c.timeBetweenPoints);
        auto phase = Phase(&c.outline);
        // This call also runs Calculate, so it has to come before the feed rate and the tool path
        // are read.
        EXPECT_NEAR(IdealDistance(*phase), c.distance, 1e-4) << c.name;
        EXPECT_DOUBLE_EQ(phase->mFeedRate, c.feedRate) << c.name;
        const auto& path = *phase->GetToolPath();
        int intermediate = 0;
        for (size_t j = 1; j < path.size(); ++j)
            if (!path[j].GetMeasurePoint()) {
                ++intermediate;
                // Only a lower bound, measured to the point before, whether that one is flagged or
                // not. The factor leaves room for rounding alone.
                EXPECT_GE(path[j].GetDistanceTo(path[j - 1]), c.distance * (1 - 1e-9)) << c.name << " at " << j;
            }
        // The 33 measurements leave 32 gaps, so more than 32 intermediate points means that at
        // least one gap holds several.
        EXPECT_GT(intermediate, 32) << c.name;
    }
}

TEST_F(EdgeProbeTest, LargeOutlinesAreResampledAndTheReprobeRunsInsideWithoutFiles)
{
    // 600 is the largest count that is kept as it is. 800 lies above it and comes out as 400 rows.
    for (int count : {800, 600}) {
        NJob::NShape outline = Egg(count);
        auto phase = Phase(&outline);
        phase->Calculate();
        int rows = 0;
        // Counts the data rows only: the header starts with X and is skipped, as are empty lines.
        for (const std::string& line : Lines(folder.ReadFile("temp/ShapeToProbe.csv")))
            rows += !line.empty() && line[0] != 'X';
        EXPECT_EQ(rows, count > 600 ? 400 : count) << count;
    }
    // The loop above has left its files behind. They have to go before the reprobe runs, or the
    // checks that it writes none would find the old ones.
    std::filesystem::remove_all(folder.Path() / "temp");

    NJob::NShape outline = Egg();
    auto reprobe = Phase(&outline, true);
    reprobe->Calculate();
    EXPECT_FALSE(folder.Exists("temp/ShapeToProbe.csv"));
    EXPECT_FALSE(folder.Exists("temp/Probing/ProbeToolPath.csv"));
    // Calculated after the checks for absent files, because this first probing writes the path
    // file that is read further down.
    auto first = Phase(&outline);
    first->Calculate();
    const auto& a = *first->GetToolPath();
    const auto& b = *reprobe->GetToolPath();
    // Both first measurements lie at the largest radius, so their X values compare directly: about
    // 26.66 for the first probing and 24.66 for the reprobe.
    const size_t fa = Flagged(a)[0], fb = Flagged(b)[0];
    EXPECT_NEAR(a[fa].GetX() - b[fb].GetX(), 2.0, 0.02);
    EXPECT_NEAR(a[fa].GetX(), 27 - 0.34, 0.02); // rough take-off 0.16: 0.34 mm inside

    const auto lines = Lines(folder.ReadFile("temp/Probing/ProbeToolPath.csv"));
    ASSERT_EQ(lines.size(), a.size() + 1);
    EXPECT_EQ(lines[0], "X,Y,Z,C,Time,RecordedPoint");
    EXPECT_EQ(lines[fa + 1].substr(lines[fa + 1].size() - 4), "true");
    // The point after the first measurement is an intermediate one. Its last column stays empty,
    // so the row ends with the comma.
    EXPECT_EQ(lines[fa + 2].back(), ',');
}

TEST_F(EdgeProbeTest, HandOverStatusesDecideTheReprobe)
{
    // Status 12 asks for the reprobe, 13 says that the reprobe failed as well. The reprobe columns
    // count only where the first status is not 0, since otherwise the second phase gets no data.
    struct Case {
        const char* name;
        bool simulation;
        unsigned frontRing; // fewer than 8 ring points: no valid surface
        bool missing;
        unsigned reprobeRing;
        bool reprobeMissing;
        int32_t firstStatus, reprobeStatus;
        bool profileSet;
    } cases[] = {
        {"probed", false, 24, false, 24, false, 0, 0, true},
        {"missing lens, reprobe good", false, 24, true, 24, false, 12, 0, true},
        {"missing lens twice", false, 24, true, 24, true, 12, 13, false},
        {"invalid surfaces, then good", false, 7, false, 24, false, 12, 0, true},
        {"invalid surfaces twice", false, 7, false, 7, false, 12, 13, false},
        {"simulation ignores the flags", true, 24, true, 24, false, 0, 0, true},
    };
    // Never started: it only carries the probe data that TaskComplete takes over.
    NToolPath handOver(&job.lens, &job.eye, &job.cycle, nullptr, &job.options, 0.0, nullptr, nullptr, false);
    NJob::NShape outline = Egg();
    for (const Case& c : cases) {
        // The profile is shared by all cases. Without this reset, a case that expects no probe
        // data would still find those of the case before.
        job.profile->SetProbeData(nullptr, nullptr);
        phasefixture::TestPhase roughing(NCyclePhase::PHASE_ROUGHING);
        auto first = Phase(&outline, false, c.simulation);
        auto second = Phase(&outline, true, c.simulation);
        first->SetPreviousPhase(&roughing);
        // The second phase decides from the status of the phase before it whether it has to run,
        // so the link must be set before NeedToExecute is asked.
        second->SetPreviousPhase(first.get());
        EXPECT_TRUE(first->NeedToExecute()) << c.name;

        handOver.SetProbeData(BySector(100, 0, true, c.frontRing), BySector(200, 4, false), c.missing, false, false,
                              0.4);
        // Runs on this same thread before the wait, so the release must be remembered until
        // WaitForTask asks for it.
        first->TaskComplete(&handOver);
        WaitExpectingNoBlock(*first);
        EXPECT_EQ(first->mProbeTipRadius, 0.4);
        EXPECT_EQ(first->GetPhaseStatus(), c.firstStatus) << c.name;
        EXPECT_EQ(second->NeedToExecute(), c.firstStatus != 0) << c.name;
        if (second->NeedToExecute()) {
            handOver.SetProbeData(BySector(100, 0, true, c.reprobeRing), BySector(200, 4, false), c.reprobeMissing,
                                  false, false, 0.4);
            second->TaskComplete(&handOver);
        }
        // Also covers a reprobe that was not needed: it never got a TaskComplete, and its wait
        // still has to pass.
        WaitExpectingNoBlock(*second);
        EXPECT_EQ(second->GetPhaseStatus(), c.reprobeStatus) << c.name;
        EXPECT_EQ(job.profile->HasProbeData(), c.profileSet) << c.name;
    }
    const std::string log = TplLog();
    for (const char* line : {"Need to reprobe 2mm smaller.", "Reprobe failure.",
                             "Creating lens from probe data using probe tips radius = 0.400000mm"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(EdgeProbeTest, AStopEndsTheWaitWithoutTouchingTheProfile)
{
    NJob::NShape outline = Egg();
    auto phase = Phase(&outline);
    // A null result means a stop or an error: the phase is released with no data to take over, so
    // the status stays 0 and no reprobe is asked for.
    phase->ImprovedTaskComplete(nullptr);
    WaitExpectingNoBlock(*phase);
    EXPECT_FALSE(job.profile->HasProbeData());
    EXPECT_EQ(phase->GetPhaseStatus(), 0);
    const std::string log = TplLog();
    for (const char* line : {"Release probe semaphore because of stop/error.", "Done waiting for probe because of error."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(EdgeProbeTest, ThePlannerWaitsForTheReprobeOnlyAfterAFailedProbing)
{
    NJob::NShape outline = Egg();
    for (bool firstFails : {false, true}) {
        // Filled on the planner thread, read here.
        std::atomic<NProbePhase*> phases[2] = {nullptr, nullptr};
        // The builder uses phases and outline by reference from the planner thread. Both are
        // declared before the planner, whose destructor stops and waits, so they are still there
        // when that thread ends.
        Planner planner(job, [&](Planner& p, NCyclePhase** link) {
            for (bool reprobe : {false, true}) {
                auto* params = new NSpiralParameters(NSpiralParameters::PROBING, p.Lens(), p.Eye(), p.Profile(),
                                                     &job.cylinder, p.Cycle(), &job.settings, false);
                auto phase = std::make_unique<NProbePhase>(params, &outline, nullptr, &job.cylinder, reprobe, false);
                // Taken before the move below, which leaves the unique_ptr empty. The pointer is
                // good as long as the planner lives.
                phases[reprobe ? 1 : 0] = phase.get();
                p.Add(std::move(phase), link);
            }
        });
        // Data may be handed over only once the phase exists, has been calculated and is the
        // planner's current one; otherwise they could arrive for a phase that is not waiting yet.
        const auto waitingIn = [&](int index) {
            return ArvexTest::WaitUntil([&] {
                NProbePhase* phase = phases[index];
                return phase != nullptr && phase->HasBeenCalculated() && planner.GetCurrentPhase() == phase;
            }, 60000);
        };
        planner.Start();
        ASSERT_TRUE(waitingIn(0)) << firstFails;
        planner.SetProbeData(BySector(100, 0, true), BySector(200, 4, false), firstFails, false, false, 0.5);
        if (firstFails) {
            ASSERT_TRUE(waitingIn(1));
            EXPECT_FALSE(planner.Profile()->HasProbeData());
            EXPECT_TRUE(planner.IsRunning());
            // The same surfaces again, now without the missing flag, so only that flag separates
            // the failed probing from the good reprobe.
            planner.SetProbeData(BySector(100, 0, true), BySector(200, 4, false), false, false, false, 0.5);
        }
        // After a good first probing no second hand-over is made, so the planner can end only if
        // the reprobe phase lets it pass.
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return !planner.IsRunning(); }, 60000)) << firstFails;
        EXPECT_FALSE(planner.HasError());
        EXPECT_TRUE(planner.Profile()->HasProbeData()) << firstFails;
        EXPECT_EQ(phases[0].load()->GetPhaseStatus(), firstFails ? NCyclePhase::STATUS_REPROBE_SMALLER : 0);
        EXPECT_EQ(phases[1].load()->GetPhaseStatus(), 0);
    }
}

} // namespace
