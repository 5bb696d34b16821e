/*
 * Lets the tests handle Thrift's binary format as plain bytes. Bytes turn into hex text and back,
 * which is also how they are compared with stored golden files. Wire builds input by hand, each
 * call appending to the same buffer and returning the object for chaining. SplitFields cuts a
 * written structure into its top-level fields, which a test can drop, swap or extend before
 * JoinFields makes a structure of them again.
 */
#include <gtest/gtest.h>

#include "WireSupport.h"

#include <cstdlib>
#include <fstream>
#include <iomanip>

namespace hmitest {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TType;
using apache::thrift::transport::TMemoryBuffer;

std::string ToHex(const Bytes& bytes) {
    std::ostringstream out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Starts a new line before bytes 32, 64 and so on; nothing precedes the first byte.
        if (i) out << ((i % 32) ? " " : "\n");
        // The width holds for one output only, so it is set each time. Without the cast a byte
        // would print as a character.
        out << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << int(bytes[i]);
    }
    return out.str();
}

// Skips everything that is not a hex digit, so spaced lines and one unbroken word both read.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    std::string digits;
    for (char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    if (digits.size() % 2) throw std::invalid_argument("odd number of hex digits");
    for (size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const Bytes& bytes) {
    const std::string path = std::string(ARVEX_TEST_DATA) + "/" + name + ".hex";
    // With the value 1 the golden file is written from the actual bytes and nothing is compared.
    const char* update = std::getenv("ARVEX_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(path) << ToHex(bytes) << "\n";
        return ::testing::AssertionSuccess() << "written " << path;
    }
    std::ifstream in(path);
    if (!in) return ::testing::AssertionFailure() << "missing golden file " << path;
    std::stringstream text;
    text << in.rdbuf();
    const Bytes expected = FromHex(text.str());
    if (expected == bytes) return ::testing::AssertionSuccess();
    // If one side is the beginning of the other, this ends at the shorter length: 5 bytes against
    // 8 give offset 5.
    size_t at = 0;
    while (at < expected.size() && at < bytes.size() && expected[at] == bytes[at]) ++at;
    return ::testing::AssertionFailure()
           << name << ": " << bytes.size() << " bytes, golden " << expected.size()
           << ", first difference at offset " << at << "\nactual:\n" << ToHex(bytes);
}

Wire& Wire::Field(uint8_t type, int16_t id) {
    mBytes.push_back(type);
    return I16(id);
}
Wire& Wire::Bool(bool v) { return Byte(v ? 1 : 0); }
Wire& Wire::Byte(int8_t v) {
    mBytes.push_back(static_cast<uint8_t>(v));
    return *this;
}
Wire& Wire::I16(int16_t v) {
    // Going through the unsigned type keeps the bit pattern of negative values, high byte first:
    // -3 becomes FF FD.
    const auto u = static_cast<uint16_t>(v);
    mBytes.push_back(uint8_t(u >> 8));
    mBytes.push_back(uint8_t(u));
    return *this;
}
Wire& Wire::I32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8) mBytes.push_back(uint8_t(u >> s));
    return *this;
}
Wire& Wire::I64(int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    for (int s = 56; s >= 0; s -= 8) mBytes.push_back(uint8_t(u >> s));
    return *this;
}
Wire& Wire::Str(const std::string& s) {
    // The length counts bytes, not characters: ü counts as 2.
    I32(static_cast<int32_t>(s.size()));
    mBytes.insert(mBytes.end(), s.begin(), s.end());
    return *this;
}
// Writes the header only; the caller appends exactly count elements.
Wire& Wire::ListHeader(uint8_t elementType, int32_t count) {
    mBytes.push_back(elementType);
    return I32(count);
}
Wire& Wire::Raw(const Bytes& b) {
    mBytes.insert(mBytes.end(), b.begin(), b.end());
    return *this;
}
Wire& Wire::Stop() {
    mBytes.push_back(0);
    return *this;
}

std::vector<TopField> SplitFields(const Bytes& structure) {
    // The constructor takes a non-const pointer, but COPY gives the buffer its own bytes.
    auto buffer = std::make_shared<TMemoryBuffer>(const_cast<uint8_t*>(structure.data()),
                                                  static_cast<uint32_t>(structure.size()),
                                                  TMemoryBuffer::COPY);
    TBinaryProtocol protocol(buffer);
    std::vector<TopField> fields;
    std::string name;
    protocol.readStructBegin(name);
    for (;;) {
        // Positions come from what is still unread: with 9 bytes in total and 1 left after a
        // field, that field ends at 8.
        const size_t start = structure.size() - buffer->available_read();
        TType type;
        int16_t id;
        protocol.readFieldBegin(name, type, id);
        if (type == apache::thrift::protocol::T_STOP) break;
        // Reads past the whole value, nested structures and lists included.
        apache::thrift::protocol::skip(protocol, type);
        protocol.readFieldEnd();
        const size_t end = structure.size() - buffer->available_read();
        fields.push_back({static_cast<uint8_t>(type), id,
                          Bytes(structure.begin() + long(start), structure.begin() + long(end))});
    }
    return fields;
}

Bytes JoinFields(const std::vector<TopField>& fields) {
    Bytes out;
    for (const auto& f : fields) out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    // SplitFields leaves out the stop byte, so it is added back here.
    out.push_back(0);
    return out;
}

// Ids in the order written, not sorted.
std::vector<int> FieldIds(const Bytes& structure) {
    std::vector<int> ids;
    for (const auto& f : SplitFields(structure)) ids.push_back(f.id);
    return ids;
}

} // namespace hmitest
