#include "dcs/link/NDcsConnection.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "nutils/thread/NThread.h"
#include "nutils/text/NWException.h"

namespace {
constexpr std::size_t kDefLineLimit = 70;

NUtils::NWClassID ConnectionClassId()
{
    NDcsConnection_Language table;
    return table.GetClassID();
}

void WriteByte(const std::shared_ptr<NUtils::NOutputStream>& stream, char c)
{
    NUtils::NSemaphoreGuard lock(*stream);
    stream->Write(c);
}

bool IsEmpty(const std::shared_ptr<NUtils::NOutputStream>& stream)
{
    NUtils::NSemaphoreGuard lock(*stream);
    return stream->IsEmpty();
}

// The raw text ends with a GS that no ESC escapes.
bool EndsWithTerminator(const std::string& raw)
{
    const std::size_t n = raw.size();
    return n > 0 && raw[n - 1] == NDcsElement::mEndOfMessage && (n < 2 || raw[n - 2] != NDcsElement::mESC);
}
} // namespace

NDcsConnection_Language::NDcsConnection_Language() : NUtils::NWLanguageDefinition("NDcs", "NDcsConnection")
{
    LoadText();
}

void NDcsConnection_Language::DefineText()
{
    SetText("ERR_INVALID_DATA_FROM_HOST", "Invalid data was received from the host.");
    SetText("ERR_NO_RESPONSE_FROM_HOST", "No response (ACK/NAK) was received from the host.");
    SetText("ERR_RECEIVED_NAK_FROM_HOST", "A NAK was received from the host.");
    SetText("ERR_UNRECOGNIZED_CONFIRMATION", "An unrecognized confirmation was received from the host.");
    SetText("ERR_NON_ZERO_STATUS", "The response status returned from the host is non-zero.");
    SetText("ERR_INVALID_DEF_RESPONSE", "The DEF response from the host is invalid.");
    SetText("ERR_INVALID_REQUEST", "An invalid request we recevied from the device.");
    SetText("ERR_NO_LOCAL_FILE", "The requested local job file does not exist");
    SetText("ERR_CRC_MISSMATCH", "The sent CRC does not match the calculated CRC");
    SetText("ERR_SHUTDOWN_REQ", "Shutdown requested");
    SetText("ERR_STATUS", "The response status returned from the host is %STRING_A%");
    SetText("ERR_PACKET_TOO_SLOW", "The host did not send the whole packet within the packet time limit.");
    SetText("ERR_PACKET_TOO_LARGE", "The host sent a packet larger than the packet size limit.");
}

NDcsConnection::NDcsConnection(const NDcsEnvironment& environment, NDcsLinkOptions* options, int connType,
                               const std::string& logName)
    : NUtils::NWLanguage(ConnectionClassId()),
      mPacketSema("PacketSema", 1, 1),
      mEnvironment(environment),
      mOptions(options),
      mConnType(connType),
      mLogSource(logName)
{
}

NDcsConnection::~NDcsConnection()
{
    std::cout << "~NDcsConnection()" << std::endl;
    ClearIOPointers();
}

void NDcsConnection::Fail(const char* key) const
{
    throw NUtils::NWException(this, key);
}

void NDcsConnection::LogLine(int level, const char* format, ...) const
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    NLog::Log(&mLogSource, NLog::LOG_DCS, level, "%s", buffer);
}

void NDcsConnection::InitIOForConnectionType()
{
    ClearIOPointers();
    if (mEnvironment.mRollType == 0) {
        InitIOForConnectionToHost();
    } else {
        InitIOForConnectionToDevice();
    }
}

