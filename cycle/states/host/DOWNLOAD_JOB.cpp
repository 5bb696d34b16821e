/*
 * Loads one job into the tray, from the host, the local job folder or the recut folder, and leaves
 * it marked as not ready if the load fails. ExecuteState picks DownloadRecutJob or DownloadJob by
 * the tray's source; both reset the tray first and finish in PostDownloadSteps. Errors travel as
 * exceptions: ExecuteState clears the tray and passes them on, and HandleError then releases the
 * host connection if the status code found on the way asks for it. The tray, the status and
 * dropHostConnection carry the state between these steps.
 */
#include "cycle/states/host/DOWNLOAD_JOB.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/StateSupport.h"
#include "cycle/states/host/CONNECT_TO_HOST.h"
#include "dcs/link/NDcsConnectionToHost.h"
#include "dcs/link/NDcsConnectionToLocalFile.h"
#include "dcs/link/NDcsEnvironment.h"
#include "dcs/link/NDcsJobLink.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/files/NSafeFileName.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NUIPreferences.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

using namespace NUtils;

// The keys for host status codes must match those in kStatusCodes, and the others the strings used
// in the methods below; they are joined only at run time.
void DOWNLOAD_JOB_Language::DefineText()
{
    SetText("JOB_NOT_FOUND", "Job not found.");
    SetText("CANT_STORE_DATA", "Can\u2019t store data; job is protected.");
    SetText("GENERAL_ERROR", "General, defined by host or device; the description field describes the error.");
    SetText("CANNOT_PROCESS_JOB", "Cannot process job(data is available in host system, but is not appropriate for "
                                  "the device making the request).");
    SetText("NEED_INITIALIZATION",
            "Need initialization.This would normally be sent by a host when it has been re - started after an auto - "
            "format or preset initialization session has taken place");
    SetText("INVALID_JOB_ID", "Invalid job ID.");
    SetText("MISSING_RECORD",
            "Missing record.The record label for the missing record should appear in the description field.");
    SetText("HOST_ERROR", "Host error.Some internal error prevents the host from meeting the request.The error "
                          "should be described in the description field.");
    SetText("INCOMPATIBLE_DEVICE_HOST", "Incompatible device / host");
    SetText("OUT_OF_RANGE", "A value in a record is out of range.The offending record label should appear in the "
                            "description field.");
    SetText("RECEIVER_IS_BUSY", "Receiver is busy, temporarily unable to fulfill the request.");
    SetText("OUT_OF_SYNC",
            "Out of sync.When a host or device receives an out - of - sync packet, it should issue this status code "
            "and both sides should abort the session.The receiver of such a packet sends a confirmation to the "
            "sender.");
    SetText("INVALID_INITIALIZATION", "Invalid initialization.Something is wrong with the initialization packet.");
    SetText("AUTO_FORMAT_NOT_SUPPORTED",
            "Auto format not supported.This is sent by a host which cannot perform auto format initialization but "
            "which can perform preset initialization.This lets the device know that it should proceed with preset "
            "format initialization.");
    SetText("INITIALIZATION_NOT_SUPPORTED",
            "Initialization not supported.This is sent when a host that cannot perform any type of initialization.");
    SetText("INVALID_REQUEST",
            "Invalid request.This is sent when a host cannot identify the type of request the device is making.");
    SetText("UNSUPPORTED_TRACING_FORMAT",
            "Unsupported tracing format.This is sent when a device attempts to use a tracing form that is not "
            "supported by the host.The status code modifiers(see Table A.22) may be added to this error code to "
            "help indicate the exact nature of the error.");
    SetText("FORMAT_ERROR", "Format error.This is sent when a device or host receives a packet that contains data "
                            "that cannot be parsed in accordance with this Standard.");
    SetText("PROCESS_FAILED",
            "Process failed.This is used only in INF requests sent from devices to hosts to indicate that the "
            "process associated with the most recent request for the job indicated has been completed.This status "
            "indicates that the process did not finish successfully.");
    SetText("INVALID_TOKEN",
            "Invalid TOKEN.This is sent by LDS in an LMS file or packet when a TOKEN value supplied is not accepted "
            "for processing without additional billing, for a reason which may be further detailed in an XSTATUS "
            "record.");
    SetText("SUBSCRIPTION_INVALID",
            "Subscription invalid, or click count exhausted.This is sent by an LDS in an LMS file or packet when "
            "either the subscription agreement for the lab has expired or, in a context in which \u201cclicks\u201d "
            "for lens designs are prepaid, the number of prepaid clicks has been exhausted.");
    SetText("ANOMALOUS_DEVICE_STATE_WARNING", "Anomalous device state warning, indicating a possible problem "
                                              "condition with a device(see section 7.3.7).");
    SetText("ANOMALOUS_DEVICE_STATE_ERROR", "Anomalous device state error, indicating that a device is in a non - "
                                            "functional state(see section 7.3.7)");
    SetText("RIGHT_LENS_TRACE_INVALID", "The provided trace data for the right lens is invalid");
    SetText("LEFT_LENS_TRACE_INVALID", "The provided trace data for the left lens is invalid");
    SetText("RIGHT_LENS_SHELF_INVALID", "The provided trace data for the Right Lens Shelf is invalid");
    SetText("LEFT_LENS_SHELF_INVALID", "The provided trace data for the Left Lens Shelf is invalid");
    SetText("LENS_DRILL_ERROR", "The Drill Records for this job were not all Valid, would you like to continue with "
                                "the invalid feature(s) disabled?");
    SetText("ERR_NO_CONNECTION", "Unable to establish a host connection");
    // STRING_A is the job the host sent and STRING_B the one asked for; ConfirmOtherJob fills one
    // set of variables for this text and the next, which uses only STRING_A.
    SetText("OTHER_JOB_SENT", "Job %STRING_B% was asked for, but the host sent job %STRING_A%.");
    SetText("EDGE_OTHER_JOB", "Edge job %STRING_A%?");
    SetText("DO_REFUSED", "The job's record <%STRING_A%> names no eye to edge: it must be R, L or B.");
    // STRING_A takes the job name and STRING_B the text of the exception, both shortened or
    // escaped in ExecuteState before they reach the screen.
    SetText("ERR_DOWNLOAD_FAILED", "Job %STRING_A% could not be read (%STRING_B%); nothing of it was kept: check "
                                   "the job at the host and download it again.");
}

