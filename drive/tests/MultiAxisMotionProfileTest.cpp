// The multi-axis motion profile and its worker: requests and their refusals,
// board-name filtering, a whole profile preloaded and streamed to the
// simulated drives until their buffers report empty, buffer exhaustion and
// preload failures as profile errors, a stop mid-run, simulation mode, and
// the exports.

#include "ProfileTestSupport.h"

#include "drive/profile/NCoordinateSystem.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"

#include <future>
#include <mutex>

namespace {

using Process = NTechnosoftMultiAxisMotionProfileProcess;

// Records the worker's state and error-flag changes, from whatever thread.
class StateRecorder : public NUtils::NObserver {
public:
    explicit StateRecorder(NTechnosoftMultiAxisMotionProfile* profile) : mProfile(profile)
    {
        mProfile->AddStateObserver(this);
    }
    ~StateRecorder() override { mProfile->RemoveStateObserver(this); }

    void UpdateObserver(NUtils::NObservable* source, void*) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (source == &mProfile->GetStateParam())
            mStates.push_back(mProfile->GetState());
        else if (source == &mProfile->GetErrorFlagParam())
            mFlags.push_back(mProfile->HasErrorFlag());
    }
    std::vector<int> States() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStates;
    }
    std::vector<bool> Flags() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFlags;
    }

private:
    NTechnosoftMultiAxisMotionProfile* mProfile;
    mutable std::mutex mMutex;
    std::vector<int> mStates;
    std::vector<bool> mFlags;
};

class MultiAxisMotionProfileTest : public ProfileDriveTest {
protected:
    MultiAxisMotionProfileTest() { std::filesystem::create_directory("temp"); }
    ~MultiAxisMotionProfileTest() override
    {
        // The worker ends before the working folder goes.
        mStreaming->mSystem = nullptr;
        mSystem.reset();
    }

    NTechnosoftMultiAxisMotionProfile& Profile() { return *Machine().GetMultiAxisMotionProfile(); }
    NTechnosoftGroup* Group() { return Machine().GetGroup("YXC"); }

    // Turns the axes on, as the control does before it moves them, starts
    // the worker and waits until it is ready.
    void StartWorker(bool simulation = false)
    {
        for (const char* name : {"Y", "X", "C"})
            Machine().GetBoard(name)->GetAxis().AxisOn();
        Profile().StartProcess(simulation);
        ASSERT_TRUE(WaitState(Process::STATE_READY));
    }
    bool WaitState(int state, int timeoutMs = 20000)
    {
        return ArvexTest::WaitUntil([&] { return Profile().GetState() == state; }, timeoutMs);
    }
    void InitAndWait(NMultiAxisPvtProfile* profile, NTechnosoftMultiAxisMotionProfile::PROFILE_MODE mode,
                     const std::string& boards = "XYZABCD", NCoordinateSystem* system = nullptr)
    {
        Profile().Init(profile, Group(), system, Profile().GetNextProfileId(), mode, boards);
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return Profile().IsInitDone() || Profile().IsReady(); }, 20000));
    }
    // A profile of the three axes whose positions count up by one drive unit per point.
    static std::unique_ptr<NMultiAxisPvtProfile> Ramp(size_t points, int timeMs)
    {
        return RampProfile("XZC", points, timeMs, 1.0);
    }

    WorkingFolder mWorking;
};

