#include "MqttTestSupport.h"

#include "data/DataGroup.h"
#include "data/DataLog.h"
#include "data/DataValue.h"
#include "data/sync/mqtt/MqttClient.h"

#include <gtest/gtest.h>

#if defined(ARVEX_DATA_APP)
#include "nutils/thread/NLog.h"
#include <filesystem>
#endif

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <fstream>
#include <mutex>
#include <sstream>

using namespace std::chrono_literals;
using MqttTest::Message;

namespace {

std::string Joined(const std::vector<std::string>& aLines) {
    std::string out;
    for (const auto& l : aLines)
        out += l + "\n";
    return out;
}

// The data tree's reports, caught while a test holds a ReportCatcher.
std::mutex gReportsMutex;
std::vector<std::string> gReports;

struct ReportCatcher {
    ReportCatcher() {
        std::lock_guard<std::mutex> lock(gReportsMutex);
        gReports.clear();
        DataLog::SetSink([](const std::string& aText) {
            std::lock_guard<std::mutex> lock(gReportsMutex);
            gReports.push_back(aText);
        });
    }
    ~ReportCatcher() { DataLog::SetSink(nullptr); }
    std::string All() const {
        std::lock_guard<std::mutex> lock(gReportsMutex);
        return Joined(gReports);
    }
};

void MakeMaster(DataValue& aValue, bool aMaster) {
#if defined(ARVEX_DATA_APP)
    aValue.SetMaster(aMaster);
#else
    if (!aMaster)
        aValue.SetNotMaster();
#endif
}

std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}


// The retained messages under aRoot once there are aCount of them.
std::vector<std::string> WaitForRetained(int aPort, const std::string& aRoot, size_t aCount,
                                         std::chrono::milliseconds aTimeout = 15s) {
    std::vector<std::string> lines;
    MqttTest::WaitUntil(
        [&] {
            lines = MqttTest::RetainedLines(aPort, aRoot + "/#");
            return lines.size() == aCount;
        },
        aTimeout);
    return lines;
}

// A small machine-like tree: two groups and a value on the root.
struct SampleTree {
    explicit SampleTree(const std::string& aRoot) : root(aRoot) {
        for (DataValue* v : std::initializer_list<DataValue*>{&state, &position, &open, &label, &version})
            MakeMaster(*v, true);
        MakeMaster(quiet, false);
        chuck.AddValue(&state);
        chuck.AddValue(&position);
        door.AddValue(&open);
        door.AddValue(&label);
        door.AddValue(&quiet);
        root.AddGroup(&door);
        root.AddGroup(&chuck);
        root.AddValue(&version);
    }
    DataGroup root;
    DataGroup chuck{"chuck"};
    DataGroup door{"door"};
    DataValueInteger state{"state", 3};
    DataValueDouble position{"position", 12.5};
    DataValueBoolean open{"open", true};
    DataValueString label{"label", "front door"};
    DataValueInteger quiet{"quiet", 9};
    DataValueString version{"version", "1.2"};
};

TEST(MqttClient, FirstSyncPublishesTheMastersRetained) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("first");
    SampleTree tree(rootName);
    MqttClient link(MqttTest::Address(port), rootName, &tree.root, 50);
    EXPECT_FALSE(link.IsRunning());
    link.Start();
    EXPECT_TRUE(link.IsRunning());

    auto lines = WaitForRetained(port, rootName, 5);
    ASSERT_EQ(lines.size(), 5u) << Joined(lines);
    EXPECT_TRUE(link.IsConnected());
    for (auto& line : lines)
        line.replace(0, rootName.size(), "kv4");
    // The unchanged value that is not a master is not there.
    EXPECT_EQ(Joined(lines), ReadFile(ARVEX_TEST_DATA "/first_sync_topics.txt"));
    link.Stop();
    EXPECT_FALSE(link.IsRunning());
    EXPECT_FALSE(link.IsConnected());
}

TEST(MqttClient, LocalChangesArePublishedOnceRetained) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("local");
    SampleTree tree(rootName);
    MqttTest::Watcher watcher(port, rootName + "/#");
    ASSERT_TRUE(watcher.Ready());
    MqttClient link(MqttTest::Address(port), rootName, &tree.root, 50);
    link.Start();
    ASSERT_TRUE(watcher.WaitFor(rootName + "/version", "1.2"));

    tree.position.Set(12.5000004);   // the same in millionths: not published
    tree.quiet.Set(10);              // not a master, but changed
    tree.label.Set("rear door");
    tree.position.Set(13.25);
    ASSERT_TRUE(watcher.WaitFor(rootName + "/door/quiet", "10"));
    ASSERT_TRUE(watcher.WaitFor(rootName + "/door/label", "rear door"));
    ASSERT_TRUE(watcher.WaitFor(rootName + "/chuck/position", "13.250000"));
    tree.open.Set(false);
    ASSERT_TRUE(watcher.WaitFor(rootName + "/door/open", "false"));

    auto position = watcher.MessagesOn(rootName + "/chuck/position");
    ASSERT_EQ(position.size(), 2u);
    EXPECT_EQ(position[0].mPayload, "12.500000");
    for (const Message& m : watcher.Messages()) {
        EXPECT_TRUE(m.mRetained) << m.mTopic;
        EXPECT_EQ(m.mQos, 1) << m.mTopic;
    }
    EXPECT_EQ(watcher.MessagesOn(rootName + "/door/label").size(), 2u);
    EXPECT_FALSE(tree.label.HasChangedLocally());
    link.Stop();
}

TEST(MqttClient, RemoteWritesAreStoredAndFlagged) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("remote");
    DataGroup root(rootName), io("io"), deep("deep");
    DataValueInteger count("count", 1);
    DataValueDouble speed("speed", 1.0);
    DataValueBoolean on("on", false);
    DataValueString text("text", "");
    DataValueInteger deaf("deaf", 5);
    for (DataValue* v : std::initializer_list<DataValue*>{&count, &speed, &on, &text, &deaf})
        MakeMaster(*v, false);
    for (DataValue* v : std::initializer_list<DataValue*>{&count, &speed, &on, &text})
        v->ListenToRemoteChanges(true);
    io.AddValue(&count);
    io.AddValue(&speed);
    io.AddValue(&deaf);
    deep.AddValue(&on);
    deep.AddValue(&text);
    io.AddGroup(&deep);
    root.AddGroup(&io);

    // Written before the link subscribes: the broker hands them over on subscription.
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/io/count", "12ab", true));
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/io/deaf", "77", true));
    MqttClient link(MqttTest::Address(port), rootName, &root, 50);
    link.Start();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return count.HasChangeRemotely(); }, 15s));
    EXPECT_EQ(count.Get(), 12);
    EXPECT_FALSE(count.HasChangeRemotely());

    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/io/speed", "3.0000004", true));
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/io/deep/on", "yes", true));
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/io/deep/text", "hello world", true));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return text.HasChangeRemotely(); }, 15s));
    EXPECT_TRUE(speed.HasChangeRemotely());
    EXPECT_NEAR(speed.Get(), 3.0, 1e-6);
    EXPECT_TRUE(on.Get());
    EXPECT_EQ(text.Get(), "hello world");
    // Received values are not sent back.
    EXPECT_FALSE(text.HasChangedLocally());

    // An unreadable payload changes nothing and is reported; a boolean in
    // another form than the link's own is no exception.
    ReportCatcher reports;
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/io/count", "none", true));
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/io/deep/on", "TRUE", true));
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/io/deep/text", "after", true));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return text.HasChangeRemotely(); }, 15s));
    EXPECT_FALSE(count.HasChangeRemotely());
    EXPECT_EQ(count.Get(), 12);
    EXPECT_FALSE(on.HasChangeRemotely());
    EXPECT_TRUE(on.Get());
    const std::string reported = reports.All();
    EXPECT_NE(reported.find("\"none\" for count"), std::string::npos) << reported;
    EXPECT_NE(reported.find("\"TRUE\" for on"), std::string::npos) << reported;

    // Not listening: never subscribed.
    EXPECT_FALSE(deaf.HasChangeRemotely());
    EXPECT_EQ(deaf.Get(), 5);
    link.Stop();
    // The stop cleared every value topic of the tree, listening or not.
    EXPECT_EQ(MqttTest::RetainedLines(port, rootName + "/#").size(), 0u);
}

