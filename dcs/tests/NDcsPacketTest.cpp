// Packets: rendering, framing and CRC, decoding, validity, record lookup,
// merging and filters, byte-stream sending and receiving, packet files.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/records/NDcsRecordCustom.h"
#include "dcs/tests/DcsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"

using dcstest::Data;
using dcstest::ReadFile;

namespace {

// Takes packets through building, rendering, decoding, checking, sending, receiving and storing in
// files, and compares the results with fixed bytes and CRC values. Sample builds a packet record
// by record whose framed form must equal packet_framed.bin, which ties the rendering, stream and
// copy tests to the same bytes. Packets built from records and packets decoded from received text
// follow different rules for copying and for validity, and several tests set the two side by side.
// Streams and packets keep their state between steps, so the order of the calls inside a test
// matters.
const std::string FS(1, '\x1C');
const std::string GS(1, '\x1D');
// Stands between the records and the CRC line; the bytes the CRC covers end just before it.
const std::string RS(1, '\x1E');

std::vector<std::string> Labels(const NDcsPacket& packet)
{
    std::vector<std::string> labels;
    for (const auto& record : packet.GetRecords()) {
        labels.push_back(record->GetLabel() ? record->GetLabel()->Get() : "<none>");
    }
    return labels;
}

// Reads two digits per byte, so "1e41" gives 0x1E and 0x41; a single digit left over at the end is
// ignored.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Changing a record here breaks the comparisons with packet_framed.bin and the CRC 25254. A copy
// of a built packet has no records, as CopyIsMadeFromTheReceivedText shows, so the result must
// reach the caller without being copied.
NDcsPacket Sample()
{
    NDcsPacket packet;
    packet.addRecord(new NDcsRecord("JOB=12345"));
    packet.addRecord(new NDcsRecord("DO=B"));
    packet.addRecord(new NDcsRecord("FCRV=4.25;4.50"));
    packet.addRecord(new NDcsRecord("LNAM=ABC"));
    return packet;
}

// Creates its folder on construction and removes it with everything inside on destruction, so
// files written by a test last only as long as this object.
class TempDir {
public:
    TempDir()
    {
        // The process id keeps parallel test runs apart, and the counter keeps objects within one
        // process apart.
        mPath = std::filesystem::temp_directory_path() /
                ("dcs_packet_" + std::to_string(::getpid()) + "_" + std::to_string(mCounter++));
        std::filesystem::create_directories(mPath);
    }
    ~TempDir() { std::filesystem::remove_all(mPath); }
    std::string File(const std::string& name) const { return (mPath / name).string(); }

private:
    static inline std::atomic<int> mCounter{0};
    std::filesystem::path mPath;
};

} // namespace

