#include "ui/binding/broker/ParamToHmiBroker.h"

#include "hmi/connector/UxConnector.h"

#include <algorithm>
#include <exception>
#include <iostream>

std::unique_ptr<ParamToHmiBroker> ParamToHmiBroker::mInstance;
std::mutex ParamToHmiBroker::mInstanceMutex;

ParamToHmiBroker* ParamToHmiBroker::GetInstance()
{
    std::lock_guard<std::mutex> lock(mInstanceMutex);
    if (!mInstance) {
        mInstance = std::make_unique<ParamToHmiBroker>();
        NThread::Sleep(kFirstUsePauseMs);
    }
    return mInstance.get();
}

std::unique_ptr<ParamToHmiBroker> ParamToHmiBroker::ReplaceInstance(std::unique_ptr<ParamToHmiBroker> replacement)
{
    std::lock_guard<std::mutex> lock(mInstanceMutex);
    std::swap(mInstance, replacement);
    return replacement;
}

ParamToHmiBroker::ParamToHmiBroker() : NThreadNew("ParamToHmiBroker")
{
}

ParamToHmiBroker::~ParamToHmiBroker()
{
    Stop();
    Join();
}

void ParamToHmiBroker::SetConnector(Quintrel::Services::UXaaS::UxConnector* connector)
{
    if (connector == nullptr) {
        SetSender(nullptr);
        return;
    }
    SetSender([connector](const std::string& address, const std::string& value) { connector->SetValue(address, value); });
}

void ParamToHmiBroker::SetSender(Sender sender)
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    mSender = std::move(sender);
}

void ParamToHmiBroker::PublishEvent(const std::string& address, const std::string& value)
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    for (auto& entry : mEventQueue) {
        if (entry.first == address) {
            entry.second = value; // keeps its place
            return;
        }
    }
    mEventQueue.emplace_back(address, value);
}

void ParamToHmiBroker::PublishEvent(const std::string& address, const char* value)
{
    PublishEvent(address, std::string(value != nullptr ? value : ""));
}

void ParamToHmiBroker::PublishEvent(const std::string& address, int value)
{
    PublishEvent(address, ToText(value));
}

void ParamToHmiBroker::PublishEvent(const std::string& address, double value)
{
    PublishEvent(address, ToText(value));
}

void ParamToHmiBroker::PublishEvent(const std::string& address, bool value)
{
    PublishEvent(address, ToText(value));
}

std::string ParamToHmiBroker::ToText(bool value)
{
    return value ? "true" : "false";
}

std::string ParamToHmiBroker::ToText(int value)
{
    return std::to_string(value);
}

std::string ParamToHmiBroker::ToText(double value)
{
    return std::to_string(value);
}

ParamToHmiBroker::EventQueue ParamToHmiBroker::GetEventQueue() const
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    return mEventQueue;
}

void ParamToHmiBroker::PublishAgain()
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    if (!mSender)
        return;
    for (const auto& [address, value] : mLastSent) {
        const bool newerWaits = std::any_of(mEventQueue.begin(), mEventQueue.end(), [&address = address](const auto& entry) {
            return address == entry.first || address == "amqp://" + entry.first;
        });
        if (newerWaits)
            continue;
        try {
            mSender(address, value);
        } catch (const std::exception& e) {
            std::cout << "ParamToHmiBroker::PublishAgain exception: " << e.what() << std::endl;
            return;
        }
    }
}

void ParamToHmiBroker::Pass()
{
    NUtils::NSemaphoreGuard guard(mSemaphore);
    if (mEventQueue.empty() || !mSender)
        return;
    try {
        std::string address = mEventQueue.front().first;
        std::string value = mEventQueue.front().second;
        if (address.find("amqp://") == std::string::npos)
            address.insert(0, "amqp://");
        mEventQueue.pop_front();
        mLastSent[address] = value;
        // Sent once: a failed send costs this value only (until PublishAgain).
        mSender(address, value);
    } catch (const std::exception& e) {
        std::cout << "ParamToHmiBroker::Execute exception: " << e.what() << std::endl;
    }
}

void ParamToHmiBroker::Execute()
{
    while (!mStop.load()) {
        Pass();
        Sleep(kPassMs);
    }
}
