#pragma once
// A producer whose body is one Thrift structure in the binary protocol.

#include "hmi/connector/QuintrelServiceMessageProducer.h"

#include <thrift/TBase.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <memory>
#include <string>

namespace Quintrel::Services::Connector {

namespace detail {

inline std::string EncodeThrift(const apache::thrift::TBase& structure)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    structure.write(&protocol);
    return buffer->getBufferAsString();
}

template <class T>
T DecodeThrift(const std::string& bytes)
{
    T value;
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
        reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), static_cast<uint32_t>(bytes.size()),
        apache::thrift::transport::TMemoryBuffer::OBSERVE);
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    value.read(&protocol);
    return value;
}

} // namespace detail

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
