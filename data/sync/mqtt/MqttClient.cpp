#include "data/sync/mqtt/MqttClient.h"

#include "data/DataLog.h"
#include "data/sync/mqtt/LinkSchedule.h"

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstdarg>
#include <cstdio>

#if defined(ARVEX_DATA_APP)
#include "nutils/system/NFatalSignal.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"
#include "nutils/thread/NThreadStart.h"
#else
#include <syslog.h>
#endif

namespace {

// The link's threads; the edger's come from the project's one place that
// makes threads (an alternate signal stack for its crash path).
template <typename Body>
std::unique_ptr<std::thread> LinkThread(Body aBody) {
#if defined(ARVEX_DATA_APP)
    return std::make_unique<std::thread>(NUtils::StartThread(std::move(aBody)));
#else
    return std::make_unique<std::thread>(std::move(aBody)); // the I/O daemon's variant
#endif
}

// The I/O daemon reports the link's events to the system log; the edger
// reports only the values it moves (LogValue below).
[[gnu::format(printf, 2, 3)]] void Report([[maybe_unused]] int aPriority, [[maybe_unused]] const char* aFormat, ...) {
#if defined(ARVEX_DATA_PLC)
    va_list args;
    va_start(args, aFormat);
    vsyslog(aPriority, aFormat, args);
    va_end(args);
#endif
}

#if defined(ARVEX_DATA_PLC)
constexpr int kDebug = LOG_DEBUG, kInfo = LOG_INFO, kNotice = LOG_NOTICE, kWarning = LOG_WARNING, kError = LOG_ERR;
#else
constexpr int kDebug = 0, kInfo = 0, kNotice = 0, kWarning = 0, kError = 0;
#endif

constexpr const char* kEsc = "\x1b";

#if defined(ARVEX_DATA_APP)
const NLogSource gLogSource("Mqtt (IO)");
constexpr int kValueLogLevel = 6;
#endif

enum class SendKind { Master, Changed };

// The edger writes each value it sends to standard output and to its log.
void LogSent([[maybe_unused]] SendKind aKind, [[maybe_unused]] const std::string& aTopic,
             [[maybe_unused]] const std::string& aPayload) {
#if defined(ARVEX_DATA_APP)
    std::printf("%llu %s[35m%s%s %s[032m%s to MQTT server%s[0m\n", static_cast<unsigned long long>(NThread::GetTickMs()),
                kEsc, aKind == SendKind::Master ? "Sending (MasterValue) " : "Sending ", aTopic.c_str(), kEsc,
                aPayload.c_str(), kEsc);
    std::fflush(stdout);
    NLog::Log(&gLogSource, NLog::LOG_MACHINE, kValueLogLevel, "Sending %s to Mqtt for %s", aPayload.c_str(),
              aTopic.c_str());
#endif
}

void LogReceived([[maybe_unused]] const std::string& aName, [[maybe_unused]] const std::string& aPayload) {
#if defined(ARVEX_DATA_APP)
    std::printf("%llu %s[32mReceiving %s for %s[35m%s  from MQTT server%s[0m\n",
                static_cast<unsigned long long>(NThread::GetTickMs()), kEsc, aPayload.c_str(), kEsc, aName.c_str(), kEsc);
    std::fflush(stdout);
    NLog::Log(&gLogSource, NLog::LOG_MACHINE, kValueLogLevel, "Receiving %s from Mqtt for %s", aPayload.c_str(),
              aName.c_str());
#endif
}

} // namespace

MqttClient::MqttClient(std::string aConnectionString, std::string aClientId, DataGroup* aRoot, std::uint32_t aSleepMs)
    : mRoot(aRoot), mConnectionString(std::move(aConnectionString)), mClientId(std::move(aClientId)), mSleepMs(aSleepMs) {}

MqttClient::~MqttClient() {
    // A running thread would otherwise outlive the object it works on.
    Stop();
    MQTTAsync client = mClient.exchange(nullptr);
    if (client)
        MQTTAsync_destroy(&client);
}

void MqttClient::Start() {
    std::lock_guard<std::mutex> lock(mThreadLock);
    if (mThread)
        return;
    mStopRequested = false;
    StartDelivery();
    mThread = LinkThread([this] { Run(); });
}

void MqttClient::StartDelivery() {
    for (Lane& lane : mLanes) {
        {
            std::lock_guard<std::mutex> laneLock(lane.mLock);
            lane.mStop = false;
        }
        lane.mThread = LinkThread([this, &lane] { Deliver(lane); });
    }
}

void MqttClient::StopDelivery() {
    // The connection is closed: nothing arrives any more. What is still
    // queued is for values whose link ends; it is dropped.
    for (Lane& lane : mLanes) {
        std::unique_ptr<std::thread> thread;
        {
            std::lock_guard<std::mutex> lock(mThreadLock);
            thread = std::move(lane.mThread);
        }
        {
            std::lock_guard<std::mutex> laneLock(lane.mLock);
            lane.mStop = true;
            lane.mQueue.clear();
        }
        lane.mChanged.notify_all();
        if (thread && thread->joinable())
            thread->join();
    }
}

