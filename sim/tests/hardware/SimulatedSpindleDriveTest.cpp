// The main spindle's simulated drive on a pseudo-terminal, driven by the
// spindle's own serial link: the motor follows the jogs, stops on the brake,
// and keeps the speeds it was asked for.

#include "sim/hardware/NSimulatedSpindleDrive.h"
#include "machine/spindle/drive/AMC_Controller_Instance.h"
#include "machine/spindle/drive/NControllerInterface.h"

#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <thread>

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

// The drive ramps at the maximum acceleration and deceleration it keeps:
// those it was delivered with until the host writes others, each in the
// direction it governs, up and down as the measured speed shows; the brake
// runs the motor down to rest at the deceleration.
TEST(SimulatedSpindleDrive, RampsAtItsOwnRatesUntilTheHostSetsOthers)
{
    NSimulatedSpindleDrive drive;
    ASSERT_TRUE(drive.IsOpen());
    // A serial link of its own: the process-wide one stays on the device it
    // was first set up on.
    AMC_Controller_Instance ownLink;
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
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // The speed on its way at the rate (RPM a second) shortly after the
    // command, then where it was sent.
    const auto ramps = [&](const std::function<void()>& command, double rpm, double rate) {
        const double from = drive.MeasuredSpeed();
        const auto start = std::chrono::steady_clock::now();
        command();
        const double early = drive.MeasuredSpeed();
        const double elapsed = since(start);
        EXPECT_GT(std::fabs(rpm - early), 100.0) << "at " << early << " rpm after " << elapsed << " s";
        EXPECT_LE(std::fabs(early - from), rate * (elapsed + 0.01) + 1.0);
        std::this_thread::sleep_for(std::chrono::duration<double>(std::fabs(rpm - from) / rate + 0.05));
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
    const auto start = std::chrono::steady_clock::now();
    link.StartJog(1000.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NEAR(drive.MeasuredSpeed(), 1000.0, 1.0) << "3000 rpm down at 13 counts take 30 ms, not "
                                                     << 3000.0 / delivered << " s; after " << since(start) << " s";
    link.SetMaxDeceleration(15.0);
    {
        SCOPED_TRACE("the brake");
        ramps([&] { link.EndJog(); }, 0.0, delivered);
    }
}

} // namespace
