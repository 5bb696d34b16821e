// How the link's publications of a value meet a peer's writes of it and a
// broker that goes: in every case the value ends on what the broker holds.

#include "MqttTestSupport.h"

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "data/sync/mqtt/MqttClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>

using namespace std::chrono_literals;
using MqttTest::Message;

namespace {

void MakeAMaster(DataValue& aValue, bool aMaster) {
#if defined(ARVEX_DATA_APP)
    aValue.SetMaster(aMaster);
#else
    if (!aMaster)
        aValue.SetNotMaster();
#endif
}

// A value whose walk stands still, once asked to, right after it has read
// the value for its publication (its changed-locally flag is cleared).
class HeldString : public DataValueString {
public:
    using DataValueString::DataValueString;
    std::string SerializeForRemote() override {
        std::string text = DataValueString::SerializeForRemote();
        if (mHold) {
            mEntered = true;
            while (!mRelease)
                std::this_thread::sleep_for(2ms);
        }
        return text;
    }
    std::atomic<bool> mHold{false};
    std::atomic<bool> mEntered{false};
    std::atomic<bool> mRelease{false};
};

std::string LastOn(const MqttTest::Watcher& aWatcher, const std::string& aTopic) {
    const std::vector<Message> messages = aWatcher.MessagesOn(aTopic);
    return messages.empty() ? std::string("(none)") : messages.back().mPayload;
}

std::string RetainedLine(const std::string& aTopic, const std::string& aPayload) {
    return aTopic + "\t1\t1\t\"" + aPayload + "\"";
}

} // namespace