TEST(NDcsCrcTest, MatchesIndependentlyComputedValues)
{
    // Each case line holds the input bytes in hex and the expected CRC in decimal. Empty input is
    // written as "-", because reading with >> would skip an empty field and take the CRC for the
    // hex.
    std::ifstream cases(Data("crc16_cases.txt"));
    std::string line;
    int count = 0;
    while (std::getline(cases, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string hex;
        unsigned expected = 0;
        fields >> hex >> expected;
        const std::string bytes = hex == "-" ? std::string() : FromHex(hex);
        EXPECT_EQ(crc16(static_cast<long>(bytes.size()), 0, reinterpret_cast<const unsigned char*>(bytes.data())),
                  expected)
            << hex;
        // VCAcrc has to agree with crc16 started from 0.
        EXPECT_EQ(NDcsPacket::VCAcrc(bytes), static_cast<std::int64_t>(expected)) << hex;
        ++count;
    }
    // If the case file were missing, the loop would not run at all; this check makes that a
    // failure.
    EXPECT_GE(count, 10);
    // The register only ever starts from the given value.
    const unsigned char byte = 0x1E;
    // A length of 0 or below reads no bytes and returns the start value unchanged.
    EXPECT_EQ(crc16(0, 0x1234, &byte), 0x1234);
    EXPECT_EQ(crc16(-5, 7, &byte), 7);
    EXPECT_EQ(NDcsPacket::GetCRC("A=1\r\n"), 1564);
}

TEST(NDcsPacketTest, FramesWithControlCharactersAndCrcRecord)
{
    const NDcsPacket empty;
    EXPECT_EQ(empty.toString(false), "");
    EXPECT_EQ(empty.toBinary(false), FS + GS);
    // A packet without records still carries the CRC 62463. Since crc16 over no bytes returns its
    // start value, the packet's CRC is not simply crc16 from 0 over the record text.
    EXPECT_EQ(empty.toBinary(true), FS + RS + "CRC=62463\r\n" + GS);
    EXPECT_EQ(empty.toString(true), "CRC=62463\r\n");

    const NDcsPacket packet = Sample();
    EXPECT_EQ(packet.toString(false), "JOB=12345\r\nDO=B\r\nFCRV=4.25;4.50\r\nLNAM=ABC\r\n");
    EXPECT_EQ(packet.toBinary(true), ReadFile(Data("packet_framed.bin")));
    EXPECT_EQ(packet.GetCRC(), 25254);
    EXPECT_EQ(packet.toString(true), packet.toString(false) + "CRC=25254\r\n");

    // A record with an empty label is neither rendered nor covered.
    NDcsPacket withBlank = Sample();
    withBlank.addRecordFront(new NDcsRecord("=1;2"));
    EXPECT_EQ(withBlank.GetNumberOfRecords(), 5u);
    EXPECT_EQ(withBlank.toBinary(true), packet.toBinary(true));
}

TEST(NDcsPacketTest, DecodesTextKeepingTheCrcApart)
{
    // Decoding trims blanks, skips empty lines and accepts a bare newline as a line end. "crc =
    // 4711" is recognized in spite of its case and blanks, and it goes to GetReceivedCrc instead
    // of the records. GetText then ends every line with CR LF.
    const NDcsPacket packet("\r\n  JOB=1\r\n\r\nDO=R\ncrc = 4711\r\nREM=x;y\r\n");
    EXPECT_EQ(Labels(packet), (std::vector<std::string>{"JOB", "DO", "REM"}));
    EXPECT_EQ(packet.GetReceivedCrc(), 4711);
    EXPECT_TRUE(packet.HasParsableCrc());
    EXPECT_EQ(packet.GetText(), "JOB=1\r\nDO=R\r\nREM=x;y\r\n");

    // The last of several CRC lines counts, so 7 replaces 5. Decoding more text appends its
    // records, and text without a CRC line leaves the 7 in place.
    NDcsPacket twice("A=1\r\nCRC=5\r\nCRC=7\r\n");
    EXPECT_EQ(twice.GetReceivedCrc(), 7);
    twice.DecodePacket("B=2\r\n");
    EXPECT_EQ(Labels(twice), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(twice.GetReceivedCrc(), 7);

    struct Case {
        std::string crcLine;
        std::int64_t value;
        bool parsable;
    };
    // A number can be read and still not count as parsable: -5 and 65536 are returned but lie
    // outside 0 to 65535. A number too long to hold reads as 0, and in "12;34" only the first
    // value counts.
    for (const Case& c : std::vector<Case>{{"CRC=65535", 65535, true},
                                           {"CRC=0", 0, true},
                                           {"CRC=abc", 0, false},
                                           {"CRC=", 0, false},
                                           {"CRC=-5", -5, false},
                                           {"CRC=65536", 65536, false},
                                           {"CRC=99999999999999", 0, false},
                                           {"CRC=12;34", 12, true}}) {
        const NDcsPacket p("A=1\r\n" + c.crcLine + "\r\n");
        EXPECT_EQ(p.GetReceivedCrc(), c.value) << c.crcLine;
        EXPECT_EQ(p.HasParsableCrc(), c.parsable) << c.crcLine;
        EXPECT_EQ(p.GetNumberOfRecords(), 1u);
    }

    // A CRC line with no value at all is a record error.
    try {
        NDcsPacket bad("A=1\r\nCRC\r\nB=2\r\n");
        FAIL();
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetErrorID().GetID().GetKey(), "ERR_INVALID_INDEX");
    }
}

TEST(NDcsPacketTest, ValidityIsCheckedOverTheBytesAsReceived)
{
    const std::string host = ReadFile(Data("packet_host.bin"));
    // The raw line reads " job = 77 " while the label comes out as JOB, so the CRC can only be
    // checked against the received bytes, not against a fresh rendering.
    const NDcsPacket received(host);
    EXPECT_EQ(received.GetReceivedCrc(), 45296);
    EXPECT_TRUE(received.IsValid());
    EXPECT_TRUE(received.IsValid(true));
    EXPECT_EQ(Labels(received), (std::vector<std::string>{"JOB", "FCRV", "R"}));

    std::string tampered = host;
    // Turns 77 into 87 and leaves the CRC line alone, so the claimed CRC no longer fits the text.
    tampered[tampered.find("77")] = '8';
    EXPECT_FALSE(NDcsPacket(tampered).IsValid());

    // Built record by record: valid without a CRC, unless it has no records.
    NDcsPacket built = Sample();
    // Passing true demands a CRC. Without it, a packet that has records but no CRC is accepted.
    EXPECT_TRUE(built.IsValid());
    EXPECT_FALSE(built.IsValid(true));
    EXPECT_FALSE(NDcsPacket().IsValid());
    // A CRC of 0 counts as none for files; not on the host link.
    const NDcsPacket zero("A=1\r\nCRC=0\r\n");
    EXPECT_TRUE(zero.IsValid());
    EXPECT_FALSE(zero.IsValid(true));
    // A packet changed after receipt no longer claims its CRC.
    NDcsPacket changed(host);
    changed.addRecord(new NDcsRecord("X=1"));
    EXPECT_EQ(changed.GetReceivedCrc(), 0);
    EXPECT_FALSE(changed.HasParsableCrc());
}

// The lines of the dcs log that hold the text, as written so far.
static std::vector<std::string> DcsLogLines(const std::string& text)
{
    // Writes out pending messages first; otherwise lines logged just before could be absent from
    // the files.
    NLog::GetInstance()->WriteAll();
    const std::filesystem::path current = NLog::GetInstance()->GetLogFileName(NLog::LOG_DCS);
    std::vector<std::string> lines;
    // The file with "0" added to its name is read before the current one, so the last line found
    // is the newest. If that file does not exist, its stream yields no lines.
    for (const std::filesystem::path& file :
         {current.parent_path() / (current.stem().string() + "0" + current.extension().string()), current}) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
    }
    return lines;
}