void MqttClient::Stop() {
    std::unique_ptr<std::thread> thread;
    {
        std::lock_guard<std::mutex> lock(mThreadLock);
        {
            std::lock_guard<std::mutex> stateLock(mStateLock);
            mStopRequested = true;
        }
        mStateChanged.notify_all();
        thread = std::move(mThread);
    }
    if (thread && thread->joinable())
        thread->join();
    StopDelivery();
}

bool MqttClient::IsRunning() const {
    std::lock_guard<std::mutex> lock(mThreadLock);
    return mThread != nullptr;
}

void MqttClient::SetLastWill(const std::string& aTopic, const std::string& aValue) {
    std::lock_guard<std::mutex> lock(mMessagesLock);
    mLastWillTopic = aTopic;
    mLastWillPayload = aValue;
}

void MqttClient::SetIsConnectedMessage(const std::string& aTopic, const std::string& aValue) {
    std::lock_guard<std::mutex> lock(mMessagesLock);
    mIsConnectedTopic = aTopic;
    mIsConnectedPayload = aValue;
}

void MqttClient::SetStopMessage(const std::string& aTopic, const std::string& aValue) {
    std::lock_guard<std::mutex> lock(mMessagesLock);
    mStopTopic = aTopic;
    mStopPayload = aValue;
}

void MqttClient::SetHeartbeat(const std::string& aTopic, std::uint32_t aPeriodMs) {
    std::lock_guard<std::mutex> lock(mMessagesLock);
    mHeartbeatTopic = aTopic;
    mHeartbeatPeriodMs = aPeriodMs;
}

void MqttClient::SetConnectionHandler(std::function<void(bool)> aHandler) {
    std::lock_guard<std::mutex> lock(mMessagesLock);
    mConnectionHandler = std::move(aHandler);
}

void MqttClient::TellConnection(bool aConnected) {
    std::function<void(bool)> handler;
    {
        std::lock_guard<std::mutex> lock(mMessagesLock);
        handler = mConnectionHandler;
    }
    if (handler)
        handler(aConnected);
}

void MqttClient::SetScheduleClock(std::function<TimePoint()> aNow, std::function<void(TimePoint)> aWaitUntil) {
    mScheduleNow = std::move(aNow);
    mScheduleWait = std::move(aWaitUntil);
}

void MqttClient::SetHeartbeatObserver(std::function<void(std::int64_t, TimePoint)> aObserver) {
    mHeartbeatObserver = std::move(aObserver);
}

void MqttClient::SetArrivalObserver(std::function<void(const std::string&)> aObserver) {
    mArrivalObserver = std::move(aObserver);
}

MqttClient::TimePoint MqttClient::ScheduleNow() const {
    return mScheduleNow ? mScheduleNow() : std::chrono::steady_clock::now();
}

void MqttClient::SendHeartbeat(const std::string& aTopic, TimePoint aAt) {
#if defined(ARVEX_DATA_APP)
    // A crashed application beats no more, though its threads run on while
    // the crash handler ends it: the I/O daemon takes it for gone at once.
    if (NUtils::NFatalSignal::IsDying())
        return;
#endif
    const std::int64_t count = ++mHeartbeatCount;
    SendMessage(aTopic, std::to_string(count), false);
    if (mHeartbeatObserver)
        mHeartbeatObserver(count, aAt);
}

template <typename Pred>
void MqttClient::WaitFor(int aSeconds, Pred aDone) {
    std::unique_lock<std::mutex> lock(mStateLock);
    mStateChanged.wait_for(lock, std::chrono::seconds(aSeconds), aDone);
}

void MqttClient::Run() {
    mLinkThreadId = std::this_thread::get_id();
    while (!mStopRequested) {
        Report(kInfo, "MQTT - Connecting...");
        Connect();
        if (mIsConnected) {
            Report(kNotice, "MQTT - Connected");
            SendIsConnectedMessage();
            // Every subscription goes out before the first walk publishes,
            // so whatever a peer publishes once it sees the tree on the
            // broker reaches this link as a live message.
            TellConnection(true);
            SubscribeTree(mRoot, "");
            std::string beatTopic;
            std::uint32_t beatPeriodMs = 0;
            {
                std::lock_guard<std::mutex> lock(mMessagesLock);
                if (mHeartbeatTopic.size() >= 3) {
                    beatTopic = mHeartbeatTopic;
                    beatPeriodMs = mHeartbeatPeriodMs;
                }
            }
            // The walks and the heartbeat each keep their own time.
            LinkSchedule schedule{std::chrono::milliseconds(mSleepMs), std::chrono::milliseconds(beatPeriodMs)};
            schedule.Start(ScheduleNow());
            while (mIsConnected && !mStopRequested && !mDisconnectRequested) {
                if (schedule.IsWalkDue(ScheduleNow())) {
                    SyncData(mRoot, "");
                    schedule.Walked(ScheduleNow());
                }
                const auto now = ScheduleNow();
                if (schedule.IsBeatDue(now)) {
                    SendHeartbeat(beatTopic, now);
                    schedule.Beaten(now);
                }
                CheckAcknowledgements();
                SleepUntil(schedule.NextWake());
            }
            if (!mStopRequested)
                TellConnection(false);
            // The last walk of a stop clears the value topics on the broker,
            // then the link says goodbye.
            if (mStopRequested && mIsConnected && !mDisconnectRequested) {
                SyncData(mRoot, "");
                std::string topic, payload;
                {
                    std::lock_guard<std::mutex> lock(mMessagesLock);
                    topic = mStopTopic;
                    payload = mStopPayload;
                }
                if (topic.size() > 2)
                    SendMessage(topic, payload, true);
            }
            Disconnect();
            // Before the next connection subscribes: a value with content
            // the broker may not have owns its topic there.
            RepublishUnacknowledged();
            if (mRoot)
                mRoot->ClearIsConnected();
            Report(kInfo, "MQTT - Not connected\n");
        }
        SleepMicroseconds(2000000);
    }
}

