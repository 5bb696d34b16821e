// UxConnector against the test broker with the Python stand-in for the HMI
// server, which reads and writes the bodies with its own Thrift code. The
// queues of the service "ux" have fixed names, so these tests run one at a
// time (see CMakeLists.txt).

#include "ConnectorTestSupport.h"

#include "hmi/connector/QuintrelServiceTMessageConsumer.h"
#include "hmi/connector/UxConnector.h"

#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace Quintrel::Services::Connector;
using Quintrel::Services::UXaaS::UxConnector;
using namespace ConnectorTest;

namespace {

const std::string kPrefix = "quintrel.services.ux.";

std::future<NUtils::NCommandResult> StartServer(int port, std::vector<std::string> args)
{
    args.insert(args.end(), {"--port", std::to_string(port), "--gen-py", ARVEX_HMI_GEN_PY});
    return StartPeer(args);
}

class UxConnectorFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ARVEX_REQUIRE_BROKER(p, "ARVEX_TEST_AMQP_PORT");
        port = p;
        std::vector<std::string> purge = {"purge"};
        for (const char* op : {"publishPage", "publishString", "setValue", "getValue", "newHeartbeat",
                               "pulseHeartbeat", "dataChanged"}) {
            purge.insert(purge.end(), {"--queue", kPrefix + op});
        }
        Peer(port, purge);
    }
    int port = 0;
};

using UxConnectorTest = UxConnectorFixture;

struct ValueConsumer : QuintrelServiceTMessageConsumer<UxGetSetValue> {
    ValueConsumer() : QuintrelServiceTMessageConsumer<UxGetSetValue>("dataChanged") {}
    void ProcessTMessage(UxGetSetValue* v) override
    {
        std::lock_guard lock(mutex);
        values.emplace_back(v->uri, v->valueString);
    }
    std::vector<std::pair<std::string, std::string>> Values()
    {
        std::lock_guard lock(mutex);
        return values;
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> values;
};

TEST_F(UxConnectorTest, DeclaresItsQueuesAndPublishesPagesStringsAndValues)
{
    UxConnector connector(Settings(port));
    std::vector<std::string> check = {"check-flags"};
    for (const char* op : {"publishPage", "publishString", "setValue", "getValue"}) {
        check.insert(check.end(), {"--queue", kPrefix + op});
    }
    for (const auto& l : Peer(port, check)) {
        EXPECT_EQ(JsonField(l, "same_flags"), "ok") << l;
    }

    UxPage page;
    page.__set_id("home");
    UxString header;
    header.__set_value("Arvex");
    page.__set_header(header);
    connector.PublishPage(&page);
    UxString text;
    text.__set_value("Start");
    text.__set_value_URI("amqp://system_Start");
    testing::internal::CaptureStdout();
    connector.PublishString(&text);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("UxConnector::PublishString for amqp://system_Start\n"),
              std::string::npos);
    connector.SetValue("amqp://home_Speed_value", "1.500000");
    connector.SetValue("amqp://home_Name_value", "");
    connector.SetCurrentPage("home");
    connector.SetCurrentPageURI("amqp://home");

    auto pages = Peer(port, {"consume", "--queue", kPrefix + "publishPage", "--decode", "UxPage"});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(JsonField(pages[0], "d_id"), "home");
    EXPECT_EQ(JsonField(pages[0], "app_id"), "qnConLibCpp");
    EXPECT_NE(JsonField(pages[0], "d_header").value_or("").find("Arvex"), std::string::npos) << pages[0];

    auto strings = Peer(port, {"consume", "--queue", kPrefix + "publishString", "--decode", "UxString"});
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(JsonField(strings[0], "d_value"), "Start");
    EXPECT_EQ(JsonField(strings[0], "d_value_URI"), "amqp://system_Start");

    auto values = Peer(port, {"consume", "--queue", kPrefix + "setValue", "--count", "4", "--decode", "UxGetSetValue"});
    ASSERT_EQ(values.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"amqp://home_Speed_value", "1.500000"},
        {"amqp://home_Name_value", ""},  // an empty value is still sent
        {"mem://currentPage", "home"},
        {"mem://currentPageURI", "amqp://home"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_EQ(JsonField(values[i], "d_uri"), expected[i].first);
        EXPECT_EQ(JsonField(values[i], "d_valueString"), expected[i].second);
        for (const char* unset : {"d_valueBool", "d_valueInt", "d_valueDouble", "d_useEventCall", "correlation_id"}) {
            EXPECT_FALSE(JsonField(values[i], unset)) << unset;
        }
    }
}

TEST_F(UxConnectorTest, HeartbeatsAreRegisteredAndCounted)
{
    UxConnector connector(Settings(port));
    testing::internal::CaptureStdout();
    connector.RegisterHeartbeat("Arvex");
    connector.PulseHeartbeat("Arvex");
    connector.PulseHeartbeat("Arvex");
    connector.PulseHeartbeat("Other");  // never registered: nothing sent
    connector.RegisterHeartbeat("Arvex");
    connector.PulseHeartbeat("Arvex");  // both records counted and sent
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string declare = "DelcareBasicQueue for: " + kPrefix + "newHeartbeat";
    EXPECT_NE(out.find(declare), std::string::npos);
    EXPECT_EQ(out.find(declare), out.rfind(declare)) << "declared once";

    auto registered = Peer(port, {"consume", "--queue", kPrefix + "newHeartbeat", "--count", "2", "--decode", "UxHeartbeat"});
    auto pulses = Peer(port, {"consume", "--queue", kPrefix + "pulseHeartbeat", "--count", "4", "--decode", "UxHeartbeat"});
    std::vector<std::string> got;
    for (const auto& l : registered) got.push_back("new " + JsonField(l, "d_appId").value_or("?") + " " + JsonField(l, "d_value").value_or("?"));
    for (const auto& l : pulses) got.push_back("pulse " + JsonField(l, "d_appId").value_or("?") + " " + JsonField(l, "d_value").value_or("?"));
    EXPECT_EQ(got, (std::vector<std::string>{"new Arvex 0", "new Arvex 0", "pulse Arvex 1", "pulse Arvex 2",
                                             "pulse Arvex 3", "pulse Arvex 1"}));
}

