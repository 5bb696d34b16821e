// The probe on the simulated drives: retrieval of the recorded points and
// the raw-data file, the arming of the drives for probing, the expected
// trigger positions, the fall-off stop, the edge searches and the updates.

#include "machine/tests/probe/ProbeTestSupport.h"

#include "drive/access/NTechnosoftClock.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

using namespace ProbeTest;

namespace {

constexpr uint16_t kRecorded = 0xFD00;

// One drive count of the X and Z axes in mm, and of the C axis in degrees
// (the shipped drive setups: 25.4 mm = -64000, 360 degrees = -10160).
constexpr double kMmPerCount = -25.4 / 64000.0;
constexpr double kDegPerCount = -360.0 / 10160.0;

class ProbeOnDrivesTest : public ProbeMachine {
protected:
    // The parts update thread: fast updates until the test ends.
    void StartFastUpdates(NProbe_RevA& probe, bool profileRunning)
    {
        mUpdating = true;
        mUpdater = std::thread([this, &probe, profileRunning] {
            mHardware->InitCommunication();
            while (mUpdating) {
                probe.FastUpdate(profileRunning);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~ProbeOnDrivesTest() override
    {
        mUpdating = false;
        if (mUpdater.joinable())
            mUpdater.join();
    }
    static std::vector<int> CallOrder(const std::string& label)
    {
        std::vector<int> drives;
        for (const NTmlSimulation::Call& call : Sim().GetCalls())
            if (call.mArgument == label && call.mFunction.find("CALL_Label") != std::string::npos)
                drives.push_back(call.mAxisId);
        return drives;
    }
    static std::string MachineLog()
    {
        NLog::GetInstance()->WriteAll();
        std::ifstream in(NLog::GetInstance()->GetLogFileName(NLog::LOG_MACHINE));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Counters and areas as a full pass leaves them: point k has X -1000k,
    // Z 2000 + k, C -254k (9k degrees) and probe value k - 40, in drive counts.
    static void RecordFullPass(int counterX, int counterZ, int counterC, int filled)
    {
        std::vector<int32_t> xs, zp, cs;
        for (int k = 0; k < filled; ++k) {
            xs.push_back(-1000 * k);
            zp.push_back(2000 + k);
            zp.push_back(-(40 - k));
            cs.push_back(-254 * k);
        }
        SetLongWords(kXDrive, kRecorded, xs);
        SetLongWords(kZDrive, kRecorded, zp);
        SetLongWords(kCDrive, kRecorded, cs);
        Sim().SetVariable(kXDrive, "vProbeCounter", counterX);
        Sim().SetVariable(kZDrive, "vProbeCounter", counterZ);
        Sim().SetVariable(kCDrive, "vProbeCounter", counterC);
    }

    std::atomic<bool> mUpdating{false};
    std::thread mUpdater;
};

using ProbeRetrievalTest = ProbeOnDrivesTest;
using ProbeArmingTest = ProbeOnDrivesTest;
using ProbeFallOffTest = ProbeOnDrivesTest;
using ProbeEdgeSearchTest = ProbeOnDrivesTest;

TEST_F(ProbeRetrievalTest, TheFewestRecordedPointsAreReadConvertedAndWritten)
{
    NProbe_RevA& probe = Drives();
    RecordFullPass(120, 118, 119, 120);
    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_UPPER);
    probe.RetrieveProbePointsFromBoards(false, true);

    // The flag names the tip, not the selected coordinate system.
    EXPECT_EQ(probe.mUpperProbeData.GetNbrPoints(), 0u);
    ASSERT_EQ(probe.mLowerProbeData.GetNbrPoints(), 118u);
    const std::string file = mFolder.ReadFile("temp/Lower_ProbeDataIU.csv");
    EXPECT_EQ(file.rfind("X,Z,C,P\n0,2000,0,-40,Lower\n-1000,2001,-254,-39,Lower\n", 0), 0u) << file;
    EXPECT_NE(file.find("\n-117000,2117,-29718,77,Lower\n"), std::string::npos) << "the 118th point";
    EXPECT_EQ(file.find("-118000"), std::string::npos) << "nothing past the fewest";
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 119);

    // Point 10: X -10000 counts, Z 2010, C -2540 counts (90 degrees), probe value -30 IU.
    const NEdgeProfile::NProbePoint& point = *probe.mLowerProbeData.GetPoint(10);
    const double u = 52.5 - (-10000 * kMmPerCount);
    const double radius = std::sqrt(u * u + 4.0);
    EXPECT_NEAR(point.GetRadius(), radius, 1e-9);
    const double lensAngle = std::asin(2.0 / radius) * 180.0 / 3.141592653589793 + (-2540 * kDegPerCount);
    EXPECT_NEAR(point.GetAngle().GetDegrees(), 180.0 - lensAngle, 1e-9);
    EXPECT_NEAR(point.GetPosition(), -30 / 2000.0 / 0.03937007874015748 + (-15.0 - 2010 * kMmPerCount), 1e-9);
    EXPECT_TRUE(point.IsValid()) << "below the lower deadband";
}

TEST_F(ProbeRetrievalTest, AppendingAddsPointsUnderTheOneHeader)
{
    NProbe_RevA& probe = Drives();
    RecordFullPass(2, 2, 2, 2);
    probe.RetrieveProbePointsFromBoards(false, false);
    probe.RetrieveProbePointsFromBoards(true, false);
    EXPECT_EQ(probe.mUpperProbeData.GetNbrPoints(), 4u);
    const std::string twice = "X,Z,C,P\n0,2000,0,-40,Upper\n-1000,2001,-254,-39,Upper\n"
                              "0,2000,0,-40,Upper\n-1000,2001,-254,-39,Upper\n";
    EXPECT_EQ(mFolder.ReadFile("temp/Upper_ProbeDataIU.csv"), twice);

    // A new pass starts the file anew.
    RecordFullPass(1, 1, 1, 1);
    probe.RetrieveProbePointsFromBoards(false, false);
    EXPECT_EQ(mFolder.ReadFile("temp/Upper_ProbeDataIU.csv"), "X,Z,C,P\n0,2000,0,-40,Upper\n");
    EXPECT_EQ(probe.mUpperProbeData.GetNbrPoints(), 5u) << "the list is the cycle's to empty";
}

TEST_F(ProbeRetrievalTest, CountsThatCannotBeTrustedAreRefusedOrBounded)
{
    NProbe_RevA& probe = Drives();
    // One drive that recorded nothing: no points, no file.
    RecordFullPass(5, 0, 5, 5);
    EXPECT_EQ(KeyOf(ErrorOf([&] { probe.RetrieveProbePointsFromBoards(false, true); })), "ERR_NO_PROBE_DATA");
    EXPECT_EQ(probe.mLowerProbeData.GetNbrPoints(), 0u);
    EXPECT_FALSE(std::filesystem::exists("temp/Lower_ProbeDataIU.csv"));
    // A negative 16-bit counter is no count either.
    RecordFullPass(5, 5, -3, 5);
    EXPECT_EQ(KeyOf(ErrorOf([&] { probe.RetrieveProbePointsFromBoards(false, true); })), "ERR_NO_PROBE_DATA");

    // More points than fit below the expected positions: the area past them is never read as points.
    RecordFullPass(300, 300, 300, 128);
    probe.RetrieveProbePointsFromBoards(false, true);
    EXPECT_EQ(probe.mLowerProbeData.GetNbrPoints(), 128u);

    Sim().SetVariable(kZDrive, "vProbeCounter", 0);
    EXPECT_EQ(KeyOf(ErrorOf([&] { probe.RetrieveInitialProbePoints(false, true); })), "ERR_NO_PROBE_DATA");
    Sim().SetVariable(kZDrive, "vProbeCounter", 1000);
    probe.mUpperProbeData.ClearPoints();
    probe.RetrieveInitialProbePoints(false, false);
    EXPECT_EQ(probe.mUpperProbeData.GetNbrPoints(), 85u);
}

TEST_F(ProbeRetrievalTest, InitialProbingPointsComeFromTheZDriveAtTheStandingCAngle)
{
    NProbe_RevA& probe = Drives();
    mAxes[2]->GetActualPosition().SetValue(90.0);
    SetLongWords(kZDrive, kRecorded, {-64000, 0, 79, -32000, -64000, -79});
    Sim().SetVariable(kZDrive, "vProbeCounter", 2);
    probe.RetrieveInitialProbePoints(false, true);
    EXPECT_EQ(mFolder.ReadFile("temp/Lower_ProbeDataIU.csv"),
              "X,Z,C,P\n-64000,0,-2540.000000,79,Lower\n-32000,-64000,-2540.000000,-79,Lower\n");
    ASSERT_EQ(probe.mLowerProbeData.GetNbrPoints(), 2u);
    // X 25.4 mm: 27.1 mm from the lower tip's line.
    EXPECT_NEAR(probe.mLowerProbeData.GetPoint(0)->GetRadius(), std::sqrt(27.1 * 27.1 + 4.0), 1e-9);
    EXPECT_NEAR(probe.mLowerProbeData.GetPoint(1)->GetPosition(), -1.0033 + (-15.0 - 25.4), 1e-4);
    EXPECT_FALSE(probe.mLowerProbeData.GetPoint(0)->IsValid()) << "a lower tip above its deadband";
    EXPECT_TRUE(probe.mLowerProbeData.GetPoint(1)->IsValid());
}

TEST_F(ProbeArmingTest, TheTriggerAxisDriveIsArmedLastAndGetsTheExpectedPositions)
{
    NProbe_RevA& probe = Drives();
    struct Case {
        NProbe::PROBE_TRIGGER_AXIS axis;
        uint8_t trigger;
        std::vector<int> order;
        uint16_t area;
    };
    const Case cases[] = {
        {NProbe::PROBE_TRIGGER_AXIS_C, kCDrive, {kXDrive, kZDrive, kCDrive}, 0xFE00},
        {NProbe::PROBE_TRIGGER_AXIS_X, kXDrive, {kZDrive, kCDrive, kXDrive}, 0xFE00},
        {NProbe::PROBE_TRIGGER_AXIS_Z, kZDrive, {kCDrive, kXDrive, kZDrive}, 0xFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.axis));
        Sim().ClearCalls();
        Sim().SetVariable(kZDrive, "vProbeData", 77);
        probe.SetTriggerAxis(c.axis);
        probe.mCommandStartProbing->ExecuteCommand();
        EXPECT_EQ(CallOrder("fctStartProbing"), c.order);
        for (uint8_t drive : {kXDrive, kZDrive, kCDrive})
            EXPECT_EQ(Sim().GetVariable(drive, "vTriggerAxis"), drive == c.trigger ? 1 : 0);
        EXPECT_EQ(Sim().GetVariable(kZDrive, "vProbeData"), 0);

        probe.SetBoardExpectedPoints({-1200, 70000, -5});
        EXPECT_EQ(Sim().GetVariable(c.trigger, "vExpectedCount"), 3);
        EXPECT_EQ(LongWord(c.trigger, c.area), -1200);
        EXPECT_EQ(LongWord(c.trigger, c.area + 2), 70000);
        EXPECT_EQ(LongWord(c.trigger, c.area + 4), -5);
        Sim().SetVariable(c.trigger, "vExpectedCount", 0);
    }
    // Another trigger axis arms no drive and writes no positions.
    Sim().ClearCalls();
    probe.SetTriggerAxis(static_cast<NProbe::PROBE_TRIGGER_AXIS>(3));
    probe.mCommandStartProbing->ExecuteCommand();
    probe.SetBoardExpectedPoints({5});
    EXPECT_TRUE(CallOrder("fctStartProbing").empty());
    for (uint8_t drive : {kXDrive, kZDrive, kCDrive})
        EXPECT_EQ(Sim().GetVariable(drive, "vExpectedCount"), 0);
    probe.mEnableProbeVarPolls.SetValue(true);
    Sim().SetVariable(kCDrive, "vProbingState", 2);
    probe.FastUpdate(false);
    EXPECT_FALSE(probe.GetProbingFlag().GetValue());

    // More positions than the area holds would wrap round to the start of the drive's memory.
    probe.SetTriggerAxis(NProbe::PROBE_TRIGGER_AXIS_Z);
    probe.SetBoardExpectedPoints(std::vector<long>(300, 9));
    EXPECT_EQ(Sim().GetVariable(kZDrive, "vExpectedCount"), 128);
    EXPECT_EQ(LongWord(kZDrive, 0x0000), 0);
}

TEST_F(ProbeArmingTest, StartAndStopProbingFollowTheDrivesProbingState)
{
    NProbe_RevA& probe = Drives();
    probe.mLowerProbeData.AddPoint(NAngle(), 20.0, 1.0, 0.0);
    probe.mEnableProbeVarPolls.SetValue(true);
    StartFastUpdates(probe, false);

    auto started = std::async(std::launch::async, [&] {
        mHardware->InitCommunication();
        probe.mCommandStartProbing->Do(true);
    });
    ASSERT_TRUE(ArvexTest::WaitUntil([] { return CallOrder("fctStartProbing").size() == 3; }));
    Sim().SetVariable(kCDrive, "vProbingState", 2);
    EXPECT_NO_THROW(started.get());
    EXPECT_TRUE(probe.GetProbingFlag().GetValue());
    EXPECT_EQ(probe.mLowerProbeData.GetNbrPoints(), 0u) << "the clear-points flag was set";

    probe.mFallOffWatch = true;
    auto stopped = std::async(std::launch::async, [&] {
        mHardware->InitCommunication();
        probe.mCommandStopProbing->Do(true);
    });
    ASSERT_TRUE(ArvexTest::WaitUntil([] { return CallOrder("fctStopProbing").size() == 3; }));
    EXPECT_EQ(CallOrder("fctStopProbing"), (std::vector<int>{kXDrive, kZDrive, kCDrive}));
    EXPECT_FALSE(probe.mFallOffWatch);
    Sim().SetVariable(kCDrive, "vProbingState", 1);
    EXPECT_NO_THROW(stopped.get());
    EXPECT_FALSE(probe.GetProbingFlag().GetValue());

    // The init command ends any recording; with the power line off the commands refuse.
    mPowerLine.SetValue(false);
    EXPECT_EQ(KeyChain(ErrorOf([&] { probe.mCommandFindEdge->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_FIND_EDGE", "MAIN_POWER_OFF"}));
    mPowerLine.SetValue(true);
}

TEST_F(ProbeFallOffTest, ATipLeavingTheLensStopsTheProfileOnce)
{
    NProbe_RevA& probe = Drives();
    mHardware->StartMotionProfileThread();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return Runner()->IsReady(); }));
    // The motion system keeps the profile it was given, and its worker may
    // still look at it while the machine is taken down: the profile lives as
    // long as the fixture.
    NMultiAxisPvtProfile& profile = mProfile;
    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
    probe.SetPvtProfile(&profile);

    // On the lens: the lower tip reads below its deadband.
    Sim().SetVariable(kZDrive, "APOS2", -100);
    probe.FastUpdate(true);
    EXPECT_NEAR(probe.mProbeRawValue.GetValue(), -1.27, 1e-9);
    EXPECT_FALSE(probe.HasError());
    // Without a running profile the probe value is not read here.
    Sim().SetVariable(kZDrive, "APOS2", 1);
    probe.FastUpdate(false);
    EXPECT_FALSE(probe.HasError());

    // 1 IU = 0.0127 mm above a deadband of 0: off the lens.
    probe.FastUpdate(true);
    ASSERT_TRUE(probe.HasError());
    EXPECT_EQ(KeyOf(probe.GetError()), "ERR_EVENT_KICK_OFF");
    EXPECT_FALSE(probe.mFallOffWatch);
    EXPECT_NE(MachineLog().find("Probe falloff detected, stopping pvt profile reading 0.012700 thresh 0.000000"),
              std::string::npos);

    // A second crossing before the next profile does nothing.
    probe.ClearError();
    Sim().SetVariable(kZDrive, "APOS2", -100);
    probe.FastUpdate(true);
    Sim().SetVariable(kZDrive, "APOS2", 100);
    probe.FastUpdate(true);
    EXPECT_FALSE(probe.HasError());

    // The upper tip is on the lens above its deadband; disarmed after stop probing.
    probe.GetUpperTip().GetProbeCoordinateSystem().mDeadband.SetValue(0.5);
    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_UPPER);
    probe.SetPvtProfile(&profile);
    Sim().SetVariable(kZDrive, "APOS2", 40); // 0.508 mm
    probe.FastUpdate(true);
    EXPECT_FALSE(probe.HasError());
    probe.mCommandStopProbing->ExecuteCommand();
    Sim().SetVariable(kZDrive, "APOS2", 38); // 0.4826 mm
    probe.FastUpdate(true);
    EXPECT_FALSE(probe.HasError());
    probe.SetPvtProfile(&profile);
    probe.FastUpdate(true);
    ASSERT_TRUE(probe.HasError());
    EXPECT_EQ(KeyOf(probe.GetError()), "ERR_EVENT_KICK_OFF");
    probe.ClearError();
}

TEST_F(ProbeEdgeSearchTest, AnEdgeIsTakenOnlyFromTheSearchThatAskedForIt)
{
    auto clock = std::make_shared<NManualTechnosoftClock>();
    NScopedTechnosoftClock scoped(clock);
    NProbe_RevA& probe = Drives();
    // What an earlier search left in the drive is no result of this one.
    Sim().SetVariable(kZDrive, "vEdgeRange", 0);
    Sim().SetVariable(kZDrive, "vEdgeX", -64000);
    probe.SlowUpdate(false);
    EXPECT_FALSE(probe.IsFindEdgeResultPresent());

    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_UPPER);
    probe.mCommandFindEdge->ExecuteCommand();
    EXPECT_EQ(Sim().GetVariable(kZDrive, "vEdgeRange"), 10) << "0.127 mm";
    EXPECT_EQ(Sim().GetCalledFunctions(kZDrive), (std::vector<std::string>{"fctFindEdge"}));
    EXPECT_EQ(clock->GetPauses(), (std::vector<unsigned long>{500}));
    probe.SlowUpdate(false);
    probe.mCommandFindEdge->Update();
    EXPECT_FALSE(probe.mCommandFindEdge->IsDone()) << "the drive still searches";
    EXPECT_EQ(KeyOf(ErrorOf([&] { probe.mCommandFindEdge->CheckIsDone(); })), "NO_EDGE_DETECTED");

    Sim().SetVariable(kZDrive, "vEdgeX", -32000);
    Sim().SetVariable(kZDrive, "vEdgeC", -2540);
    Sim().SetVariable(kZDrive, "vEdgeP", 79);
    Sim().SetVariable(kZDrive, "vEdgeRange", 0);
    probe.SlowUpdate(false);
    EXPECT_TRUE(probe.mCommandFindEdge->IsDone());
    EXPECT_NEAR(probe.mEdgeUpperProbeX.GetValue(), 12.7, 1e-9);
    EXPECT_NEAR(probe.mEdgeUpperProbeC.GetValue(), 90.0, 1e-9);
    EXPECT_NEAR(probe.mEdgeUpperProbeValue.GetValue(), 1.0033, 1e-4);
    EXPECT_EQ(probe.mEdgeLowerProbeX.GetValue(), 0.0);

    // The initial probing triggers half a millimetre beyond the active tip's deadband.
    for (auto [system, iu] : {std::pair{NProbe::PROBE_COORD_SYSTEM_LOWER, -39L}, {NProbe::PROBE_COORD_SYSTEM_UPPER, 39L}}) {
        probe.SetCoordinateSystem(system);
        probe.mCommandInitialProbe->ExecuteCommand();
        EXPECT_FALSE(probe.IsFindEdgeResultPresent());
        EXPECT_EQ(Sim().GetVariable(kZDrive, "vEdgeRange"), iu);
    }
    EXPECT_EQ(Sim().GetCalledFunctions(kZDrive).back(), "fctInitialProbe");
}

TEST_F(ProbeOnDrivesTest, SlowUpdatesReadTheProbeAndItsCalibration)
{
    NProbe_RevA& probe = Drives();
    probe.mUpperProbeReadingOffset.SetValue(1.0);
    Sim().SetVariable(kZDrive, "APOS2", 200);
    EXPECT_TRUE(probe.SlowUpdate(false));
    EXPECT_NEAR(probe.mProbeRawValue.GetValue(), 2.54, 1e-9);
    EXPECT_NEAR(probe.mUpperProbeReading.GetValue(), 3.54, 1e-9);

    // Changes are logged only above 0.1 mm and only while no profile runs.
    NLog::GetInstance()->WriteAll();
    NLog::ClearLog(NLog::LOG_MACHINE);
    Sim().SetVariable(kZDrive, "APOS2", 205); // 0.0635 mm more
    probe.SlowUpdate(false);
    Sim().SetVariable(kZDrive, "APOS2", 300);
    probe.SlowUpdate(true);
    EXPECT_EQ(MachineLog().find("Probe Value changed"), std::string::npos);
    Sim().SetVariable(kZDrive, "APOS2", 0);
    probe.SlowUpdate(false);
    EXPECT_NE(MachineLog().find("Probe Value changed from 3.810000 to 0.000000"), std::string::npos);

    // The calibrated flag goes to the drive.
    probe.SetHasBeenCalibrated(true);
    EXPECT_TRUE(probe.mHasBeenCalibrated.GetValue());
    EXPECT_EQ(Sim().GetVariable(kZDrive, "vHomedProbe"), 1);
    probe.SetTargetProbeAndDeadband(-315, 12);
    EXPECT_EQ(Sim().GetVariable(kZDrive, "vTargetProbeIU"), -315);
    EXPECT_EQ(Sim().GetVariable(kZDrive, "vDeadbandIU"), 12);

    // A drive that cannot be read does not stop the update.
    Sim().FailCall("TS_GetIntVariable", -1, "Simulated failure", kZDrive);
    testing::internal::CaptureStdout();
    Sim().SetVariable(kZDrive, "APOS2", 79);
    EXPECT_TRUE(probe.SlowUpdate(false));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to read probe cal status from board \n"),
              std::string::npos);
    EXPECT_NEAR(probe.mProbeRawValue.GetValue(), 1.0033, 1e-4);
    Sim().ClearFailures();
}

TEST_F(ProbeOnDrivesTest, OnlyARealMachineOfRevisionAGetsTheDriveProbe)
{
    NTechnosoftMotionSystem* drives = mHardware->GetMotionSystem();
    for (auto [simulation, revision, made] : {std::tuple{false, "A", true}, {true, "A", false}, {false, "B", false},
                                              {false, "NONE", false}, {false, "Sim", false}}) {
        SCOPED_TRACE(revision);
        std::unique_ptr<NProbe_RevA> probe(
            NProbe_RevA::CreateIfRevMatch(simulation, revision, mSystem.get(), Group(), drives, false));
        EXPECT_EQ(probe != nullptr, made);
        if (probe) {
            EXPECT_EQ(probe->GetRevision(), "RevA");
            EXPECT_EQ(probe->GetInitCommand()->GetParentPartName(), "NProbe_RevA");
            const auto& listed = probe->GetListOfCommands();
            EXPECT_EQ(listed.size(), 2u) << "init and linear test";
            EXPECT_TRUE(probe->mCommandStopProbing->ShouldBeExecutedWhenStopping());
        }
    }
}

} // namespace
