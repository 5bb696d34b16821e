#pragma once
// The AMQP operations the connector needs, over rabbitmq-c: the connection
// (handshake and close) and channels (declare, consume, publish, ack, reject).
// Every call goes through the handler's connection lock.

#include "hmi/connector/AmqpTypes.h"
#include "hmi/connector/TcpConnectionHandler.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace AMQP {

class Connection {
public:
    // Runs the handshake with the handler's address (login and virtual host).
    // Throws Error.
    explicit Connection(TcpConnectionHandler& handler);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool usable() const { return !mHandler.IsBroken(); }
    bool ready() const { return mHandler.IsReady(); }
    TcpConnectionHandler& handler() { return mHandler; }
    // The handler closes the connection itself on Disconnect.
    void close() {}

private:
    TcpConnectionHandler& mHandler;
};

class Channel {
public:
    // Opens channel `id` on the connection. Throws Error.
    Channel(Connection& connection, uint16_t id);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    uint16_t id() const { return mId; }
    bool ready() const { return mReady; }

    // Declares a queue (flags: QueueFlags) and returns the name the broker
    // confirmed. An empty name lets the broker make one up.
    std::string declareQueue(const std::string& name, int flags);
    // Starts consuming with an empty tag, manual acknowledgement, not
    // exclusive; returns the tag the broker gave.
    std::string consume(const std::string& queue);
    // Publishes to an exchange without flags (neither mandatory nor immediate).
    void publish(const std::string& exchange, const std::string& routingKey, const Envelope& envelope);
    void ack(uint64_t deliveryTag);
    void reject(uint64_t deliveryTag, bool requeue);
    void close();

private:
    TcpConnectionHandler& mHandler;
    uint16_t mId;
    std::atomic<bool> mReady{false};
};

} // namespace AMQP