namespace {
// A text value that notes every payload it receives.
class RecordingString : public DataValueString {
public:
    using DataValueString::DataValueString;
    bool DeserializeFromRemote(const std::string& aText) override {
        {
            std::lock_guard<std::mutex> lock(mReceivedLock);
            mReceived.push_back(aText);
        }
        return DataValueString::DeserializeFromRemote(aText);
    }
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> lock(mReceivedLock);
        return mReceived;
    }

private:
    std::mutex mReceivedLock;
    std::vector<std::string> mReceived;
};
} // namespace

TEST(MqttClient, RetainedCopiesFromBeforeTheConnectionDoNotOverrideTheLinksOwnValues) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("own");
    // The masters of group "a" are walked first; in the daemon the first walk
    // reaches group "z" only after a pause of 10 ms per master.
    DataGroup root(rootName), first("a"), requests("z");
    std::vector<std::unique_ptr<DataValueInteger>> masters;
    for (int i = 0; i < 60; ++i) {
        masters.push_back(std::make_unique<DataValueInteger>("m" + std::to_string(100 + i), i));
        MakeMaster(*masters.back(), true);
        first.AddValue(masters.back().get());
    }
    // "stale" and "live" hold a change of the link's own not yet published,
    // "fresh" and "master" are a listening value without and a master with one.
    RecordingString stale("stale", ""), live("live", ""), fresh("fresh", "none"), master("master", "READY");
    for (DataValue* v : std::initializer_list<DataValue*>{&stale, &live, &fresh, &master}) {
        MakeMaster(*v, v == &master);
        v->ListenToRemoteChanges(true);
        requests.AddValue(v);
    }
    stale.Set("OFF");
    live.Set("OFF");
    root.AddGroup(&first);
    root.AddGroup(&requests);

    // Left on the broker by an earlier run.
    for (const char* name : {"/z/stale", "/z/fresh", "/z/master"})
        ASSERT_TRUE(MqttTest::Publish(port, rootName + name, "OPEN", true));
    MqttTest::Watcher watcher(port, rootName + "/#");
    ASSERT_TRUE(watcher.Ready());
    MqttClient link(MqttTest::Address(port), rootName, &root, 50);
    link.Start();
    // A peer writes a request as soon as the link shows that it is connected.
    ASSERT_TRUE(watcher.WaitFor(rootName + "/a/m100", "0"));
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/z/live", "OPEN", true));

    ASSERT_TRUE(watcher.WaitFor(rootName + "/z/stale", "OFF"));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return live.Get() == "OPEN" && !live.HasChangedLocally(); }, 15s));
    // The request written after the connection stands, on the link and on the broker.
    EXPECT_EQ(MqttTest::RetainedLines(port, rootName + "/z/live"),
              std::vector<std::string>{rootName + "/z/live\t1\t1\t\"OPEN\""});
    // The copies from before the connection were not taken where the link
    // had its own value to publish, and were replaced on the broker.
    EXPECT_EQ(stale.Get(), "OFF");
    EXPECT_EQ(master.Get(), "READY");
    for (RecordingString* v : {&stale, &master})
        for (const std::string& payload : v->Received()) EXPECT_NE(payload, "OPEN") << v->GetName();
    ASSERT_TRUE(watcher.WaitFor(rootName + "/z/master", "READY"));
    // Where it had none, the copy is the value.
    EXPECT_EQ(fresh.Get(), "OPEN");
    link.Stop();
}

TEST(MqttClient, TopicLinkIsFollowedAndPublishedOnBothTopics) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("link");
    const std::string linked = rootName + "/external/source";
    const std::string own = rootName + "/axis/target";
    DataGroup root(rootName), axis("axis");
    DataValueInteger target("target", 0);
    MakeMaster(target, false);
    target.SetTopicLink(linked);
    axis.AddValue(&target);
    root.AddGroup(&axis);

    MqttTest::Watcher watcher(port, rootName + "/#");
    ASSERT_TRUE(watcher.Ready());
    ASSERT_TRUE(MqttTest::Publish(port, linked, "41", true));
    MqttClient link(MqttTest::Address(port), rootName, &root, 50);
    link.Start();
    // Arrives on the linked topic, is stored and follows on the value's own topic.
    ASSERT_TRUE(watcher.WaitFor(own, "41"));
    EXPECT_TRUE(target.HasChangeRemotely());
    EXPECT_EQ(target.Get(), 41);
    EXPECT_TRUE(watcher.MessagesOn(own).front().mRetained);

    target.Set(42);
    ASSERT_TRUE(watcher.WaitFor(own, "42"));
    ASSERT_TRUE(watcher.WaitFor(linked, "42"));
    link.Stop();
    ASSERT_TRUE(watcher.WaitFor(own, ""));
    MqttTest::Publish(port, linked, "", true);
}

TEST(MqttClient, StopClearsEveryValueTopic) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("stop");
    SampleTree tree(rootName);
    tree.quiet.Set(11);
    MqttTest::Watcher watcher(port, rootName + "/#");
    ASSERT_TRUE(watcher.Ready());
    MqttClient link(MqttTest::Address(port), rootName, &tree.root, 50);
    link.Start();
    ASSERT_EQ(WaitForRetained(port, rootName, 6).size(), 6u);

    link.Stop();
    EXPECT_FALSE(link.IsRunning());
    for (const char* topic : {"/version", "/chuck/state", "/chuck/position", "/door/open", "/door/label", "/door/quiet"}) {
        ASSERT_TRUE(watcher.WaitFor(rootName + topic, "")) << topic;
        auto messages = watcher.MessagesOn(rootName + topic);
        EXPECT_EQ(messages.back().mPayload, "") << topic;
        EXPECT_TRUE(messages.back().mRetained) << topic;
    }
    EXPECT_TRUE(MqttTest::RetainedLines(port, rootName + "/#").empty());

    // Stopping again, or stopping a link that never reached a broker, returns.
    link.Stop();
    MqttClient nowhere("tcp://127.0.0.1:1", "nowhere", &tree.root, 50);
    nowhere.Start();
    std::this_thread::sleep_for(300ms);
    nowhere.Stop();
    EXPECT_FALSE(nowhere.IsRunning());
    EXPECT_FALSE(nowhere.IsConnected());
}

