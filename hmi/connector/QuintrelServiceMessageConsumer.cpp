#include "hmi/connector/QuintrelServiceMessageConsumer.h"

namespace Quintrel::Services::Connector {

QuintrelServiceMessageConsumer::QuintrelServiceMessageConsumer(std::string name) : mName(std::move(name)) {}

void QuintrelServiceMessageConsumer::ProcesseMessageResponse(std::string, std::string) {}

std::string QuintrelServiceMessageConsumer::GetName() const
{
    std::lock_guard lock(mMutex);
    return mName;
}

void QuintrelServiceMessageConsumer::SetName(std::string name)
{
    std::lock_guard lock(mMutex);
    mName = std::move(name);
}

void QuintrelServiceMessageConsumer::SetResponse(std::string response)
{
    std::lock_guard lock(mMutex);
    mResponse = std::move(response);
    mHasResponse = true;
}

bool QuintrelServiceMessageConsumer::HasResponse() const
{
    std::lock_guard lock(mMutex);
    return mHasResponse;
}

std::string QuintrelServiceMessageConsumer::GetResponse() const
{
    std::lock_guard lock(mMutex);
    return mResponse;
}

std::string QuintrelServiceMessageConsumer::GetFQN(const std::string& prefix) const
{
    std::lock_guard lock(mMutex);
    return mPrefixed ? prefix + "." + mName : mName;
}

} // namespace Quintrel::Services::Connector
