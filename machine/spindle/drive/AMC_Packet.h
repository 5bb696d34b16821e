#pragma once
// Packets of the main spindle's servo drive on its serial line.
//
// Wire form of a request: 8 header bytes (start of frame 0xA5, drive
// address, control byte, status 1 = parameter index, status 2 = offset,
// data words, header CRC high, low), then, when the packet carries data,
// the data bytes and their CRC (high, low), and one line feed. A reply has
// the same header, and 2 x data-words bytes plus their CRC when data words
// is not 0. Both CRCs are CRC-16/XMODEM, sent high byte first.

#include "nutils/file/NIoStream.h"
#include "nutils/thread/NLog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a packet asks of the drive (the command bits of the control byte).
enum COMMAND_FLAGS : uint8_t {
    COMMAND_NONE = 0,
    COMMAND_READ = 1,  // the drive answers with the data words of the parameter
    COMMAND_WRITE = 2, // the packet carries the data to write
};

// The fixed parts of the wire form.
namespace AMC_Wire {
inline constexpr uint8_t kStartOfFrame = 0xA5;
inline constexpr size_t kHeaderSize = 8;
} // namespace AMC_Wire

class AMC_Packet_Header;
class AMC_Packet_Data;

// CRC-16/XMODEM (polynomial 0x1021, initial 0, most significant bit first),
// computed the augmented way: every message bit runs through the 16-bit
// shift register, then two zero bytes flush it.
class AMC_CRC_Calc {
public:
    AMC_CRC_Calc() = default;
    AMC_CRC_Calc(const AMC_CRC_Calc&) = default;
    AMC_CRC_Calc& operator=(const AMC_CRC_Calc&) = default;
    virtual ~AMC_CRC_Calc() = default;

    uint16_t CalculateCRC(const std::vector<uint8_t>& bytes);
    void CrunchCRC(uint8_t byte);
    void UpdateHeaderCRC(AMC_Packet_Header& header, int logCategory);
    void UpdateDataCRC(AMC_Packet_Data& data, int logCategory);

    static constexpr uint32_t kPolynomialTerm = 0x0810;

private:
    uint32_t mCRC = 0;
};

// Control byte: sequence bits x 4 + command bits.
class ControlByte {
public:
    void Init()
    {
        mSequenceBits = 0;
        mCommandBits = 0;
    }
    // Stores the command bits and recomputes the byte (8-bit arithmetic).
    void UpdatedControlByte(uint8_t command)
    {
        mCommandBits = command;
        mControlByte = static_cast<uint8_t>(mSequenceBits * 4 + mCommandBits);
    }
    // Splits a received control byte into its two fields.
    void SetFromByte(uint8_t byte)
    {
        mControlByte = byte;
        mCommandBits = static_cast<uint8_t>(byte & 3);
        mSequenceBits = static_cast<uint32_t>(byte >> 2);
    }

    uint32_t mSequenceBits = 0;
    uint8_t mCommandBits = 0;
    uint8_t mControlByte = 0;
};

class AMC_Packet_Header {
public:
    AMC_Packet_Header() { InitHeader(); }
    AMC_Packet_Header(const AMC_Packet_Header&) = default;
    AMC_Packet_Header& operator=(const AMC_Packet_Header&) = default;
    virtual ~AMC_Packet_Header() = default;

    void InitHeader();
    // Start of frame, address, control byte, status 1, status 2, data words;
    // with aUpdate the control byte is first rebuilt from the command flag.
    std::vector<uint8_t> GetData(bool aUpdate);
    void Write(NUtils::NOutputStream& aStream);

    void SetSequenceBits(uint8_t aSequence);
    void SetAddress(uint8_t aAddress) { mAddress = aAddress; }
    void SetStatus1(uint8_t aStatus) { mStatus1 = aStatus; }
    void SetStatus2(uint8_t aStatus) { mStatus2 = aStatus; }
    void SetDataWords(uint8_t aWords) { mDataWords = aWords; }
    void SetCommandFlag(COMMAND_FLAGS aFlag) { mCommandFlag = aFlag; }
    void SetCRC(uint16_t aCRC)
    {
        mLowerCRC = static_cast<uint8_t>(aCRC & 0xFF);
        mUpperCRC = static_cast<uint8_t>(aCRC >> 8);
    }
    // Fills the header from the first 8 received bytes (control byte split
    // into its fields).
    void SetFromBytes(const uint8_t* aBytes);

    uint8_t GetSOF() const { return mStartOfFrame; }
    uint8_t GetAddress() const { return mAddress; }
    uint8_t GetStatus1() const { return mStatus1; }
    uint8_t GetStatus2() const { return mStatus2; }
    uint8_t GetDataSize() const { return mDataWords; }
    uint8_t GetLowerCRC() const { return mLowerCRC; }
    uint8_t GetUpperCRC() const { return mUpperCRC; }
    uint8_t GetControlByte() const { return mControl.mControlByte; }
    uint32_t GetSequenceBits() const { return mControl.mSequenceBits; }
    uint8_t GetCommandBits() const { return mControl.mCommandBits; }
    COMMAND_FLAGS GetCommandFlag() const { return mCommandFlag; }

