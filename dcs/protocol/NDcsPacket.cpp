/*
 * Holds the records of one DCS message and moves them between text, framed bytes, files and
 * streams. Incoming text is kept raw and decoded line by line into records, with the CRC line set
 * aside as state for IsValid, which checks it against the raw text. Outgoing text is always
 * rendered from the records, and its CRC is computed anew. The text returned by GetText is
 * rendered on demand: adding or decoding records marks it stale, while removing records first
 * renders it so that it keeps showing them. The records belong to the packet, so pointers from the
 * find methods end with the record.
 */
#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/NDcsLogText.h"
#include "dcs/protocol/records/NDcsRecordCustom.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "nutils/thread/NThread.h"
#include "nutils/text/NWException.h"

namespace {

// The log text in SendPacket spells this limit out as 10000 ms, so both have to change together.
constexpr unsigned long kSendDrainTimeoutMs = 10000;
constexpr unsigned long kSendPollMs = 50;
// A piece stays below kLogMessageLimit, so that a framed packet logged in pieces is not cut by the
// limit of a single message.
constexpr std::size_t kLogPiece = 2000;
constexpr std::size_t kLogMessageLimit = 2046;
constexpr std::size_t kRecvReserve = 64 * 1024;

std::string FilePath(std::string path)
{
    // Paths may come with backslashes: "jobs\a.dcs" is opened as "jobs/a.dcs". The log messages
    // still show the path as it was given.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

NDcsPacket::NDcsPacket() : NDcsParser(this, NDcsRecordTRCFMT::TRACE_FORMAT_TEXT), mLogSource("NDcsPacket") {}

NDcsPacket::NDcsPacket(const std::string& text) : NDcsPacket()
{
    // The raw text keeps FS and RS, which IsValid needs to find the part the CRC covers; only the
    // decoded text is stripped of them.
    mRawText = text;
    DecodePacket(RemoveSpecialChars(text));
    Render();
}

NDcsPacket::NDcsPacket(const NDcsPacket& other) : NDcsPacket()
{
    *this = other;
}

NDcsPacket& NDcsPacket::operator=(const NDcsPacket& other)
{
    // Decoding appends to the records held, so without this test a self-assignment would add the
    // packet's own records a second time.
    if (this == &other) {
        return *this;
    }
    mReceivedCrc = 0;
    mCrcState = CrcState::None;
    // A copy of a packet received from a link goes on requiring a CRC record in IsValid().
    mFromLink = other.mFromLink;
    mRawText = other.mRawText;
    // Records are not cloned but decoded afresh from the raw text, which also restores the CRC
    // state reset above. Pointers to records of the source therefore mean nothing in the copy.
    DecodePacket(RemoveSpecialChars(other.mRawText));
    Render();
    return *this;
}

NDcsPacket::~NDcsPacket() = default;

void NDcsPacket::addRecord(NDcsRecord* record)
{
    addRecord(std::unique_ptr<NDcsRecord>(record));
}

void NDcsPacket::addRecord(std::unique_ptr<NDcsRecord> record)
{
    // A received CRC covers the text as received and no longer describes the packet once a record
    // is added. Clearing mFromLink as well keeps IsValid() from demanding a CRC record that is now
    // gone. A null record adds nothing but still resets this state.
    mReceivedCrc = 0;
    mCrcState = CrcState::None;
    mFromLink = false;
    if (record) {
        mRecords.push_back(std::move(record));
    }
    Render();
}

void NDcsPacket::addRecordFront(NDcsRecord* record)
{
    addRecordFront(std::unique_ptr<NDcsRecord>(record));
}

void NDcsPacket::addRecordFront(std::unique_ptr<NDcsRecord> record)
{
    mReceivedCrc = 0;
    mCrcState = CrcState::None;
    mFromLink = false;
    if (record) {
        mRecords.insert(mRecords.begin(), std::move(record));
    }
    Render();
}

NDcsRecord* NDcsPacket::findRecord(const std::string& label, const NDcsRecord* after) const
{
    auto it = mRecords.begin();
    if (after) {
        // The start record is found by its address, not its label, so a caller can pass each
        // result back in to walk through records with the same label.
        it = std::find_if(mRecords.begin(), mRecords.end(), [after](const auto& r) { return r.get() == after; });
        if (it == mRecords.end()) {
            return nullptr;
        }
        ++it;
    }
    // The label as records hold theirs (trimmed, upper case), made once
    // rather than for every record passed.
    const std::string wanted = NDcsElement::Ucase(NDcsElement::Trim(label));
    for (; it != mRecords.end(); ++it) {
        const NDcsLabel* recordLabel = (*it)->GetLabel();
        if (recordLabel && recordLabel->Get() == wanted) {
            return it->get();
        }
    }
    return nullptr;
}

NDcsRecord* NDcsPacket::findNextRecord(const std::string& label, const NDcsRecord* record) const
{
    auto it = std::find_if(mRecords.begin(), mRecords.end(), [record](const auto& r) { return r.get() == record; });
    if (it == mRecords.end() || std::next(it) == mRecords.end()) {
        return nullptr;
    }
    NDcsRecord* next = std::next(it)->get();
    // Unlike findRecord, the label is compared as given: it must already be trimmed and in upper
    // case, as " job" would not match a record labelled "JOB".
    return next->GetLabel() && next->GetLabel()->Get() == label ? next : nullptr;
}

bool NDcsPacket::isRecordPresent(const std::string& label) const
{
    return findRecord(label) != nullptr;
}

const std::string& NDcsPacket::GetText() const
{
    // Many added records cost one rendering here, at the next request. The returned reference
    // shows new content after a later change has been rendered.
    if (mTextStale) {
        mText = toString(false);
        mTextStale = false;
    }
    return mText;
}

void NDcsPacket::SettleText() const
{
    (void)GetText();
}

void NDcsPacket::RemoveRecord(NDcsRecord* record)
{
    auto it = std::find_if(mRecords.begin(), mRecords.end(), [record](const auto& r) { return r.get() == record; });
    if (it != mRecords.end()) {
        // The text has to be rendered while the record still exists; a stale text rendered after
        // the erase would lack its line. A record that is not in the packet changes nothing.
        SettleText();
        mRecords.erase(it);
    }
}

void NDcsPacket::ClearRecords()
{
    // Without this, a text still marked stale would later be rendered from no records and come out
    // empty.
    SettleText();
    mRecords.clear();
}

std::string NDcsPacket::toString(bool withCrc) const
{
    std::string lines;
    // A received packet renders to about the size it came in.
    lines.reserve(mRawText.size());
    for (const auto& record : mRecords) {
        const std::string text = record->ToString();
        // A record that renders to nothing leaves no blank line behind and has no part in the CRC.
        if (!text.empty()) {
            lines += text;
            lines += mEOL;
        }
    }
    if (withCrc) {
        // GetCRC counts an RS byte behind the lines even though none is written in this form, so
        // the number equals the one toBinary writes for the same records.
        const std::int64_t crc = GetCRC(lines);
        lines += "CRC=" + std::to_string(crc) + mEOL;
    }
    return lines;
}

std::string NDcsPacket::toBinary(bool withCrc) const
{
    // The CRC is taken over these lines without FS; the RS that GetCRC adds is the one written
    // below. The CRC line and GS are not covered.
    const std::string lines = toString(false);
    std::string framed(1, mStartOfMessage);
    framed += lines;
    if (withCrc) {
        framed += mCRC;
        framed += "CRC=" + std::to_string(GetCRC(lines)) + mEOL;
    }
    framed += mEndOfMessage;
    return framed;
}

std::int64_t NDcsPacket::GetCRC() const
{
    std::cout << "GetCRC()" << std::endl;
    return GetCRC(toString(false));
}

std::int64_t NDcsPacket::GetCRC(const std::string& text)
{
    // The text and the RS byte behind it, without joining them first.
    const std::uint16_t crc =
        crc16(static_cast<long>(text.size()), 0, reinterpret_cast<const unsigned char*>(text.data()));
    const auto separator = static_cast<unsigned char>(mCRC);
    // Passing the first result as the initial value continues the same CRC, so this equals one run
    // over the text with RS appended.
    return crc16(1, crc, &separator);
}

std::int64_t NDcsPacket::VCAcrc(const std::string& text)
{
    std::cout << "Check CRC for Length of data = " << text.size() << " or " << text.length() << std::endl;
    return crc16(static_cast<long>(text.size()), 0, reinterpret_cast<const unsigned char*>(text.data()));
}

void NDcsPacket::DecodePacket(const std::string& text)
{
    // The constructor and RecvPacket have set the raw text with its framing before they call this,
    // and it must not be overwritten by the stripped text. A packet without raw text takes the
    // text decoded here.
    if (mRawText.empty()) {
        mRawText = text;
    }
    // Lines are the runs between line ends, taken as they stand (the text is
    // not trimmed first), so that a payload keeps its leading and trailing bytes.
    // Scanned by hand: a trace packet holds thousands of bytes, and the
    // string searches for a set of two look each byte up in the set.
    const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    const std::string::size_type size = text.size();
    std::string::size_type pos = 0;
    while (pos < size) {
        std::string::size_type begin = pos;
        // Carriage returns and line feeds are skipped in any number and mix, so CR LF, a lone LF
        // and blank lines all separate records: "A=1\r\n\nB=2" gives the lines "A=1" and "B=2".
        while (begin < size && isLineEnd(text[begin])) {
            ++begin;
        }
        if (begin == size) {
            break;
        }
        std::string::size_type end = begin;
        while (end < size && !isLineEnd(text[end])) {
            ++end;
        }
        pos = end;
        // A line of blanks only holds no record.
        if (text.find_first_not_of(' ', begin) >= end) {
            continue;
        }
        // The record keeps the line as received (a binary trace payload may
        // begin or end with blanks); label and values are trimmed as always.
        auto record = std::make_unique<NDcsRecord>(text.substr(begin, end - begin));
        // The CRC line becomes state instead of a record, since rendering writes a freshly
        // computed one. If several arrive, the last one counts.
        if (record->GetLabel() && record->GetLabel()->Get() == "CRC") {
            const NDcsFieldValue* value = record->GetValue(0);
            const std::string& crcText = value->Get();
            std::int64_t crc = 0;
            try {
                crc = value->GetInt();
            } catch (const NUtils::NWException&) {
                // A number beyond int has more than five digits, so the length test below marks it
                // as unparsable; the 0 merely gives mReceivedCrc a defined value.
                crc = 0;
            }
            mReceivedCrc = crc;
            // Signs and long digit strings are refused although GetInt may read them: "+123" and
            // "000123" are unparsable, and "70000" has five digits but exceeds 65535. "00123" is
            // accepted as 123.
            const bool parsable = !crcText.empty() && crcText[0] != '+' && crcText[0] != '-' &&
                                  NDcsFieldValue::IsInteger(crcText) && crcText.size() <= 5 && crc <= 0xFFFF;
            mCrcState = parsable ? CrcState::Parsed : CrcState::Unparsable;
            continue;
        }
        mRecords.push_back(std::move(record));
    }
}

bool NDcsPacket::IsValid() const
{
    return IsValid(mFromLink);
}

bool NDcsPacket::IsValid(bool requireCrc) const
{
    if (GetText().empty()) {
        return false;
    }
    if (requireCrc) {
        // A parsed CRC of 0 passes this test and is compared like any other, since 0 is a possible
        // result; only the lenient branch below takes 0 as no CRC.
        if (mCrcState != CrcState::Parsed) {
            Log(NLog::LEVEL_ERR, mCrcState == CrcState::None ? "No CRC Received" : "CRC record is not a number");
            return false;
        }
    } else if (mReceivedCrc == 0) {
        // Accepted: a job file may carry no CRC record.
        Log(NLog::LEVEL_SWD2, "No CRC Received");
        return true;
    }
    Log(NLog::LEVEL_DBG, "Check Packet validity");
    // The CRC is checked against the raw text rather than rendered records, so that a difference
    // in spacing or form between the two does not matter. The steps cut it down to what lies
    // between FS and RS: FS "JOB=1" CR LF RS "CRC=n" CR LF GS becomes "JOB=1" CR LF.
    std::string covered = mRawText;
    const auto fs = covered.find(mStartOfMessage);
    if (fs != std::string::npos) {
        covered.erase(0, fs + 1);
    }
    // The search runs from the end because a binary payload may hold the RS value itself. RS is
    // cut off too, as GetCRC adds it again.
    const auto rs = covered.rfind(mCRC);
    if (rs != std::string::npos) {
        covered.erase(rs);
    }
    const std::int64_t computed = GetCRC(covered);
    // Only a mismatch is an error: every sound packet passes here.
    const bool sound = computed == mReceivedCrc;
    NLog::Log(&mLogSource, NLog::LOG_DCS, sound ? NLog::LEVEL_DBG : NLog::LEVEL_ERR,
              "CRC Recv %lld vs Calc %lld", static_cast<long long>(mReceivedCrc), static_cast<long long>(computed));
    return sound;
}

bool NDcsPacket::WritePacket(const std::string& path, bool raw) const
{
    std::ofstream file(FilePath(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LEVEL_ERR,
                  "Unable to write packet file %s", path.c_str());
        return false;
    }
    // The raw form is written byte for byte with its framing, if it has any. The other form writes
    // the line each record was made from, without the CRC line, which is not among the records.
    if (raw) {
        file << mRawText;
    } else {
        for (const auto& record : mRecords) {
            file << record->mLine << '\n';
        }
    }
    // Output is buffered, so a failed write may show only when the file is closed; the state is
    // therefore tested after this.
    file.close();
    if (!file) {
        NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LEVEL_ERR,
                  "Unable to write packet file %s", path.c_str());
        return false;
    }
    return true;
}

void NDcsPacket::ReadPacket(const std::string& path)
{
    // Binary mode keeps the bytes of a payload and the line ends as stored; DecodePacket handles
    // CR LF and LF alike.
    std::ifstream file(FilePath(path), std::ios::binary);
    if (!file) {
        return;
    }
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (content.empty()) {
        return;
    }
    DecodePacket(content);
    Render();
}

bool NDcsPacket::SendPacket(const std::shared_ptr<NUtils::NOutputStream>& stream, bool wait) const
{
    const std::string framed = toBinary(true);
    const auto category = NLog::LOG_DCS;
    const auto level = NLog::LEVEL_USR2;
    if (framed.size() < kLogPiece) {
        NLog::Log(&mLogSource, category, level, "SendPacket \n%s", framed.c_str());
    } else {
        NLog::Log(&mLogSource, category, level, "SendPacket");
        // A framed packet of 4500 bytes is logged as pieces of 2000, 2000 and 500 bytes.
        for (std::size_t pos = 0; pos < framed.size(); pos += kLogPiece) {
            NLog::Log(&mLogSource, category, level, "%s", framed.substr(pos, kLogPiece).c_str());
        }
    }
    std::cout << "Send Packet at " << NThread::GetTickMs() << std::endl;
    if (!stream) {
        Log(NLog::LEVEL_ERR, "SendPacket without an output stream");
        return false;
    }
    {
        // The lock covers the write alone. It has to be released before the waiting below, which
        // takes it again for each look at the stream.
        NUtils::NSemaphoreGuard lock(*stream);
        stream->Write(framed);
    }
    bool drained = true;
    if (wait) {
        const auto deadline = NThread::GetTickMs() + kSendDrainTimeoutMs;
        // The stream is tested before the deadline, so one found empty on the last look still
        // counts as sent. The wait is for the whole stream to drain, including bytes others have
        // written to it.
        while (true) {
            bool empty = false;
            {
                NUtils::NSemaphoreGuard lock(*stream);
                empty = stream->IsEmpty();
            }
            if (empty) {
                break;
            }
            if (NThread::GetTickMs() >= deadline) {
                drained = false;
                Log(NLog::LEVEL_ERR, "SendPacket: the packet was not sent within 10000 ms");
                break;
            }
            // The sleep lies outside the lock, leaving the transport time to take bytes out of the
            // stream.
            NThread::Sleep(kSendPollMs);
        }
    }
    std::cout << "End Send Packet at " << NThread::GetTickMs() << std::endl;
    // Without `wait` this is true as soon as the bytes are in the stream and says nothing about
    // their transmission.
    return drained;
}

void NDcsPacket::RecvPacket(const std::shared_ptr<NUtils::NInputStream>& stream)
{
    if (!stream) {
        Log(NLog::LEVEL_ERR, "RecvPacket without an input stream");
        return;
    }
    std::string raw;
    {
        NUtils::NSemaphoreGuard lock(*stream);
        // Room for a packet of the usual size at once rather than growing
        // byte by byte; never more than the stream holds (it may hold many
        // packets) nor than kRecvReserve.
        raw.reserve(std::min<std::size_t>(stream->GetSize(), kRecvReserve));
        // Read(false) looks at the next byte and leaves it in place, while Read(true) takes it.
        // The loop thus stops with FS still in the stream, and FS becomes the first byte of the
        // raw text, where IsValid looks for it.
        while (stream->Read(false) != mStartOfMessage) {
            stream->Read(true);
        }
        char previous = 0;
        while (!stream->IsEmpty()) {
            const char c = stream->Read(true);
            raw.push_back(c);
            // A GS behind an ESC is payload and reading goes on; both bytes stay in the raw text.
            // If the stream runs empty before a closing GS, the bytes read so far are decoded.
            if (c == mEndOfMessage && previous != mESC) {
                break;
            }
            previous = c;
        }
    }
    // The packet received replaces what this one held: nothing of an earlier
    // packet (its records, its CRC) is taken for part of it.
    mRecords.clear();
    mReceivedCrc = 0;
    mCrcState = CrcState::None;
    // The raw text is set before decoding, so that DecodePacket finds it filled and leaves the
    // framing in it.
    mRawText = raw;
    DecodePacket(RemoveSpecialChars(raw));
    Render();
    // From here IsValid() requires a CRC record, until addRecord or addRecordFront changes the
    // packet.
    mFromLink = true;
    Log(NLog::LEVEL_USR2, "RecvPacket");
    // The log keeps the first kLogMessageLimit characters of a message: only
    // the bytes whose safe form reaches that far are converted.
    const std::string safe = NDcsLogText::SafeHead(GetText(), kLogMessageLimit);
    NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LEVEL_USR2,
              "%s", safe.c_str());
}