TEST_F(MultiAxisMotionProfileTest, RequestsOutOfTurnAreRefused)
{
    Machine();
    EXPECT_EQ(Profile().GetState(), Process::STATE_CONSTRUCTED);
    EXPECT_EQ(Profile().GetLastProfileId(), 9999);
    EXPECT_EQ(KeyOf(ErrorOf([&] { Profile().Start(); })), "ERROR_NOT_READY_TO_START");
    auto profile = Ramp(10, 20);
    EXPECT_EQ(KeyOf(ErrorOf([&] {
                  Profile().Init(profile.get(), Group(), nullptr, 1, NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT,
                                 "YXC");
              })),
              "ERROR_NOT_READY_TO_INIT")
        << "the worker is not running yet";

    StartWorker();
    EXPECT_EQ(Profile().GetNextProfileId(), 1);
    EXPECT_EQ(Profile().GetNextProfileId(), 2);
    InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
    EXPECT_TRUE(Profile().IsInitDone());
    EXPECT_EQ(Profile().GetLastProfileId(), 3);
    auto second = Ramp(10, 20);
    EXPECT_EQ(KeyOf(ErrorOf([&] {
                  Profile().Init(second.get(), Group(), nullptr, 4, NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT,
                                 "YXC");
              })),
              "ERROR_NOT_READY_TO_INIT");

    // A stop while the profile waits for its start cleans up.
    Profile().Stop();
    EXPECT_TRUE(Profile().IsReady());
    EXPECT_EQ(Profile().GetNumberOfSenders(), 0u);
    EXPECT_EQ(Profile().GetEndStatus(), Process::END_STOPPED);
    EXPECT_FALSE(Profile().HasErrorFlag());
}

TEST_F(MultiAxisMotionProfileTest, BoardNamesChooseTheSendersAndTheirAxes)
{
    struct Case {
        const char* boards;
        std::vector<std::string> senders;
        std::vector<std::pair<int, std::string>> firstPoints; // drive, position
    };
    const Case cases[] = {
        {"YXC", {"Y", "X", "C"}, {{3, "100"}, {4, "200"}, {2, "300"}}},
        {"XYZABCD", {"Y", "X", "C"}, {{3, "100"}, {4, "200"}, {2, "300"}}},
        {"C", {"C"}, {{2, "300"}}},
        {"YC", {"Y", "C"}, {{3, "100"}, {2, "300"}}},
    };
    StartWorker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boards);
        // Added X, Z, C: the group's boards Y, X, C take them in that order.
        auto profile = MakeProfile({{'X', {{100, 0, 20, 0, 0}, {101, 0, 20, 0, 0}}},
                                    {'Z', {{200, 0, 20, 0, 0}, {201, 0, 20, 0, 0}}},
                                    {'C', {{300, 0, 20, 0, 0}, {301, 0, 20, 0, 0}}}});
        Sim().ClearCalls();
        InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, c.boards);
        ASSERT_TRUE(Profile().IsInitDone());
        EXPECT_EQ(Profile().GetSenderBoardNames(), c.senders);
        std::vector<std::pair<int, std::string>> firstPoints;
        for (const auto& call : Sim().GetCalls())
            if (call.mFunction == "TS_SendPVTFirstPoint")
                firstPoints.emplace_back(call.mAxisId, call.mArgument);
        EXPECT_EQ(firstPoints, c.firstPoints);
        Profile().Stop();
        ASSERT_TRUE(Profile().IsReady());
    }

    // A board that takes part without an axis of its own is refused.
    auto twoAxes = RampProfile("XZ", 5, 20);
    EXPECT_EQ(KeyOf(ErrorOf([&] {
                  Profile().Init(twoAxes.get(), Group(), nullptr, 50, NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT,
                                 "YXC");
              })),
              "ERROR_AXIS_PROFILE_MISSING");
    EXPECT_TRUE(Profile().IsReady());
    auto full = Ramp(5, 20);
    InitAndWait(full.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
    EXPECT_EQ(Profile().GetSenderBoardNames(), (std::vector<std::string>{"Y", "X", "C"}))
        << "the refused init's senders are gone";
}

