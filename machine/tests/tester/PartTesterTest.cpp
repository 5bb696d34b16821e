// The part tester on a simulated machine: its entries, the Start Test loop
// and its tests, the stop between steps, the PVT test and its profile file,
// and the warm-up under a scaled clock.

#include "../core/CoreTestSupport.h"

#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachineParts.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/spindle/NSpindle.h"
#include "machine/tester/NPartTester.h"
#include "machine/tester/NPvtTester.h"
#include "machine/tests/MachineTestSupport.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TestSupport.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"
#include "toolpath/point/NPvt.h"
#include "toolpath/point/NPvtProfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

using ArvexTest::WaitUntil;
using CoreTest::MachineFolder;

namespace {

using MachineTestSupport::KeysOf;

// Records every value a parameter takes.
class ChangeRecorder : public NUtils::NObserver {
public:
    // Registers itself with the parameter, so it must be created before the run it is to observe.
    // The value already present is not recorded.
    explicit ChangeRecorder(NUtils::NIntParam& param) : mParam(param) { mParam.AddObserver(this); }
    // Takes itself off the parameter's list, which would otherwise keep a pointer to a destroyed
    // observer. The parameter has to outlive the recorder.
    ~ChangeRecorder() override { mParam.RemoveObserver(this); }
    // May be called from the thread that changes the parameter while the test reads the list,
    // hence the lock.
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Repeated notices of one value are merged: 5000, 5000, 15000 is kept as 5000, 15000. A
        // value that returns later is recorded again.
        if (mValues.empty() || mValues.back() != mParam.GetValue())
            mValues.push_back(mParam.GetValue());
    }
    std::vector<int> Values()
    {
        // Returns a copy made under the lock, so the caller can compare it while changes still
        // arrive.
        std::lock_guard<std::mutex> lock(mLock);
        return mValues;
    }

private:
    NUtils::NIntParam& mParam;
    std::mutex mLock;
    std::vector<int> mValues;
};

// A whole simulated machine, and a clock of the test's own for the tester:
// its tick moves only by the tester's pauses (plus whatever the test adds),
// and each pause takes a real millisecond.
class PartTesterTest : public testing::Test {
protected:
    PartTesterTest()
    {
        // The machine file and the simulation mode both have to be in place before the parts are
        // built from them.
        mFolder.WriteMachineXml({});
        mHardware.SetSimulationMode(true);
        mParts = std::make_unique<NMachineParts>(true, &mHardware, nullptr, false);
        // The tester belongs to the parts, so this pointer is valid only until mParts is reset.
        mTester = mParts->GetPartTester();
        // The first function gives the time in milliseconds, the second one waits. Both capture
        // the fixture, so the tester must not use them after the fixture's members are gone.
        mTester->SetClock([this] { return mNow.load(); },
                          [this](unsigned ms) {
                              {
                                  // Held just for the entry and not during the real sleep, so a
                                  // test can read the list in the meantime.
                                  std::lock_guard<std::mutex> lock(mSleepLock);
                                  mSleeps.push_back(ms);
                              }
                              mNow += ms;
                              // The real millisecond gives the threads of the simulated parts time
                              // to run while the tester's clock moves much faster.
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          });
        // The motion profile's worker starts on a thread of its own; a
        // machine takes profiles once it is ready, as after the reset.
        NTechnosoftMultiAxisMotionProfile* profile = mParts->GetMotionSystem()->GetMotionProfile();
        // A machine without a profile counts as ready. The check is an EXPECT because a fatal
        // assertion of gtest can't be used in a constructor.
        EXPECT_TRUE(WaitUntil([profile] { return profile == nullptr || profile->IsReady(); }, 60000))
            << "the motion profile's worker never got ready";
    }
    // mParts is declared before the clock's members and would by default be destroyed after them.
    // Resetting it here ends the tester while mNow and mSleeps still exist.
    ~PartTesterTest() override { mParts.reset(); }

