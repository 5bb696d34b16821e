// Packets of the spindle drive: CRC, data encoding and the bytes on the wire.

#include "machine/spindle/drive/AMC_Packet.h"

#include "machine/tests/spindle/SimulatedSpindleDrive.h"

#include <gtest/gtest.h>

#include <functional>

using SpindleDriveSim::Bytes;
using SpindleDriveSim::Hex;

namespace {

// Takes the characters without a terminating zero, which would otherwise change the CRC.
std::vector<uint8_t> Text(const std::string& aText) { return {aText.begin(), aText.end()}; }

// The wire form is a std::string that may hold zero bytes, so it is copied by its iterators and
// never treated as a C string. Characters from 0x80 up become the same byte values again.
std::vector<uint8_t> WireBytes(AMC_Packet& aPacket)
{
    const std::string wire = aPacket.GetWireBytes();
    return {wire.begin(), wire.end()};
}

// aWords is only the lowest word count: a packet with more data raises it when the wire bytes are
// built. The sequence and the command share the control byte, with the sequence shifted up by two
// bits. Sequence 1 with a write gives 4 + 2 = 0x06, and sequence 2 with a read gives 8 + 1 = 0x09.
AMC_Packet RequestPacket(COMMAND_FLAGS aCommand, uint8_t aSequence, uint8_t aIndex, uint8_t aOffset, uint8_t aWords)
{
    AMC_Packet packet(NLog::LOG_ROBOT);
    packet.GetHeader().SetAddress(0x3F);
    packet.GetHeader().SetCommandFlag(aCommand);
    packet.GetHeader().SetStatus1(aIndex);
    packet.GetHeader().SetStatus2(aOffset);
    packet.GetHeader().SetDataWords(aWords);
    packet.GetHeader().SetSequenceBits(aSequence);
    return packet;
}

} // namespace

TEST(AMC_CRC_Calc, MatchesXmodemCheckValuesAndTheWriteAccessExample)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t crc;
    };
    // No bytes give 0, the start value. The last row has no fixed number: it holds the calculator
    // against the simulated drive's own CRC routine, so the two must agree for the link tests to
    // mean anything.
    const Case cases[] = {
        {Text("123456789"), 0x31C3},
        {{}, 0x0000},
        {Bytes("A5 3F 06 07 00 01"), 0x7916}, // header of the write-access request
        {Bytes("0F 00"), 0x103E},             // its data
        {Bytes("FF FF FF FF"), SpindleDriveSim::Crc(Bytes("FF FF FF FF"))},
    };
    for (const Case& c : cases) {
        AMC_CRC_Calc crc;
        EXPECT_EQ(crc.CalculateCRC(c.bytes), c.crc) << Hex(c.bytes);
        // A calculator is reusable: each calculation starts again from 0.
        EXPECT_EQ(crc.CalculateCRC(c.bytes), c.crc) << Hex(c.bytes);
    }
}

TEST(AMC_Packet_Data, ValuesGoOutLeastSignificantByteFirstInWholeWords)
{
    struct Case {
        uint32_t value;
        const char* bytes;
    };
    // A value that fits in 16 bits takes one word, and a larger one takes two. Zero still takes a
    // whole word: 0 goes out as 00 00, not as no data.
    const Case cases[] = {
        {0, "00 00"},           {5, "05 00"},           {0x1234, "34 12"},
        {0x12345, "45 23 01 00"}, {0xFFFFFFFF, "FF FF FF FF"}, {0x100, "00 01"},
    };
    for (const Case& c : cases) {
        AMC_Packet_Data data;
        data.SetDataAsInt(c.value);
        EXPECT_EQ(Hex(data.GetData()), c.bytes) << std::hex << c.value;
    }

    AMC_Packet_Data data;
    // A byte vector is read as one number with its highest byte first. 01 02 03 is filled up in
    // front to 00 01 02 03 and then reversed for the wire.
    data.SetData(std::vector<uint8_t>{0x01, 0x02, 0x03});
    EXPECT_EQ(Hex(data.GetData()), "03 02 01 00");
    data.SetData(std::vector<uint8_t>{});
    EXPECT_TRUE(data.GetData().empty());
    // Text is filled up at its end instead, so the zero of "abc" comes first once the bytes are
    // reversed. "ab" already fills a word and gets no zero.
    data.SetData(std::string("abc"));
    EXPECT_EQ(Hex(data.GetData()), "00 63 62 61");
    data.SetData(std::string("ab"));
    EXPECT_EQ(Hex(data.GetData()), "62 61");
}

