#pragma once
// One DCS message: an ordered list of records with the text it was made from.
// Renders itself as record lines, as a framed byte sequence with its CRC and
// as a packet file; decodes received or stored text back into records.

#include "dcs/protocol/NDcsCrc.h"
#include "dcs/protocol/NDcsElement.h"
#include "dcs/protocol/NDcsParser.h"
#include "dcs/protocol/NDcsRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nutils/file/NIoStream.h"
#include "nutils/thread/NLog.h"

class NDcsPacket : public NDcsParser, public NDcsElement {
public:
    NDcsPacket();
    // Keeps the text as the raw text and decodes it without its framing bytes.
    explicit NDcsPacket(const std::string& text);
    NDcsPacket(const NDcsPacket& other);
    // Decodes the source's raw text into this packet, after the records held.
    NDcsPacket& operator=(const NDcsPacket& other);
    ~NDcsPacket() override;

    // Append / prepend a record; the packet takes ownership.
    void addRecord(NDcsRecord* record);
    void addRecord(std::unique_ptr<NDcsRecord> record);
    void addRecordFront(NDcsRecord* record);
    void addRecordFront(std::unique_ptr<NDcsRecord> record);

    // First record whose label Is the label (blanks and case ignored), behind
    // `after` when given; null when none (or when `after` is not in the packet).
    NDcsRecord* findRecord(const std::string& label, const NDcsRecord* after = nullptr) const;
    // The record right behind `record` when its label text equals `label` exactly.
    NDcsRecord* findNextRecord(const std::string& label, const NDcsRecord* record) const;
    bool isRecordPresent(const std::string& label) const;
    // Destroys the record when it belongs to the packet.
    void RemoveRecord(NDcsRecord* record);
    void ClearRecords();
    const std::vector<std::unique_ptr<NDcsRecord>>& GetRecords() const { return mRecords; }
    std::size_t GetNumberOfRecords() const { return mRecords.size(); }

    // Record lines (each followed by CR LF), with the "CRC=" line when asked.
    std::string toString(bool withCrc) const;
    // FS, record lines, [RS, "CRC=n" CR LF], GS.
    std::string toBinary(bool withCrc) const;

    // CRC of the record lines followed by RS.
    std::int64_t GetCRC() const;
    // CRC of the text followed by RS.
    static std::int64_t GetCRC(const std::string& text);
    // CRC of the text itself.
    static std::int64_t VCAcrc(const std::string& text);

    // Decodes record lines into this packet, after the records held.
    void DecodePacket(const std::string& text);

    // CRC check. A packet received from a link (RecvPacket) needs a CRC record
    // holding a number from 0 to 65535 that matches what was received; other
    // packets are accepted without a CRC record (or with a CRC of 0). A packet
    // with no record lines is never valid.
    bool IsValid() const;
    bool IsValid(bool requireCrc) const;

    // Writes the packet file: the raw text (raw) or each record's source line
    // followed by LF. Returns false (and logs) when the file cannot be written.
    bool WritePacket(const std::string& path, bool raw) const;
    // Reads and decodes a packet file; a missing or empty file changes nothing.
    void ReadPacket(const std::string& path);

    // Writes the framed packet with its CRC into the stream. With `wait`,
    // polls every 50 ms until the transport has drained the stream; returns
    // false (and logs) when it was not drained within 10000 ms.
    bool SendPacket(const std::shared_ptr<NUtils::NOutputStream>& stream, bool wait) const;
    // Takes one framed packet out of the stream: bytes before the first FS are
    // dropped, the packet ends with the first GS that does not follow an ESC
    // (bytes behind it stay in the stream for the next packet); it replaces
    // what this packet held. Takes the stream's lock while it reads; the
    // caller must not hold it. A stream without FS raises the stream's
    // "IO_STREAM_EMPTY" exception.
    void RecvPacket(const std::shared_ptr<NUtils::NInputStream>& stream);

    // Replaces the records of the other packet's labels and appends copies of
    // the other packet's records.
    void Merge(const NDcsPacket& other);
    void FilterForNonBlockerLabels();
    void FilterForNonTracerLabels();
    void FilterForNonEdgerLabels();

    // Traces given as integers in hundredths (millimetres or degrees),
    // appended in text form as a format record and its radius and angle
    // records; the angles may be null (evenly spaced).
    struct AddShapeOrShelfArgs {
        std::string formatLabel;
        std::string radiusLabel;
        std::string angleLabel;
    };
    // "E" without angles or with steps that differ by at most 1, "C" when an
    // angle turns back, "U" otherwise.
    static std::string GetAngleMode(unsigned count, const int* angles);
    void AddShapeOrShelf(const AddShapeOrShelfArgs& labels, const std::string& side, unsigned count,
                         const int* radii, const int* angles);
    void addShape(const std::string& side, unsigned count, const int* radii, const int* angles);
    void addShelf(const std::string& side, unsigned count, const int* radii, const int* angles);

    const std::string& GetRawText() const { return mRawText; }
    // The record lines without CRC as of the last decoding or added record.
    // Rendered when asked for, not at every added record: building a packet
    // record by record costs time linear in its size. Removing records leaves
    // the text as it was.
    const std::string& GetText() const;
    std::int64_t GetReceivedCrc() const { return mReceivedCrc; }
    // A CRC record was decoded and held a number from 0 to 65535.
    bool HasParsableCrc() const { return mCrcState == CrcState::Parsed; }

private:
    enum class CrcState { None, Parsed, Unparsable };

    // The text follows the records again (rendered when next asked for).
    void Render() { mTextStale = true; }
    // Renders a text that follows the records, before records go.
    void SettleText() const;
    void KeepOnly(const std::vector<std::string>& labels);
    void Log(int level, const char* text) const;

    NLogSource mLogSource;
    std::string mRawText;
    // A packet belongs to one thread: rendering on demand needs no lock.
    mutable std::string mText;
    mutable bool mTextStale = false;
    std::int64_t mReceivedCrc = 0;
    CrcState mCrcState = CrcState::None;
    bool mFromLink = false;
    std::vector<std::unique_ptr<NDcsRecord>> mRecords;
};