// Checking a sound packet is no error in the log; a CRC that does not match is.
TEST(NDcsPacketTest, OnlyACrcMismatchIsLoggedAsAnError)
{
    NDcsPacket sent;
    // The clock value makes the job, and with it the CRC, differ between runs, so that lines from
    // earlier runs in the same log are unlikely to match the search.
    sent.addRecord(new NDcsRecord("JOB=" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())));
    sent.addRecord(new NDcsRecord("DO=B"));
    const std::string framed = sent.toBinary(true);
    std::string tampered = framed;
    // The offset of 3 skips "DO=" and lands on the B; the CRC record keeps the value for the
    // untouched text.
    tampered[framed.find("DO=B") + 3] = 'L';
    // Cuts out what the CRC covers: everything after FS and before the last RS, without either
    // character.
    const auto covered = [](const std::string& text) {
        return text.substr(text.find(FS) + 1, text.rfind(RS) - text.find(FS) - 1);
    };
    const std::string received = std::to_string(NDcsPacket::GetCRC(covered(framed)));
    const std::string computed = std::to_string(NDcsPacket::GetCRC(covered(tampered)));
    // With equal CRCs the changed packet would pass as valid, and both searches below would find
    // the same lines.
    ASSERT_NE(received, computed);

    EXPECT_TRUE(NDcsPacket(framed).IsValid(true));
    EXPECT_FALSE(NDcsPacket(tampered).IsValid(true));
    const std::vector<std::string> sound = DcsLogLines("CRC Recv " + received + " vs Calc " + received);
    ASSERT_FALSE(sound.empty());
    for (const std::string& line : sound)
        EXPECT_EQ(line.find("[ERR]"), std::string::npos) << line;
    const std::vector<std::string> mismatch = DcsLogLines("CRC Recv " + received + " vs Calc " + computed);
    ASSERT_FALSE(mismatch.empty());
    // Only the newest match is sure to come from this run, so that is the one checked.
    EXPECT_NE(mismatch.back().find("[ERR]"), std::string::npos) << mismatch.back();
    for (const std::string& line : DcsLogLines("Check Packet validity"))
        EXPECT_EQ(line.find("[ERR]"), std::string::npos) << line;

    // A file without a CRC record is accepted, and no error either.
    EXPECT_TRUE(NDcsPacket("A=1\r\n").IsValid());
    const std::vector<std::string> none = DcsLogLines("No CRC Received");
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(none.back().find("[ERR]"), std::string::npos) << none.back();
}