void NDcsConnection::InitIOForConnectionToHost()
{
    if (!mOptions) {
        return;
    }
    if (mEnvironment.mConnectionType == 1 && mConnType == DCS_CONN_LOCAL_FILE) {
        mFile = std::make_unique<NDcsFile>(mEnvironment);
    } else if (mOptions->mConnectionPortType == 2) {
        mSerial = std::make_unique<NDcsSerial>(mEnvironment);
    } else if (mOptions->mConnectionPortType == 8) {
        mEnvironment.mPort = std::to_string(mOptions->mPort);
        mUdp = std::make_unique<NDcsUdp>(mEnvironment);
        if (mUdp->HasClient()) {
            mEnvironment.mAddress = mUdp->GetLocalIpAddress();
        }
        mTcp = std::make_unique<NDcsTcp>(mEnvironment);
        if (mUdp->HasClient()) {
            mUdp->BroadcastAutoconnectPacket();
        }
    }
    NDcsIo* active = GetActiveConnection(true);
    auto input = active->GetInputStream();
    NUtils::NSemaphoreGuard lock(*input);
    input->AddObserver(this, NUtils::OBSERVER_NORMAL);
    input->EscapeChar(NDcsElement::mESC);
    input->TriggerOnChar(NDcsElement::mEndOfMessage);
    mObservedStream = input.get();
}

void NDcsConnection::InitIOForConnectionToDevice()
{
    if (!mOptions) {
        return;
    }
    if (mEnvironment.mConnectionType == 1 && mConnType == DCS_CONN_LOCAL_FILE) {
        mFile = std::make_unique<NDcsFile>(mEnvironment);
    } else if (mOptions->mConnectionPortType == 2) {
        mSerial = std::make_unique<NDcsSerial>(mEnvironment);
    } else if (mOptions->mConnectionPortType == 8) {
        mEnvironment.mPort = std::to_string(mOptions->mPort);
        if (mEnvironment.mAddress.empty()) {
            mEnvironment.mAddress = NUtils::NUdpClient::GetLocalIPAddress();
            if (mEnvironment.mAddress.empty()) {
                mEnvironment.mAddress = "127.0.0.1";
            }
        }
        mUdp = std::make_unique<NDcsUdp>(mEnvironment);
        if (mOptions->mConnection != 3) {
            mTcp = std::make_unique<NDcsTcp>(mEnvironment);
        }
    }
}

void NDcsConnection::StopObservingInput(NDcsIo* channel)
{
    auto input = channel->GetInputStream();
    if (input && input.get() == mObservedStream) {
        NUtils::NSemaphoreGuard lock(*input);
        input->RemoveObserver(this);
        mObservedStream = nullptr;
    }
}

void NDcsConnection::ClearIOPointers()
{
    if (mFile) {
        StopObservingInput(mFile.get());
        mFile.reset();
    }
    if (mSerial) {
        StopObservingInput(mSerial.get());
        mSerial.reset();
    }
    if (mTcp) {
        StopObservingInput(mTcp.get());
        mTcp.reset();
    }
    if (mUdp) {
        StopObservingInput(mUdp.get());
        mUdp.reset();
    }
}

NDcsIo* NDcsConnection::GetActiveConnection(bool required) const
{
    if (mFile) return mFile.get();
    if (mSerial) return mSerial.get();
    if (mTcp) return mTcp.get();
    if (mUdp) return mUdp.get();
    if (required) {
        throw NUtils::NWException("ERR_NO_CONNECTION_SETUP");
    }
    return nullptr;
}

void NDcsConnection::CheckStop(const char* /*what*/)
{
    if (mStopRequest) {
        LogLine(NLog::LEVEL_ERR, "Stop waiting for response due to shutdown request");
        Fail("ERR_SHUTDOWN_REQ");
    }
}