// A stop of a tree of many values clears every one of their topics, many
// times as many as the broker takes unacknowledged at once (its receive
// maximum, 20): the stop waits (at most 10 s) for the broker to acknowledge
// what the last walk published.
TEST(MqttClient, AStopClearsEveryTopicOfALargeTree) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("largestop");
    // The daemon pauses after each publication.
    const int kCount = DataVariant::kIoDaemon ? 100 : 400;
    DataGroup root(rootName), part("part");
    std::vector<std::unique_ptr<DataValueInteger>> values;
    for (int i = 0; i < kCount; ++i) {
        values.push_back(std::make_unique<DataValueInteger>("v" + std::to_string(i), i));
        MakeMaster(*values.back(), true);
        part.AddValue(values.back().get());
    }
    root.AddGroup(&part);
    MqttClient link(MqttTest::Address(port), rootName, &root, 50);
    link.Start();
    ASSERT_EQ(WaitForRetained(port, rootName, static_cast<size_t>(kCount), 60s).size(), static_cast<size_t>(kCount));
    link.Stop();
    const std::vector<std::string> left = MqttTest::RetainedLines(port, rootName + "/#");
    EXPECT_TRUE(left.empty()) << left.size() << " of " << kCount << " values left on the broker, the first "
                              << left.front();
}

TEST(MqttClient, AStopSaysWhatTheWillWouldAfterClearingTheValues) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("goodbye");
    const std::string stateTopic = rootName + "/peer/state";
    SampleTree tree(rootName);
    MqttTest::Watcher watcher(port, rootName + "/#");
    ASSERT_TRUE(watcher.Ready());
    MqttClient link(MqttTest::Address(port), rootName, &tree.root, 50);
    link.SetLastWill(stateTopic, "DISCONNECTED");
    link.SetIsConnectedMessage(stateTopic, "CONNECTED");
    link.SetStopMessage(stateTopic, "DISCONNECTED");
    link.Start();
    ASSERT_TRUE(watcher.WaitFor(stateTopic, "CONNECTED"));

    link.Stop();
    ASSERT_TRUE(watcher.WaitFor(stateTopic, "DISCONNECTED"));
    // The values are gone from the broker; the goodbye stays, after them.
    EXPECT_EQ(MqttTest::RetainedLines(port, rootName + "/#"),
              std::vector<std::string>{stateTopic + "\t1\t1\t\"DISCONNECTED\""});
    MqttTest::Publish(port, stateTopic, "", true);
}

TEST(MqttClient, ExchangesWithTheDaemonVariantAndSeesItsWill) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("peer");
    const std::string stateTopic = rootName + "/runners/currentState";
    MqttTest::Watcher watcher(port, rootName + "/#");
    ASSERT_TRUE(watcher.Ready());
    MqttTest::ChildProcess peer({ARVEX_DATA_TESTPEER, std::to_string(port), rootName, stateTopic});
    ASSERT_TRUE(peer.Started());
    ASSERT_TRUE(watcher.WaitFor(stateTopic, "CONNECTED"));

    DataGroup root(rootName), io("io");
    DataValueInteger request("request", 0), state("state", -1);
    MakeMaster(request, true);
    MakeMaster(state, false);
    state.ListenToRemoteChanges(true);
    io.AddValue(&request);
    io.AddValue(&state);
    root.AddGroup(&io);
    MqttClient link(MqttTest::Address(port), rootName, &root, 50);
    link.Start();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return link.IsConnected(); }, 15s));

    request.Set(7);
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return state.HasChangeRemotely() && state.Get() == 7; }, 15s));

    // A broken connection: the broker publishes the daemon's will.
    int status = peer.KillAndWait(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(watcher.WaitFor(stateTopic, "DISCONNECTED"));
    auto will = watcher.MessagesOn(stateTopic).back();
    EXPECT_TRUE(will.mRetained);
    EXPECT_EQ(will.mQos, 1);

    link.Stop();
    for (const char* topic : {"/runners/currentState", "/io/state"})
        MqttTest::Publish(port, rootName + topic, "", true);
}

TEST(MqttClient, ReconnectsAfterBrokerRestartAndRepublishesMasters) {
    MQTT_TEST_REQUIRE_BROKER(sharedPort);
    (void)sharedPort;
    MqttTest::PrivateBroker broker;
    ASSERT_TRUE(broker.Start());
    const std::string rootName = MqttTest::UniqueRoot("restart");
    DataGroup root(rootName), part("part");
    DataValueDouble master("master", 2.5);
    DataValueString listener("listener", "none");
    MakeMaster(master, true);
    MakeMaster(listener, false);
    listener.ListenToRemoteChanges(true);
    part.AddValue(&master);
    part.AddValue(&listener);
    root.AddGroup(&part);

    MqttClient link(MqttTest::Address(broker.Port()), rootName, &root, 50);
    // The owner is told of each connection made and lost, not of the stop.
    std::mutex toldLock;
    std::vector<bool> told;
    link.SetConnectionHandler([&](bool up) {
        std::lock_guard<std::mutex> lock(toldLock);
        told.push_back(up);
    });
    auto toldSoFar = [&] {
        std::lock_guard<std::mutex> lock(toldLock);
        return told;
    };
    link.Start();
    ASSERT_EQ(WaitForRetained(broker.Port(), rootName, 1).size(), 1u);
    EXPECT_EQ(toldSoFar(), std::vector<bool>{true});

    // The broker keeps nothing over a restart; the link must publish again.
    broker.Stop();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return !link.IsConnected(); }, 15s));
    EXPECT_TRUE(MqttTest::WaitUntil([&] { return toldSoFar() == std::vector<bool>{true, false}; }, 5s));
    ASSERT_TRUE(broker.Start());
    auto lines = WaitForRetained(broker.Port(), rootName, 1, 30s);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], rootName + "/part/master\t1\t1\t\"2.500000\"");

    // The subscription was renewed too.
    ASSERT_TRUE(MqttTest::Publish(broker.Port(), rootName + "/part/listener", "back", true));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return listener.HasChangeRemotely(); }, 15s));
    EXPECT_EQ(listener.Get(), "back");
    link.Stop();
    EXPECT_EQ(toldSoFar(), (std::vector<bool>{true, false, true}));
}