namespace NEdgerCycleStates {

namespace {

// Atomic because SetErrorDelay and ShowError use it without a lock.
std::atomic<unsigned> gErrorDelayMs{200};

// Ties a host status code to its text key and to whether the host connection is given up after it.
struct StatusCode {
    unsigned code;
    const char* key;
    bool dropsConnection;
};

// The codes have a gap between 21 and 30, so they are looked up by value and not used as an index.
// Code 1, for example, shows JOB_NOT_FOUND and keeps the connection, while code 12 shows
// OUT_OF_SYNC and drops it.
constexpr StatusCode kStatusCodes[] = {
    {1, "JOB_NOT_FOUND", false},
    {2, "CANT_STORE_DATA", false},
    {3, "GENERAL_ERROR", true},
    {4, "CANNOT_PROCESS_JOB", false},
    {5, "NEED_INITIALIZATION", true},
    {6, "INVALID_JOB_ID", false},
    {7, "MISSING_RECORD", false},
    {8, "HOST_ERROR", false},
    {9, "INCOMPATIBLE_DEVICE_HOST", true},
    {10, "OUT_OF_RANGE", true},
    {11, "RECEIVER_IS_BUSY", true},
    {12, "OUT_OF_SYNC", true},
    {13, "INVALID_INITIALIZATION", true},
    {14, "AUTO_FORMAT_NOT_SUPPORTED", true},
    {15, "INITIALIZATION_NOT_SUPPORTED", true},
    {16, "INVALID_REQUEST", true},
    {17, "UNSUPPORTED_TRACING_FORMAT", true},
    {18, "FORMAT_ERROR", true},
    {19, "PROCESS_FAILED", true},
    {20, "INVALID_TOKEN", true},
    {21, "SUBSCRIPTION_INVALID", true},
    {30, "ANOMALOUS_DEVICE_STATE_WARNING", true},
    {31, "ANOMALOUS_DEVICE_STATE_ERROR", true},
};

// The error_code overload reports a failed query as false instead of throwing, so a path that
// cannot be examined counts as absent.
bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// A name typed by the operator or read from a stored job names one file in
// one folder: it must be a single harmless path component as it stands.
bool IsSafeComponent(const std::string& name)
{
    // Compares instead of correcting: a name that Part would change is refused, so no file other
    // than the one named is opened in its place.
    return !name.empty() && NSafeFileName::Part(name) == name;
}

} // namespace

DOWNLOAD_JOB::DOWNLOAD_JOB(NEdgerCycleStatus* status, NMachine* machine, const std::string& jobName, bool diagnosticRun)
    : NEdgerCycleState(status, machine),
      NWLanguage(DOWNLOAD_JOB_Language().GetClassID()),
      jobName(jobName),
      diagnosticRun(diagnosticRun)
{
}

void DOWNLOAD_JOB::SetErrorDelay(unsigned milliseconds)
{
    gErrorDelayMs = milliseconds;
}

// Runs in two stages. Loading happens inside the try block, where a failure empties the tray; the
// status code is examined only after a load that returned normally, and its error leaves this
// method without passing the handlers below.
void DOWNLOAD_JOB::ExecuteState()
{
    NJob::NTray& tray = *status->tray;
    // Whatever ends a download early (a refused packet, a record out of
    // range, a trace format not read, a check of the job) leaves nothing of
    // the job to start, and the operator a dialog that names the cause. A
    // stop, an exit or a machine fault goes on as it came.
    try {
        if (tray.Source.GetId() == NJob::NTray::SOURCE_RECUT) {
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Request to load recut job '%s'.",
                      jobName.c_str());
            DownloadRecutJob();
        } else {
            NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Request to download job '%s'.",
                      jobName.c_str());
            DownloadJob();
        }
    } catch (const NCycleStopException&) {
        // Handlers are tried from top to bottom, so these three have to stay above the wider ones;
        // below them, a stop or an exit could be treated as a failed download.
        throw;
    } catch (const NCycleExitException&) {
        throw;
    } catch (const NMachineInitException&) {
        throw;
    } catch (const NWException& error) {
        // DownloadJob may already have done this before throwing; the second call covers the
        // errors that arrive without it, such as those of DownloadRecutJob.
        MarkDownloadFailed();
        // The log gets the English text whatever language the dialog uses.
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_USR, "Job %s not downloaded: %s",
                  NLog::GetCStyleSafeString(jobName, false).c_str(),
                  NWTranslator::GetText(error.GetErrorID(), NWTranslator::ENGLISH).GetUTF8());
        throw;
    } catch (const std::exception& error) {
        MarkDownloadFailed();
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_USR, "Job %s not downloaded: %s",
                  NLog::GetCStyleSafeString(jobName, false).c_str(), error.what());
        NWStringVar cause;
        cause.Set("STRING_A", Shown(jobName));
        cause.Set("STRING_B", NLog::GetCStyleSafeString(error.what(), false));
        // Wraps a plain exception in one with a text key, so the operator gets a translated
        // sentence with the cause inside it.
        throw NWException(this, "ERR_DOWNLOAD_FAILED", cause);
    }

    // Also reached when the operator declined the host's job, since DropJob ends the download
    // without an exception.
    status->SetShowPauseButton(true);
    status->SetPauseModeActive(machine->GetUIPreferences()->PauseEnabled.GetValue());

    // A job without a STATUS record leaves the code empty: nothing to report.
    const int code = tray.Status.IsEmpty() ? 0 : tray.Status.GetValue();
    // Both download paths set Status to 0 before reading, so a code above 0 here came with this
    // job and not with the previous one.
    if (code > 0) {
        CreateStatusCodeMap();
        const auto key = statusCodeKeys.find(static_cast<unsigned>(code));
        if (key != statusCodeKeys.end()) {
            // Has to be set before ShowError, which throws: HandleError reads the flag afterwards
            // to decide about the connection.
            dropHostConnection = statusCodeDropsConnection[key->first];
            // The host refused the job: what the tray holds is no job to edge.
            tray.JobDataReady = false;
            ShowError(key->second);
        }
    }
}