TEST(AMC_Packet, RequestsOnTheWire)
{
    struct Case {
        const char* what;
        std::function<AMC_Packet()> build;
        const char* wire;
    };
    // After the start byte come address, control byte, index, offset and word count, then the
    // header's CRC. Data follows with a CRC of its own, and a line feed ends the packet. CRCs go
    // out high byte first, unlike the data: 0x7916 is sent as 79 16.
    const Case cases[] = {
        {"write access, sequence 1",
         [] {
             AMC_Packet p = RequestPacket(COMMAND_WRITE, 1, 0x07, 0, 0);
             p.GetPacketData().AppendData({0x0F, 0x00});
             return p;
         },
         "A5 3F 06 07 00 01 79 16 0F 00 10 3E 0A"},
        {"read: header and line feed only, data words as asked",
         [] { return RequestPacket(COMMAND_READ, 2, 0x11, 0, 2); }, "A5 3F 09 11 00 02 6C 58 0A"},
        {"sequence 15 write: control byte 3E",
         [] {
             AMC_Packet p = RequestPacket(COMMAND_WRITE, 15, 0x01, 0, 0);
             p.GetPacketData().AppendData({0x01, 0x00});
             return p;
         },
         "A5 3F 3E 01 00 01 62 9C 01 00 33 31 0A"},
        {"data words kept when larger than the data",
         [] {
             // The value 5 makes one word, yet the header keeps the 2 that was asked for. The
             // count is not lowered to fit, and no padding is sent.
             AMC_Packet p = RequestPacket(COMMAND_WRITE, 3, 0x3E, 4, 2);
             p.GetPacketData().SetDataAsInt(5);
             return p;
         },
         "A5 3F 0E 3E 04 02 5B 46 05 00 FF F5 0A"},
        {"data words raised to the data length",
         [] {
             // 13 gives 0D 00, and the appended pair makes four bytes, so the count rises from 0
             // to 2.
             AMC_Packet p = RequestPacket(COMMAND_WRITE, 4, 0x3E, 0, 0);
             p.GetPacketData().SetDataAsInt(13);
             p.GetPacketData().AppendData({0x00, 0x00});
             return p;
         },
         "A5 3F 12 3E 00 02 C3 17 0D 00 00 00 39 86 0A"},
    };
    for (const Case& c : cases) {
        // The packet must be a variable, because WireBytes takes it by non-const reference.
        AMC_Packet packet = c.build();
        EXPECT_EQ(Hex(WireBytes(packet)), c.wire) << c.what;
    }
}

TEST(AMC_Packet, ReadsRepliesAndChecksTheirCRCs)
{
    const std::vector<uint8_t> reply =
        SpindleDriveSim::SimulatedSpindleDrive::Reply(0xFF, 0x09, 0x01, Bytes("9A 19 00 00"));
    AMC_Packet packet(NLog::LOG_ROBOT);
    // Starts at a value no call here should leave, so the zero expected below must have been
    // written by ReadPacket.
    size_t used = 99;

    // Every prefix is incomplete and takes nothing.
    for (size_t n = 0; n < reply.size(); ++n) {
        EXPECT_EQ(packet.ReadPacket(reply.data(), n, used), AMC_Packet::READ_INCOMPLETE) << n;
        EXPECT_EQ(used, 0u);
    }

    std::vector<uint8_t> withTail = reply;
    // The line feed after a reply is not part of the packet: ReadPacket stops before it, and the
    // reader has to step over it.
    withTail.push_back(0x0A);
    ASSERT_EQ(packet.ReadPacket(withTail.data(), withTail.size(), used), AMC_Packet::READ_DONE);
    EXPECT_EQ(used, reply.size());
    EXPECT_EQ(packet.GetHeader().GetAddress(), 0xFF);
    // The reply's control byte 0x09 is 1001 in binary: the low two bits give command 1, and the
    // bits above them give sequence 2.
    EXPECT_EQ(packet.GetHeader().GetSequenceBits(), 2u);
    EXPECT_EQ(packet.GetHeader().GetCommandBits(), 1);
    EXPECT_EQ(packet.GetHeader().GetStatus1(), 0x01);
    EXPECT_EQ(Hex(packet.GetData()), "9A 19 00 00");
    EXPECT_TRUE(packet.HasValidCRCs());

    // A flipped bit anywhere in header or data breaks a CRC.
    for (size_t at = 0; at < reply.size(); ++at) {
        if (at == 0)
            continue; // the start byte is how a packet is found, not part of the check
        std::vector<uint8_t> bad = reply;
        bad[at] ^= 0x10;
        AMC_Packet damaged(NLog::LOG_ROBOT);
        // Damage to the word count can make the packet look longer than the bytes at hand: 0x02
        // becomes 0x12, or 18 words. Such a read need not finish, so the CRCs are only judged when
        // it does.
        if (damaged.ReadPacket(bad.data(), bad.size(), used) == AMC_Packet::READ_DONE) {
            EXPECT_FALSE(damaged.HasValidCRCs()) << "byte " << at;
        }
    }

    // A reply without data words has no data part.
    const std::vector<uint8_t> ack = SpindleDriveSim::SimulatedSpindleDrive::Reply(0xFF, 0x06, 0x01, {});
    ASSERT_EQ(packet.ReadPacket(ack.data(), ack.size(), used), AMC_Packet::READ_DONE);
    // Six header bytes and their CRC make 8: without data there is no data CRC to wait for. The
    // packet object is used again here, so the four data bytes of the earlier reply must be gone
    // too.
    EXPECT_EQ(used, 8u);
    EXPECT_TRUE(packet.GetData().empty());
    EXPECT_TRUE(packet.HasValidCRCs());
}

TEST(AMC_Packet, DataAsTextSkipsZeroBytes)
{
    AMC_Packet packet(NLog::LOG_ROBOT);
    // The zero between "FW" and "1.2" must not end the text: zeros are dropped wherever they
    // stand.
    packet.GetPacketData().AppendData({'F', 'W', 0, '1', '.', '2', 0, 0});
    EXPECT_EQ(packet.ConvertDataToString(), "FW1.2");
    AMC_Packet empty(NLog::LOG_ROBOT);
    EXPECT_EQ(empty.ConvertDataToString(), "");
}
