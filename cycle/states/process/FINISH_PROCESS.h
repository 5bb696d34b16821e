#pragma once
// The last entry of a run's queue: closes the lens. Turns the vacuum off,
// writes the job log line ("logs/job.csv", and "logs/job_aux.csv" when the
// drill was used), marks the lens finished (a finished lens cut again counts
// a recut), locks its edge style and material, keeps the tray and the final
// shape for a later recut ("previousjobs/" and "temp//LastJobData//"),
// books the machine and material counters, writes them to the disk (a write
// that fails is told to the operator; the counts stay in memory and are
// written by the next save) and clears the operator message. A file that
// cannot be written (a full disk) is told with its cause and closes the lens
// all the same; the job log's lines wait for the next lens.
//
// Next: the calibration that asked for this lens as a test cut; else the
// loop delay when the machine runs in a loop; else READY.

#include "cycle/states/NEdgerCycleProcessState.h"
#include "nutils/text/NWLanguage.h"

#include <string>

class NSystemTime;
namespace NJob {
class NTray;
}

namespace NEdgerCycleStates {

class FINISH_PROCESS_Language : public NUtils::NWLanguageDefinition {
public:
    FINISH_PROCESS_Language() : NWLanguageDefinition("Kv4", "FINISH_PROCESS") { LoadText(); }
    void DefineText() override;
};

class FINISH_PROCESS : public NEdgerCycleProcessState, public NUtils::NWLanguage {
public:
    static constexpr const char* kJobLog = "logs/job.csv";
    static constexpr const char* kAuxJobLog = "logs/job_aux.csv";
    static constexpr const char* kJobLogHeader = "StartTime, Duration, JobId, Recut, Material, Rimless, Bevel, Groove, "
                                                 "Drill, Polish, FrontSB, BackSB, Shelf, Mill, AuxGroove\n";
    static constexpr const char* kRecutFolder = "previousjobs/";
    static constexpr const char* kLastJobFolder = "temp//LastJobData//";

    FINISH_PROCESS(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    // Appends the lens's line to the job log (aux: the drill's log, only when
    // the drill was used), after the lines earlier lenses could not write. A
    // log without its header line (missing, or an empty first line) gets it
    // first, and keeps every line it holds. Lines that cannot be written (a
    // full disk) are logged, told with their cause as every failed save is
    // (NSafeFile), and kept for the end of the next lens.
    void AppendJobLog(bool aux);

    // "m:ss" of a number of seconds, minutes not wrapped (725 gives "12:05").
    static std::string FormatDuration(int64_t seconds);

private:
    // The lens's line; sets the tray's last job duration and the frame's flags.
    std::string JobLogLine(NJob::NTray& tray);
    // Writes the lines at the end of the log at path, with the header where
    // the log lacks it; why receives the cause of a failure.
    static bool WriteJobLogLines(const std::string& path, const std::string& lines, std::string* why);
};

} // namespace NEdgerCycleStates
