#include "hmi/connector/QuintrelService.h"

#include "hmi/connector/ConnectorLog.h"
#include "nutils/thread/NThreadStart.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

std::atomic<bool> gConsumeDone{false};

namespace Quintrel::Services::Connector {

namespace {

using Clock = std::chrono::steady_clock;

long long MillisSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const char* const kAppId = "qnConLibCpp";
constexpr int kConnectDeclareTimeoutMs = 10000;
const char* const kContentType = "binary";
const char* const kContentEncoding = "UTF-8";

AMQP::Envelope MakeEnvelope(std::string body)
{
    AMQP::Envelope e;
    e.meta.appId = kAppId;
    e.meta.contentType = kContentType;
    e.meta.contentEncoding = kContentEncoding;
    e.body = std::move(body);
    return e;
}

} // namespace

QuintrelServiceSettings QuintrelServiceSettings::FromEnvironment()
{
    QuintrelServiceSettings s;
    if (const char* url = std::getenv("ARVEX_HMI_AMQP_URL"); url != nullptr && *url != '\0') {
        s.brokerUrl = url;
    }
    if (const char* hb = std::getenv("ARVEX_HMI_AMQP_HEARTBEAT"); hb != nullptr && *hb != '\0') {
        char* end = nullptr;
        long v = std::strtol(hb, &end, 10);
        if (end != nullptr && *end == '\0' && v >= 0 && v <= 3600) {
            s.heartbeatSeconds = static_cast<int>(v);
        } else {
            PrintLine("ARVEX_HMI_AMQP_HEARTBEAT is not a number of seconds (0 to 3600); using " +
                      std::to_string(s.heartbeatSeconds));
        }
    }
    return s;
}

QuintrelService::QuintrelService(std::string serviceName)
    : QuintrelService(std::move(serviceName), QuintrelServiceSettings::FromEnvironment())
{
}

QuintrelService::QuintrelService(std::string serviceName, QuintrelServiceSettings settings)
    : mSettings(std::move(settings)), mServiceName(std::move(serviceName))
{
    PrintLine("Quintrel::Services::Connectorfor: " + mServiceName);
    try {
        mAddress = AMQP::Address::Parse(mSettings.brokerUrl);
    } catch (const std::invalid_argument&) {
        mAddressError = "Invalid broker address (ARVEX_HMI_AMQP_URL)";
    }
    mQueuePrefix = mQueueRoot + "." + mServiceName;
}

QuintrelService::~QuintrelService()
{
    Disconnect();
}

bool QuintrelService::IsConnected() const { return mState == State::kUp; }

bool QuintrelService::IsReconnecting() const { return mState == State::kReconnecting; }

size_t QuintrelService::QueuedCount() const
{
    std::lock_guard lock(mOutboxMutex);
    return mOutbox.size();
}

std::string QuintrelService::GetReplyQueueName() const
{
    std::lock_guard lock(mTableMutex);
    return mReplyProcessor ? mReplyProcessor->GetName() : std::string();
}

size_t QuintrelService::PendingRequestCount() const
{
    std::lock_guard lock(mTableMutex);
    return mReplyProcessor ? mReplyProcessor->PendingCount() : 0;
}

// ---------------------------------------------------------------- connection

void QuintrelService::Connect()
{
    if (mState != State::kDisconnected) {
        return;
    }
    if (!mAddressError.empty()) {
        throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, mAddressError);
    }
    std::unique_lock lock(mSendLock);
    if (mState != State::kDisconnected) {
        return;
    }
    try {
        Build();
        Restore();  // consumers kept from before a Disconnect consume again
    } catch (const AMQP::Error& e) {
        lock.unlock();
        ReleaseConnection();
        throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED,
                                       std::string("AMQP connection not ready. ") + e.what());
    } catch (...) {
        lock.unlock();
        ReleaseConnection();
        throw;
    }
    MarkUp();
    if (!mSupervisor.joinable()) {
        {
            std::lock_guard sl(mSupervisorMutex);
            mSupervisorStop = false;
        }
        mSupervisor = NUtils::StartThread(&QuintrelService::Supervise, this);
    }
}