// A peer writes a value while the link's walk stands between reading it and
// publishing it, and the write is handed to the value meanwhile. The broker
// takes the peer's write first. On a later walk the link's publication
// stands over it: the value keeps its own content. On the first walk the
// link's publication is its copy from before the connection: the peer's
// write stands, and the link publishes it again. Either way the value and
// the broker end the same.
TEST(MqttPublication, APeersWriteWhileTheWalkReadsTheValueEndsOnTheBrokersLastWord) {
    MQTT_TEST_REQUIRE_BROKER(port);
    struct Case {
        const char* mName;
        bool mFirstWalk;
        std::string mLast;
        std::vector<std::string> mPublished; // on the value's topic, in the broker's order
    };
    const std::vector<Case> cases = {
        {"a later walk", false, "LINK", {"PEER", "LINK"}},
        {"the first walk of a master", true, "PEER", {"PEER", "LINK", "PEER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        const std::string rootName = MqttTest::UniqueRoot(c.mFirstWalk ? "heldfirst" : "heldlater");
        const std::string requestTopic = rootName + "/a/request";
        const std::string peerMarkTopic = rootName + "/p/mark";
        const std::string linkMarkTopic = rootName + "/zz/mark";
        DataGroup root(rootName), a("a"), p("p"), zz("zz");
        HeldString request("request", "OFF");
        DataValueString peerMark("mark", "");
        DataValueString linkMark("mark", "0");
        MakeAMaster(request, c.mFirstWalk);
        MakeAMaster(peerMark, false);
        MakeAMaster(linkMark, true);
        request.ListenToRemoteChanges(true);
        peerMark.ListenToRemoteChanges(true);
        a.AddValue(&request);
        p.AddValue(&peerMark);
        zz.AddValue(&linkMark);
        for (DataGroup* group : {&a, &p, &zz})
            root.AddGroup(group);
        MqttTest::Watcher watcher(port, rootName + "/#");
        ASSERT_TRUE(watcher.Ready());
        MqttClient link(MqttTest::Address(port), rootName, &root, 20);
        // The walk goes on before the link stops, also when an assertion
        // ends the case early.
        struct Release {
            HeldString& value;
            ~Release() { value.mRelease = true; }
        } release{request};
        if (c.mFirstWalk) {
            request.Set("LINK");
            request.mHold = true;
            link.Start();
        } else {
            link.Start();
            ASSERT_TRUE(watcher.WaitFor(linkMarkTopic, "0")) << "the first walk";
            request.mHold = true;
            request.Set("LINK");
        }
        ASSERT_TRUE(MqttTest::WaitUntil([&] { return request.mEntered.load(); }, 15s));
        // The link's subscriptions, sent before the first walk, are in place
        // at the broker once a mark published now is handed over (they go
        // out in the tree's order, the value's before the mark's): the peer's
        // write then reaches the link as a live message, not as the broker's
        // retained copy. A mark the broker took before the subscriptions is
        // lost, so it goes out again until one is handed over.
        bool subscribed = false;
        for (int i = 0; i < 150 && !subscribed; ++i) {
            ASSERT_TRUE(MqttTest::Publish(port, peerMarkTopic, "subscribed", false));
            subscribed = MqttTest::WaitUntil([&] { return peerMark.Get() == "subscribed"; }, 100ms);
        }
        ASSERT_TRUE(subscribed) << "the link's subscriptions";
        ASSERT_TRUE(MqttTest::Publish(port, requestTopic, "PEER", true));
        // The value has been handed the peer's write once the mark that
        // follows it is handed over.
        ASSERT_TRUE(MqttTest::Publish(port, peerMarkTopic, "handed", false));
        ASSERT_TRUE(MqttTest::WaitUntil([&] { return peerMark.Get() == "handed"; }, 15s));
        request.mHold = false;
        request.mRelease = true;
        ASSERT_TRUE(watcher.WaitFor(requestTopic, "LINK")) << "the link's publication";
        // Two walks later whatever the link had to publish again is out.
        for (const char* mark : {"1", "2"}) {
            linkMark.Set(mark);
            ASSERT_TRUE(watcher.WaitFor(linkMarkTopic, mark));
        }

        EXPECT_EQ(request.Get(), c.mLast);
        EXPECT_FALSE(request.HasChangedLocally());
        std::vector<std::string> published;
        for (const Message& m : watcher.MessagesOn(requestTopic))
            published.push_back(m.mPayload);
        EXPECT_EQ(published, c.mPublished);
        EXPECT_EQ(MqttTest::RetainedLines(port, requestTopic),
                  std::vector<std::string>{RetainedLine(requestTopic, c.mLast)});
        link.Stop();
    }
}

// The same without any hold, trial after trial: the link changes ten values
// at once and a peer writes each of them 0 to 25 ms later (the daemon's
// variant, slower to publish: 0 to 120 ms), against a broker
// that hands each client one message at a time (so the link's walk waits
// for each acknowledgement, and a peer's write often lands while it does).
// After each round every value is what the broker holds.
TEST(MqttPublication, PeersWritingValuesTheLinkPublishesLeaveThemEqualToTheBroker) {
    MQTT_TEST_REQUIRE_BROKER(sharedPort);
    (void)sharedPort;
    MqttTest::PrivateBroker broker({"max_inflight_messages 1"});
    ASSERT_TRUE(broker.Start());
    const int port = broker.Port();
    const std::string rootName = MqttTest::UniqueRoot("crossing");
    const std::string peerMarkTopic = rootName + "/p/mark";
    const std::string linkMarkTopic = rootName + "/zz/mark";
    constexpr int kValues = 10;
    // The daemon's variant pauses after each publication: it runs fewer
    // rounds in the time (on a busy host too: the verdict is the same).
    constexpr int kLeastRounds = 5;
    constexpr int kMostTrials = 300;
    constexpr auto kTimeBudget = 4s;
    DataGroup root(rootName), a("a"), p("p"), zz("zz");
    std::vector<std::unique_ptr<DataValueString>> values;
    for (int k = 0; k < kValues; ++k) {
        values.push_back(std::make_unique<DataValueString>("v" + std::to_string(k), "-"));
        MakeAMaster(*values.back(), false);
        values.back()->ListenToRemoteChanges(true);
        a.AddValue(values.back().get());
    }
    DataValueString peerMark("mark", "");
    DataValueString linkMark("mark", "0");
    MakeAMaster(peerMark, false);
    MakeAMaster(linkMark, true);
    peerMark.ListenToRemoteChanges(true);
    p.AddValue(&peerMark);
    zz.AddValue(&linkMark);
    for (DataGroup* group : {&a, &p, &zz})
        root.AddGroup(group);
    MqttTest::Watcher watcher(port, rootName + "/#");
    ASSERT_TRUE(watcher.Ready());
    MqttClient link(MqttTest::Address(port), rootName, &root, 10);
    link.Start();
    ASSERT_TRUE(watcher.WaitFor(linkMarkTopic, "0")) << "the first walk";
    MqttTest::Publisher peer(port);
    ASSERT_TRUE(peer.Connected());

    const auto topicOf = [&](int k) { return rootName + "/a/v" + std::to_string(k); };
    std::mt19937 random(151);
    // Over the time the link's walk takes to publish them.
    std::uniform_int_distribution<int> delayUs(0, DataVariant::kIoDaemon ? 120000 : 25000);
    std::vector<std::string> apart;
    int trials = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 1; round <= kLeastRounds || (trials < kMostTrials && std::chrono::steady_clock::now() - started < kTimeBudget);
         ++round) {
        const std::string r = std::to_string(round);
        std::vector<std::pair<int, int>> writes; // (delay in us, value)
        for (int k = 0; k < kValues; ++k)
            writes.emplace_back(delayUs(random), k);
        std::sort(writes.begin(), writes.end());
        const auto changed = std::chrono::steady_clock::now();
        for (int k = 0; k < kValues; ++k)
            values[k]->Set("link " + r);
        // The spread of the peer's writes (not a wait for anything).
        for (const auto& [delay, k] : writes) {
            std::this_thread::sleep_until(changed + std::chrono::microseconds(delay));
            ASSERT_TRUE(peer.Publish(topicOf(k), "peer " + r, true));
        }
        // Every write of the peer's has been handed over once its mark is,
        // and the link has published everything it had to by the second of
        // its marks (the last value of a walk).
        ASSERT_TRUE(peer.Publish(peerMarkTopic, r, false));
        ASSERT_TRUE(MqttTest::WaitUntil([&] { return peerMark.Get() == r; }, 15s)) << "round " << r;
        for (const char* step : {".1", ".2"}) {
            linkMark.Set(r + step);
            ASSERT_TRUE(watcher.WaitFor(linkMarkTopic, r + step)) << "round " << r;
        }
        for (int k = 0; k < kValues; ++k) {
            const std::string held = values[k]->Get();
            const std::string broker = LastOn(watcher, topicOf(k));
            if (held != broker || values[k]->HasChangedLocally())
                apart.push_back("round " + r + " v" + std::to_string(k) + ": the value holds \"" + held +
                                "\", the broker \"" + broker + "\"");
        }
        trials += kValues;
    }
    EXPECT_TRUE(apart.empty()) << apart.size() << " of " << trials << " trials apart, first: " << apart.front();
    // The broker's retained copies say the same as the last round.
    std::vector<std::string> expected;
    for (int k = 0; k < kValues; ++k)
        expected.push_back(RetainedLine(topicOf(k), values[k]->Get()));
    EXPECT_EQ(MqttTest::RetainedLines(port, rootName + "/a/#"), expected);
    link.Stop();
}

// A value's publication is on its way when the broker dies: the broker
// stands still (it takes nothing and acknowledges nothing), then is killed
// and a new one starts on the same port. The link publishes the value
// again on the new connection, a value that is not a master too.
TEST(MqttPublication, APublicationTheBrokerDidNotAcknowledgeIsSentAgainAfterTheReconnection) {
    MQTT_TEST_REQUIRE_BROKER(sharedPort);
    (void)sharedPort;
    MqttTest::PrivateBroker broker;
    ASSERT_TRUE(broker.Start());
    const int port = broker.Port();
    const std::string rootName = MqttTest::UniqueRoot("unacked");
    const std::string requestTopic = rootName + "/a/request";
    const std::string laterTopic = rootName + "/a/zlater";
    DataGroup root(rootName), a("a");
    DataValueString request("request", "OFF");
    DataValueString later("zlater", "");
    MakeAMaster(request, false);
    MakeAMaster(later, false);
    request.ListenToRemoteChanges(true);
    a.AddValue(&request);
    a.AddValue(&later);
    root.AddGroup(&a);
    std::atomic<int> connections{0};
    MqttClient link(MqttTest::Address(port), rootName, &root, 20);
    link.SetConnectionHandler([&](bool aConnected) {
        if (aConnected)
            ++connections;
    });
    link.Start();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return request.IsConnected(); }, 15s)) << "the first walk";

    broker.Pause();
    request.Set("OPEN");
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return !request.HasChangedLocally(); }, 15s));
    // The link's thread has handed the request's publication to the library
    // once it has read a value it walks to after it.
    later.Set("after");
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return !later.HasChangedLocally(); }, 15s));
    broker.Kill();
    ASSERT_TRUE(broker.Start());

    ASSERT_TRUE(MqttTest::WaitUntil([&] { return connections.load() >= 2; }, 15s)) << "the reconnection";
    std::vector<std::string> retained;
    EXPECT_TRUE(MqttTest::WaitUntil(
        [&] {
            retained = MqttTest::RetainedLines(port, rootName + "/#");
            return retained.size() == 2;
        },
        15s));
    EXPECT_EQ(retained, (std::vector<std::string>{RetainedLine(requestTopic, "OPEN"), RetainedLine(laterTopic, "after")}));
    EXPECT_EQ(request.Get(), "OPEN");
    link.Stop();
}
