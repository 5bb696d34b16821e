// libFuzzer target: arbitrary bytes into packet receiving and record parsing.
// Only the DCS layer's keyed exceptions may leave these calls; anything else
// (a crash, a sanitizer report, another exception) is a finding.

#include "dcs/NDcsPacket.h"
#include "dcs/NDcsRecordChiral.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "nutils/NIoStream.h"
#include "nutils/NLog.h"
#include "nutils/NWException.h"

namespace {

void Exercise(const NDcsRecord& record)
{
    (void)record.ToString();
    for (unsigned i = 0; i < record.GetNumberOfValue() && i < 64; ++i) {
        const NDcsFieldValue* value = record.GetValue(i);
        (void)value->IsChar();
        (void)value->GetChar();
        try {
            (void)value->GetInt();
        } catch (const NUtils::NWException&) {
        }
        try {
            (void)value->GetFloat();
        } catch (const NUtils::NWException&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Log records would pile up in memory between runs: drop them all.
    NLog::mMinLogLevel = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The host link: packets received from a byte stream, one after the other.
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(bytes);
    for (int i = 0; i < 16 && !stream->IsEmpty(); ++i) {
        NDcsPacket packet;
        try {
            packet.RecvPacket(stream);
        } catch (const NUtils::NWException&) {
            break;
        }
        (void)packet.IsValid();
        (void)packet.toBinary(true);
        for (const auto& record : packet.GetRecords()) {
            Exercise(*record);
        }
        NDcsPacket copy(packet);
        copy.Merge(packet);
        copy.FilterForNonEdgerLabels();
    }

    // Record lines and typed records made from the same bytes.
    try {
        const NDcsRecord record(bytes);
        Exercise(record);
        const NDcsRecordChiral chiral(NDcsFieldValue::FIELD_INTEGER, true, bytes);
        (void)chiral.IsEmpty(NDcsFieldValue::BOTH_EYES);
        (void)chiral.GetIntValue(NDcsFieldValue::LEFT_EYE);
    } catch (const NUtils::NWException&) {
    }
    try {
        NDcsPacket text(bytes);
        (void)text.IsValid(true);
    } catch (const NUtils::NWException&) {
    }
    return 0;
}