// Makes the handler, the connection and both channels and declares the
// producer queues. Throws QuintrelServiceException (CONNECTION_FAILED).
void QuintrelService::Build()
{
    const uint64_t generation = ++mGeneration;
    mHandler = std::make_unique<AMQP::TcpConnectionHandler>(mAddress, mSettings.heartbeatSeconds,
                                                            mSettings.silentPeriods);
    mHandler->Connect();
    try {
        mConnection = std::make_unique<AMQP::Connection>(*mHandler);
    } catch (const AMQP::Error& e) {
        PrintLine(std::string("AMQP login failed: ") + e.what());
        throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, "AMQP connection not ready.");
    }
    CheckConnectionIsReady(*mConnection, 5000);
    CheckHandlerIsReady(*mHandler, 5000);

    // The broker has 10 s for each answer of the connection's set-up here
    // (the two channels' opening and the producer queues' declarations),
    // twice the time of a later exchange: a loaded broker host takes up a
    // new connection late.
    mHandler->SetRpcTimeout(kConnectDeclareTimeoutMs);
    const auto start = Clock::now();
    try {
        mProducerChannel = std::make_unique<AMQP::Channel>(*mConnection, 1);
    } catch (const AMQP::Error& e) {
        PrintColoured("31", std::string("channel on error ") + e.what());
        throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, "AMQP channel not ready.");
    }
    mProducerChannelReady = true;
    PrintLine("channelToProduce onReady");
    std::vector<std::string> wanted;
    for (const auto& op : producerOperationNames) {
        wanted.push_back(mQueuePrefix + "." + op);
    }
    for (const auto& q : mDeclaredProducerQueues) {
        if (std::find(wanted.begin(), wanted.end(), q) == wanted.end()) {
            wanted.push_back(q);
        }
    }
    for (const auto& name : wanted) {
        PrintLine("Try to declare queue for " + name + " at " + std::to_string(MillisSince(start)));
        try {
            std::string confirmed = mProducerChannel->declareQueue(name, AMQP::autodelete);
            if (std::find(mDeclaredProducerQueues.begin(), mDeclaredProducerQueues.end(), confirmed) ==
                mDeclaredProducerQueues.end()) {
                mDeclaredProducerQueues.push_back(confirmed);
            }
            PrintColoured("4;33", "DeclareQueue onSuccess for requestedname: ? with name: " + confirmed + " after " +
                                      std::to_string(MillisSince(start)) + " ms");
        } catch (const AMQP::Error& e) {
            PrintLine(std::string("createQueue onError = ") + e.what());
            throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED,
                                           "Unalbe to declare producer queues.");
        }
    }

    try {
        mConsumerChannel = std::make_unique<AMQP::Channel>(*mConnection, 2);
    } catch (const AMQP::Error& e) {
        PrintColoured("31", std::string("channel on error ") + e.what());
        throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, "AMQP channel not ready.");
    }
    mConsumerChannelReady = true;
    mHandler->SetRpcTimeout(AMQP::TcpConnectionHandler::kRpcTimeoutMs);

    mHandler->StartReading(
        [this](AMQP::Message&& m) { OnMessageReceived(m, m.deliveryTag, m.redelivered); },
        [this, generation](const std::string& reason) { OnLost(generation, reason); });
    ++mConnectionCount;
}

// Stops the reader thread of the current connection, then releases the
// connection objects. Must not run under the send lock: the reader thread
// may be waiting for it inside a consumer.
void QuintrelService::ReleaseConnection()
{
    if (mHandler) {
        if (mProducerChannel) mProducerChannel->close();
        if (mConsumerChannel) mConsumerChannel->close();
        if (mConnection) mConnection->close();
        mHandler->Disconnect();
    }
    std::lock_guard lock(mSendLock);
    mProducerChannel.reset();
    mConsumerChannel.reset();
    mConnection.reset();
    mHandler.reset();
    mProducerChannelReady = false;
    mConsumerChannelReady = false;
}

std::chrono::milliseconds QuintrelService::ToleratedSilence()
{
    std::lock_guard lock(mSendLock);
    return mHandler ? mHandler->ToleratedSilence() : std::chrono::milliseconds(0);
}

void QuintrelService::SetRestoredHandler(std::function<void()> handler)
{
    std::lock_guard sl(mSupervisorMutex);
    mRestored = std::move(handler);
}

