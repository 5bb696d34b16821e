// Profile senders and their counter: the drive's preparation for PVT and PT
// points, the points in drive units (velocity, integrity counter), loading
// while the buffer is low, the retry of a failed point, the integrity
// step-back, the drive's buffer errors, the export, and the simulated buffer.

#include "ProfileTestSupport.h"

#include "drive/access/NTechnosoftMemory.h"
#include "drive/profile/NTechnosoftMotionProfileSender.h"
#include "nutils/system/NFatalSignal.h"
#include "nutils/testing/TestSupport.h"

#include <cmath>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uint16_t kPvtStatusAddress = 0x0863;

// PVTSTS bits.
constexpr long kEmpty = 1 << 15;
constexpr long kLow = 1 << 14;
constexpr long kFull = 1 << 13;
constexpr long kIcError = 1 << 12;
constexpr long kExhaustion = 1 << 11;

std::vector<std::string> Tail(const std::vector<std::string>& all, size_t count)
{
    return {all.end() - static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end()};
}

class ProfileSenderTest : public ProfileDriveTest {
protected:
    NTechnosoftBoard& UnitBoard(const std::string& name) { return *Machine().GetBoard(name); }

    template <typename Sender>
    std::unique_ptr<Sender> SenderOn(const std::string& board, NPvtProfile* axis)
    {
        NTechnosoftBoard& b = UnitBoard(board);
        return std::make_unique<Sender>(b.GetSettings(), &b.GetMemory(), axis);
    }

    // Runs the loading loop until every point is sent (or the limit of steps).
    static void Stream(NTechnosoftMotionProfileSender& sender, bool preload = false, int steps = 100000)
    {
        while (!sender.IsAllDataSent() && steps-- > 0) {
            if (!sender.ExecuteLoadingProcess(preload))
                NTechnosoftClock::Sleep(1);
        }
    }
};

TEST(MotionProfileCounterTest, CountsUpToItsLimitAndStepsBackToTheDrive)
{
    NTechnosoftMotionProfileCounter counter(3);
    counter.Increment();
    counter.Increment();
    EXPECT_EQ(counter.GetRemaining(), 2u);
    counter.Increment();
    EXPECT_TRUE(counter.ReachLimit());
    try {
        counter.Increment();
        ADD_FAILURE() << "no overflow";
    } catch (const NUtils::NWException& error) {
        EXPECT_NE(error.ToString().find("Error counter overflow."), std::string::npos);
    }
    EXPECT_EQ(counter.GetValue(), 3u);

    struct Case {
        uint64_t value;
        unsigned short driveCounter;
        bool accepted;
        uint64_t after;
        int difference;
    };
    const Case cases[] = {
        {5, 3, true, 3, 0},      // two points back
        {5, 5, true, 5, 0},      // nothing to do
        {5, 7, false, 5, 126},   // the drive ahead of the sender
        {130, 127, true, 127, 0}, // across the wrap: 2 - 127 + 128 = 3
        {100, 30, false, 100, 70}, // more than 64 points back
        {2, 0, true, 0, 0},
        {2, 126, false, 2, 4},   // more points back than were sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " vs " << c.driveCounter);
        NTechnosoftMotionProfileCounter counter(1000);
        counter.SetValue(c.value);
        if (c.accepted) {
            counter.SetIntegrityCounter(c.driveCounter);
        } else {
            const NUtils::NWException error = ErrorOf([&] { counter.SetIntegrityCounter(c.driveCounter); });
            EXPECT_NE(error.ToString().find("Unexpcted integrity counter difference (" + std::to_string(c.difference) +
                                            ")"),
                      std::string::npos)
                << error.ToString();
        }
        EXPECT_EQ(counter.GetValue(), c.after);
    }
}

TEST_F(ProfileSenderTest, VelocityComesFromTheParabolaThroughThreePoints)
{
    struct Case {
        double p0, p1, p2;
        int t1, t2;
        double velocity;
    };
    const Case cases[] = {
        {0, 100, 200, 10, 30, 8.31255},
        {0, 100, 200, 12, 12, 8.33333},
        {1000, 1100, 1300, 12, 12, 12.54325},
    };
    for (const Case& c : cases) {
        auto profile = MakeProfile({{'X', {{c.p0, 0, 5, 0, 0}, {c.p1, 99, c.t1, 0, 0}, {c.p2, 99, c.t2, 0, 0}}}});
        auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
        EXPECT_NEAR(sender->CalculateVelocity(1), c.velocity, 5e-6) << c.p0 << " " << c.t1 << " " << c.t2;
        EXPECT_EQ(sender->CalculateVelocity(0), 0.0) << "first point";
        EXPECT_EQ(sender->CalculateVelocity(2), 0.0) << "last point";
    }
}