// The heartbeat: a count, not retained, every period while connected, and
// none once the link has stopped.
TEST(MqttClient, SendsItsHeartbeatEveryPeriodWhileConnected) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("heartbeat");
    const std::string beatTopic = rootName + "/application/heartbeat";
    SampleTree tree(rootName);
    MqttTest::Watcher watcher(port, beatTopic);
    ASSERT_TRUE(watcher.Ready());
    MqttClient link(MqttTest::Address(port), rootName, &tree.root, 50);
    link.SetHeartbeat(beatTopic, 200);
    link.Start();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return watcher.MessagesOn(beatTopic).size() >= 6; }, 10s));
    link.Stop();
    const std::vector<MqttTest::Message> beats = watcher.MessagesOn(beatTopic);
    for (size_t i = 0; i < beats.size(); ++i) {
        EXPECT_FALSE(beats[i].mRetained) << i;
        EXPECT_EQ(beats[i].mPayload, std::to_string(i + 1));
    }
    // Nothing is left on the broker for a later subscriber.
    EXPECT_TRUE(MqttTest::RetainedLines(port, rootName + "/application/#").empty());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(watcher.MessagesOn(beatTopic).size(), beats.size()) << "a beat after the stop";
}

// The heartbeat's period on the wire, on a clock of the test's own (the
// link's thread waits by moving it, so the run does not depend on how busy
// the machine is): with the edger's walks every 100 ms and its 250 ms
// heartbeat, beat k goes out k periods after the first, never at the walk
// after the period (every 300 ms), and the peer gets each count in order.
TEST(MqttClient, TheHeartbeatKeepsItsPeriodOnTheLinksOwnClock) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("beatperiod");
    const std::string beatTopic = rootName + "/application/heartbeat";
    SampleTree tree(rootName);
    MqttTest::Watcher watcher(port, beatTopic);
    ASSERT_TRUE(watcher.Ready());
    MqttClient link(MqttTest::Address(port), rootName, &tree.root, 100);
    link.SetHeartbeat(beatTopic, 250);
    std::mutex lock;
    std::atomic<std::int64_t> virtualMs{1000000};
    const auto at = [](std::int64_t aMs) { return MqttClient::TimePoint{} + std::chrono::milliseconds(aMs); };
    std::vector<std::pair<std::int64_t, std::int64_t>> sent; // count, ms
    link.SetScheduleClock([&] { return at(virtualMs.load()); },
                          [&](MqttClient::TimePoint aUntil) {
                              const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     aUntil.time_since_epoch())
                                                     .count();
                              if (until > virtualMs.load())
                                  virtualMs = until;
                              // The broker and the peer keep up.
                              std::this_thread::sleep_for(2ms);
                          });
    link.SetHeartbeatObserver([&](std::int64_t aCount, MqttClient::TimePoint aAt) {
        std::lock_guard<std::mutex> guard(lock);
        sent.emplace_back(aCount,
                          std::chrono::duration_cast<std::chrono::milliseconds>(aAt.time_since_epoch()).count());
    });
    link.Start();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return watcher.MessagesOn(beatTopic).size() >= 12; }, 15s));
    link.Stop();
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_GE(sent.size(), 12u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].first, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(sent[i].second - sent[0].second, static_cast<std::int64_t>(250 * i)) << "beat " << i + 1;
    }
    const std::vector<MqttTest::Message> beats = watcher.MessagesOn(beatTopic);
    for (size_t i = 0; i < beats.size(); ++i) {
        EXPECT_FALSE(beats[i].mRetained) << i;
        EXPECT_EQ(beats[i].mPayload, std::to_string(i + 1));
    }
}

// A safety reading as the link hands it over: when it arrived (before any
// queue of the process) and whether it is the broker's retained copy. The
// time-critical values have a delivery thread of their own: a reading comes
// through while the owner of another value holds its delivery up, and is
// stamped when the link received it, not when it was handed over.
class ReceiptRecorder : public DataValueBoolean {
public:
    using DataValueBoolean::DataValueBoolean;
    bool ReceiveFromRemote(const std::string& aText, const DataReceipt& aReceipt) override {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mReceipts.push_back({aText, aReceipt, std::chrono::steady_clock::now()});
        }
        return DataValueBoolean::ReceiveFromRemote(aText, aReceipt);
    }
    struct Got {
        std::string mText;
        DataReceipt mReceipt;
        std::chrono::steady_clock::time_point mHandedOver;
    };
    std::vector<Got> Receipts() {
        std::lock_guard<std::mutex> lock(mLock);
        return mReceipts;
    }

private:
    std::mutex mLock;
    std::vector<Got> mReceipts;
};

// A value whose owner takes its time with each message.
class SlowOwner : public DataValueString {
public:
    using DataValueString::DataValueString;
    bool DeserializeFromRemote(const std::string& aText) override {
        mEntered = true;
        while (!mRelease)
            std::this_thread::sleep_for(5ms);
        return DataValueString::DeserializeFromRemote(aText);
    }
    std::atomic<bool> mEntered{false};
    std::atomic<bool> mRelease{false};
};

TEST(MqttClient, TimeCriticalReadingsPassASlowOwnerAndKeepWhenAndHowTheyArrived) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("timecritical");
    const std::string readingTopic = rootName + "/logic/safety/eStopPressed";
    // A copy retained from before: no live reading.
    ASSERT_TRUE(MqttTest::Publish(port, readingTopic, "true", true));

    DataGroup root(rootName);
    DataGroup logic("logic");
    DataGroup safety("safety");
    DataGroup door("operatorDoor");
    ReceiptRecorder reading("eStopPressed", false);
    SlowOwner slowReading("24vOk", "");
    SlowOwner state("_currentState", "");
    for (DataValue* value : std::initializer_list<DataValue*>{&reading, &slowReading, &state}) {
        MakeMaster(*value, false);
        value->ListenToRemoteChanges(true);
    }
    reading.SetTimeCritical(true);
    slowReading.SetTimeCritical(true);
    safety.AddValue(&reading);
    safety.AddValue(&slowReading);
    door.AddValue(&state);
    logic.AddGroup(&safety);
    logic.AddGroup(&door);
    root.AddGroup(&logic);
    MqttClient link(MqttTest::Address(port), rootName, &root, 50);
    std::atomic<int> readingsQueued{0};
    link.SetArrivalObserver([&](const std::string& aTopic) {
        if (aTopic == readingTopic)
            ++readingsQueued;
    });
    struct Release {
        SlowOwner& a;
        SlowOwner& b;
        ~Release() { a.mRelease = b.mRelease = true; }
    } release{slowReading, state};
    link.Start();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return !reading.Receipts().empty(); }, 15s));
    {
        const auto got = reading.Receipts();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].mReceipt.mRetained) << "the broker's copy handed over for the subscription";
    }

    // The owner of another value holds its delivery up.
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/logic/operatorDoor/_currentState", "OPEN", false));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return state.mEntered.load(); }, 15s));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(MqttTest::Publish(port, readingTopic, "false", false));
    const bool through = MqttTest::WaitUntil([&] { return reading.Receipts().size() >= 2; }, 15s);
    state.mRelease = true;
    ASSERT_TRUE(through) << "a safety reading waited behind the owner of another value";
    auto got = reading.Receipts();
    EXPECT_EQ(got[1].mText, "false");
    EXPECT_FALSE(got[1].mReceipt.mRetained);
    EXPECT_GE(got[1].mReceipt.mArrived, before);

    // A reading that waits on its own thread (behind a slow time-critical
    // owner) keeps the time it arrived.
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/logic/safety/24vOk", "true", false));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return slowReading.mEntered.load(); }, 15s));
    const int queued = readingsQueued;
    ASSERT_TRUE(MqttTest::Publish(port, readingTopic, "true", false));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return readingsQueued > queued; }, 15s));
    const auto released = std::chrono::steady_clock::now();
    slowReading.mRelease = true;
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return reading.Receipts().size() >= 3; }, 15s));
    got = reading.Receipts();
    EXPECT_EQ(got[2].mText, "true");
    EXPECT_LT(got[2].mReceipt.mArrived, released) << "stamped when handed over, not when it arrived";
    EXPECT_GE(got[2].mHandedOver, released);
    link.Stop();
}

