// The AMQP service against the test broker, with the Python stand-in as the
// other side. Each test uses its own service name, so its queues are its own.

#include "ConnectorTestSupport.h"

#include "hmi/connector/QuintrelService.h"
#include "hmi/connector/QuintrelServiceTMessageConsumer.h"

#include "Pages_types.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iostream>

using namespace Quintrel::Services::Connector;
using namespace ConnectorTest;
using std::chrono::steady_clock;

namespace {

class RecordingConsumer : public QuintrelServiceMessageConsumer {
public:
    using QuintrelServiceMessageConsumer::QuintrelServiceMessageConsumer;

    void ProcessMessage(std::string body) override
    {
        std::unique_lock lock(mMutex);
        mEntered = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return !mHold; });
        if (body == "malformed") {
            throw std::runtime_error("cannot decode");
        }
        mBodies.push_back(body);
    }
    std::vector<std::string> Bodies()
    {
        std::lock_guard lock(mMutex);
        return mBodies;
    }
    void Hold(bool hold)
    {
        std::lock_guard lock(mMutex);
        mHold = hold;
        mChanged.notify_all();
    }
    bool Entered()
    {
        std::lock_guard lock(mMutex);
        return mEntered;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHold = false;
    bool mEntered = false;
    std::vector<std::string> mBodies;
};

// Holds the consumer from here until released, and lets it go at the latest
// when the scope ends: a test that stops early (a failed assertion) must not
// leave the reader held inside it, or the service's stop waits for ever.
class HoldScope {
public:
    explicit HoldScope(RecordingConsumer& consumer) : mConsumer(consumer) { mConsumer.Hold(true); }
    ~HoldScope() { mConsumer.Hold(false); }
    HoldScope(const HoldScope&) = delete;
    HoldScope& operator=(const HoldScope&) = delete;

private:
    RecordingConsumer& mConsumer;
};

std::unique_ptr<QuintrelService> MakeService(int port, std::vector<std::string> operations, int heartbeat = 10,
                                             int silentPeriods = kTestSilentPeriods)
{
    auto settings = Settings(port, heartbeat);
    settings.silentPeriods = silentPeriods;
    auto service = std::make_unique<QuintrelService>(UniqueServiceName(), settings);
    service->producerOperationNames = std::move(operations);
    return service;
}

std::string Queue(const QuintrelService& s, const std::string& op) { return s.GetQueuePrefix() + "." + op; }

std::vector<std::string> BodiesOf(const NUtils::NCommandResult& r)
{
    std::vector<std::string> out;
    for (const auto& l : Lines(r.mOutput)) {
        out.push_back(Unhex(JsonField(l, "body_hex").value_or("")));
    }
    return out;
}

} // namespace

TEST(QuintrelServiceTest, ConnectDeclaresProducerQueuesWithAutodeleteOnly)
{
    REQUIRE_BROKER(port);
    auto service = MakeService(port, {"publishPage", "setValue"});
    service->Connect();
    EXPECT_TRUE(service->IsConnected());
    service->Connect();  // connected: nothing happens
    EXPECT_EQ(service->ConnectionCount(), 1);

    auto r = RunPeer({"check-flags", "--port", std::to_string(port), "--queue", Queue(*service, "publishPage"),
                      "--queue", Queue(*service, "setValue")});
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;
    auto lines = Lines(r.mOutput);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) {
        EXPECT_EQ(JsonField(l, "same_flags"), "ok") << l;
        EXPECT_EQ(JsonField(l, "durable"), "406") << l;  // PRECONDITION_FAILED: not durable
    }
}

TEST(QuintrelServiceTest, PublishedMessagesCarryTheWireProperties)
{
    REQUIRE_BROKER(port);
    auto service = MakeService(port, {"setValue"});
    service->Connect();
    const std::string body("\x0b\x00\x01\x00\xff\x7f", 6);
    QuintrelServiceMessageProducer producer("setValue", body, false);
    const auto start = steady_clock::now();
    service->SendMessageToService(producer, true);  // no correlation identifier: returns at once
    // A wait for a reply would take the whole reply time-out (6000 ms) by itself.
    EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(6000));

    auto r = RunPeer({"consume", "--port", std::to_string(port), "--queue", Queue(*service, "setValue")});
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;
    auto l = Lines(r.mOutput).at(0);
    EXPECT_EQ(JsonField(l, "exchange"), "");
    EXPECT_EQ(JsonField(l, "routing_key"), Queue(*service, "setValue"));
    EXPECT_EQ(JsonField(l, "app_id"), "qnConLibCpp");
    EXPECT_EQ(JsonField(l, "content_type"), "binary");
    EXPECT_EQ(JsonField(l, "content_encoding"), "UTF-8");
    for (const char* absent : {"correlation_id", "reply_to", "delivery_mode", "priority", "expiration", "message_id",
                               "timestamp", "user_id", "type", "headers"}) {
        EXPECT_FALSE(JsonField(l, absent)) << absent << " in " << l;
    }
    EXPECT_EQ(Unhex(*JsonField(l, "body_hex")), body);
}

