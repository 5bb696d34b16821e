#include "hmi/connector/QuintrelServiceResponseProcessor.h"

namespace Quintrel::Services::Connector {

QuintrelServiceResponseProcessor::QuintrelServiceResponseProcessor(std::string replyQueueName)
    : QuintrelServiceMessageConsumer(std::move(replyQueueName))
{
    SetPrefixed(false);
}

void QuintrelServiceResponseProcessor::AddMessage(QuintrelServiceMessageProducer* producer)
{
    AddMessage(producer->GetCorrelationId(), producer->GetReplySlot());
}

void QuintrelServiceResponseProcessor::AddMessage(const std::string& correlationId,
                                                  std::weak_ptr<QuintrelServiceReplySlot> reply)
{
    std::lock_guard lock(mMutex);
    ForgetAbandoned();
    mTracked.emplace(correlationId, std::move(reply));
}

void QuintrelServiceResponseProcessor::ProcessMessage(std::string) {}

void QuintrelServiceResponseProcessor::ProcesseMessageResponse(std::string body, std::string correlationId)
{
    std::shared_ptr<QuintrelServiceReplySlot> slot;
    {
        std::lock_guard lock(mMutex);
        auto it = mTracked.find(correlationId);
        if (it == mTracked.end()) {
            return;
        }
        slot = it->second.lock();
        mTracked.erase(it);
    }
    if (slot) {
        slot->Set(std::move(body));
    }
}

size_t QuintrelServiceResponseProcessor::PendingCount() const
{
    std::lock_guard lock(mMutex);
    size_t n = 0;
    for (const auto& [id, slot] : mTracked) {
        n += slot.expired() ? 0 : 1;
    }
    return n;
}

void QuintrelServiceResponseProcessor::ForgetAbandoned()
{
    for (auto it = mTracked.begin(); it != mTracked.end();) {
        it = it->second.expired() ? mTracked.erase(it) : std::next(it);
    }
}

} // namespace Quintrel::Services::Connector