TEST_F(ProfileSenderTest, PreparesTheDriveForPvtOrPtPoints)
{
    auto profile = RampProfile("XZ", 4, 10);
    auto pvt = SenderOn<NTechnosoftMotionProfileSender_PVT>("X", profile->GetProfile('X'));
    Sim().ClearCalls();
    pvt->InitProfile();
    EXPECT_EQ(Tail(Sim().GetExecuted(4), 5),
              (std::vector<std::string>{"SETPVT 0xB080", "MODE PVT", "PVTSENDOFF=0", "CPA", "TUM1"}));
    EXPECT_EQ(Sim().GetVariable(4, "PVTBUFLEN"), 220);
    EXPECT_EQ(Sim().GetMemoryWord(4, 0x086E), 102) << "the low-buffer level of board X";
    EXPECT_EQ(Sim().CountCalls("TS_PVTSetup", 4), 1);

    auto pt = SenderOn<NTechnosoftMotionProfileSender_PT>("C", profile->GetProfile('Z'));
    pt->InitProfile();
    EXPECT_EQ(Tail(Sim().GetExecuted(2), 5),
              (std::vector<std::string>{"SETPT 0xB080", "MODE PT", "PVTSENDOFF=0", "CPA", "TUM1"}));
    EXPECT_EQ(Sim().GetMemoryWord(2, 0x086E), 104);

    // A failed buffer clear is only logged.
    Sim().FailCall("TS_PVTSetup", 1, "clear refused", 3);
    LogTail log(NLog::LOG_MACHINE);
    auto y = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    EXPECT_NO_THROW(y->InitProfile());
    EXPECT_EQ(log.Count("Techonosoft error message when Clearing PVT Buffers (TS_PVTSetup): clear refused"), 1u);
    EXPECT_EQ(Sim().GetMemoryWord(3, 0x086E), 100);
}

TEST_F(ProfileSenderTest, LowBufferLevelFollowsTheBoardName)
{
    mSystem = std::make_unique<NTechnosoftMotionSystem>(UsbChannel());
    const std::pair<const char*, uint16_t> boards[] = {{"Y", 100}, {"X", 102}, {"C", 104}, {"D", 106}, {"P", 100}};
    uint8_t id = 2;
    for (const auto& [name, level] : boards)
        mSystem->AddBoard(UnitSettings(id++, name));
    mSystem->InitCommunication();
    auto profile = RampProfile("X", 2, 10);
    id = 2;
    for (const auto& [name, level] : boards) {
        NTechnosoftBoard& board = *mSystem->GetBoard(name);
        NTechnosoftMotionProfileSender_PVT sender(board.GetSettings(), &board.GetMemory(), profile->GetProfile('X'));
        sender.InitProfile();
        EXPECT_EQ(Sim().GetMemoryWord(id++, 0x086E), level) << name;
    }
}

TEST_F(ProfileSenderTest, TimesAreConvertedToSamplesOnlyOnce)
{
    mSystem = std::make_unique<NTechnosoftMotionSystem>(UsbChannel());
    mSystem->AddBoard(UnitSettings(2, "C", 0.004));
    mSystem->AddBoard(UnitSettings(3, "Y", 0.004));
    mSystem->InitCommunication();
    auto profile = RampProfile("C", 3, 10);
    NPvtProfile* axis = profile->GetProfile('C');
    for (const char* name : {"C", "Y"}) {
        NTechnosoftBoard& board = *mSystem->GetBoard(name);
        NTechnosoftMotionProfileSender_PVT sender(board.GetSettings(), &board.GetMemory(), axis);
        sender.InitProfile();
        EXPECT_EQ(Times(axis), (std::vector<int>{2, 3, 2})) << name;
        EXPECT_TRUE(axis->IsTimeInIU());
    }
    // A copy of the converted profile knows it is converted.
    const NMultiAxisPvtProfile copy(profile.get());
    EXPECT_TRUE(copy.GetProfile('C')->IsTimeInIU());
}

