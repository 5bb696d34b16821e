#pragma once
// The serial link to the main spindle's servo drive: one per process. It owns
// the serial port and carries one request and its reply at a time: the
// caller writes the request (and sends it at once), the port's reader thread
// picks the reply out of the received bytes, and the caller waits for it,
// sending the request once more at half-time (or at once when a reply came
// back damaged) and giving up at the time-out. At the time-out the caller
// first takes what the port already holds itself: a reply that reached the
// port in time counts however late the reader thread runs.
//
// A reply is accepted only when it is addressed to the host (0xFF) and both
// its CRCs are right; its status bytes are kept but not judged. Packets for
// other addresses are dropped, damaged replies ask for the resend. Replies may arrive in pieces: a partial reply waits for
// its remaining bytes, and is dropped (with a resend) when they do not come
// within half a second.

#include "machine/spindle/drive/AMC_Packet.h"

#include "nutils/file/NIoStream.h"
#include "nutils/file/NSerialPort.h"
#include "nutils/param/NObserver.h"
#include "nutils/thread/NSemaphore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Time as the link sees it: the monotonic millisecond tick and the pause of a
// waiting caller. Tests hand in their own to run the time-outs fast.
class AMC_LinkClock {
public:
    virtual ~AMC_LinkClock() = default;
    virtual uint64_t GetTickMs() = 0;
    virtual void Sleep(unsigned long aMilliseconds) = 0;
};

class AMC_Controller_Instance : public NUtils::NObserver {
public:
    static constexpr uint8_t kDriveAddress = 0x3F;
    static constexpr uint8_t kHostAddress = 0xFF;
    static constexpr unsigned kRequestTimeoutMs = 2500;
    static constexpr unsigned kPollMs = 50;
    // Two packets are never written closer than this.
    static constexpr unsigned kMinSendGapMs = 10;
    // How long a partial reply may wait for the rest of its bytes.
    static constexpr unsigned kPartialReplyMs = 500;
    static constexpr int kLogCategory = NLog::LOG_ROBOT;

    // The process-wide link, made on first use and kept until the process ends.
    static AMC_Controller_Instance* GetInstance();

    // A link of its own (the process uses GetInstance); a null clock is the
    // system's monotonic clock.
    explicit AMC_Controller_Instance(std::shared_ptr<AMC_LinkClock> aClock = nullptr);
    AMC_Controller_Instance(const AMC_Controller_Instance&) = delete;
    AMC_Controller_Instance& operator=(const AMC_Controller_Instance&) = delete;
    ~AMC_Controller_Instance() override;

    // With aClose: drops the port; the link then needs setting up again.
    // Otherwise: creates the port when the link needs it, opens it at 115200
    // 8N1 and asks the drive for write access. Throws "Unable to open serial
    // port <device>" or the exchange's "no response from controller".
    void SetupSerial(const std::string& aDevice, bool aClose);
    void GainWriteAccess();

    // One exchange: returns the accepted reply. Throws "no response from
    // controller" when none came within aTimeoutMs (per round); the link is
    // then marked for reconnection unless aKeepLink.
    AMC_Packet SendMessageAndGetResponse(AMC_Packet& aPacket, unsigned aTimeoutMs, unsigned aExtraRounds,
                                         const std::string& aName, bool aKeepLink);

    bool NeedsToSetupSerial() const { return mNeedsSetup.load(); }
    bool NeedsToReconnect() const { return mNeedsReconnect.load(); }
    uint64_t GetLastSendTick() const { return mLastSendTick.load(); }

    // Reply reception, on the serial port's reader thread.
    void UpdateObserver(NUtils::NObservable* aSource, void* aArgument) override;

private:
    void WriteToPort(AMC_Packet& aPacket, const std::string& aName);
    // Empties what is left of earlier traffic before a request goes out.
    void BeginExchange();
    // Takes every complete packet off the received bytes (reception lock held).
    void ParseReceived();
    void DropReceived(bool aAskResend);
    // A partial reply that waited too long is dropped and a resend asked.
    void DropStalePartialReply();
    // The port is replaced and read under a lock of its own: an exchange may
    // pump it while a set-up or close replaces it.
    void SetPort(std::shared_ptr<NUtils::NSerialPort> aPort);
    // One pass of the port on this thread; false when nothing moved or there is no port.
    bool PumpPort();
    // At the deadline: moves whatever the device has already received to
    // the reception, so a reply that arrived in time is taken even when the
    // port's thread has not run since.
    void TakeWhatThePortHolds();

    std::shared_ptr<AMC_LinkClock> mClock;
    std::mutex mPortPointerLock;
    std::shared_ptr<NUtils::NSerialPort> mSerialPort;
    std::shared_ptr<NUtils::NInputStream> mInput;
    std::shared_ptr<NUtils::NOutputStream> mOutput;

    // Reception: the bytes not yet taken, the last reply and the time a
    // partial reply began waiting (0: none).
    std::mutex mReceptionLock;
    std::vector<uint8_t> mReceived;
    uint64_t mPartialSince = 0;
    AMC_Packet mReplyPacket{kLogCategory};

    std::atomic<bool> mReplyReceived{true};
    std::atomic<bool> mResendRequested{false};
    int8_t mSequence = 0;
    std::atomic<bool> mNeedsSetup{true};
    NUtils::NSemaphore mSendLock{"AMC_SendLock", 1, 1};
    std::atomic<bool> mNeedsReconnect{false};
    std::atomic<uint64_t> mLastSendTick{0};
    NLogSource mLogSource{"AMC_Controller_Instance"};
};
