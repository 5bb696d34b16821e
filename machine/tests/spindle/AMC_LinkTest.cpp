// The spindle drive link against a simulated drive on a pseudo-terminal:
// set-up, reply acceptance, resends, time-outs and reconnection.

#include "machine/spindle/drive/AMC_Controller_Instance.h"

#include "machine/tests/spindle/SimulatedSpindleDrive.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using SpindleDriveSim::Bytes;
using SpindleDriveSim::Fault;
using SpindleDriveSim::Hex;
using SpindleDriveSim::SimulatedSpindleDrive;
using SpindleDriveSim::TestClock;

namespace {

const char* kWriteAccess = "A5 3F 06 07 00 01 79 16 0F 00 10 3E 0A";

// The time-out of an exchange whose answer comes: a hang guard, whose
// half-time resend (10 s in) a drive held up on a busy host does not meet.
constexpr unsigned kAnswerComesMs = 20000;

std::string MessageOf(const NUtils::NWException& aError) { return aError.GetText().Str(); }

AMC_Packet SpeedRead()
{
    AMC_Packet packet(NLog::LOG_ROBOT);
    packet.GetHeader().SetAddress(0x3F);
    packet.GetHeader().SetCommandFlag(COMMAND_READ);
    packet.GetHeader().SetStatus1(0x11);
    packet.GetHeader().SetDataWords(2);
    return packet;
}

class AMCLink : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mDrive.Device().empty());
        mDrive.SetValue(0x11, 0, Bytes("9A 19 00 00"));
        mDrive.OnSilent([this] { mClock->SetFast(true); });
    }

    // Sets the link up and forgets the write-access request.
    void SetUpLink()
    {
        ASSERT_EQ(SpindleDriveSim::ErrorOf([&] { mLink.SetupSerial(mDrive.Device(), false); }), "");
        ASSERT_FALSE(mLink.NeedsToSetupSerial());
        mDrive.ClearRequests();
    }

    // The exchange's error text, or "" when it returned.
    std::string Exchange(AMC_Packet& aPacket, unsigned aTimeoutMs = 2500, bool aKeepLink = false,
                         AMC_Packet* aReply = nullptr)
    {
        try {
            AMC_Packet reply = mLink.SendMessageAndGetResponse(aPacket, aTimeoutMs, 0, "test", aKeepLink);
            if (aReply)
                *aReply = reply;
            return "";
        } catch (const NUtils::NWException& e) {
            return MessageOf(e);
        }
    }

    std::shared_ptr<TestClock> mClock = std::make_shared<TestClock>();
    SimulatedSpindleDrive mDrive;
    AMC_Controller_Instance mLink{mClock};
};

TEST_F(AMCLink, SetUpOpensThePortAndAsksForWriteAccess)
{
    EXPECT_TRUE(mLink.NeedsToSetupSerial());
    testing::internal::CaptureStdout();
    mLink.SetupSerial(mDrive.Device(), false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("AMC_Controller_Instance::SetupSerial\n"), std::string::npos);
    EXPECT_NE(out.find("Opened serial port, gain write access\n"), std::string::npos);
    EXPECT_FALSE(mLink.NeedsToSetupSerial());
    EXPECT_FALSE(mLink.NeedsToReconnect());

    const auto requests = mDrive.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Hex(requests[0].bytes), kWriteAccess);

    // Set up again while open: nothing more is sent.
    mLink.SetupSerial(mDrive.Device(), false);
    EXPECT_EQ(mDrive.RequestCount(), 1u);

    // The next request carries sequence 2 and gets the drive's reply data.
    AMC_Packet read = SpeedRead();
    AMC_Packet reply(NLog::LOG_ROBOT);
    EXPECT_EQ(Exchange(read, kAnswerComesMs, false, &reply), "");
    EXPECT_EQ(Hex(mDrive.Requests().at(1).bytes), "A5 3F 09 11 00 02 6C 58 0A");
    EXPECT_EQ(Hex(reply.GetData()), "9A 19 00 00");
    EXPECT_EQ(reply.GetHeader().GetAddress(), 0xFF);
}

