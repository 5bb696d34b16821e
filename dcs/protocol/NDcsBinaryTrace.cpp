/*
 * Turns arrays of 16-bit trace points into compact nibble streams and back. On the way out, the
 * Convert methods reach OMAProcBinData, which packs through OMAPackData and OMAPackNibs and then
 * escapes control bytes. On the way back, a decoder first calls Start and then draws items with
 * Unpack, which advances the read position and nibble count held in the object. Decoding undoes
 * only the packing, so escapes must be removed beforehand. Both directions rely on the same codes
 * and the same arithmetic modulo 65536, so a change to one needs its counterpart in the other.
 * Since the read state lives in members, one object can run only one decode at a time.
 */
#include "dcs/protocol/NDcsBinaryTrace.h"

#include <array>

#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"

namespace {

const NLogSource& TraceLogSource()
{
    // Built on first use and kept until the program ends, so the address handed to NLog::Log stays
    // valid.
    static const NLogSource source("NDcsBinaryTrace");
    return source;
}

// Wraps a difference into 16 bits, so a jump across the whole range still fits: from 32767 to
// -32768 the difference is -65535, which becomes 1. The decoder's additions wrap the same way and
// land on the right point.
std::int16_t Signed16(int value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// Widens a 4-bit two's complement number so that it can be added modulo 65536: 0x9 becomes 0xFFF9,
// which acts as -7.
std::uint16_t SignExtend4(unsigned nibble)
{
    nibble &= 0x0F;
    return static_cast<std::uint16_t>((nibble & 0x08) ? (nibble | 0xFFF0) : nibble);
}

std::uint16_t SignExtend8(unsigned byte)
{
    byte &= 0xFF;
    return static_cast<std::uint16_t>((byte & 0x80) ? (byte | 0xFF00) : byte);
}

constexpr unsigned char kEscape = 0x1B;

} // namespace

// ---- Encoder

unsigned char* OMAPackNibs(std::uint16_t value, int size, unsigned char* position, int* nibbles)
{
    std::array<unsigned, 4> stream{};
    int length = 0;
    switch (size) {
    case 1:
        stream = {value & 0x0Fu, 0, 0, 0};
        length = 1;
        break;
    case 2:
        stream = {(value >> 4) & 0x0Fu, value & 0x0Fu, 0, 0};
        length = 2;
        break;
    case 4:
        stream = {(value >> 4) & 0x0Fu, value & 0x0Fu, (value >> 12) & 0x0Fu, (value >> 8) & 0x0Fu};
        length = 4;
        break;
    default:
        return position;
    }
    for (int k = 0; k < length; ++k) {
        // An even count means a fresh byte: the nibble goes into the high half and the plain
        // assignment clears the low half. The output therefore needs no zeroing, and a last
        // unpaired nibble is padded with 0. The position moves on only once the low half is
        // filled.
        if (*nibbles % 2 == 0) {
            *position = static_cast<unsigned char>(stream[static_cast<std::size_t>(k)] << 4);
        } else {
            *position = static_cast<unsigned char>(*position | stream[static_cast<std::size_t>(k)]);
            ++position;
        }
        ++*nibbles;
    }
    return position;
}

// The three lambdas share `out` and `nibbles`, so items follow each other without alignment and a
// word may start in the middle of a byte. The format is a character: the number 2 instead of '2'
// ends in the default case and gives 0.
int OMAPackData(const short* values, unsigned char* output, int count, char format)
{
    int nibbles = 0;
    unsigned char* out = output;
    auto word = [&](int v) { out = OMAPackNibs(static_cast<std::uint16_t>(v & 0xFFFF), 4, out, &nibbles); };
    auto byte = [&](int v) { out = OMAPackNibs(static_cast<std::uint16_t>(v & 0xFF), 2, out, &nibbles); };
    auto nibble = [&](int v) { out = OMAPackNibs(static_cast<std::uint16_t>(v & 0x0F), 1, out, &nibbles); };

    switch (format) {
    case '2':
        for (int i = 0; i < count; ++i) {
            word(values[i]);
        }
        break;
    case '3':
        for (int i = 0; i < count; ++i) {
            if (i == 0) {
                word(values[0]);
                continue;
            }
            const std::int16_t d = Signed16(values[i] - values[i - 1]);
            // -128 is left out because its byte, 0x80, announces a full word. For example 1000,
            // 1005, 2000 packs to E8 03, 05, 80 D0 07: the step of 5 fits a byte, the step of 995
            // does not.
            if (d >= -127 && d <= 127) {
                byte(d);
            } else {
                byte(0x80);
                word(values[i]);
            }
        }
        break;
    // Moves between words, first differences (bytes) and second differences (nibbles) as the curve
    // gets smoother. For example 100, 102, 104, 107 gives word 100; word 0x8000 and byte 2; byte
    // 0x80 and nibble 0; nibble 1. That is 14 nibbles, or 7 bytes.
    case '4': {
        enum { WORD, BYTE, NIBBLE } mode = WORD;
        std::int16_t previous = 0;
        for (int i = 0; i < count; ++i) {
            // The first point counts as a step from 0, which matches Before() returning 0 for
            // index 0 in the decoder.
            const std::int16_t d = (i == 0) ? values[0] : Signed16(values[i] - values[i - 1]);
            const std::int16_t dd = Signed16(d - previous);
            // The lower bound is -126 because the bytes 0x80 (-128) and 0x81 (-127) are mode
            // codes. In the same way the nibble range stops at -7, since nibble 8 (-8) is the code
            // for leaving nibble mode.
            const bool byteRange = d >= -126 && d <= 127;
            const bool nibbleRange = dd >= -7 && dd <= 7;
            switch (mode) {
            case WORD:
                // The first point must go out as a word, however small, because the decoder starts
                // in word mode with nothing to add a difference to.
                if (i > 0 && byteRange) {
                    word(0x8000);
                    byte(d);
                    mode = BYTE;
                } else {
                    word(values[i]);
                }
                break;
            case BYTE:
                if (!byteRange) {
                    byte(0x81);
                    word(values[i]);
                    mode = WORD;
                } else if (nibbleRange) {
                    byte(0x80);
                    nibble(dd);
                    mode = NIBBLE;
                } else {
                    byte(d);
                }
                break;
            case NIBBLE:
                if (nibbleRange) {
                    nibble(dd);
                } else {
                    // Nibble mode can only step back to byte mode, so reaching word mode takes two
                    // codes, 8 and then 0x81. With the word itself this is the costliest point: 7
                    // nibbles, or 3.5 bytes.
                    nibble(8);
                    if (!byteRange) {
                        byte(0x81);
                        word(values[i]);
                        mode = WORD;
                    } else {
                        byte(d);
                        mode = BYTE;
                    }
                }
                break;
            }
            previous = d;
        }
        break;
    }
    default:
        return 0;
    }
    // Rounds up so that a half-filled last byte is counted.
    return (nibbles + 1) / 2;
}

// The listed bytes all have bit 7 clear, so setting it loses nothing and the result is never
// itself in the list. ESC (0x1B) is included, so a 0x1B in the escaped output can only be a
// prefix.
bool IsTraceEscapedByte(unsigned char byte)
{
    switch (byte) {
    case 0x06: case 0x0A: case 0x0D: case 0x11: case 0x13: case 0x15:
    case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E:
        return true;
    default:
        return false;
    }
}

int OMAProcBinData(const short* values, char format, char* destination, int count)
{
    if (count <= 0) {
        return 0;
    }
    // The values are copied before anything is written, so `destination` may overlap `values`.
    const std::vector<short> copy(values, values + count);
    // Four bytes per point cover the 3.5-byte worst case of format '4'.
    std::vector<unsigned char> packed(static_cast<std::size_t>(count) * 4 + 2, 0);
    const int length = OMAPackData(copy.data(), packed.data(), count, format);
    NLog::Log(&TraceLogSource(), NLog::LOG_DCS, NLog::LEVEL_DBG,
              "nbr_bytes_packed from omapackdata = %d now add escape where needed", length);
    int escaped = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char b = packed[static_cast<std::size_t>(i)];
        // For example 0x0D goes out as 0x1B 0x8D, while 0x41 passes unchanged. Escaping can double
        // the length, so the caller's buffer must allow for two bytes per packed byte.
        if (IsTraceEscapedByte(b)) {
            destination[escaped++] = static_cast<char>(kEscape);
            destination[escaped++] = static_cast<char>(b | 0x80);
        } else {
            destination[escaped++] = static_cast<char>(b);
        }
    }
    return escaped;
}