void MqttClient::Connect() {
    if (mIsConnected)
        return;
    if constexpr (DataVariant::kEdgerApplication) {
        std::printf("MQTT - %s\n", mConnectionString.c_str());
        std::fflush(stdout);
    }
    Report(kDebug, "MQTT - connecting to: %s ", mConnectionString.c_str());

    if (MQTTAsync old = mClient.exchange(nullptr))
        MQTTAsync_destroy(&old);
    // Nothing of an earlier connection is acknowledged any more, and no
    // publication of it is what a peer's message follows.
    mAcknowledgedCount = mSentCount;
    {
        std::lock_guard<std::mutex> lock(mPublishedLock);
        mLastPublished.clear();
    }
    {
        // Tokens count anew with each client.
        std::lock_guard<std::mutex> lock(mUnacknowledgedLock);
        mAcknowledgedEarly.clear();
    }
    MQTTAsync client = nullptr;
    MQTTAsync_createOptions createOptions = MQTTAsync_createOptions_initializer5;
    createOptions.maxBufferedMessages = kMaxBufferedMessages;
    int rc = MQTTAsync_createWithOptions(&client, mConnectionString.c_str(), mClientId.c_str(),
                                         MQTTCLIENT_PERSISTENCE_NONE, nullptr, &createOptions);
    if (rc != MQTTASYNC_SUCCESS) {
        Report(kError, "MQTT - Failed to create client object, return code %d\n", rc);
        return;
    }
    mClient = client;
    rc = MQTTAsync_setCallbacks(client, this, onConnectionLost, onMessageArrived, nullptr);
    if (rc == MQTTASYNC_SUCCESS)
        rc = MQTTAsync_setDisconnected(client, this, onServerDisconnect);
    if (rc != MQTTASYNC_SUCCESS) {
        Report(kError, "MQTT - Failed to set callback, return code %d\n", rc);
        return;
    }

    mFailedToConnect = false;
    mDisconnectRequested = false;
    mPendingSends = 0;

    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer5;
    options.keepAliveInterval = 2;
    options.cleanstart = 1;
    options.maxInflight = 65535;
    options.connectTimeout = 3;
    options.retryInterval = 0;
    options.onSuccess5 = onConnect;
    options.onFailure5 = onConnectFailure;
    options.context = this;
    MQTTProperties properties = MQTTProperties_initializer;
    MQTTProperty receiveMaximum;
    receiveMaximum.identifier = MQTTPROPERTY_CODE_RECEIVE_MAXIMUM;
    receiveMaximum.value.integer2 = kReceiveMaximum;
    MQTTProperties_add(&properties, &receiveMaximum);
    options.connectProperties = &properties;

    MQTTAsync_willOptions will = MQTTAsync_willOptions_initializer;
    std::string willTopic, willPayload;
    {
        std::lock_guard<std::mutex> lock(mMessagesLock);
        willTopic = mLastWillTopic;
        willPayload = mLastWillPayload;
    }
    if (willTopic.size() >= 4) {
        will.topicName = willTopic.c_str();
        will.message = nullptr;
        will.payload.data = willPayload.data();
        will.payload.len = static_cast<int>(willPayload.size());
        will.qos = 1;
        will.retained = 1;
        options.will = &will;
    }

    rc = MQTTAsync_connect(client, &options);
    if (rc != MQTTASYNC_SUCCESS) {
        Report(kError, "MQTT - Failed to start connect, return code %d\n", rc);
        MQTTProperties_free(&properties);
        return;
    }
    // The will and the properties stay until the connection is made.
    WaitFor(10, [this] { return mIsConnected || mFailedToConnect; });
    MQTTProperties_free(&properties);
}

void MqttClient::Disconnect() {
    if (!mIsConnected)
        return;
    // The library lets a disconnection overtake publications still queued;
    // the empty payloads of a stop would be lost.
    WaitFor(10, [this] { return mPendingSends <= 0 || !mIsConnected; });
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer5;
    options.timeout = 0;
    options.onSuccess5 = onDisconnect;
    options.onFailure5 = onDisconnectFailure;
    options.context = this;
    MQTTAsync client = mClient;
    int rc = client ? MQTTAsync_disconnect(client, &options) : MQTTASYNC_FAILURE;
    if (rc != MQTTASYNC_SUCCESS) {
        Report(kWarning, "MQTT - Failed to start disconnect, return code %d\n", rc);
        mIsConnected = false;
        return;
    }
    WaitFor(10, [this] { return !mIsConnected; });
}

