#include "hmi/connector/ThriftCodec.h"

#include "hmi/idl/HmiProtocols.h"

#include <thrift/TBase.h>
#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace Quintrel::Services::Connector::detail {

namespace {

using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TMemoryBuffer;

// A page is built, encoded, decoded and destroyed again and again; the
// largest take megabytes in many small blocks and lists of hundreds of
// entries. With glibc's adaptive limits, destroying such a page gives the
// top of the heap back to the system and its larger lists come from mmap,
// so the next page faults every one of its pages in anew (a decode then
// costs several times its encode). The process keeps up to 64 MB of freed
// memory instead, and lists below 32 MB come from the heap.
void KeepFreedMemoryForPages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
}

// Where an encode starts: most bodies fit, a larger one grows by doubling.
constexpr uint32_t kInitialEncodeBytes = 64 * 1024;

} // namespace

std::string EncodeThrift(const apache::thrift::TBase& structure)
{
    KeepFreedMemoryForPages();
    // The protocol on the memory buffer's own type: the generated writers
    // call it, and it reaches the buffer, without a virtual call per value.
    auto buffer = std::make_shared<TMemoryBuffer>(kInitialEncodeBytes);
    HmiWriteProtocol protocol(buffer);
    structure.write(&protocol);
    return buffer->getBufferAsString();
}

void DecodeThriftInto(apache::thrift::TBase& structure, const std::string& bytes, const ThriftLimits& limits)
{
    ReadThriftBody(
        bytes, limits,
        [](HmiReadProtocol& protocol, void* context) {
            static_cast<apache::thrift::TBase*>(context)->read(&protocol);
        },
        &structure);
}

void ReadThriftBody(const std::string& bytes, const ThriftLimits& limits, void (*read)(HmiReadProtocol&, void*),
                    void* context)
{
    KeepFreedMemoryForPages();
    if (bytes.size() > size_t(std::max(limits.maxMessageBytes, 0))) {
        throw TProtocolException(TProtocolException::SIZE_LIMIT, "message larger than " +
                                                                     std::to_string(limits.maxMessageBytes) +
                                                                     " bytes");
    }
    // No string or list of the body can be longer than the body (a limit of
    // 0 would mean none to the protocol).
    const int32_t size = int32_t(bytes.size());
    const int32_t stringLimit = std::max(1, std::min(limits.maxStringBytes, size));
    const int32_t containerLimit = std::max(1, std::min(limits.maxContainerEntries, size));
    const int frameSize = apache::thrift::TConfiguration::DEFAULT_MAX_FRAME_SIZE;  // not used for memory
    auto config = std::make_shared<apache::thrift::TConfiguration>(limits.maxMessageBytes, frameSize, limits.maxDepth);
    auto body = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())),
                                                uint32_t(bytes.size()), TMemoryBuffer::OBSERVE, config);
    HmiReadProtocol protocol(body, stringLimit, containerLimit);
    read(protocol, context);
}

} // namespace Quintrel::Services::Connector::detail
