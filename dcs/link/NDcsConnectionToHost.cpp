#include "dcs/link/NDcsConnectionToHost.h"

#include "dcs/link/NDcsSessionLookup.h"

#include <fstream>
#include <iostream>

#include "nutils/thread/NThread.h"
#include "nutils/text/NWException.h"

namespace {
// The host session writes these names into the working folder as they stand.
constexpr const char* kLastJobDownload = "temp\\LastJobDownload.job";
constexpr const char* kLastJob = "temp\\LastJob.job";

// Writes the file under exactly this name (a backslash stays part of it);
// a file that cannot be opened is skipped.
void WriteCopy(const std::string& path, const NDcsPacket& packet, bool raw)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return;
    }
    if (raw) {
        file << packet.GetRawText();
    } else {
        for (const auto& record : packet.GetRecords()) {
            file << record->mLine << '\n';
        }
    }
}
} // namespace

NDcsConnectionToHost::NDcsConnectionToHost(const NDcsEnvironment& environment, NDcsLinkOptions& options)
    : NDcsConnection(environment, &options, DCS_CONN_HOST, "DcsToHost"), mLinkOptions(options)
{
    mLinkOptions.AddObserver(this, NUtils::OBSERVER_NORMAL);
    try {
        InitIOForConnectionType();
    } catch (...) {
        mLinkOptions.RemoveObserver(this);
        throw;
    }
}

NDcsConnectionToHost::~NDcsConnectionToHost()
{
    std::cout << "~NDcsConnectionToHost()" << std::endl;
    mStopRequest = true;
    mLinkOptions.RemoveObserver(this);
}

std::string NDcsConnectionToHost::FilePath(const char* name) const
{
    if (mWorkingFolder.empty()) {
        return name;
    }
    return mWorkingFolder.back() == '/' ? mWorkingFolder + name : mWorkingFolder + "/" + name;
}

bool NDcsConnectionToHost::IsReady() const
{
    if (mTcp) {
        if (mTcp->GetClient() && mTcp->GetClient()->IsOpen()) return true;
        if (mTcp->GetServer() && mTcp->GetServer()->HasConnection()) return true;
    }
    return mSerial && mSerial->HasConnection();
}

bool NDcsConnectionToHost::IsLineLost() const
{
    return mTcp && mTcp->GetClient() && !mTcp->GetClient()->IsOpen();
}

void NDcsConnectionToHost::ConnectToHost()
{
    mConnectTime = NThread::GetTickMs();
    InitializeIfNeeded();
}

void NDcsConnectionToHost::CheckStatus(const NDcsPacket& packet) const
{
    const NDcsRecord* status = packet.findRecord("STATUS");
    if (!status) {
        throw NUtils::NWException(this, "ERR_STATUS", NUtils::NWStringVar("STRING_A", "no STATUS"));
    }
    if (status->GetValue(0)->GetInt() != 0) {
        throw NUtils::NWException(this, "ERR_STATUS", NUtils::NWStringVar("STRING_A", status->ToString()));
    }
}

void NDcsConnectionToHost::InitializeIfNeeded()
{
    if (mEnvironment.mINitType != 0) {
        return;
    }
    const std::uint64_t start = NThread::GetTickMs();
    while (!IsReady()) {
        if (mStopRequest) {
            Fail("ERR_SHUTDOWN_REQ");
        }
        NThread::Sleep(100);
        if (NThread::GetTickMs() - start > 5000) {
            LogLine(1, "No host within 5000 ms: initialisation not done");
            Fail("ERR_NO_RESPONSE_FROM_HOST");
        }
    }
    std::cout << "DCS initialisation starts" << std::endl;

    NDcsPacket request;
    request.addRecord(std::make_unique<NDcsRecord>("REQ=INI"));
    SendPacketAndGetAck(request);

    NDcsPacket first;
    GetPacketAndSendAck(first);
    CheckStatus(first);

    NDcsPacket answer;
    for (const char* text : {"ANS=INI", "STATUS=0", "DEV=EDG", "VEN=ZRV", "MODEL=Kv4", "OMAV=3.11"}) {
        answer.addRecord(std::make_unique<NDcsRecord>(text));
    }
    answer.addRecord(std::make_unique<NDcsRecord>("SN=" + mLinkOptions.GetSerialNumber()));
    AddInterfaceRecords(answer);
    AddDefinitionRecords(answer);
    SendPacketAndGetAck(answer);

    NDcsPacket second;
    GetPacketAndSendAck(second);
    CheckStatus(second);
    const NDcsRecord* def = second.findRecord("DEF");
    if (!def) {
        Fail("ERR_INVALID_DEF_RESPONSE");
    }
    mDefinitionNumber = static_cast<std::uint32_t>(def->GetValue(1)->GetInt());
    if (const NDcsRecord* format = second.findRecord("TRCFMT")) {
        mNegotiatedFormat = format->GetValue(0)->GetInt();
        std::cout << "Using traceformat " << mNegotiatedFormat << std::endl;
    }
}

void NDcsConnectionToHost::DownloadJob(const std::string& jobNumber, NDcsJobTarget& job,
                                       NDcsLensLookup* frameDatabase, NDcsLensLookup* drillDatabase)
{
    while (NThread::GetTickMs() < mConnectTime + mEnvironment.mRequestDelay) {
        if (mStopRequest) {
            Fail("ERR_SHUTDOWN_REQ");
        }
        NThread::Sleep(1);
    }
    const std::string number = StripLeadingZeros(jobNumber);
    NDcsPacket request;
    if (mEnvironment.mINitType == 2) {
        request.addRecord(std::make_unique<NDcsRecord>("REQ=EDG"));
        request.addRecord(std::make_unique<NDcsRecord>("JOB=" + number));
        for (const char* text : {"DEV=EDG", "VEN=ZRV", "MODEL=Kv4"}) {
            request.addRecord(std::make_unique<NDcsRecord>(text));
        }
        AddInterfaceRecords(request);
    } else {
        request.addRecord(std::make_unique<NDcsRecord>("REQ=" + DCS2STR(mDefinitionNumber)));
        request.addRecord(std::make_unique<NDcsRecord>("JOB=" + number));
    }
    SendPacketAndGetAck(request);

    NDcsPacket packet;
    GetPacketAndSendAck(packet);
    WriteCopy(FilePath(kLastJobDownload), packet, true);
    CheckStatus(packet);

    const bool frameFound = UpdateWithFrameData(packet, frameDatabase);
    const bool drillFound = frameFound ? false : UpdateWithDrillData(packet, drillDatabase);
    job.Parse(packet);
    if (frameFound || drillFound) {
        job.SetNumber(job.GetNumber() + " (" + job.GetFrameDescription() + ")");
    }
    job.SetMergedWithFrameFile(frameFound);
    WriteCopy(FilePath(kLastJob), packet, false);
}

void NDcsConnectionToHost::SendJobPacket(const std::string& /*jobNumber*/, const NDcsPacket& /*packet*/)
{
    throw NUtils::NWException("send job packet not valid for edger");
}

bool NDcsConnectionToHost::UpdateWithFrameData(NDcsPacket& packet, NDcsLensLookup* database)
{
    return NDcsSession::Lookup(packet, database);
}

bool NDcsConnectionToHost::UpdateWithDrillData(NDcsPacket& packet, NDcsLensLookup* database)
{
    return NDcsSession::Lookup(packet, database);
}

bool NDcsConnectionToHost::UpdateWithChemData(NDcsPacket& packet, NDcsLensLookup* database)
{
    return NDcsSession::Lookup(packet, database);
}
