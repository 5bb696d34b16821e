// A real broker restart under a UxConnector: a node of the test's own is
// stopped and started again while the connector is in use.

#include "ConnectorTestSupport.h"

#include "hmi/connector/QuintrelServiceTMessageConsumer.h"
#include "hmi/connector/UxConnector.h"

#include <gtest/gtest.h>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Another program listening on a port (on every address) while it lives.
class PortTaken {
public:
    explicit PortTaken(int port) : mSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(static_cast<uint16_t>(port));
        // The node's own connections to the port may still be closing.
        const int on = 1;
        ::setsockopt(mSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        mTaken = ::bind(mSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(mSocket, 1) == 0;
    }
    ~PortTaken() { ::close(mSocket); }
    PortTaken(const PortTaken&) = delete;
    PortTaken& operator=(const PortTaken&) = delete;
    bool Taken() const { return mTaken; }

private:
    int mSocket;
    bool mTaken = false;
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
    ASSERT_TRUE(WaitUntil([&] { return consumer.Count() == 1; }, kPatience));

    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return connector.service.IsReconnecting(); }, kPatience));
    // Sent while the broker is away: kept, and sent once it is back.
    EXPECT_NO_THROW(connector.SetValue("amqp://during", "2"));
    EXPECT_NO_THROW(connector.PulseHeartbeat("Arvex"));
    EXPECT_EQ(connector.service.QueuedCount(), 2u);

    {
        // While the node was down, another program took its distribution
        // port (any port a test finds free can be): the node comes back all
        // the same, on its own port.
        PortTaken taken(broker.DistPort());
        ASSERT_TRUE(taken.Taken());
        ASSERT_TRUE(broker.Start()) << "private broker did not restart";
    }
    ASSERT_TRUE(WaitUntil([&] { return connector.service.IsConnected(); }, kPatience));
    EXPECT_TRUE(WaitUntil([&] { return connector.service.QueuedCount() == 0; }, kPatience));

    auto values = Peer(broker.Port(), {"consume", "--queue", prefix + "setValue", "--decode", "UxGetSetValue"});
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(JsonField(values[0], "d_uri"), "amqp://during");
    auto pulses = Peer(broker.Port(), {"consume", "--queue", prefix + "pulseHeartbeat", "--decode", "UxHeartbeat"});
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(JsonField(pulses[0], "d_value"), "1");

    // The consumer consumes again on the new broker.
    Peer(broker.Port(), {"publish", "--queue", prefix + "dataChanged", "--value", "amqp://after", "3"});
    EXPECT_TRUE(WaitUntil([&] { return consumer.Count() == 2; }, kPatience));
}

TEST(BrokerRestartTest, AnHmiServerThatLostItsStateWithTheBrokerIsSetUpAgain)
{
    ARVEX_REQUIRE_BROKER(sharedPort, "ARVEX_TEST_AMQP_PORT");
    (void)sharedPort;
    PrivateBroker broker;
    ASSERT_TRUE(broker.Start()) << "private broker did not start";
    const std::string prefix = "quintrel.services.ux.";

    UxConnector connector(Settings(broker.Port(), 2));
    std::atomic<int> restored{0};
    connector.SetOnRestored([&] { ++restored; });
    UxString start;
    start.__set_value("cyclemessage");
    start.__set_value_URI("amqp://system_CurrentPage_Value");
    connector.PublishString(&start);
    connector.SetCurrentPageURI("amqp://system_CurrentPage_Value");
    UxPage home;
    home.__set_id("home");
    connector.PublishPage(&home);
    UxPage exit;
    exit.__set_id("exit");
    connector.PublishPage(&exit);
    // Published again: the later copy is what the server gets, in the first place.
    UxPageMessage message;
    UxString text;
    text.__set_value("second");
    message.__set_text(text);
    home.__set_pageMessage(message);
    connector.PublishPage(&home);
    connector.RegisterHeartbeat("Arvex");
    connector.PulseHeartbeat("Arvex");
    // Everything waiting in the broker's queues goes with it.
    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return connector.service.IsReconnecting(); }, kPatience));
    ASSERT_TRUE(broker.Start()) << "private broker did not restart";
    ASSERT_TRUE(WaitUntil([&] { return restored.load() == 1; }, kPatience));

    // A server that starts afresh on the new broker finds everything again.
    auto pages = Peer(broker.Port(), {"consume", "--queue", prefix + "publishPage", "--count", "2", "--decode", "UxPage"});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(JsonField(pages[0], "d_id"), "home");
    EXPECT_NE(pages[0].find("second"), std::string::npos) << pages[0];
    EXPECT_EQ(JsonField(pages[1], "d_id"), "exit");
    auto strings = Peer(broker.Port(), {"consume", "--queue", prefix + "publishString", "--decode", "UxString"});
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(JsonField(strings[0], "d_value"), "cyclemessage");
    auto values = Peer(broker.Port(), {"consume", "--queue", prefix + "setValue", "--decode", "UxGetSetValue"});
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(JsonField(values[0], "d_uri"), "mem://currentPageURI");
    EXPECT_EQ(JsonField(values[0], "d_valueString"), "amqp://system_CurrentPage_Value");
    auto heartbeats = Peer(broker.Port(), {"consume", "--queue", prefix + "newHeartbeat", "--decode", "UxHeartbeat"});
    ASSERT_EQ(heartbeats.size(), 1u);
    EXPECT_EQ(JsonField(heartbeats[0], "d_appId"), "Arvex");
    EXPECT_EQ(JsonField(heartbeats[0], "d_value"), "1") << "it goes on counting";
}