TEST_F(UxConnectorTest, GetValueIsAnsweredWithItsCorrelationId)
{
    UxConnector connector(Settings(port));
    auto server = StartServer(port, {"serve", "--queue", kPrefix + "getValue", "--count", "2", "--decode",
                                     "UxGetSetValue", "--value", "amqp://x", "42"});
    ASSERT_TRUE(WaitForConsumer(port, kPrefix + "getValue"));  // the reply time-out runs from the request on
    EXPECT_EQ(connector.GetValue("amqp://home_Speed_value"), "42");
    EXPECT_EQ(connector.GetCurrentPage(), "42");
    auto r = server.get();
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;
    auto requests = Lines(r.mOutput);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(JsonField(requests[0], "d_uri"), "amqp://home_Speed_value");
    EXPECT_FALSE(JsonField(requests[0], "d_valueString"));  // uri only
    EXPECT_EQ(JsonField(requests[1], "d_uri"), "mem://currentPage");
    EXPECT_EQ(JsonField(requests[0], "correlation_id").value_or("").size(), 36u);
    EXPECT_EQ(JsonField(requests[0], "reply_to"), connector.service.GetReplyQueueName());
    EXPECT_NE(JsonField(requests[0], "correlation_id"), JsonField(requests[1], "correlation_id"));
}

TEST_F(UxConnectorTest, UnansweredGetValueFailsAfterTwoReplyTimeOuts)
{
    UxConnector connector(Settings(port));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(connector.GetValue("amqp://nobody"), apache::thrift::transport::TTransportException);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(11900));
    EXPECT_EQ(connector.service.PendingRequestCount(), 0u);
    // The request is still in the queue (nobody served it); clear it for the next test.
    Peer(port, {"purge", "--queue", kPrefix + "getValue"});
}

TEST_F(UxConnectorTest, ChangedValuesReachTheRegisteredConsumerAndBadBodiesAreRejected)
{
    UxConnector connector(Settings(port));
    ValueConsumer consumer;
    connector.service.RegisterMessageConsumer(&consumer);
    Peer(port, {"publish", "--queue", kPrefix + "dataChanged", "--value", "amqp://home_Speed_value", "2.000000"});
    // uri missing (valueString only), then a truncated body.
    Peer(port, {"publish", "--queue", kPrefix + "dataChanged", "--body-hex", "0b000500000001310000"});
    Peer(port, {"publish", "--queue", kPrefix + "dataChanged", "--body-hex", "0b0001000000086d656d"});
    Peer(port, {"publish", "--queue", kPrefix + "dataChanged", "--value", "mem://currentPage", "home"});
    ASSERT_TRUE(WaitUntil([&] { return consumer.Values().size() >= 2; }, kPatience));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(consumer.Values(), (std::vector<std::pair<std::string, std::string>>{
                                     {"amqp://home_Speed_value", "2.000000"}, {"mem://currentPage", "home"}}));
    auto counts = CountMessages(port, kPrefix + "dataChanged");
    if (counts) {
        EXPECT_EQ(counts->ready + counts->unacked, 0);
    }
}

TEST_F(UxConnectorTest, ValuesSetWhileTheConnectionIsDownArriveAfterReconnection)
{
    TcpProxy proxy(port);
    UxConnector connector(Settings(proxy.Port()));
    ValueConsumer consumer;
    connector.service.RegisterMessageConsumer(&consumer);
    proxy.SetRefusing(true);
    proxy.Cut();
    ASSERT_TRUE(WaitUntil([&] { return connector.service.IsReconnecting(); }, kPatience));
    connector.SetValue("amqp://a", "1");
    connector.PulseHeartbeat("Arvex");  // not registered: nothing
    connector.SetValue("amqp://b", "2");
    proxy.SetRefusing(false);
    ASSERT_TRUE(WaitUntil([&] { return connector.service.IsConnected(); }, kPatience));
    auto values = Peer(port, {"consume", "--queue", kPrefix + "setValue", "--count", "2", "--decode", "UxGetSetValue"});
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(JsonField(values[0], "d_uri"), "amqp://a");
    EXPECT_EQ(JsonField(values[1], "d_uri"), "amqp://b");
    Peer(port, {"publish", "--queue", kPrefix + "dataChanged", "--value", "amqp://c", "3"});
    EXPECT_TRUE(WaitUntil([&] { return consumer.Values().size() == 1; }, kPatience));
}

TEST(UxConnectorConstructionTest, UnreachableBrokerFailsTheConstructor)
{
    TcpProxy refusing(1);  // accepts and hangs up at once
    refusing.SetRefusing(true);
    QuintrelServiceSettings settings;
    settings.brokerUrl = "amqp://guest:guest@127.0.0.1:" + std::to_string(refusing.Port()) + "/";
    try {
        UxConnector connector(settings);
        FAIL() << "constructed";
    } catch (const QuintrelServiceException& e) {
        EXPECT_EQ(e.GetErrorId(), QuintrelServiceException::CONNECTION_FAILED);
        EXPECT_EQ(e.GetMessage(), "AMQP connection not ready.");
    }
}

} // namespace