void NDcsPacket::Merge(const NDcsPacket& other)
{
    // The labels are gathered first, so that all old records of a label go before any new one is
    // added; several records with one label in the other packet then all arrive. Records without a
    // label count as the empty label and replace each other.
    std::vector<std::string> labels;
    for (const auto& record : other.mRecords) {
        labels.push_back(record->GetLabel() ? record->GetLabel()->Get() : std::string());
    }
    // No SettleText is needed: if anything is erased, the other packet has records, and adding
    // them below marks the text as stale anyway.
    mRecords.erase(std::remove_if(mRecords.begin(), mRecords.end(),
                                  [&labels](const auto& record) {
                                      const std::string own = record->GetLabel() ? record->GetLabel()->Get()
                                                                                 : std::string();
                                      return std::find(labels.begin(), labels.end(), own) != labels.end();
                                  }),
                   mRecords.end());
    for (const auto& record : other.mRecords) {
        // From the line as received: a binary payload keeps every byte.
        addRecord(std::make_unique<NDcsRecord>(NDcsCustom::LineOf(*record)));
    }
}

void NDcsPacket::KeepOnly(const std::vector<std::string>& labels)
{
    // GetText goes on showing the packet as it was before the filter, while toString and
    // SendPacket use the records that remain.
    SettleText();
    mRecords.erase(std::remove_if(mRecords.begin(), mRecords.end(),
                                  [&labels](const auto& record) {
                                      const NDcsLabel* label = record->GetLabel();
                                      // A record without a label matches no entry and is dropped,
                                      // and an empty list drops every record. Label::Is ignores
                                      // case and outer blanks in the entries.
                                      return std::none_of(labels.begin(), labels.end(), [label](const auto& l) {
                                          return label && label->Is(l);
                                      });
                                  }),
                   mRecords.end());
}

void NDcsPacket::FilterForNonBlockerLabels()
{
    // The list names the labels that stay; all other records are destroyed, and pointers to them
    // with them.
    KeepOnly(BlockerDefRecords());
}

void NDcsPacket::FilterForNonTracerLabels()
{
    KeepOnly(TracerDefRecords());
}

void NDcsPacket::FilterForNonEdgerLabels()
{
    KeepOnly(EdgerDefRecords());
}

void NDcsPacket::Log(int level, const char* text) const
{
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    NLog::Log(&mLogSource, NLog::LOG_DCS, level, "%s",
              text);
}
