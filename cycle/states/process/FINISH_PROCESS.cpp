#include "cycle/states/process/FINISH_PROCESS.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/process/CYCLE_LOOP_DELAY.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/counters/NCounters.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/file/NSafeFile.h"
#include "nutils/text/NCsvField.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSystemTime.h"
#include "nutils/thread/NThread.h"
#include "toolpath/planner/NToolPath.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace NUtils;

void NEdgerCycleStates::FINISH_PROCESS_Language::DefineText()
{
    SetText("COUNTERS_NOT_SAVED",
            "The machine's counters could not be saved (the disk may be full).\nThey are kept and saved again at the "
            "end of the next lens. Please call service if this message comes again.");
}

namespace NEdgerCycleStates {

namespace {

void LogLine(NLogSource* source, int level, const char* text)
{
    NLog::Log(source, NLog::LOG_CYCLE, level, "%s", text);
}

} // namespace

FINISH_PROCESS::FINISH_PROCESS(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates)
    : NEdgerCycleProcessState(status, machine, processStates), NWLanguage(FINISH_PROCESS_Language().GetClassID())
{
}

std::string FINISH_PROCESS::FormatDuration(int64_t seconds)
{
    if (seconds < 0)
        seconds = -seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

NCycleState* FINISH_PROCESS::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    if (status->activeCalibration != nullptr)
        return status->activeCalibration.release();
    NPreferences* preferences = machine->GetPreferences();
    if (preferences != nullptr && preferences->CycleLoop.GetValue())
        return new CYCLE_LOOP_DELAY(status, machine);
    return Maker().Ready(status, machine, false);
}

bool FINISH_PROCESS::WriteJobLogLines(const std::string& path, const std::string& lines, std::string* why)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const std::string header = kJobLogHeader;
    const std::string headerLine = header.substr(0, header.size() - 1);

    // A log that is not there or holds nothing (a full disk can leave it
    // empty) starts with the header.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0)
        return NSafeFile::Append(path, header + lines, why);
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    if (first == headerLine) {
        // A line cut short (a kill during its write) is ended, so that the
        // next line keeps its own columns.
        in.clear();
        in.seekg(-1, std::ios::end);
        const bool ended = in.get() == '\n';
        return NSafeFile::Append(path, (ended ? "" : "\n") + lines, why);
    }
    // The log lost its header (an empty first line, or lines without it):
    // the header goes first, every line the log holds stays.
    in.clear();
    in.seekg(0);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (first.empty())
        content.erase(0, content.find('\n') + 1);
    if (!content.empty() && content.back() != '\n')
        content += '\n';
    return NSafeFile::Replace(path, header + content + lines, {}, why);
}

void FINISH_PROCESS::AppendJobLog(bool aux)
{
    const char* path = aux ? kAuxJobLog : kJobLog;
    std::string& unwritten = status->unwrittenJobLogLines[aux ? 1 : 0];
    NJob::NTray* tray = status->tray;
    if (tray != nullptr && (!aux || status->auxSpindleUsed))
        unwritten += JobLogLine(*tray);
    if (unwritten.empty())
        return;

    // Written as the other files are: a write that fails is told with its
    // cause (NSafeFile's listener) and its lines wait for the next lens.
    std::string why;
    if (WriteJobLogLines(path, unwritten, &why)) {
        unwritten.clear();
        return;
    }
    const auto lines = std::count(unwritten.begin(), unwritten.end(), '\n');
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_ERR,
              "The job log %s could not be written, its %d lines are kept for the next lens: %s", path,
              static_cast<int>(lines), why.c_str());
}

std::string FINISH_PROCESS::JobLogLine(NJob::NTray& tray)
{
    int64_t seconds = 0;
    if (status->startTime != nullptr && status->finishTime != nullptr)
        seconds = status->finishTime->GetDiffInSec(*status->startTime);
    const std::string duration = FormatDuration(seconds);
    tray.LastJobDuration.SetValue(duration);

    const int side = status->eyeSide.GetValue();
    const bool right = side == NEdgerCycleStatus::kRightEye;
    NJob::NLens& lens = right ? tray.RightLens : tray.LeftLens;
    NJob::NEye& eye = right ? tray.Frame.RightEye : tray.Frame.LeftEye;
    const std::string material = lens.Material.GetLabel();

    auto& flags = status->jobLogFlags;
    const int frameType = eye.EdgeStyle.Type.GetId();
    if (frameType == NJob::FRAME_RIMLESS || eye.EdgeStyle.NumSegments.GetValue() > 0)
        flags[0] = "Y";
    if (frameType == NJob::FRAME_METAL || frameType == NJob::FRAME_PLASTIC)
        flags[1] = "Y";
    if (frameType == NJob::FRAME_GROOVE)
        flags[2] = "Y";

    std::string recut;
    if (side == NEdgerCycleStatus::kRightEye || side == NEdgerCycleStatus::kLeftEye) {
        // Still the value from before this cut: the lens is marked afterwards.
        recut = lens.Finished.GetValue() ? "Y" : "N";
    }

    // Without a start time there is no time stamp to write.
    const std::string start = status->startTime != nullptr ? status->startTime->ToString(false) : "";
    // The job number and the material label are free text: quoted when they
    // hold the separator or a quote.
    std::string line = start + ", " + duration + ", " + NUtils::CsvField(tray.Number.GetValue()) + ", " + recut +
                       ", " + NUtils::CsvField(material) + ", ";
    for (const std::string& flag : flags)
        line += flag + ", ";
    line += "\n";
    return line;
}