TEST_F(ProfileSenderTest, EachPreparationStepRaisesItsOwnKey)
{
    struct Case {
        bool pt;
        std::function<void(NTechnosoftMotionProfileSender_PVT&)> step;
        const char* key;
        const char* child;
    };
    const Case cases[] = {
        {false, [](auto& s) { s.SetOperationMode(0xB080); }, "UNABLE_TO_SET_PVT", "UNABLE_TO_CALL_EXECUTE"},
        {false, [](auto& s) { s.SetMode(); }, "UNABLE_TO_SET_MODE_PVT", "UNABLE_TO_CALL_EXECUTE"},
        {false, [](auto& s) { s.SetEventsEnabled(true); }, "UNABLE_TO_SET_PVTSENDOFF", "UNABLE_TO_CALL_EXECUTE"},
        {false, [](auto& s) { s.SetCommandPositionAbsolute(); }, "UNABLE_TO_SET_COMMAND_POSITION_ABS",
         "UNABLE_TO_CALL_EXECUTE"},
        {false, [](auto& s) { s.SetPositionningFromReference(); }, "UNABLE_TO_SET_POSITION_FROM_REF",
         "UNABLE_TO_CALL_EXECUTE"},
        {true, [](auto& s) { s.SetOperationMode(0xB080); }, "UNABLE_TO_SET_PVT", "UNABLE_TO_CALL_EXECUTE"},
        {true, [](auto& s) { s.SetMode(); }, "UNABLE_TO_SET_MODE_PT", "UNABLE_TO_CALL_EXECUTE"},
        {false, [](auto& s) { s.SetLowBufferValue(100); }, "UNABLE_TO_SET_LOW_BUFFER", "UNABLE_TO_SET_BUFFER"},
    };
    auto profile = RampProfile("X", 2, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        NTechnosoftBoard& board = UnitBoard("Y");
        std::unique_ptr<NTechnosoftMotionProfileSender_PVT> sender;
        if (c.pt)
            sender = std::make_unique<NTechnosoftMotionProfileSender_PT>(board.GetSettings(), &board.GetMemory(),
                                                                         profile->GetProfile('X'));
        else
            sender = std::make_unique<NTechnosoftMotionProfileSender_PVT>(board.GetSettings(), &board.GetMemory(),
                                                                          profile->GetProfile('X'));
        Sim().FailCall("TS_Execute", 1, "no answer", 3);
        Sim().FailCall("TS_SetBuffer", 1, "no answer", 3);
        const NUtils::NWException error = ErrorOf([&] { c.step(*sender); });
        EXPECT_EQ(KeyOf(error), c.key);
        EXPECT_EQ(ChildKeys(error), std::vector<std::string>{c.child});
        EXPECT_NE(error.ToString().find("Axis 3:"), std::string::npos) << error.ToString();
        Sim().ClearFailures();
    }
}

TEST_F(ProfileSenderTest, PointsCarryTheirIntegrityCounterAndEndAtRest)
{
    auto profile = RampProfile("X", 130, 10, 1.0);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    sender->InitProfile();
    sender->UpdateProfileCounterLimit();
    sender->SendFirstPoint(false);
    EXPECT_TRUE(sender->IsLoading());
    EXPECT_EQ(Sim().GetVariable(3, "PVTSTS") & 0x7F, 1) << "the preset status goes to the drive";
    Stream(*sender);
    ASSERT_TRUE(sender->IsAllDataSent());

    const auto& sent = sender->GetSentPoints();
    ASSERT_EQ(sent.size(), 130u);
    EXPECT_EQ(sent[0].mVelocity, 0.0);
    EXPECT_EQ(sent[0].mIntegrityCounter, 0);
    EXPECT_EQ(sent[1].mIntegrityCounter, 1);
    EXPECT_EQ(sent[127].mIntegrityCounter, 127);
    EXPECT_EQ(sent[128].mIntegrityCounter, 0) << "wraps after 128 points";
    EXPECT_EQ(sent[129].mVelocity, 0.0) << "the last point stands still";
    EXPECT_NEAR(sent[64].mVelocity, 0.1, 1e-9) << "1 unit per 10 samples";
    EXPECT_EQ(sent[64].mPosition, 64);
    EXPECT_EQ(sent[64].mTime, 10u);
    EXPECT_EQ(Sim().GetPvtBufferCount(3), 130u) << "every point accepted by the drive";
    EXPECT_FALSE(Sim().GetVariable(3, "PVTSTS") & kIcError);
}

TEST_F(ProfileSenderTest, PointsGoOutOnePerGapWhileTheBufferIsLow)
{
    // Points of 16 ms: slow enough for the longest gap.
    auto profile = RampProfile("X", 20, 16);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    sender->InitProfile();
    sender->SendFirstPoint(false);
    NTechnosoftMemory& memory = UnitBoard("Y").GetMemory();

    int sent = 0;
    for (int ms = 0; ms < 48; ++ms) {
        sent += sender->ExecuteLoadingProcess(false) ? 1 : 0;
        mStreaming->Pause(1);
    }
    EXPECT_EQ(sent, 4) << "one point per 12 ms";
    for (int ms = 0; ms < 48; ++ms) {
        sent += sender->ExecuteLoadingProcess(true) ? 1 : 0;
        mStreaming->Pause(1);
    }
    EXPECT_EQ(sent, 16) << "one point per 4 ms while preloading";

    // A full buffer stops the loading, whether the drive says so by a
    // message or the loading loop reads it.
    memory.FireMessageReceived(kPvtStatusAddress, kFull | 17);
    EXPECT_FALSE(sender->IsLoading());
    mStreaming->Pause(20);
    EXPECT_FALSE(sender->ExecuteLoadingProcess(false));
    // Low again, with the counter the sender expects: loading resumes.
    memory.FireMessageReceived(kPvtStatusAddress, kLow | 17);
    EXPECT_TRUE(sender->ExecuteLoadingProcess(false));
    EXPECT_TRUE(sender->IsLoading());
}

