#pragma once
// Trace blocks of a DCS packet: a format record (TRCFMT, SHLFFMT, _SHLFFMT)
// followed by its radius records and, for an unevenly spaced outline, its
// angle records, in text form or in one of the binary forms.

#include "dcs/protocol/records/NDcsRecordChiral.h"

#include <string>
#include <vector>

#include "nutils/text/NWLanguage.h"

class NDcsPacket;

namespace NJob {
class NShape;
}

namespace NUtils {
class NBoolParam;
}

// One radius or angle record of a trace block.
class NDcsRecordRA : public NDcsRecordNonChiral {
public:
    // Decodes one record line.
    explicit NDcsRecordRA(const std::string& text);
    // Text form: the count integers in order.
    NDcsRecordRA(const std::string& label, unsigned count, const int* values);
    // Text form: points first .. first + count - 1 of the outline, radii in
    // hundredths of a millimetre under a radius label, angles in hundredths of
    // a degree under an angle label; no values under any other label.
    NDcsRecordRA(const std::string& label, unsigned count, unsigned first, const NJob::NShape* outline);
    // Binary form (format 2, 3 or 4) of all points as the record's single
    // value; another format raises NUtils::NWException "Unable to convert
    // trace data to appropriate format".
    NDcsRecordRA(const std::string& label, const NJob::NShape* outline, int format);

    // A binary record renders its data byte for byte.
    std::string ToString() const override;

    static std::vector<unsigned char> ConvertStringToVector(const std::string& text);
    static std::string ConvertVectorToString(const std::vector<unsigned char>& bytes);
    // The data without its escape layer: ESC x gives x & 0x7F; an unescaped
    // CR or LF ends the data.
    static std::vector<unsigned char> RemoveEscapeCharacters(const std::string& data);

    static bool IsRadiusLabel(const std::string& label);
    static bool IsAngleLabel(const std::string& label);
    // Radius or angle in hundredths, rounded half up.
    static int ToHundredths(double value);

private:
    bool mBinary = false;
};

class NDcsRecordTRCFMT : public NDcsRecordNonChiral {
public:
    enum NTraceFormat : unsigned {
        TRACE_FORMAT_TEXT = 1,
        TRACE_FORMAT_ABSOLUTE = 2,
        TRACE_FORMAT_DIFFERENTIAL = 3,
        TRACE_FORMAT_PACKED = 4,
    };

    // Largest point count a format record may announce.
    static constexpr int mMaxTracePoints = 10000;

    // An empty format record, for reading.
    explicit NDcsRecordTRCFMT(const std::string& label);
    // A complete format record: format;points;spacing;side;fifth.
    NDcsRecordTRCFMT(const std::string& label, NTraceFormat format, const std::string& side,
                     const std::string& fifth, unsigned points, const std::string& spacing);

    // Radius and angle labels of this record's label; unchanged for others.
    void GetRadiusAndAngleLabels(std::string* radius, std::string* angle) const;

    // Reads the blocks of this record's label into the outlines
    // (NJob::NShape*), sets the given read flags of outlines that have points
    // and mirrors a read side into an empty other side. Of several blocks for
    // one side only the last one is read. All values are read and checked
    // first: a block that fails (too many values, an announced point count
    // out of range or beyond the radii the block holds, binary data that
    // ends early) leaves both outlines as they were.
    void Parse(NDcsPacket* packet, void* right, void* left, NUtils::NBoolParam* rightRead,
               NUtils::NBoolParam* leftRead);
    // Writes the outlines (const NJob::NShape*) as blocks; the left one only
    // when it is another object.
    void Parse(NDcsPacket* packet, const void* right, const void* left, NTraceFormat format);
    void FormatShapeData(NDcsPacket* packet, const NJob::NShape* outline, const char* side, NTraceFormat format);

    // The outline the current format record's side selects ("R" and "B" the
    // right one, "L" the left one), noting the side read; none for a record
    // of fewer than four fields or another side. The blocks' values are read
    // by Parse above, all of them checked before any outline changes.
    NJob::NShape* ParseTrcfmt();

    bool IsRightRead() const { return mRightRead; }
    bool IsLeftRead() const { return mLeftRead; }
    char GetSide() const { return mSide; }

private:
    struct NTraceBlock;
    struct NTraceValues;
    NTraceValues ReadBlock(const NTraceBlock& block, NJob::NShape* outline) const;
    static void WriteBlock(const NTraceValues& values, bool checkRadii);

    NJob::NShape* mRight = nullptr;
    NJob::NShape* mLeft = nullptr;
    bool mRightRead = false;
    bool mLeftRead = false;
    char mSide = 'N';
    NDcsRecord* mCurrent = nullptr;
};

// Texts of the trace records (module "NDcs", class "NDcsRecordTRCFMT").
class NDcsRecordTRCFMT_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsRecordTRCFMT_Language();
    void DefineText() override;
};