void FINISH_PROCESS::ExecuteState()
{
    if (NVacuum* vacuum = machine->GetVacuum(); vacuum != nullptr && vacuum->mCommandTurnOff != nullptr)
        vacuum->mCommandTurnOff->Do(false);

    NJob::NTray* tray = status->tray;
    const int side = status->eyeSide.GetValue();
    const bool right = side == NEdgerCycleStatus::kRightEye;
    const bool knownSide = right || side == NEdgerCycleStatus::kLeftEye;

    AppendJobLog(false);
    AppendJobLog(true);
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD, "End Append Job Log");

    bool saveTray = false;
    if (tray != nullptr && knownSide) {
        NJob::NLens& lens = right ? tray->RightLens : tray->LeftLens;
        NJob::NEye& eye = right ? tray->Frame.RightEye : tray->Frame.LeftEye;
        if (lens.Finished.GetValue())
            lens.RecutCounter.SetValue(lens.RecutCounter.GetValue() + 1);
        lens.Finished.SetValue(true);
        eye.EdgeStyle.Type.SetEnabled(false);
        eye.EdgeStyle.Type.EnableLink(false, true);
        lens.Material.SetEnabled(false);
        lens.Material.EnableLink(false, true);
        saveTray = !eye.Drill.EdgeChemClip.GetValue();
    }

    const std::string job = tray != nullptr ? tray->Number.GetValue() : "";
    // The job number names the files: a number that could name a path
    // outside the folders (or none at all) keeps no recut files.
    if (tray != nullptr && !NJob::NTray::IsValidJobNumber(job))
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_ERR, "No recut files for the job number \"%s\"",
                  job.c_str());
    if (tray != nullptr && NJob::NTray::IsValidJobNumber(job)) {
        std::error_code error;
        if (saveTray) {
            std::filesystem::create_directories(kRecutFolder, error);
            tray->SaveToXml(kRecutFolder + job + ".xml");
            LogLine(logSourcePointer, NLog::LEVEL_SWD2, "End Save Tray XML");
        }
        const std::string lastJob = std::string(kLastJobFolder) + job;
        std::filesystem::create_directories(lastJob, error);
        const bool chem = right ? tray->Frame.RightEye.Drill.EdgeChemClip.GetValue()
                                : tray->Frame.LeftEye.Drill.EdgeChemClip.GetValue();
        const char* name = right ? (chem ? "/RightFinalChemShape.xml" : "/RightFinalShape.xml")
                                 : (chem ? "/LeftFinalChemShape.xml" : "/LeftFinalShape.xml");
        if (status->toolPath != nullptr) {
            std::filesystem::create_directories(std::string(kRecutFolder) + job, error);
            NJob::NShape shape("EdgeShape", nullptr);
            shape = status->toolPath->GetFinalShape();
            // A shape that cannot be saved (a full disk) is told with its
            // cause as it fails; the lens is still closed and counted.
            for (const std::string& file : {kRecutFolder + job + name, lastJob + name}) {
                try {
                    shape.SaveToXml(file);
                } catch (const NWException& failed) {
                    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_ERR, "%s",
                              failed.ToString().c_str());
                }
            }
            LogLine(logSourcePointer, NLog::LEVEL_SWD2, "End Save Shape XML");
        }
    }

    NCounters* counters = machine->GetCounters();
    if (counters != nullptr)
        counters->CycleEnded();
    LogLine(logSourcePointer, NLog::LEVEL_SWD2, "End Machine counters");
    if (status->activeCalibration == nullptr) {
        if (counters != nullptr && tray != nullptr)
            counters->EndMaterialCounters(tray, right);
        LogLine(logSourcePointer, NLog::LEVEL_SWD2, "End Material Counters");
        ShowScreen(1);
    }
    // The lens's counts reach the disk now, not at the next autosave pass.
    if (counters != nullptr && !counters->Save()) {
        // The counts stay in memory, marked changed: the next save (the next
        // lens, the autosave, the end of the application) writes them.
        LogLine(logSourcePointer, NLog::LEVEL_ERR, "The counters could not be saved");
        NCycleMessage error;
        error.type = NCycleMessage::MSG_TYPE_ERROR;
        error.buttons = NCycleMessage::MSG_BUTTONS_OK;
        error.text = GetText("COUNTERS_NOT_SAVED").GetUTF8();
        SendCycleMessage(error);
    }

    NCycleMessage cleared;
    SendCycleMessage(cleared);

    status->LensFinished.SetValue(true);
    status->SetEstimatedCycleTime(0);
    NThread::ResetStartTick();
}

} // namespace NEdgerCycleStates