// A crashed application streams no more points: once the dying mark is set
// (it never clears: in a child of its own) the loading loop sends nothing,
// whatever the buffer asks for, and no new profile starts.
TEST_F(ProfileSenderTest, AfterTheDyingMarkNoPointGoesToTheDrive)
{
    auto profile = RampProfile("X", 40, 16);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    auto next = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    sender->InitProfile();
    sender->SendFirstPoint(false);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int sent = 0;
        for (int ms = 0; ms < 48; ++ms) {
            sent += sender->ExecuteLoadingProcess(false) ? 1 : 0;
            mStreaming->Pause(1);
        }
        if (sent == 0)
            ::_exit(3); // the stream never ran
        NUtils::NFatalSignal::MarkDying();
        const uint64_t before = sender->GetLastSentPointNumber();
        for (int ms = 0; ms < 96; ++ms) {
            sent = sender->ExecuteLoadingProcess(false) ? 1 : 0;
            if (sent != 0 || sender->GetLastSentPointNumber() != before)
                ::_exit(4);
            mStreaming->Pause(1);
        }
        next->SendFirstPoint(false);
        ::_exit(next->GetLastSentPointNumber() == 0 ? 0 : 5);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    const bool ended = ArvexTest::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                            std::chrono::seconds(60));
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the child did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_NE(WEXITSTATUS(status), 3) << "nothing was streamed before the mark";
    EXPECT_NE(WEXITSTATUS(status), 4) << "a point went out after the mark";
    EXPECT_NE(WEXITSTATUS(status), 5) << "a profile started after the mark";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The drive plays a point in its own time: the sender must send faster than
// the shortest point plays, down to the 8 ms the profile filter lets through.
TEST_F(ProfileSenderTest, TheGapIsShorterThanTheShortestPoint)
{
    struct Case {
        std::vector<int> times; // ms of points 1 on (point 0 plays before the stream)
        int gap;
    };
    const Case cases[] = {
        {{8}, 6},  {{10}, 7}, {{11}, 8}, {{12}, 9}, {{13}, 9}, {{16}, 12}, {{40}, 12},
        {{40, 40, 8, 40}, 6},   // one short point paces the whole profile
        {{20, 0, 20}, 12},      // a point of no time paces nothing
    };
    for (const Case& c : cases) {
        std::vector<NPvt> points{{0.0, 0.0, 500, 0.0, 0.0}};
        for (size_t i = 0; i < 30; ++i)
            points.emplace_back(static_cast<double>(i + 1), 0.0, c.times[i % c.times.size()], 0.0, 0.0);
        auto profile = MakeProfile({{'X', points}});
        auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
        SCOPED_TRACE(testing::Message() << c.times.front() << " ms points, " << c.times.size() << " kinds");
        sender->InitProfile();
        sender->SendFirstPoint(false);
        EXPECT_EQ(sender->GetStreamingInterval(), c.gap);
        // Streamed for 72 ms: one point at once, then one per gap.
        int sent = 0;
        for (int ms = 0; ms < 72; ++ms) {
            sent += sender->ExecuteLoadingProcess(false) ? 1 : 0;
            mStreaming->Pause(1);
        }
        EXPECT_EQ(sent, (72 + c.gap - 1) / c.gap);
    }
}

