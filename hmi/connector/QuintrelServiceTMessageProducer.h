#pragma once
// A producer whose body is one Thrift structure in the binary protocol.

#include "hmi/connector/QuintrelServiceMessageProducer.h"
#include "hmi/connector/ThriftCodec.h"

#include <thrift/TBase.h>

#include <string>

namespace Quintrel::Services::Connector {

template <class T>
class QuintrelServiceTMessageProducer : public QuintrelServiceMessageProducer {
public:
    // The exchange kind is not used: every message goes through the default exchange.
    QuintrelServiceTMessageProducer(std::string name, apache::thrift::TBase* structure, bool expectsReply,
                                    EXCHANGE_TYPE = EXCHANGE_DEFAULT)
        : QuintrelServiceMessageProducer(std::move(name), std::string(), expectsReply)
    {
        SetMessageBody(detail::EncodeThrift(*structure));
    }
    virtual ~QuintrelServiceTMessageProducer() = default;

    // The reply decoded. No reply ends in Thrift's end-of-data transport
    // error; a reply without a required field in its invalid-data error.
    T GetTResponse() const { return detail::DecodeThrift<T>(GetResponse()); }
};

} // namespace Quintrel::Services::Connector
