#include "machine/spindle/drive/AMC_Controller_Instance.h"

#include "nutils/text/NWException.h"
#include "nutils/thread/NThread.h"

#include <algorithm>
#include <cstdio>

namespace {
using AMC_Wire::kStartOfFrame;
using AMC_Wire::kHeaderSize;

class SystemClock : public AMC_LinkClock {
public:
    uint64_t GetTickMs() override { return NThread::GetTickMs(); }
    void Sleep(unsigned long aMilliseconds) override { NThread::Sleep(aMilliseconds); }
};

void PrintLine(const char* aText)
{
    std::printf("%s\n", aText);
    std::fflush(stdout);
}
} // namespace

AMC_Controller_Instance* AMC_Controller_Instance::GetInstance()
{
    // Never deleted: the reader thread of its port may run until the process ends.
    static AMC_Controller_Instance* instance = new AMC_Controller_Instance();
    return instance;
}

AMC_Controller_Instance::AMC_Controller_Instance(std::shared_ptr<AMC_LinkClock> aClock)
    : mClock(aClock ? std::move(aClock) : std::make_shared<SystemClock>()),
      mInput(std::make_shared<NUtils::NInputStream>()),
      mOutput(std::make_shared<NUtils::NOutputStream>())
{
}

AMC_Controller_Instance::~AMC_Controller_Instance()
{
    {
        NUtils::NSemaphoreGuard guard(*mInput);
        mInput->RemoveObserver(this);
    }
    if (mSerialPort) {
        mSerialPort->Suspend();
        mSerialPort->Close();
        SetPort(nullptr);
    }
}

void AMC_Controller_Instance::SetupSerial(const std::string& aDevice, bool aClose)
{
    if (aClose) {
        {
            // The reader thread notifies while it holds the stream.
            NUtils::NSemaphoreGuard guard(*mInput);
            mInput->RemoveObserver(this);
        }
        if (mSerialPort)
            mSerialPort->Close();
        SetPort(nullptr);
        mNeedsSetup = true;
        mNeedsReconnect = false;
        return;
    }

    if (mNeedsSetup) {
        PrintLine("AMC_Controller_Instance::SetupSerial");
        // A port left by a failed set-up ends its thread before the new one starts.
        SetPort(nullptr);
        {
            NUtils::NSemaphoreGuard guard(*mInput);
            mInput->Clear();
            mInput->TriggerOnData();
            mInput->AddObserver(this);
        }
        {
            // Requests of an earlier link must not reach the drive now.
            NUtils::NSemaphoreGuard guard(*mOutput);
            mOutput->Clear();
        }
        SetPort(std::make_shared<NUtils::NSerialPort>(aDevice, mInput, mOutput));
        mSerialPort->Resume();
        mSequence = 0;
    }

    if (mSerialPort && mSerialPort->IsOpen())
        return;
    if (!mSerialPort)
        throw NUtils::NWException("Unable to open serial port " + aDevice);

    mSerialPort->Open();
    NUtils::NSerialPortSetting setting;
    setting.mBaudRate = 4; // 115200
    setting.mDataBits = 8;
    setting.mParity = 0;
    setting.mStopBits = 1;
    setting.mFlowControl = 0;
    mSerialPort->SetPortSetting(setting);
    if (!mSerialPort->IsOpen()) {
        mClock->Sleep(1000);
        if (!mSerialPort->IsOpen())
            throw NUtils::NWException("Unable to open serial port " + aDevice);
    }

    PrintLine("Opened serial port, gain write access");
    GainWriteAccess();
    mSerialPort->SetLoggingEnabled(false);
    mNeedsSetup = false;
}

void AMC_Controller_Instance::GainWriteAccess()
{
    AMC_Packet packet(kLogCategory);
    packet.GetHeader().SetAddress(kDriveAddress);
    packet.GetHeader().SetCommandFlag(COMMAND_WRITE);
    packet.GetHeader().SetStatus1(0x07);
    packet.GetHeader().SetStatus2(0);
    packet.GetPacketData().AppendData({0x0F, 0x00});
    SendMessageAndGetResponse(packet, kRequestTimeoutMs, 0, "GainWriteAccess", false);
}