void QuintrelService::Disconnect()
{
    {
        std::lock_guard sl(mSupervisorMutex);
        mSupervisorStop = true;
    }
    mSupervisorWake.notify_all();
    if (mSupervisor.joinable()) {
        mSupervisor.join();
    }
    mState = State::kDisconnected;
    try {
        ReleaseConnection();
    } catch (...) {
    }
    std::lock_guard lock(mOutboxMutex);
    if (!mOutbox.empty()) {
        PrintLine("QuintrelService: " + std::to_string(mOutbox.size()) + " unsent message(s) discarded at disconnect");
        mOutbox.clear();
        mOutboxBytes = 0;
    }
}

// A loss reported while the connection was being built counts as well.
void QuintrelService::MarkUp()
{
    mState = State::kUp;
    if (mHandler && mHandler->IsBroken()) {
        mState = State::kReconnecting;
        mSupervisorWake.notify_all();
    }
}

void QuintrelService::OnLost(uint64_t generation, const std::string& reason)
{
    if (generation != mGeneration) {
        return;
    }
    State expected = State::kUp;
    if (mState.compare_exchange_strong(expected, State::kReconnecting)) {
        PrintColoured("31", "AMQP connection lost: " + reason);
    }
    mSupervisorWake.notify_all();
}

void QuintrelService::Supervise()
{
    for (;;) {
        {
            std::unique_lock sl(mSupervisorMutex);
            mSupervisorWake.wait(sl, [this] { return mSupervisorStop || mState == State::kReconnecting; });
            if (mSupervisorStop) {
                return;
            }
        }
        ReleaseConnection();
        // The pause doubles from one failed attempt to the next, up to 5 s.
        int delayMs = mSettings.reconnectDelayMs;
        for (int attempt = 1;; ++attempt) {
            {
                std::unique_lock sl(mSupervisorMutex);
                const int pause = delayMs;
                delayMs = std::max(delayMs, std::min(2 * delayMs, 5000));
                if (mSupervisorWake.wait_for(sl, std::chrono::milliseconds(pause),
                                             [this] { return mSupervisorStop; })) {
                    return;
                }
            }
            bool up = false;
            {
                std::lock_guard lock(mSendLock);
                try {
                    Build();
                    Restore();
                    MarkUp();
                    PrintLine("AMQP connection restored after " + std::to_string(attempt) + " attempt(s)");
                    FlushOutbox(0);
                    up = true;
                } catch (const QuintrelServiceException& e) {
                    PrintLine("AMQP reconnection attempt " + std::to_string(attempt) + " failed: " + e.GetMessage());
                } catch (const std::exception& e) {
                    PrintLine("AMQP reconnection attempt " + std::to_string(attempt) + " failed: " + e.what());
                }
            }
            if (up) {
                // The peers behind the broker may have lost what they knew
                // (a broker that restarted took its queues with it).
                std::function<void()> restored;
                {
                    std::lock_guard sl(mSupervisorMutex);
                    restored = mRestored;
                }
                if (restored) {
                    try {
                        restored();
                    } catch (const std::exception& e) {
                        PrintLine(std::string("After the AMQP reconnection: ") + e.what());
                    } catch (...) {
                        PrintLine("After the AMQP reconnection: unknown error");
                    }
                }
                break;
            }
            mState = State::kReconnecting;
            ReleaseConnection();
        }
    }
}

// Declares the reply queue and the consumer queues again and consumes them.
void QuintrelService::Restore()
{
    std::map<std::string, QuintrelServiceMessageConsumer*> table;
    {
        std::lock_guard lock(mTableMutex);
        if (mReplyProcessor) {
            const std::string old = mReplyProcessor->GetName();
            const std::string fresh = mProducerChannel->declareQueue("", AMQP::autodelete);
            mConsumerTable.erase(old);
            mReplyProcessor->Rename(fresh);
            mConsumerTable[fresh] = mReplyProcessor.get();
            std::erase(mDeclaredConsumerQueues, old);
            mDeclaredConsumerQueues.push_back(fresh);
        }
        table = mConsumerTable;
    }
    // Queues are declared on the producer channel: a refused declaration
    // closes (and reopens) its channel, which must not end consumptions.
    std::vector<std::string> declared;
    for (const auto& [queue, consumer] : table) {
        if (consumer == mReplyProcessor.get()) {
            declared.push_back(queue);
            continue;
        }
        try {
            declared.push_back(mProducerChannel->declareQueue(queue, AMQP::autodelete));
        } catch (const AMQP::Error& e) {
            if (e.GetKind() != AMQP::Error::kChannel) throw;
            PrintLine("createQueue onError = " + std::string(e.what()));
        }
    }
    for (const auto& queue : declared) {
        std::string tag = mConsumerChannel->consume(queue);
        PrintLine("RegisterMessageConsumer.OnSuccess for  (no & set global var):" + tag);
        gConsumeDone = true;
    }
}