TEST_F(MultiAxisMotionProfileTest, AWholeProfileIsStreamedUntilTheBuffersAreEmpty)
{
    StartWorker();
    StateRecorder recorder(&Profile());
    auto profile = Ramp(300, 20);
    NCoordinateSystem system;
    InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "XYZABCD", &system);
    ASSERT_TRUE(Profile().IsInitDone());
    EXPECT_EQ(Profile().GetExpectedDuration(), 6000u);
    EXPECT_EQ(Sim().GetPvtBufferCount(3), 100u) << "preloaded up to 100 points";
    EXPECT_EQ(Profile().GetLimits().mMinTimePerPoint, 8.0);

    Profile().Start();
    ASSERT_TRUE(WaitState(Process::STATE_READY));
    EXPECT_EQ(Profile().GetEndStatus(), Process::END_DONE);
    EXPECT_FALSE(Profile().HasErrorFlag());
    EXPECT_EQ(recorder.States(), (std::vector<int>{2, 3, 4, 5, 1}));
    EXPECT_TRUE(recorder.Flags().empty());
    EXPECT_FALSE(Profile().IsSendingPoints());

    for (int drive : {3, 4, 2}) {
        SCOPED_TRACE(drive);
        const auto run = Sim().GetRunPoints(static_cast<uint8_t>(drive));
        ASSERT_EQ(run.size(), 300u);
        EXPECT_EQ(run.front().mPosition, 0);
        EXPECT_EQ(run.back().mPosition, 299);
        EXPECT_EQ(run.back().mVelocity, 0.0);
        for (size_t i = 0; i < run.size(); ++i)
            ASSERT_EQ(run[i].mIntegrityCounter, i % 128) << i;
        EXPECT_FALSE(Sim().IsPvtRunning(static_cast<uint8_t>(drive)));
        EXPECT_EQ(Sim().GetVariable(static_cast<uint8_t>(drive), "APOS"), 299);
    }
    for (const char* file : {"temp/ProfilePreFilter.csv", "temp/ProfilePostFilter.csv", "temp/ConvertedProfile.csv",
                             "temp/Y_pvtIU.csv", "temp/X_pvtIU.csv", "temp/C_pvtIU.csv"})
        EXPECT_TRUE(mWorking.Exists(file)) << file;
}

// The streaming clock, but the profile's thread wakes up late now and then:
// once the first drive plays, every pause at or after the given offsets of
// its start lasts that much longer, as a loaded machine would make it.
class LateWakeUpClock : public StreamingClock {
public:
    LateWakeUpClock(std::vector<uint64_t> offsetsMs, unsigned long lateMs) : mOffsets(std::move(offsetsMs)), mLateMs(lateMs)
    {
    }
    void Pause(unsigned long milliseconds) override
    {
        if (mPlayStart == 0 && NTmlSimulation::Instance().IsPvtRunning(3))
            mPlayStart = TickMs();
        if (mPlayStart != 0 && mNext < mOffsets.size() && TickMs() >= mPlayStart + mOffsets[mNext]) {
            ++mNext;
            milliseconds += mLateMs;
        }
        StreamingClock::Pause(milliseconds);
    }
    size_t LateWakeUps() const { return mNext; }

private:
    std::vector<uint64_t> mOffsets;
    unsigned long mLateMs;
    // Only the profile's thread pauses this clock.
    uint64_t mPlayStart = 0;
    size_t mNext = 0;
};

// Points as short as the filter lets through (8 ms by default) and a little
// longer are streamed to their end: the senders keep ahead of the drives.
TEST_F(MultiAxisMotionProfileTest, PointsAsShortAsTheFilterAllowsAreStreamedToTheEnd)
{
    StartWorker();
    for (int ms : {8, 10, 12}) {
        SCOPED_TRACE(testing::Message() << ms << " ms points");
        auto profile = Ramp(600, ms);
        // The drives keep the points of every run.
        const size_t before = Sim().GetRunPoints(3).size();
        InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
        ASSERT_TRUE(Profile().IsInitDone());
        Profile().Start();
        ASSERT_TRUE(WaitState(Process::STATE_READY));
        EXPECT_EQ(Profile().GetEndStatus(), Process::END_DONE) << KeyOf(Profile().GetLastError());
        for (int drive : {3, 4, 2})
            EXPECT_EQ(Sim().GetRunPoints(static_cast<uint8_t>(drive)).size(), before + 600u) << drive;
        // Never fewer than the preload ahead of the drives.
        EXPECT_GE(Profile().GetSmallestBufferMargin(), 90);
    }
}

