#include "hmi/connector/QuintrelServiceMessageProducer.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <chrono>

namespace Quintrel::Services::Connector {

void QuintrelServiceReplySlot::Set(std::string reply)
{
    {
        std::lock_guard lock(mMutex);
        mReply = std::move(reply);
    }
    mChanged.notify_all();
}

std::string QuintrelServiceReplySlot::Get() const
{
    std::lock_guard lock(mMutex);
    return mReply;
}

bool QuintrelServiceReplySlot::Has() const
{
    std::lock_guard lock(mMutex);
    return !mReply.empty();
}

bool QuintrelServiceReplySlot::WaitFor(int64_t milliseconds) const
{
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !mReply.empty(); });
}

QuintrelServiceMessageProducer::QuintrelServiceMessageProducer(std::string name, std::string body, bool expectsReply)
    : mName(std::move(name)),
      mCorrelationId(expectsReply ? newGUID() : std::string()),
      mBody(std::move(body)),
      mReply(std::make_shared<QuintrelServiceReplySlot>())
{
}

bool QuintrelServiceMessageProducer::WaitForResponse()
{
    if (!HasCorrelationId()) {
        return true;
    }
    return mReply->WaitFor(mReplyTimeoutMs);
}

std::string QuintrelServiceMessageProducer::newGUID()
{
    // random_generator draws from the operating system's random source.
    thread_local boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

std::string QuintrelServiceMessageProducer::GetFQN(const std::string& prefix) const
{
    return mPrefixed ? prefix + "." + mName : mName;
}

} // namespace Quintrel::Services::Connector