TEST(NDcsPacketTest, CopyIsMadeFromTheReceivedText)
{
    const NDcsPacket built = Sample();
    // Sample was never received as text, so there is nothing for the copy to decode and it stays
    // empty.
    const NDcsPacket copyOfBuilt(built);
    EXPECT_EQ(copyOfBuilt.GetNumberOfRecords(), 0u);

    const NDcsPacket received(ReadFile(Data("packet_framed.bin")));
    NDcsPacket target("OLD=1\r\n");
    // Assignment adds the decoded records behind those the target already has, here OLD, but takes
    // over the CRC and the raw text.
    target = received;
    EXPECT_EQ(Labels(target), (std::vector<std::string>{"OLD", "JOB", "DO", "FCRV", "LNAM"}));
    EXPECT_EQ(target.GetReceivedCrc(), 25254);
    EXPECT_EQ(target.GetRawText(), received.GetRawText());
    // Assigning a packet to itself must not append its records a second time; the count stays at
    // 5.
    target = target;
    EXPECT_EQ(target.GetNumberOfRecords(), 5u);
}

TEST(NDcsPacketTest, FindsAndRemovesRecords)
{
    NDcsPacket packet("A=1\r\nb=2\r\nB=3\r\nC=4\r\nB=5\r\n");
    // The lookup ignores case and surrounding blanks. Given a record to start from, it searches
    // behind that one, so the three calls walk through the values 2, 3 and 5.
    NDcsRecord* firstB = packet.findRecord(" b ");
    ASSERT_NE(firstB, nullptr);
    EXPECT_EQ(firstB->GetValue(0)->Get(), "2");
    NDcsRecord* secondB = packet.findRecord("B", firstB);
    ASSERT_NE(secondB, nullptr);
    EXPECT_EQ(secondB->GetValue(0)->Get(), "3");
    EXPECT_EQ(packet.findRecord("B", secondB)->GetValue(0)->Get(), "5");
    const NDcsRecord stranger("B=9");
    // A start record that does not belong to the packet finds nothing, although its label matches.
    EXPECT_EQ(packet.findRecord("B", &stranger), nullptr);
    EXPECT_EQ(packet.findRecord("Z"), nullptr);

    // findNextRecord looks only at the record directly behind the given one. It takes the label as
    // written, so "b" does not match the stored "B", and behind the second B comes C, which gives
    // null.
    EXPECT_EQ(packet.findNextRecord("B", firstB), secondB);
    EXPECT_EQ(packet.findNextRecord("b", firstB), nullptr);
    EXPECT_EQ(packet.findNextRecord("B", secondB), nullptr);
    EXPECT_EQ(packet.findNextRecord("B", packet.findRecord("C")), packet.findRecord("B", packet.findRecord("C")));
    EXPECT_EQ(packet.findNextRecord("A", packet.GetRecords().back().get()), nullptr);
    EXPECT_TRUE(packet.isRecordPresent("c"));

    const std::string text = packet.GetText();
    // Removal goes by the record's address, not its label: only B=3 disappears, and the foreign
    // B=9 removes nothing. The text keeps its earlier form either way.
    packet.RemoveRecord(secondB);
    packet.RemoveRecord(const_cast<NDcsRecord*>(&stranger));
    EXPECT_EQ(Labels(packet), (std::vector<std::string>{"A", "B", "C", "B"}));
    EXPECT_EQ(packet.GetText(), text);
    packet.ClearRecords();
    EXPECT_EQ(packet.GetNumberOfRecords(), 0u);
}