    std::vector<unsigned> Sleeps()
    {
        std::lock_guard<std::mutex> lock(mSleepLock);
        return mSleeps;
    }
    void ClearSleeps()
    {
        std::lock_guard<std::mutex> lock(mSleepLock);
        mSleeps.clear();
    }
    // The command's error keys, outermost first; none when it succeeded.
    static std::vector<std::string> Run(NPartCommand* command)
    {
        try {
            // A thrown error becomes a list of keys, so a test can compare success and failure in
            // one expectation and sees the keys when it fails.
            command->Do(true);
        } catch (const NUtils::NWException& e) {
            return KeyChain(e);
        }
        return {};
    }
    void AllTestsOff()
    {
        // Lists all twelve test switches. A switch added to the tester has to be added here, or
        // tests that start from "all off" would run it as well.
        for (NUtils::NUIBoolParam* test :
             {&mTester->mTestClampOpenClose, &mTester->mTestClampSetForce, &mTester->mTestProbeLower,
              &mTester->mTestProbeUpper, &mTester->mTestSpindleOnOff, &mTester->mTestOperatorDoor,
              &mTester->mTestPvtProfile, &mTester->mTestPump, &mTester->mTestVacuum, &mTester->mTestZ,
              &mTester->mTestCableFlex, &mTester->mTestClampCurrent})
            test->SetValue(false);
    }

    MachineFolder mFolder;
    // Declared before mParts, which is given its address.
    NMachineHardwareInterface mHardware;
    std::unique_ptr<NMachineParts> mParts;
    NPartTester* mTester = nullptr;
    // Atomic because the tester may run on a thread of its own while the test reads the time. It
    // starts away from 0, so a tick is not mistaken for an unset one.
    std::atomic<uint64_t> mNow{1000};
    std::mutex mSleepLock;
    std::vector<unsigned> mSleeps;
};

TEST_F(PartTesterTest, ShowsItsSettingsAndCommandsAndWaitsInWholeSteps)
{
    EXPECT_EQ(mTester->GetUID(), "PART_TESTER");
    EXPECT_EQ(mTester->GetRevision(), "(any)");
    EXPECT_EQ(mTester->GetEnglishName(), "Tester");
    EXPECT_EQ(mTester->GetDoor(), mParts->GetOperatorDoor());
    EXPECT_EQ(mTester->GetAxes(), mParts->GetXzcAxes());
    EXPECT_EQ(mTester->GetVacuum(), mParts->GetVacuum());
    EXPECT_EQ(mTester->mDelay.GetValue(), 1000);
    EXPECT_EQ(mTester->mLoopLimit.GetValue(), 1);
    EXPECT_EQ(mTester->mLoopCounter.GetValue(), 0);
    std::vector<std::string> statuses, settings;
    for (const NPartStatus* status : mTester->GetListOfStatus())
        statuses.push_back(status->GetName().GetKey());
    for (const NPartSetting* setting : mTester->GetListOfSettings())
        settings.push_back(setting->GetName().GetKey());
    EXPECT_EQ(statuses, std::vector<std::string>{"LOOP_COUNTER"});
    // The limit and the delay come first, then the twelve switches. The order is part of the
    // expectation.
    EXPECT_EQ(settings, (std::vector<std::string>{"LOOP_LIMIT", "LOOP_DELAY", "TEST_CLAMP_OPENCLOSE",
                                                  "TEST_CLAMP_SETFORCE", "TEST_PROBE_LOWER", "TEST_PROBE_UPPER",
                                                  "TEST_SPINDLE_ON_OFF", "TEST_OPERATOR_DOOR", "TEST_PVT_PROFILE",
                                                  "TEST_PUMP", "TEST_VACUUM", "TEST_Z", "TEST_CABLE_FLEX",
                                                  "TEST_P_CURRENT"}));
    EXPECT_EQ(KeysOf(mTester->GetListOfCommands()),
              (std::vector<std::string>{"COMMAND_START_TEST", "COMMAND_WARM_UP"}));
    EXPECT_EQ(mTester->mCommandRunJob, nullptr);

    // Delays wait whole 100 ms steps; none for 0.
    struct Case {
        int delay;
        std::vector<unsigned> sleeps;
    };
    // The wait is rounded up to whole steps: 150 takes two pauses of 100, 200 in all, and 250
    // takes three.
    for (const Case& c : std::vector<Case>{{0, {}}, {100, {100}}, {150, {100, 100}}, {250, {100, 100, 100}}}) {
        ClearSleeps();
        mTester->mDelay = c.delay;
        mTester->Delay();
        EXPECT_EQ(Sleeps(), c.sleeps) << c.delay;
    }
}

