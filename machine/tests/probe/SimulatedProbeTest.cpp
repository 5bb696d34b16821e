// The simulated probe: its commands (probing flag, point lists, edge
// search, power line), a reading that stays put, no drive work, and the
// outline a simulated probing pass builds through the readings.

#include "machine/tests/probe/ProbeTestSupport.h"

#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <algorithm>
#include <cmath>

using namespace ProbeTest;

namespace {

using SimulatedProbeTest = ProbeMachine;

// The revision can ask for the simulated probe by itself: "Sim" and "SimulationMode" get one with
// the simulation flag off, while "A" needs the flag on. "NONE" gets no probe even in simulation. A
// probe that is made reports the revision "Simulated", not the text it was asked for with.
TEST_F(SimulatedProbeTest, OnlyASimulatingRevisionGetsTheSimulatedProbe)
{
    for (auto [simulation, revision, made] : {std::tuple{true, "A", true}, {true, "NONE", false}, {false, "Sim", true},
                                              {false, "SimulationMode", true}, {false, "A", false}}) {
        SCOPED_TRACE(revision);
        // The unique_ptr owns what the factory returns, so each row's probe is gone before the
        // next row asks for one. Null is the expected answer for the refused rows, hence the check
        // before the probe is used.
        std::unique_ptr<NProbe_Simulated> probe(NProbe_Simulated::CreateIfRevMatch(
            simulation, revision, &mSimulator, mSystem.get(), Group(), mHardware->GetMotionSystem(), false));
        EXPECT_EQ(probe != nullptr, made);
        if (probe) {
            EXPECT_EQ(probe->GetRevision(), "Simulated");
            EXPECT_TRUE(probe->IsInSimulation());
        }
    }
}

TEST_F(SimulatedProbeTest, StartAndStopFlipTheProbingFlagAndClearThePointsWhenAsked)
{
    NProbe_Simulated& probe = Simulated();
    const auto& listed = probe.GetListOfCommands();
    EXPECT_EQ(listed, (std::vector<NPartCommand*>{probe.mCommandLinearTest})) << "the init command is not listed";
    EXPECT_EQ(probe.GetAllCommands().size(), 6u);
    EXPECT_TRUE(probe.mCommandStopProbing->ShouldBeExecutedWhenStopping());

    // The clearing round runs first and empties both lists, so the second round shows that a start
    // without the flag keeps the points it finds.
    for (bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        probe.mUpperProbeData.AddPoint(NAngle(), 20.0, 1.0, 0.0);
        probe.mLowerProbeData.AddPoint(NAngle(), 20.0, -1.0, 0.0);
        // The upper count stands for both lists below. That works because each round adds one
        // point to each, so the lists must also start the test equally long.
        const unsigned before = probe.mUpperProbeData.GetNbrPoints();
        probe.mClearPoints = clear;
        probe.mCommandStartProbing->Do(true);
        EXPECT_TRUE(probe.GetSimulatedProbing().GetValue());
        EXPECT_EQ(probe.mUpperProbeData.GetNbrPoints(), clear ? 0u : before);
        EXPECT_EQ(probe.mLowerProbeData.GetNbrPoints(), clear ? 0u : before);

        NMultiAxisPvtProfile profile;
        probe.SetPvtProfile(&profile);
        probe.mCommandStopProbing->Do(true);
        EXPECT_FALSE(probe.GetSimulatedProbing().GetValue());
        EXPECT_TRUE(probe.mFallOffWatch) << "left for the machine's stop handling";
    }

    // No drive records points here: the lists and the raw-data files stay as they are.
    const unsigned upper = probe.mUpperProbeData.GetNbrPoints();
    probe.RetrieveProbePointsFromBoards(false, false);
    probe.RetrieveInitialProbePoints(false, true);
    probe.SetBoardExpectedPoints({1, 2, 3});
    // The round without clearing left its point in the list, so this compares against a list with
    // content and would notice a retrieval that empties it.
    EXPECT_EQ(probe.mUpperProbeData.GetNbrPoints(), upper);
    // Both paths are relative to the working directory of the test run, so a file already lying
    // there would fail these checks.
    EXPECT_FALSE(std::filesystem::exists("temp/Upper_ProbeDataIU.csv"));
    EXPECT_FALSE(std::filesystem::exists("temp/Lower_ProbeDataIU.csv"));
}

TEST_F(SimulatedProbeTest, EdgeSearchesFindTheSimulatedEdgeAndNeedThePowerLine)
{
    NProbe_Simulated& probe = Simulated();
    EXPECT_FALSE(probe.IsFindEdgeResultPresent()) << "nothing measured yet";
    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_UPPER);
    probe.mCommandFindEdge->Do(true);
    EXPECT_TRUE(probe.IsFindEdgeResultPresent());
    // Exact comparison is meant here: the simulated search reports these constants without
    // computing or measuring anything.
    EXPECT_EQ(probe.mEdgeUpperProbeX.GetValue(), NProbe_Simulated::kSimulatedEdgeX);
    EXPECT_EQ(probe.mEdgeUpperProbeC.GetValue(), NProbe_Simulated::kSimulatedEdgeC);

