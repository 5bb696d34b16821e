#include "hmi/connector/ThriftCodec.h"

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
using apache::thrift::protocol::TType;
using apache::thrift::transport::TMemoryBuffer;

// The binary protocol over the body in memory, reading only, with the type
// bytes of fields, list, set and map headers checked while they are still
// bytes: a byte that names no type would otherwise become a TType value the
// type does not have, which the readers and skip() then branch on (undefined
// behaviour). Counts are checked against the bytes left, since every entry
// takes at least one byte; the generated readers size their lists to the
// count before reading an entry.
class CheckedBinaryProtocol : public apache::thrift::protocol::TBinaryProtocolT<TMemoryBuffer> {
public:
    using Base = apache::thrift::protocol::TBinaryProtocolT<TMemoryBuffer>;

    CheckedBinaryProtocol(std::shared_ptr<TMemoryBuffer> body, int32_t stringLimit, int32_t containerLimit)
        : Base(body, stringLimit, containerLimit, false, true), mBody(body.get()), mContainerLimit(containerLimit)
    {
    }

    // These hide the unchecked ones of the base for skip() below, and the
    // virtual entry points that the generated readers call lead here too.
    uint32_t readFieldBegin(std::string&, TType& fieldType, int16_t& fieldId)
    {
        uint32_t result = ReadType(fieldType, true);
        if (fieldType == apache::thrift::protocol::T_STOP) {
            fieldId = 0;
            return result;
        }
        return result + readI16(fieldId);
    }

    uint32_t readListBegin(TType& elemType, uint32_t& size)
    {
        uint32_t result = ReadType(elemType, false);
        return result + ReadCount(size, MinimumBytes(elemType));
    }

    uint32_t readSetBegin(TType& elemType, uint32_t& size) { return readListBegin(elemType, size); }

    uint32_t readMapBegin(TType& keyType, TType& valType, uint32_t& size)
    {
        uint32_t result = ReadType(keyType, false);
        result += ReadType(valType, false);
        return result + ReadCount(size, MinimumBytes(keyType) + MinimumBytes(valType));
    }

    uint32_t skip(TType type) { return apache::thrift::protocol::skip(*this, type); }

    uint32_t readFieldBegin_virt(std::string& name, TType& fieldType, int16_t& fieldId) override
    {
        return readFieldBegin(name, fieldType, fieldId);
    }
    uint32_t readListBegin_virt(TType& elemType, uint32_t& size) override { return readListBegin(elemType, size); }
    uint32_t readSetBegin_virt(TType& elemType, uint32_t& size) override { return readSetBegin(elemType, size); }
    uint32_t readMapBegin_virt(TType& keyType, TType& valType, uint32_t& size) override
    {
        return readMapBegin(keyType, valType, size);
    }
    uint32_t skip_virt(TType type) override { return skip(type); }

private:
    uint32_t ReadType(TType& type, bool stopAllowed)
    {
        int8_t byte = 0;
        uint32_t result = readByte(byte);
        switch (byte) {
        case 0:
            if (!stopAllowed) {
                throw TProtocolException(TProtocolException::INVALID_DATA, "field stop as an element type");
            }
            break;
        case 2:   // bool
        case 3:   // byte
        case 4:   // double
        case 6:   // i16
        case 8:   // i32
        case 10:  // i64
        case 11:  // string
        case 12:  // structure
        case 13:  // map
        case 14:  // set
        case 15:  // list
            break;
        default:
            throw TProtocolException(TProtocolException::INVALID_DATA, "invalid type " + std::to_string(byte));
        }
        type = static_cast<TType>(byte);
        return result;
    }

    uint32_t ReadCount(uint32_t& size, uint32_t minimumBytesEach)
    {
        int32_t count = 0;
        uint32_t result = readI32(count);
        if (count < 0) {
            throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
        }
        if (count > mContainerLimit) {
            throw TProtocolException(TProtocolException::SIZE_LIMIT);
        }
        if (uint64_t(count) * minimumBytesEach > mBody->available_read()) {
            throw TProtocolException(TProtocolException::SIZE_LIMIT, "more entries than bytes left");
        }
        size = uint32_t(count);
        return result;
    }

    // The fewest bytes one value of the type takes (a structure: its stop).
    static uint32_t MinimumBytes(TType type)
    {
        switch (type) {
        case apache::thrift::protocol::T_DOUBLE:
        case apache::thrift::protocol::T_I64:
            return 8;
        case apache::thrift::protocol::T_I32:
        case apache::thrift::protocol::T_STRING:
            return 4;
        case apache::thrift::protocol::T_I16:
            return 2;
        case apache::thrift::protocol::T_LIST:
        case apache::thrift::protocol::T_SET:
            return 5;
        case apache::thrift::protocol::T_MAP:
            return 6;
        default:
            return 1;
        }
    }

    TMemoryBuffer* mBody;
    int32_t mContainerLimit;
};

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
    // The protocol on the memory buffer's own type: its writes reach the
    // buffer without a virtual call for each value.
    auto buffer = std::make_shared<TMemoryBuffer>(kInitialEncodeBytes);
    apache::thrift::protocol::TBinaryProtocolT<TMemoryBuffer> protocol(buffer);
    structure.write(&protocol);
    return buffer->getBufferAsString();
}

void DecodeThriftInto(apache::thrift::TBase& structure, const std::string& bytes, const ThriftLimits& limits)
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
    CheckedBinaryProtocol protocol(body, stringLimit, containerLimit);
    structure.read(&protocol);
}

} // namespace Quintrel::Services::Connector::detail