TEST_F(AMCLink, FindsTheReplyAmongOtherBytes)
{
    SetUpLink();
    // Whatever its status bytes say: the drive's status is not the link's to judge.
    for (Fault fault : {Fault::None, Fault::ForeignFirst, Fault::Split, Fault::NoiseFirst, Fault::OtherStatus}) {
        SCOPED_TRACE(static_cast<int>(fault));
        mDrive.ClearRequests();
        mDrive.QueueFaults({fault});
        AMC_Packet read = SpeedRead();
        AMC_Packet reply(NLog::LOG_ROBOT);
        EXPECT_EQ(Exchange(read, kAnswerComesMs, false, &reply), "");
        EXPECT_EQ(Hex(reply.GetData()), "9A 19 00 00");
        EXPECT_EQ(reply.GetHeader().GetAddress(), 0xFF);
        EXPECT_EQ(mDrive.RequestCount(), 1u); // accepted at the first answer
    }
    EXPECT_FALSE(mLink.NeedsToReconnect());
}

TEST_F(AMCLink, DamagedReplyIsAskedAgainAtOnce)
{
    SetUpLink();
    for (Fault fault : {Fault::BadHeaderCrc, Fault::BadDataCrc, Fault::Truncated}) {
        SCOPED_TRACE(static_cast<int>(fault));
        mDrive.ClearRequests();
        mDrive.QueueFaults({fault});
        AMC_Packet read = SpeedRead();
        AMC_Packet reply(NLog::LOG_ROBOT);
        // The answer comes: the time-out only ends a hung exchange. Its
        // half-time resend would come 10 s into it on the link's clock.
        const uint64_t start = mClock->GetTickMs();
        testing::internal::CaptureStdout();
        EXPECT_EQ(Exchange(read, kAnswerComesMs, false, &reply), "");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Hex(reply.GetData()), "9A 19 00 00");

        // The same packet again, long before half-time on the link's own
        // clock, and its answer taken.
        const auto requests = mDrive.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].bytes, requests[0].bytes);
        EXPECT_LT(mLink.GetLastSendTick() - start, 5000u);
        EXPECT_NE(out.find("Retry sending spindle controller packet"), std::string::npos);
    }
    EXPECT_FALSE(mLink.NeedsToReconnect());
}

TEST_F(AMCLink, AReplyInThePortByTheDeadlineIsTakenWhetherThePortsThreadHasRunOrNot)
{
    SetUpLink();
    // The link's deadline passes as soon as the drive's answer is in the
    // host's port, as on a host so busy that the port's own thread has not
    // had its turn since. The answer came in time: it is the reply. The
    // half-time resend that the late-running caller still makes goes
    // unanswered. The fault is the speed read's own (a late resend of the
    // set-up's write access must not take it), and there is one read: its
    // resend, still on the way to the drive, would take a next read's fault.
    mDrive.OnAnswered([this] { mClock->Skip(5000); });
    mDrive.SetDefaultFault(Fault::Silent);
    mDrive.QueueFaultsFor(0x11, {Fault::AtTheDeadline});
    AMC_Packet read = SpeedRead();
    AMC_Packet reply(NLog::LOG_ROBOT);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Exchange(read, 2500, false, &reply), "");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Hex(reply.GetData()), "9A 19 00 00");
    EXPECT_FALSE(mLink.NeedsToReconnect());
}

TEST_F(AMCLink, UnansweredRequestIsSentAgainAtHalfTimeThenFails)
{
    SetUpLink();
    mDrive.SetDefaultFault(Fault::Silent);
    AMC_Packet read = SpeedRead();
    // The link's time moves only by its own pauses from here: its sends are
    // judged on its clock, however late a busy host runs its thread.
    mClock->HoldRealTimeWhileFast();
    mClock->SetFast(true);
    const uint64_t start = mClock->GetTickMs();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Exchange(read), "no response from controller");
    const std::string out = testing::internal::GetCapturedStdout();
    const uint64_t end = mClock->GetTickMs();

    // Written at once, and once more after half of the 2500 ms.
    EXPECT_GE(mLink.GetLastSendTick() - start, 1250u);
    EXPECT_LE(mLink.GetLastSendTick() - start, 1400u);
    EXPECT_GE(end - start, 2500u);
    EXPECT_LE(end - start, 2700u);
    size_t retries = 0;
    for (size_t at = out.find("Retry sending"); at != std::string::npos; at = out.find("Retry sending", at + 1))
        ++retries;
    EXPECT_EQ(retries, 1u);
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return mDrive.RequestCount() == 2; }, 10000));
    const auto requests = mDrive.Requests();
    EXPECT_EQ(requests[0].bytes, requests[1].bytes);
    EXPECT_TRUE(mLink.NeedsToReconnect());
    EXPECT_FALSE(mLink.NeedsToSetupSerial());

    // Replies only for other addresses time out the same way (a shorter
    // time-out, in real time).
    mClock->SetFast(false);
    mDrive.SetDefaultFault(Fault::ForeignOnly);
    mDrive.ClearRequests();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Exchange(read, 600), "no response from controller");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return mDrive.RequestCount() == 2; }, 10000));
}

