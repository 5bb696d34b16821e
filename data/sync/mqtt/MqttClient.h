#pragma once
// Mirrors one data tree to an MQTT broker and back.
//
// A thread of its own connects, subscribes at once to the topics of every
// listening value and topic link, then walks the tree every period: on the
// first walk after a connection it publishes the master values; on every
// walk it publishes the values changed locally. Every message is QoS 1 and
// retained. Messages arriving on subscribed topics are routed down the tree
// by topic.
//
// A retained copy that the broker hands over for a subscription is older
// than the connection. It is taken, except for a value that had its own
// content to publish when the link subscribed (a master, or a value changed
// locally): that content stands and the first walk publishes it over the
// copy. A message published after the subscriptions arrives as a live one
// and is taken, also while the first walk has not yet reached its value; the
// walk then publishes what the value holds by then.
//
// The link speaks MQTT 5 and subscribes with "No Local": the broker never
// hands the link its own publications back, so every live message is a
// peer's. Where a peer and the link both publish on a topic, the broker's
// order decides, and the link reads it from the acknowledgements: the
// broker acknowledges the link's publications in the order they were sent
// and sends a peer's message to the link in its place among them, so a
// peer's message that arrives before the acknowledgement of the link's last
// publication of the value was taken by the broker before that publication.
// A walk counts a publication as the value's last from before it reads the
// value, so a peer's message handed over while the walk reads and sends it
// is judged against that one too. Such a message is passed over (the broker
// keeps the link's publication, and the value its own content, which is
// that or newer), except where the publication was the first walk's copy of
// what the value held from before the connection: the peer's write then
// stands, is taken, and goes out again over the copy. The link asks for a
// receive maximum of 65535 and buffers as many publications, so that a
// burst in either direction is neither dropped nor refused.
// A value's publication the broker has not acknowledged when a connection
// ends (the broker died, or stood still) may never have reached it: the
// value counts as changed locally again, and the next connection publishes
// what it holds then, over the broker's copy.
// On Stop the last walk publishes an empty retained payload on every value
// topic, which removes the values from the broker.
//
// The library's callback only stamps and queues what arrives, so the link
// reads from the broker as fast as the broker sends, however slow the
// values' owners are (a broker drops what a slow client does not take, the
// newest first). Each message carries when it arrived and whether it is a
// retained copy (DataReceipt) to its value. Two delivery threads of the
// link's own hand the queued messages to the tree in their order of
// arrival, every one of them, so the tree always ends at each topic's last
// message: one for the time-critical values (DataValue::SetTimeCritical:
// the safety readings), one for all others, so that no owner of another
// value (a part's state, with the commands and stops its observers run) and
// no log line holds a safety reading back. Only a flood that outruns the
// owners for long (more than kMaxQueued messages waiting on a thread) is
// thinned: a newer message then replaces a waiting one of its topic, taking
// its place at the end.

#include "data/DataGroup.h"
#include "data/sync/mqtt/LinkSchedule.h"