TEST_F(MultiAxisMotionProfileTest, BufferExhaustionFailsTheProfile)
{
    StartWorker();
    StateRecorder recorder(&Profile());
    // The profile's thread wakes up 2 s late once the drives play: the 100
    // preloaded points of 8 ms last 0.8 s.
    auto profile = Ramp(400, 8);
    InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
    auto late = std::make_shared<LateWakeUpClock>(std::vector<uint64_t>{0}, 2000);
    late->mSystem = &Machine();
    NScopedTechnosoftClock scoped(late);
    Profile().Start();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return recorder.Flags().size() >= 2; }, 20000));
    ASSERT_TRUE(WaitState(Process::STATE_READY));
    late->mSystem = nullptr;
    EXPECT_EQ(recorder.Flags(), (std::vector<bool>{true, false})) << "raised, then lowered by the clean-up";
    EXPECT_FALSE(Profile().HasErrorFlag());
    EXPECT_EQ(KeyOf(Profile().GetLastError()), "ERROR_BUFFER_EMPTY");
    EXPECT_EQ(Profile().GetEndStatus(), Process::END_FAILED);
    EXPECT_EQ(Profile().GetNumberOfSenders(), 0u);
    EXPECT_LT(Sim().GetRunPoints(3).size(), 400u);
}

// The machine stops as soon as the profile fails, on the thread that tells
// it: the worker's own, in the middle of its clean-up. That stop is served
// once the worker's observers return; it never waits for the worker, which
// could only answer after the wait.
TEST_F(MultiAxisMotionProfileTest, AStopFromTheWorkersOwnThreadAfterADryBufferIsNotWaitedFor)
{
    // Stops the profile when it has failed, as the machine's stop does.
    class MachineStop : public NUtils::NObserver {
    public:
        explicit MachineStop(NTechnosoftMultiAxisMotionProfile& profile) : mProfile(profile)
        {
            mProfile.AddStateObserver(this);
        }
        ~MachineStop() override { mProfile.RemoveStateObserver(this); }
        void UpdateObserver(NUtils::NObservable*, void*) override
        {
            if (mProfile.GetEndStatus() != Process::END_FAILED || mStops.load() > 0)
                return;
            ++mStops;
            mProfile.Stop();
            mReturned = true;
        }
        std::atomic<int> mStops{0};
        std::atomic<bool> mReturned{false};

    private:
        NTechnosoftMultiAxisMotionProfile& mProfile;
    };

    StartWorker();
    auto profile = Ramp(400, 8);
    InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
    ASSERT_TRUE(Profile().IsInitDone());
    MachineStop stop(Profile());
    LogTail log(NLog::LOG_MACHINE);
    // The profile's thread wakes up 2 s late once the drives play: the 100
    // preloaded points of 8 ms last 0.8 s.
    auto late = std::make_shared<LateWakeUpClock>(std::vector<uint64_t>{0}, 2000);
    late->mSystem = &Machine();
    NScopedTechnosoftClock scoped(late);
    Profile().Start();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return stop.mReturned.load(); }, 20000));
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return Profile().IsReady() && !Profile().IsStopRequested(); }, 20000));
    late->mSystem = nullptr;
    EXPECT_EQ(stop.mStops.load(), 1);
    EXPECT_EQ(log.Count("Unable to stop the motion profile."), 0u) << testing::PrintToString(log.Lines());
    EXPECT_EQ(KeyOf(Profile().GetLastError()), "ERROR_BUFFER_EMPTY");
    EXPECT_EQ(Profile().GetEndStatus(), Process::END_FAILED);
    EXPECT_FALSE(Profile().HasErrorFlag());
    EXPECT_EQ(Profile().GetNumberOfSenders(), 0u);

    // The next profile is taken.
    auto next = Ramp(50, 20);
    InitAndWait(next.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
    ASSERT_TRUE(Profile().IsInitDone());
}