NCycleState* DOWNLOAD_JOB::GetNextState(NCycleCommand*)
{
    return Maker().Ready(status, machine, false);
}

NCycleState* DOWNLOAD_JOB::HandleError(std::string errorText)
{
    std::cout << "DownloadJob::HandleError " << (dropHostConnection ? 1 : 0) << " " << errorText << std::endl;
    // With the connection gone from the status, the next host download finds none and connects
    // afresh in DownloadJob.
    if (dropHostConnection && status->GetHostConnection())
        status->SetHostConnection(nullptr);
    return Maker().Ready(status, machine, true);
}

// Both maps are emptied and filled from the same table, so they hold the same keys. The callers
// rely on this: after a hit in statusCodeKeys, the [] on the other map finds an entry and does not
// insert a false one.
void DOWNLOAD_JOB::CreateStatusCodeMap()
{
    statusCodeKeys.clear();
    statusCodeDropsConnection.clear();
    for (const StatusCode& entry : kStatusCodes) {
        statusCodeKeys[entry.code] = entry.key;
        statusCodeDropsConnection[entry.code] = entry.dropsConnection;
    }
}

// Does not return: it waits for the error delay, 200 ms unless SetErrorDelay changed it, and then
// throws. DownloadJob depends on that, as the code after its missing-host check uses the host
// pointer without testing it again.
void DOWNLOAD_JOB::ShowError(const std::string& key)
{
    NThread::Sleep(gErrorDelayMs.load());
    throw NWException(GetStringID(key));
}

