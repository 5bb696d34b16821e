// The main spindle's simulated drive on a pseudo-terminal, driven by the
// spindle's own serial link: the motor follows the jogs, stops on the brake,
// and keeps the speeds it was asked for.

#include "machine/hw/sim/NSimulatedSpindleDrive.h"
#include "machine/spindle/drive/NControllerInterface.h"

#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
