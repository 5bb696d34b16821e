// The spindle drive requests: conversions, the packets each operation sends
// (compared with golden files), readings and the link-down behaviour,
// against the simulated drive.

#include "machine/spindle/drive/NControllerInterface.h"

#include "machine/tests/spindle/SimulatedSpindleDrive.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

using SpindleDriveSim::Bytes;
using SpindleDriveSim::Fault;
using SpindleDriveSim::Hex;
using SpindleDriveSim::SimulatedSpindleDrive;
using SpindleDriveSim::TestClock;

namespace {

using SpindleDriveSim::kDs1PerCount;
using SpindleDriveSim::kRpmPerCount;

// Gives a count in the byte order of the drive's replies. The change to unsigned comes first so
// that the shifts work on the plain bit pattern of a negative number: -6554 is 0xFFFFE666 and
// becomes 66 E6 FF FF.
std::vector<uint8_t> Le32(int32_t aValue)
{
    const auto u = static_cast<uint32_t>(aValue);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

// "name bytes..." lines of a golden file, comments skipped.
std::vector<std::string> GoldenPackets(const std::string& aFile)
{
    // A file that cannot be opened gives an empty list and no error here. The callers therefore
    // check the number of lines before they compare.
    std::ifstream in(std::string(ARVEX_TEST_DATA) + "/spindle/" + aFile);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
    return out;
}

// Puts a name before each request by its position alone. A request beyond the names gets "?", so
// an extra packet shows up as a differing line, and a missing one makes the list shorter.
std::vector<std::string> SentPackets(const std::vector<std::string>& aNames, const SimulatedSpindleDrive& aDrive)
{
    std::vector<std::string> out;
    const auto requests = aDrive.Requests();
    for (size_t i = 0; i < requests.size(); ++i)
        out.push_back((i < aNames.size() ? aNames[i] : std::string("?")) + " " + Hex(requests[i].bytes));
    return out;
}

// Takes the text up to the first space, or the whole line when there is none. The names come from
// the golden file itself, so a comparison with SentPackets tests the bytes, their order and their
// number, not the names.
std::vector<std::string> NamesOf(const std::vector<std::string>& aLines)
{
    std::vector<std::string> names;
    for (const std::string& line : aLines)
        names.push_back(line.substr(0, line.find(' ')));
    return names;
}

class Controller : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mDrive.Device().empty());
        // Once the drive leaves a request unanswered the clock runs fast, so time-outs need not be
        // waited for in real time. The clock stays fast afterwards: a test that goes on with an
        // answering drive has to set it back.
        mDrive.OnSilent([this] { mClock->SetFast(true); });
    }

    void SetUpLink()
    {
        EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.SetupSerial(); }), "");
        ASSERT_TRUE(mController.IsConnectionOpened());
        // Forgets the traffic of the set-up, so that request 0 in a test is the first one of the
        // operation under test.
        mDrive.ClearRequests();
    }

    // The order of these members matters. The link is built on the clock, and the controller on
    // the drive's device name and the link's address. They are destroyed in reverse, so the
    // controller goes before the link it points to.
    std::shared_ptr<TestClock> mClock = std::make_shared<TestClock>();
    SimulatedSpindleDrive mDrive;
    AMC_Controller_Instance mLink{mClock};
    NControllerInterface mController{mDrive.Device(), &mLink};
};

// Counts notifications without looking at the value, so a test can tell a real change from a value
// that was merely set again.
class ChangeCounter : public NUtils::NObserver {
public:
    void UpdateObserver(NUtils::NObservable*, void*) override { ++mCount; }
    int mCount = 0;
};

TEST(NControllerInterfaceConversion, ReplyDataToNumbers)
{
    struct Case {
        const char* bytes;
        uint32_t unsigned32;
        int32_t signed32;
        int16_t signed16;
    };
    // The last byte of a reply is the highest one, and missing low bytes count as zero. "34 12" is
    // therefore 0x1234 as 16 bits but 0x12340000 as 32 bits, and a one-word reply must go through
    // the 16-bit conversion. An empty reply is 0 in all three.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"00 80 00 00", 32768, 32768, 0},
        {"FF FF FF FF", 0xFFFFFFFFu, -1, -1},
        {"FF FF", 0xFFFF0000u, -65536, -1},
        {"34 12", 0x12340000u, 0x12340000, 0x1234},
        {"9A 19 00 00", 6554, 6554, 0},
        {"66 E6 FF FF", 0xFFFFE666u, -6554, -1},
        {"05", 0x05000000u, 0x05000000, 0x0500},
        // Longer replies: the last four (two) bytes count.
        {"AA BB 01 00 00 00", 1, 1, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = Bytes(c.bytes);
        EXPECT_EQ(NControllerInterface::ConvertUnsignedInt32(data), c.unsigned32) << c.bytes;
        EXPECT_EQ(NControllerInterface::ConvertInt32(data), c.signed32) << c.bytes;
        EXPECT_EQ(NControllerInterface::ConvertInt16(data), c.signed16) << c.bytes;
    }
}