// Puts tray and status back to a state without a job, for downloads that end in an error; DropJob
// does the similar work for a job the operator turned down.
void DOWNLOAD_JOB::MarkDownloadFailed()
{
    NJob::NTray& tray = *status->tray;
    // Nothing of a job that failed to load stays to be started.
    tray.JobDataReady = false;
    tray.ClearData(true);
    // The page names no job that is not there.
    tray.Number.SetValue(std::string());
    status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
    diagnosticRun = false;
}

// Gets the host's numeric code out of a refused-record error. Returns -1 for other errors and for
// records without a number, so callers can test for a code above 0.
int DOWNLOAD_JOB::StatusCodeOf(const NWException& error)
{
    const NWStringIdVar& id = error.GetErrorID();
    if (id.GetID().GetKey() != "ERR_STATUS")
        return -1;
    const auto& strings = id.GetVars().GetStringVariables();
    const auto record = strings.find("STRING_A");
    if (record == strings.end())
        return -1;
    // The refused record as the host sent it: "STATUS=<code>[;...]".
    const std::string& text = record->second;
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        return -1;
    // Reads the digits right after the first equals sign and stops at the first other character:
    // "STATUS=12;text" gives 12, "STATUS=;text" gives -1. At most five digits are taken, which
    // keeps the value at 99999 or below and the int from overflowing.
    int code = 0;
    size_t digits = 0;
    for (size_t i = equals + 1; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 5; ++i, ++digits)
        code = code * 10 + (text[i] - '0');
    return digits == 0 ? -1 : code;
}