TEST(QuintrelServiceTest, OperationOutsideTheListIsDeclaredOnFirstUseOnly)
{
    REQUIRE_BROKER(port);
    auto service = MakeService(port, {});  // nothing declared at connection
    service->Connect();
    testing::internal::CaptureStdout();
    for (const char* body : {"one", "two"}) {
        QuintrelServiceMessageProducer producer("newHeartbeat", body, false);
        service->SendMessageToService(producer, false);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string declare = "DelcareBasicQueue for: " + Queue(*service, "newHeartbeat");
    EXPECT_NE(out.find(declare), std::string::npos) << out;
    EXPECT_EQ(out.find(declare), out.rfind(declare)) << out;

    auto r = RunPeer({"consume", "--port", std::to_string(port), "--queue", Queue(*service, "newHeartbeat"),
                      "--count", "2"});
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;
    EXPECT_EQ(BodiesOf(r), (std::vector<std::string>{"one", "two"}));
}

TEST(QuintrelServiceTest, RequestsAreAnsweredThroughOneBrokerNamedReplyQueue)
{
    REQUIRE_BROKER(port);
    auto service = MakeService(port, {"getValue"});
    service->Connect();
    auto server = StartPeer({"serve", "--port", std::to_string(port), "--queue", Queue(*service, "getValue"),
                             "--count", "2", "--reply-hex", "cafe00"});
    // The reply time-out runs from the request on: the stand-in serves first.
    ASSERT_TRUE(WaitForConsumer(port, Queue(*service, "getValue")));

    QuintrelServiceMessageProducer first("getValue", "q1", true);
    service->SendMessageToService(first, true);
    ASSERT_TRUE(first.HasResponse());
    EXPECT_EQ(first.GetResponse(), std::string("\xca\xfe\x00", 3));
    const std::string replyQueue = service->GetReplyQueueName();
    EXPECT_EQ(replyQueue.rfind("amq.gen-", 0), 0u) << replyQueue;

    QuintrelServiceMessageProducer second("getValue", "q2", true);
    service->SendMessageToService(second, true);
    EXPECT_TRUE(second.HasResponse());
    EXPECT_EQ(service->GetReplyQueueName(), replyQueue);
    EXPECT_EQ(service->PendingRequestCount(), 0u);

    auto r = server.get();
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;
    auto lines = Lines(r.mOutput);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(JsonField(lines[0], "correlation_id"), first.GetCorrelationId());
    EXPECT_EQ(JsonField(lines[1], "correlation_id"), second.GetCorrelationId());
    EXPECT_EQ(JsonField(lines[0], "reply_to"), replyQueue);
    EXPECT_EQ(JsonField(lines[1], "reply_to"), replyQueue);
    EXPECT_EQ(JsonField(lines[0], "app_id"), "qnConLibCpp");
}

TEST(QuintrelServiceTest, UnansweredRequestTimesOutAndItsLateReplyIsDropped)
{
    REQUIRE_BROKER(port);
    auto service = MakeService(port, {"getValue"});
    service->Connect();
    std::string id;
    {
        QuintrelServiceMessageProducer request("getValue", "q", true);
        id = request.GetCorrelationId();
        const auto start = steady_clock::now();
        service->SendMessageToService(request, true);
        EXPECT_FALSE(request.HasResponse());
        EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(5900));
    }
    EXPECT_EQ(service->PendingRequestCount(), 0u);

    const std::string replyQueue = service->GetReplyQueueName();
    auto r = RunPeer({"publish", "--port", std::to_string(port), "--queue", replyQueue, "--body-hex", "00",
                      "--correlation-id", id});
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;
    // The late reply is taken and acknowledged, and the service still works.
    auto counts = CountMessages(port, replyQueue);
    if (counts) {
        EXPECT_TRUE(WaitUntil([&] { auto c = CountMessages(port, replyQueue); return c && c->ready + c->unacked == 0; },
                              kPatience));
    }
    QuintrelServiceMessageProducer next("getValue", "q", false);
    service->SendMessageToService(next, false);
    EXPECT_TRUE(service->IsConnected());
}

TEST(QuintrelServiceTest, ConsumerGetsDeliveriesAndAnswersRequests)
{
    REQUIRE_BROKER(port);
    // Made before the service, so that it outlives the reader thread that calls it.
    RecordingConsumer consumer("dataChanged");
    auto service = MakeService(port, {});
    service->Connect();
    service->RegisterMessageConsumer(&consumer);
    EXPECT_TRUE(gConsumeDone);

    const std::string queue = Queue(*service, "dataChanged");
    auto r = RunPeer({"publish", "--port", std::to_string(port), "--queue", queue, "--body-hex", Hex("v1")});
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;
    ASSERT_TRUE(WaitUntil([&] { return consumer.Bodies().size() == 1; }, kPatience));
    EXPECT_EQ(consumer.Bodies()[0], "v1");

    consumer.SetResponse("pong");
    for (int i = 0; i < 2; ++i) {  // every later request gets the same answer
        r = RunPeer({"request", "--port", std::to_string(port), "--queue", queue, "--body-hex", Hex("ping")});
        ASSERT_TRUE(r.Succeeded()) << r.mOutput;
        auto l = Lines(r.mOutput).at(0);
        EXPECT_EQ(Unhex(*JsonField(l, "body_hex")), "pong");
        EXPECT_EQ(JsonField(l, "correlation_id"), JsonField(l, "sent_correlation_id"));
        EXPECT_FALSE(JsonField(l, "reply_to"));
        EXPECT_EQ(JsonField(l, "app_id"), "qnConLibCpp");
        EXPECT_EQ(JsonField(l, "content_type"), "binary");
        EXPECT_EQ(JsonField(l, "content_encoding"), "UTF-8");
    }
}