TEST(NControllerInterfaceConversion, DriveUnits)
{
    // Velocity commands: RPM / 333.33 in DS1 counts, rounded half away from zero.
    EXPECT_EQ(NControllerInterface::ConvertToDS1(5000 / NControllerInterface::kRpmPerDriveUnit), 6554u);
    // One RPM more is enough to reach the next count here: 5001 / 333.33 is about 15.003, or
    // 6554.98 counts, which rounds to 6555.
    EXPECT_EQ(NControllerInterface::ConvertToDS1(5001 / NControllerInterface::kRpmPerDriveUnit), 6555u);
    EXPECT_EQ(NControllerInterface::ConvertToDS1(1000 / NControllerInterface::kRpmPerDriveUnit), 1311u);
    EXPECT_EQ(NControllerInterface::ConvertToDS1(15000), 6553600u);
    EXPECT_EQ(NControllerInterface::ConvertToDS1(0), 0u);
    // A negative value keeps the low 32 bits of the rounded number.
    EXPECT_EQ(NControllerInterface::ConvertToDS1(-15), 0xFFFFE666u);
    // One DA4 count is worth about 22.9 units, so accelerations are coarse: 300 is 13.1 counts and
    // goes out as 13, which reads back as about 297.6.
    EXPECT_EQ(NControllerInterface::ConvertToDA4(300), 13u);
    EXPECT_EQ(NControllerInterface::ConvertToDA4(1000), 44u);

    EXPECT_NEAR(NControllerInterface::ConvertFromDS1(uint32_t{6554}), 6554 * kDs1PerCount, 1e-9);
    EXPECT_NEAR(NControllerInterface::ConvertFromDA4(13), 13 * 400000000.0 / 262144 / 4000 * 60, 1e-9);
    EXPECT_NEAR(NControllerInterface::ConvertFromDC1(uint32_t{8192}), 15.0, 1e-12);

    // Signed readings stay signed; the same bits unsigned are a huge number.
    EXPECT_NEAR(NControllerInterface::ConvertFromDS1(int32_t{-6554}), -6554 * kDs1PerCount, 1e-9);
    // The overload is chosen by the argument's type, so the signedness of the reply conversion
    // decides the result. Taken as unsigned, a slow reverse speed of -6554 counts becomes more
    // than nine million.
    EXPECT_GT(NControllerInterface::ConvertFromDS1(static_cast<uint32_t>(-6554)), 9e6);
    EXPECT_NEAR(NControllerInterface::ConvertFromDC1(int32_t{-8192}), -15.0, 1e-12);
}

TEST_F(Controller, StartJogSendsTheGoldenPackets)
{
    SetUpLink();
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.StartJog(5000); }), "");
    const std::vector<std::string> golden = GoldenPackets("start_jog.txt");
    // Fixes the length of the sequence before the comparison. Without it a missing golden file
    // would only appear as an empty expected list.
    ASSERT_EQ(golden.size(), 7u);
    EXPECT_EQ(SentPackets(NamesOf(golden), mDrive), golden);
}

TEST_F(Controller, EndJogSendsTheGoldenPackets)
{
    SetUpLink();
    // Ending a jog takes several packets as well. The comparison below includes their order, so a
    // step moved within EndJog fails even when all its packets are still sent.
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.EndJog(); }), "");
    const std::vector<std::string> golden = GoldenPackets("end_jog.txt");
    ASSERT_EQ(golden.size(), 5u);
    EXPECT_EQ(SentPackets(NamesOf(golden), mDrive), golden);
}

TEST_F(Controller, SingleRequestsSendTheGoldenPackets)
{
    SetUpLink();
    // The calls stand in the order of the golden file's lines, and a new call needs its line at
    // the same place. The first call to throw ends the block, so the requests after it would be
    // missing from the comparison.
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] {
                  mController.SetJogSpeed(15000);
                  mController.SetMaxAcceleration(300);
                  mController.SetMaxDeceleration(300);
                  mController.DriveStop();
                  mController.SelectJogMode();
                  mController.GetMaxAcceleration();
                  mController.GetCurrentSpeed(true);
                  mController.GetRequestedSpeed();
                  mController.GetSpeedError();
              }),
              "");
    const std::vector<std::string> golden = GoldenPackets("single_requests.txt");
    ASSERT_EQ(golden.size(), 9u);
    EXPECT_EQ(SentPackets(NamesOf(golden), mDrive), golden);
}

