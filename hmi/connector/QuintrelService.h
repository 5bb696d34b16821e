#pragma once
// One named service of the HMI server, reached through an AMQP 0-9-1 broker:
// one connection, a producer channel (declares the queues it sends to and
// publishes) and a consumer channel (declares the queues it listens to,
// consumes, acknowledges), the consumers registered per queue and the reply
// queue through which requests get their answers.
//
// The connection has heartbeats. When it is lost, a supervisor thread
// rebuilds it, declares the queues again and consumes them again; messages
// sent meanwhile wait in order and go out once the connection is back; then
// the owner is told (SetRestoredHandler), to send again what the peers
// behind the broker may have lost.

#include "hmi/connector/AmqpChannel.h"
#include "hmi/connector/AmqpTypes.h"
#include "hmi/connector/QuintrelServiceException.h"
#include "hmi/connector/QuintrelServiceMessageConsumer.h"
#include "hmi/connector/QuintrelServiceMessageProducer.h"
#include "hmi/connector/QuintrelServiceResponseProcessor.h"
#include "hmi/connector/TcpConnectionHandler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Set when the broker first confirms a consumption; never cleared.
extern std::atomic<bool> gConsumeDone;

namespace Quintrel::Services::Connector {

// Where the broker is and how the connection behaves.
struct QuintrelServiceSettings {
    // The broker address with its login; the broker's stock account by default.
    std::string brokerUrl = "amqp://guest:guest@localhost:5672/";
    // Heartbeat interval proposed to the broker, seconds (0: none).
    int heartbeatSeconds = 10;
    // Agreed heartbeat periods without a byte from the broker after which the
    // connection counts as lost: the protocol's two by default, so that a
    // broker that stands still is noticed after 20 s at 10 s. Tests on a
    // loaded host, whose periods are short, give more.
    int silentPeriods = 2;
    // Pause before the first attempt to rebuild a lost connection; it
    // doubles after each failed attempt, up to 5 s.
    int reconnectDelayMs = 1000;
    // Messages (and their bytes) that may wait for a lost connection; a send
    // beyond either fails with "Unable to send data".
    size_t maxQueuedMessages = 100000;
    size_t maxQueuedBytes = 64u << 20;

    // The defaults, with ARVEX_HMI_AMQP_URL and ARVEX_HMI_AMQP_HEARTBEAT
    // (seconds) from the environment when they are set.
    static QuintrelServiceSettings FromEnvironment();
};

class QuintrelService {
public:
    explicit QuintrelService(std::string serviceName);
    QuintrelService(std::string serviceName, QuintrelServiceSettings settings);
    virtual ~QuintrelService();
    QuintrelService(const QuintrelService&) = delete;
    QuintrelService& operator=(const QuintrelService&) = delete;

    // Connects when not connected (or not already reconnecting).
    // Throws QuintrelServiceException (CONNECTION_FAILED).
    void Connect();
    // Closes and releases the connection; never throws.
    void Disconnect();
    // True while the connection and both channels are up.
    bool IsConnected() const;
    // Called on the supervisor's thread each time a lost connection has been
    // rebuilt and the waiting messages have gone out (not after Connect).
    void SetRestoredHandler(std::function<void()> handler);

    // Publishes the producer's message; with waitForReply, waits for the
    // reply of a producer that expects one (other sends go on meanwhile).
    void SendMessageToService(QuintrelServiceMessageProducer& producer, bool waitForReply);
    // Declares the consumer's queue and consumes it. The consumer must
    // outlive the service's use of it.
    void RegisterMessageConsumer(QuintrelServiceMessageConsumer* consumer);
    // Every delivery of every consumption (the reader thread).
    void OnMessageReceived(const AMQP::Message& message, uint64_t deliveryTag, bool redelivered);

    std::string DeclareBasicQueue(AMQP::Channel& channel, const std::string& queueName);
    std::string DeclareQueueIfNeeded(AMQP::Channel& channel, const std::string& queueName);
    void TrackWithReponseProcessor(QuintrelServiceMessageProducer* producer);
    void PublishWithAck(const AMQP::Envelope& envelope, const std::string& routingKey);

    void CheckHandlerIsReady(AMQP::TcpConnectionHandler& handler, int timeoutMs);
    void CheckConnectionIsReady(AMQP::Connection& connection, int timeoutMs);
    void CheckChannelIsReady(AMQP::Channel& channel, int timeoutMs);

    const std::string& GetQueuePrefix() const { return mQueuePrefix; }
    // True while a lost connection is being rebuilt.
    bool IsReconnecting() const;
    // Messages waiting for the connection.
    size_t QueuedCount() const;
    // Number of times a connection was made (the first one included).
    int ConnectionCount() const { return mConnectionCount; }
    // How long the broker may say nothing before the current connection
    // counts as lost; 0 without heartbeats or without a connection.
    std::chrono::milliseconds ToleratedSilence();
    // The reply queue's current name; empty before the first request.
    std::string GetReplyQueueName() const;
    // Requests that still wait for their reply.
    size_t PendingRequestCount() const;

    // Operations whose queues Connect declares; filled before the first Connect.
    std::vector<std::string> producerOperationNames;

private:
    enum class State { kDisconnected, kUp, kReconnecting };

    struct Outgoing {
        uint64_t sequence = 0;
        std::string queue;
        std::string body;
        std::string correlationId;
        std::weak_ptr<QuintrelServiceReplySlot> reply;
    };

    void Build();                        // send lock held
    void Restore();                      // send lock held
    void ReleaseConnection();            // joins the reader; send lock NOT held
    void RegisterLocked(QuintrelServiceMessageConsumer* consumer);
    void EnsureReplyProcessor();
    void FlushOutbox(uint64_t mine);
    void PublishNow(const Outgoing& item);
    void PopFront();  // outbox lock held
    void MarkUp();
    void OnLost(uint64_t generation, const std::string& reason);
    void Supervise();
    QuintrelServiceMessageConsumer* FindConsumer(const std::string& queue);

    std::mutex mSendLock;
    QuintrelServiceSettings mSettings;
    AMQP::Address mAddress;
    std::string mAddressError;
    std::unique_ptr<AMQP::TcpConnectionHandler> mHandler;
    std::unique_ptr<AMQP::Connection> mConnection;
    std::unique_ptr<AMQP::Channel> mProducerChannel;
    std::unique_ptr<AMQP::Channel> mConsumerChannel;
    std::vector<std::string> mDeclaredProducerQueues;
    std::vector<std::string> mDeclaredConsumerQueues;
    mutable std::mutex mTableMutex;
    std::map<std::string, QuintrelServiceMessageConsumer*> mConsumerTable;
    const std::string mQueueRoot = "quintrel.services";
    std::string mServiceName;
    std::string mQueuePrefix;
    std::unique_ptr<QuintrelServiceResponseProcessor> mReplyProcessor;
    std::atomic<bool> mProducerChannelReady{false};
    std::atomic<bool> mConsumerChannelReady{false};

    std::atomic<State> mState{State::kDisconnected};
    std::atomic<uint64_t> mGeneration{0};
    std::atomic<int> mConnectionCount{0};
    mutable std::mutex mOutboxMutex;
    std::deque<Outgoing> mOutbox;
    size_t mOutboxBytes = 0;
    uint64_t mNextSequence = 1;

    std::mutex mSupervisorMutex;
    std::condition_variable mSupervisorWake;
    bool mSupervisorStop = false;
    std::function<void()> mRestored;
    std::thread mSupervisor;
};

} // namespace Quintrel::Services::Connector