// A value that the link and a peer both publish (the daemon's control mode
// of a motor), with the delivery held up by the owner of another value, as
// on a loaded host. The broker never hands the link its own publications
// back, so none of them comes back late to take the value back; a peer's
// write counts where the broker put it: one after the link's publications
// is taken, whatever it says, one the broker had before a publication of
// the link's is passed over (the broker and the value both end on the
// link's). Each case ends with the value, the broker and a peer agreeing.
TEST(MqttClient, AValueTwoPublishersWriteEndsOnTheBrokersLastWord) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("twowriters");
    const std::string modeTopic = rootName + "/chuck/ctrlMode";
    DataGroup root(rootName);
    DataGroup chuck("chuck");
    RecordingString mode("ctrlMode", "OFF");
    SlowOwner other("other", "");
    MakeMaster(mode, true);
    MakeMaster(other, false);
    mode.ListenToRemoteChanges(true);
    other.ListenToRemoteChanges(true);
    chuck.AddValue(&mode);
    chuck.AddValue(&other);
    root.AddGroup(&chuck);
    MqttTest::Watcher watcher(port, rootName + "/#");
    ASSERT_TRUE(watcher.Ready());
    MqttClient link(MqttTest::Address(port), rootName, &root, 50);
    // The test lets each walk go.
    std::atomic<int> walks{1};
    std::atomic<bool> stopping{false};
    std::atomic<std::int64_t> virtualMs{1000000};
    link.SetScheduleClock([&] { return MqttClient::TimePoint{} + std::chrono::milliseconds(virtualMs.load()); },
                          [&](MqttClient::TimePoint aUntil) {
                              while (walks.load() == 0 && !stopping.load())
                                  std::this_thread::sleep_for(1ms);
                              if (walks.load() > 0)
                                  --walks;
                              virtualMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                              aUntil.time_since_epoch())
                                              .count();
                          });
    std::atomic<int> modeArrivals{0};
    link.SetArrivalObserver([&](const std::string& aTopic) {
        if (aTopic == modeTopic)
            ++modeArrivals;
    });
    struct Release {
        SlowOwner& owner;
        std::atomic<bool>& stopping;
        ~Release() { owner.mRelease = stopping = true; }
    } release{other, stopping};
    // Every message on the topic, the link's own and a peer's, reaches the
    // watcher (in the broker's order); only a peer's reaches the link.
    const auto seen = [&] { return static_cast<int>(watcher.MessagesOn(modeTopic).size()); };
    const auto lastSeen = [&] {
        const auto messages = watcher.MessagesOn(modeTopic);
        return messages.empty() ? std::string() : messages.back().mPayload;
    };
    const auto published = [&](int aCount) { return MqttTest::WaitUntil([&] { return seen() >= aCount; }, 15s); };
    const auto queued = [&](int aCount) {
        return MqttTest::WaitUntil([&] { return modeArrivals.load() >= aCount; }, 15s);
    };
    const auto hold = [&] {
        other.mRelease = false;
        other.mEntered = false;
        return MqttTest::Publish(port, rootName + "/chuck/other", "hold", false) &&
               MqttTest::WaitUntil([&] { return other.mEntered.load(); }, 15s);
    };
    // Releases the delivery; everything queued is handed over before a
    // message published after it.
    int markers = 0;
    const auto releaseAndDrain = [&] {
        const std::string marker = "marker " + std::to_string(++markers);
        other.mRelease = true;
        return MqttTest::Publish(port, rootName + "/chuck/other", marker, false) &&
               MqttTest::WaitUntil([&] { return other.Get() == marker; }, 15s);
    };
    link.Start();
    ASSERT_TRUE(published(1));
    // The walk the test let go at the start publishes nothing more.
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return walks.load() == 0; }, 15s));

    enum Who { kLink, kPeer };
    struct Step {
        Who mWho;
        std::string mPayload;
    };
    struct Case {
        const char* mName;
        std::vector<Step> mSteps;
        std::string mLast;                 // the value, the broker's and the peer's
        std::vector<std::string> mHanded;  // what the value was handed
    };
    const std::vector<Case> cases = {
        {"the link alone", {{kLink, "ABS_POS_MOVE"}, {kLink, "OFF"}}, "OFF", {}},
        {"a peer after the link", {{kLink, "ABS_POS_MOVE"}, {kPeer, "PEER"}}, "PEER", {"PEER"}},
        {"a peer's write equal to the link's publication before it", {{kLink, "HOMING"}, {kPeer, "HOMING"}},
         "HOMING", {"HOMING"}},
        {"a peer's write equal to the link's one before it, after another", {{kLink, "A"}, {kLink, "B"}, {kPeer, "A"}},
         "A", {"A"}},
        {"a peer before the link", {{kPeer, "PEER_FIRST"}, {kLink, "LAST"}}, "LAST", {}},
        {"a peer's write equal to a later publication of the link's",
         {{kPeer, "VEL_MOVE"}, {kLink, "OFF"}, {kLink, "VEL_MOVE"}}, "VEL_MOVE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        const size_t handedBefore = mode.Received().size();
        ASSERT_TRUE(hold());
        for (const Step& step : c.mSteps) {
            const int before = seen();
            const int arrived = modeArrivals.load();
            if (step.mWho == kLink) {
                mode.Set(step.mPayload);
                ++walks;
            } else {
                ASSERT_TRUE(MqttTest::Publish(port, modeTopic, step.mPayload, true));
                ASSERT_TRUE(queued(arrived + 1)) << "the peer's write reached the link";
            }
            ASSERT_TRUE(published(before + 1));
            ASSERT_EQ(lastSeen(), step.mPayload);
        }
        ASSERT_TRUE(releaseAndDrain());
        EXPECT_EQ(mode.Get(), c.mLast);
        EXPECT_EQ(lastSeen(), c.mLast);
        EXPECT_EQ(MqttTest::RetainedLines(port, modeTopic),
                  std::vector<std::string>{modeTopic + "\t1\t1\t\"" + c.mLast + "\""});
        const std::vector<std::string> received = mode.Received();
        EXPECT_EQ(std::vector<std::string>(received.begin() + static_cast<std::ptrdiff_t>(handedBefore), received.end()),
                  c.mHanded);
        // The next walk has nothing to publish: the link does not take a
        // peer's write for a change of its own.
        EXPECT_FALSE(mode.HasChangedLocally());
    }
    EXPECT_EQ(modeArrivals.load(), 5) << "only the peer's writes reach the link";
    stopping = true;
    link.Stop();
}