void MqttClient::RequestDisconnect() {
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mDisconnectRequested = true;
    }
    mStateChanged.notify_all();
}

void MqttClient::SyncData(DataGroup* aGroup, const std::string& aParentName) {
    if (!aGroup)
        return;
    const std::string prefix = aParentName + aGroup->GetName() + "/";
    for (auto it = aGroup->GetDataGroupBegin(); it != aGroup->GetDataGroupEnd(); ++it)
        SyncData(it->second, prefix);

    for (auto it = aGroup->GetDataValueBegin(); it != aGroup->GetDataValueEnd(); ++it) {
        DataValue* value = it->second;
        const std::string topic = prefix + value->GetName();
        // A value that hears its topic notes its publications: a peer's
        // message is judged by where it stands among them (see SetData).
        const bool firstWalk = !value->IsConnected();
        const bool heard = value->IsListeningToRemoteChanges() || value->HasTopicLink();
        // The publication is noted before the value is read, with the number
        // it is to get (the link's thread alone numbers its publications): a
        // peer's message handed over while the walk reads and sends the value
        // is judged against it, not against the one before.
        std::uint64_t number = 0;
        if (firstWalk) {
            if (value->IsMaster()) {
                const OwnPublication before = heard ? NotePublishing(value, mSentCount + 1, firstWalk) : OwnPublication{};
                std::string payload = value->SerializeForRemote();
                LogSent(SendKind::Master, topic, payload);
                if (!SendMessage(topic, payload, true, &number, value)) {
                    value->RestoreChangedLocally();
                    if (heard)
                        NotPublished(value, before);
                } else if (heard) {
                    NotePublished(value, number, firstWalk);
                }
            }
            // A value added to the tree after the connection.
            if (!value->mIsSubscribed)
                SubscribeValue(value, topic);
            value->SetIsConnected(true);
        }

        if (mStopRequested) {
            if (mClearOnStop)
                SendMessage(topic, "", true);
        } else if (value->HasChangedLocally()) {
            // A peer writes a linked value on the linked topic, the second publication.
            const std::uint64_t sends = value->HasTopicLink() ? 2 : 1;
            const OwnPublication before = heard ? NotePublishing(value, mSentCount + sends, firstWalk) : OwnPublication{};
            std::string payload = value->SerializeForRemote();
            LogSent(SendKind::Changed, topic, payload);
            bool sent = SendMessage(topic, payload, true, &number, value);
            if (value->HasTopicLink())
                sent = SendMessage(value->GetTopicLink(), payload, true, &number, value) && sent;
            if (!sent) {
                value->RestoreChangedLocally();
                if (heard)
                    NotPublished(value, before);
            } else if (heard) {
                NotePublished(value, number, firstWalk);
            }
        }
    }
}

void MqttClient::NotePublished(DataValue* aValue, std::uint64_t aNumber, bool aFirstWalk) {
    std::lock_guard<std::mutex> lock(mPublishedLock);
    mLastPublished[aValue] = OwnPublication{aNumber, aFirstWalk};
}

MqttClient::OwnPublication MqttClient::NotePublishing(DataValue* aValue, std::uint64_t aNumber, bool aFirstWalk) {
    std::lock_guard<std::mutex> lock(mPublishedLock);
    OwnPublication& own = mLastPublished[aValue];
    const OwnPublication before = own;
    own = OwnPublication{aNumber, aFirstWalk};
    return before;
}

void MqttClient::NotPublished(DataValue* aValue, const OwnPublication& aBefore) {
    // The connection is going: the value's content goes out on the next one.
    std::lock_guard<std::mutex> lock(mPublishedLock);
    if (aBefore.mNumber == 0)
        mLastPublished.erase(aValue);
    else
        mLastPublished[aValue] = aBefore;
}

void MqttClient::NoteUnacknowledged(MQTTAsync_token aToken, DataValue* aValue) {
    std::lock_guard<std::mutex> lock(mUnacknowledgedLock);
    // The acknowledgement may have come while the library was still
    // returning the token.
    if (mAcknowledgedEarly.erase(aToken) == 0)
        mUnacknowledged.emplace(aToken, aValue);
}

void MqttClient::NoteAcknowledged(MQTTAsync_token aToken) {
    std::lock_guard<std::mutex> lock(mUnacknowledgedLock);
    if (mUnacknowledged.erase(aToken) == 0)
        mAcknowledgedEarly.insert(aToken);
}

void MqttClient::RepublishUnacknowledged() {
    // The library gives up what it had not got acknowledged when its
    // connection ends: the broker may never have had it.
    std::map<MQTTAsync_token, DataValue*> unacknowledged;
    {
        std::lock_guard<std::mutex> lock(mUnacknowledgedLock);
        unacknowledged.swap(mUnacknowledged);
        mAcknowledgedEarly.clear();
    }
    for (const auto& [token, value] : unacknowledged)
        value->RestoreChangedLocally();
}

