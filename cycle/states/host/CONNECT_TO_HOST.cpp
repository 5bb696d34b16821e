/*
 * Turns the machine's DCS options into an environment and opens the links over which jobs come.
 * ConfigureEnvironment fills the part both links share; ConnectToLocal returns at once if the
 * status already holds a local link, while ConnectToHost builds a new host link whenever a
 * connection type is set. The outcome goes into the edger status and the options' connection flag,
 * and a failure is thrown only when a download waits as the follow-up state. That follow-up
 * belongs to this state until GetNextState hands it on.
 */
#include "cycle/states/host/CONNECT_TO_HOST.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/StateSupport.h"
#include "dcs/convert/NDcsOptions.h"
#include "dcs/link/NDcsConnectionToHost.h"
#include "dcs/link/NDcsConnectionToLocalFile.h"
#include "dcs/link/NDcsEnvironment.h"
#include "dcs/link/NDcsJobLink.h"
#include "dcs/protocol/NDcsParser.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "nutils/text/NWException.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace NUtils;

// The keys are looked up by string further down, so a key renamed here must be renamed there too;
// the compiler does not notice a mismatch.
void CONNECT_TO_HOST_Language::DefineText()
{
    SetText("CONNECTING_TO_HOST", "Connecting to host...");
    SetText("NO_HOST_CONFIGURED", "Unable to connect to the host computer.  No host device is configured.");
    SetText("UNABLE_TO_CONNECT_TO_HOST",
            "Unable to connect to the host computer.  Please verify that the connections and settings are correct.");
}

