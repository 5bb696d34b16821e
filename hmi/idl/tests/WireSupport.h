#pragma once
// Helpers of the HMI schema tests: encoding and decoding with the binary
// protocol over a memory buffer, hex texts, golden files, a writer for
// hand-made wire input and a splitter of a structure into its top-level fields.

#include "hmi/idl/HmiFresh.h"

#include <gtest/gtest.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace hmitest {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes Encode(const T& value, uint32_t* written = nullptr) {
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    const uint32_t n = value.write(&protocol);
    if (written) *written = n;
    const std::string s = buffer->getBufferAsString();
    return Bytes(s.begin(), s.end());
}

// A maker of an object as a case's encoder: the bytes of a fresh object and
// the count the writer reports.
template <class T>
std::function<Bytes(uint32_t*)> Of(std::function<T()> make) {
    return [make](uint32_t* n) { return Encode(make(), n); };
}

// Reads bytes into an existing object (reading never clears what is absent).
template <class T>
uint32_t DecodeInto(T& target, const Bytes& bytes) {
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
        const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
        apache::thrift::transport::TMemoryBuffer::COPY);
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    return target.read(&protocol);
}

// Reads bytes into an object that may hold an earlier message, as a fresh
// object reads them (readFresh).
template <class T>
uint32_t DecodeFreshInto(T& target, const Bytes& bytes) {
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
        const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
        apache::thrift::transport::TMemoryBuffer::COPY);
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    return target.readFresh(&protocol, HmiFresh<T>());
}

template <class T>
T Decode(const Bytes& bytes) {
    T value;
    DecodeInto(value, bytes);
    return value;
}

// The kind of TProtocolException that reading throws, or -1 when it succeeds.
template <class T>
int ReadFailureKind(const Bytes& bytes) {
    T value;
    try {
        DecodeInto(value, bytes);
    } catch (const apache::thrift::protocol::TProtocolException& e) {
        return e.getType();
    }
    return -1;
}

template <class T>
std::string Text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string ToHex(const Bytes& bytes);
// Accepts hex digits with any blanks and line breaks between byte pairs.
Bytes FromHex(const std::string& hex);

// Compares with ARVEX_TEST_DATA/<name>.hex; with ARVEX_UPDATE_GOLDEN=1 in the
// environment the file is (re)written from the bytes instead.
::testing::AssertionResult MatchesGolden(const std::string& name, const Bytes& bytes);

// Writes binary-protocol input by hand, for inputs the library would never write.
class Wire {
public:
    Wire& Field(uint8_t type, int16_t id);
    Wire& Bool(bool v);
    Wire& Byte(int8_t v);
    Wire& I16(int16_t v);
    Wire& I32(int32_t v);
    Wire& I64(int64_t v);
    Wire& Str(const std::string& s);
    Wire& ListHeader(uint8_t elementType, int32_t count);
    Wire& Raw(const Bytes& b);
    Wire& Stop();
    const Bytes& Get() const { return mBytes; }
    operator Bytes() const { return mBytes; }

private:
    Bytes mBytes;
};

// One top-level field of an encoded structure: its header and value bytes.
struct TopField {
    uint8_t type = 0;
    int16_t id = 0;
    Bytes bytes;  // header and value
};

// Splits an encoded structure into its top-level fields (the stop excluded).
std::vector<TopField> SplitFields(const Bytes& structure);
// Joins fields back into a structure and appends the stop.
Bytes JoinFields(const std::vector<TopField>& fields);
std::vector<int> FieldIds(const Bytes& structure);

} // namespace hmitest