// ------------------------------------------------------------------- sending

void QuintrelService::SendMessageToService(QuintrelServiceMessageProducer& producer, bool waitForReply)
{
    if (mState == State::kDisconnected) {
        throw QuintrelServiceException(QuintrelServiceException::NOT_CONNECTED, "Not Connected to AMQP Server");
    }
    std::unique_lock lock(mSendLock);
    uint64_t sequence;
    {
        std::lock_guard ol(mOutboxMutex);
        const size_t size = producer.GetMessageBody().size();
        if (!mOutbox.empty() && (mOutbox.size() >= mSettings.maxQueuedMessages ||
                                 mOutboxBytes + size > mSettings.maxQueuedBytes)) {
            throw QuintrelServiceException(QuintrelServiceException::OPERATION_FAILED, "Unable to send data");
        }
        sequence = mNextSequence++;
        mOutbox.push_back(Outgoing{sequence, producer.GetFQN(mQueuePrefix), producer.GetMessageBody(),
                                   producer.GetCorrelationId(), producer.GetReplySlot()});
        mOutboxBytes += size;
    }
    if (mState == State::kUp) {
        FlushOutbox(sequence);
    }
    // The reply is waited for without the send lock: other senders, and the
    // rebuilding of a lost connection, need not wait up to 6 s behind it.
    lock.unlock();
    if (waitForReply) {
        producer.WaitForResponse();
    }
}

// Publishes the waiting messages in order while the connection is up. A
// message the broker refuses is dropped; when it is the caller's own
// (sequence `mine`), the caller gets the exception.
void QuintrelService::FlushOutbox(uint64_t mine)
{
    for (;;) {
        Outgoing item;
        {
            std::lock_guard ol(mOutboxMutex);
            if (mOutbox.empty() || mState != State::kUp) {
                return;
            }
            item = mOutbox.front();
        }
        try {
            PublishNow(item);
        } catch (const AMQP::Error& e) {
            if (e.GetKind() != AMQP::Error::kChannel) {
                return;  // the connection is lost; the message waits for the next one
            }
            std::lock_guard ol(mOutboxMutex);
            PopFront();
            if (item.sequence == mine) {
                throw QuintrelServiceException(QuintrelServiceException::OPERATION_FAILED, "Unable to send data");
            }
            PrintLine("QuintrelService: message for " + item.queue + " refused by the broker: " + e.what());
            continue;
        } catch (const QuintrelServiceException& e) {
            if (mState != State::kUp) {
                return;  // a queue declaration lost the connection
            }
            std::lock_guard ol(mOutboxMutex);
            PopFront();
            if (item.sequence == mine) {
                throw;
            }
            continue;
        }
        std::lock_guard ol(mOutboxMutex);
        PopFront();
    }
}

void QuintrelService::PopFront()
{
    mOutboxBytes -= mOutbox.front().body.size();
    mOutbox.pop_front();
}

void QuintrelService::PublishNow(const Outgoing& item)
{
    DeclareQueueIfNeeded(*mProducerChannel, item.queue);
    AMQP::Envelope envelope = MakeEnvelope(item.body);
    if (!item.correlationId.empty()) {
        auto slot = item.reply.lock();
        if (!slot) {
            return;  // nobody waits for the answer any more
        }
        EnsureReplyProcessor();
        {
            std::lock_guard lock(mTableMutex);
            mReplyProcessor->AddMessage(item.correlationId, slot);
            envelope.meta.replyTo = mReplyProcessor->GetName();
        }
        envelope.meta.correlationId = item.correlationId;
    }
    PublishWithAck(envelope, item.queue);
}