bool NDcsConnection::WaitForDataFromConnection()
{
    auto input = GetActiveConnection(true)->GetInputStream();
    auto look = [&input](unsigned long& size, bool& endsWithGs) {
        NUtils::NSemaphoreGuard lock(*input);
        size = input->GetSize();
        endsWithGs = !input->IsEmpty() && input->GetLastChar() == NDcsElement::mEndOfMessage;
    };
    const std::uint64_t start = NThread::GetTickMs();
    unsigned long startSize = 0;
    bool complete = false;
    look(startSize, complete);
    unsigned long size = startSize;
    std::uint64_t deadline = start + mEnvironment.mDataTimeout;
    // Silence ends the wait after the data time-out, but bytes that keep
    // trickling in do not hold it open past the packet's own limit; nor may
    // a packet grow past its size limit.
    const std::uint64_t packetDeadline = start + mEnvironment.mPacketTimeout;
    mPacketDeadline = packetDeadline;
    mPacketRefusal = nullptr;
    while (!complete && NThread::GetTickMs() <= deadline) {
        unsigned long now = 0;
        bool endsWithGs = false;
        look(now, endsWithGs);
        if (now != size) {
            size = now;
            deadline = NThread::GetTickMs() + mEnvironment.mDataTimeout;
            complete = endsWithGs;
        }
        if (!complete && size >= mEnvironment.mMaxPacketSize) {
            LogLine(NLog::LEVEL_ERR, "Packet larger than %llu bytes",
                    static_cast<unsigned long long>(mEnvironment.mMaxPacketSize));
            mPacketRefusal = "ERR_PACKET_TOO_LARGE";
            break;
        }
        if (!complete && size > 0 && NThread::GetTickMs() > packetDeadline) {
            LogLine(NLog::LEVEL_ERR, "Packet not complete within %llu ms",
                    static_cast<unsigned long long>(mEnvironment.mPacketTimeout));
            mPacketRefusal = "ERR_PACKET_TOO_SLOW";
            break;
        }
        CheckStop("data");
        if (!complete) {
            NThread::Sleep(10);
        }
    }
    mPacketComplete = complete;
    // Bytes that were already waiting count as data too: a packet often
    // arrives together with the ACK of the request.
    if (size != startSize || complete || size > 0) {
        LogLine(NLog::LEVEL_USR, "Done waiting for data timeout = false. Took %d",
                static_cast<int>(NThread::GetTickMs() - start));
        return false;
    }
    if (mEnvironment.mRollType == 0) {
        LogLine(NLog::LEVEL_USR, "Timeout in wait for data from connection");
    }
    Fail("ERR_NO_RESPONSE_FROM_HOST");
}

bool NDcsConnection::ReceiveData(bool timedOut, NDcsPacket& packet)
{
    mRefused = false;
    mLineBusy = false;
    if (timedOut) {
        return false;
    }
    NDcsIo* channel = GetActiveConnection(true);
    auto input = channel->GetInputStream();
    auto output = channel->GetOutputStream();
    if (mPacketRefusal) {
        // Neither kept nor parsed; the host is told at once. The rest of a
        // packet too large is still on its way: it is dropped up to the
        // packet's end. One too slow has no end in sight.
        Refuse(output);
        if (std::string_view(mPacketRefusal) == "ERR_PACKET_TOO_LARGE") {
            mLineBusy = !DrainRefusedPacket(input);
        } else {
            NUtils::NSemaphoreGuard lock(*input);
            input->Clear();
            mLineBusy = true;
        }
        Fail(mPacketRefusal);
    }
    try {
        // RecvPacket takes the input stream's lock itself.
        packet.RecvPacket(input);
    } catch (const NUtils::NWException& e) {
        // Bytes without a packet's start, or a packet that cannot be decoded.
        Refuse(output);
        LogLine(NLog::LEVEL_USR, "No packet in the bytes received: %s", e.GetText().GetUTF8());
        Fail("ERR_INVALID_DATA_FROM_HOST");
    }
    const bool ended = EndsWithTerminator(packet.GetRawText());
    if (!ended || !packet.IsValid()) {
        // A cut-off packet is never acknowledged, whatever its CRC reads.
        Refuse(output);
        if (!ended) {
            LogLine(NLog::LEVEL_USR, "Packet ended without its terminator");
            Fail("ERR_INVALID_DATA_FROM_HOST");
        }
        LogLine(NLog::LEVEL_USR, "CRC Does not match");
        Fail("ERR_CRC_MISSMATCH");
    }
    LogLine(NLog::LEVEL_USR, "write acknowledgement");
    WriteByte(output, NDcsElement::mACK);
    // A peer gone away before the ACK left does not spoil the packet itself.
    WaitForOutput(output);
    LogLine(NLog::LEVEL_USR, "Return valid packet");
    return true;
}

