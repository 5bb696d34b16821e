// The main spindle's simulated drive on a pseudo-terminal, driven by the
// spindle's own serial link: the motor follows the jogs, stops on the brake,
// and keeps the speeds it was asked for.

#include "sim/hardware/NSimulatedSpindleDrive.h"
#include "machine/spindle/drive/AMC_Controller_Instance.h"
#include "machine/spindle/drive/NControllerInterface.h"

#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(SimulatedSpindleDrive, FollowsTheJogsOfTheSpindleLinkAndKeepsTheSpeedsAskedFor)
{
    // A drive that takes a new speed at once.
    NSimulatedSpindleDrive drive(0, 0);
    ASSERT_TRUE(drive.IsOpen());
    NControllerInterface link(drive.Device());
    link.SetupSerial();
    ASSERT_TRUE(link.IsConnectionOpened());

    EXPECT_NEAR(link.GetCurrentSpeed(true), 0.0, 1.0);
    for (double rpm : {5000.0, 3000.0, 3000.0, 8000.0}) {
        SCOPED_TRACE(rpm);
        link.StartJog(rpm);
        // One velocity count is a fraction of an RPM.
        EXPECT_NEAR(link.GetCurrentSpeed(true), rpm, 1.0);
        EXPECT_NEAR(drive.MeasuredSpeed(), rpm, 1.0);
        EXPECT_NO_THROW(link.CheckVelocityWithinTolerance(rpm, 0, false));
    }
    link.EndJog();
    EXPECT_NEAR(link.GetCurrentSpeed(true), 0.0, 1.0);
    // Each change of speed once, in order.
    EXPECT_EQ(drive.CommandedSpeeds(), (std::vector<double>{5000.0, 3000.0, 8000.0}));
}

// The link's time at a tenth of the steady clock's; its pauses real.
class SlowLinkClock : public AMC_LinkClock {
public:
    uint64_t GetTickMs() override
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - mStart).count() / 10);
    }
    void Sleep(unsigned long milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

private:
    const std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
};

// The drive ramps at the maximum acceleration and deceleration it keeps:
// those it was delivered with until the host writes others, each in the
// direction it governs, up and down as the measured speed shows; the brake
// runs the motor down to rest at the deceleration.
//
// A ramp begins when the drive takes the command's last request. The drive
// runs on a clock the test moves: however long the link takes to hand the
// reply back (or the test is held up), the motor is where the time on that
// clock says.
TEST(SimulatedSpindleDrive, RampsAtItsOwnRatesUntilTheHostSetsOthers)
{
    using Clock = std::chrono::steady_clock;
    auto now = std::make_shared<std::atomic<int64_t>>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::hours(1)).count());
    const auto advance = [&](double seconds) {
        now->fetch_add(std::llround(seconds * 1e9));
    };
    // Every request the drive took: when, and its sequence bits (kept
    // beyond the drive, whose thread fills them).
    std::mutex takenLock;
    std::vector<std::pair<Clock::time_point, uint8_t>> taken;
    NSimulatedSpindleDrive drive(NSimulatedSpindleDrive::kConfiguredAcceleration,
                                 NSimulatedSpindleDrive::kConfiguredDeceleration,
                                 [now] { return Clock::time_point(std::chrono::nanoseconds(now->load())); });
    ASSERT_TRUE(drive.IsOpen());
    drive.SetResponder([&](const NSimulatedSpindleDrive::Request& request, const std::vector<uint8_t>&) {
        std::lock_guard<std::mutex> lock(takenLock);
        taken.emplace_back(request.at, request.Sequence());
        return false;
    });
    // A serial link of its own (the process-wide one stays on the device it
    // was first set up on), whose time runs at a tenth of the real one: its
    // resend at half-time comes after 12.5 s, a wait only a drive that does
    // not answer makes, not a test held up on a busy host.
    AMC_Controller_Instance ownLink(std::make_shared<SlowLinkClock>());
    NControllerInterface link(drive.Device(), &ownLink);
    link.SetupSerial();
    ASSERT_TRUE(link.IsConnectionOpened());
    // One count of the drive's acceleration values, as the host converts
    // them, in RPM a second at the spindle.
    const double perCount =
        NControllerInterface::ConvertFromDA4(1) * NControllerInterface::kRpmPerDriveUnit;
    EXPECT_NEAR(NSimulatedSpindleDrive::RpmPerSecondPerCount(), perCount, 1e-6 * perCount);
    ASSERT_EQ(NControllerInterface::ConvertToDA4(15.0), 1u);
    ASSERT_EQ(NControllerInterface::ConvertToDA4(300.0), 13u);
    // The command, then the speed on the drive's clock: still where it was
    // while the clock stood, a quarter and three quarters of the way on at
    // the rate (RPM a second), then where it was sent.
    const auto ramps = [&](const std::function<void()>& command, double rpm, double rate) {
        const double from = drive.MeasuredSpeed();
        command();
        EXPECT_NEAR(drive.MeasuredSpeed(), from, 1.0) << "moved while the drive's clock stood still";
        const double span = std::fabs(rpm - from);
        const double toward = rpm > from ? 1.0 : -1.0;
        const double ramp = span / rate; // seconds
        advance(ramp / 4);
        EXPECT_NEAR(drive.MeasuredSpeed(), from + toward * span / 4, 1.0) << ramp / 4 << " s on";
        advance(ramp / 2);
        EXPECT_NEAR(drive.MeasuredSpeed(), from + toward * span * 3 / 4, 1.0) << ramp * 3 / 4 << " s on";
        advance(ramp / 4 + 0.01);
        EXPECT_NEAR(drive.MeasuredSpeed(), rpm, 1.0);
        advance(1.0);
        EXPECT_NEAR(drive.MeasuredSpeed(), rpm, 1.0);
    };

    const double delivered = perCount * NSimulatedSpindleDrive::kConfiguredAcceleration;
    {
        SCOPED_TRACE("as delivered, up");
        ramps([&] { link.StartJog(3000.0); }, 3000.0, delivered);
    }
    {
        SCOPED_TRACE("as delivered, down");
        ramps([&] { link.StartJog(1000.0); }, 1000.0, perCount * NSimulatedSpindleDrive::kConfiguredDeceleration);
    }
    // The host's faster deceleration (its stop's value) governs only the
    // slowing down.
    link.SetMaxDeceleration(300.0);
    {
        SCOPED_TRACE("up, the acceleration as delivered");
        ramps([&] { link.StartJog(4000.0); }, 4000.0, delivered);
    }
    {
        SCOPED_TRACE("down at the host's 13 counts: 2000 rpm in 20 ms");
        ramps([&] { link.StartJog(2000.0); }, 2000.0, perCount * 13);
    }
    link.SetMaxDeceleration(15.0);
    {
        SCOPED_TRACE("the brake");
        ramps([&] { link.EndJog(); }, 0.0, delivered);
    }

    // Each request was answered on its first send: the drive answered every
    // one it took, and the link took every answer (a resend repeats the
    // sequence bits of the request before it).
    std::lock_guard<std::mutex> lock(takenLock);
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(drive.RequestCount(), taken.size());
    for (size_t i = 1; i < taken.size(); ++i)
        EXPECT_NE(taken[i].second, taken[i - 1].second) << "request " << i << " was sent again";
}

} // namespace