void AMC_Controller_Instance::WriteToPort(AMC_Packet& aPacket, const std::string& aName)
{
    {
        NUtils::NSemaphoreGuard guard(*mOutput);
        aPacket.WritePacket(*mOutput, aName);
    }
    // Sent now, not at the port thread's next pass.
    PumpPort();
    mLastSendTick = mClock->GetTickMs();
}

void AMC_Controller_Instance::BeginExchange()
{
    NUtils::NSemaphoreGuard guard(*mInput);
    std::lock_guard<std::mutex> lock(mReceptionLock);
    mInput->Clear();
    mReceived.clear();
    mPartialSince = 0;
    mResendRequested = false;
    mReplyReceived = false;
}

AMC_Packet AMC_Controller_Instance::SendMessageAndGetResponse(AMC_Packet& aPacket, unsigned aTimeoutMs,
                                                              unsigned aExtraRounds, const std::string& aName,
                                                              bool aKeepLink)
{
    NUtils::NSemaphoreGuard sendLock(mSendLock);
    BeginExchange();
    bool resent = false;

    for (unsigned round = 0; round <= aExtraRounds; ++round) {
        const uint64_t start = mClock->GetTickMs();
        const uint64_t deadline = start + aTimeoutMs;
        const auto halfTime = static_cast<uint64_t>((static_cast<double>(start) + static_cast<double>(deadline)) / 2);

        mSequence = static_cast<int8_t>(mSequence + 1);
        if (mSequence > 15)
            mSequence = 0;
        aPacket.GetHeader().SetSequenceBits(static_cast<uint8_t>(mSequence));

        if (mClock->GetTickMs() - mLastSendTick.load() <= kMinSendGapMs - 1)
            mClock->Sleep(kMinSendGapMs);
        WriteToPort(aPacket, aName);

        while (mClock->GetTickMs() < deadline && !mReplyReceived) {
            mClock->Sleep(kPollMs);
            DropStalePartialReply();
            if (!resent && (halfTime < mClock->GetTickMs() || mResendRequested)) {
                WriteToPort(aPacket, aName);
                resent = true;
                PrintLine("Retry sending spindle controller packet");
            }
        }
        if (!mReplyReceived)
            TakeWhatThePortHolds();
    }

    if (mReplyReceived) {
        std::lock_guard<std::mutex> lock(mReceptionLock);
        return mReplyPacket;
    }
    {
        // The link is idle again: late bytes are dropped.
        std::lock_guard<std::mutex> lock(mReceptionLock);
        mReplyReceived = true;
    }
    if (!aKeepLink)
        mNeedsReconnect = true;
    NLog::Log(&mLogSource, kLogCategory, NLog::LEVEL_SWD2, "No response from controller to %s", aName.c_str());
    throw NUtils::NWException("no response from controller");
}

void AMC_Controller_Instance::SetPort(std::shared_ptr<NUtils::NSerialPort> aPort)
{
    std::shared_ptr<NUtils::NSerialPort> old;
    {
        std::lock_guard<std::mutex> lock(mPortPointerLock);
        old = std::move(mSerialPort);
        mSerialPort = std::move(aPort);
    }
    // The old port (and its thread) ends here, outside the lock.
}

bool AMC_Controller_Instance::PumpPort()
{
    std::shared_ptr<NUtils::NSerialPort> port;
    {
        std::lock_guard<std::mutex> lock(mPortPointerLock);
        port = mSerialPort;
    }
    if (!port)
        return false;
    try {
        return port->Pump();
    } catch (const NUtils::NWException& e) {
        // The port's own thread meets the same failure; the exchange is
        // judged by its reply.
        NLog::Log(&mLogSource, kLogCategory, NLog::LEVEL_SWD2, "Serial port pass failed: %s",
                  e.GetText().Str().c_str());
        return false;
    }
}