MqttClient::OwnPublication MqttClient::LastPublished(DataValue* aValue) {
    std::lock_guard<std::mutex> lock(mPublishedLock);
    auto it = mLastPublished.find(aValue);
    return it == mLastPublished.end() ? OwnPublication{} : it->second;
}

void MqttClient::SubscribeTree(DataGroup* aGroup, const std::string& aParentName) {
    if (!aGroup)
        return;
    const std::string prefix = aParentName + aGroup->GetName() + "/";
    for (auto it = aGroup->GetDataGroupBegin(); it != aGroup->GetDataGroupEnd(); ++it)
        SubscribeTree(it->second, prefix);
    for (auto it = aGroup->GetDataValueBegin(); it != aGroup->GetDataValueEnd(); ++it) {
        DataValue* value = it->second;
        if (!value->IsConnected() && !value->mIsSubscribed)
            SubscribeValue(value, prefix + value->GetName());
    }
}

void MqttClient::SubscribeValue(DataValue* aValue, const std::string& aTopic) {
    // Noted before subscribing: the broker's copy may arrive at once.
    aValue->mOwnsTopicAtConnection = aValue->IsMaster() || aValue->HasChangedLocally();
    if (aValue->IsTimeCritical()) {
        std::lock_guard<std::mutex> lock(mTimeCriticalLock);
        mTimeCriticalTopics.insert(aTopic);
    }
    if (aValue->IsListeningToRemoteChanges())
        Subscribe(aTopic);
    if (aValue->HasTopicLink()) {
        AddTopicLink(aTopic, aValue->GetTopicLink());
        Subscribe(aValue->GetTopicLink());
    }
    aValue->mIsSubscribed = true;
}

bool MqttClient::SetData(DataGroup* aGroup, const std::string& aTopic, const std::string& aPayload,
                         const DataReceipt& aReceipt, std::uint64_t aAcknowledgedBefore) {
    if (!aGroup)
        return true;
    std::string rest = aTopic;
    if (aGroup == mRoot) {
        // The first level is the root's own name; it is not compared.
        auto slash = rest.find('/');
        if (slash == std::string::npos)
            return true;
        rest.erase(0, slash + 1);
    }
    auto slash = rest.find('/');
    if (slash != std::string::npos) {
        if (DataGroup* group = aGroup->GetGroup(rest.substr(0, slash)))
            return SetData(group, rest.substr(slash + 1), aPayload, aReceipt, aAcknowledgedBefore);
        return true;
    }
    DataValue* value = aGroup->GetValue(rest);
    if (!value)
        return true;
    if (aReceipt.mRetained && value->mOwnsTopicAtConnection) {
        Report(kDebug, "MQTT - retained %s for %s left: the value publishes its own\n", aPayload.c_str(),
               rest.c_str());
        return true;
    }
    // A live message is a peer's (the link never hears its own). The broker
    // took it before the link's last publication of the value when it came
    // before that publication's acknowledgement.
    const OwnPublication own = aReceipt.mRetained ? OwnPublication{} : LastPublished(value);
    const bool beforeOwn = own.mNumber > aAcknowledgedBefore;
    if (beforeOwn && !own.mFirstWalk) {
        // The broker holds the link's publication; the value holds that
        // or a newer content of its own.
        Report(kDebug, "MQTT - %s for %s passed over: the link published the value after it\n", aPayload.c_str(),
               rest.c_str());
        return false;
    }
    if (!value->IsTimeCritical())
        LogReceived(value->GetName(), aPayload);
    if (!value->ReceiveFromRemote(aPayload, aReceipt)) {
        DataLog::Error("MQTT - refused payload \"%.200s\" for %s: not a value of its kind; the value is kept",
                       aPayload.c_str(), value->GetName().c_str());
        return true;
    }
    // The first walk's copy of what the value held before the connection
    // replaced the peer's write on the broker: the peer's write stands, and
    // the value, holding it, goes out again. So it does where the walk
    // published the value while it was being handed this message.
    if (!aReceipt.mRetained && (beforeOwn || LastPublished(value).mNumber != own.mNumber))
        value->RestoreChangedLocally();
    return true;
}

bool MqttClient::SendMessage(const std::string& aTopic, const std::string& aPayload, bool aRetain,
                             std::uint64_t* aNumber, DataValue* aValue) {
    return Send(aTopic, aPayload, aRetain, true, aNumber, aValue);
}