TEST_F(PartTesterTest, StartTestClosesTheDoorAndCountsItsPasses)
{
    AllTestsOff();
    struct Case {
        int limit;
        int counter;
    };
    // A limit of 0 runs no pass and still succeeds.
    for (const Case& c : std::vector<Case>{{0, 0}, {5, 5}}) {
        ClearSleeps();
        mTester->mLoopLimit = c.limit;
        EXPECT_EQ(Run(mTester->mCommandStartTest), std::vector<std::string>{}) << c.limit;
        EXPECT_EQ(mTester->mLoopCounter.GetValue(), c.counter);
        // The single pause of 300 is the same for no pass and for five, so it belongs to the run
        // and not to a pass.
        EXPECT_EQ(Sleeps(), std::vector<unsigned>{300}) << "with every test off a pass only checks for a stop";
        // The simulated door is not opened again.
        EXPECT_TRUE(mParts->GetOperatorDoor()->mSensorClose.GetValue());
    }
}

TEST_F(PartTesterTest, TheSwitchedOnTestsDriveTheirParts)
{
    // Ten of the twelve switches are turned on again below. The clamp's open and close test and
    // the PVT test stay off.
    AllTestsOff();
    mTester->mDelay = 0;
    mTester->mLoopLimit = 1;
    for (NUtils::NUIBoolParam* test :
         {&mTester->mTestClampSetForce, &mTester->mTestProbeLower, &mTester->mTestProbeUpper,
          &mTester->mTestSpindleOnOff, &mTester->mTestOperatorDoor, &mTester->mTestPump, &mTester->mTestVacuum,
          &mTester->mTestZ, &mTester->mTestCableFlex, &mTester->mTestClampCurrent})
        test->SetValue(true);
    NLensClamp* clamp = mParts->GetLensClamp();
    NSpindle* spindle = mParts->GetSpindle();
    // Created before the run, so that the first speed is caught. It goes at the end of the test,
    // before the fixture destroys the spindle it listens to.
    ChangeRecorder speeds(spindle->GetRequestedSpeed());
    EXPECT_EQ(Run(mTester->mCommandStartTest), std::vector<std::string>{});
    EXPECT_EQ(mTester->mLoopCounter.GetValue(), 1);
    // The spindle ran up, to 15000, and down.
    EXPECT_EQ(speeds.Values(), (std::vector<int>{5000, 15000, 0}));
    EXPECT_EQ(spindle->GetActualSpeed().GetValue(), 0);
    // The Z-axis test closes the clamp last, with its own force, and runs
    // nothing else.
    EXPECT_DOUBLE_EQ(clamp->mRequestedForce.GetValue(), 30.0);
    // The clamp's final state depends on the order of the tests, because several of them move it.
    // Changing that order changes what is expected here.
    EXPECT_TRUE(clamp->mIsClosed.GetValue());
    EXPECT_FALSE(mParts->IsMachineOnError());
}

TEST_F(PartTesterTest, AStopEndsTheTestAtItsNextCheck)
{
    AllTestsOff();
    mTester->mTestProbeLower.SetValue(true);
    mTester->mDelay = 100;
    // Far more passes than can run before the stop, so an ordinary end can't be mistaken for a
    // stopped one.
    mTester->mLoopLimit = 1000000;
    // Filled in advance, so that the message below can tell a run that finished, which clears the
    // list, from one that failed with keys of its own.
    std::vector<std::string> keys{"not run"};
    bool stopped = false;
    // The command blocks until the test ends, so it runs on its own thread while this one calls
    // Stop.
    std::thread runner([&] {
        try {
            mTester->mCommandStartTest->Do(true);
            keys.clear();
        } catch (const NCycleStopException&) {
            stopped = true;
        } catch (const NUtils::NWException& e) {
            keys = KeyChain(e);
        }
    });
    // Three passes show that the loop is really running before it is stopped.
    ASSERT_TRUE(WaitUntil([&] { return mTester->mLoopCounter.GetValue() >= 3; }, 10000));
    mTester->Stop(nullptr);
    // The flag and the keys are plain variables written by the other thread, so they may be read
    // only after this join.
    runner.join();
    EXPECT_TRUE(stopped) << (keys.empty() ? "finished" : keys.front());
    EXPECT_LT(mTester->mLoopCounter.GetValue(), 1000000);
}