// ---- Texts

NDcsBinaryTrace_Language::NDcsBinaryTrace_Language() : NUtils::NWLanguageDefinition("NDcs", "NDcsBinaryTrace")
{
    LoadText();
}

void NDcsBinaryTrace_Language::DefineText()
{
    // Unpack passes this same key to Fail, so the two must be changed together.
    SetText("ERR_TRACE_DATA_TOO_SHORT", "The binary trace data ends before all points of the trace are read.");
}

// ---- Decoder

NDcsBinaryTrace::NDcsBinaryTrace()
{
    GenerateMaps();
}

// Keys are item sizes in nibbles. The even functions apply when the next nibble is the high half
// of a byte, the odd ones when that half has already been read.
void NDcsBinaryTrace::GenerateMaps()
{
    mEvenMap = {{1, &EvenUnpack1Nibble}, {2, &EvenUnpack2Nibble}, {4, &EvenUnpack4Nibble}};
    mOddMap = {{1, &OddUnpack1Nibble}, {2, &OddUnpack2Nibble}, {4, &OddUnpack4Nibble}};
}

void NDcsBinaryTrace::Fail(const char* key) const
{
    const NDcsBinaryTrace_Language texts;
    const NUtils::NWLanguage language(texts.GetClassID());
    throw NUtils::NWException(&language, key);
}