TEST(QuintrelServiceTest, DeliveriesAreAcknowledgedAfterProcessingAndBadOnesRejected)
{
    REQUIRE_BROKER(port);
    REQUIRE_BROKER_TOOL(port);
    RecordingConsumer consumer("dataChanged");
    auto service = MakeService(port, {});
    service->Connect();
    service->RegisterMessageConsumer(&consumer);
    const std::string queue = Queue(*service, "dataChanged");

    // Held inside the consumer: delivered but not yet acknowledged.
    HoldScope hold(consumer);
    ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", queue, "--body-hex", Hex("a")}).Succeeded());
    ASSERT_TRUE(WaitUntil([&] { return consumer.Entered(); }, kPatience));
    auto held = CountMessages(port, queue);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->unacked, 1);
    consumer.Hold(false);
    ASSERT_TRUE(WaitUntil([&] { return consumer.Bodies().size() == 1; }, kPatience));

    // A body the consumer cannot take, and one that reaches the queue under
    // another routing key (no consumer for it): both rejected, none requeued.
    ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", queue, "--body-hex", Hex("malformed")})
                    .Succeeded());
    ASSERT_TRUE(RunPeer({"bind-publish", "--port", std::to_string(port), "--queue", queue, "--routing-key",
                         UniqueServiceName(), "--body-hex", Hex("stray")})
                    .Succeeded());
    ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", queue, "--body-hex", Hex("b")}).Succeeded());
    ASSERT_TRUE(WaitUntil([&] { return consumer.Bodies().size() == 2; }, kPatience));
    EXPECT_EQ(consumer.Bodies(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(WaitUntil([&] { auto c = CountMessages(port, queue); return c && c->ready == 0 && c->unacked == 0; },
                          kPatience));
    EXPECT_TRUE(service->IsConnected());
}

TEST(QuintrelServiceTest, ConsumerWorkingThroughManyHeartbeatsKeepsTheConnectionAndAcksAfterwards)
{
    REQUIRE_BROKER(port);
    REQUIRE_BROKER_TOOL(port);
    // The broker drops a connection silent for two periods. Not a shorter
    // period: each run of the broker's tool, which counts the queue here, can
    // hold up every process on a loaded host's cores for more than a second.
    constexpr int kHeartbeatSeconds = 2;
    RecordingConsumer consumer("dataChanged");
    auto service = MakeService(port, {}, kHeartbeatSeconds);
    service->Connect();
    service->RegisterMessageConsumer(&consumer);
    const std::string queue = Queue(*service, "dataChanged");

    HoldScope hold(consumer);
    const auto publish = [&](const std::string& body) {
        return RunPeer({"publish", "--port", std::to_string(port), "--queue", queue, "--body-hex", Hex(body)}).Succeeded();
    };
    ASSERT_TRUE(publish("long"));
    ASSERT_TRUE(WaitUntil([&] { return consumer.Entered(); }, kPatience));
    ASSERT_TRUE(publish("next"));  // waits behind the one in work
    std::this_thread::sleep_for(std::chrono::seconds(6 * kHeartbeatSeconds));

    // Still the first connection after six periods: on the broker's own
    // count, both deliveries are out to its live consumer, unacknowledged
    // (a lost connection takes the auto-delete queue, and them, with it).
    auto held = CountMessages(port, queue);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->ready, 0);
    EXPECT_EQ(held->unacked, 2);
    EXPECT_EQ(held->consumers, 1);
    EXPECT_TRUE(service->IsConnected());
    EXPECT_EQ(service->ConnectionCount(), 1);

    // Once it returns, both are processed in order, once each, and acknowledged.
    consumer.Hold(false);
    ASSERT_TRUE(WaitUntil([&] { return consumer.Bodies().size() >= 2; }, kPatience));
    EXPECT_TRUE(WaitUntil([&] { auto c = CountMessages(port, queue); return c && c->ready == 0 && c->unacked == 0; },
                          kPatience));
    EXPECT_EQ(consumer.Bodies(), (std::vector<std::string>{"long", "next"}));
    EXPECT_TRUE(service->IsConnected());
    EXPECT_EQ(service->ConnectionCount(), 1);
}

// Production gives a broker that says nothing the protocol's two agreed
// periods (a broker that stands still is noticed after 20 s at 10 s); a
// connection's settings may give more.
TEST(QuintrelServiceTest, ASilentBrokerIsGivenTheAgreedTwoPeriodsUnlessTheSettingsGiveMore)
{
    REQUIRE_BROKER(port);
    QuintrelServiceSettings production;
    production.brokerUrl = "amqp://guest:guest@127.0.0.1:" + std::to_string(port) + "/";
    ASSERT_EQ(production.heartbeatSeconds, 10);
    ASSERT_EQ(production.silentPeriods, 2);
    QuintrelService service(UniqueServiceName(), production);
    EXPECT_EQ(service.ToleratedSilence(), std::chrono::milliseconds(0)) << "no connection yet";
    service.Connect();
    EXPECT_EQ(service.ToleratedSilence(), std::chrono::seconds(20));
    service.Disconnect();
    EXPECT_EQ(service.ToleratedSilence(), std::chrono::milliseconds(0));

    for (const auto& [periods, silence] : {std::pair{3, 30}, std::pair{4, 40}, std::pair{1, 20}}) {
        auto given = MakeService(port, {}, 10, periods);
        given->Connect();
        EXPECT_EQ(given->ToleratedSilence(), std::chrono::seconds(silence)) << periods << " periods";
    }
}

