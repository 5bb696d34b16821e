// A real broker restart under a UxConnector: a node of the test's own is
// stopped and started again while the connector is in use.

#include "ConnectorTestSupport.h"

#include "hmi/connector/QuintrelServiceTMessageConsumer.h"
#include "hmi/connector/UxConnector.h"

#include <gtest/gtest.h>

using namespace Quintrel::Services::Connector;
using Quintrel::Services::UXaaS::UxConnector;
using namespace ConnectorTest;

namespace {

struct UriConsumer : QuintrelServiceTMessageConsumer<UxGetSetValue> {
    UriConsumer() : QuintrelServiceTMessageConsumer<UxGetSetValue>("dataChanged") {}
    void ProcessTMessage(UxGetSetValue* v) override
    {
        std::lock_guard lock(mutex);
        uris.push_back(v->uri);
    }
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return uris.size();
    }
    std::mutex mutex;
    std::vector<std::string> uris;
};

} // namespace

TEST(BrokerRestartTest, UxConnectorCarriesOnAcrossABrokerRestart)
{
    // Needs what the test script provides for the shared broker (a RabbitMQ
    // installation that rabbitmqctl can reach).
    ARVEX_REQUIRE_BROKER(sharedPort, "ARVEX_TEST_AMQP_PORT");
    (void)sharedPort;
    PrivateBroker broker;
    ASSERT_TRUE(broker.Start()) << "private broker did not start";
    const std::string prefix = "quintrel.services.ux.";

    UxConnector connector(Settings(broker.Port(), 2));
    UriConsumer consumer;
    connector.service.RegisterMessageConsumer(&consumer);
    connector.RegisterHeartbeat("Arvex");
    Peer(broker.Port(), {"publish", "--queue", prefix + "dataChanged", "--value", "amqp://before", "1"});
    ASSERT_TRUE(WaitUntil([&] { return consumer.Count() == 1; }, 5000));

    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return connector.service.IsReconnecting(); }, 10000));
    // Sent while the broker is away: kept, and sent once it is back.
    EXPECT_NO_THROW(connector.SetValue("amqp://during", "2"));
    EXPECT_NO_THROW(connector.PulseHeartbeat("Arvex"));
    EXPECT_EQ(connector.service.QueuedCount(), 2u);

    ASSERT_TRUE(broker.Start()) << "private broker did not restart";
    ASSERT_TRUE(WaitUntil([&] { return connector.service.IsConnected(); }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return connector.service.QueuedCount() == 0; }, 5000));

    auto values = Peer(broker.Port(), {"consume", "--queue", prefix + "setValue", "--decode", "UxGetSetValue"});
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(JsonField(values[0], "d_uri"), "amqp://during");
    auto pulses = Peer(broker.Port(), {"consume", "--queue", prefix + "pulseHeartbeat", "--decode", "UxHeartbeat"});
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(JsonField(pulses[0], "d_value"), "1");

    // The consumer consumes again on the new broker.
    Peer(broker.Port(), {"publish", "--queue", prefix + "dataChanged", "--value", "amqp://after", "3"});
    EXPECT_TRUE(WaitUntil([&] { return consumer.Count() == 2; }, 5000));
}