TEST_F(Controller, SpeedReadingsAreSigned)
{
    SetUpLink();
    // Covers both directions, the smallest step below zero (about -0.76 RPM), standstill and the
    // lowest value 32 bits can hold. Read as unsigned, the negative ones would come back as huge
    // forward speeds.
    const int32_t counts[] = {6554, -6554, -1, 0, std::numeric_limits<int32_t>::min()};
    for (int32_t count : counts) {
        mDrive.SetValue(0x11, 0, Le32(count));
        double rpm = 0;
        EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { rpm = mController.GetCurrentSpeed(true); }), "");
        // The tolerance grows with the expected speed. The fixed 1e-9 is for the count of 0, where
        // the relative part vanishes.
        EXPECT_NEAR(rpm, count * kRpmPerCount, 1e-6 * std::fabs(count * kRpmPerCount) + 1e-9) << count;
    }
    EXPECT_NEAR(6554 * kRpmPerCount, 5000.3, 0.01); // the turn-on speed read back
}

TEST_F(Controller, DiagnosticsReadsPrintTheirValues)
{
    struct Case {
        uint8_t index;
        uint8_t offset;
        const char* reply;
        std::function<void(NControllerInterface&)> call;
        const char* line;
    };
    // The printed number is not always the raw reply. F1 FF is -15 as a signed word but prints as
    // -1, and 7B 00 is 123 but prints as 12, while 18 01 prints as its plain value 280. The
    // firmware text skips the zero byte between "AMC" and "2.1".
    const Case cases[] = {
        {0x8D, 0, "41 4D 43 00 32 2E 31 00", [](NControllerInterface& c) { c.GetFirmware(); },
         "Firmware version is AMC2.1\n"},
        {0x32, 8, "7B 00", [](NControllerInterface& c) { c.GetKI(); }, "GetKI Is  12\n"},
        {0x34, 3, "00 E0", [](NControllerInterface& c) { c.GetPeakCurrent(); }, "Peak Current Is  -15\n"},
        {0xD8, 0x58, "F1 FF", [](NControllerInterface& c) { c.GetMaximumPeakCurrent(); },
         "GetMaximumPeakCurrent Is  -1\n"},
        {0xD8, 0x73, "00 00 01 00", [](NControllerInterface& c) { c.GetSwitchingFrequency(); },
         "Switching Freq is 1000\n"},
        {0x02, 0, "05 00", [](NControllerInterface& c) { c.GetDriveStatus(); }, "GetDriveStatus is 5\n"},
        {0x33, 1, "18 01", [](NControllerInterface& c) { c.GetUnderVoltage(); }, "Undervoltage is 280\n"},
    };
    SetUpLink();
    for (const Case& c : cases) {
        mDrive.SetValue(c.index, c.offset, Bytes(c.reply));
        mDrive.ClearRequests();
        // Only the call itself is captured, and the text must match exactly, so any further output
        // from a read would fail its row.
        testing::internal::CaptureStdout();
        c.call(mController);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        const auto requests = mDrive.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.line;
        // Command 1 is a read: these calls must ask for the right index and offset without writing
        // anything to the drive.
        EXPECT_EQ(requests[0].Command(), 1);
        EXPECT_EQ(requests[0].index, c.index);
        EXPECT_EQ(requests[0].offset, c.offset);
    }
}

TEST_F(Controller, SpeedToleranceCheck)
{
    struct Case {
        double speed;
        double tolerance;
        bool lenient;
        double error; // the drive's speed error, in velocity units
        const char* result;
    };
    // With a tolerance of 0 the limit is 5 % of the speed but at least 100: 750 at 15000, and 100
    // instead of 50 at 1000. In the last row an error of 250 would pass the 5 % rule, so its
    // failure shows that -200 is not treated like 0.
    const Case cases[] = {
        {15000, 0, false, 500, ""},                      // within 5 % (750)
        {15000, 0, false, 800, "Spindle Not at Speed"},  // beyond 5 %
        {1000, 0, false, 150, "Spindle Not at Speed"},   // at least 100 allowed, not more
        {1000, 0, false, -50, ""},                       // a small negative error is small
        {1000, 0, true, 2500, ""},                       // lenient: above twice the speed passes
        {1000, 0, true, 1500, "Spindle Not at Speed"},   // lenient, but not that far off
        {15000, -200, false, 250, "Spindle Not at Speed"},
    };
    SetUpLink();
    for (const Case& c : cases) {
        // The drive reports its speed error in counts, so the table's velocity units are converted
        // back: 500 becomes about 218453 counts. Rounding to the nearest count keeps the error
        // well clear of the limits in the table.
        mDrive.SetValue(0x11, 8, Le32(static_cast<int32_t>(std::lround(c.error / kDs1PerCount))));
        EXPECT_EQ(SpindleDriveSim::ErrorOf(
                      [&] { mController.CheckVelocityWithinTolerance(c.speed, c.tolerance, c.lenient); }),
                  c.result)
            << c.speed << " " << c.error;
    }
}