TEST(QuintrelServiceTest, BrokerThatStallsForMoreThanTwoHeartbeatPeriodsKeepsTheConnection)
{
    REQUIRE_BROKER(port);
    constexpr int kHeartbeatSeconds = 1;
    // The stall under test lasts two and a half periods; the connection is
    // given ten, so that a loaded host holding the broker (or the proxy) up
    // for seconds more, while the connection is set up or during the stall,
    // costs it nothing.
    constexpr int kSilentPeriods = 10;
    TcpProxy proxy(port);
    // A set-up lost all the same is made again, at most three times.
    std::unique_ptr<RecordingConsumer> consumer;
    std::unique_ptr<QuintrelService> service;
    std::string queue;
    for (int attempt = 1;; ++attempt) {
        service.reset();
        consumer = std::make_unique<RecordingConsumer>("dataChanged");
        try {
            service = MakeService(proxy.Port(), {}, kHeartbeatSeconds, kSilentPeriods);
            service->Connect();
            service->RegisterMessageConsumer(consumer.get());
            queue = Queue(*service, "dataChanged");
            break;
        } catch (const std::exception& e) {
            if (attempt == 3)
                throw;
            std::cout << "set-up " << attempt << " lost: " << e.what() << std::endl;
        }
    }
    const auto publish = [&](const std::string& body) {
        return RunPeer({"publish", "--port", std::to_string(port), "--queue", queue, "--body-hex", Hex(body)}).Succeeded();
    };
    ASSERT_TRUE(publish("before"));
    ASSERT_TRUE(WaitUntil([&] { return consumer->Bodies().size() == 1; }, kPatience));

    // The broker says nothing for two and a half periods (its heartbeats and
    // deliveries wait), while it still hears the connector's heartbeats.
    proxy.SetHeld(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500 * kHeartbeatSeconds));
    proxy.SetHeld(false);
    ASSERT_TRUE(publish("after"));
    ASSERT_TRUE(WaitUntil([&] { return consumer->Bodies().size() == 2; }, kPatience));

    // Judged on the silence the connector really met, by the proxy's clock: a
    // connection lost after a silence past the periods given was lost to a
    // loaded host that held the proxy up, and nothing is shown, unless the
    // test script started the broker (it counts as a fault there).
    const auto silence = proxy.LongestBrokerSilence();
    ASSERT_GE(silence, std::chrono::milliseconds(2000 * kHeartbeatSeconds)) << "the broker was never silent";
    const bool kept = consumer->Bodies() == std::vector<std::string>{"before", "after"} && service->IsConnected() &&
                      service->ConnectionCount() == 1;
    if (!kept && silence >= std::chrono::milliseconds((kSilentPeriods * 1000 - 200) * kHeartbeatSeconds)) {
        if (ArvexTest::BrokersRequired()) {
            FAIL() << "the broker was silent for " << silence.count() << " ms, past the periods given";
        }
        GTEST_SKIP() << "the broker was silent for " << silence.count() << " ms on this host";
    }
    EXPECT_EQ(consumer->Bodies(), (std::vector<std::string>{"before", "after"}));
    EXPECT_TRUE(service->IsConnected());
    EXPECT_EQ(service->ConnectionCount(), 1) << "silence of " << silence.count() << " ms";
}

namespace {
class PageConsumer : public QuintrelServiceTMessageConsumer<UxPage> {
public:
    using QuintrelServiceTMessageConsumer<UxPage>::QuintrelServiceTMessageConsumer;
    void ProcessTMessage(UxPage* page) override
    {
        std::lock_guard lock(mMutex);
        mIds.push_back(page->id);
    }
    std::vector<std::string> Ids()
    {
        std::lock_guard lock(mMutex);
        return mIds;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mIds;
};
} // namespace

TEST(QuintrelServiceTest, HostileBodiesAreRejectedAndTheConnectionStays)
{
    REQUIRE_BROKER(port);
    auto service = MakeService(port, {});
    service->Connect();
    PageConsumer consumer("publishPage");
    service->RegisterMessageConsumer(&consumer);
    const std::string queue = Queue(*service, "publishPage");

    const std::string hostile[] = {
        // 7 bytes declaring a string of 2 GB.
        std::string("\x0b\x00\x01\x7f\xff\xff\xff", 7),
        // A data tree whose entry list claims 20 million entries.
        std::string("\x0b\x00\x01\x00\x00\x00\x01p\x0c\x00\x05\x0f\x00\x01\x0c\x01\x31\x2d\x00", 20),
        // 64 bytes of garbage.
        std::string(64, '\xc8'),
    };
    for (const std::string& body : hostile) {
        ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", queue, "--body-hex", Hex(body)})
                        .Succeeded());
    }
    UxPage page;
    page.__set_id("after");
    ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", queue, "--body-hex",
                         Hex(detail::EncodeThrift(page))})
                    .Succeeded());
    ASSERT_TRUE(WaitUntil([&] { return !consumer.Ids().empty(); }, kPatience));
    EXPECT_EQ(consumer.Ids(), std::vector<std::string>{"after"});
    EXPECT_TRUE(service->IsConnected());
    EXPECT_EQ(service->ConnectionCount(), 1);
}

TEST(QuintrelServiceTest, SecondConsumerOfAQueueLeavesTheFirstInCharge)
{
    REQUIRE_BROKER(port);
    RecordingConsumer first("dataChanged");
    RecordingConsumer second("dataChanged");
    auto service = MakeService(port, {});
    service->Connect();
    service->RegisterMessageConsumer(&first);
    service->RegisterMessageConsumer(&second);
    ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", Queue(*service, "dataChanged"),
                         "--count", "3", "--body-hex", Hex("v")})
                    .Succeeded());
    EXPECT_TRUE(WaitUntil([&] { return first.Bodies().size() == 3; }, kPatience));
    EXPECT_TRUE(second.Bodies().empty());
}