// A value the link publishes a hundred times while its delivery is held up
// (the owner of another value takes its time): none of its own publications
// comes back to it, and the link, the broker, a peer watching and the
// daemon's variant, which copies it, all end on the last.
TEST(MqttClient, AValueSetAHundredTimesWhileItsDeliveryIsHeldEndsOnTheLastEverywhere) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("hundred");
    const std::string requestTopic = rootName + "/io/request";
    const std::string peerStateTopic = rootName + "/runners/peer";
    MqttTest::Watcher watcher(port, rootName + "/#");
    ASSERT_TRUE(watcher.Ready());
    MqttTest::ChildProcess peer({ARVEX_DATA_TESTPEER, std::to_string(port), rootName, peerStateTopic});
    ASSERT_TRUE(peer.Started());
    ASSERT_TRUE(watcher.WaitFor(peerStateTopic, "CONNECTED"));

    DataGroup root(rootName), io("io");
    RecordingString request("request", "0");
    DataValueInteger state("state", -1);
    SlowOwner other("other", "");
    MakeMaster(request, true);
    MakeMaster(state, false);
    MakeMaster(other, false);
    for (DataValue* v : std::initializer_list<DataValue*>{&request, &state, &other}) {
        v->ListenToRemoteChanges(true);
        io.AddValue(v);
    }
    root.AddGroup(&io);
    struct Release {
        SlowOwner& owner;
        ~Release() { owner.mRelease = true; }
    } release{other};
    MqttClient link(MqttTest::Address(port), rootName, &root, 50);
    link.Start();
    ASSERT_TRUE(watcher.WaitFor(requestTopic, "0"));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return state.Get() == 0; }, 15s));

    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/io/other", "hold", false));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return other.mEntered.load(); }, 15s));
    for (int i = 1; i <= 100; ++i) {
        request.Set(std::to_string(i));
        ASSERT_TRUE(watcher.WaitFor(requestTopic, std::to_string(i))) << i;
    }
    other.mRelease = true;
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/io/other", "drained", false));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return other.Get() == "drained"; }, 15s));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return state.Get() == 100; }, 15s)) << "the daemon's copy";

    EXPECT_EQ(request.Get(), "100");
    EXPECT_TRUE(request.Received().empty()) << request.Received().front();
    EXPECT_FALSE(request.HasChangedLocally());
    std::vector<std::string> published;
    for (const Message& m : watcher.MessagesOn(requestTopic))
        published.push_back(m.mPayload);
    std::vector<std::string> expected;
    for (int i = 0; i <= 100; ++i)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(published, expected) << "each content published once, in order";
    EXPECT_EQ(MqttTest::RetainedLines(port, rootName + "/io/#"),
              (std::vector<std::string>{requestTopic + "\t1\t1\t\"100\"", rootName + "/io/state\t1\t1\t\"100\""}));
    link.Stop();
    peer.KillAndWait(SIGTERM);
    MqttTest::Publish(port, peerStateTopic, "", true);
}

namespace {
// A master whose first publication waits until the test lets it go: the
// link's first walk stands still there.
class GatedMaster : public DataValueString {
public:
    using DataValueString::DataValueString;
    std::string SerializeForRemote() override {
        mEntered = true;
        while (!mRelease)
            std::this_thread::sleep_for(5ms);
        return DataValueString::SerializeForRemote();
    }
    std::atomic<bool> mEntered{false};
    std::atomic<bool> mRelease{false};
};
} // namespace

// A request the link holds from before the connection (OFF) and a peer's
// request written while the first walk goes (OPEN) cross: the peer's write
// stands, whether the broker took it before the first walk's copy (which
// then replaced it there, so the link publishes OPEN again) or after it.
// The peer's write is still waiting to be handed over when the copy goes.
TEST(MqttClient, APeersWriteCrossingTheFirstWalksCopyStands) {
    MQTT_TEST_REQUIRE_BROKER(port);
    for (const bool peerFirst : {true, false}) {
        SCOPED_TRACE(peerFirst ? "the broker takes the peer's write first" : "the broker takes the copy first");
        const std::string rootName = MqttTest::UniqueRoot(peerFirst ? "crossfirst" : "crossafter");
        const std::string requestTopic = rootName + "/z/request";
        DataGroup root(rootName), first("a"), parts("z");
        GatedMaster gate("gate", "up");
        RecordingString request("request", "");
        SlowOwner holder("zhold", "");
        MakeMaster(gate, true);
        MakeMaster(request, false);
        MakeMaster(holder, false);
        request.ListenToRemoteChanges(true);
        holder.ListenToRemoteChanges(true);
        request.Set("OFF");
        first.AddValue(&gate);
        parts.AddValue(&request);
        parts.AddValue(&holder);
        root.AddGroup(&first);
        root.AddGroup(&parts);
        struct Release {
            GatedMaster& gate;
            SlowOwner& holder;
            ~Release() { gate.mRelease = holder.mRelease = true; }
        } release{gate, holder};
        // The holder's copy holds the delivery up from the subscriptions on;
        // it is subscribed after the request.
        ASSERT_TRUE(MqttTest::Publish(port, rootName + "/z/zhold", "hold", true));
        MqttTest::Watcher watcher(port, rootName + "/#");
        ASSERT_TRUE(watcher.Ready());
        MqttClient link(MqttTest::Address(port), rootName, &root, 50);
        std::atomic<int> requestArrivals{0};
        link.SetArrivalObserver([&](const std::string& aTopic) {
            if (aTopic == requestTopic)
                ++requestArrivals;
        });
        link.Start();
        ASSERT_TRUE(MqttTest::WaitUntil([&] { return gate.mEntered && holder.mEntered; }, 15s));
        const auto peerWrites = [&] {
            return MqttTest::Publish(port, requestTopic, "OPEN", true) &&
                   MqttTest::WaitUntil([&] { return requestArrivals.load() == 1; }, 15s);
        };
        if (peerFirst)
            ASSERT_TRUE(peerWrites());
        gate.mRelease = true;
        ASSERT_TRUE(watcher.WaitFor(requestTopic, "OFF")) << "the first walk's copy";
        if (!peerFirst)
            ASSERT_TRUE(peerWrites());
        holder.mRelease = true;
        ASSERT_TRUE(MqttTest::Publish(port, rootName + "/z/zhold", "drained", false));
        ASSERT_TRUE(MqttTest::WaitUntil([&] { return holder.Get() == "drained"; }, 15s));
        // Two walks later whatever the link had to publish again is out.
        for (const char* mark : {"mark 1", "mark 2"}) {
            gate.Set(mark);
            ASSERT_TRUE(watcher.WaitFor(rootName + "/a/gate", mark));
        }

        EXPECT_EQ(request.Get(), "OPEN");
        EXPECT_EQ(request.Received(), std::vector<std::string>{"OPEN"});
        std::vector<std::string> published;
        for (const Message& m : watcher.MessagesOn(requestTopic))
            published.push_back(m.mPayload);
        EXPECT_EQ(published, peerFirst ? (std::vector<std::string>{"OPEN", "OFF", "OPEN"})
                                       : (std::vector<std::string>{"OFF", "OPEN"}));
        EXPECT_EQ(MqttTest::RetainedLines(port, requestTopic),
                  std::vector<std::string>{requestTopic + "\t1\t1\t\"OPEN\""});
        link.Stop();
    }
}