std::vector<unsigned char> NDcsBinaryTrace::Convert(const std::vector<short>& values, char format, const char* name)
{
    const int count = static_cast<int>(values.size());
    NLog::Log(&TraceLogSource(), NLog::LOG_DCS, NLog::LEVEL_DBG,
              "Convert Trace Data from Integers to %s binary for %d", name, count);
    // Eight characters per point hold four packed bytes that all need escaping; the unused tail is
    // cut off on return.
    std::vector<char> escaped(values.size() * 8 + 4, 0);
    const int length = OMAProcBinData(values.data(), format, escaped.data(), count);
    NLog::Log(&TraceLogSource(), NLog::LOG_DCS, NLog::LEVEL_DBG,
              "Converted trace data into binary data of length = %d", length);
    return std::vector<unsigned char>(escaped.begin(), escaped.begin() + length);
}

std::vector<unsigned char> NDcsBinaryTrace::ConvertToBinaryData(const std::vector<short>& values, int format)
{
    switch (format) {
    case 2:
        return ConvertToBinaryTrace(values);
    case 3:
        return ConvertToDifferentialTrace(values);
    case 4:
        return ConvertToPackedBinaryTrace(values);
    default:
        throw NUtils::NWException(std::string("Unable to convert trace data to appropriate format"));
    }
}

std::vector<unsigned char> NDcsBinaryTrace::ConvertToBinaryTrace(const std::vector<short>& values)
{
    return Convert(values, '2', "abs");
}

std::vector<unsigned char> NDcsBinaryTrace::ConvertToDifferentialTrace(const std::vector<short>& values)
{
    return Convert(values, '3', "differential");
}

std::vector<unsigned char> NDcsBinaryTrace::ConvertToPackedBinaryTrace(const std::vector<short>& values)
{
    return Convert(values, '4', "packed");
}

NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::EvenUnpack1Nibble(const unsigned char* p)
{
    // The position stays put because the low half of this byte is still unread; OddUnpack1Nibble
    // takes it and moves on.
    return {SignExtend4(p[0] >> 4), p};
}

NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::EvenUnpack2Nibble(const unsigned char* p)
{
    return {SignExtend8(p[0]), p + 1};
}

NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::EvenUnpack4Nibble(const unsigned char* p)
{
    return {static_cast<std::uint16_t>(p[0] + 256 * p[1]), p + 2};
}

NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::OddUnpack1Nibble(const unsigned char* p)
{
    return {SignExtend4(p[0] & 0x0F), p + 1};
}

NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::OddUnpack2Nibble(const unsigned char* p)
{
    return {SignExtend8(((p[0] & 0x0Fu) << 4) | (p[1] >> 4)), p + 1};
}

// Reads a word that straddles three bytes but advances by two, leaving the low half of the third
// for the next item. For example the nibbles 3, 4, 1, 2 give low 0x34 and high 0x12, so 0x1234.
NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::OddUnpack4Nibble(const unsigned char* p)
{
    const unsigned low = ((p[0] & 0x0Fu) << 4) | (p[1] >> 4);
    const unsigned high = ((p[1] & 0x0Fu) << 4) | (p[2] >> 4);
    return {static_cast<std::uint16_t>(low + 256 * high), p + 2};
}

// Picks the reader by the parity of the nibble count, which must therefore stay in step with
// mPosition. The parity is taken before the size is added.
std::uint16_t NDcsBinaryTrace::Unpack(int size)
{
    const bool odd = mNibbleCount % 2 != 0;
    const auto& table = odd ? mOddMap : mEvenMap;
    const auto found = table.find(size);
    mNibbleCount += size;
    if (found == table.end()) {
        return 0;
    }
    // Bytes the item touches from the read position.
    const std::ptrdiff_t needed = (size == 4) ? (odd ? 3 : 2) : (size == 2 && odd) ? 2 : 1;
    // Checked before the reader runs, because the readers do no bounds checks of their own. A null
    // position, as before any Start, fails here too.
    if (mPosition == nullptr || mEnd - mPosition < needed) {
        Fail("ERR_TRACE_DATA_TOO_SHORT");
    }
    const NUnpackResultStruct result = found->second(mPosition);
    mPosition = result.mPosition;
    return result.mValue;
}

// Keeps plain pointers to both the output and the data, so they must stay alive and must not move
// while the decode runs. Resetting the count with the position restores the even parity Unpack
// expects.
void NDcsBinaryTrace::Start(std::vector<double>* output, const unsigned char* data, std::size_t size)
{
    mOutput = output;
    mPosition = data;
    mEnd = data + size;
    mNibbleCount = 0;
}

void NDcsBinaryTrace::ExtractValue(unsigned& mode, std::uint16_t& difference, std::uint16_t& previous,
                                   std::uint16_t& nibble, int index)
{
    // A step that reads a mode code switches the mode and runs again for the
    // same point; a step that yields the value leaves the mode as it is.
    while (true) {
        // One point may take three passes: nibble 8 selects byte mode, byte 0x81 selects word
        // mode, then the word gives the value. Every pass consumes input, so a stream of nothing
        // but codes ends in the exception from Unpack rather than looping forever.
        const unsigned before = mode;
        switch (mode) {
        case MODE_WORD:
            ExtractValueWord(mode, difference, previous, nibble, index);
            break;
        case MODE_BYTE:
            ExtractValueByte(mode, difference, previous, nibble, index);
            break;
        case MODE_NIBBLE:
            ExtractValueNibble(mode, difference, previous, nibble, index);
            break;
        default:
            return;
        }
        if (mode == before) {
            return;
        }
    }
}

namespace {

// The point before `index`, 0 before the first point.
std::uint16_t Before(const std::vector<double>& output, int index)
{
    return index > 0 ? static_cast<std::uint16_t>(output[static_cast<std::size_t>(index - 1)]) : 0;
}

} // namespace

void NDcsBinaryTrace::ExtractValueWord(unsigned& mode, std::uint16_t&, std::uint16_t& previous, std::uint16_t&,
                                       int index)
{
    const std::uint16_t w = Unpack(4);
    if (w == 0x8000) {
        mode = MODE_BYTE;
        return;
    }
    (*mOutput)[static_cast<std::size_t>(index)] = w;
    // Keeps the step to this point as the first difference, the base a nibble item adds to.
    previous = static_cast<std::uint16_t>(w - Before(*mOutput, index));
}