#include <MQTTAsync.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class MqttClient {
public:
    static constexpr std::size_t kMaxQueued = 10000;
    // How many QoS 1 messages the broker may have on their way to the link
    // unacknowledged (the most MQTT allows; a broker holds back, and past its
    // queue drops, what is over the client's receive maximum), and how many
    // publications the library keeps waiting to go out while the broker's
    // receive maximum holds them (its default of 100 refuses the rest).
    static constexpr int kReceiveMaximum = 65535;
    static constexpr int kMaxBufferedMessages = 1 << 20;

    MqttClient(std::string aConnectionString, std::string aClientId, DataGroup* aRoot, std::uint32_t aSleepMs);
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;
    // Stops the link first when it is still running.
    virtual ~MqttClient();

    void Start();
    void Stop();
    bool IsRunning() const;
    bool IsConnected() const { return mIsConnected; }
    // Whether the last connection attempt was refused or failed.
    bool HasFailedToConnect() const { return mFailedToConnect; }

    // The will the broker publishes (QoS 1, retained) when a connection
    // breaks without a disconnect; used only with a topic of 4 characters or more.
    void SetLastWill(const std::string& aTopic, const std::string& aValue);
    // Published (QoS 1, retained) on every successful connection; used only
    // with a topic of 3 characters or more.
    void SetIsConnectedMessage(const std::string& aTopic, const std::string& aValue);
    // Published (QoS 1, retained) by the last walk of a stop, after the empty
    // payloads: what the will says when the link ends without a goodbye;
    // used only with a topic of 3 characters or more.
    void SetStopMessage(const std::string& aTopic, const std::string& aValue);
    // While connected, publishes a count (QoS 1, not retained, so a stale
    // one is never handed to a new subscriber) on the topic every period:
    // a sign of life that a peer can time itself. Sent by the link's own
    // thread on a period of its own, between its walks (see LinkSchedule),
    // so it stops when this process stops. With it the link also times the
    // broker: when the broker has acknowledged nothing for kAckTimeoutMs
    // while publications wait, the connection counts as lost and the wait
    // is reported (a broker that stands still is otherwise found out only
    // by the keep-alive, 4 to 5 s later; a broker whose acknowledgements
    // take longer than kAckTimeoutMs is counted lost too).
    void SetHeartbeat(const std::string& aTopic, std::uint32_t aPeriodMs);
    static constexpr std::int64_t kAckTimeoutMs = AckWatch::kTimeoutMs;
    using TimePoint = std::chrono::steady_clock::time_point;
    // The clock the link's thread keeps its walks and heartbeats by, and how
    // it waits for the next (a test's own: it moves its clock and returns);
    // empty: the steady clock and a real wait. Set before Start.
    void SetScheduleClock(std::function<TimePoint()> aNow, std::function<void(TimePoint)> aWaitUntil);
    // Told on the link's thread as each heartbeat goes out: its count and
    // the time on the schedule's clock. Set before Start.
    void SetHeartbeatObserver(std::function<void(std::int64_t, TimePoint)> aObserver);
    // Told on the library's thread as each message is queued for delivery,
    // with its topic. Set before Start.
    void SetArrivalObserver(std::function<void(const std::string&)> aObserver);
    // Told on the link's thread: true once a connection is made (before its
    // subscriptions), false once one has broken or ended (not on Stop).
    void SetConnectionHandler(std::function<void(bool)> aHandler);
    // Whether Stop clears every value topic (the default); a link that only
    // listens to another program's topics leaves them.
    void SetClearOnStop(bool aClear) { mClearOnStop = aClear; }

