#pragma once
// One outgoing message of a QuintrelService: operation name, body and, when
// it expects a reply, a correlation identifier and the slot for the reply.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Quintrel::Services::Connector {

enum EXCHANGE_TYPE {
    EXCHANGE_DEFAULT = 0,
};

// Where a reply lands. The reply processor keeps only a weak reference, so a
// reply that comes after its producer is gone writes nowhere.
class QuintrelServiceReplySlot {
public:
    void Set(std::string reply);
    std::string Get() const;
    bool Has() const;
    // Waits until a non-empty reply is there or the time is up.
    bool WaitFor(int64_t milliseconds) const;

private:
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    std::string mReply;
};

class QuintrelServiceMessageProducer {
public:
    QuintrelServiceMessageProducer(std::string name, std::string body, bool expectsReply);

    std::string GetName() const { return mName; }
    std::string GetMessageBody() const { return mBody; }
    std::string GetCorrelationId() const { return mCorrelationId; }
    std::string GetResponse() const { return mReply->Get(); }
    bool HasCorrelationId() const { return !mCorrelationId.empty(); }
    bool IsCorrelationId(const std::string& id) const { return id == mCorrelationId; }
    void SetResponse(std::string reply) { mReply->Set(std::move(reply)); }
    bool HasResponse() const { return mReply->Has(); }
    // Without a correlation identifier: true at once. Otherwise waits up to
    // the reply time-out (6000 ms) and tells whether a reply came.
    bool WaitForResponse();
    // A new random (version 4) UUID in canonical lower-case text form.
    static std::string newGUID();
    // prefix + "." + name when prefixed, else the name.
    std::string GetFQN(const std::string& prefix) const;

    // The reply slot shared with the reply processor.
    std::shared_ptr<QuintrelServiceReplySlot> GetReplySlot() const { return mReply; }

protected:
    void SetMessageBody(std::string body) { mBody = std::move(body); }

private:
    int64_t mReplyTimeoutMs = 6000;
    std::string mName;
    std::string mCorrelationId;
    std::string mBody;
    std::shared_ptr<QuintrelServiceReplySlot> mReply;
    bool mPrefixed = true;
};

} // namespace Quintrel::Services::Connector
