#pragma once
// Binary trace encodings of DCS radius and angle records: absolute (format 2),
// differential (format 3) and packed (format 4) nibble streams, and the escape
// layer that keeps the bytes clear of the link's framing characters.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "nutils/text/NWLanguage.h"

// ---- Encoder

// Writes one item of 1, 2 or 4 nibbles at `position`, adds the size to
// `nibbles` and returns the new write position. Stream order of the nibbles:
// 1 item: bits 3-0; 2: bits 7-4, 3-0; 4: bits 7-4, 3-0, 15-12, 11-8.
unsigned char* OMAPackNibs(std::uint16_t value, int size, unsigned char* position, int* nibbles);
// Packs `count` values in format '2', '3' or '4' into `output` (room for
// 4 bytes per value) and returns the packed length; 0 for another format.
int OMAPackData(const short* values, unsigned char* output, int count, char format);
// Packs and escapes the values into `destination` (room for 8 bytes per
// value) and returns the escaped length.
int OMAProcBinData(const short* values, char format, char* destination, int count);

// True for the eleven bytes the escape layer writes as ESC, byte | 0x80.
bool IsTraceEscapedByte(unsigned char byte);

// Texts of the codec (module "NDcs", class "NDcsBinaryTrace").
class NDcsBinaryTrace_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsBinaryTrace_Language();
    void DefineText() override;
};

// ---- Decoder

class NDcsBinaryTrace {
public:
    struct NUnpackResultStruct {
        std::uint16_t mValue = 0;
        const unsigned char* mPosition = nullptr;
    };
    using NUnpackFunction = NUnpackResultStruct (*)(const unsigned char*);

    NDcsBinaryTrace();
    virtual ~NDcsBinaryTrace() = default;
    NDcsBinaryTrace(const NDcsBinaryTrace&) = delete;
    NDcsBinaryTrace& operator=(const NDcsBinaryTrace&) = delete;

    // Format 2, 3 or 4 to escaped bytes; any other format raises
    // NUtils::NWException "Unable to convert trace data to appropriate format".
    std::vector<unsigned char> ConvertToBinaryData(const std::vector<short>& values, int format);
    std::vector<unsigned char> ConvertToBinaryTrace(const std::vector<short>& values);
    std::vector<unsigned char> ConvertToDifferentialTrace(const std::vector<short>& values);
    std::vector<unsigned char> ConvertToPackedBinaryTrace(const std::vector<short>& values);

    // The decoders read the unescaped bytes [data, data + size) and return the
    // bytes consumed. Data that ends before `count` values are read raises
    // NUtils::NWException "ERR_TRACE_DATA_TOO_SHORT" (module NDcs, class
    // NDcsBinaryTrace).
    // Format 4 (and format-2 words): `output` already holds `count` elements.
    int ExtractPackedBinaryData(std::vector<double>* output, const unsigned char* data, std::size_t size, int count);
    // Format 2 as plain words, so that 0x8000 reads as a value: `output`
    // already holds `count` elements.
    int ExtractAbsoluteBinaryData(std::vector<double>* output, const unsigned char* data, std::size_t size,
                                  int count);
    // Format 3: appends `count` values to `output`.
    int ExtractBinaryDifferential(std::vector<double>* output, const unsigned char* data, std::size_t size,
                                  int count);

    // One item of 1, 2 or 4 nibbles at the read position (a size the tables do
    // not hold yields 0 and still counts).
    std::uint16_t Unpack(int size);

    void ExtractValue(unsigned& mode, std::uint16_t& difference, std::uint16_t& previous, std::uint16_t& nibble,
                      int index);
    void ExtractValueWord(unsigned& mode, std::uint16_t& difference, std::uint16_t& previous, std::uint16_t& nibble,
                          int index);
    void ExtractValueByte(unsigned& mode, std::uint16_t& difference, std::uint16_t& previous, std::uint16_t& nibble,
                          int index);
    void ExtractValueNibble(unsigned& mode, std::uint16_t& difference, std::uint16_t& previous,
                            std::uint16_t& nibble, int index);

    static NUnpackResultStruct EvenUnpack1Nibble(const unsigned char* position);
    static NUnpackResultStruct EvenUnpack2Nibble(const unsigned char* position);
    static NUnpackResultStruct EvenUnpack4Nibble(const unsigned char* position);
    static NUnpackResultStruct OddUnpack1Nibble(const unsigned char* position);
    static NUnpackResultStruct OddUnpack2Nibble(const unsigned char* position);
    static NUnpackResultStruct OddUnpack4Nibble(const unsigned char* position);

    // Mode values of the packed decoder.
    static constexpr unsigned MODE_WORD = 16;
    static constexpr unsigned MODE_BYTE = 8;
    static constexpr unsigned MODE_NIBBLE = 4;

private:
    void GenerateMaps();
    void Start(std::vector<double>* output, const unsigned char* data, std::size_t size);
    std::vector<unsigned char> Convert(const std::vector<short>& values, char format, const char* name);
    [[noreturn]] void Fail(const char* key) const;

    const unsigned char* mPosition = nullptr;
    const unsigned char* mEnd = nullptr;
    int mNibbleCount = 0;
    std::vector<double>* mOutput = nullptr;
    std::map<int, NUnpackFunction> mEvenMap;
    std::map<int, NUnpackFunction> mOddMap;
};
