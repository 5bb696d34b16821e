// The motion system and the multi-axis parts: synchronised moves, speed
// profiles and targets through a coordinate system, the XZC axes' fixed
// positions, the coordinate-system and spindle selectors, and the profile
// commands on a simulated machine and on the simulated drives (time-outs,
// refusals, worker failures and a stop from elsewhere as command errors).

#include "drive/board/NTechnosoftMotionSystem.h"
#include "sim/drives/NTmlSimulation.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "machine/axis/NAxisPart_RevA.h"
#include "machine/axis/NAxisPart_Simulated.h"
#include "machine/axis/NSpindleSelector.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/part/NSimulator.h"
#include "machine/tests/MachineTestSupport.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"
#include "nutils/testing/ErrorKeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using Worker = NTechnosoftMultiAxisMotionProfile;

using ArvexTest::ErrorOf;
using ArvexTest::KeyChain;
using ArvexTest::KeyOf;

// Makes a profile with the same number of points for X, Z and C, each point 0.01 further than the
// last. Times in xTimes replace timeMs for the first points of X alone: Ramp(3, 12, {12, 12, 20})
// lasts 44 ms on X and 36 ms on the others. The motion system is handed a plain pointer to the
// result, so the caller keeps it alive while it is in use.
std::unique_ptr<NMultiAxisPvtProfile> Ramp(size_t points, int timeMs, std::vector<int> xTimes = {})
{
    auto profile = std::make_unique<NMultiAxisPvtProfile>();
    // A std::string, because looping over the literal itself would also visit its terminating zero
    // and add a fourth axis.
    for (char axis : std::string("XZC")) {
        auto* list = new NPvtProfile(static_cast<uint8_t>(axis));
        for (size_t i = 0; i < points; ++i) {
            const int time = axis == 'X' && i < xTimes.size() ? xTimes[i] : timeMs;
            list->AddPVT(new NPvt(static_cast<double>(i) * 0.01, 0.0, time, 0.0, 0.0));
        }
        profile->AddAxisPvtProfile(list);
    }
    return profile;
}

// A coordinate system that shifts each axis, so that a conversion shows.
class ShiftedSystem : public NCoordinateSystem {
public:
    double ConvertX(double x, double, double, double, double, double, double) const override { return x + 1.0; }
    // Z depends on C, and C below depends on X, so a test also notices when a coordinate is passed
    // in the wrong place.
    double ConvertZ(double, double, double z, double, double c, double, double) const override { return z + c / 100.0; }
    double ConvertC(double x, double, double, double, double c) const override { return c + x; }
};

// The smallest concrete multi-axis part: it supplies its own shifted coordinate system and hands
// profiles on together with it, so the base class can be tested without the fixed positions of
// NXzcAxes.
class TestMultiAxis : public NMultiAxisMotion {
public:
    TestMultiAxis(NMotionSystem* system, NTechnosoftGroup* group)
        : NMultiAxisMotion("TEST", NUtils::NWStringID(NXzcAxes_Language().GetClassID(), "TITLE"), "A", group, system,
                           false)
    {
    }
    NCoordinateSystem* GetCoordinateSystem() override { return &mSystem; }
    void SetPvtProfile(NMultiAxisPvtProfile* profile) override
    {
        mMotionSystem->SetPvtProfile(profile, &mSystem, "XYZABCD");
    }
    ShiftedSystem mSystem;
};

using MachineTestSupport::SimulatedMachine;