void QuintrelService::PublishWithAck(const AMQP::Envelope& envelope, const std::string& routingKey)
{
    mProducerChannel->publish("", routingKey, envelope);
}

std::string QuintrelService::DeclareQueueIfNeeded(AMQP::Channel& channel, const std::string& queueName)
{
    std::vector<std::string>* declared = nullptr;
    if (&channel == mProducerChannel.get()) {
        declared = &mDeclaredProducerQueues;
    } else if (&channel == mConsumerChannel.get()) {
        declared = &mDeclaredConsumerQueues;
    } else {
        throw QuintrelServiceException(QuintrelServiceException::OPERATION_FAILED, "unknown channel");
    }
    if (std::find(declared->begin(), declared->end(), queueName) != declared->end()) {
        return queueName;
    }
    std::string confirmed = DeclareBasicQueue(channel, queueName);
    declared->push_back(confirmed);
    return confirmed;
}

std::string QuintrelService::DeclareBasicQueue(AMQP::Channel& channel, const std::string& queueName)
{
    CheckHandlerIsReady(*mHandler, 5000);
    CheckChannelIsReady(channel, 5000);
    PrintLine("DelcareBasicQueue for: " + queueName + " " + (mProducerChannelReady ? "1" : "0"));
    const auto start = Clock::now();
    try {
        std::string confirmed = channel.declareQueue(queueName, AMQP::autodelete);
        PrintColoured("4;33", "DeclareQueue onSuccess for requestedname: " + queueName + " with name: " + confirmed +
                                  " after " + std::to_string(MillisSince(start)) + " ms");
        return confirmed;
    } catch (const AMQP::Error& e) {
        std::string cause = e.what();
        if (e.GetKind() == AMQP::Error::kTimeout) {
            cause = "timeout creating queue after " + std::to_string(MillisSince(start)) + " ms";
        } else {
            PrintLine("createQueue onError = " + cause);
        }
        if (e.GetKind() == AMQP::Error::kConnectionLost) {
            throw;  // the connection is rebuilt; the caller's message waits for it
        }
        throw QuintrelServiceException(QuintrelServiceException::OPERATION_FAILED,
                                       "Unable to declare a new queue , error: " + cause);
    }
}

void QuintrelService::EnsureReplyProcessor()
{
    {
        std::lock_guard lock(mTableMutex);
        if (mReplyProcessor) {
            return;
        }
    }
    // Declared on the producer channel for the same reason as the consumer queues.
    std::string name = DeclareBasicQueue(*mProducerChannel, "");
    {
        std::lock_guard lock(mTableMutex);
        mReplyProcessor = std::make_unique<QuintrelServiceResponseProcessor>(name);
    }
    mDeclaredConsumerQueues.push_back(name);
    RegisterLocked(mReplyProcessor.get());
}

void QuintrelService::TrackWithReponseProcessor(QuintrelServiceMessageProducer* producer)
{
    std::lock_guard lock(mSendLock);
    EnsureReplyProcessor();
    std::lock_guard tl(mTableMutex);
    mReplyProcessor->AddMessage(producer);
}

// ------------------------------------------------------------------ consuming

void QuintrelService::RegisterMessageConsumer(QuintrelServiceMessageConsumer* consumer)
{
    if (mState == State::kDisconnected) {
        throw QuintrelServiceException(QuintrelServiceException::NOT_CONNECTED, "Not connected to AMQP Server");
    }
    std::lock_guard lock(mSendLock);
    RegisterLocked(consumer);
}