TEST(QuintrelServiceTest, UseWithoutConnectionFailsClearly)
{
    QuintrelService service(UniqueServiceName(), QuintrelServiceSettings{});
    QuintrelServiceMessageProducer producer("setValue", "x", false);
    try {
        service.SendMessageToService(producer, false);
        FAIL() << "no exception";
    } catch (const QuintrelServiceException& e) {
        EXPECT_EQ(e.GetErrorId(), QuintrelServiceException::NOT_CONNECTED);
        EXPECT_EQ(e.GetMessage(), "Not Connected to AMQP Server");
    }
    RecordingConsumer consumer("dataChanged");
    try {
        service.RegisterMessageConsumer(&consumer);  // thrown by value
        FAIL() << "no exception";
    } catch (const QuintrelServiceException& e) {
        EXPECT_EQ(e.GetErrorId(), QuintrelServiceException::NOT_CONNECTED);
        EXPECT_EQ(e.GetMessage(), "Not connected to AMQP Server");
    }
    service.Disconnect();
    service.Disconnect();
}

namespace {
int ClosedPort()
{
    TcpProxy probe(1);
    return probe.Port();  // nothing listens there once the proxy is gone
}
} // namespace

TEST(QuintrelServiceTest, MissingOrBrokenBrokerGivesAClearErrorWithoutHanging)
{
    auto port = BrokerPort();
    TcpProxy refusing(port.value_or(1));
    refusing.SetRefusing(true);
    TcpProxy silent(port.value_or(1));
    silent.SetFrozen(true);
    struct Case {
        std::string what;
        std::string url;
        std::string message;
        bool needsBroker;
    };
    const std::vector<Case> cases = {
        {"host that does not resolve", "amqp://guest:guest@no-such-host.invalid:5672/", "Unable to resolve the hostname", false},
        {"nothing listening", "amqp://guest:guest@127.0.0.1:" + std::to_string(ClosedPort()) + "/", "Unable to connect to server!", false},
        {"peer that hangs up", "amqp://guest:guest@127.0.0.1:" + std::to_string(refusing.Port()) + "/", "AMQP connection not ready.", false},
        {"peer that never answers", "amqp://guest:guest@127.0.0.1:" + std::to_string(silent.Port()) + "/", "AMQP connection not ready.", false},
        {"not an address", "http://x/", "Invalid broker address (ARVEX_HMI_AMQP_URL)", false},
        {"wrong password", "amqp://guest:wrong@127.0.0.1:" + std::to_string(port.value_or(1)) + "/", "AMQP connection not ready.", true},
        {"unknown virtual host", "amqp://guest:guest@127.0.0.1:" + std::to_string(port.value_or(1)) + "/nowhere", "AMQP connection not ready.", true},
    };
    for (const auto& c : cases) {
        if (c.needsBroker && !port) continue;
        SCOPED_TRACE(c.what);
        QuintrelServiceSettings settings;
        settings.brokerUrl = c.url;
        QuintrelService service(UniqueServiceName(), settings);
        service.producerOperationNames = {"setValue"};
        const auto start = steady_clock::now();
        for (int attempt = 0; attempt < 2; ++attempt) {  // a failed attempt leaves nothing behind
            try {
                service.Connect();
                ADD_FAILURE() << "connected";
            } catch (const QuintrelServiceException& e) {
                EXPECT_EQ(e.GetErrorId(), QuintrelServiceException::CONNECTION_FAILED);
                EXPECT_EQ(e.GetMessage(), c.message);
            }
            EXPECT_FALSE(service.IsConnected());
        }
        EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(kPatience));  // no hang
    }
}

TEST(QuintrelServiceTest, CutConnectionIsRebuiltWithQueuesAndConsumers)
{
    REQUIRE_BROKER(port);
    TcpProxy proxy(port);
    RecordingConsumer consumer("dataChanged");
    auto service = MakeService(proxy.Port(), {"setValue"});
    service->Connect();
    service->RegisterMessageConsumer(&consumer);
    QuintrelServiceMessageProducer before("setValue", "before", false);
    service->SendMessageToService(before, false);
    auto r = RunPeer({"consume", "--port", std::to_string(port), "--queue", Queue(*service, "setValue")});
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;  // the queue is gone once its consumer left (auto-delete)

    proxy.Cut();
    // Writes right after the peer went away neither raise SIGPIPE nor throw;
    // what the kernel took before the loss was noticed is gone with the connection.
    for (int i = 0; i < 50; ++i) {
        QuintrelServiceMessageProducer lost("setValue", "in flight", false);
        EXPECT_NO_THROW(service->SendMessageToService(lost, false));
    }
    ASSERT_TRUE(WaitUntil([&] { return service->ConnectionCount() == 2 && service->IsConnected(); }, kPatience));
    ASSERT_TRUE(WaitUntil([&] { return service->QueuedCount() == 0; }, kPatience));
    ASSERT_TRUE(RunPeer({"purge", "--port", std::to_string(port), "--queue", Queue(*service, "setValue")}).Succeeded());

    // The producer queue was declared again, the consumer consumes again.
    QuintrelServiceMessageProducer after("setValue", "after", false);
    service->SendMessageToService(after, false);
    r = RunPeer({"consume", "--port", std::to_string(port), "--queue", Queue(*service, "setValue")});
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;
    EXPECT_EQ(BodiesOf(r), (std::vector<std::string>{"after"}));
    ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", Queue(*service, "dataChanged"),
                         "--body-hex", Hex("v2")})
                    .Succeeded());
    EXPECT_TRUE(WaitUntil([&] { return consumer.Bodies() == std::vector<std::string>{"v2"}; }, kPatience));
}

