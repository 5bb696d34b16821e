// The recut safety check: two probes on the ray of the largest radius, 2 mm
// outside the outline and at 45 mm, its file, and the hand-over that passes
// (no lens there), fails with "ERR_PROBE_LENS_RECUT" (lens found) or ends on
// a stop.

#include "ProbeFixture.h"

#include "toolpath/phase/probe/NRecutProbePhase.h"

#include <future>

using namespace pathfixture;
using namespace probefixture;

namespace {

// A round outline of radius 20 with one point at `bump` mm at 100 degrees.
NJob::NShape RecutBumped(double bump)
{
    NJob::NShape shape("", nullptr);
    for (int i = 0; i < 36; ++i)
        shape.AddPoint(i == 10 ? bump : 20.0, NAngle(10.0 * i, NAngle::DEGREES), 0.0);
    return shape;
}

class RecutProbeTest : public testing::Test {
protected:
    RecutProbeTest() { job.cycle.SetProbeSpeed(3.0f); }

    std::unique_ptr<NRecutProbePhase> Phase(NJob::NShape* outline)
    {
        return std::make_unique<NRecutProbePhase>(job.Params(NSpiralParameters::RECUT_PROBING).release(), outline,
                                                  &job.cylinder);
    }

    // Runs WaitForTask and returns the key of what it raised ("" for nothing).
    static std::string Wait(NRecutProbePhase& phase)
    {
        auto done = std::async(std::launch::async, [&] { return KeyOf([&] { phase.WaitForTask(); }); });
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "WaitForTask blocked";
            phase.ImprovedTaskComplete(nullptr);
        }
        return done.get();
    }

    WorkingFolder folder;
    Job job;
};

TEST_F(RecutProbeTest, ProbesTwoMillimetresOutsideTheOutlineThenAtFortyFive)
{
    struct Case {
        double bump;
        std::vector<double> probes;
    } cases[] = {{30, {32, 45}}, {43, {45, 45}}, {44, {46, 45}}};
    for (const Case& c : cases) {
        NJob::NShape outline = RecutBumped(c.bump);
        auto phase = Phase(&outline);
        phase->Calculate();
        const auto& path = *phase->GetToolPath();
        ExpectNear(FlaggedX(path), c.probes, 1e-12, std::to_string(c.bump));
        EXPECT_NEAR(path[0].GetX(), c.probes[0] - 1, 1e-12);
        // The ray of the largest radius in the copy turned by pi, not turned back.
        for (const NToolPathPoint& p : path)
            EXPECT_NEAR(std::remainder(p.GetC() - Deg(280), 2 * kPi), 0.0, 1e-9) << c.bump;
        const auto lines = Lines(folder.ReadFile("temp/RecutProbing/ProbeToolPath.csv"));
        ASSERT_EQ(lines.size(), path.size() + 1);
        EXPECT_EQ(lines[0], "X,Y,Z,C");
        EXPECT_TRUE(phase->NeedToExecute());
    }
}

TEST_F(RecutProbeTest, TheHandOverPassesFailsOrStops)
{
    NToolPath handOver(&job.lens, &job.eye, &job.cycle, nullptr, &job.options, 0.0, nullptr, nullptr, false);
    NJob::NShape outline = RecutBumped(30);
    struct Case {
        const char* name;
        bool stop, missing;
        const char* error;
        int32_t status;
    } cases[] = {
        {"no lens there", false, true, "", 0},
        {"lens there", false, false, "ERR_PROBE_LENS_RECUT", NCyclePhase::STATUS_LENS_FOUND_DURING_RECUT},
        {"stopped", true, false, "", NCyclePhase::STATUS_LENS_FOUND_DURING_RECUT},
    };
    for (const Case& c : cases) {
        auto phase = Phase(&outline);
        if (c.stop) {
            phase->ImprovedTaskComplete(nullptr);
        } else {
            handOver.SetInitProbeData(nullptr, nullptr, c.missing, false, false, 0.5);
            phase->TaskComplete(&handOver);
        }
        EXPECT_EQ(Wait(*phase), c.error) << c.name;
        EXPECT_EQ(phase->GetPhaseStatus(), c.status) << c.name;
    }
    const std::string log = TplLog();
    for (const char* line : {"Done Waiting for probe cycle to complete.", "Recut Check Passed",
                             "Lens Probed during Recut Check", "Release recut probe semaphore because of stop/error."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

} // namespace
