// The main spindle's simulated drive on a pseudo-terminal, driven by the
// spindle's own serial link: the motor follows the jogs, stops on the brake,
// and keeps the speeds it was asked for.

#include "sim/hardware/NSimulatedSpindleDrive.h"
#include "machine/spindle/drive/AMC_Controller_Instance.h"
#include "machine/spindle/drive/NControllerInterface.h"

#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

TEST(SimulatedSpindleDrive, FollowsTheJogsOfTheSpindleLinkAndKeepsTheSpeedsAskedFor)
{
    NSimulatedSpindleDrive drive;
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

// With a maximum acceleration and deceleration set, the motor ramps to each
// new speed at that rate, up and down, as the measured speed shows; the
// brake still stops it at once.
TEST(SimulatedSpindleDrive, RampsToANewSpeedAtTheAccelerationSet)
{
    NSimulatedSpindleDrive drive;
    ASSERT_TRUE(drive.IsOpen());
    // A serial link of its own: the process-wide one stays on the device it
    // was first set up on.
    AMC_Controller_Instance ownLink;
    NControllerInterface link(drive.Device(), &ownLink);
    link.SetupSerial();
    ASSERT_TRUE(link.IsConnectionOpened());
    link.SetMaxAcceleration(15.0);
    link.SetMaxDeceleration(15.0);
    // The acceleration as the drive holds it, in the velocity's units a
    // second: RPM a second at the spindle (about 7 600).
    const double rate = NControllerInterface::ConvertFromDA4(NControllerInterface::ConvertToDA4(15.0)) *
                        NControllerInterface::kRpmPerDriveUnit;
    ASSERT_GT(rate, 1000.0);
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    for (double rpm : {3000.0, 1000.0}) {
        SCOPED_TRACE(rpm);
        const double from = drive.MeasuredSpeed();
        const auto start = std::chrono::steady_clock::now();
        link.StartJog(rpm);
        const double early = drive.MeasuredSpeed();
        const double elapsed = since(start);
        // Not there yet: on its way at the ramp's rate.
        EXPECT_GT(std::fabs(rpm - early), 100.0) << "at " << early << " rpm after " << elapsed << " s";
        EXPECT_LE(std::fabs(early - from), rate * (elapsed + 0.01) + 1.0);
        const double needed = std::fabs(rpm - from) / rate;
        std::this_thread::sleep_for(std::chrono::duration<double>(needed + 0.05));
        EXPECT_NEAR(drive.MeasuredSpeed(), rpm, 1.0);
    }
    link.EndJog();
    EXPECT_NEAR(drive.MeasuredSpeed(), 0.0, 1.0) << "the brake stops it at once";
}

} // namespace