void QuintrelService::RegisterLocked(QuintrelServiceMessageConsumer* consumer)
{
    const std::string queue = consumer->GetFQN(mQueuePrefix);
    PrintLine("RegisterMessageConsumer for: " + queue);
    {
        std::lock_guard lock(mTableMutex);
        if (!mConsumerTable.emplace(queue, consumer).second) {
            PrintLine("RegisterMessageConsumer: " + queue + " already has a consumer");
            return;
        }
    }
    if (mState != State::kUp) {
        return;  // consumed once the connection is rebuilt
    }
    try {
        CheckHandlerIsReady(*mHandler, 5000);
        CheckConnectionIsReady(*mConnection, 5000);
        CheckChannelIsReady(*mConsumerChannel, 5000);
        // The reply queue is declared already; the broker refuses to have a
        // name it made up ("amq.*") declared again.
        if (std::find(mDeclaredConsumerQueues.begin(), mDeclaredConsumerQueues.end(), queue) ==
            mDeclaredConsumerQueues.end()) {
            // On the producer channel: a refusal closes the channel it came
            // on, and the consumer channel carries the running consumptions.
            mProducerChannel->declareQueue(queue, AMQP::autodelete);
        }
        PrintLine("Created queue for " + queue + " now consume messages for it ");
        std::string tag = mConsumerChannel->consume(queue);
        PrintLine("RegisterMessageConsumer.OnSuccess for  (no & set global var):" + tag);
        gConsumeDone = true;
    } catch (const AMQP::Error& e) {
        if (e.GetKind() != AMQP::Error::kChannel) {
            return;  // the connection is lost; it is consumed once rebuilt
        }
        PrintColoured("31", "RegisterMessageConsumer.OnError for :" + std::string(e.what()));
        {
            std::lock_guard lock(mTableMutex);
            mConsumerTable.erase(queue);
        }
        throw QuintrelServiceException(QuintrelServiceException::OPERATION_FAILED,
                                       "Unable to declare a new queue , error: " + std::string(e.what()));
    }
}

QuintrelServiceMessageConsumer* QuintrelService::FindConsumer(const std::string& queue)
{
    std::lock_guard lock(mTableMutex);
    auto it = mConsumerTable.find(queue);
    return it == mConsumerTable.end() ? nullptr : it->second;
}

void QuintrelService::OnMessageReceived(const AMQP::Message& message, uint64_t deliveryTag, bool)
{
    try {
        QuintrelServiceMessageConsumer* consumer = FindConsumer(message.routingKey);
        if (consumer == nullptr) {
            PrintLine("QuintrelService: no consumer for " + message.routingKey + ", delivery rejected");
            mConsumerChannel->reject(deliveryTag, false);
            return;
        }
        try {
            consumer->ProcessMessage(message.body);
            const auto& meta = message.meta;
            if (meta.correlationId && meta.replyTo && consumer->HasResponse()) {
                AMQP::Envelope reply = MakeEnvelope(consumer->GetResponse());
                reply.meta.correlationId = meta.correlationId;
                PublishWithAck(reply, *meta.replyTo);
            }
            if (meta.correlationId && !meta.replyTo && !consumer->HasResponse()) {
                consumer->ProcesseMessageResponse(message.body, *meta.correlationId);
            }
        } catch (const AMQP::Error&) {
            throw;
        } catch (const std::exception& e) {
            PrintLine("QuintrelService: delivery on " + message.routingKey + " rejected: " + e.what());
            mConsumerChannel->reject(deliveryTag, false);
            return;
        }
        mConsumerChannel->ack(deliveryTag);
    } catch (const AMQP::Error&) {
        // The connection is gone; the broker delivers the message again on the next one.
    }
}

// ---------------------------------------------------------- readiness checks

void QuintrelService::CheckHandlerIsReady(AMQP::TcpConnectionHandler& handler, int timeoutMs)
{
    const auto start = Clock::now();
    while (!handler.IsReady()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (MillisSince(start) > timeoutMs) {
            throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, "AMQP tcp handler not ready.");
        }
    }
}

void QuintrelService::CheckConnectionIsReady(AMQP::Connection& connection, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (connection.usable() && connection.ready()) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, "AMQP connection not ready.");
}

void QuintrelService::CheckChannelIsReady(AMQP::Channel& channel, int timeoutMs)
{
    const auto start = Clock::now();
    auto wait = [&](const std::atomic<bool>& flag) {
        while (!flag) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (MillisSince(start) > timeoutMs) {
                throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, "AMQP channel not ready.");
            }
        }
    };
    if (&channel == mProducerChannel.get()) {
        wait(mProducerChannelReady);
    } else if (&channel == mConsumerChannel.get()) {
        wait(mConsumerChannelReady);
    }
}

} // namespace Quintrel::Services::Connector