bool MqttClient::Send(const std::string& aTopic, const std::string& aPayload, bool aRetain, bool aCounted,
                      std::uint64_t* aNumber, DataValue* aValue) {
#if defined(ARVEX_DATA_APP)
    // Nothing of a crashed application reaches the machine: no request, no
    // state, while its threads run on until the crash handler ends it.
    if (NUtils::NFatalSignal::IsDying())
        return false;
#endif
    MQTTAsync_message message = MQTTAsync_message_initializer;
    message.payload = const_cast<char*>(aPayload.data());
    message.payloadlen = static_cast<int>(aPayload.size());
    message.qos = 1;
    message.retained = aRetain ? 1 : 0;

    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.onSuccess5 = aCounted ? (aValue ? onSendValue : onSend) : onSendUncounted;
    options.onFailure5 = aCounted ? onSendFailure : onSendFailureUncounted;
    options.context = this;

    WaitForRoom();
#if defined(ARVEX_DATA_APP)
    // Nor one whose wait for room outlasted the crash.
    if (NUtils::NFatalSignal::IsDying())
        return false;
#endif
    if (++mPendingSends == 1)
        mAckWatch.Waiting(NowMs());
    MQTTAsync client = mClient;
    const int rc = client ? MQTTAsync_sendMessage(client, aTopic.c_str(), &message, &options) : MQTTASYNC_FAILURE;
    // Counted on the link's thread alone: the library sends its
    // publications in the order it is given them.
    if (rc == MQTTASYNC_SUCCESS && aCounted) {
        ++mSentCount;
        if (aNumber)
            *aNumber = mSentCount;
        if (aValue)
            NoteUnacknowledged(options.token, aValue);
    }
    if (rc != MQTTASYNC_SUCCESS) {
        SendEnded();
        Report(kError, "MQTT - Failed to start sendMessage, return code %d\n", rc);
        RequestDisconnect();
        return false;
    }
    if constexpr (DataVariant::kIoDaemon)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

void MqttClient::WaitForRoom() {
    // The library keeps to the broker's receive maximum, but a publication
    // it holds back waits until it is handed another one, or for a second:
    // a burst would go out a receive maximum a second. So the link hands it
    // no more than the broker takes at once (one less: the library counts a
    // publication a little longer than the link does).
    const int room = std::max(1, mServerReceiveMaximum.load() - 1);
    const bool linkThread = std::this_thread::get_id() == mLinkThreadId.load();
    std::unique_lock<std::mutex> lock(mStateLock);
    while (mPendingSends >= room && mIsConnected && !mDisconnectRequested) {
        mStateChanged.wait_for(lock, std::chrono::milliseconds(100));
        if (linkThread) {
            // A broker that stands still is found out while the link waits.
            lock.unlock();
            CheckAcknowledgements();
            lock.lock();
        }
    }
}

void MqttClient::Subscribe(const std::string& aTopic) {
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.onSuccess5 = onSubscribe;
    options.onFailure5 = onSubscribeFailure;
    options.context = this;
    // The broker hands the link none of its own publications.
    options.subscribeOptions.noLocal = 1;
    MQTTAsync client = mClient;
    int rc = client ? MQTTAsync_subscribe(client, aTopic.c_str(), 1, &options) : MQTTASYNC_FAILURE;
    if (rc != MQTTASYNC_SUCCESS)
        Report(kError, "MQTT - Failed to start subscribe, return code %d\n", rc);
}

void MqttClient::SendIsConnectedMessage() {
    std::string topic, payload;
    {
        std::lock_guard<std::mutex> lock(mMessagesLock);
        topic = mIsConnectedTopic;
        payload = mIsConnectedPayload;
    }
    if (topic.size() > 2)
        SendMessage(topic, payload, true);
}

void MqttClient::SleepUntil(std::chrono::steady_clock::time_point aWake) {
    if (mScheduleWait) {
        mScheduleWait(aWake);
        return;
    }
    std::unique_lock<std::mutex> lock(mStateLock);
    mStateChanged.wait_until(lock, aWake, [this] { return mStopRequested || mDisconnectRequested; });
}

void MqttClient::SleepMicroseconds(std::uint64_t aMicroseconds) {
    // The pauses of the link's thread end early when a stop or a
    // disconnection is asked for.
    std::unique_lock<std::mutex> lock(mStateLock);
    mStateChanged.wait_for(lock, std::chrono::microseconds(aMicroseconds),
                           [this] { return mStopRequested || mDisconnectRequested; });
}

void MqttClient::AddTopicLink(const std::string& aTopic, const std::string& aLinkedTopic) {
    std::lock_guard<std::mutex> lock(mTopicLinksLock);
    mTopicLinks[aLinkedTopic] = aTopic;
}

bool MqttClient::IsTopicLink(const std::string& aTopic) {
    std::lock_guard<std::mutex> lock(mTopicLinksLock);
    return mTopicLinks.count(aTopic) != 0;
}

std::string MqttClient::GetTopicFromLink(const std::string& aLinkedTopic) {
    std::lock_guard<std::mutex> lock(mTopicLinksLock);
    auto it = mTopicLinks.find(aLinkedTopic);
    return it == mTopicLinks.end() ? std::string() : it->second;
}

void MqttClient::OnConnect(MQTTAsync_successData5* aResponse) {
    Report(kNotice, "MQTT - Successful connection\n");
    int receiveMaximum = kReceiveMaximum;
    if (aResponse && MQTTProperties_hasProperty(&aResponse->properties, MQTTPROPERTY_CODE_RECEIVE_MAXIMUM))
        receiveMaximum = MQTTProperties_getNumericValue(&aResponse->properties, MQTTPROPERTY_CODE_RECEIVE_MAXIMUM);
    mServerReceiveMaximum = receiveMaximum > 0 ? receiveMaximum : kReceiveMaximum;
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mIsConnected = true;
    }
    mStateChanged.notify_all();
}