TEST_F(Controller, LinkDownMeansSpeedUnknownNotStopped)
{
    ChangeCounter changes;
    mController.GetLinkNeedsSetupParam().AddObserver(&changes);
    EXPECT_FALSE(mController.IsConnectionOpened());
    EXPECT_TRUE(mController.GetLinkNeedsSetupParam().GetValue());
    // The observer has been called once before any set-up. From here the count follows the changes
    // of the flag: 2 when the set-up clears it, 3 when the link is lost.
    EXPECT_EQ(changes.mCount, 1);

    SetUpLink();
    EXPECT_FALSE(mController.GetLinkNeedsSetupParam().GetValue());
    EXPECT_EQ(changes.mCount, 2);
    testing::internal::CaptureStdout();
    mController.CloseConnection();
    testing::internal::GetCapturedStdout();
    // The drive would now report standstill. If a read with the link down gave 0 instead of an
    // error, the caller would take a spindle of unknown speed for a stopped one.
    mDrive.SetValue(0x11, 0, Le32(0));

    const char* kUnknown = "ERR_SPEED_UNKNOWN_LINK_DOWN";
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.GetCurrentSpeed(true); }), kUnknown);
    // The argument decides whether a failed read keeps the link. It makes no difference here,
    // because without a link both forms are refused.
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.GetCurrentSpeed(false); }), kUnknown);
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.GetRequestedSpeed(); }), kUnknown);
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.GetSpeedError(); }), kUnknown);
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.CheckVelocityWithinTolerance(5000, 0, false); }), kUnknown);
    EXPECT_TRUE(mController.GetLinkNeedsSetupParam().GetValue());
    // Closing the link and five refused reads add just one notification: setting the flag to the
    // value it already has does not call the observers again.
    EXPECT_EQ(changes.mCount, 3);

    // Other requests pass without traffic, as an empty reply.
    testing::internal::CaptureStdout();
    // An empty reply converts to 0 or to empty text, so neither result says anything about the
    // drive while the link is down. Only the speed reads above report the lost link as an error.
    EXPECT_EQ(mController.GetDriveStatus(), 0);
    EXPECT_EQ(mController.GetFirmware(), "");
    mController.StartJog(5000);
    mController.EndJog();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GetDriveStatus is 0\n"), std::string::npos);
    // The requests were last cleared in SetUpLink, so this also shows that closing the connection
    // sent nothing.
    EXPECT_EQ(mDrive.RequestCount(), 0u);
    EXPECT_FALSE(mController.ReconnectNeeeded());
    // The observer is local to this test, but the controller lives on until the fixture is
    // destroyed. It must be removed first, or the parameter would keep a pointer to an object that
    // no longer exists.
    mController.GetLinkNeedsSetupParam().RemoveObserver(&changes);
}

TEST_F(Controller, FailedRequestEndsTheOperation)
{
    SetUpLink();
    // Drive enable and its read-back are answered, the first brake request is not.
    mDrive.QueueFaults({Fault::None, Fault::None, Fault::Silent, Fault::Silent});
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.StartJog(5000); }), "no response from controller");
    // The drive takes requests in on its own side, so it may count the resend only after the
    // caller has its error.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return mDrive.RequestCount() == 4; }, 10000));
    // Gives a wrongly sent further request real time to arrive. Without the pause the count of 4
    // could be checked too early to notice one.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const auto requests = mDrive.Requests();
    ASSERT_EQ(requests.size(), 4u); // the brake request was sent twice, nothing after it
    EXPECT_EQ(requests[0].index, 0x01);
    EXPECT_EQ(requests[1].index, 0x02);
    EXPECT_EQ(requests[2].index, 0x5A);
    EXPECT_EQ(requests[3].bytes, requests[2].bytes);
    EXPECT_TRUE(mController.ReconnectNeeeded());

    // A failed speed read keeps the link when asked to.
    SpindleDriveSim::ErrorOf([&] { mController.CloseConnection(); });
    // The silent requests above left the clock fast. The drive must answer again and the clock
    // must run normally before the link is set up anew.
    mDrive.SetDefaultFault(Fault::None);
    mClock->SetFast(false);
    SetUpLink();
    // Silence starts only after the set-up, which itself needs an answer from the drive.
    mDrive.SetDefaultFault(Fault::Silent);
    // The read that keeps the link comes first. The other one marks the link for reconnection, and
    // with the mark already set the check for its absence would mean nothing.
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.GetCurrentSpeed(true); }), "no response from controller");
    EXPECT_FALSE(mController.ReconnectNeeeded());
    EXPECT_EQ(SpindleDriveSim::ErrorOf([&] { mController.GetCurrentSpeed(false); }), "no response from controller");
    EXPECT_TRUE(mController.ReconnectNeeeded());
}

} // namespace