// A burst of publications (a first walk of many masters, a walk after all
// of them changed) reaches a link that hears them, every one, with no
// connection refused or lost on the way: the broker takes 20 unacknowledged
// publications at once and the library holds back the rest.
TEST(MqttClient, ABurstOfPublicationsGoesThroughWhole) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("burst");
    // The daemon pauses after each publication.
    const int kCount = DataVariant::kIoDaemon ? 200 : 2000;
    DataGroup root(rootName), sent("burst"), hearingRoot(rootName), heard("burst"), last("zz");
    std::vector<std::unique_ptr<DataValueString>> sentValues, heardValues;
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "v" + std::to_string(i);
        sentValues.push_back(std::make_unique<DataValueString>(name, "first " + std::to_string(i)));
        MakeMaster(*sentValues.back(), true);
        sent.AddValue(sentValues.back().get());
        heardValues.push_back(std::make_unique<DataValueString>(name, ""));
        MakeMaster(*heardValues.back(), false);
        heardValues.back()->ListenToRemoteChanges(true);
        heard.AddValue(heardValues.back().get());
    }
    DataValueString ready("ready", "");
    MakeMaster(ready, false);
    ready.ListenToRemoteChanges(true);
    last.AddValue(&ready);
    root.AddGroup(&sent);
    hearingRoot.AddGroup(&heard);
    hearingRoot.AddGroup(&last);
    const auto heardAll = [&](const std::string& aPrefix) {
        for (int i = 0; i < kCount; ++i)
            if (heardValues[static_cast<size_t>(i)]->Get() != aPrefix + std::to_string(i))
                return false;
        return true;
    };
    std::mutex toldLock;
    std::vector<bool> told;
    const auto tell = [&](bool aUp) {
        std::lock_guard<std::mutex> lock(toldLock);
        told.push_back(aUp);
    };

    // Subscribed last: once its copy is in, the hearing link hears every value.
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/zz/ready", "yes", true));
    MqttClient hearing(MqttTest::Address(port), rootName + "_hearing", &hearingRoot, 50);
    hearing.SetClearOnStop(false);
    hearing.SetConnectionHandler(tell);
    hearing.Start();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return ready.Get() == "yes"; }, 30s));
    MqttClient link(MqttTest::Address(port), rootName, &root, 50);
    link.SetConnectionHandler(tell);
    link.Start();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return heardAll("first "); }, 60s)) << "the first walk";
    for (int i = 0; i < kCount; ++i)
        sentValues[static_cast<size_t>(i)]->Set("second " + std::to_string(i));
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return heardAll("second "); }, 60s)) << "a walk of changes";
    link.Stop();
    hearing.Stop();
    {
        std::lock_guard<std::mutex> lock(toldLock);
        EXPECT_EQ(told, (std::vector<bool>{true, true})) << "a connection was lost or refused";
    }
    MqttTest::Publish(port, rootName + "/zz/ready", "", true);
}

// The daemon's variant and the link agree after the broker restarted
// (it keeps nothing over it): both connect again, the link's request changed
// while the broker was away goes out, and the daemon's answer comes back.
TEST(MqttClient, TheDaemonVariantAndTheLinkAgreeAfterABrokerRestart) {
    MQTT_TEST_REQUIRE_BROKER(sharedPort);
    (void)sharedPort;
    MqttTest::PrivateBroker broker;
    ASSERT_TRUE(broker.Start());
    const std::string rootName = MqttTest::UniqueRoot("agree");
    const std::string stateTopic = rootName + "/runners/currentState";
    MqttTest::ChildProcess peer({ARVEX_DATA_TESTPEER, std::to_string(broker.Port()), rootName, stateTopic});
    ASSERT_TRUE(peer.Started());

    DataGroup root(rootName), io("io");
    DataValueInteger request("request", 0), state("state", -1);
    MakeMaster(request, true);
    MakeMaster(state, false);
    state.ListenToRemoteChanges(true);
    io.AddValue(&request);
    io.AddValue(&state);
    root.AddGroup(&io);
    MqttClient link(MqttTest::Address(broker.Port()), rootName, &root, 50);
    link.Start();
    request.Set(7);
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return state.Get() == 7; }, 30s));

    broker.Stop();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return !link.IsConnected(); }, 15s));
    request.Set(9);
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return state.Get() == 9; }, 60s));
    std::vector<std::string> lines;
    const std::vector<std::string> expected{rootName + "/io/request\t1\t1\t\"9\"", rootName + "/io/state\t1\t1\t\"9\""};
    EXPECT_TRUE(MqttTest::WaitUntil(
        [&] {
            lines = MqttTest::RetainedLines(broker.Port(), rootName + "/io/#");
            return lines == expected;
        },
        15s))
        << Joined(lines);

    request.Set(11);
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return state.Get() == 11; }, 15s));
    link.Stop();
    peer.KillAndWait(SIGTERM);
}