void MqttClient::OnConnectFailure(MQTTAsync_failureData5* aResponse) {
    Report(kWarning, "MQTT - Connect failed, rc %d, reason %d\n", aResponse ? aResponse->code : 0,
           aResponse ? static_cast<int>(aResponse->reasonCode) : 0);
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mIsConnected = false;
        mFailedToConnect = true;
    }
    mStateChanged.notify_all();
}

void MqttClient::OnConnectionLost(char*) {
    Report(kWarning, "MQTT - Connection lost\n");
    // The library has dropped the connection already; the link's thread
    // does the rest. Nothing here waits: this runs on the library's thread.
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mIsConnected = false;
        mDisconnectRequested = true;
    }
    mStateChanged.notify_all();
}

void MqttClient::OnServerDisconnect(enum MQTTReasonCodes aReason) {
    // The broker ends the connection (it shuts down, or takes the client
    // id for another connection): as lost.
    Report(kWarning, "MQTT - The broker disconnected, reason %d\n", static_cast<int>(aReason));
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mIsConnected = false;
        mDisconnectRequested = true;
    }
    mStateChanged.notify_all();
}

int MqttClient::OnMessageArrived(char* aTopicName, int aTopicLen, MQTTAsync_message* aMessage) {
    Arrived arrived;
    // Read on the thread that takes the broker's acknowledgements, in the
    // order the broker sent both.
    arrived.mAcknowledgedBefore = mAcknowledgedCount.load();
    arrived.mReceipt.mArrived = std::chrono::steady_clock::now();
    if (aMessage && aMessage->payload && aMessage->payloadlen > 0)
        arrived.mPayload.assign(static_cast<const char*>(aMessage->payload), static_cast<size_t>(aMessage->payloadlen));
    arrived.mTopic = aTopicLen > 0 ? std::string(aTopicName, static_cast<size_t>(aTopicLen)) : std::string(aTopicName);
    if (auto zero = arrived.mTopic.find('\0'); zero != std::string::npos)
        arrived.mTopic.resize(zero);
    arrived.mReceipt.mRetained = aMessage && aMessage->retained;
    MQTTAsync_freeMessage(&aMessage);
    MQTTAsync_free(aTopicName);

    // Queued only: the broker's next message is read at once.
    Lane& lane = mLanes[IsTimeCriticalTopic(arrived.mTopic) ? kTimeCriticalLane : kOtherLane];
    if (mArrivalObserver) {
        const std::string topic = arrived.mTopic;
        Queue(lane, std::move(arrived));
        mArrivalObserver(topic);
    } else {
        Queue(lane, std::move(arrived));
    }
    return 1;
}

bool MqttClient::IsTimeCriticalTopic(const std::string& aTopic) {
    std::lock_guard<std::mutex> lock(mTimeCriticalLock);
    return mTimeCriticalTopics.count(aTopic) != 0;
}

void MqttClient::Queue(Lane& aLane, Arrived aArrived) {
    {
        std::lock_guard<std::mutex> lock(aLane.mLock);
        if (aLane.mStop)
            return;
        if (aLane.mQueue.size() >= kMaxQueued) {
            auto older = std::find_if(aLane.mQueue.rbegin(), aLane.mQueue.rend(),
                                      [&](const Arrived& queued) { return queued.mTopic == aArrived.mTopic; });
            if (older != aLane.mQueue.rend())
                aLane.mQueue.erase(std::next(older).base());
        }
        aLane.mQueue.push_back(std::move(aArrived));
    }
    aLane.mChanged.notify_all();
}

void MqttClient::Deliver(Lane& aLane) {
    std::unique_lock<std::mutex> lock(aLane.mLock);
    for (;;) {
        aLane.mChanged.wait(lock, [&aLane] { return aLane.mStop || !aLane.mQueue.empty(); });
        if (aLane.mStop)
            return;
        Arrived next = std::move(aLane.mQueue.front());
        aLane.mQueue.pop_front();
        lock.unlock();
        Apply(next);
        lock.lock();
    }
}

void MqttClient::Apply(const Arrived& aArrived) {
    // The state of another owner's topic (a topic link) is taken also from
    // a retained copy.
    std::string topic = aArrived.mTopic;
    const bool linked = IsTopicLink(topic);
    if (linked)
        topic = GetTopicFromLink(topic);
    DataReceipt receipt = aArrived.mReceipt;
    receipt.mRetained = !linked && receipt.mRetained;

    const bool taken = SetData(mRoot, topic, aArrived.mPayload, receipt, aArrived.mAcknowledgedBefore);

    // The value's own topic follows the linked one (sent from a delivery
    // thread, so not counted among the link's own).
    if (linked && taken)
        Send(topic, aArrived.mPayload, true, false, nullptr);
}

