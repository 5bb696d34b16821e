// libFuzzer target: arbitrary bytes into packet receiving, record parsing,
// the binary trace decoders and trace-block reading.
// Only the DCS layer's keyed exceptions may leave these calls; anything else
// (a crash, a sanitizer report, another exception) is a finding.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/NDcsBinaryTrace.h"
#include "dcs/protocol/records/NDcsRecordChiral.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "job/outline/NShape.h"
#include "nutils/file/NIoStream.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"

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

// Reads every trace block of the packet into outlines. Large announced
// traces included: reading is bounded by the data a block holds, so they
// cost no more than small ones. A label the packet does not hold reads
// nothing, so no outlines are built for it.
void ReadTraces(NDcsPacket& packet)
{
    for (const char* label : {"TRCFMT", "SHLFFMT", "_SHLFFMT"}) {
        if (!packet.isRecordPresent(label)) {
            continue;
        }
        NJob::NShape right("", nullptr);
        NJob::NShape left("", nullptr);
        NDcsRecordTRCFMT record(label);
        try {
            record.Parse(&packet, &right, &left, nullptr, nullptr);
        } catch (const NUtils::NWException&) {
        } catch (const std::out_of_range&) {
            // An unknown trace format.
        }
    }
}

// The three binary decoders on the bytes as record data.
void DecodeTraces(const std::string& bytes)
{
    const std::vector<unsigned char> data = NDcsRecordRA::RemoveEscapeCharacters(bytes);
    const int count = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) * 4;
    for (int format = 2; format <= 4; ++format) {
        NDcsBinaryTrace codec;
        std::vector<double> out;
        try {
            if (format == 3) {
                codec.ExtractBinaryDifferential(&out, data.data(), data.size(), count);
            } else {
                out.assign(static_cast<std::size_t>(count), 0.0);
                if (format == 2) {
                    codec.ExtractAbsoluteBinaryData(&out, data.data(), data.size(), count);
                } else {
                    codec.ExtractPackedBinaryData(&out, data.data(), data.size(), count);
                }
            }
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
        ReadTraces(packet);
        NDcsPacket copy(packet);
        copy.Merge(packet);
        copy.FilterForNonEdgerLabels();
    }

    // Binary trace data, bare and inside a valid trace block.
    DecodeTraces(bytes);
    if (bytes.size() >= 2) {
        const std::string format = std::to_string(static_cast<unsigned char>(bytes[0]) % 4 + 1);
        const std::string points = std::to_string(static_cast<unsigned char>(bytes[1]) % 64);
        const std::string payload = bytes.substr(2);
        try {
            NDcsPacket block("TRCFMT=" + format + ";" + points + ";U;R;F\r\nR=" + payload + "\r\nA=" + payload +
                             "\r\n");
            ReadTraces(block);
        } catch (const NUtils::NWException&) {
        }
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
        ReadTraces(text);
    } catch (const NUtils::NWException&) {
    }
    return 0;
}