TEST_F(ProfileSenderTest, ALateWakeUpIsMadeUpAndTheScheduleKeepsItsPace)
{
    auto profile = RampProfile("X", 40, 16);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    NTechnosoftMemory& memory = UnitBoard("Y").GetMemory();
    // Only the drive messages of the test reach the sender.
    mStreaming->mSystem = nullptr;
    sender->InitProfile();
    sender->SendFirstPoint(false);
    auto burst = [&] {
        int sent = 0;
        while (sender->ExecuteLoadingProcess(false))
            ++sent;
        return sent;
    };
    EXPECT_EQ(burst(), 1) << "the first streamed point is due at once";
    EXPECT_EQ(sender->GetTimeToNextSend(false), 12u);

    // Woken 5 ms late: the point goes out, and the next is due 7 ms later.
    mStreaming->Pause(17);
    EXPECT_EQ(burst(), 1);
    EXPECT_EQ(sender->GetTimeToNextSend(false), 7u);

    // Woken 55 ms late: the five points due meanwhile go out back to back.
    mStreaming->Pause(62);
    EXPECT_EQ(sender->GetTimeToNextSend(false), 0u);
    EXPECT_EQ(burst(), 5);
    EXPECT_EQ(sender->GetTimeToNextSend(false), 5u) << "back on the schedule";
    mStreaming->Pause(5);
    EXPECT_EQ(burst(), 1);
    EXPECT_EQ(sender->GetLastSentPointNumber(), 9u);

    // A wait between preloading and streaming is owed nothing: the drive
    // was not playing.
    for (int ms = 0; ms < 8; ++ms) {
        sender->ExecuteLoadingProcess(true);
        mStreaming->Pause(1);
    }
    EXPECT_EQ(sender->GetLastSentPointNumber(), 11u) << "one point per 4 ms while preloading";
    mStreaming->Pause(500);
    EXPECT_EQ(burst(), 1);
    EXPECT_EQ(sender->GetTimeToNextSend(false), 12u);

    // Neither is the time the buffer was full.
    memory.FireMessageReceived(kPvtStatusAddress, kFull | 12);
    mStreaming->Pause(300);
    memory.FireMessageReceived(kPvtStatusAddress, kLow | 12);
    EXPECT_EQ(burst(), 1);
}

TEST_F(ProfileSenderTest, TheMarginCountsThePointsSentButNotYetPlayed)
{
    // 10 points of 16 ms preloaded, then streaming at one point per 12 ms:
    // the drive plays one point per 16 ms from the first streaming step.
    auto profile = RampProfile("X", 60, 16);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    sender->InitProfile();
    sender->UpdateProfileCounterLimit();
    sender->SendFirstPoint(false);
    EXPECT_EQ(sender->GetSmallestBufferMargin(), NTechnosoftMotionProfileSender::kNoMargin);
    while (sender->GetLastSentPointNumber() < 10)
        if (!sender->ExecuteLoadingProcess(true))
            mStreaming->Pause(1);
    EXPECT_EQ(sender->GetSmallestBufferMargin(), NTechnosoftMotionProfileSender::kNoMargin)
        << "preloading plays nothing";

    for (int ms = 0; ms < 120; ++ms) {
        sender->ExecuteLoadingProcess(false);
        mStreaming->Pause(1);
    }
    EXPECT_EQ(sender->GetSmallestBufferMargin(), 10) << "on schedule the margin only grows";

    // 100 ms late, 220 ms into the stream: ten points sent meanwhile, 13
    // played, then the catch-up.
    mStreaming->Pause(100);
    EXPECT_TRUE(sender->ExecuteLoadingProcess(false));
    EXPECT_EQ(sender->GetSmallestBufferMargin(), 7);
    Stream(*sender);
    EXPECT_EQ(sender->GetSmallestBufferMargin(), 7);
}

// The whole profile is in drive units once the first point is sent: what
// the sender does per streamed point is a copy, whatever the profile holds.
TEST_F(ProfileSenderTest, EveryPointIsInDriveUnitsBeforeTheStream)
{
    auto profile = RampProfile("X", 40, 10, 1.0);
    NPvtProfile* axis = profile->GetProfile('X');
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", axis);
    sender->InitProfile();
    sender->UpdateProfileCounterLimit();
    sender->SendFirstPoint(false);
    EXPECT_EQ(sender->GetPreparedPoints(), 40u);
    // The profile is no longer read while streaming.
    for (size_t i = 0; i < axis->GetNbrOfPoints(); ++i) {
        axis->GetPoint(i)->SetPosition(5000.0);
        axis->GetPoint(i)->SetTime(99);
    }
    Stream(*sender);
    ASSERT_TRUE(sender->IsAllDataSent());
    const auto& sent = sender->GetSentPoints();
    ASSERT_EQ(sent.size(), 40u);
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].mPosition, static_cast<int64_t>(i));
        EXPECT_EQ(sent[i].mTime, 10u);
        EXPECT_EQ(sent[i].mIntegrityCounter, i % 128);
        EXPECT_NEAR(sent[i].mVelocity, i == 0 || i == 39 ? 0.0 : 0.1, 1e-9);
    }
}

