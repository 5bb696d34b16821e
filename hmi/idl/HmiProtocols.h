#pragma once
// The binary protocol on a body held in memory, in the two forms the HMI
// codec uses: HmiWriteProtocol writes into a memory buffer, HmiReadProtocol
// reads a received body under checks. The generated types read and write
// themselves through these without a virtual call per value: their read()
// and write() on a TProtocol go straight to the templated code for these
// protocols when they are given one (HmiFastReader, HmiFastWriter), and
// through the virtual interface for any other protocol.

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TTransportException.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

// The binary protocol writing into a memory buffer, with the calls the
// generated writers make for every field written inline: each field header
// (type byte and big-endian id) goes into the buffer as one piece.
class HmiWriteProtocol : public apache::thrift::protocol::TBinaryProtocolT<apache::thrift::transport::TMemoryBuffer> {
public:
    using TMemoryBuffer = apache::thrift::transport::TMemoryBuffer;
    using TType = apache::thrift::protocol::TType;
    using Base = apache::thrift::protocol::TBinaryProtocolT<TMemoryBuffer>;

    explicit HmiWriteProtocol(std::shared_ptr<TMemoryBuffer> body) : Base(body), mBody(body.get()) {}

    [[gnu::always_inline]] uint32_t writeFieldBegin(const char*, TType fieldType, int16_t fieldId)
    {
        const uint8_t header[3] = {uint8_t(fieldType), uint8_t(uint16_t(fieldId) >> 8), uint8_t(fieldId)};
        mBody->write(header, 3);
        return 3;
    }
    [[gnu::always_inline]] uint32_t writeFieldEnd() { return 0; }
    [[gnu::always_inline]] uint32_t writeFieldStop()
    {
        const uint8_t stop = apache::thrift::protocol::T_STOP;
        mBody->write(&stop, 1);
        return 1;
    }
    [[gnu::always_inline]] uint32_t writeBool(bool value)
    {
        const uint8_t byte = value ? 1 : 0;
        mBody->write(&byte, 1);
        return 1;
    }

    uint32_t writeFieldBegin_virt(const char* name, TType fieldType, int16_t fieldId) override
    {
        return writeFieldBegin(name, fieldType, fieldId);
    }
    uint32_t writeFieldEnd_virt() override { return writeFieldEnd(); }
    uint32_t writeFieldStop_virt() override { return writeFieldStop(); }
    uint32_t writeBool_virt(bool value) override { return writeBool(value); }

private:
    TMemoryBuffer* mBody;
};

// The binary protocol over the body in memory, reading only, with the type
// bytes of fields, list, set and map headers checked while they are still
// bytes: a byte that names no type would otherwise become a TType value the
// type does not have, which the readers and skip() then branch on (undefined
// behaviour). Counts are checked against the bytes left, since every entry
// takes at least one byte; the generated readers size their lists to the
// count before reading an entry.
class HmiReadProtocol : public apache::thrift::protocol::TBinaryProtocolT<apache::thrift::transport::TMemoryBuffer> {
public:
    using TMemoryBuffer = apache::thrift::transport::TMemoryBuffer;
    using TProtocolException = apache::thrift::protocol::TProtocolException;
    using TType = apache::thrift::protocol::TType;
    using Base = apache::thrift::protocol::TBinaryProtocolT<TMemoryBuffer>;

    HmiReadProtocol(std::shared_ptr<TMemoryBuffer> body, int32_t stringLimit, int32_t containerLimit)
        : Base(body, stringLimit, containerLimit, false, true), mBody(body.get()), mContainerLimit(containerLimit)
    {
    }

    // These hide the unchecked ones of the base: the generated readers and
    // skip() below call them directly, and the virtual entry points (a
    // caller holding a TProtocol) lead here too.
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

    // The binary protocol carries no structure names: the name comes out
    // empty, as the base leaves it, without the base's assignment of an empty
    // text (a call into the string's general replacement per structure).
    uint32_t readStructBegin(std::string& name)
    {
        name.clear();
        return 0;
    }

    // As the base reads a string, the bytes copied from the body straight
    // into the string: a string without room for them is built anew at their
    // size rather than grown, and one that already holds them (a structure
    // receiving a stream of pages, whose addresses and labels come again
    // and again) is left as it is.
    uint32_t readString(std::string& str)
    {
        int32_t size = 0;
        uint32_t result = readI32(size);
        if (size < 0) [[unlikely]] {
            throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
        }
        if (this->string_limit_ > 0 && size > this->string_limit_) [[unlikely]] {
            throw TProtocolException(TProtocolException::SIZE_LIMIT);
        }
        uint32_t length = uint32_t(size);
        if (length > mBody->available_read()) [[unlikely]] {
            throw apache::thrift::transport::TTransportException(apache::thrift::transport::TTransportException::END_OF_FILE,
                                                                "No more data to read.");
        }
        const char* bytes = reinterpret_cast<const char*>(mBody->borrow(nullptr, &length));
        if (str.size() == size_t(size)) {
            if (size != 0 && std::memcmp(str.data(), bytes, size_t(size)) != 0)
                std::memcpy(str.data(), bytes, size_t(size));
        } else if (size_t(size) <= str.capacity()) {
            str.assign(bytes, size_t(size));
        } else {
            str = std::string(bytes, size_t(size));
        }
        mBody->consume(uint32_t(size));
        return result + uint32_t(size);
    }

    uint32_t readBinary(std::string& str) { return readString(str); }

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
    uint32_t readStructBegin_virt(std::string& name) override { return readStructBegin(name); }
    uint32_t skip_virt(TType type) override { return skip(type); }
    uint32_t readString_virt(std::string& str) override { return readString(str); }
    uint32_t readBinary_virt(std::string& str) override { return readBinary(str); }

private:
    // The type byte, checked: a table lookup on the way through, the
    // exceptions out of line.
    uint32_t ReadType(TType& type, bool stopAllowed)
    {
        int8_t byte = 0;
        uint32_t result = readByte(byte);
        // Bit n set: n names a type (0 stop, 2 bool, 3 byte, 4 double,
        // 6 i16, 8 i32, 10 i64, 11 string, 12 structure, 13 map, 14 set,
        // 15 list).
        constexpr uint32_t kTypes = 0xfd5d;
        const uint32_t allowed = stopAllowed ? kTypes : kTypes & ~1u;
        if (uint8_t(byte) >= 16 || !((allowed >> byte) & 1u)) [[unlikely]] {
            RefuseType(byte);
        }
        type = static_cast<TType>(byte);
        return result;
    }

    [[noreturn, gnu::noinline, gnu::cold]] static void RefuseType(int8_t byte)
    {
        if (byte == 0) {
            throw TProtocolException(TProtocolException::INVALID_DATA, "field stop as an element type");
        }
        throw TProtocolException(TProtocolException::INVALID_DATA, "invalid type " + std::to_string(byte));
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

// The protocol as one of the two above, or null: only the exact types are
// taken (a class derived from them may change what they do).
inline HmiReadProtocol* HmiFastReader(apache::thrift::protocol::TProtocol* aProtocol)
{
    return typeid(*aProtocol) == typeid(HmiReadProtocol) ? static_cast<HmiReadProtocol*>(aProtocol) : nullptr;
}

inline HmiWriteProtocol* HmiFastWriter(apache::thrift::protocol::TProtocol* aProtocol)
{
    return typeid(*aProtocol) == typeid(HmiWriteProtocol) ? static_cast<HmiWriteProtocol*>(aProtocol) : nullptr;
}