void NDcsBinaryTrace::ExtractValueByte(unsigned& mode, std::uint16_t& difference, std::uint16_t& previous,
                                       std::uint16_t&, int index)
{
    const std::uint16_t b = Unpack(2);
    // Unpack has sign-extended the byte, so the code 0x80 arrives as 0xFF80; without the mask it
    // would not match.
    if ((b & 0xFF) == 0x80) {
        mode = MODE_NIBBLE;
        return;
    }
    if ((b & 0xFF) == 0x81) {
        mode = MODE_WORD;
        return;
    }
    difference = b;
    (*mOutput)[static_cast<std::size_t>(index)] = static_cast<std::uint16_t>(Before(*mOutput, index) + b);
    previous = b;
}

void NDcsBinaryTrace::ExtractValueNibble(unsigned& mode, std::uint16_t& difference, std::uint16_t& previous,
                                         std::uint16_t& nibble, int index)
{
    const std::uint16_t k = Unpack(1);
    if ((k & 0x0F) == 0x08) {
        mode = MODE_BYTE;
        return;
    }
    nibble = k;
    // A nibble is a change of the step, not of the value. With the last point 104, the last step 2
    // and nibble 1, the step becomes 3 and the new point 107.
    difference = static_cast<std::uint16_t>(previous + k);
    (*mOutput)[static_cast<std::size_t>(index)] = static_cast<std::uint16_t>(Before(*mOutput, index) + difference);
    previous = difference;
}

int NDcsBinaryTrace::ExtractPackedBinaryData(std::vector<double>* output, const unsigned char* data,
                                             std::size_t size, int count)
{
    Start(output, data, size);
    // Grows a short vector, since the points are written by index. A longer one keeps its elements
    // past `count`.
    if (count > 0 && output->size() < static_cast<std::size_t>(count)) {
        output->resize(static_cast<std::size_t>(count), 0.0);
    }
    unsigned mode = MODE_WORD;
    std::uint16_t difference = 0;
    std::uint16_t previous = 0;
    std::uint16_t nibble = 0;
    for (int i = 0; i < count; ++i) {
        ExtractValue(mode, difference, previous, nibble, i);
    }
    return (mNibbleCount + 1) / 2;
}

// Stores words without a sign, so an encoded -1 reads as 65535. No word is treated as a mode code
// here.
int NDcsBinaryTrace::ExtractAbsoluteBinaryData(std::vector<double>* output, const unsigned char* data,
                                               std::size_t size, int count)
{
    Start(output, data, size);
    if (count > 0 && output->size() < static_cast<std::size_t>(count)) {
        output->resize(static_cast<std::size_t>(count), 0.0);
    }
    for (int i = 0; i < count; ++i) {
        (*output)[static_cast<std::size_t>(i)] = Unpack(4);
    }
    return (mNibbleCount + 1) / 2;
}

// Tracks the running value in `last` rather than reading it back from `output`, so elements
// already in the vector do not affect the result. If the data runs out, the points appended so far
// remain.
int NDcsBinaryTrace::ExtractBinaryDifferential(std::vector<double>* output, const unsigned char* data,
                                               std::size_t size, int count)
{
    Start(output, data, size);
    double last = 0.0;
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            last = Unpack(4);
        } else {
            const std::uint16_t b = Unpack(2);
            // The byte 0x80 means that a full word follows and replaces the running value. Any
            // other byte is a signed step: from 10, the byte 0xFB (-5) gives 5.
            if ((b & 0xFF) == 0x80) {
                last = Unpack(4);
            } else {
                // Taken modulo 65536 as the encoder took the difference.
                last = static_cast<std::uint16_t>(static_cast<std::uint16_t>(last) + b);
            }
        }
        output->push_back(last);
    }
    return (mNibbleCount + 1) / 2;
}