private:
    void Run();
    void Connect();
    void Disconnect();
    void SyncData(DataGroup* aGroup, const std::string& aParentName);
    // Subscribes the topics of every value not yet subscribed on this connection.
    void SubscribeTree(DataGroup* aGroup, const std::string& aParentName);
    void SubscribeValue(DataValue* aValue, const std::string& aTopic);
    // Hands a message down the tree to its value; false when the value
    // passed it over, as the broker had taken it before the link's own
    // publication of the value. aAcknowledgedBefore: how many of the link's
    // publications the broker had acknowledged when the message arrived.
    bool SetData(DataGroup* aGroup, const std::string& aTopic, const std::string& aPayload,
                 const DataReceipt& aReceipt, std::uint64_t aAcknowledgedBefore);
    struct OwnPublication {
        std::uint64_t mNumber = 0; // 0: none on this connection
        bool mFirstWalk = false;   // the first walk's copy of the value's content
    };
    // A publication of a value that hears its topic, with its number; what
    // a peer's message on the topic is compared with.
    void NotePublished(DataValue* aValue, std::uint64_t aNumber, bool aFirstWalk);
    // The same, noted before the value is read, with the number the
    // publication is to get; returns the one noted before it.
    OwnPublication NotePublishing(DataValue* aValue, std::uint64_t aNumber, bool aFirstWalk);
    // The publication noted could not be started: aBefore stands again.
    void NotPublished(DataValue* aValue, const OwnPublication& aBefore);
    OwnPublication LastPublished(DataValue* aValue);
    // A value's publication handed to the library, by its token, until the
    // broker acknowledges it.
    void NoteUnacknowledged(MQTTAsync_token aToken, DataValue* aValue);
    void NoteAcknowledged(MQTTAsync_token aToken);
    // At the end of a connection: every value with a publication the broker
    // did not acknowledge counts as changed locally again, so the next
    // connection publishes it.
    void RepublishUnacknowledged();
    // Publishes QoS 1 from the link's thread; aNumber gets the publication's
    // place in the order the link's thread sends them (and the broker
    // acknowledges them), from 1.
    // aValue: the value whose content it is (see NoteUnacknowledged).
    bool SendMessage(const std::string& aTopic, const std::string& aPayload, bool aRetain,
                     std::uint64_t* aNumber = nullptr, DataValue* aValue = nullptr);
    // aCounted: one of the link's thread's, numbered (see SendMessage).
    bool Send(const std::string& aTopic, const std::string& aPayload, bool aRetain, bool aCounted,
              std::uint64_t* aNumber, DataValue* aValue = nullptr);
    void Subscribe(const std::string& aTopic);
    void SendIsConnectedMessage();
    // Waits while the broker has as many of the link's publications as it
    // takes at once (its receive maximum); not when the connection is lost.
    void WaitForRoom();
    void SleepMicroseconds(std::uint64_t aMicroseconds);
    void SleepUntil(std::chrono::steady_clock::time_point aWake);
    void AddTopicLink(const std::string& aTopic, const std::string& aLinkedTopic);
    bool IsTopicLink(const std::string& aTopic);
    std::string GetTopicFromLink(const std::string& aLinkedTopic);
    // Asks the link's thread to disconnect; safe on the library's callback thread.
    void RequestDisconnect();
    // A publication was acknowledged, failed or could not be started.
    void SendEnded();
    void TellConnection(bool aConnected);
    void SendHeartbeat(const std::string& aTopic, TimePoint aAt);
    TimePoint ScheduleNow() const;
    // With a heartbeat: a broker that has acknowledged nothing for too long is lost.
    void CheckAcknowledgements();
    static std::int64_t NowMs();
    // Waits until aDone() holds or aSeconds have passed.
    template <typename Pred>
    void WaitFor(int aSeconds, Pred aDone);

    struct Arrived {
        std::string mTopic;
        std::string mPayload;
        DataReceipt mReceipt;
        std::uint64_t mAcknowledgedBefore = 0;
    };
    // A delivery thread and its queue.
    struct Lane {
        std::mutex mLock;                // mQueue, mStop
        std::condition_variable mChanged;
        std::deque<Arrived> mQueue;
        bool mStop = false;
        std::unique_ptr<std::thread> mThread;
    };
    enum LaneIndex { kOtherLane = 0, kTimeCriticalLane = 1, kLaneCount = 2 };
    // A delivery thread: applies its lane's queued messages in order.
    void Deliver(Lane& aLane);
    void Queue(Lane& aLane, Arrived aArrived);
    void StartDelivery();
    void StopDelivery();
    bool IsTimeCriticalTopic(const std::string& aTopic);
    void Apply(const Arrived& aArrived);

    void OnConnect(MQTTAsync_successData5* aResponse);
    void OnConnectFailure(MQTTAsync_failureData5* aResponse);
    void OnConnectionLost(char* aCause);
    void OnServerDisconnect(enum MQTTReasonCodes aReason);
    int OnMessageArrived(char* aTopicName, int aTopicLen, MQTTAsync_message* aMessage);
    void OnSend(MQTTAsync_successData5* aResponse);
    void OnSendValue(MQTTAsync_successData5* aResponse);
    void OnSendFailure(MQTTAsync_failureData5* aResponse);
    void OnSendUncounted(MQTTAsync_successData5* aResponse);
    void OnSendFailureUncounted(MQTTAsync_failureData5* aResponse);
    void OnSubscribe(MQTTAsync_successData5* aResponse);
    void OnSubscribeFailure(MQTTAsync_failureData5* aResponse);
    void OnDisconnect(MQTTAsync_successData5* aResponse);
    void OnDisconnectFailure(MQTTAsync_failureData5* aResponse);

    static void onConnect(void* aContext, MQTTAsync_successData5* aResponse);
    static void onConnectFailure(void* aContext, MQTTAsync_failureData5* aResponse);
    static void onConnectionLost(void* aContext, char* aCause);
    static void onServerDisconnect(void* aContext, MQTTProperties* aProperties, enum MQTTReasonCodes aReason);
    static int onMessageArrived(void* aContext, char* aTopicName, int aTopicLen, MQTTAsync_message* aMessage);
    static void onSend(void* aContext, MQTTAsync_successData5* aResponse);
    static void onSendValue(void* aContext, MQTTAsync_successData5* aResponse);
    static void onSendFailure(void* aContext, MQTTAsync_failureData5* aResponse);
    static void onSendUncounted(void* aContext, MQTTAsync_successData5* aResponse);
    static void onSendFailureUncounted(void* aContext, MQTTAsync_failureData5* aResponse);
    static void onSubscribe(void* aContext, MQTTAsync_successData5* aResponse);
    static void onSubscribeFailure(void* aContext, MQTTAsync_failureData5* aResponse);
    static void onDisconnect(void* aContext, MQTTAsync_successData5* aResponse);
    static void onDisconnectFailure(void* aContext, MQTTAsync_failureData5* aResponse);

    DataGroup* mRoot;
    std::string mConnectionString;
    std::string mClientId;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mClearOnStop{true};
    std::atomic<bool> mIsConnected{false};
    std::atomic<bool> mFailedToConnect{false};
    std::unique_ptr<std::thread> mThread;
    std::uint32_t mSleepMs;
    // Replaced by the link's thread, used by the callback thread as well.
    std::atomic<MQTTAsync> mClient{nullptr};
    std::string mLastWillTopic;
    std::string mLastWillPayload;
    std::string mIsConnectedTopic;
    std::string mIsConnectedPayload;
    std::string mStopTopic;
    std::string mStopPayload;
    std::string mHeartbeatTopic;
    std::uint32_t mHeartbeatPeriodMs = 0;
    std::int64_t mHeartbeatCount = 0;
    std::function<void(bool)> mConnectionHandler;
    std::map<std::string, std::string> mTopicLinks;

    // Set on the callback thread when the connection broke or a send
    // failed; the link's thread then leaves its walk loop and disconnects.
    std::atomic<bool> mDisconnectRequested{false};
    // Publications started and not yet acknowledged or failed; a
    // disconnection waits for them so that it does not overtake them.
    std::atomic<int> mPendingSends{0};
    // Whether the broker still answers (steady clock, ms).
    AckWatch mAckWatch;
    std::function<TimePoint()> mScheduleNow;
    std::function<void(TimePoint)> mScheduleWait;
    std::function<void(std::int64_t, TimePoint)> mHeartbeatObserver;
    std::function<void(const std::string&)> mArrivalObserver;
    // The publications of the link's thread in the order started (its own
    // count) and how many of them the broker has acknowledged (or failed);
    // both count on over connections, the acknowledged ones catch up at each
    // new one.
    std::uint64_t mSentCount = 0;
    std::atomic<std::uint64_t> mAcknowledgedCount{0};
    // What the broker said it takes at once on this connection.
    std::atomic<int> mServerReceiveMaximum{kReceiveMaximum};
    std::atomic<std::thread::id> mLinkThreadId{};
    std::mutex mPublishedLock;          // mLastPublished
    std::map<DataValue*, OwnPublication> mLastPublished;
    std::mutex mUnacknowledgedLock;     // mUnacknowledged, mAcknowledgedEarly
    std::map<MQTTAsync_token, DataValue*> mUnacknowledged;
    // Acknowledged before the link's thread had the token from the library.
    std::set<MQTTAsync_token> mAcknowledgedEarly;
    Lane mLanes[kLaneCount];
    std::mutex mTimeCriticalLock;       // mTimeCriticalTopics
    std::set<std::string> mTimeCriticalTopics;
    mutable std::mutex mThreadLock;     // mThread, the lanes' threads
    std::mutex mMessagesLock;           // the will, is-connected, stop and heartbeat texts, the handler
    std::mutex mTopicLinksLock;         // mTopicLinks
    std::mutex mStateLock;              // with mStateChanged: waits for the flags above
    std::condition_variable mStateChanged;
};
