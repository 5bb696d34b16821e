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

#include "hmi/idl/HmiFresh.h"
#include "hmi/idl/HmiProtocols.h"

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

// Reads the whole body into a structure that may still hold an earlier
// message, with the result DecodeThrift<T> gives: nothing of the earlier
// message is left, but its storage is used again (strings keep their room,
// list elements and held structures are read in place). A receiver of a
// stream of messages keeps one structure for them. Throws as
// DecodeThriftInto; after a throw the structure holds a mixture and is only
// good for the next decoding.
template <class T>
void DecodeThriftReusing(T& structure, const std::string& bytes, const ThriftLimits& limits = ThriftLimits());

// The body under the limits, handed to read on the codec's read protocol.
void ReadThriftBody(const std::string& bytes, const ThriftLimits& limits, void (*read)(HmiReadProtocol&, void*),
                    void* context);

template <class T>
void DecodeThriftReusing(T& structure, const std::string& bytes, const ThriftLimits& limits)
{
    ReadThriftBody(
        bytes, limits,
        [](HmiReadProtocol& protocol, void* context) {
            static_cast<T*>(context)->readFresh(&protocol, HmiFresh<T>());
        },
        &structure);
}

} // namespace detail

} // namespace Quintrel::Services::Connector