// A simulated machine: the hardware interface in simulation, three simulated
// axes and the motion system.
class SimulatedMotionTest : public testing::Test {
protected:
    // mFolder is a member and so exists before this body runs; the relative folders and the setup
    // path below land in it. Simulation mode is switched on before the axes and the motion system
    // are made.
    SimulatedMotionTest()
    {
        NTmlSimulation::Instance().Reset();
        std::filesystem::create_directories("setup");
        std::filesystem::create_directories("temp");
        NSetupSystem::SetPath("./setup/");
        mHardware = std::make_unique<NMachineHardwareInterface>();
        mHardware->SetSimulationMode(true);
        // Axis X sits on board Y and axis Z on board X. The order of this list fixes the indexes
        // that the accessors and the motion system's constructor rely on: X, Z, C.
        for (auto [id, board] : {std::pair<unsigned char, const char*>{'X', "Y"}, {'Z', "X"}, {'C', "C"}})
            mAxes.emplace_back(
                NAxisPart_Simulated::CreateIfRevMatch(true, "A", mHardware->GetBoard(board), &mSimulator, id));
        mSystem = std::make_unique<NMotionSystem>(Group(), Runner(), mAxes[0].get(), mAxes[1].get(), mAxes[2].get(),
                                                  false);
    }
    ~SimulatedMotionTest() override
    {
        // As the machine does: no simulated change may reach a part that goes.
        mSimulator.Stop();
        // The motion system holds plain pointers to the axes, and the axes were given boards of
        // the hardware interface, so the three are taken down in this order.
        mSystem.reset();
        mAxes.clear();
        mHardware.reset();
        NTmlSimulation::Instance().Reset();
    }
    // The group lists the boards in the order of the axes X, Z and C.
    NTechnosoftGroup* Group() { return mHardware->GetMotionSystem()->GetGroup("YXC"); }
    Worker* Runner() { return mHardware->GetMotionSystem()->GetMultiAxisMotionProfile(); }
    NAxisPart& X() { return *mAxes[0]; }
    NAxisPart& Z() { return *mAxes[1]; }
    NAxisPart& C() { return *mAxes[2]; }
    // An initialisation is refused while the worker is not ready, so this waits for it. A failed
    // assertion here leaves only this helper, not the test that called it.
    void StartWorker()
    {
        mHardware->StartMotionProfileThread();
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return Runner()->IsReady(); }));
    }

    WorkingFolder mFolder;
    // Declared ahead of mSimulator, which is given its address.
    SimulatedMachine mMachine;
    NSimulator mSimulator{&mMachine};
    std::unique_ptr<NMachineHardwareInterface> mHardware;
    std::vector<std::unique_ptr<NAxisPart_Simulated>> mAxes;
    std::unique_ptr<NMotionSystem> mSystem;
};

