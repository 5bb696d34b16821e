#pragma once
// The edger's knowledge of the DCS labels: which record kind each known label
// is, the field type of each plain kind, and the DEF label lists of the edger,
// a blocker and a tracer.

#include "dcs/protocol/NDcsFieldValue.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class NDcsInterpreter;
class NDcsPacket;
class NDcsRecord;

namespace NJob {
class NTray;
}

namespace NUtils {
class NBoolParam;
class NParam;
class NStringParam;
} // namespace NUtils

class NDcsParser {
public:
    // Record kinds. 0 to 9 are plain kinds read and written by the generic
    // typed records; 10 to 20 name a dedicated record class.
    enum NDcsRecordKind : unsigned {
        KIND_SINGLE_INTEGER = 0,
        KIND_CHIRAL_INTEGER = 1,
        KIND_SINGLE_DECIMAL = 2,
        KIND_CHIRAL_DECIMAL = 3,
        KIND_CHIRAL_DECIMAL_OPTIONAL = 4,
        KIND_CHIRAL_DECIMAL_2 = 5,
        KIND_CHIRAL_DECIMAL_OPTIONAL_2 = 6,
        KIND_SINGLE_TEXT = 7,
        KIND_CHIRAL_TEXT = 8,
        KIND_CHIRAL_TEXT_OPTIONAL = 9,
        KIND_BEVA = 10,
        KIND_BEVP = 11,
        KIND_LTYPE = 12,
        KIND_BEVEL = 13,
        KIND_DRILLE = 14,
        KIND_DRILLS = 15,
        KIND_LBEVEL = 16,
        KIND_TRCFMT = 17,
        KIND_INDEX = 18,
        KIND_STATUS = 19,
        KIND_SHLFH = 20,
    };

    // `traceFormat` is the trace encoding used when traces are written into
    // the packet (1 text, 2 absolute, 3 differential, 4 packed binary).
    NDcsParser(NDcsPacket* packet, NDcsRecordTRCFMT::NTraceFormat traceFormat);
    NDcsParser(const NDcsParser& other) = default;
    NDcsParser& operator=(const NDcsParser& other) = default;
    virtual ~NDcsParser() = default;

    // True for kinds 4, 6 and 9: one value may serve both eyes.
    bool OptionalChiral(unsigned kind) const;
    // The field type of a plain kind; FIELD_NONE for any other number.
    NDcsFieldValue::NDcsFieldType DcsRecordType(unsigned kind) const;
    // The kind of a label (exact, case-sensitive); false when the label is unknown.
    bool FindLabel(const std::string& label, unsigned& kind) const;
    const std::map<std::string, unsigned>& GetLabelTable() const { return *mLabelTable; }

    static std::vector<std::string> EdgerDefRecords();
    static std::vector<std::string> BlockerDefRecords();
    static std::vector<std::string> TracerDefRecords();

    // The most characters a record of a job may hold (its label, '=' and
    // values), far above any the DCS records need. Trace radius and angle
    // records are bounded by their point count instead: a binary trace is one
    // long record.
    static constexpr std::size_t kMaxRecordLength = 1024;

    // ---- Packet to job
    // Fills the tray from the packet, after applying the interpreter's rules
    // to the packet when one is given. A packet with a record longer than
    // kMaxRecordLength is refused first (ERR_RECORD_REFUSED naming the
    // record's beginning, with ERR_RECORD_TOO_LONG), the tray untouched.
    // Exceptions of the record classes and of the tray's observers pass to
    // the caller; the lenses' downloading flags are lowered on every way out.
    // A conversion that fails leaves each outline as it was or cleared, never
    // partly filled: a failure once the traces are read clears both eyes'
    // traces, and once the lens outlines are copied from them, those too.
    void Parse(NJob::NTray* tray, NDcsInterpreter* interpreter) const;
    // One label into one or two parameters (the alternative label is read
    // when the packet does not hold the label; an empty one finds nothing).
    void Parse(const std::string& label, NUtils::NParam* right, NUtils::NParam* left,
               const std::string& alternative) const;
    // One object label into the eyes' or lenses' objects, whose type the
    // label's kind decides; the flags are raised by the trace and shelf-height
    // records.
    void Parse(const std::string& label, void* right, void* left, NUtils::NBoolParam* rightFlag,
               NUtils::NBoolParam* leftFlag) const;

    bool ParseNonChiralIfNeeded(unsigned served, unsigned kind, const NDcsRecord& found, NUtils::NParam* right,
                                NUtils::NParam* left) const;
    bool ParseChiralIfNeeded(unsigned served, unsigned kind, const NDcsRecord& found, NUtils::NParam* right,
                             NUtils::NParam* left) const;
    template <class Record>
    bool ParseCustomIfNeeded(unsigned served, unsigned kind, const NDcsRecord& found, NUtils::NParam* right,
                             NUtils::NParam* left) const;

    // With frame Etyp 0, derives the right eye's edge style and Etyp from Ftyp.
    void SetFrameWithoutEtyp(NJob::NTray* tray) const;
    // Removes / \ : * ? " < > | from the value and stores the result.
    void RemoveSpecialCharacters(NUtils::NStringParam* parameter) const;
    // The frame maker and model name folders and files of the lens databases:
    // besides the special characters, control characters and leading dots go,
    // so the name can only ever name one entry inside a database folder.
    static std::string SafeFolderName(const std::string& name);

    // ---- Job to packet
    // Appends the tray's records to the packet; `noLensData` leaves out the
    // lens surfaces and measurements.
    void Parse(const NJob::NTray& tray, bool noLensData);
    // One label from one or two parameters; every known label makes a record.
    void Parse(const std::string& label, const NUtils::NParam* right, const NUtils::NParam* left);
    // One object label from the eyes' or lenses' objects.
    void Parse(const std::string& label, const void* right, const void* left);

    bool ParseNonChiralIfNeeded(unsigned served, unsigned kind, const std::string& label,
                                const NUtils::NParam* right);
    bool ParseChiralIfNeeded(unsigned served, unsigned kind, const std::string& label, const NUtils::NParam* right,
                             const NUtils::NParam* left);
    template <class Record>
    bool ParseCustomIfNeeded(unsigned served, unsigned kind, const std::string& label, const NUtils::NParam* right,
                             const NUtils::NParam* left);

    NDcsPacket* GetPacket() const { return mPacket; }
    NDcsRecordTRCFMT::NTraceFormat GetTraceFormat() const { return mTraceFormat; }

protected:
    // How far a conversion has changed the tray's outlines.
    enum class OutlineStage { Untouched, TracesRead, LensesCopied };
    void Fill(NJob::NTray& tray, NDcsInterpreter* interpreter, OutlineStage& stage) const;

    // The tables never change: every parser (every packet) shares one copy.
    const std::map<std::string, unsigned>* mLabelTable;
    const std::map<unsigned, NDcsFieldValue::NDcsFieldType>* mKindTable;
    NDcsPacket* mPacket;
    NDcsRecordTRCFMT::NTraceFormat mTraceFormat;
};