void NDcsConnection::Refuse(const std::shared_ptr<NUtils::NOutputStream>& output)
{
    WriteByte(output, NDcsElement::mNACK);
    mRefused = true;
}

bool NDcsConnection::DrainRefusedPacket(const std::shared_ptr<NUtils::NInputStream>& input)
{
    char previous = 0;
    std::uint64_t silence = NThread::GetTickMs() + mEnvironment.mDataTimeout;
    while (true) {
        bool any = false;
        bool ended = false;
        {
            NUtils::NSemaphoreGuard lock(*input);
            while (!ended && !input->IsEmpty()) {
                const char c = input->Read(true);
                any = true;
                ended = c == NDcsElement::mEndOfMessage && previous != NDcsElement::mESC;
                previous = c;
            }
        }
        // Bytes behind the end stay: they are the host's next packet.
        if (ended) {
            return true;
        }
        const std::uint64_t now = NThread::GetTickMs();
        if (any) {
            silence = now + mEnvironment.mDataTimeout;
        } else if (now > silence) {
            return true;
        }
        if (now > mPacketDeadline) {
            return false;
        }
        CheckStop("drain");
        NThread::Sleep(10);
    }
}

bool NDcsConnection::HostSendsAgain()
{
    auto input = GetActiveConnection(true)->GetInputStream();
    const std::uint64_t deadline = NThread::GetTickMs() + mEnvironment.mResponseTimeout;
    while (true) {
        {
            NUtils::NSemaphoreGuard lock(*input);
            if (!input->IsEmpty()) {
                return true;
            }
        }
        if (NThread::GetTickMs() > deadline) {
            return false;
        }
        CheckStop("resend");
        NThread::Sleep(10);
    }
}

void NDcsConnection::DropLine(const char* reason)
{
    NDcsIo* channel = GetActiveConnection(false);
    if (!channel) {
        return;
    }
    LogLine(NLog::LEVEL_ERR, "Line to the host dropped: %s", reason);
    WaitForOutput(channel->GetOutputStream());
    if (channel == mTcp.get()) {
        mTcp->HangUp();
    }
    auto input = channel->GetInputStream();
    NUtils::NSemaphoreGuard lock(*input);
    input->Clear();
}

void NDcsConnection::WaitForOutput(const std::shared_ptr<NUtils::NOutputStream>& output)
{
    const std::uint64_t deadline = NThread::GetTickMs() + mEnvironment.mResponseTimeout;
    while (!IsEmpty(output) && NThread::GetTickMs() <= deadline) {
        CheckStop("output");
        NThread::Sleep(1);
    }
}

void NDcsConnection::WaitForResponse()
{
    auto input = GetActiveConnection(true)->GetInputStream();
    LogLine(NLog::LEVEL_USR, "Wait for Response");
    const std::uint64_t start = NThread::GetTickMs();
    while (true) {
        // The clock is read before the input is looked at: an answer that is
        // in is taken however late this thread came to look, and the time-out
        // is only for an answer not yet in.
        const std::uint64_t now = NThread::GetTickMs();
        bool any = false;
        {
            NUtils::NSemaphoreGuard lock(*input);
            any = !input->IsEmpty();
        }
        CheckStop("response");
        if (any) {
            return;
        }
        if (now - start > mEnvironment.mResponseTimeout) {
            LogLine(NLog::LEVEL_ERR, "Timeout waiting for response. Max Time Allowed %d",
                    static_cast<int>(mEnvironment.mResponseTimeout));
            Fail("ERR_NO_RESPONSE_FROM_HOST");
        }
        NThread::Sleep(10);
    }
}