// A broker that stands still (stopped with SIGSTOP: the connection stays
// open, nothing is answered): with a heartbeat the link counts it as lost
// once it has waited more than 2 s for an acknowledgement, long before the
// keep-alive would find it out (4 to 5 s), and reports how long it waited,
// on its own clock. It checks at least every second while it runs (a
// longer gap is a stop of its own process, which restarts the wait), so the
// report can say at most 3 s.
TEST(MqttClient, CountsABrokerLostThatAcknowledgesNothingForTwoSeconds) {
    MQTT_TEST_REQUIRE_BROKER(sharedPort);
    (void)sharedPort;
    MqttTest::PrivateBroker broker;
    ASSERT_TRUE(broker.Start());
    ReportCatcher reports;
    const std::string rootName = MqttTest::UniqueRoot("standstill");
    SampleTree tree(rootName);
    MqttClient link(MqttTest::Address(broker.Port()), rootName, &tree.root, 50);
    link.SetHeartbeat(rootName + "/application/heartbeat", 250);
    std::atomic<int> lost{0};
    link.SetConnectionHandler([&](bool aUp) {
        if (!aUp)
            ++lost;
    });
    link.Start();
    ASSERT_EQ(WaitForRetained(broker.Port(), rootName, 5).size(), 5u);

    broker.Pause();
    const bool counted = MqttTest::WaitUntil([&] { return lost > 0; }, 15s);
    broker.Resume();
    ASSERT_TRUE(counted) << "the link went on with a broker that answers nothing";
    const std::string head = "MQTT - The broker acknowledged none of the link's publications for ";
    const std::string all = reports.All();
    const size_t at = all.find(head);
    ASSERT_NE(at, std::string::npos) << "not lost by its acknowledgement time-out: " << all;
    const long waitedMs = std::strtol(all.c_str() + at + head.size(), nullptr, 10);
    EXPECT_GT(waitedMs, MqttClient::kAckTimeoutMs);
    EXPECT_LE(waitedMs, MqttClient::kAckTimeoutMs + 1000);
    EXPECT_EQ(MqttClient::kAckTimeoutMs, 2000);
    link.Stop();
}

// Topics this short cannot be made unique, so the test has a broker of its own.
TEST(MqttClient, ShortWillAndIsConnectedTopicsAreNotUsed) {
    MQTT_TEST_REQUIRE_BROKER(sharedPort);
    (void)sharedPort;
    MqttTest::PrivateBroker broker;
    ASSERT_TRUE(broker.Start());
    MqttTest::Watcher watcher(broker.Port(), "#");
    ASSERT_TRUE(watcher.Ready());

    // An is-connected topic of 2 characters: nothing is sent before the first walk.
    DataGroup root("kv4"), part("part");
    DataValueInteger value("value", 1);
    MakeMaster(value, true);
    part.AddValue(&value);
    root.AddGroup(&part);
    MqttClient link(MqttTest::Address(broker.Port()), "short", &root, 50);
    link.SetIsConnectedMessage("ab", "up");
    link.Start();
    ASSERT_TRUE(watcher.WaitFor("kv4/part/value", "1"));
    EXPECT_TRUE(watcher.MessagesOn("ab").empty());
    link.Stop();

    // A will topic of 3 characters: no will when the connection breaks (the
    // is-connected message on it, 3 characters, is sent).
    MqttTest::ChildProcess peer({ARVEX_DATA_TESTPEER, std::to_string(broker.Port()), "peer", "abc"});
    ASSERT_TRUE(watcher.WaitFor("abc", "CONNECTED"));
    peer.KillAndWait(SIGKILL);
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(MqttTest::Publish(broker.Port(), "marker", "after", false));
    ASSERT_TRUE(watcher.WaitFor("marker", "after"));
    for (const Message& m : watcher.MessagesOn("abc"))
        EXPECT_NE(m.mPayload, "DISCONNECTED");
}

// The MQTT library keeps account of every block it allocates; what it hands
// over with a message (the message and its topic) is the link's to free.
extern "C" {
struct PahoHeapInfo {
    size_t mCurrentSize;
    size_t mMaxSize;
};
PahoHeapInfo* Heap_get_info(void);
}

TEST(MqttClient, EveryMessageTheLibraryHandsOverIsFreed) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("freed");
    constexpr int kCount = 100;
    const size_t before = Heap_get_info()->mCurrentSize;
    {
        // Each value of one link holds a change of its own, published by
        // its first walk and heard by the other link (the broker hands no
        // link its own publications).
        DataGroup root(rootName), sent("heard"), hearingRoot(rootName), heard("heard");
        std::vector<std::unique_ptr<DataValueString>> values;
        for (int i = 0; i < kCount; ++i) {
            values.push_back(std::make_unique<DataValueString>("v" + std::to_string(i), ""));
            MakeMaster(*values.back(), false);
            values.back()->Set("reading " + std::to_string(i));
            sent.AddValue(values.back().get());
            values.push_back(std::make_unique<DataValueString>("v" + std::to_string(i), ""));
            MakeMaster(*values.back(), false);
            values.back()->ListenToRemoteChanges(true);
            heard.AddValue(values.back().get());
        }
        root.AddGroup(&sent);
        hearingRoot.AddGroup(&heard);
        std::atomic<int> arrived{0};
        MqttClient hearing(MqttTest::Address(port), rootName + "_hearing", &hearingRoot, 50);
        hearing.SetClearOnStop(false);
        hearing.SetArrivalObserver([&](const std::string&) { ++arrived; });
        MqttClient link(MqttTest::Address(port), rootName, &root, 50);
        hearing.Start();
        link.Start();
        ASSERT_TRUE(MqttTest::WaitUntil([&] { return arrived >= kCount; }, 60s)) << arrived << " of " << kCount;
        link.Stop();
        hearing.Stop();
    }
    // With the link gone the library holds nothing of its own; a message left
    // to it would hold at least its 64-byte header.
    const size_t after = Heap_get_info()->mCurrentSize;
    EXPECT_LT(after, before + 1024) << static_cast<long long>(after) - static_cast<long long>(before) << " bytes still held after " << kCount << " messages";
}

#if defined(ARVEX_DATA_APP)
TEST(MqttClient, EdgerLogsEachValueSentAndReceived) {
    MQTT_TEST_REQUIRE_BROKER(port);
    const std::string rootName = MqttTest::UniqueRoot("log");
    const auto logDir = std::filesystem::temp_directory_path() / rootName;
    std::filesystem::create_directories(logDir);
    NLog::SetLogPath(logDir.string() + "/");

    DataGroup root(rootName), part("part");
    DataValueDouble sent("sent", 1.5);
    DataValueString heard("heard", "");
    sent.SetMaster(true);
    heard.ListenToRemoteChanges(true);
    part.AddValue(&sent);
    part.AddValue(&heard);
    root.AddGroup(&part);
    ASSERT_TRUE(MqttTest::Publish(port, rootName + "/part/heard", "hi", true));
    MqttClient link(MqttTest::Address(port), rootName, &root, 50);
    link.Start();
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return heard.HasChangeRemotely(); }, 15s));
    sent.Set(2.0);
    ASSERT_TRUE(MqttTest::WaitUntil([&] { return !sent.HasChangedLocally(); }, 15s));
    link.Stop();

    NLog::GetInstance()->WriteAll();
    const std::string log = ReadFile((logDir / "machine.log").string());
    EXPECT_NE(log.find("[SWD] Mqtt (IO): Sending 1.500000 to Mqtt for " + rootName + "/part/sent\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[SWD] Mqtt (IO): Sending 2.000000 to Mqtt for " + rootName + "/part/sent\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[SWD] Mqtt (IO): Receiving hi from Mqtt for heard\n"), std::string::npos) << log;
    // Empty payloads of the stop are not logged.
    EXPECT_EQ(log.find("Sending  to"), std::string::npos) << log;
    std::filesystem::remove_all(logDir);
}
#endif

} // namespace