TEST(QuintrelServiceTest, MessagesSentWhileTheBrokerIsAwayGoOutInOrderAfterwards)
{
    REQUIRE_BROKER(port);
    TcpProxy proxy(port);
    auto service = MakeService(proxy.Port(), {"setValue", "getValue"});
    service->Connect();
    auto server = StartPeer({"serve", "--port", std::to_string(port), "--queue", Queue(*service, "getValue"),
                             "--count", "2", "--reply-hex", Hex("r"), "--timeout", "120"});
    ASSERT_TRUE(WaitForConsumer(port, Queue(*service, "getValue")));
    QuintrelServiceMessageProducer warmup("getValue", "w", true);  // makes the reply queue
    service->SendMessageToService(warmup, true);
    ASSERT_TRUE(warmup.HasResponse());

    proxy.SetRefusing(true);
    proxy.Cut();
    ASSERT_TRUE(WaitUntil([&] { return service->IsReconnecting(); }, kPatience));
    for (int i = 0; i < 5; ++i) {
        QuintrelServiceMessageProducer p("setValue", "m" + std::to_string(i), false);
        EXPECT_NO_THROW(service->SendMessageToService(p, false));
    }
    EXPECT_EQ(service->QueuedCount(), 5u);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // a few refused attempts
    proxy.SetRefusing(false);

    // A request made while the connection is away is answered once it is back,
    // through the reply queue of the new connection.
    QuintrelServiceMessageProducer request("getValue", "q", true);
    service->SendMessageToService(request, true);
    EXPECT_TRUE(request.HasResponse());
    // The reply may come before the thread that sent the request has taken
    // it off the queue.
    EXPECT_TRUE(WaitUntil([&] { return service->QueuedCount() == 0; }, kPatience));
    EXPECT_TRUE(server.get().Succeeded());

    auto r = RunPeer({"consume", "--port", std::to_string(port), "--queue", Queue(*service, "setValue"), "--count", "5"});
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;
    EXPECT_EQ(BodiesOf(r), (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
}

TEST(QuintrelServiceTest, SilentConnectionIsNoticedThroughHeartbeats)
{
    REQUIRE_BROKER(port);
    TcpProxy proxy(port);
    auto service = MakeService(proxy.Port(), {"setValue"}, 1);
    service->Connect();
    proxy.SetFrozen(true);  // nothing passes, nothing is closed
    EXPECT_TRUE(WaitUntil([&] { return service->IsReconnecting(); }, kPatience));
    proxy.SetFrozen(false);
    // (With a period this short a loaded host may cost the new connection too.)
    ASSERT_TRUE(WaitUntil([&] { return service->ConnectionCount() >= 2 && service->IsConnected(); }, kPatience));
    QuintrelServiceMessageProducer p("setValue", "x", false);
    service->SendMessageToService(p, false);
    auto r = RunPeer({"consume", "--port", std::to_string(port), "--queue", Queue(*service, "setValue")});
    EXPECT_TRUE(r.Succeeded()) << r.mOutput;
}

TEST(QuintrelServiceTest, DisconnectIsFinalUntilTheNextConnect)
{
    REQUIRE_BROKER(port);
    RecordingConsumer consumer("dataChanged");
    auto service = MakeService(port, {"setValue"});
    service->Connect();
    service->RegisterMessageConsumer(&consumer);
    service->Disconnect();
    service->Disconnect();  // the second does nothing
    EXPECT_FALSE(service->IsConnected());
    QuintrelServiceMessageProducer p("setValue", "x", false);
    EXPECT_THROW(service->SendMessageToService(p, false), QuintrelServiceException);

    // Connecting again consumes the registered queue again.
    service->Connect();
    EXPECT_TRUE(service->IsConnected());
    EXPECT_EQ(service->ConnectionCount(), 2);
    ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", Queue(*service, "dataChanged"),
                         "--body-hex", Hex("v")})
                    .Succeeded());
    EXPECT_TRUE(WaitUntil([&] { return consumer.Bodies().size() == 1; }, kPatience));
}

