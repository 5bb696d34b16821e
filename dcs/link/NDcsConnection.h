#pragma once
// Base of the DCS sessions: owns the I/O channels that suit the connection
// type, names the active one and runs the link exchange (send a packet and
// wait for ACK; wait for a packet, check it, answer ACK or NAK). Also builds
// the records that describe the edger to a host.

#include "dcs/link/NDcsEnvironment.h"
#include "dcs/link/NDcsIo.h"
#include "dcs/link/NDcsLinkSeams.h"
#include "dcs/protocol/NDcsPacket.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "nutils/thread/NLog.h"
#include "nutils/param/NObserver.h"
#include "nutils/thread/NSemaphore.h"
#include "nutils/text/NWLanguage.h"

// Texts of the connection (project "NDcs", class "NDcsConnection").
class NDcsConnection_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsConnection_Language();
    void DefineText() override;
};

class NDcsConnection : public NUtils::NWLanguage, public NUtils::NObserver {
public:
    enum DcsConnType { DCS_CONN_HOST = 0, DCS_CONN_LOCAL_FILE = 2 };

    NDcsConnection(const NDcsEnvironment& environment, NDcsLinkOptions* options, int connType,
                   const std::string& logName);
    NDcsConnection(const NDcsConnection&) = delete;
    NDcsConnection& operator=(const NDcsConnection&) = delete;
    ~NDcsConnection() override;

    void InitIOForConnectionType();
    void InitIOForConnectionToHost();
    void InitIOForConnectionToDevice();
    void ClearIOPointers();
    // File, serial, TCP, then UDP (only without TCP). Raises the plain text
    // "ERR_NO_CONNECTION_SETUP" when none exists and one is required.
    NDcsIo* GetActiveConnection(bool required) const;

    // Waits until a packet ending in GS is in the input stream, or bytes came
    // and then stopped for the data time-out, or the packet passed its time
    // limit (mPacketTimeout) or size limit (mMaxPacketSize). Returns false
    // (not timed out); no byte at all raises ERR_NO_RESPONSE_FROM_HOST.
    bool WaitForDataFromConnection();
    // Takes one packet from the input stream. A packet that ends with its GS
    // and passes the CRC check is answered with ACK (true); otherwise one NAK
    // goes out and ERR_CRC_MISSMATCH (bad CRC), ERR_INVALID_DATA_FROM_HOST
    // (the packet never ended, or the bytes hold no packet),
    // ERR_PACKET_TOO_SLOW or ERR_PACKET_TOO_LARGE (a limit was passed) is
    // raised. The bytes of a packet too large are dropped as they come, up to
    // its end, so that its rest never passes for the next answer.
    bool ReceiveData(bool timedOut, NDcsPacket& packet);
    void WaitForResponse();
    void CheckForFailure(std::uint32_t attempt, bool noAnswer, char answer);
    void SendPacketAndGetAck(const NDcsPacket& packet);
    // Waits for a packet and receives it. A host sends a packet again after
    // the edger's NAK: the resend is read as the same answer, up to
    // mReceiveRetryCount times, and a good one is taken. The refusal is raised
    // once no resend follows within the response time-out, so the line is
    // quiet for the next exchange. A line that cannot be made quiet (a packet
    // without end within its time limit, resends past the count) is dropped.
    bool GetPacketAndSendAck(NDcsPacket& packet);
    std::string StripLeadingZeros(const std::string& text) const;

    // TRCFMT per trace offer, then DRLFMT=C, DRLFMT=E, DRLFMT=B.
    void AddInterfaceRecords(NDcsPacket& packet) const;
    // DEF=FIRSTREQ, the D lines of the DEF labels, ENDDEF=FIRSTREQ.
    void AddDefinitionRecords(NDcsPacket& packet) const;

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // Ends every wait of the exchange with ERR_SHUTDOWN_REQ; any thread may call it.
    void RequestStop() { mStopRequest = true; }

    const NDcsEnvironment& GetEnvironment() const { return mEnvironment; }
    NDcsTcp* GetTcpChannel() const { return mTcp.get(); }
    NDcsUdp* GetUdpChannel() const { return mUdp.get(); }
    NDcsSerial* GetSerialChannel() const { return mSerial.get(); }
    NDcsFile* GetFileChannel() const { return mFile.get(); }
    std::uint32_t GetDefinitionNumber() const { return mDefinitionNumber; }

protected:
    [[noreturn]] void Fail(const char* key) const;
    void LogLine(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    std::unique_ptr<NDcsSerial> mSerial;
    std::unique_ptr<NDcsTcp> mTcp;
    std::unique_ptr<NDcsUdp> mUdp;
    std::unique_ptr<NDcsFile> mFile;
    std::uint64_t mConnectTime = 0;
    NUtils::NSemaphore mPacketSema;
    NDcsEnvironment mEnvironment;
    NDcsLinkOptions* mOptions;
    int mConnType;
    NLogSource mLogSource;
    std::atomic<bool> mStopRequest{false};
    std::uint32_t mDefinitionNumber = 0;

private:
    void StopObservingInput(NDcsIo* channel);
    void CheckStop(const char* what);
    // Answers the packet with NAK.
    void Refuse(const std::shared_ptr<NUtils::NOutputStream>& output);
    // Drops what arrives up to the end of the packet being refused (a GS that
    // no ESC escapes, or the data time-out's silence). False when it has not
    // ended by the packet's time limit.
    bool DrainRefusedPacket(const std::shared_ptr<NUtils::NInputStream>& input);
    // Whether the host sends anything within the response time-out (after a
    // NAK: its resend).
    bool HostSendsAgain();
    // Ends the line so that nothing more of it reaches a later exchange: what
    // is being sent leaves first, a TCP line is hung up, unread input goes.
    void DropLine(const char* reason);
    // Waits until the transport has sent the output stream, at most the
    // response time-out (a peer gone away never takes it).
    void WaitForOutput(const std::shared_ptr<NUtils::NOutputStream>& output);
    // Whether the last wait saw the packet's terminating GS.
    bool mPacketComplete = false;
    // The error key of the limit the last wait's packet passed, or none.
    const char* mPacketRefusal = nullptr;
    // The time limit of the packet the last wait began on.
    std::uint64_t mPacketDeadline = 0;
    // The last packet received was answered with NAK.
    bool mRefused = false;
    // ... and its bytes have not ended: the line stays busy with it.
    bool mLineBusy = false;
    NUtils::NInputStream* mObservedStream = nullptr;
};