    // Each search starts over: the result is the active tip's.
    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
    probe.mCommandInitialProbe->Do(true);
    // The lower search has put the upper tip's result back to 0, so a caller that needs both edges
    // must read the first before it starts the second search.
    EXPECT_EQ(probe.mEdgeUpperProbeX.GetValue(), 0.0);
    EXPECT_EQ(probe.mEdgeLowerProbeX.GetValue(), NProbe_Simulated::kSimulatedEdgeX);

    mPowerLine.SetValue(false);
    struct Case {
        NPartCommand* command;
        const char* doError;
    };
    // Each refusal is a chain of two keys: the command's own error outside and the shared cause,
    // MAIN_POWER_OFF, inside. The order of the keys is part of the check.
    const Case refused[] = {{probe.mCommandFindEdge, "ERR_UNABLE_TO_FIND_EDGE"},
                            {probe.mCommandStartProbing, "ERR_UNABLE_TO_START_PROBING"},
                            {probe.mCommandInitialProbe, "ERR_UNABLE_TO_INITIAL_PROBE"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.doError);
        EXPECT_EQ(KeyChain(ErrorOf([&] { c.command->Do(true); })),
                  (std::vector<std::string>{c.doError, "MAIN_POWER_OFF"}));
    }
    // A start refused for lack of power must not leave the probing flag set. The init command and
    // the linear test, run next, do not depend on the power line.
    EXPECT_FALSE(probe.GetSimulatedProbing().GetValue());
    EXPECT_NO_THROW(probe.GetInitCommand()->Do(true));
    EXPECT_NO_THROW(probe.mCommandLinearTest->Do(true));
    mPowerLine.SetValue(true);
}

TEST_F(SimulatedProbeTest, ASimulatedPassGivesASteadyReadingAndAClosedOutline)
{
    NProbe_Simulated& probe = Simulated();
    probe.mProbeRawValue.SetValue(-1.5);
    // Repeated updates must neither drift nor reset the value: after three of them the raw value
    // and the reading are both still -1.5.
    for (int i = 0; i < 3; ++i)
        probe.UpdateRawPosition(true, true, true);
    EXPECT_EQ(probe.mProbeRawValue.GetValue(), -1.5);
    EXPECT_EQ(probe.mProbeReading.GetValue(), -1.5);
    probe.SetHasBeenCalibrated(true);
    EXPECT_TRUE(probe.mHasBeenCalibrated.GetValue());

    // A pass of the lower tip round a lens of 25 mm radius, one reading every 10 degrees.
    mCOffset.SetDegrees(2.0);
    // The tip is chosen before probing starts, because the readings added below have to end up in
    // the lower list.
    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
    probe.mCommandStartProbing->Do(true);
    const NProbeCoordinateSystem& tip = probe.GetLowerTip().GetProbeCoordinateSystem();
    for (int step = 0; step < 36; ++step) {
        const double lensAngle = 10.0 * step;
        // The tip's own conversion turns a point on the lens into the machine's X and C.
        // AddProbeReading has to undo it, so the checks below expect the radius of 25 and the lens
        // angle back, whatever the C offset of 2 degrees does in between.
        const double x = tip.ConvertX(25.0, 0, 0, 0, lensAngle, 0, 0);
        const double c = tip.ConvertC(25.0, 0, 0, 0, lensAngle);
        // Dividing by 57.3 turns degrees into radians closely enough for a ripple. The readings
        // stay between -2.01 and -1.99, which the tolerance of 0.011 below covers. The last
        // argument is false for the first reading only.
        probe.AddProbeReading(x, -15.0, NAngle(c, NAngle::DEGREES), -2.0 + 0.01 * std::sin(lensAngle / 57.3),
                              step > 0);
    }
    probe.mCommandStopProbing->Do(true);

    ASSERT_EQ(probe.mLowerProbeData.GetNbrPoints(), 36u);
    // Every tenth degree of the lens once: the outline closes on itself.
    std::vector<int> seen(36, 0);
    for (const NEdgeProfile::NProbePoint* point : probe.mLowerProbeData.GetProbePoints()) {
        EXPECT_TRUE(point->IsValid());
        EXPECT_NEAR(point->GetRadius(), 25.0, 1e-9);
        EXPECT_NEAR(point->GetPosition(), -2.0, 0.011);
        // Counted in steps of 10 degrees, each angle must come out as a whole number. An offset
        // left in by the conversion, such as 2 degrees, would show here as 0.2.
        const double turns = point->GetAngle().GetDegrees() / 10.0;
        EXPECT_NEAR(turns, std::round(turns), 1e-6);
        // Angles may come back negative or past a full turn, and % keeps the sign in C++. Adding
        // 36 before the second % folds them into 0 to 35: -1 becomes 35, and 36 becomes 0.
        ++seen[static_cast<size_t>(((std::lround(turns) % 36) + 36) % 36)];
    }
    EXPECT_EQ(seen, std::vector<int>(36, 1));
}

} // namespace
