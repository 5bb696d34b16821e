#pragma once
// The bodies of the HMI messages: one Thrift structure in the binary protocol,
// without a message envelope.
//
// A received body comes from outside (the broker, whoever publishes on it),
// so it is read under limits: its size, the size of every string and list it
// declares and its nesting are checked before anything is allocated for
// them, and field and element types are checked before they are used. A body
// that breaks a limit or is not well formed fails with Thrift's own
// exceptions (TProtocolException, TTransportException); nothing else of the
// process is touched.

#include <cstdint>
#include <string>

namespace apache::thrift {
class TBase;
}

namespace Quintrel::Services::Connector {

// What one received body may hold. Sized from the largest page the edger
// builds, a data-tree page of 300 entries (1.8 MB; lists of 300 entries,
// strings under 100 bytes, ten levels of nesting) and from the pictures the
// pages carry as Base64 text (a few hundred kilobytes each), with a margin of
// at least four on every measure (checked by the codec tests).
struct ThriftLimits {
    int32_t maxMessageBytes = 16 * 1024 * 1024;
    int32_t maxStringBytes = 8 * 1024 * 1024;
    int32_t maxContainerEntries = 10000;
    int32_t maxDepth = 64;
};

namespace detail {

std::string EncodeThrift(const apache::thrift::TBase& structure);

// Reads the whole body into the structure (fields the body lacks keep their
// values). Throws as told above.
void DecodeThriftInto(apache::thrift::TBase& structure, const std::string& bytes,
                      const ThriftLimits& limits = ThriftLimits());

template <class T>
T DecodeThrift(const std::string& bytes, const ThriftLimits& limits = ThriftLimits())
{
    T value;
    DecodeThriftInto(value, bytes, limits);
    return value;
}

} // namespace detail

} // namespace Quintrel::Services::Connector