// Resets the tray, makes sure of the connections, reads the job from the host or the local folder,
// and checks that the host sent the job asked for. Resetting comes first so that values of the
// previous job do not mix with a packet that leaves some of them out.
void DOWNLOAD_JOB::DownloadJob()
{
    NJob::NTray& tray = *status->tray;
    tray.JobDataReady = false;
    tray.Frame.DBFileLoaded = false;
    tray.UnlinkSides();
    tray.ClearData(true);
    // The host's code and the eyes to edge belong to the download that
    // brought them, not to the next one (a job without DO is edged by its traces).
    tray.Status = 0;
    tray.DO.SetValue(std::string());
    tray.RightLens.SetDecentrationInvalid();
    tray.LeftLens.SetDecentrationInvalid();

    const int source = tray.Source.GetId();
    // A host may close an idle line (between two jobs, say): the download
    // then connects again instead of failing on a line that is gone.
    if (source == NJob::NTray::SOURCE_HOST && status->GetHostConnection() &&
        status->GetHostConnection()->IsLineLost()) {
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "The host closed the line: connecting again.");
        // An empty connection leads straight into the next block, which opens a new one.
        status->SetHostConnection(nullptr);
    }
    if (source == NJob::NTray::SOURCE_HOST && !status->GetHostConnection()) {
        // Used here as a helper and not as a cycle state: with a null follow-up, ConnectToHost
        // does not throw its own connection errors, and the result is read from the status. It
        // borrows this state's message pointer so that the connecting message has somewhere to go.
        CONNECT_TO_HOST connect(status, machine, nullptr);
        NLogSource logSource = status->GetLogSource();
        connect.SetLogSourcePointer(&logSource);
        connect.SetMessagePointer(messagePointer);
        // An exception is dropped here on purpose: whatever the reason, the missing connection is
        // reported once, by the check that follows.
        try {
            connect.ConnectToHost();
        } catch (const std::exception&) {
        }
    }

    // Holding a shared pointer of its own keeps the connection alive through the download, even if
    // the preferences page replaces the one in the status meanwhile.
    const std::shared_ptr<NDcsConnectionToHost> host = status->GetHostConnection();
    if (source == NJob::NTray::SOURCE_HOST && !host) {
        // Nothing came: the operator learns why instead of finding an empty job.
        MarkDownloadFailed();
        ShowError("ERR_NO_CONNECTION");
    }

    // Folder and extension have to agree with those in CONNECT_TO_HOST::ConnectToLocal, since
    // either place may be the one that creates the connection.
    if (!status->GetLocalFileConnection()) {
        NDcsEnvironment environment;
        environment.mConnectionType = kLocalFileConnection;
        environment.mJobFolder = "jobs";
        environment.mJobExtension = "job";
        status->SetLocalFileConnection(std::make_shared<NDcsConnectionToLocalFile>(environment));
    }

    // Filled only by the host branch, so a job from the local folder is never put to the operator
    // for confirmation.
    std::optional<std::string> answered;
    try {
        if (source == NJob::NTray::SOURCE_HOST) {
            NDcsTrayTarget target(tray, machine->GetInterpreter());
            NDcsDatabaseLookup<NDcsFrameDatabase> frames(*machine->GetFrameDatabase());
            NDcsDatabaseLookup<NDcsDrillDatabase> drills(*machine->GetDrillDatabase());
            host->DownloadJob(jobName, target, &frames, &drills);
            answered = target.GetPacketJob();
        } else if (source == NJob::NTray::SOURCE_LOCAL_FILE) {
            NDcsTrayTarget target(tray, nullptr);
            status->GetLocalFileConnection()->DownloadJob(jobName, target, nullptr, nullptr);
        }
    } catch (const NWException& error) {
        MarkDownloadFailed();
        // A host that answers with a status code other than 0 sends no job;
        // the code is reported with its own text.
        const int code = StatusCodeOf(error);
        // A known code replaces the original error with its own text, because ShowError throws
        // from inside this handler. An error without a code, or with one not in the table, is
        // passed on unchanged by the throw below.
        if (code > 0) {
            tray.Status = code;
            CreateStatusCodeMap();
            const auto key = statusCodeKeys.find(static_cast<unsigned>(code));
            if (key != statusCodeKeys.end()) {
                dropHostConnection = statusCodeDropsConnection[key->first];
                ShowError(key->second);
            }
        }
        throw;
    }

    // A lens cut for another job than the one asked for is scrapped: the
    // operator confirms the job the host sent before anything else happens.
    if (answered && NDcsHasJobNumber(jobName) && !NDcsSameJobNumber(jobName, *answered) &&
        !ConfirmOtherJob(*answered)) {
        // Declining is the operator's choice and no error, so the job is removed and the method
        // returns before PostDownloadSteps can work on it.
        DropJob();
        return;
    }

    PostDownloadSteps();
}

