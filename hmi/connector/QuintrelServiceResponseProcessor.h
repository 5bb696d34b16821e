#pragma once
// The consumer of a service's reply queue: hands each reply to the request
// that waits for it.

#include "hmi/connector/QuintrelServiceMessageConsumer.h"
#include "hmi/connector/QuintrelServiceMessageProducer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Quintrel::Services::Connector {

class QuintrelServiceResponseProcessor : public QuintrelServiceMessageConsumer {
public:
    // The name is the reply queue's name; it is used bare, without prefix.
    explicit QuintrelServiceResponseProcessor(std::string replyQueueName);

    // Tracks the producer's correlation identifier (the first producer of an
    // identifier stays). Requests whose producer is gone are forgotten here.
    void AddMessage(QuintrelServiceMessageProducer* producer);
    void AddMessage(const std::string& correlationId, std::weak_ptr<QuintrelServiceReplySlot> reply);
    void ProcessMessage(std::string body) override;
    void ProcesseMessageResponse(std::string body, std::string correlationId) override;

    // The reply queue got a new name (after the connection was rebuilt).
    void Rename(std::string replyQueueName) { SetName(std::move(replyQueueName)); }
    // Number of requests still waiting for a reply.
    size_t PendingCount() const;

private:
    void ForgetAbandoned();

    mutable std::mutex mMutex;
    std::map<std::string, std::weak_ptr<QuintrelServiceReplySlot>> mTracked;
};

} // namespace Quintrel::Services::Connector