void AMC_Controller_Instance::TakeWhatThePortHolds()
{
    // The reply is judged by what reached the port before the deadline, not
    // by whether the port's thread has had its turn since: bytes the device
    // holds are taken now. A few passes at most: a reply is far shorter than
    // one pass takes.
    for (int pass = 0; pass < 4 && !mReplyReceived; ++pass) {
        if (!PumpPort())
            break;
    }
}

void AMC_Controller_Instance::UpdateObserver(NUtils::NObservable* aSource, void*)
{
    if (aSource != mInput.get())
        return;
    // The reader thread holds the input stream while it notifies.
    std::lock_guard<std::mutex> lock(mReceptionLock);
    char buffer[256];
    unsigned got = 0;
    while ((got = mInput->Read(buffer, sizeof buffer)) > 0)
        mReceived.insert(mReceived.end(), buffer, buffer + got);
    if (mReplyReceived) {
        // Nobody waits: bytes that come now belong to no request.
        mReceived.clear();
        mPartialSince = 0;
        return;
    }
    ParseReceived();
}

void AMC_Controller_Instance::DropReceived(bool aAskResend)
{
    mReceived.clear();
    mPartialSince = 0;
    if (aAskResend)
        mResendRequested = true;
}

void AMC_Controller_Instance::ParseReceived()
{
    AMC_CRC_Calc crc;
    while (!mReceived.empty()) {
        // Bytes before a start of frame (a line feed after an echoed packet,
        // line noise) belong to no packet.
        auto start = std::find(mReceived.begin(), mReceived.end(), kStartOfFrame);
        mReceived.erase(mReceived.begin(), start);
        if (mReceived.empty())
            break;

        if (mReceived.size() >= kHeaderSize) {
            // The header CRC is checked before its length is trusted.
            const uint16_t expected = crc.CalculateCRC(std::vector<uint8_t>(mReceived.begin(), mReceived.begin() + 6));
            if (expected != ((mReceived[6] << 8) | mReceived[7])) {
                NLog::Log(&mLogSource, kLogCategory, NLog::LEVEL_SWD2, "Reply header CRC mismatch");
                DropReceived(true);
                return;
            }
        }

        AMC_Packet packet(kLogCategory);
        size_t used = 0;
        if (packet.ReadPacket(mReceived.data(), mReceived.size(), used) == AMC_Packet::READ_INCOMPLETE) {
            if (mPartialSince == 0)
                mPartialSince = std::max<uint64_t>(mClock->GetTickMs(), 1);
            return;
        }
        mReceived.erase(mReceived.begin(), mReceived.begin() + static_cast<std::ptrdiff_t>(used));
        mPartialSince = 0;

        if (!packet.HasValidCRCs()) {
            NLog::Log(&mLogSource, kLogCategory, NLog::LEVEL_SWD2, "Reply data CRC mismatch");
            DropReceived(true);
            return;
        }
        if (packet.GetHeader().GetAddress() != kHostAddress)
            continue; // not for the host (another drive's answer, our own echo)
        // The status bytes are the drive's own business: kept with the
        // reply, never judged here.
        mReplyPacket = packet;
        mReplyReceived = true;
        DropReceived(false);
        return;
    }
    mPartialSince = 0;
}

void AMC_Controller_Instance::DropStalePartialReply()
{
    std::lock_guard<std::mutex> lock(mReceptionLock);
    if (mPartialSince == 0 || mReplyReceived)
        return;
    if (mClock->GetTickMs() - mPartialSince < kPartialReplyMs)
        return;
    // Named after the part of the packet that is missing.
    NLog::Log(mReceived.size() < kHeaderSize ? "AMC_Packet_Header" : "AMC_Packet_Data", kLogCategory,
              NLog::LEVEL_SWD2, "Read input stream has less data than expected");
    DropReceived(true);
}