TEST_F(SimulatedMotionTest, ASimulatedMachineRunsProfilesInSimulationMode)
{
    EXPECT_EQ(mSystem->GetUID(), "NMotionSystem");
    EXPECT_EQ(mSystem->GetEnglishName(), "XZC Axes");
    EXPECT_EQ(mSystem->GetRevision(), "Sim");
    // The part offers no commands in its public list, yet owns four: the synchronised move and the
    // profile's init, start and stop.
    EXPECT_TRUE(mSystem->GetListOfCommands().empty());
    EXPECT_EQ(mSystem->GetAllCommands().size(), 4u);
    EXPECT_TRUE(mSystem->mStopProfileCommand->ShouldBeExecutedWhenStopping());

    // Refusals before a profile and before the worker runs.
    EXPECT_EQ(KeyChain(ErrorOf([&] { mSystem->mInitProfileCommand->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_INIT_MOTION_PROFILE", "ERR_NO_PROFILE"}));
    auto profile = Ramp(30, 12, {12, 12, 20});
    ShiftedSystem system;
    mSystem->SetPvtProfile(profile.get(), &system, "XYZABCD");
    // There is a profile now, so the refusal moves on to the next condition: the worker thread has
    // not been started.
    EXPECT_EQ(KeyChain(ErrorOf([&] { mSystem->mInitProfileCommand->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_INIT_MOTION_PROFILE", "ERR_NOT_READY"}));

    StartWorker();
    mSystem->GetPvt() = true;
    // Set on the axis part; the initialisation has to carry it into the coordinate system, which
    // is checked below.
    C().GetBacklashCompensation() = 0.25;
    mSystem->mInitProfileCommand->Do(true);
    EXPECT_TRUE(Runner()->IsInitDone());
    EXPECT_EQ(Runner()->GetMode(), Worker::PROFILE_MODE_SIMULATED) << "whatever PVT says";
    EXPECT_EQ(Runner()->GetLastProfileId(), NMotionSystem::CurrentPvtProfileId().GetValue());
    EXPECT_EQ(system.GetCAxisBacklash(), 0.25);
    EXPECT_EQ(Runner()->GetLimits().mMinTimePerPoint, 10.0);
    EXPECT_EQ(Runner()->GetNumberOfSenders(), 3u);

    // A second profile is refused while the first waits for its start.
    auto other = Ramp(10, 12);
    const int first = NMotionSystem::CurrentPvtProfileId().GetValue();
    // Handing over a profile gives it a new id at once, even though the worker still holds the
    // first one.
    mSystem->SetPvtProfile(other.get(), &system, "XYZABCD");
    EXPECT_NE(NMotionSystem::CurrentPvtProfileId().GetValue(), first);
    // The worker has finished an initialisation, but for the other id, so the command must raise
    // an error and not report itself done.
    EXPECT_EQ(KeyOf(ErrorOf([&] { mSystem->mInitProfileCommand->CheckIsDone(); })), "ERR_DIFF_PROFILE_RUNNING");
    EXPECT_EQ(KeyChain(ErrorOf([&] { mSystem->mInitProfileCommand->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_INIT_MOTION_PROFILE", "ERR_NOT_READY"}));
    // Stopping drops the loaded profile and brings the worker back to ready, after which the
    // second profile is accepted.
    mSystem->mStopProfileCommand->Do(true);
    EXPECT_TRUE(Runner()->IsReady());

    mSystem->mInitProfileCommand->Do(true);
    mSystem->mStartProfileCommand->Do(true);
    EXPECT_EQ(Runner()->GetEndStatus(), Worker::END_DONE);
    // Done already while the worker cleans up after the run.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return Runner()->IsReady(); }));
    EXPECT_FALSE(mSystem->HasError());
    // Ready and nothing loaded: the stop has nothing to do (its flag follows
    // the worker's change once the worker has told it).
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return mSystem->mStopProfileCommand->IsDone(); }));
}

TEST_F(SimulatedMotionTest, TheCrossedSpeedSettingsLimitTheirOwnAxes)
{
    // "MaxXVel" is the machine's bevel axis, the program's Z; "MaxYVel" its
    // size axis, the program's X. Three different values: a swap shows.
    mSystem->GetMaxXVel().SetValue(12.0);
    mSystem->GetMaxYVel().SetValue(27.0);
    mSystem->GetMaxCVel().SetValue(60.0);
    // Reads the limits straight from the settings first, without a worker, so a swap here can be
    // told apart from one on the way to the runner.
    const MotionProfileLimits limits = mSystem->GetLimits();
    EXPECT_EQ(limits.mMaxZSpeed, 12.0);
    EXPECT_EQ(limits.mMaxXSpeed, 27.0);
    EXPECT_EQ(limits.mMaxCSpeed, 60.0);

    // And so they reach the profile runner with the next profile.
    StartWorker();
    auto profile = Ramp(30, 12, {12, 12, 20});
    ShiftedSystem system;
    mSystem->SetPvtProfile(profile.get(), &system, "XYZABCD");
    mSystem->mInitProfileCommand->Do(true);
    EXPECT_EQ(Runner()->GetLimits().mMaxZSpeed, 12.0);
    EXPECT_EQ(Runner()->GetLimits().mMaxXSpeed, 27.0);
    EXPECT_EQ(Runner()->GetLimits().mMaxCSpeed, 60.0);
    // Frees the worker from the profile and the coordinate system, which are locals and go before
    // the fixture does.
    mSystem->mStopProfileCommand->Do(true);
}

TEST_F(SimulatedMotionTest, AStoppedProfileIsNoErrorOfThePartAndNothingOfItOutlivesTheClear)
{
    StartWorker();
    auto profile = Ramp(30, 12, {12, 12, 20});
    ShiftedSystem system;
    mSystem->SetPvtProfile(profile.get(), &system, "XYZABCD");
    mSystem->mInitProfileCommand->Do(true);
    ASSERT_TRUE(Runner()->IsInitDone());

    // The machine's stop ends the profile before its start.
    mSystem->Stop(nullptr);
    // The stop is over only when the worker is ready again; the checks below and the next
    // initialisation depend on that.
    ASSERT_TRUE(Runner()->IsReady());
    EXPECT_EQ(Runner()->GetEndStatus(), Worker::END_STOPPED);
    EXPECT_FALSE(mSystem->HasError());

    // The operator's reset clears the stop: the stopped profile comes back
    // as no error, and the next profile runs.
    mSystem->ClearStopRequest();
    EXPECT_FALSE(mSystem->HasError()) << mSystem->GetError().ToString();
    auto next = Ramp(10, 12);
    mSystem->SetPvtProfile(next.get(), &system, "XYZABCD");
    // Accepted only if the cleared stop request left nothing behind, neither in the part nor in
    // the worker.
    mSystem->mInitProfileCommand->Do(true);
    mSystem->mStartProfileCommand->Do(true);
    EXPECT_EQ(Runner()->GetEndStatus(), Worker::END_DONE);
    EXPECT_FALSE(mSystem->HasError());
}

TEST_F(SimulatedMotionTest, ExpectedDurationSetsTheStartTimeout)
{
    auto profile = Ramp(3, 12, {12, 12, 20});
    mSystem->SetPvtProfile(profile.get(), nullptr, "XYZABCD");
    // X takes 12 + 12 + 20 = 44 ms and the other two 36 ms each; the longer time is the one that
    // counts.
    EXPECT_EQ(mSystem->GetExpectedPVTDuration(), 44u);
    // The start command allows the expected duration plus 10 s, while init and stop keep a fixed 5
    // s whatever the profile's length.
    EXPECT_EQ(mSystem->mStartProfileCommand->GetTimeoutValueMS(), 10044u);
    mSystem->UpdateExpectedPVTDuration(60000);
    EXPECT_EQ(mSystem->mStartProfileCommand->GetTimeoutValueMS(), 70000u);
    EXPECT_EQ(mSystem->mInitProfileCommand->GetTimeoutValueMS(), 5000u);
    EXPECT_EQ(mSystem->mStopProfileCommand->GetTimeoutValueMS(), 5000u);
    EXPECT_EQ(KeyChain(ErrorOf([&] { mSystem->mStartProfileCommand->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_START_MOTION_PROFILE", "ERR_NOT_INIT"}));
}

TEST_F(SimulatedMotionTest, AWorkerFailureDuringInitIsTheCommandsErrorAtOnce)
{
    StartWorker();
    auto uneven = Ramp(10, 12);
    // Gives C an eleventh point against ten on X and Z, which the worker finds only once it
    // prepares the profile on its own thread.
    uneven->GetProfile('C')->AddPVT(new NPvt(1.0, 0.0, 12, 0.0, 0.0));
    ShiftedSystem system;
    mSystem->SetPvtProfile(uneven.get(), &system, "XYZABCD");
    const auto start = std::chrono::steady_clock::now();
    const NUtils::NWException error = ErrorOf([&] { mSystem->mInitProfileCommand->Do(true); });
    // Its time-out is 5 s: only a wait for it takes that long.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no wait for the time-out";
    EXPECT_EQ(KeyOf(error), "ERR_UNABLE_INIT_MOTION_PROFILE");
    EXPECT_NE(error.ToString().find("All axes don't have the same number of points"), std::string::npos)
        << error.ToString();
    // The failure stays on the part as its error, but the worker itself goes back to ready and can
    // take another profile.
    EXPECT_TRUE(mSystem->HasError());
    EXPECT_TRUE(Runner()->IsReady());
}

TEST_F(SimulatedMotionTest, TheSynchronisedMoveBringsTheAxesInTogether)
{
    // From 10 (every simulated axis's start): X 30 mm, Z 5 mm, C 90 degrees.
    X().GetTargetPosition() = 40.0;
    Z().GetTargetPosition() = 15.0;
    C().GetTargetPosition() = 100.0;
    // Called directly and not through Do, so that the changed speeds can be looked at while the
    // move is under way. PostExecution then has to be called by hand.
    mSystem->mMoveToCommand->ExecuteCommand();
    // X needs the longest time, 30 mm at 15 mm/s or 2 s, and keeps its speed. The others are
    // slowed to arrive with it: 5 / 2 = 2.5 for Z and 90 / 2 = 45 for C.
    EXPECT_EQ(X().GetTargetSpeed().GetValue(), 15.0);
    EXPECT_EQ(Z().GetTargetSpeed().GetValue(), 2.5);
    EXPECT_EQ(C().GetTargetSpeed().GetValue(), 45.0);
    EXPECT_EQ(X().GetTargetAccel().GetValue(), 200.0);
    // The raw value shows what was set; GetValue gives the default in place of a value outside the
    // range.
    EXPECT_EQ(C().GetTargetAccel().GetRawValue(), 720.0);
    EXPECT_EQ(C().GetTargetAccel().GetValue(), 360.0) << "out of range: the default";
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return mSystem->mMoveToCommand->IsDone(); }));
    // Puts back the speeds that the axes had before the move, so the slowed ones do not stay in
    // force for later single moves.
    mSystem->mMoveToCommand->PostExecution();
    EXPECT_EQ(Z().GetTargetSpeed().GetValue(), 15.0) << "restored";
    EXPECT_EQ(C().GetTargetSpeed().GetValue(), 90.0);

    // A short C move still turns at 45 degrees per second; an axis that does
    // not move gets speed 0, which reads back as its default.
    X().GetTargetPosition() = 70.0;
    C().GetTargetPosition() = 110.0;
    mSystem->mMoveToCommand->ExecuteCommand();
    // X again takes 2 s for its 30 mm, which would leave C with 10 / 2 = 5 degrees per second; the
    // lower bound of 45 applies instead.
    EXPECT_EQ(C().GetTargetSpeed().GetValue(), 45.0);
    EXPECT_EQ(Z().GetTargetSpeed().GetRawValue(), 0.0);
    EXPECT_EQ(Z().GetTargetSpeed().GetValue(), 15.0);
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return mSystem->mMoveToCommand->IsDone(); }));
    mSystem->mMoveToCommand->PostExecution();
    // Done counts within a degree of the target: the last steps that put the
    // axes exactly there may still be on their way.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return mSimulator.GetPendingCount() == 0; }));

    // Everything at its target: done at once, the speeds untouched (no 0/0).
    mSystem->mMoveToCommand->Do(true);
    // Run directly as well, since Do may find the command done already and never get to the speed
    // calculation.
    mSystem->mMoveToCommand->ExecuteCommand();
    EXPECT_EQ(X().GetTargetSpeed().GetValue(), 15.0);
    EXPECT_EQ(mSimulator.GetPendingCount(), 0u);
    // The slowest axis sets the limit, with 2 s added for the move as a whole.
    EXPECT_EQ(mSystem->mMoveToCommand->GetTimeoutValueMS(),
              std::max({X().GetMoveToCommand()->GetTimeoutValueMS(), Z().GetMoveToCommand()->GetTimeoutValueMS(),
                        C().GetMoveToCommand()->GetTimeoutValueMS()}) +
                  2000u);
}

TEST_F(SimulatedMotionTest, TheSynchronisedMoveEndsTheAxisMovesBeforeTheNextTargets)
{
    // X's own move never hears of its arrival (at worst, a notification still
    // on its way when the caller sets the next targets).
    X().GetMoveToCommand()->StopObserving();
    X().GetTargetPosition() = 40.0;
    C().GetTargetPosition() = 100.0;
    // Completion is judged by the axes themselves, so the whole move ends although X's own command
    // was never told.
    ASSERT_NO_THROW(mSystem->mMoveToCommand->Do(true));
    // Both single moves must be closed by now: one still marked as running would have the next
    // targets refused.
    EXPECT_FALSE(X().GetMoveToCommand()->IsRunning());
    EXPECT_FALSE(C().GetMoveToCommand()->IsRunning());

    X().GetTargetPosition() = 20.0;
    C().GetTargetPosition() = 50.0;
    // Caught here to show the reason of a refusal in the test's output.
    try {
        mSystem->mMoveToCommand->Do(true);
    } catch (const NUtils::NWException& e) {
        FAIL() << "the next move was refused: " << e.ToString();
    }
    EXPECT_NEAR(X().GetActualPosition().GetValue(), 20.0, 1e-6);
    EXPECT_NEAR(C().GetActualPosition().GetValue(), 50.0, 1e-6);
}

TEST_F(SimulatedMotionTest, SpeedProfilesAndTargetsGoThroughTheCoordinateSystem)
{
    TestMultiAxis part(mSystem.get(), Group());
    struct Case {
        NMultiAxisMotion::SPEED_PROFILE profile;
        double x, xa, z, za, c, ca;
    };
    // Speed and acceleration for X, Z and C in turn. SLOW and SLOW_6 share their values, and a
    // number outside the enumeration falls back to the standard profile.
    const Case cases[] = {
        {NMultiAxisMotion::SPEED_PROFILE_CRAWL, 1, 10, 5, 25, 30, 100},
        {NMultiAxisMotion::SPEED_PROFILE_SLOW, 5, 50, 5, 25, 30, 100},
        {NMultiAxisMotion::SPEED_PROFILE_SLOW_6, 5, 50, 5, 25, 30, 100},
        {NMultiAxisMotion::SPEED_PROFILE_HALF_MAXIMUM, 7.5, 100, 7.5, 100, 50, 100},
        {NMultiAxisMotion::SPEED_PROFILE_STANDARD_4, 15, 200, 15, 200, 90, 720},
        {static_cast<NMultiAxisMotion::SPEED_PROFILE>(9), 15, 200, 15, 200, 90, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.profile));
        part.LoadSpeedProfile(c.profile);
        // Raw values, because 720 for the C acceleration is outside its range and GetValue would
        // return the default.
        EXPECT_EQ(X().GetTargetSpeed().GetRawValue(), c.x);
        EXPECT_EQ(X().GetTargetAccel().GetRawValue(), c.xa);
        EXPECT_EQ(Z().GetTargetSpeed().GetRawValue(), c.z);
        EXPECT_EQ(Z().GetTargetAccel().GetRawValue(), c.za);
        EXPECT_EQ(C().GetTargetSpeed().GetRawValue(), c.c);
        EXPECT_EQ(C().GetTargetAccel().GetRawValue(), c.ca);
    }

    // Three different positions, so that an axis left alone can be recognised by its own value.
    X().GetActualPosition() = 3.0;
    Z().GetActualPosition() = 4.0;
    C().GetActualPosition() = 5.0;
    // Only X is converted, 20 + 1 = 21. The other two get their actual position as the target, so
    // they do not move.
    part.SetXTargetPosition(20.0, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    EXPECT_EQ(X().GetTargetPosition().GetValue(), 21.0);
    EXPECT_EQ(Z().GetTargetPosition().GetValue(), 4.0) << "left where it stands";
    EXPECT_EQ(C().GetTargetPosition().GetValue(), 5.0);
    part.SetZTargetPosition(-7.0, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    EXPECT_EQ(X().GetTargetPosition().GetValue(), 3.0);
    // Stays at -7 because a single-axis target is converted with the other coordinates at 0. With
    // C's actual 5 degrees it would have been -6.95.
    EXPECT_EQ(Z().GetTargetPosition().GetValue(), -7.0);
    part.SetCTargetPosition(90.0, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    EXPECT_EQ(C().GetTargetPosition().GetValue(), 90.0);
    // All three coordinates now take part: X is 20 + 1, Z is -7 + 50 / 100 and C is 50 + 20.
    part.SetTargetPosition(20.0, -7.0, 50.0, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    EXPECT_EQ(X().GetTargetPosition().GetValue(), 21.0);
    EXPECT_EQ(Z().GetTargetPosition().GetValue(), -6.5);
    EXPECT_EQ(C().GetTargetPosition().GetValue(), 70.0);
}

TEST_F(SimulatedMotionTest, XzcAxesKnowTheFixedPositions)
{
    NXzcAxes xzc("A", mSystem.get(), Group());
    EXPECT_EQ(xzc.GetUID(), "XZBC AXES");
    EXPECT_FALSE(xzc.IsShownInDiagnostics());
    // Constructing the part is enough to write its setup file.
    EXPECT_TRUE(mFolder.Exists("setup/XzcAxes.xml"));
    struct Case {
        NMultiAxisMotion::TARGET_POSITION position;
        double x, z;
    };
    // DEFAULT and a number outside the enumeration both lead to the load position. C goes to 360
    // in each case while its load offset is 0.
    const Case cases[] = {
        {NMultiAxisMotion::TARGET_POSITION_SAFE, 10, 5},
        {NMultiAxisMotion::TARGET_POSITION_LOAD, 10, -70},
        {NMultiAxisMotion::TARGET_POSITION_PROBE_CLEAR, 10, 25},
        {NMultiAxisMotion::TARGET_POSITION_AUX_SPINDLE, 45, 10},
        {NMultiAxisMotion::TARGET_POSITION_DRILL, 45, -60},
        {NMultiAxisMotion::TARGET_POSITION_DEFAULT, 10, -70},
        {static_cast<NMultiAxisMotion::TARGET_POSITION>(7), 10, -70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.position));
        xzc.SetTargetPosition(c.position, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        EXPECT_EQ(X().GetTargetPosition().GetValue(), c.x);
        EXPECT_EQ(Z().GetTargetPosition().GetValue(), c.z);
        EXPECT_EQ(C().GetTargetPosition().GetValue(), 360.0);
    }
    xzc.GetLoadPositionOffsetC().SetDegrees(30.0);
    xzc.SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    // The offset is taken off the full turn: 360 - 30.
    EXPECT_NEAR(C().GetTargetPosition().GetValue(), 330.0, 1e-9);

    // Only "STD" exists; a wrong name leaves it selected.
    EXPECT_EQ(KeyOf(ErrorOf([&] { xzc.GetSelector().SelectCoordinateSystem("PROBE"); })),
              "ERR_COORDINATE_SYSTEM_DOESNT_EXIST");
    EXPECT_EQ(xzc.GetSelector().GetSelectedCoordinateSystemName(), "STD");

    // Handing a profile goes to the motion system with every board.
    auto profile = Ramp(5, 12);
    xzc.SetPvtProfile(profile.get());
    // The motion system keeps the very pointer it was given, so the profile is not copied.
    EXPECT_EQ(mSystem->GetPvtProfile(), profile.get());
    EXPECT_EQ(mSystem->GetBoardNames(), "XYZABCD");
    EXPECT_EQ(mSystem->GetProfileCoordinateSystem(), xzc.GetCoordinateSystem());
}

TEST_F(SimulatedMotionTest, ASavedSafePositionIsInForce)
{
    { NXzcAxes first("A", mSystem.get(), Group()); }
    // The short-lived first instance has written the defaults, which gives the test a valid file
    // to edit.
    std::string text = mFolder.ReadFile("setup/XzcAxes.xml");
    const size_t at = text.find(">5.000000<");
    // The search must succeed before the replacement, since replace throws when its position is
    // npos.
    ASSERT_NE(at, std::string::npos) << text;
    // 10 is the length of the text searched for, brackets included, so just the value changes.
    text.replace(at, 10, ">8.000000<");
    mFolder.WriteFile("setup/XzcAxes.xml", text);
    NXzcAxes xzc("A", mSystem.get(), Group());
    EXPECT_EQ(xzc.GetSafePositionXBevel().GetValue(), 8.0);
}

TEST(CoordinateSystemSelectorTest, SelectsByNameAndReportsTheFirstName)
{
    NCoordinateSystemSelector selector{NUtils::NWLanguage(NXzcAxesLimited_Language().GetClassID())};
    // Both getters throw while nothing is selected; there is no null or empty answer to test for.
    EXPECT_EQ(KeyOf(ErrorOf([&] { selector.GetSelectedCoordinateSystem(); })), "ERR_NO_COORDINATE_SYSTEM_SELECTED");
    EXPECT_EQ(KeyOf(ErrorOf([&] { selector.GetSelectedCoordinateSystemName(); })),
              "ERR_NO_COORDINATE_SYSTEM_SELECTED");
    NCoordinateSystem one, two;
    selector.AddCoordinateSystem("STD", &one);
    selector.SelectCoordinateSystem("STD");
    EXPECT_EQ(selector.GetSelectedCoordinateSystemName(), "STD");
    // Registers the selected system under a second name. The selection is kept as the system, not
    // its name, so asking for the name looks it up and finds ALPHA before STD.
    selector.AddCoordinateSystem("ALPHA", &one);
    selector.AddCoordinateSystem("BETA", &two);
    EXPECT_EQ(selector.GetSelectedCoordinateSystemName(), "ALPHA") << "the name that sorts first";
    selector.SelectCoordinateSystem("BETA");
    EXPECT_EQ(selector.GetSelectedCoordinateSystem(), &two);
}

TEST(SpindleSelectorTest, TheTwoSpindlesExcludeEachOther)
{
    // Counts the notifications, since when observers are told is part of what is checked.
    struct Counter : NUtils::NObserver {
        void UpdateObserver(NUtils::NObservable*, void*) override { ++told; }
        int told = 0;
    } counter;
    NSpindleSelector selector;
    selector.AddObserver(&counter);
    selector.SelectSpindle();
    selector.SelectSpindle();
    EXPECT_EQ(counter.told, 1) << "a second selection tells nobody";
    // A refused selection changes nothing and tells nobody, so the count stays at 1.
    EXPECT_EQ(KeyOf(ErrorOf([&] { selector.SelectAuxSpindle(); })), "SPINDLE_IN_USE");
    EXPECT_EQ(KeyOf(ErrorOf([&] { selector.CheckCanUseAuxSpindle(); })), "SPINDLE_IN_USE");
    EXPECT_FALSE(selector.IsAuxSpindleSelected());
    selector.UnSelectSpindle();
    selector.UnSelectSpindle();
    // 1 from the first selection and 2 from the unselects, the second of which had nothing left to
    // release.
    EXPECT_EQ(counter.told, 3) << "every unselect tells";
    selector.SelectAuxSpindle();
    EXPECT_EQ(KeyOf(ErrorOf([&] { selector.SelectSpindle(); })), "AUX_SPINDLE_IN_USE");
    EXPECT_EQ(KeyOf(ErrorOf([&] { selector.CheckCanUseSpindle(); })), "AUX_SPINDLE_IN_USE");
    EXPECT_FALSE(selector.IsSpindleSelected());
    selector.RemoveObserver(&counter);
}

// A real machine on the simulated drives: the worker streams, and its
// failures and stops reach the start command.
class DriveMotionTest : public testing::Test {
protected:
    // Brings up the whole chain without simulation mode: the setup files are copied into the
    // working folder, communication is opened, and each board gets its groups and is switched on
    // before the worker starts. The revision A axes are made because the simulation flag is false.
    DriveMotionTest()
    {
        NTmlSimulation::Instance().Reset();
        std::filesystem::create_directories("setup");
        std::filesystem::create_directories("temp");
        std::filesystem::copy(std::string(ARVEX_SOURCE_DIR) + "/technosoft", "technosoft",
                              std::filesystem::copy_options::recursive);
        NSetupSystem::SetPath("./setup/");
        mHardware = std::make_unique<NMachineHardwareInterface>();
        mHardware->InitCommunication();
        for (auto [id, board] : {std::pair<unsigned char, const char*>{'X', "Y"}, {'Z', "X"}, {'C', "C"}}) {
            mHardware->GetBoard(board)->InitGroups();
            // On, as the axis's initialisation leaves it before anything moves.
            mHardware->GetBoard(board)->GetAxis().AxisOn();
            mAxes.emplace_back(NAxisPart_RevA::CreateIfRevMatch(false, "A", mHardware->GetBoard(board), id));
        }
        mSystem = std::make_unique<NMotionSystem>(Group(), Runner(), mAxes[0].get(), mAxes[1].get(), mAxes[2].get(),
                                                  false);
        mHardware->StartMotionProfileThread();
        // The profile commands are refused until the worker is ready, so a test body can rely on
        // it from the start.
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return Runner()->IsReady(); }));
        // The parts update thread hands the drives' messages on.
        mPoller = std::thread([this] {
            while (mPolling) {
                mHardware->GetMotionSystem()->ProcessEventMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // The poller uses mHardware and has to end first. Then the motion system goes before the axes
    // it points to, and the hardware interface last.
    ~DriveMotionTest() override
    {
        mPolling = false;
        mPoller.join();
        mSystem.reset();
        mAxes.clear();
        mHardware.reset();
        NTmlSimulation::Instance().Reset();
    }
    NTechnosoftGroup* Group() { return mHardware->GetMotionSystem()->GetGroup("YXC"); }
    Worker* Runner() { return mHardware->GetMotionSystem()->GetMultiAxisMotionProfile(); }

    WorkingFolder mFolder;
    std::unique_ptr<NMachineHardwareInterface> mHardware;
    std::vector<std::unique_ptr<NAxisPart_RevA>> mAxes;
    std::unique_ptr<NMotionSystem> mSystem;
    // True from the start, so the poller cannot see false before the destructor asks it to end.
    std::atomic<bool> mPolling{true};
    std::thread mPoller;
};

TEST_F(DriveMotionTest, ARealMachineStreamsPvtOrPtPoints)
{
    EXPECT_EQ(mSystem->GetRevision(), "A");
    // The same machine runs both modes in turn, so the second pass also shows that nothing of the
    // first is left in the worker.
    for (bool pvt : {true, false}) {
        SCOPED_TRACE(pvt);
        mSystem->GetPvt() = pvt;
        auto profile = Ramp(20, 12);
        mSystem->SetPvtProfile(profile.get(), nullptr, "XYZABCD");
        mSystem->mInitProfileCommand->Do(true);
        EXPECT_EQ(Runner()->GetMode(), pvt ? Worker::PROFILE_MODE_PVT : Worker::PROFILE_MODE_PT);
        mSystem->mStartProfileCommand->Do(true);
        EXPECT_EQ(Runner()->GetEndStatus(), Worker::END_DONE);
        // Drive 3 belongs to axis X. Each mode has its own function for the first point, so one
        // call per pass is expected although the count is not reset in between.
        EXPECT_EQ(NTmlSimulation::Instance().CountCalls(pvt ? "TS_SendPVTFirstPoint" : "TS_SendPTFirstPoint", 3), 1);
        // The profile ends with this pass of the loop, so the worker must have finished with it,
        // and must be ready for the next one.
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return Runner()->IsReady(); }));
    }
}

TEST_F(DriveMotionTest, AWorkerFailureDuringTheRunIsTheStartCommandsError)
{
    // Long enough that points are left to stream after the preload; a short profile could be sent
    // completely before the start.
    auto profile = Ramp(300, 12);
    mSystem->SetPvtProfile(profile.get(), nullptr, "XYZABCD");
    mSystem->mInitProfileCommand->Do(true);
    // The first point streamed after the preload fails twice.
    NTmlSimulation::Instance().FailCall("TS_SendPVTPoint", 2, "line lost", 3);
    const NUtils::NWException error = ErrorOf([&] { mSystem->mStartProfileCommand->Do(true); });
    // The worker fails on its own thread; the start command picks the failure up and raises it as
    // the cause of its own error.
    EXPECT_EQ(KeyChain(error),
              (std::vector<std::string>{"ERR_UNABLE_START_MOTION_PROFILE", "UNABLE_TO_SEND_NEXT_PVT_POINT"}));
    EXPECT_TRUE(mSystem->HasError());
    EXPECT_EQ(Runner()->GetEndStatus(), Worker::END_FAILED);
    // A failed run does not block the worker, which is ready for another profile.
    EXPECT_TRUE(Runner()->IsReady());
}

TEST_F(DriveMotionTest, AProfileStoppedFromElsewhereIsNoSuccess)
{
    // 300 points of 12 ms make a run of 3.6 s, so a stop 200 ms after the start request falls well
    // inside it.
    auto profile = Ramp(300, 12);
    mSystem->SetPvtProfile(profile.get(), nullptr, "XYZABCD");
    mSystem->mInitProfileCommand->Do(true);
    auto stopper = std::async(std::launch::async, [&] {
        // Waits for the request first, since a stop before it would end the profile before its
        // start and not during the run.
        ArvexTest::WaitUntil([&] { return Runner()->IsStartRequested(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Goes straight to the worker and past the part's stop command, so the start command
        // learns of it only through the worker's end status.
        Runner()->Stop();
    });
    const NUtils::NWException error = ErrorOf([&] { mSystem->mStartProfileCommand->Do(true); });
    // Waits for the helper to end and would rethrow an exception from it.
    stopper.get();
    EXPECT_EQ(KeyChain(error), (std::vector<std::string>{"ERR_UNABLE_START_MOTION_PROFILE", "STOP_REQUESTED"}));
    EXPECT_EQ(Runner()->GetEndStatus(), Worker::END_STOPPED);
}

} // namespace