TEST(PvtTester, TheTestProfileSweepsThreeTimesThereAndBackAndIsWritten)
{
    // The tester writes its CSV file under a relative name, so the test needs a folder of its own.
    WorkingFolder folder;
    NPvtTester tester;
    NMultiAxisPvtProfile* profile = tester.GetProfile();
    EXPECT_EQ(tester.GetProfile(), profile) << "built once";
    ASSERT_EQ(profile->GetNbrOfAxes(), 3u);
    struct Case {
        unsigned char axis;
        double low, high, speed;
    };
    for (const Case& c : {Case{'X', -10, 10, 4}, Case{'Z', -10, 10, 4}, Case{'C', -90, 90, 36}}) {
        const NPvtProfile* axis = profile->GetProfile(c.axis);
        ASSERT_NE(axis, nullptr) << c.axis;
        // Three sweeps of 500 steps up and 500 steps down make 3000 steps, and the start point is
        // one more.
        ASSERT_EQ(axis->GetNbrOfPoints(), 3001u);
        EXPECT_DOUBLE_EQ(axis->GetPoint(0)->GetPosition(), c.low);
        EXPECT_DOUBLE_EQ(axis->GetPoint(0)->GetVelocity(), 0.0);
        EXPECT_EQ(axis->GetPoint(0)->GetTime(), 10);
        // One step for X is 20 / 500 = 0.04 in 10 ms, which gives the speed of 4 per second. For C
        // it is 180 / 500 = 0.36 in 10 ms, hence 36.
        EXPECT_DOUBLE_EQ(axis->GetPoint(1)->GetPosition(), c.low + (c.high - c.low) / 500);
        EXPECT_DOUBLE_EQ(axis->GetPoint(500)->GetPosition(), c.high);
        EXPECT_DOUBLE_EQ(axis->GetPoint(501)->GetPosition(), c.high - (c.high - c.low) / 500);
        EXPECT_DOUBLE_EQ(axis->GetPoint(1000)->GetPosition(), c.low);
        EXPECT_DOUBLE_EQ(axis->GetPoint(3000)->GetPosition(), c.low) << "three times there and back";
        // Point 750 lies halfway down the first return. Its velocity is still positive, so the
        // direction has to be taken from the positions.
        EXPECT_DOUBLE_EQ(axis->GetPoint(750)->GetVelocity(), c.speed) << "backwards at the same speed";
        EXPECT_EQ(axis->GetPoint(3000)->GetTime(), 10);
    }

    std::ifstream in("pvt_test_profile.csv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // One heading line and the 3001 points.
    ASSERT_EQ(lines.size(), 3002u);
    const std::string head = "Pos(mm or degree),Speed(rad/s),Time(ms),,";
    // The heading is repeated for each of the three axes. Its two closing commas leave an empty
    // column between the axes.
    EXPECT_EQ(lines[0], head + head + head);
    EXPECT_EQ(lines[1], "-10.000000,0.000000,10,,-10.000000,0.000000,10,,-90.000000,0.000000,10,,");
    // Line n holds point n - 1, so this is point 500, the first upper end.
    EXPECT_EQ(lines[501], "10.000000,4.000000,10,,10.000000,4.000000,10,,90.000000,36.000000,10,,");
    // One step from the start: -10 + 0.04 = -9.96 and -90 + 0.36 = -89.64.
    EXPECT_EQ(lines[2], "-9.960000,4.000000,10,,-9.960000,4.000000,10,,-89.640000,36.000000,10,,");
}

TEST_F(PartTesterTest, ThePvtTestRunsTheProfileAndAZeroDelayDoesNotSpin)
{
    AllTestsOff();
    // With no delay set, the wait for the end of the profile has to bring its own pauses. The loop
    // over the recorded pauses below checks that.
    mTester->mDelay = 0;
    mTester->mTestPvtProfile.SetValue(true);
    EXPECT_EQ(Run(mTester->mCommandStartTest), std::vector<std::string>{});
    EXPECT_TRUE(mFolder.Exists("pvt_test_profile.csv"));
    NMotionSystem* motion = mParts->GetMotionSystem();
    // The motion system holds only a pointer to the profile, so the test has to take it back
    // before the profile is deleted.
    EXPECT_EQ(motion->GetPvtProfile(), nullptr) << "the deleted profile is not left with the motion system";
    // Every pause of the wait is a whole step, never a busy loop.
    for (unsigned ms : Sleeps())
        EXPECT_GE(ms, 100u);
    // The axes went to the profile's start first.
    EXPECT_FALSE(mParts->IsMachineOnError());
}

TEST_F(PartTesterTest, TheWarmUpRaisesTheSpeedEachMinuteAndLeavesTheDoorAsItFoundIt)
{
    NSpindle* spindle = mParts->GetSpindle();
    NOperatorDoor* door = mParts->GetOperatorDoor();
    // Day 0 matches no day of the year, so a warm-up is due.
    spindle->GetLastWarmUpDay() = 0;
    // Each tick the warm-up reads is 50 s later: a pass per 50 s.
    mTester->SetClock([this] { return mNow += 50000; }, [](unsigned) {});

    for (bool doorOpen : {true, false}) {
        SCOPED_TRACE(doorOpen);
        // The machine starts with its door open, which serves the first round. Only the second
        // round has to close it.
        if (!doorOpen) {
            ASSERT_EQ(Run(door->mCommandClose), std::vector<std::string>{});
        }
        // Stops the test if the door is not in the state this round is about, since the check at
        // the end would then mean nothing.
        ASSERT_EQ(!door->mSensorClose.GetValue(), doorOpen);
        // A new recorder for each round, so the speeds of the first are not mixed with those of
        // the second.
        ChangeRecorder speeds(spindle->GetRequestedSpeed());
        EXPECT_EQ(Run(mTester->mCommandWarmUp), std::vector<std::string>{});
        // The speed rises in steps of 5000 up to 20000 and then goes to 0. The value just before
        // the 0 is the highest, so no step down is expected in between.
        EXPECT_EQ(speeds.Values(), (std::vector<int>{5000, 10000, 15000, 20000, 0}));
        EXPECT_EQ(spindle->GetActualSpeed().GetValue(), 0);
        EXPECT_FALSE(spindle->NeedWarmUp());
        EXPECT_TRUE(mParts->GetLensClamp()->mIsOpen.GetValue());
        // Opened again only when it was open at the start.
        EXPECT_EQ(door->mSensorClose.GetValue(), !doorOpen);
        // The finished warm-up stored today's date. Setting it back makes the next round start
        // with a warm-up due again.
        spindle->GetLastWarmUpDay() = 0;
    }
}

TEST(PartTesterAlone, ATestWhosePartIsMissingFailsWithItsKeyInsteadOfCrashing)
{
    WorkingFolder folder;
    // Built without a single part. The commands must still exist, since the table below calls
    // them.
    NPartTester tester(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // This clock stands still and its pauses return at once. No timeout could ever run out, so the
    // commands have to fail on the missing part itself.
    tester.SetClock([] { return uint64_t{0}; }, [](unsigned) {});
    struct Case {
        NPartCommand* command;
        std::vector<std::string> keys;
    };
    // Each command wraps the same cause in a key of its own, outermost first.
    for (const Case& c : {Case{tester.mCommandStartTest, {"ERROR_TEST", "PART_MISSING"}},
                          Case{tester.mCommandWarmUp, {"ERROR_WARMUP", "PART_MISSING"}}}) {
        try {
            c.command->Do(true);
            // Records the failure without leaving the loop, so the second command is still tried.
            ADD_FAILURE() << "ran without its parts";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyChain(e), c.keys);
        }
    }
}

} // namespace