TEST_F(AMCLink, KeepLinkLeavesTheLinkAloneOnFailure)
{
    SetUpLink();
    mDrive.SetDefaultFault(Fault::Silent);
    AMC_Packet read = SpeedRead();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Exchange(read, 2500, true), "no response from controller");
    EXPECT_FALSE(mLink.NeedsToReconnect());
    EXPECT_EQ(Exchange(read, 2500, false), "no response from controller");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(mLink.NeedsToReconnect());
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return mDrive.RequestCount() == 4; }, 10000));

    // Closing clears the mark; a new set-up starts again at sequence 1.
    mLink.SetupSerial(mDrive.Device(), true);
    EXPECT_TRUE(mLink.NeedsToSetupSerial());
    EXPECT_FALSE(mLink.NeedsToReconnect());
    mDrive.SetDefaultFault(Fault::None);
    mClock->SetFast(false);
    mDrive.ClearRequests();
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mLink.SetupSerial(mDrive.Device(), false); }), "");
    EXPECT_FALSE(mLink.NeedsToSetupSerial());
    ASSERT_EQ(mDrive.RequestCount(), 1u);
    EXPECT_EQ(Hex(mDrive.Requests()[0].bytes), kWriteAccess);
}

TEST_F(AMCLink, FailedSetUpLeavesTheLinkToBeSetUpAgain)
{
    // A device that does not exist: a second look a second later, then the error.
    mClock->SetFast(true);
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mLink.SetupSerial("/nonexistent/ttyAMC", false); }),
              "Unable to open serial port /nonexistent/ttyAMC");
    EXPECT_TRUE(mLink.NeedsToSetupSerial());
    const auto sleeps = mClock->Sleeps();
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps.back(), 1000u);
    mClock->SetFast(false);

    // A drive that does not answer the write access (nor its resend).
    mDrive.SetDefaultFault(Fault::Silent);
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mLink.SetupSerial(mDrive.Device(), false); }),
              "no response from controller");
    EXPECT_TRUE(mLink.NeedsToSetupSerial());
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return mDrive.RequestCount() == 2; }, 10000));

    // The next set-up builds a new port: sequence 1 again.
    mDrive.SetDefaultFault(Fault::None);
    mClock->SetFast(false);
    mDrive.ClearRequests();
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mLink.SetupSerial(mDrive.Device(), false); }), "");
    EXPECT_FALSE(mLink.NeedsToSetupSerial());
    ASSERT_EQ(mDrive.RequestCount(), 1u);
    EXPECT_EQ(Hex(mDrive.Requests()[0].bytes), kWriteAccess);
}

// Without a port: the exchange's own bookkeeping, in fast time.
TEST(AMCLinkTiming, SequenceWrapsAndPacketsKeepTheirGap)
{
    auto clock = std::make_shared<TestClock>(false);
    clock->SetFast(true);
    AMC_Controller_Instance link(clock);
    AMC_Packet packet(NLog::LOG_ROBOT);
    packet.GetHeader().SetAddress(0x3F);
    packet.GetHeader().SetCommandFlag(COMMAND_WRITE);
    packet.GetPacketData().AppendData({0x01, 0x00});

    std::vector<uint8_t> controls;
    for (int i = 0; i < 17; ++i) {
        try {
            link.SendMessageAndGetResponse(packet, 0, 0, "gap", true);
            ADD_FAILURE() << "answered without a drive";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(MessageOf(e), "no response from controller");
        }
        controls.push_back(packet.GetHeader().GetControlByte());
    }
    // 1, 2, ..., 15, 0, 1 as sequence; write command bits.
    EXPECT_EQ(controls[0], 0x06);
    EXPECT_EQ(controls[14], 0x3E);
    EXPECT_EQ(controls[15], 0x02);
    EXPECT_EQ(controls[16], 0x06);
    // Each packet after the first was written within 10 ms of the one
    // before, so each waited 10 ms first.
    const auto sleeps = clock->Sleeps();
    EXPECT_EQ(sleeps, std::vector<unsigned long>(16, 10u));
    EXPECT_FALSE(link.NeedsToReconnect());
}

} // namespace