TEST_F(MultiAxisMotionProfileTest, LateWakeUpsAreMadeUpAndTheSmallestMarginIsKept)
{
    StartWorker();
    EXPECT_EQ(Profile().GetSmallestBufferMargin(), NTechnosoftMotionProfileSender::kNoMargin);
    // 16 ms points, which the senders refill at one point per 12 ms; three
    // wake-ups 1100 ms late (68 points each) would empty a 100-point preload
    // if the lost time added up.
    auto profile = Ramp(800, 16);
    InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
    ASSERT_TRUE(Profile().IsInitDone());
    auto late = std::make_shared<LateWakeUpClock>(std::vector<uint64_t>{1500, 4500, 7500}, 1100);
    late->mSystem = &Machine();
    {
        NScopedTechnosoftClock scoped(late);
        Profile().Start();
        ASSERT_TRUE(WaitState(Process::STATE_READY));
    }
    late->mSystem = nullptr;
    EXPECT_EQ(late->LateWakeUps(), 3u);
    EXPECT_EQ(Profile().GetEndStatus(), Process::END_DONE) << KeyOf(Profile().GetLastError());
    for (int drive : {3, 4, 2})
        EXPECT_EQ(Sim().GetRunPoints(static_cast<uint8_t>(drive)).size(), 800u) << drive;
    // About 100 points ahead before each late wake-up, 68 fewer after it.
    EXPECT_GE(Profile().GetSmallestBufferMargin(), 30);
    EXPECT_LE(Profile().GetSmallestBufferMargin(), 50);
}

TEST_F(MultiAxisMotionProfileTest, AFailedPreloadRaisesAndLowersTheErrorFlag)
{
    StartWorker();
    StateRecorder recorder(&Profile());
    auto profile = Ramp(20, 20);
    Sim().FailCall("TS_SendPVTFirstPoint", 1, "refused", 4);
    Profile().Init(profile.get(), Group(), nullptr, Profile().GetNextProfileId(),
                   NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return recorder.Flags().size() >= 2; }, 20000));
    EXPECT_TRUE(Profile().IsReady());
    EXPECT_EQ(recorder.Flags(), (std::vector<bool>{true, false}));
    EXPECT_EQ(KeyOf(Profile().GetLastError()), "UNABLE_TO_SEND_FIRST_PVT_POINT");
    EXPECT_EQ(Profile().GetEndStatus(), Process::END_FAILED);

    // The next profile runs.
    auto next = Ramp(20, 20);
    InitAndWait(next.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
    EXPECT_TRUE(Profile().IsInitDone());
}

TEST_F(MultiAxisMotionProfileTest, AStopMidRunReturnsToReadyWithoutAnError)
{
    StartWorker();
    StateRecorder recorder(&Profile());
    auto profile = Ramp(3000, 20);
    InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
    // Three seconds into the run, the stop arrives.
    mStreaming->HoldAfter(3000);
    Profile().Start();
    ASSERT_TRUE(mStreaming->WaitHeld());
    EXPECT_TRUE(Profile().IsSendingPoints());
    EXPECT_GT(Sim().GetRunPoints(3).size(), 100u);
    auto stopper = std::async(std::launch::async, [&] { Profile().Stop(); });
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return Profile().IsStopRequested(); }));
    mStreaming->Release();
    stopper.get();
    EXPECT_TRUE(Profile().IsReady());
    EXPECT_FALSE(Profile().IsStopRequested());
    EXPECT_EQ(Profile().GetEndStatus(), Process::END_STOPPED) << "a profile cut short is no success";
    EXPECT_TRUE(recorder.Flags().empty()) << "a stop is never an error";
    EXPECT_LT(Sim().GetRunPoints(3).size(), 3000u);
}

