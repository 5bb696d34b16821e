#pragma once
// Plain AMQP values that the connector hands around: the broker address and
// the properties and body of a message.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace AMQP {

// Where the broker is and how to log in.
struct Address {
    std::string user = "guest";
    std::string password = "guest";
    std::string hostname = "localhost";
    int port = 5672;
    std::string vhost = "/";

    // Reads "amqp://user:password@host:port/vhost"; missing parts take the
    // defaults above. Throws std::invalid_argument for anything else.
    static Address Parse(const std::string& url);
};

// The queue flags the connector uses.
enum QueueFlags : int {
    autodelete = 1,
};

// The message properties the connector sets or reads.
struct MetaData {
    std::optional<std::string> appId;
    std::optional<std::string> contentType;
    std::optional<std::string> contentEncoding;
    std::optional<std::string> correlationId;
    std::optional<std::string> replyTo;
    // Read from deliveries only (the connector never sets it).
    std::optional<uint8_t> deliveryMode;
};

// What is published: properties and body.
struct Envelope {
    MetaData meta;
    std::string body;
};

// What is delivered: an envelope plus where it came from.
struct Message : Envelope {
    uint16_t channel = 0;
    std::string consumerTag;
    std::string exchange;
    std::string routingKey;
    uint64_t deliveryTag = 0;
    bool redelivered = false;
};

// Failure of the adapter. kConnectionLost: the transport is gone (the
// connection must be rebuilt); kChannel: the broker refused an operation
// (the channel was reopened and can be used again); kTimeout: no answer in
// time (the connection is treated as lost).
class Error : public std::runtime_error {
public:
    enum Kind { kConnectionLost, kChannel, kTimeout };
    Error(Kind kind, const std::string& text) : std::runtime_error(text), mKind(kind) {}
    Kind GetKind() const noexcept { return mKind; }

private:
    Kind mKind;
};

} // namespace AMQP