// The text is rendered when asked for, yet reads as if it had been rendered
// after every added record: removing records and filtering leave it as it
// was, also when it was not asked for before.
TEST(NDcsPacketTest, TextFollowsAddedRecordsAndStaysThroughRemoval)
{
    NDcsPacket packet;
    EXPECT_FALSE(packet.IsValid());
    packet.addRecord(std::make_unique<NDcsRecord>("JOB=1"));
    packet.addRecord(std::make_unique<NDcsRecord>("ZZZ=2"));
    packet.RemoveRecord(packet.findRecord("ZZZ"));
    EXPECT_EQ(packet.GetText(), "JOB=1\r\nZZZ=2\r\n");
    // Adding a record renders the text from the records present at that point, so the removed
    // ZZZ=2 is gone from it. ZZZ=0, added next, is filtered out of the records but remains in the
    // text.
    packet.addRecord(std::make_unique<NDcsRecord>("DO=B"));
    packet.addRecordFront(std::make_unique<NDcsRecord>("ZZZ=0"));
    packet.FilterForNonEdgerLabels();
    EXPECT_EQ(packet.GetText(), "ZZZ=0\r\nJOB=1\r\nDO=B\r\n");
    EXPECT_EQ(packet.toString(false), "JOB=1\r\nDO=B\r\n");
    packet.addRecord(std::make_unique<NDcsRecord>("REM=x"));
    packet.ClearRecords();
    EXPECT_EQ(packet.GetText(), "JOB=1\r\nDO=B\r\nREM=x\r\n");
    // Still valid with all records cleared, because validity goes by the text that was kept.
    EXPECT_TRUE(packet.IsValid());
}

TEST(NDcsPacketTest, MergeReplacesLabelsAndAppends)
{
    NDcsPacket packet("JOB=1\r\nFCRV=2;2\r\nDO=B\r\nFCRV=3;3\r\nREM=x\r\n");
    const NDcsPacket other("FCRV=5;5\r\nLNAM=Q\r\n");
    // Both FCRV records give way to the single incoming one, which is placed at the end and not
    // where the old ones stood.
    packet.Merge(other);
    EXPECT_EQ(packet.toString(false), "JOB=1\r\nDO=B\r\nREM=x\r\nFCRV=5;5\r\nLNAM=Q\r\n");
    packet.Merge(NDcsPacket());
    EXPECT_EQ(packet.GetNumberOfRecords(), 5u);

    // Lines are merged as received: blanks and commas inside a payload (as a
    // binary trace block holds them) are not trimmed or rewritten.
    NDcsPacket target("JOB=1\r\n");
    target.Merge(NDcsPacket("R= a,b \r\nLNAM=Q\r\n"));
    ASSERT_EQ(target.GetNumberOfRecords(), 3u);
    EXPECT_EQ(NDcsCustom::LineOf(*target.GetRecords()[1]), "R= a,b ");
}

TEST(NDcsPacketTest, DeviceFiltersKeepOnlyTheirLabels)
{
    const std::string text = "JOB=1\r\nTNORM=1\r\nGWIDTH=1\r\nbcocin=1\r\nHBOX=1\r\nUNKNOWN=1\r\nDRILLE=1\r\n";
    // Filtering removes records from the packet itself, so each device starts from its own copy of
    // the text. JOB passes all three filters and UNKNOWN none.
    NDcsPacket tracer(text);
    tracer.FilterForNonTracerLabels();
    EXPECT_EQ(Labels(tracer), (std::vector<std::string>{"JOB", "TNORM", "HBOX"}));
    NDcsPacket blocker(text);
    blocker.FilterForNonBlockerLabels();
    EXPECT_EQ(Labels(blocker), (std::vector<std::string>{"JOB", "BCOCIN"}));
    NDcsPacket edger(text);
    edger.FilterForNonEdgerLabels();
    EXPECT_EQ(Labels(edger), (std::vector<std::string>{"JOB", "GWIDTH", "DRILLE"}));
}