TEST_F(MultiAxisMotionProfileTest, SimulationOnlyPreloadsAndExports)
{
    StartWorker(true);
    auto profile = Ramp(300, 20);
    Sim().ClearCalls();
    InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_SIMULATED, "YXC");
    ASSERT_TRUE(Profile().IsInitDone());
    Profile().Start();
    ASSERT_TRUE(WaitState(Process::STATE_READY));
    EXPECT_EQ(Profile().GetEndStatus(), Process::END_DONE);
    EXPECT_TRUE(Sim().GetCalls().empty()) << "no drive is touched";
    EXPECT_EQ(Sim().GetPvtBufferCount(3), 0u);
    const std::string exported = mWorking.ReadFile("temp/C_pvtIU.csv");
    EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 102) << "header, 100 preloaded points, end line";
}

TEST_F(MultiAxisMotionProfileTest, AnAdjustedProfileIsNeitherFilteredNorConvertedAgain)
{
    StartWorker(true);
    auto profile = Ramp(10, 600);
    profile->SetDataAdjusted();
    InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_SIMULATED, "YXC");
    EXPECT_FALSE(mWorking.Exists("temp/ProfilePreFilter.csv"));
    EXPECT_EQ(profile->GetProfile('X')->GetNbrOfPoints(), 10u) << "the 600 ms segments were not split";
    Profile().Stop();

    // Adjusting once filters (the 600 ms segments split) and exports.
    auto fresh = Ramp(3, 600);
    InitAndWait(fresh.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_SIMULATED, "YXC");
    EXPECT_EQ(fresh->GetProfile('X')->GetNbrOfPoints(), 5u);
    EXPECT_EQ(Profile().GetExpectedDuration(), 1800u);
    EXPECT_EQ(mWorking.ReadFile("temp/ProfilePreFilter.csv"),
              "Pos(mm or degree),Speed(rad/s),Time(ms),,Pos(mm or degree),Speed(rad/s),Time(ms),,"
              "Pos(mm or degree),Speed(rad/s),Time(ms),,\n"
              "0.000000,0.000000,600,,0.000000,0.000000,600,,0.000000,0.000000,600,,\n"
              "1.000000,0.000000,600,,1.000000,0.000000,600,,1.000000,0.000000,600,,\n"
              "2.000000,0.000000,600,,2.000000,0.000000,600,,2.000000,0.000000,600,,\n");
    EXPECT_NE(mWorking.ReadFile("temp/ProfilePostFilter.csv").find("0.500000,0.000000,300,,"), std::string::npos);
    EXPECT_FALSE(mWorking.Exists("temp/ConvertedProfile.csv")) << "no coordinate system";
}

TEST_F(MultiAxisMotionProfileTest, WithoutSendersTheRunEndsAfterOneWait)
{
    StartWorker();
    auto profile = Ramp(10, 20);
    InitAndWait(profile.get(), NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "");
    ASSERT_TRUE(Profile().IsInitDone());
    EXPECT_EQ(Profile().GetNumberOfSenders(), 0u);
    const uint64_t before = NTechnosoftClock::GetTickMs();
    Profile().Start();
    ASSERT_TRUE(WaitState(Process::STATE_READY));
    EXPECT_EQ(NTechnosoftClock::GetTickMs() - before, 500u) << "one motion-complete poll";
    EXPECT_EQ(Profile().GetEndStatus(), Process::END_DONE);
}

TEST_F(MultiAxisMotionProfileTest, AChannelThatCannotOpenEndsTheWorker)
{
    Machine();
    Sim().FailCall("TS_OpenChannel", 1, "no adapter");
    Profile().StartProcess(false);
    ASSERT_TRUE(WaitState(Process::STATE_ENDED));
    EXPECT_TRUE(Profile().HasErrorFlag());
    EXPECT_EQ(Profile().GetEndStatus(), Process::END_FAILED);
    auto profile = Ramp(10, 20);
    EXPECT_EQ(KeyOf(ErrorOf([&] {
                  Profile().Init(profile.get(), Group(), nullptr, 1, NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT,
                                 "YXC");
              })),
              "ERROR_NOT_READY_TO_INIT");
    Profile().Stop(); // nobody answers: returns at once
    EXPECT_EQ(Profile().GetState(), Process::STATE_ENDED);
}

} // namespace