TEST(QuintrelServiceTest, FullSocketBufferIsWaitedOnAndNothingIsLost)
{
    REQUIRE_BROKER(port);
    TcpProxy proxy(port);
    auto service = MakeService(proxy.Port(), {"setValue"});
    service->Connect();
    proxy.SetFrozen(true);  // the peer stops reading: the socket buffers fill up
    const std::string big(1 << 20, 'x');
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (int i = 0; i < 24; ++i) {
            QuintrelServiceMessageProducer p("setValue", std::to_string(i) + big, false);
            service->SendMessageToService(p, false);
            ++sent;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LT(sent.load(), 24) << "the buffers never filled";
    proxy.SetFrozen(false);
    sender.join();
    EXPECT_EQ(service->ConnectionCount(), 1);
    // 24 MiB through a Python peer: a loaded machine needs more than the peer's usual 10 s.
    auto r = RunPeer({"consume", "--port", std::to_string(port), "--queue", Queue(*service, "setValue"), "--count", "24",
                      "--timeout", "120"});
    ASSERT_TRUE(r.Succeeded()) << r.mOutput;
    auto bodies = BodiesOf(r);
    ASSERT_EQ(bodies.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(bodies[i], std::to_string(i) + big);
    }
}

TEST(QuintrelServiceTest, QueuesTheBrokerRefusesGiveTheirErrorsAndTheRestGoesOn)
{
    REQUIRE_BROKER(port);
    RecordingConsumer consumer("dataChanged");
    RecordingConsumer refusedConsumer("refused");
    auto service = MakeService(port, {"setValue"});
    const std::string prefix = service->GetQueuePrefix() + ".";
    // The same names, declared durable by someone else: ours (auto-delete) are refused.
    ASSERT_TRUE(RunPeer({"declare-durable", "--port", std::to_string(port), "--queue", prefix + "setValue", "--queue",
                         prefix + "pulseHeartbeat", "--queue", prefix + "refused"})
                    .Succeeded());
    try {
        service->Connect();
        ADD_FAILURE() << "connected";
    } catch (const QuintrelServiceException& e) {
        EXPECT_EQ(e.GetErrorId(), QuintrelServiceException::CONNECTION_FAILED);
        EXPECT_EQ(e.GetMessage(), "Unalbe to declare producer queues.");
    }
    EXPECT_FALSE(service->IsConnected());

    service->producerOperationNames = {"newHeartbeat"};
    service->Connect();
    service->RegisterMessageConsumer(&consumer);

    QuintrelServiceMessageProducer refused("pulseHeartbeat", "x", false);
    try {
        service->SendMessageToService(refused, false);
        ADD_FAILURE() << "sent";
    } catch (const QuintrelServiceException& e) {
        EXPECT_EQ(e.GetErrorId(), QuintrelServiceException::OPERATION_FAILED);
        EXPECT_EQ(e.GetMessage().rfind("Unable to declare a new queue , error: PRECONDITION_FAILED", 0), 0u)
            << e.GetMessage();
    }
    EXPECT_THROW(service->RegisterMessageConsumer(&refusedConsumer), QuintrelServiceException);

    // The channels were reopened: sending and consuming go on.
    QuintrelServiceMessageProducer fine("newHeartbeat", "ok", false);
    service->SendMessageToService(fine, false);
    auto r = RunPeer({"consume", "--port", std::to_string(port), "--queue", prefix + "newHeartbeat"});
    EXPECT_EQ(BodiesOf(r), std::vector<std::string>{"ok"});
    ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", prefix + "dataChanged", "--body-hex",
                         Hex("still")})
                    .Succeeded());
    EXPECT_TRUE(WaitUntil([&] { return consumer.Bodies() == std::vector<std::string>{"still"}; }, kPatience));
    EXPECT_EQ(service->ConnectionCount(), 1);  // no reconnection was needed
}

namespace {
// Answers each value by sending one itself, from the reader thread.
class EchoingConsumer : public QuintrelServiceMessageConsumer {
public:
    EchoingConsumer(QuintrelService& service) : QuintrelServiceMessageConsumer("dataChanged"), mService(service) {}
    void ProcessMessage(std::string body) override
    {
        QuintrelServiceMessageProducer echo("setValue", "echo " + body, false);
        mService.SendMessageToService(echo, false);
    }

private:
    QuintrelService& mService;
};
} // namespace

TEST(QuintrelServiceTest, ConsumerMaySendFromTheReaderThreadAcrossAReconnection)
{
    REQUIRE_BROKER(port);
    TcpProxy proxy(port);
    auto service = MakeService(proxy.Port(), {"setValue"});
    service->Connect();
    EchoingConsumer consumer(*service);
    service->RegisterMessageConsumer(&consumer);
    const std::string queue = Queue(*service, "dataChanged");
    ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", queue, "--body-hex", Hex("1")}).Succeeded());
    auto r = RunPeer({"consume", "--port", std::to_string(port), "--queue", Queue(*service, "setValue")});
    EXPECT_EQ(BodiesOf(r), std::vector<std::string>{"echo 1"});

    proxy.Cut();
    ASSERT_TRUE(WaitUntil([&] { return service->ConnectionCount() == 2 && service->IsConnected(); }, kPatience));
    ASSERT_TRUE(RunPeer({"publish", "--port", std::to_string(port), "--queue", queue, "--body-hex", Hex("2")}).Succeeded());
    r = RunPeer({"consume", "--port", std::to_string(port), "--queue", Queue(*service, "setValue")});
    EXPECT_EQ(BodiesOf(r), std::vector<std::string>{"echo 2"});
    service.reset();  // stops cleanly with the consumer still registered
}