// A sender on a drive that plays, whose messages never reach it (a machine
// whose I/O loop runs late): it preloads, the group starts, and it streams.
class StarvedSenderTest : public ProfileSenderTest {
protected:
    // 10 ms points: the 100 preloaded points play in a second.
    void Start(size_t points)
    {
        mProfile = RampProfile("X", points, 10, 1.0);
        mSender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", mProfile->GetProfile('X'));
        mStreaming->mSystem = nullptr;
        UnitBoard("Y").GetAxis().AxisOn();
        mSender->InitProfile();
        mSender->UpdateProfileCounterLimit();
        mSender->SendFirstPoint(false);
        while (mSender->GetLastSentPointNumber() < 100)
            if (!mSender->ExecuteLoadingProcess(true))
                mStreaming->Pause(1);
        mSender->ExecuteTML("UPD");
        ASSERT_TRUE(Sim().IsPvtRunning(3));
    }
    // Streams for that long on the drive's clock (or until every point is sent).
    void StreamFor(int ms)
    {
        const uint64_t end = NTechnosoftClock::GetTickMs() + static_cast<uint64_t>(ms);
        while (!mSender->IsAllDataSent() && NTechnosoftClock::GetTickMs() < end)
            if (!mSender->ExecuteLoadingProcess(false))
                mStreaming->Pause(1);
    }
    static uint16_t DriveStatus() { return static_cast<uint16_t>(Sim().GetVariable(3, "PVTSTS")); }

    std::unique_ptr<NMultiAxisPvtProfile> mProfile;
    std::unique_ptr<NTechnosoftMotionProfileSender_PVT> mSender;
};

// The drive refuses a point once its buffer is full; its report that the
// buffer is low again never comes. By the profile's times the report is
// overdue, and the sender asks the drive itself: the profile plays to its end.
TEST_F(StarvedSenderTest, AnOverdueLowBufferReportIsNotWaitedFor)
{
    LogTail log(NLog::LOG_MACHINE);
    Start(1200);
    StreamFor(20000);
    ASSERT_TRUE(mSender->IsAllDataSent()) << "stuck at point " << mSender->GetLastSentPointNumber();
    mStreaming->Pause(3000);
    EXPECT_EQ(Sim().GetRunPoints(3).size(), 1200u);
    EXPECT_EQ(DriveStatus() & kExhaustion, 0) << "the drive never ran dry";
    EXPECT_GT(mSender->GetStatusReads(), 0);
    // The buffer full at 220, read low again 124 points later at the latest.
    EXPECT_GE(mSender->GetSmallestBufferMargin(), 90);
    EXPECT_EQ(mSender->GetMarginWarnings(), 0);
    EXPECT_EQ(log.Count("Buffer margin low"), 0u);
}

// The sender is stalled for 1.5 s (150 points) with 100 points ahead of the
// drive: the buffer runs dry. The sender's next step ends the profile with
// the drive's exhaustion at once, without sending another point, though no
// report of the drive reaches it; the margin running low was a warning.
TEST_F(StarvedSenderTest, ADryBufferEndsTheStreamAtOnce)
{
    LogTail log(NLog::LOG_MACHINE);
    Start(1200);
    StreamFor(300);
    ASSERT_FALSE(mSender->IsAllDataSent());
    EXPECT_EQ(mSender->GetMarginWarnings(), 0);
    mStreaming->Pause(1500);
    ASSERT_EQ(DriveStatus() & kExhaustion, kExhaustion) << "the drive ran dry";
    const int sends = Sim().CountCalls("TS_SendPVTPoint", 3);
    const uint64_t sent = mSender->GetLastSentPointNumber();
    EXPECT_EQ(KeyOf(ErrorOf([&] { mSender->ExecuteLoadingProcess(false); })), "ERROR_BUFFER_EMPTY");
    EXPECT_EQ(Sim().CountCalls("TS_SendPVTPoint", 3), sends) << "no point sent to a dry buffer";
    EXPECT_EQ(mSender->GetLastSentPointNumber(), sent);
    EXPECT_LT(mSender->GetSmallestBufferMargin(), 0);
    EXPECT_EQ(mSender->GetMarginWarnings(), 1);
    EXPECT_EQ(log.Count("[WRN] Technosoft Axis - Y: Buffer margin low:"), 1u) << testing::PrintToString(log.Lines());
    EXPECT_EQ(log.Count("[WRN] Technosoft Axis - Y: Buffer exhaustion."), 1u);
}