std::int64_t MqttClient::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void MqttClient::CheckAcknowledgements() {
    {
        std::lock_guard<std::mutex> lock(mMessagesLock);
        if (mHeartbeatTopic.size() < 3 || mHeartbeatPeriodMs == 0)
            return;
    }
    if (const std::optional<std::int64_t> waited = mAckWatch.Check(NowMs(), mPendingSends.load() > 0)) {
        DataLog::Error("MQTT - The broker acknowledged none of the link's publications for %lld ms: connection lost",
                       static_cast<long long>(*waited));
        RequestDisconnect();
    }
}

void MqttClient::SendEnded() {
    mAckWatch.Acknowledged(NowMs());
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        --mPendingSends;
    }
    mStateChanged.notify_all();
}

void MqttClient::OnSend(MQTTAsync_successData5*) {
    ++mAcknowledgedCount;
    SendEnded();
}

void MqttClient::OnSendValue(MQTTAsync_successData5* aResponse) {
    if (aResponse)
        NoteAcknowledged(aResponse->token);
    OnSend(aResponse);
}

void MqttClient::OnSendFailure(MQTTAsync_failureData5* aResponse) {
    Report(kError, "MQTT - Message send failed token %d error code %d reason %d\n", aResponse ? aResponse->token : 0,
           aResponse ? aResponse->code : 0, aResponse ? static_cast<int>(aResponse->reasonCode) : 0);
    ++mAcknowledgedCount;
    SendEnded();
    RequestDisconnect();
}

void MqttClient::OnSendUncounted(MQTTAsync_successData5*) { SendEnded(); }

void MqttClient::OnSendFailureUncounted(MQTTAsync_failureData5* aResponse) {
    Report(kError, "MQTT - Message send failed token %d error code %d reason %d\n", aResponse ? aResponse->token : 0,
           aResponse ? aResponse->code : 0, aResponse ? static_cast<int>(aResponse->reasonCode) : 0);
    SendEnded();
    RequestDisconnect();
}

void MqttClient::OnSubscribe(MQTTAsync_successData5* aResponse) {
    // A subscription the broker refused comes back with a failing reason.
    if (aResponse && aResponse->reasonCode >= MQTTREASONCODE_UNSPECIFIED_ERROR)
        DataLog::Error("MQTT - The broker refused a subscription, reason %d", static_cast<int>(aResponse->reasonCode));
}

void MqttClient::OnSubscribeFailure(MQTTAsync_failureData5* aResponse) {
    DataLog::Error("MQTT - A subscription failed, code %d, reason %d", aResponse ? aResponse->code : 0,
                   aResponse ? static_cast<int>(aResponse->reasonCode) : 0);
}

void MqttClient::OnDisconnect(MQTTAsync_successData5*) {
    Report(kInfo, "MQTT - Successful disconnection\n");
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mIsConnected = false;
    }
    mStateChanged.notify_all();
}

void MqttClient::OnDisconnectFailure(MQTTAsync_failureData5*) {
    Report(kWarning, "MQTT - Disconnect failed\n");
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mIsConnected = false;
    }
    mStateChanged.notify_all();
}

void MqttClient::onConnect(void* aContext, MQTTAsync_successData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnConnect(aResponse);
}
void MqttClient::onConnectFailure(void* aContext, MQTTAsync_failureData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnConnectFailure(aResponse);
}
void MqttClient::onConnectionLost(void* aContext, char* aCause) {
    static_cast<MqttClient*>(aContext)->OnConnectionLost(aCause);
}
void MqttClient::onServerDisconnect(void* aContext, MQTTProperties*, enum MQTTReasonCodes aReason) {
    static_cast<MqttClient*>(aContext)->OnServerDisconnect(aReason);
}
int MqttClient::onMessageArrived(void* aContext, char* aTopicName, int aTopicLen, MQTTAsync_message* aMessage) {
    return static_cast<MqttClient*>(aContext)->OnMessageArrived(aTopicName, aTopicLen, aMessage);
}
void MqttClient::onSend(void* aContext, MQTTAsync_successData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnSend(aResponse);
}
void MqttClient::onSendValue(void* aContext, MQTTAsync_successData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnSendValue(aResponse);
}
void MqttClient::onSendFailure(void* aContext, MQTTAsync_failureData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnSendFailure(aResponse);
}
void MqttClient::onSendUncounted(void* aContext, MQTTAsync_successData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnSendUncounted(aResponse);
}
void MqttClient::onSendFailureUncounted(void* aContext, MQTTAsync_failureData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnSendFailureUncounted(aResponse);
}
void MqttClient::onSubscribe(void* aContext, MQTTAsync_successData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnSubscribe(aResponse);
}
void MqttClient::onSubscribeFailure(void* aContext, MQTTAsync_failureData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnSubscribeFailure(aResponse);
}
void MqttClient::onDisconnect(void* aContext, MQTTAsync_successData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnDisconnect(aResponse);
}
void MqttClient::onDisconnectFailure(void* aContext, MQTTAsync_failureData5* aResponse) {
    static_cast<MqttClient*>(aContext)->OnDisconnectFailure(aResponse);
}