void NDcsConnection::CheckForFailure(std::uint32_t attempt, bool noAnswer, char answer)
{
    if (attempt != mEnvironment.mRetryCount) {
        return;
    }
    if (noAnswer) {
        Fail("ERR_NO_RESPONSE_FROM_HOST");
    }
    if (answer == NDcsElement::mNACK) {
        Fail("ERR_RECEIVED_NAK_FROM_HOST");
    }
    Fail("ERR_UNRECOGNIZED_CONFIRMATION");
}

void NDcsConnection::SendPacketAndGetAck(const NDcsPacket& packet)
{
    NDcsIo* channel = GetActiveConnection(true);
    auto input = channel->GetInputStream();
    auto output = channel->GetOutputStream();
    for (std::uint32_t attempt = 0;; ++attempt) {
        {
            NUtils::NSemaphoreGuard lock(*input);
            input->Clear();
        }
        packet.SendPacket(output, true);
        WaitForResponse();
        bool empty = true;
        char reply = ' ';
        {
            NUtils::NSemaphoreGuard lock(*input);
            empty = input->IsEmpty();
            if (!empty) {
                reply = input->Read(false);
            }
        }
        if (reply == NDcsElement::mACK) {
            NUtils::NSemaphoreGuard lock(*input);
            input->Read(true);
            return;
        }
        CheckForFailure(attempt, empty, reply);
    }
}

bool NDcsConnection::GetPacketAndSendAck(NDcsPacket& packet)
{
    for (std::uint32_t resends = 0;; ++resends) {
        const bool timedOut = WaitForDataFromConnection();
        try {
            ReceiveData(timedOut, packet);
            return true;
        } catch (const NUtils::NWException&) {
            if (!mRefused || mStopRequest) {
                throw;
            }
            if (mLineBusy) {
                DropLine("the refused packet does not end");
                throw;
            }
            // Quiet: the host took the NAK and gave up, or never resends.
            if (!HostSendsAgain()) {
                throw;
            }
            if (resends == mEnvironment.mReceiveRetryCount) {
                DropLine("the host goes on sending the refused packet");
                throw;
            }
            LogLine(NLog::LEVEL_USR, "The host sends the packet again");
        }
    }
}

std::string NDcsConnection::StripLeadingZeros(const std::string& text) const
{
    if (!mOptions || !mOptions->mStripLeadingZeros) {
        return text;
    }
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string() : text.substr(first);
}

void NDcsConnection::AddInterfaceRecords(NDcsPacket& packet) const
{
    for (const auto& offer : mEnvironment.mTrcfmts) {
        packet.addRecord(std::make_unique<NDcsRecord>("TRCFMT=" + DCS2STR(offer.mFormat) + ";" +
                                                      DCS2STR(offer.mNumberOfPoints) + ";" + DCS2STR(offer.mSpacing) +
                                                      ";" + DCS2STR(offer.mSide)));
    }
    for (const char* format : {"DRLFMT=C", "DRLFMT=E", "DRLFMT=B"}) {
        packet.addRecord(std::make_unique<NDcsRecord>(format));
    }
}

void NDcsConnection::AddDefinitionRecords(NDcsPacket& packet) const
{
    packet.addRecord(std::make_unique<NDcsRecord>("DEF=FIRSTREQ"));
    std::string line;
    for (std::size_t i = 0; i < mEnvironment.mDefs.size(); ++i) {
        if (line.empty()) {
            line = "D=";
        }
        line += mEnvironment.mDefs[i];
        if (line.size() > kDefLineLimit || i + 1 == mEnvironment.mDefs.size()) {
            packet.addRecord(std::make_unique<NDcsRecord>(line));
            line.clear();
        } else {
            line += ";";
        }
    }
    packet.addRecord(std::make_unique<NDcsRecord>("ENDDEF=FIRSTREQ"));
}

void NDcsConnection::UpdateObserver(NUtils::NObservable* /*source*/, void* /*argument*/)
{
    mPacketSema.V();
}