TEST_F(ProfileSenderTest, TheDrivesIntegrityCounterWinsWhenTheBufferTurnsLow)
{
    auto profile = RampProfile("X", 10, 10);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    NTechnosoftMemory& memory = UnitBoard("Y").GetMemory();
    // Only the drive messages of the test reach the senders.
    mStreaming->mSystem = nullptr;
    sender->InitProfile();
    sender->SendFirstPoint(false);
    while (sender->GetLastSentPointNumber() < 5)
        if (!sender->ExecuteLoadingProcess(false))
            NTechnosoftClock::Sleep(1);
    memory.FireMessageReceived(kPvtStatusAddress, kFull | 5);

    // The drive took points 0 to 2 only: points 3 and 4 go again.
    memory.FireMessageReceived(kPvtStatusAddress, kLow | 3);
    Stream(*sender);
    std::vector<int> counters;
    for (const auto& point : sender->GetSentPoints())
        counters.push_back(point.mIntegrityCounter);
    EXPECT_EQ(counters, (std::vector<int>{0, 1, 2, 3, 4, 3, 4, 5, 6, 7, 8, 9}));

    // A drive ahead of the sender ends the profile.
    auto other = SenderOn<NTechnosoftMotionProfileSender_PVT>("X", profile->GetProfile('X'));
    NTechnosoftMemory& xMemory = UnitBoard("X").GetMemory();
    other->InitProfile();
    other->SendFirstPoint(false);
    while (other->GetLastSentPointNumber() < 5)
        if (!other->ExecuteLoadingProcess(false))
            NTechnosoftClock::Sleep(1);
    xMemory.FireMessageReceived(kPvtStatusAddress, kFull | 5);
    xMemory.FireMessageReceived(kPvtStatusAddress, kLow | 7);
    const NUtils::NWException error = ErrorOf([&] { other->ExecuteLoadingProcess(false); });
    EXPECT_NE(error.ToString().find("Unexpcted integrity counter difference (126)"), std::string::npos);
}

