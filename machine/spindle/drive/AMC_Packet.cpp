/*
 * Builds the byte form of requests to the servo drive and takes its replies apart. WritePacket
 * settles the word count and both CRCs just before the header and data go out, so the setters need
 * not keep them current. In the other direction ReadPacket only cuts one packet off the front of a
 * buffer; HasValidCRCs is a separate step, to be taken before the content is used. Data bytes are
 * held in the order they travel.
 */
#include "machine/spindle/drive/AMC_Packet.h"

#include <cstdarg>
#include <cstdio>

namespace {
using AMC_Wire::kStartOfFrame;
using AMC_Wire::kHeaderSize;

std::string HexLine(const char* aFormat, ...) __attribute__((format(printf, 1, 2)));
std::string HexLine(const char* aFormat, ...)
{
    char line[256];
    va_list args;
    va_start(args, aFormat);
    std::vsnprintf(line, sizeof line, aFormat, args);
    va_end(args);
    return line;
}
} // namespace

// ---------------------------------------------------------------- CRC

void AMC_CRC_Calc::CrunchCRC(uint8_t aByte)
{
    constexpr uint32_t kPolynomial = (kPolynomialTerm << 1) | 1; // 0x1021
    for (int bit = 7; bit >= 0; --bit) {
        // The top bit is tested before the shift pushes it out. For the single byte 0x01 the
        // register holds 1 after eight shifts and 0x8000 after fifteen of the flushing zeros; the
        // sixteenth carries and leaves 0x1021.
        const bool carry = (mCRC & 0x8000) != 0;
        mCRC = ((mCRC << 1) | ((aByte >> bit) & 1u)) & 0xFFFF;
        if (carry)
            mCRC ^= kPolynomial;
    }
}

uint16_t AMC_CRC_Calc::CalculateCRC(const std::vector<uint8_t>& aBytes)
{
    mCRC = 0;
    for (uint8_t b : aBytes)
        CrunchCRC(b);
    // Two zero bytes push the last message bits through the register.
    CrunchCRC(0);
    CrunchCRC(0);
    return static_cast<uint16_t>(mCRC);
}

void AMC_CRC_Calc::UpdateHeaderCRC(AMC_Packet_Header& aHeader, int)
{
    // GetData(true) also puts the command flag into the control byte; a CRC taken over the older
    // byte would not match what Write sends.
    aHeader.SetCRC(CalculateCRC(aHeader.GetData(true)));
}

void AMC_CRC_Calc::UpdateDataCRC(AMC_Packet_Data& aData, int)
{
    aData.SetCRC(CalculateCRC(aData.Bytes()));
}

// ---------------------------------------------------------------- header

void AMC_Packet_Header::InitHeader()
{
    mStartOfFrame = kStartOfFrame;
    mAddress = 0;
    // Init clears the two bit fields but not the combined byte, which the next CRC update
    // rebuilds. The command flag is not reset here, so a reused packet keeps its command.
    mControl.Init();
    mStatus1 = 0;
    mStatus2 = 0;
    mDataWords = 0;
    mUpperCRC = 0;
    mLowerCRC = 0;
}

std::vector<uint8_t> AMC_Packet_Header::GetData(bool aUpdate)
{
    // Only for requests: a received header has its command in the control bits while its flag is
    // COMMAND_NONE, so a rebuild would turn 0x0E (sequence 3, command 2) into 0x0C.
    if (aUpdate)
        mControl.UpdatedControlByte(static_cast<uint8_t>(mCommandFlag));
    return {mStartOfFrame, mAddress, mControl.mControlByte, mStatus1, mStatus2, mDataWords};
}

void AMC_Packet_Header::Write(NUtils::NOutputStream& aStream)
{
    const char bytes[kHeaderSize] = {static_cast<char>(mStartOfFrame), static_cast<char>(mAddress),
                                     static_cast<char>(mControl.mControlByte), static_cast<char>(mStatus1),
                                     static_cast<char>(mStatus2), static_cast<char>(mDataWords),
                                     static_cast<char>(mUpperCRC), static_cast<char>(mLowerCRC)};
    for (char c : bytes)
        aStream.Write(c);
}

void AMC_Packet_Header::SetSequenceBits(uint8_t aSequence)
{
    // The byte has room for six sequence bits: sequence 5 with command 1 gives 5 x 4 + 1 = 0x15,
    // and sequence 64 gives the same byte as 0.
    mControl.mSequenceBits = aSequence;
    mControl.UpdatedControlByte(mControl.mCommandBits);
}

void AMC_Packet_Header::SetFromBytes(const uint8_t* aBytes)
{
    mStartOfFrame = aBytes[0];
    mAddress = aBytes[1];
    mControl.SetFromByte(aBytes[2]);
    mStatus1 = aBytes[3];
    mStatus2 = aBytes[4];
    mDataWords = aBytes[5];
    mUpperCRC = aBytes[6];
    mLowerCRC = aBytes[7];
}

std::string AMC_Packet_Header::ToLine() const
{
    return HexLine("Header| %02X | %02X | %02X | %02X | %02X | %02X | %02X | CRC %02X%02X", mStartOfFrame, mAddress,
                   static_cast<unsigned>(mControl.mSequenceBits & 0xFF), mControl.mCommandBits, mStatus1, mStatus2,
                   mDataWords, mUpperCRC, mLowerCRC);
}

void AMC_Packet_Header::PrintDebug() const
{
    std::printf("%s\n", ToLine().c_str());
    std::fflush(stdout);
}

void AMC_Packet_Header::PrintToLog(int aLogCategory) const
{
    NLog::Log("Packet", aLogCategory, NLog::LEVEL_SWD2, "%s", ToLine().c_str());
}

// ---------------------------------------------------------------- data

