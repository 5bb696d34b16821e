#pragma once
// A consumer whose messages are one Thrift structure each, binary protocol.

#include "hmi/connector/QuintrelServiceMessageConsumer.h"
#include "hmi/connector/QuintrelServiceMessageProducer.h"
#include "hmi/connector/QuintrelServiceTMessageProducer.h"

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
    void ProcessMessage(std::string body) override
    {
        T value = detail::DecodeThrift<T>(body);
        ProcessTMessage(&value);
    }

    // The structure lives only during the call.
    virtual void ProcessTMessage(T*) {}
};

} // namespace Quintrel::Services::Connector