// Asks the operator whether to go on with the job the host sent, and logs both numbers with the
// answer. It relies on SendCycleMessage having put the response into the dialog by the time it
// returns.
bool DOWNLOAD_JOB::ConfirmOtherJob(const std::string& answered)
{
    NWStringVar numbers;
    numbers.Set("STRING_A", Shown(answered));
    numbers.Set("STRING_B", Shown(jobName));
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
    // The two exceptions are never thrown; they serve to translate the texts and fill in the
    // numbers.
    dialog.text = NWException(this, "OTHER_JOB_SENT", numbers).GetStringTranslatedForUI(false) + "\n" +
                  NWException(this, "EDGE_OTHER_JOB", numbers).GetStringTranslatedForUI(false);
    SendCycleMessage(dialog);
    // Only an explicit yes accepts the job; every other response counts as a refusal.
    const bool accepted = dialog.responseId.GetValue() == NCycleMessage::RES_YES;
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_USR, "Job %s asked for, job %s sent by the host: %s.",
              NLog::GetCStyleSafeString(jobName, false).c_str(), NLog::GetCStyleSafeString(answered, false).c_str(),
              accepted ? "edged" : "dropped");
    return accepted;
}

// Prepares outside text for a dialog. The cut comes before the escaping, so the limit counts
// characters of the input: 40 are shown whole, while of 45 the first 40 appear, followed by "...".
std::string DOWNLOAD_JOB::Shown(const std::string& text)
{
    constexpr size_t kShownLength = 40;
    const std::string safe = NLog::GetCStyleSafeString(text.substr(0, kShownLength), false);
    return text.size() > kShownLength ? safe + "..." : safe;
}

void DOWNLOAD_JOB::DropJob()
{
    NJob::NTray& tray = *status->tray;
    tray.JobDataReady = false;
    tray.ClearData(true);
    tray.Number.SetValue(std::string());
    tray.DO.SetValue(std::string());
    status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
}

// Finds the stored job by name, loads it, and derives the state of each lens from the probe files
// kept beside it.
void DOWNLOAD_JOB::DownloadRecutJob()
{
    NJob::NTray& tray = *status->tray;
    tray.UnlinkSides();
    tray.JobDataReady = false;
    tray.Frame.DBFileLoaded = false;
    tray.ClearData(true);
    tray.Status = 0;
    tray.DO.SetValue(std::string());

    std::string found;
    if (IsSafeComponent(jobName)) {
        for (const char* prefix : {"", "0", "00"}) {
            // Tries the name as given and then with one and two leading zeros, and the first file
            // found wins: for job 123 that is 123.xml, 0123.xml, 00123.xml. A name refused by
            // IsSafeComponent skips the search and ends as not found.
            const std::string path = std::string(kRecutFolder) + prefix + jobName + ".xml";
            if (Exists(path)) {
                std::cout << "Found " << path << std::endl;
                found = path;
                break;
            }
            std::cout << "Unable to find " << path << std::endl;
        }
    }
    if (found.empty())
        throw NWException(GetStringID("JOB_NOT_FOUND"));

    tray.ReadFromXml(found);

    // The probe data an earlier run of the job left behind.
    const std::string number = tray.Number.GetValue();
    // This number comes from the file and may differ from the name typed, so it is checked again
    // before it becomes part of a path. If it fails, all four probe files count as absent.
    const bool numberIsSafe = IsSafeComponent(number);
    auto stored = [&](const char* file) {
        return numberIsSafe && Exists(std::string(kRecutFolder) + number + "/" + file);
    };
    const bool right = stored("RightProbeData.xml");
    const bool left = stored("LeftProbeData.xml");
    // Assigned in both cases, so a missing probe file sets the flags to false over whatever the
    // stored job had in them. With only RightProbeData.xml present, the right lens is marked recut
    // and finished and the left one neither.
    tray.RightLens.Recut = right;
    tray.RightLens.Finished = right;
    tray.LeftLens.Recut = left;
    tray.LeftLens.Finished = left;
    tray.RightLens.ChemClipRecut = stored("RightProbeChemData.xml");
    tray.LeftLens.ChemClipRecut = stored("LeftProbeChemData.xml");

    PostDownloadSteps();
}

} // namespace NEdgerCycleStates
