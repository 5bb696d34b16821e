#pragma once
// A consumer whose messages are one Thrift structure each, binary protocol.

#include "hmi/connector/QuintrelServiceMessageConsumer.h"
#include "hmi/connector/QuintrelServiceMessageProducer.h"
#include "hmi/connector/QuintrelServiceTMessageProducer.h"

#include <atomic>
#include <string>

namespace Quintrel::Services::Connector {

template <class T>
class QuintrelServiceTMessageConsumer : public QuintrelServiceMessageConsumer {
public:
    explicit QuintrelServiceTMessageConsumer(std::string name, EXCHANGE_TYPE = EXCHANGE_DEFAULT)
        : QuintrelServiceMessageConsumer(std::move(name))
    {
    }
    virtual ~QuintrelServiceTMessageConsumer() = default;

    // Decodes the body under the codec's limits and calls ProcessTMessage with
    // it; a body that does not decode throws (the service rejects the
    // delivery and goes on) before ProcessTMessage.
    //
    // The messages of a queue are decoded into one structure the consumer
    // keeps, each as a fresh structure would receive it: a stream of large
    // pages then reuses the storage of the page before instead of building
    // and destroying every widget anew. A message that arrives while that
    // structure is still in use (a call from inside ProcessTMessage) gets a
    // structure of its own.
    void ProcessMessage(std::string body) override
    {
        if (mReceiving.exchange(true, std::memory_order_acquire)) {
            T value = detail::DecodeThrift<T>(body);
            ProcessTMessage(&value);
            return;
        }
        struct Done {
            std::atomic<bool>& receiving;
            ~Done() { receiving.store(false, std::memory_order_release); }
        } done{mReceiving};
        detail::DecodeThriftReusing(mReceived, body);
        ProcessTMessage(&mReceived);
    }

    // The structure is valid only during the call.
    virtual void ProcessTMessage(T*) {}

private:
    T mReceived;
    std::atomic<bool> mReceiving{false};
};

} // namespace Quintrel::Services::Connector
