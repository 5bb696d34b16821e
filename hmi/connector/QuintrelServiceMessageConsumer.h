#pragma once
// A named receiver of the messages of one queue of a QuintrelService.

#include <mutex>
#include <string>

namespace Quintrel::Services::Connector {

class QuintrelServiceMessageConsumer {
public:
    explicit QuintrelServiceMessageConsumer(std::string name);
    virtual ~QuintrelServiceMessageConsumer() = default;

    // One delivery of the consumer's queue. An exception rejects the delivery.
    virtual void ProcessMessage(std::string body) = 0;
    // A reply to one of the service's own requests.
    virtual void ProcesseMessageResponse(std::string body, std::string correlationId);

    std::string GetName() const;
    // What the service sends back to every later request that asks for an answer.
    void SetResponse(std::string response);
    bool HasResponse() const;
    std::string GetResponse() const;
    // prefix + "." + name when prefixed, else the name.
    std::string GetFQN(const std::string& prefix) const;

protected:
    void SetName(std::string name);
    void SetPrefixed(bool prefixed) { mPrefixed = prefixed; }

private:
    mutable std::mutex mMutex;
    std::string mName;
    bool mHasResponse = false;
    std::string mResponse;
    bool mPrefixed = true;
};

} // namespace Quintrel::Services::Connector