TEST(QuintrelServiceTest, WaitingMessagesAreBoundedAndTheExcessIsRefusedNotDropped)
{
    REQUIRE_BROKER(port);
    TcpProxy proxy(port);
    auto settings = Settings(proxy.Port());
    settings.maxQueuedMessages = 3;
    QuintrelService service(UniqueServiceName(), settings);
    service.producerOperationNames = {"setValue"};
    service.Connect();
    proxy.SetRefusing(true);
    proxy.Cut();
    ASSERT_TRUE(WaitUntil([&] { return service.IsReconnecting(); }, kPatience));
    for (int i = 0; i < 4; ++i) {
        QuintrelServiceMessageProducer p("setValue", "m" + std::to_string(i), false);
        if (i < 3) {
            EXPECT_NO_THROW(service.SendMessageToService(p, false));
        } else {
            try {
                service.SendMessageToService(p, false);
                ADD_FAILURE() << "fourth message taken";
            } catch (const QuintrelServiceException& e) {
                EXPECT_EQ(e.GetErrorId(), QuintrelServiceException::OPERATION_FAILED);
                EXPECT_EQ(e.GetMessage(), "Unable to send data");
            }
        }
    }
    proxy.SetRefusing(false);
    auto r = RunPeer({"consume", "--port", std::to_string(port), "--queue", service.GetQueuePrefix() + ".setValue",
                      "--count", "3", "--timeout", "120"});
    EXPECT_EQ(BodiesOf(r), (std::vector<std::string>{"m0", "m1", "m2"}));
}

TEST(QuintrelServiceTest, ProducerQueueUnconfirmedAtConnectionIsWaitedForTenSeconds)
{
    REQUIRE_BROKER(port);
    TcpProxy proxy(port);
    proxy.SetHoldOnQueueDeclare(true);  // the broker's answer to the declaration never comes
    auto service = MakeService(proxy.Port(), {"setValue"});
    const auto start = steady_clock::now();
    try {
        service->Connect();
        ADD_FAILURE() << "connected";
    } catch (const QuintrelServiceException& e) {
        EXPECT_EQ(e.GetErrorId(), QuintrelServiceException::CONNECTION_FAILED);
        EXPECT_EQ(e.GetMessage(), "Unalbe to declare producer queues.");
    }
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(9900));
    EXPECT_LT(waited, std::chrono::milliseconds(kPatience));  // no hang
    EXPECT_FALSE(service->IsConnected());
}

namespace {

// Connects a service through a proxy that holds the broker's side of the
// set-up for 6 s from the moment it goes on hold, then lets it through: the
// set-up's steps wait 10 s.
void ExpectConnectsAfterSixSecondsHeld(TcpProxy& proxy, const char* held)
{
    auto service = MakeService(proxy.Port(), {"setValue"});
    std::string failure;
    std::thread connecting([&] {
        try {
            service->Connect();
        } catch (const QuintrelServiceException& e) {
            failure = e.GetMessage();
        }
    });
    // On a loaded host the step that puts the proxy on hold may come late.
    EXPECT_TRUE(WaitUntil([&] { return proxy.IsHeld(); }, kPatience));
    std::this_thread::sleep_until(proxy.HeldSince() + std::chrono::milliseconds(6000));
    const auto waited = steady_clock::now() - proxy.HeldSince();
    proxy.SetHeld(false);
    connecting.join();
    // A set-up that failed when the answer came past its patience was held
    // up by a loaded host, and nothing is shown, unless the test script
    // started the broker (it counts as a fault there).
    if (!failure.empty() && waited >= std::chrono::milliseconds(9500)) {
        if (ArvexTest::BrokersRequired()) {
            FAIL() << held << " was held for "
                   << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                   << " ms, past the set-up's patience";
        }
        GTEST_SKIP() << held << " was held for "
                     << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms on this host";
    }
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(service->IsConnected());
}

}  // namespace

// A loaded broker host may take seconds to take up a new connection: the
// login waits for its answer as long as the connection's two readiness
// checks together (10 s), not one of them.
TEST(QuintrelServiceTest, ALoginTheBrokerAnswersSixSecondsLateConnects)
{
    REQUIRE_BROKER(port);
    TcpProxy proxy(port);
    proxy.SetHeld(true);  // the broker's side of the handshake waits
    ExpectConnectsAfterSixSecondsHeld(proxy, "the handshake");
}

// The channels opened at connection are part of its set-up too: a broker
// that answers the first opening 6 s late still connects.
TEST(QuintrelServiceTest, AChannelOpeningTheBrokerAnswersSixSecondsLateConnects)
{
    REQUIRE_BROKER(port);
    TcpProxy proxy(port);
    proxy.SetHoldOnChannelOpen(true);  // the broker's answer to the opening waits
    ExpectConnectsAfterSixSecondsHeld(proxy, "the opening");
}

TEST(QuintrelServiceTest, UnconfirmedDeclarationTimesOutAndTheMessageWaitsForTheNextConnection)
{
    REQUIRE_BROKER(port);
    TcpProxy proxy(port);
    auto service = MakeService(proxy.Port(), {});
    service->Connect();
    proxy.SetFrozen(true);  // the broker's answer to the declaration never comes
    testing::internal::CaptureStdout();
    const auto start = steady_clock::now();
    QuintrelServiceMessageProducer p("newHeartbeat", "kept", false);
    EXPECT_NO_THROW(service->SendMessageToService(p, false));
    const auto waited = steady_clock::now() - start;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::milliseconds(kPatience));  // no hang
    // The service's own measure of its wait: 5 s, less the part of a
    // millisecond the library's poll drops when it rounds its wait down.
    const std::string said = "Unable to declare a new queue , error: timeout creating queue after ";
    const auto at = out.find(said);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GE(std::atoi(out.c_str() + at + said.size()), 4995) << out;
    EXPECT_TRUE(service->IsReconnecting() || service->ConnectionCount() == 2);
    proxy.SetFrozen(false);
    auto r = RunPeer({"consume", "--port", std::to_string(port), "--queue", Queue(*service, "newHeartbeat"), "--timeout", "120"});
    EXPECT_EQ(BodiesOf(r), std::vector<std::string>{"kept"});
}
