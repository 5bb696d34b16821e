// The main loop's heartbeat: a failed pulse is reported and the link
// connected again; nothing escapes to end the application.
#include "app/system/NHeartbeat.h"

#include "hmi/connector/QuintrelServiceException.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(AppHeartbeat, AFailedPulseReconnectsAndTheNextOneGoesOut)
{
    int pulses = 0;
    int reconnects = 0;
    bool linkUp = true;
    NHeartbeat heartbeat(
        [&] {
            // Thrown before the count, so pulses holds only the beats that went out.
            if (!linkUp)
                throw Quintrel::Services::Connector::QuintrelServiceException(
                    Quintrel::Services::Connector::QuintrelServiceException::NOT_CONNECTED, "Not Connected to AMQP Server");
            ++pulses;
        },
        [&] {
            ++reconnects;
            linkUp = true;
        });

    EXPECT_TRUE(heartbeat.Pulse());
    linkUp = false;
    // The reconnect runs inside this same call, yet the lost beat is not sent again: the result
    // stays false.
    EXPECT_FALSE(heartbeat.Pulse());
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(heartbeat.LastError(), "Not Connected to AMQP Server");
    EXPECT_TRUE(heartbeat.Pulse());
    // Three calls, the second one thrown: 1 + 0 + 1 = 2. A resend after the reconnect would make
    // it 3.
    EXPECT_EQ(pulses, 2);
    // The good pulse that followed does not set the count back to zero.
    EXPECT_EQ(heartbeat.Failures(), 1);
}

TEST(AppHeartbeat, AReconnectThatFailsWaitsForTheNextPulse)
{
    int reconnects = 0;
    NHeartbeat heartbeat([] { throw std::runtime_error("broker gone"); },
                         [&] {
                             ++reconnects;
                             // An int does not match a handler for std::exception; only a
                             // catch-all stops it.
                             throw 42; // not even an exception class
                         });
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(EXPECT_FALSE(heartbeat.Pulse()));
    // One attempt for each failed pulse, with no retry inside it.
    EXPECT_EQ(reconnects, 3);
    EXPECT_EQ(heartbeat.Failures(), 3);
    // The pulse's own error is kept; the failed reconnect does not replace it.
    EXPECT_EQ(heartbeat.LastError(), "broker gone");
}

} // namespace