TEST(NDcsPacketTest, ReceivingStopsAtTheEndOfItsPacket)
{
    auto stream = std::make_shared<NUtils::NInputStream>();
    const std::string first = ReadFile(Data("packet_framed.bin"));
    const NDcsPacket secondSource("JOB=2\r\n");
    const std::string second = secondSource.toBinary(true);
    // The bytes before the first FS have to be skipped. The first six bytes of the second packet
    // follow directly, to show that receiving reads no further than it needs.
    stream->Write(std::string(1, '\x06') + "noise" + first + second.substr(0, 6));

    NDcsPacket packet;
    packet.RecvPacket(stream);
    EXPECT_EQ(packet.GetRawText(), first);
    EXPECT_EQ(Labels(packet), (std::vector<std::string>{"JOB", "DO", "FCRV", "LNAM"}));
    EXPECT_TRUE(packet.IsValid());
    EXPECT_EQ(stream->GetSize(), 6u);

    // Completes the second packet before it is received; its first six bytes are still waiting in
    // the stream.
    stream->Write(second.substr(6));
    NDcsPacket next;
    next.RecvPacket(stream);
    EXPECT_EQ(next.GetRawText(), second);
    EXPECT_TRUE(next.IsValid());
    EXPECT_TRUE(stream->IsEmpty());

    // A GS right behind an ESC does not end the packet.
    const std::string escaped = FS + "REM=a" + std::string(1, '\x1B') + GS + "b\r\n" + GS + "tail";
    stream->Write(escaped);
    NDcsPacket third;
    third.RecvPacket(stream);
    // Taking off four characters removes "tail", which stays in the stream and, having no FS,
    // serves the next step.
    EXPECT_EQ(third.GetRawText(), escaped.substr(0, escaped.size() - 4));
    EXPECT_EQ(stream->GetSize(), 4u);

    // Without FS the stream is emptied and the stream's error raised.
    NDcsPacket none;
    try {
        none.RecvPacket(stream);
        FAIL();
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetErrorID().GetID().GetKey(), "IO_STREAM_EMPTY");
    }
    EXPECT_TRUE(stream->IsEmpty());
}

TEST(NDcsPacketTest, ReceivedPacketsNeedAMatchingCrc)
{
    struct Case {
        std::string name;
        std::string bytes;
        bool valid;
    };
    const std::string lines = "JOB=5\r\n";
    const std::string crc = std::to_string(NDcsPacket::GetCRC(lines));
    // A packet that came through RecvPacket needs a matching CRC even when IsValid is called
    // without an argument, unlike text handed to the constructor. The last case has the right CRC
    // for an empty packet and still fails, because it has no records.
    const std::vector<Case> cases = {
        {"good", FS + lines + RS + "CRC=" + crc + "\r\n" + GS, true},
        {"no crc", FS + lines + GS, false},
        {"crc text", FS + lines + RS + "CRC=abc\r\n" + GS, false},
        {"wrong crc", FS + lines + RS + "CRC=1\r\n" + GS, false},
        {"zero crc", FS + lines + RS + "CRC=0\r\n" + GS, false},
        {"no records", FS + RS + "CRC=62463\r\n" + GS, false},
    };
    for (const auto& c : cases) {
        auto stream = std::make_shared<NUtils::NInputStream>();
        stream->Write(c.bytes);
        NDcsPacket packet;
        packet.RecvPacket(stream);
        EXPECT_EQ(packet.IsValid(), c.valid) << c.name;
    }
}

