#pragma once
// Where and how a DCS connection talks: time-outs, retries, connection type,
// initialisation mode, role, addresses, the edger's identity texts, the trace
// formats it offers and the DEF labels it lists. A plain value: connections
// and channels keep copies of their own.

#include <cstdint>
#include <string>
#include <vector>

#include "nutils/file/NSerialPort.h"

// Bytes one DCS packet may hold, and so the most a TCP link buffers unread:
// far above a job with two binary traces and drill holes (some tens of KB),
// far below what would strain memory.
inline constexpr std::uint64_t kDcsMaxPacketSize = 1024 * 1024;

// One trace format the edger offers.
struct NDcsTrcfmtStruct {
    std::uint32_t mFormat = 1;      // DCS TRCFMT format, 1 to 4
    std::uint32_t mNumberOfPoints = 400; // 400 or 800
    char mSpacing = 'E';            // 'E' even, 'U' uneven, 'C' creative
    char mSide = 'B';               // 'B' both eyes
};

class NDcsEnvironment {
public:
    NDcsEnvironment() = default;
    NDcsEnvironment(const NDcsEnvironment&) = default;
    NDcsEnvironment& operator=(const NDcsEnvironment&) = default;
    virtual ~NDcsEnvironment() = default;

    void AddTrcfmt(std::uint32_t format, std::uint32_t numberOfPoints, char spacing, char side);
    void AddDef(const std::string& label);
    void AddDef(const std::vector<std::string>& labels);
    void DebugPrint() const;

    std::uint64_t mRequestDelay = 3000;     // ms between connecting and a job request
    std::uint64_t mResponseTimeout = 6000;  // ms for the first byte of an answer
    std::uint64_t mSpareTimeout = 12000;    // ms, carried along
    std::uint64_t mDataTimeout = 5000;      // ms of silence while a packet arrives
    // A whole packet must arrive within this many ms of the wait's start,
    // however its bytes trickle in (a serial job at 9600 baud takes seconds).
    std::uint64_t mPacketTimeout = 60000;
    // Bytes one packet may hold.
    std::uint64_t mMaxPacketSize = kDcsMaxPacketSize;
    std::uint32_t mRetryCount = 0;          // resends after a failed confirmation
    // How many times the host may send a packet again that the edger refused
    // with a NAK: each resend is read as the same answer. A lab's host
    // resends a few times (the project's lab host twice, three sends in all);
    // one that goes on past this count has its line dropped.
    std::uint32_t mReceiveRetryCount = 3;
    std::int32_t mConnectionType = 0;       // 0 none, 1 local job file, 2 serial, 3 auto-connect, 4 local, 5 remote
    std::int32_t mINitType = 0;             // 0 Auto, 1 Preset, 2 None
    std::int32_t mRollType = 0;             // 0 the edger answers a host, 1 the edger serves a device
    std::string mJobFolder;
    std::string mJobExtension;
    std::string mAddress;                   // host IP address or serial device path
    std::string mPort;                      // TCP port as decimal text
    std::string mDeviceType;
    std::string mVendor;
    std::string mModel;
    std::string mModelName;
    std::string mSerialNumber;
    NUtils::NSerialPortSetting mSerialPortSetting;
    std::vector<NDcsTrcfmtStruct> mTrcfmts;
    std::vector<std::string> mDefs;
};