void AMC_Packet_Data::InitData()
{
    mData.clear();
    mUpperCRC = 0;
    mLowerCRC = 0;
}

void AMC_Packet_Data::Write(NUtils::NOutputStream& aStream)
{
    if (mData.empty())
        return;
    for (uint8_t b : mData)
        aStream.Write(static_cast<char>(b));
    aStream.Write(static_cast<char>(mUpperCRC));
    aStream.Write(static_cast<char>(mLowerCRC));
}

void AMC_Packet_Data::SetDataAsInt(uint32_t aValue)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%X", aValue);
    std::string hex = digits;
    // Bytes need an even number of digits: 0x12345 becomes "012345", then 01 23 45, which SetData
    // pads and reverses to 45 23 01 00. The result is 2 or 4 bytes long; the value 0 gives 00 00.
    if (hex.size() % 2 != 0)
        hex.insert(hex.begin(), '0');
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    SetData(bytes);
}

void AMC_Packet_Data::SetData(const std::vector<uint8_t>& aBytes)
{
    mData.clear();
    if (aBytes.empty())
        return;
    std::vector<uint8_t> words = aBytes;
    if (words.size() % 2 != 0)
        words.insert(words.begin(), 0);
    mData.assign(words.rbegin(), words.rend());
}

void AMC_Packet_Data::SetData(const std::string& aText)
{
    mData.clear();
    if (aText.empty())
        return;
    std::vector<uint8_t> bytes(aText.begin(), aText.end());
    // The padding ends up in front after the reversal: "ABC" is stored as 00 43 42 41.
    if (bytes.size() % 2 != 0)
        bytes.push_back(0);
    mData.assign(bytes.rbegin(), bytes.rend());
}

std::string AMC_Packet_Data::ToLine() const
{
    std::string line = "Data ";
    for (uint8_t b : mData)
        line += HexLine(" | %02X", b);
    line += HexLine(" | CRC %02X%02X\n", mUpperCRC, mLowerCRC);
    return line;
}

void AMC_Packet_Data::PrintDebug() const
{
    std::printf("%s", ToLine().c_str());
    std::fflush(stdout);
}

void AMC_Packet_Data::PrintToLog(int aLogCategory) const
{
    NLog::Log("Packet", aLogCategory, NLog::LEVEL_SWD2, "%s", ToLine().c_str());
}

// ---------------------------------------------------------------- packet

AMC_Packet::AMC_Packet(int aLogCategory) : mLogCategory(aLogCategory) { InitPacket(); }

void AMC_Packet::InitPacket()
{
    mHeader.InitHeader();
    mData.InitData();
}

void AMC_Packet::UpdatePacketCRC()
{
    const auto words = static_cast<int8_t>(mData.GetDataLenth() / 2);
    // The count is only raised, because a read request has no data and its count tells the drive
    // how many words to return. A write made with count 0 and four data bytes gets 2.
    if (static_cast<int8_t>(mHeader.GetDataSize()) < words)
        mHeader.SetDataWords(static_cast<uint8_t>(words));
    mCRCCalc.UpdateHeaderCRC(mHeader, mLogCategory);
    mCRCCalc.UpdateDataCRC(mData, mLogCategory);
}

void AMC_Packet::WritePacket(NUtils::NOutputStream& aStream, const std::string&)
{
    UpdatePacketCRC();
    mHeader.Write(aStream);
    mData.Write(aStream);
    aStream.Write('\n');
}

std::string AMC_Packet::GetWireBytes()
{
    NUtils::NOutputStream stream;
    WritePacket(stream, "");
    return stream.ReadString(static_cast<unsigned>(stream.GetSize()));
}

std::string AMC_Packet::ConvertDataToString() const
{
    std::string text;
    for (uint8_t b : mData.Bytes())
        if (b != 0)
            text += static_cast<char>(b);
    return text;
}

AMC_Packet::READ_RESULT AMC_Packet::ReadPacket(const uint8_t* aBytes, size_t aSize, size_t& aUsed)
{
    // The packet is touched only once all its bytes are there, so after an incomplete read its
    // earlier content stands and the caller can try again with more bytes. Two data words need 8 +
    // 4 + 2 = 14 bytes; the largest count, 255, needs 520.
    aUsed = 0;
    if (aSize < kHeaderSize)
        return READ_INCOMPLETE;
    AMC_Packet_Header header;
    header.SetFromBytes(aBytes);
    size_t total = kHeaderSize;
    const size_t dataSize = 2u * header.GetDataSize();
    if (dataSize > 0)
        total += dataSize + 2;
    if (aSize < total)
        return READ_INCOMPLETE;
    mHeader = header;
    // Without this, a reply with no data words would still show the data of an earlier read.
    mData.InitData();
    if (dataSize > 0)
        mData.SetReceived(std::vector<uint8_t>(aBytes + kHeaderSize, aBytes + kHeaderSize + dataSize),
                          aBytes[kHeaderSize + dataSize], aBytes[kHeaderSize + dataSize + 1]);
    aUsed = total;
    return READ_DONE;
}

bool AMC_Packet::HasValidCRCs() const
{
    AMC_CRC_Calc crc;
    // GetData is not const, hence the copy; passing false checks the control byte exactly as it
    // was received.
    AMC_Packet_Header header = mHeader;
    const uint16_t headerCRC = crc.CalculateCRC(header.GetData(false));
    if (headerCRC != ((mHeader.GetUpperCRC() << 8) | mHeader.GetLowerCRC()))
        return false;
    if (mData.GetDataLenth() == 0)
        return true;
    const uint16_t dataCRC = crc.CalculateCRC(mData.Bytes());
    return dataCRC == ((mData.GetUpperCRC() << 8) | mData.GetLowerCRC());
}