    void PrintDebug() const;
    void PrintToLog(int aLogCategory) const;
    std::string ToLine() const;

private:
    uint8_t mStartOfFrame = 0xA5;
    uint8_t mAddress = 0;
    ControlByte mControl;
    uint8_t mStatus1 = 0;
    uint8_t mStatus2 = 0;
    uint8_t mDataWords = 0;
    uint8_t mUpperCRC = 0;
    uint8_t mLowerCRC = 0;
    COMMAND_FLAGS mCommandFlag = COMMAND_NONE;
};

class AMC_Packet_Data {
public:
    AMC_Packet_Data() = default;
    AMC_Packet_Data(const AMC_Packet_Data&) = default;
    AMC_Packet_Data& operator=(const AMC_Packet_Data&) = default;
    virtual ~AMC_Packet_Data() = default;

    void InitData();
    // Data bytes then their CRC; nothing when there are no data bytes.
    void Write(NUtils::NOutputStream& aStream);

    std::vector<uint8_t> GetData() const { return mData; }
    const std::vector<uint8_t>& Bytes() const { return mData; }
    unsigned GetDataLenth() const { return static_cast<unsigned>(mData.size()); }
    uint8_t GetLowerCRC() const { return mLowerCRC; }
    uint8_t GetUpperCRC() const { return mUpperCRC; }
    void SetCRC(uint16_t aCRC)
    {
        mLowerCRC = static_cast<uint8_t>(aCRC & 0xFF);
        mUpperCRC = static_cast<uint8_t>(aCRC >> 8);
    }

    // The value in upper-case hexadecimal digits, paired into bytes (most
    // significant first) and stored through SetData: 0x1234 goes out as 34 12.
    void SetDataAsInt(uint32_t aValue);
    // Most significant byte first in; an odd count gets a 0 byte in front;
    // stored in reverse order, so the least significant byte is sent first.
    void SetData(const std::vector<uint8_t>& aBytes);
    // Characters; an odd count gets a 0 byte appended; stored in reverse order.
    void SetData(const std::string& aText);
    // Raw bytes in sending order.
    void AppendData(uint8_t aByte) { mData.push_back(aByte); }
    void AppendData(const std::vector<uint8_t>& aBytes) { mData.insert(mData.end(), aBytes.begin(), aBytes.end()); }
    void SetReceived(std::vector<uint8_t> aBytes, uint8_t aUpperCRC, uint8_t aLowerCRC)
    {
        mData = std::move(aBytes);
        mUpperCRC = aUpperCRC;
        mLowerCRC = aLowerCRC;
    }

    void PrintDebug() const;
    void PrintToLog(int aLogCategory) const;
    std::string ToLine() const;

private:
    std::vector<uint8_t> mData;
    uint8_t mUpperCRC = 0;
    uint8_t mLowerCRC = 0;
};

class AMC_Packet {
public:
    explicit AMC_Packet(int aLogCategory);
    AMC_Packet(const AMC_Packet&) = default;
    AMC_Packet& operator=(const AMC_Packet&) = default;
    virtual ~AMC_Packet() = default;

    void InitPacket();
    // Raises data words to the data length when it is smaller, then computes
    // the header CRC (which refreshes the control byte) and the data CRC.
    void UpdatePacketCRC();
    // The request on the wire: header, data with CRC, one line feed.
    void WritePacket(NUtils::NOutputStream& aStream, const std::string& aName);
    // The bytes WritePacket would send (after UpdatePacketCRC).
    std::string GetWireBytes();
    // The data bytes as text, 0 bytes skipped.
    std::string ConvertDataToString() const;

    // Result of taking one packet off the front of received bytes.
    enum READ_RESULT {
        READ_INCOMPLETE, // more bytes are needed; nothing was taken
        READ_DONE,       // the packet was read; aUsed bytes belong to it
    };
    // Reads a packet (header, then 2 x data-words bytes and their CRC when
    // data words is not 0) from the front of aBytes, which must start with
    // the start-of-frame byte.
    READ_RESULT ReadPacket(const uint8_t* aBytes, size_t aSize, size_t& aUsed);

    // Whether the stored CRCs match the header bytes and, with data, the data.
    bool HasValidCRCs() const;

    AMC_Packet_Header& GetHeader() { return mHeader; }
    const AMC_Packet_Header& GetHeader() const { return mHeader; }
    AMC_Packet_Data& GetPacketData() { return mData; }
    const AMC_Packet_Data& GetPacketData() const { return mData; }
    std::vector<uint8_t> GetData() const { return mData.GetData(); }
    int GetLogCategory() const { return mLogCategory; }

private:
    AMC_CRC_Calc mCRCCalc;
    AMC_Packet_Header mHeader;
    AMC_Packet_Data mData;
    NLogSource mLogSource{"Spindle Packet"};
    int mLogCategory;
};