namespace NEdgerCycleStates {

namespace {

constexpr int kConnectionNone = 0;
constexpr int kSerial = 2;
constexpr int kSerialAlt1 = 6;
constexpr int kSerialAlt2 = 7;
constexpr int kLocal = 4;
constexpr int kRemote = 5;
// This id and the next stand for a whole set; other ids of the two options are used directly as
// the point count or the spacing letter.
constexpr int kBothPointCounts = 3;
constexpr int kAllSpacings = 4;
constexpr const char* kSerialDevice = "/dev/ttyS3";

// Guards gTimings, which SetLinkTimings may write while another thread is in ConnectToHost.
std::mutex gTimingsMutex;
std::optional<CONNECT_TO_HOST::LinkTimings> gTimings;

// The host connection keeps a reference to the option values it reads; they
// live in the same allocation and go after the connection.
struct HostLink {
    HostLink(const NDcsEnvironment& environment, NDcsOptions& options) : linkOptions(options), connection(environment, linkOptions) {}
    // Must stay declared before the connection: members are built in declaration order and
    // destroyed in reverse, and the connection's constructor already takes this object.
    NDcsOptionsLink linkOptions;
    NDcsConnectionToHost connection;
};

std::shared_ptr<NDcsConnectionToHost> MakeHostConnection(const NDcsEnvironment& environment, NDcsOptions& options)
{
    auto link = std::make_shared<HostLink>(environment, options);
    // The aliasing constructor shares ownership of the whole HostLink but points at its connection
    // member, so the last holder of the connection also frees the option values.
    return std::shared_ptr<NDcsConnectionToHost>(link, &link->connection);
}

bool IsSerial(int type)
{
    return type == kSerial || type == kSerialAlt1 || type == kSerialAlt2;
}

} // namespace

CONNECT_TO_HOST::CONNECT_TO_HOST(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp)
    : NEdgerCycleState(status, machine), NWLanguage(CONNECT_TO_HOST_Language().GetClassID()), followUpState(followUp)
{
}

CONNECT_TO_HOST::~CONNECT_TO_HOST()
{
    delete followUpState;
}

void CONNECT_TO_HOST::SetLinkTimings(std::optional<LinkTimings> timings)
{
    std::lock_guard<std::mutex> lock(gTimingsMutex);
    gTimings = timings;
}

void CONNECT_TO_HOST::ExecuteState()
{
    ConnectToLocal(status, machine);
    ConnectToHost();
}

NCycleState* CONNECT_TO_HOST::GetNextState(NCycleCommand*)
{
    // The exchange empties the member as it hands the state over, so the destructor does not
    // delete what the caller now holds.
    if (followUpState != nullptr)
        return std::exchange(followUpState, nullptr);
    return Maker().Ready(status, machine, false);
}

NCycleState* CONNECT_TO_HOST::HandleError(std::string)
{
    return Maker().Ready(status, machine, true);
}

// The caller sets mConnectionType first, because it decides here which trace formats are added.
void CONNECT_TO_HOST::ConfigureEnvironment(NDcsEnvironment* environment, NMachine* machine)
{
    NDcsOptions* options = machine->GetDcsOptions();
    environment->mRollType = 0;
    environment->mDeviceType = "EDG";
    environment->mVendor = "ZRV";
    const auto format = static_cast<std::uint32_t>(options->Trcfmt.GetId());
    if (environment->mConnectionType == kSerialAlt1 || environment->mConnectionType == kSerialAlt2) {
        environment->AddTrcfmt(format, 400, 'E', 'B');
    } else {
        std::vector<std::uint32_t> counts;
        if (options->TrcNumPts.GetId() == kBothPointCounts)
            counts = {400, 800};
        else
            counts = {static_cast<std::uint32_t>(options->TrcNumPts.GetId())};
        std::vector<char> spacings;
        if (options->TrcAngle.GetId() == kAllSpacings)
            spacings = {'E', 'U', 'C'};
        else
            spacings = {static_cast<char>(options->TrcAngle.GetId())};
        // Pairs each count with each spacing: with both sets chosen this adds six formats, 400
        // with E, U and C, then 800 with the same three.
        for (const std::uint32_t count : counts)
            for (const char spacing : spacings)
                environment->AddTrcfmt(format, count, spacing, 'B');
    }
    environment->AddDef(NDcsParser::EdgerDefRecords());
}

void CONNECT_TO_HOST::ConnectToLocal(NEdgerCycleStatus* status, NMachine* machine)
{
    if (status->GetLocalFileConnection())
        return;
    NDcsEnvironment environment;
    environment.mConnectionType = kLocalFileConnection;
    ConfigureEnvironment(&environment, machine);
    environment.mJobFolder = "jobs";
    environment.mJobExtension = "job";
    status->SetLocalFileConnection(std::make_shared<NDcsConnectionToLocalFile>(environment));
}

// Failure rules: without a connection type the call returns quietly, unless DOWNLOAD_JOB is the
// follow-up, when it throws. If opening fails, the status is left without a host connection and
// the options are told so; the error is thrown only if DOWNLOAD_JOB follows and the tray's source
// is the host. A caller without a follow-up therefore has to look in the status for the result.
void CONNECT_TO_HOST::ConnectToHost()
{
    NDcsOptions* options = machine->GetDcsOptions();
    NDcsEnvironment environment;
    environment.mConnectionType = options->Connection.GetId();
    environment.mINitType = options->Initialization.GetId();
    ConfigureEnvironment(&environment, machine);
    {
        std::lock_guard<std::mutex> lock(gTimingsMutex);
        if (gTimings) {
            environment.mRequestDelay = gTimings->requestDelayMs;
            environment.mResponseTimeout = gTimings->responseTimeoutMs;
            environment.mDataTimeout = gTimings->dataTimeoutMs;
        }
    }

    const int type = environment.mConnectionType;
    if (type == kRemote || type == kLocal) {
        environment.mAddress = options->IpAddress.GetValue();
        environment.mPort = std::to_string(options->Port.GetValue());
    } else if (IsSerial(type)) {
        environment.mAddress = machine->InSimulation() ? options->SimulationSerialPort.GetValue() : kSerialDevice;
        environment.mSerialPortSetting.mBaudRate = options->BaudRate.GetId();
    }

    const bool downloadFollows = followUpState != nullptr && followUpState->GetStateID() == "DOWNLOAD_JOB";
    if (type == kConnectionNone) {
        if (downloadFollows) {
            options->UpdateConnectionStatus(false);
            // The download must not run after this error, so its state is deleted here; the member
            // is null by then and the destructor has nothing left to delete.
            delete std::exchange(followUpState, nullptr);
            throw NWException(GetStringID("NO_HOST_CONFIGURED"));
        }
        return;
    }

    try {
        ShowConnectingMessage();
        // The old connection goes first: a host link on a fixed local port
        // must free it before the new one listens there.
        status->SetHostConnection(nullptr);
        std::shared_ptr<NDcsConnectionToHost> connection = MakeHostConnection(environment, *options);
        connection->ConnectToHost();
        // Stored only once it is open, so a reader of the status does not pick up a link that is
        // still connecting.
        status->SetHostConnection(connection);
        ClearConnectingMessage();
        options->UpdateConnectionStatus(true);
    } catch (const std::exception&) {
        status->SetHostConnection(nullptr);
        options->UpdateConnectionStatus(false);
        const bool fromHost = status->tray != nullptr && status->tray->Source.GetId() == NJob::NTray::SOURCE_HOST;
        if (downloadFollows && fromHost) {
            delete std::exchange(followUpState, nullptr);
            throw NWException(GetStringID("UNABLE_TO_CONNECT_TO_HOST"));
        }
    }
}

void CONNECT_TO_HOST::ShowConnectingMessage()
{
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_SILENT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_NONE;
    dialog.text = GetTranslatedText("CONNECTING_TO_HOST").Str();
    SendCycleMessage(dialog);
}

void CONNECT_TO_HOST::ClearConnectingMessage()
{
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_SILENT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_NONE;
    dialog.text = std::string();
    SendCycleMessage(dialog);
}

} // namespace NEdgerCycleStates