TEST_F(ProfileSenderTest, AFailedPointIsTriedOnceMoreAfter30Ms)
{
    auto profile = RampProfile("X", 3, 10);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    sender->InitProfile();
    sender->SendFirstPoint(false);
    mStreaming->Pause(20);
    Sim().FailCall("TS_SendPVTPoint", 1, "busy", 3);
    LogTail log(NLog::LOG_MACHINE);
    const uint64_t before = NTechnosoftClock::GetTickMs();
    EXPECT_TRUE(sender->ExecuteLoadingProcess(false));
    EXPECT_EQ(NTechnosoftClock::GetTickMs() - before, 30u);
    EXPECT_EQ(sender->GetSentPoints().size(), 2u);
    EXPECT_EQ(Sim().GetPvtBufferCount(3), 2u);
    // Mended by the retry: a warning with the drive's reason, no error.
    EXPECT_EQ(log.Count("[ERR]"), 0u) << testing::PrintToString(log.Lines());
    EXPECT_EQ(log.Count("[SWD] Technosoft Axis - Y: Point 1 refused by the drive: busy"), 1u);
    EXPECT_EQ(log.Count("[WRN] Technosoft Axis - Y: Failed to send next point. Waiting now and will try again."), 1u);

    mStreaming->Pause(20);
    Sim().FailCall("TS_SendPVTPoint", 2, "busy", 3);
    LogTail lost(NLog::LOG_MACHINE);
    const NUtils::NWException error = ErrorOf([&] { sender->ExecuteLoadingProcess(false); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_SEND_NEXT_PVT_POINT");
    EXPECT_EQ(sender->GetSentPoints().size(), 2u);
    // The point is lost: now it is an error.
    EXPECT_EQ(lost.Count("[ERR] Technosoft Axis - Y: Techonosoft error message: busy"), 1u);
    EXPECT_EQ(lost.Count("[ERR] Technosoft Axis - Y: Axis 3: Unable to send next PVT point."), 1u)
        << testing::PrintToString(lost.Lines());
}

// The drive's messages come late on a busy machine: the sender still thinks
// the buffer has room when the drive refuses a point because it is full.
TEST_F(ProfileSenderTest, APointRefusedByAFullBufferWaitsForTheBufferToRunLow)
{
    auto profile = RampProfile("X", 260, 10);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    NTechnosoftMemory& memory = UnitBoard("Y").GetMemory();
    // No drive message reaches the sender: it never hears of the full buffer.
    mStreaming->mSystem = nullptr;
    sender->InitProfile();
    sender->SendFirstPoint(false);
    LogTail log(NLog::LOG_MACHINE);
    for (int ms = 0; ms < 2000 && sender->IsLoading(); ++ms) {
        ASSERT_NO_THROW(sender->ExecuteLoadingProcess(true)) << "after " << sender->GetSentPoints().size();
        mStreaming->Pause(1);
    }
    // The drive holds 220 points; the refused one is neither counted nor lost.
    EXPECT_FALSE(sender->IsLoading());
    EXPECT_EQ(Sim().GetPvtBufferCount(3), 220u);
    EXPECT_EQ(sender->GetSentPoints().size(), 220u);
    EXPECT_EQ(sender->GetLastSentPointNumber(), 220u);

    // Told the buffer is low while it is still full: refused again, quietly.
    memory.FireMessageReceived(kPvtStatusAddress, kLow | (220 & 0x7F));
    mStreaming->Pause(20);
    EXPECT_NO_THROW(EXPECT_FALSE(sender->ExecuteLoadingProcess(true)));
    EXPECT_EQ(Sim().GetPvtBufferCount(3), 220u);
    EXPECT_EQ(sender->GetSentPoints().size(), 220u);
    // Handled both times: the drive's reason is in the log, as no error.
    EXPECT_EQ(log.Count("[ERR]"), 0u) << testing::PrintToString(log.Lines());
    EXPECT_EQ(log.Count("[SWD] Technosoft Axis - Y: Point 220 refused by the drive: PVT buffer overflow."), 2u);
}

TEST_F(ProfileSenderTest, TheDrivesBufferErrorsEndTheProfile)
{
    auto profile = RampProfile("X", 3, 10);
    struct Case {
        long status;
        const char* key;
    };
    const Case cases[] = {{kEmpty | kExhaustion, "ERROR_BUFFER_EMPTY"}, {kIcError, "ERROR_CRC"},
                          {kExhaustion | kIcError, "ERROR_BUFFER_EMPTY"}};
    for (const Case& c : cases) {
        auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
        UnitBoard("Y").GetMemory().FireMessageReceived(kPvtStatusAddress, c.status);
        EXPECT_EQ(KeyOf(ErrorOf([&] { sender->CheckForError(); })), c.key);
        EXPECT_EQ(KeyOf(ErrorOf([&] { sender->ExecuteLoadingProcess(false); })), c.key);
    }
    UnitBoard("Y").GetMemory().FireMessageReceived(kPvtStatusAddress, kEmpty);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", profile->GetProfile('X'));
    EXPECT_NO_THROW(sender->CheckForError());
    EXPECT_TRUE(sender->IsMotionComplete());
}

TEST_F(ProfileSenderTest, ExportWritesTheSentPointsWhenMoreThanOne)
{
    WorkingFolder folder;
    std::filesystem::create_directory("temp");
    auto one = RampProfile("X", 1, 10);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_PVT>("Y", one->GetProfile('X'));
    sender->InitProfile();
    sender->SendFirstPoint(false);
    EXPECT_TRUE(sender->IsAllDataSent());
    sender->ExportProfileIU();
    EXPECT_FALSE(folder.Exists("temp/Y_pvtIU.csv"));

    auto three = MakeProfile({{'X', {{0.0, 0, 10, 0, 0}, {10.0, 0, 10, 0, 0}, {-5.0, 0, 20, 0, 0}}}});
    auto exported = SenderOn<NTechnosoftMotionProfileSender_PVT>("X", three->GetProfile('X'));
    exported->InitProfile();
    exported->SendFirstPoint(false);
    Stream(*exported);
    exported->ExportProfileIU();
    EXPECT_EQ(folder.ReadFile("temp/X_pvtIU.csv"), "P(IU),V(IU),T(IU),IC\n"
                                                   "0,0.000000,10,0\n"
                                                   "10,0.408915,10,1\n"
                                                   "-5,0.000000,20,2\n"
                                                   "\n");
}

TEST_F(ProfileSenderTest, SimulatedSenderPlaysTheDrivesBuffer)
{
    auto profile = RampProfile("X", 300, 10);
    auto sender = SenderOn<NTechnosoftMotionProfileSender_Simulated>("Y", profile->GetProfile('X'));
    NTechnosoftParameter_PVTSTS& status = UnitBoard("Y").GetMemory().GetParameter_PVTSTS();
    Sim().ClearCalls();
    sender->InitProfile();
    EXPECT_TRUE(status.IsBufferEmpty());
    EXPECT_FALSE(status.IsBufferLow());
    sender->SendFirstPoint(true);
    EXPECT_EQ(sender->GetFillLevel(), 1u);
    for (int step = 0; step < 10000 && sender->IsLoading(); ++step)
        if (!sender->ExecuteLoadingProcess(true))
            NTechnosoftClock::Sleep(1);
    EXPECT_EQ(sender->GetFillLevel(), 220u) << "loads until the simulated buffer is full";
    EXPECT_TRUE(status.IsBufferFull());
    EXPECT_EQ(status.GetIntegrityCounter(), 220 % 128);
    EXPECT_EQ(Sim().GetCalls().size(), 0u) << "no drive is touched";

    // Draining: one point per 8 ms; low below 100.
    for (int i = 0; i < 125; ++i) {
        sender->UpdateForSimulation();
        NTechnosoftClock::Sleep(8);
    }
    EXPECT_EQ(sender->GetFillLevel(), 95u);
    EXPECT_TRUE(status.IsBufferLow());
    EXPECT_FALSE(status.IsBufferFull());
}

} // namespace
