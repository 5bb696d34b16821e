// libFuzzer target: arbitrary bytes as the body of every message the edger
// receives or decodes (values on "dataChanged" and as replies, strings,
// heartbeats, pages), through the connector's decoder.
// Only Thrift's own errors may leave the decoder; anything else (a crash, a
// sanitizer report, another exception) is a finding. A body that decodes
// must encode to bytes that decode to the same structure again, and decoding
// it into a structure that holds whatever the inputs before left in it (the
// consumers keep one structure per queue) must give the same structure.

#include "hmi/connector/ThriftCodec.h"

#include "BaseTypes_types.h"
#include "Pages_types.h"
#include "UxServerCommand_types.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using Quintrel::Services::Connector::detail::DecodeThrift;
using Quintrel::Services::Connector::detail::DecodeThriftReusing;
using Quintrel::Services::Connector::detail::EncodeThrift;

// Decodes into the structure the consumers would keep; false when the body
// does not decode.
template <class T>
bool DecodeIntoKept(T& kept, const std::string& body)
{
    try {
        DecodeThriftReusing(kept, body);
    } catch (const apache::thrift::protocol::TProtocolException&) {
        return false;
    } catch (const apache::thrift::transport::TTransportException&) {
        return false;
    }
    return true;
}

template <class T>
void Exercise(const std::string& body)
{
    static T kept;
    const bool keptDecoded = DecodeIntoKept(kept, body);
    T value;
    try {
        value = DecodeThrift<T>(body);
    } catch (const apache::thrift::protocol::TProtocolException&) {
        if (keptDecoded)
            std::abort();
        return;
    } catch (const apache::thrift::transport::TTransportException&) {
        if (keptDecoded)
            std::abort();
        return;
    }
    // Compared by their bytes: a value that is not a number equals nothing,
    // not even itself.
    const std::string again = EncodeThrift(value);
    if (!keptDecoded || EncodeThrift(kept) != again) {
        std::abort();
    }
    if (EncodeThrift(DecodeThrift<T>(again)) != again) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    Exercise<UxGetSetValue>(body);
    Exercise<UxString>(body);
    Exercise<UxHeartbeat>(body);
    Exercise<UxPage>(body);
    return 0;
}