TEST(NDcsPacketTest, ExchangeOverByteStreamsWithAckAndNak)
{
    // The sender writes into its output stream; a transport moves the bytes to
    // the receiver's input stream, possibly damaged; the receiver answers.
    auto out = std::make_shared<NUtils::NOutputStream>();
    auto in = std::make_shared<NUtils::NInputStream>();
    for (bool damage : {false, true}) {
        const NDcsPacket sent = Sample();
        EXPECT_TRUE(sent.SendPacket(out, false));
        std::string bytes;
        // Empties the output stream completely, so that the second pass starts with nothing left
        // over from the first.
        while (!out->IsEmpty()) {
            bytes.push_back(out->Read(true));
        }
        EXPECT_EQ(bytes, ReadFile(Data("packet_framed.bin")));
        if (damage) {
            // Index 0 is FS and 1 to 4 are "JOB=", so this changes the first digit: 12345 becomes
            // X2345 under an unchanged CRC.
            bytes[5] = 'X';
        }
        in->Write(bytes);
        NDcsPacket received;
        received.RecvPacket(in);
        const char answer = received.IsValid() ? NDcsElement::mACK : NDcsElement::mNACK;
        EXPECT_EQ(answer, damage ? NDcsElement::mNACK : NDcsElement::mACK);
    }
}

TEST(NDcsPacketTest, SendWaitsUntilTheTransportTookTheBytes)
{
    auto out = std::make_shared<NUtils::NOutputStream>();
    std::atomic<bool> stop{false};
    std::string taken;
    // Waits 20 ms before each round, so the sender really has to wait for its bytes to be taken. P
    // and V hold the stream for the whole emptying loop.
    std::thread transport([&] {
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            out->P();
            while (!out->IsEmpty()) {
                taken.push_back(out->Read(true));
            }
            out->V();
        }
    });
    EXPECT_TRUE(Sample().SendPacket(out, true));
    stop = true;
    // The thread has to end before taken is read, since it may still be appending the last byte
    // when SendPacket returns.
    transport.join();
    EXPECT_EQ(taken, ReadFile(Data("packet_framed.bin")));
    EXPECT_FALSE(Sample().SendPacket(nullptr, false));
}

TEST(NDcsPacketTest, PacketFilesInBothForms)
{
    TempDir dir;
    const std::string host = ReadFile(Data("packet_host.bin"));
    const NDcsPacket received(host);

    ASSERT_TRUE(received.WritePacket(dir.File("raw.job"), true));
    EXPECT_EQ(ReadFile(dir.File("raw.job")), host);

    ASSERT_TRUE(received.WritePacket(dir.File("lines.job"), false));
    const std::string lines = ReadFile(dir.File("lines.job"));
    // The plain form holds the record lines as received, blanks included, without control
    // characters or CRC and with a bare newline after each. The NUL is added as a string of its
    // own because it would end a literal early.
    EXPECT_EQ(lines, std::string(" job = 77 \nfcrv=4;4 \nR=") + std::string(1, '\0') + "A \x7f\x80 \n");

    // The binary payload comes back whole: not cut at the NUL, trailing blank kept.
    NDcsPacket reread;
    reread.ReadPacket(dir.File("lines.job"));
    EXPECT_EQ(Labels(reread), (std::vector<std::string>{"JOB", "FCRV", "R"}));
    // The line keeps all six payload bytes, while the parsed value checked next has a length of 5.
    EXPECT_EQ(reread.GetRecords()[2]->mLine, std::string("R=") + std::string(1, '\0') + "A \x7f\x80 ");
    EXPECT_EQ(reread.GetRecords()[2]->GetValue(0)->GetLength(), 5u);

    // A record built without a line writes an empty line.
    NDcsPacket built;
    built.addRecord(new NDcsRecord("JOB"));
    built.addRecord(new NDcsRecord("DO=B"));
    ASSERT_TRUE(built.WritePacket(dir.File("built.job"), false));
    EXPECT_EQ(ReadFile(dir.File("built.job")), "\nDO=B\n");

    // Missing or empty files change nothing; failures to write are reported.
    NDcsPacket unchanged("A=1\r\n");
    unchanged.ReadPacket(dir.File("missing.job"));
    std::ofstream(dir.File("empty.job")).close();
    unchanged.ReadPacket(dir.File("empty.job"));
    EXPECT_EQ(unchanged.GetNumberOfRecords(), 1u);
    // The folder does not exist and is not created for the file; the failure comes back as false.
    EXPECT_FALSE(received.WritePacket(dir.File("no/such/folder/x.job"), false));
}