namespace {

// The motor's ramp runs by the drive's clock, not by how often its speed is
// read: while the clock stands still the speed holds however often it is
// read, a read that comes late finds it as far on as the time says, and it
// ends at the speed asked for.
TEST(SimulatedSpindleDrive, RampsByTheTimeOnItsClockNotByTheReads)
{
    using namespace std::chrono;
    auto now = std::make_shared<std::atomic<int64_t>>(duration_cast<nanoseconds>(hours(1)).count());
    const auto advance = [&](milliseconds by) { now->fetch_add(duration_cast<nanoseconds>(by).count()); };
    NSimulatedSpindleDrive drive(NSimulatedSpindleDrive::kConfiguredAcceleration,
                                 NSimulatedSpindleDrive::kConfiguredDeceleration,
                                 [now] { return steady_clock::time_point(nanoseconds(now->load())); });
    ASSERT_TRUE(drive.IsOpen());
    AMC_Controller_Instance ownLink;
    NControllerInterface link(drive.Device(), &ownLink);
    link.SetupSerial();
    ASSERT_TRUE(link.IsConnectionOpened());
    const double rate = NSimulatedSpindleDrive::RpmPerSecondPerCount() *
                        NSimulatedSpindleDrive::kConfiguredAcceleration; // RPM a second

    link.StartJog(3000.0);
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR(drive.MeasuredSpeed(), 0.0, 1.0) << "read " << i << " with the clock still";
    advance(milliseconds(100));
    EXPECT_NEAR(drive.MeasuredSpeed(), rate * 0.1, 1.0) << "one read 100 ms on";
    for (int i = 0; i < 100; ++i) {
        advance(milliseconds(1));
        drive.MeasuredSpeed();
    }
    EXPECT_NEAR(drive.MeasuredSpeed(), rate * 0.2, 1.0) << "a hundred reads 1 ms apart";
    advance(seconds(10));
    EXPECT_NEAR(drive.MeasuredSpeed(), 3000.0, 1.0) << "a read long after the ramp's end";
    advance(seconds(10));
    EXPECT_NEAR(drive.MeasuredSpeed(), 3000.0, 1.0);
}

} // namespace
