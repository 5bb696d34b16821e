#pragma once
// The last entry of a run's queue: closes the lens. Turns the vacuum off,
// writes the job log line ("logs/job.csv", and "logs/job_aux.csv" when the
// drill was used), marks the lens finished (a finished lens cut again counts
// a recut), locks its edge style and material, keeps the tray and the final
// shape for a later recut ("previousjobs/" and "temp//LastJobData//"),
// books the machine and material counters, writes them to the disk (a write
// that fails is told to the operator; the counts stay in memory and are
// written by the next save) and clears the operator message.
//
// Next: the calibration that asked for this lens as a test cut; else the
// loop delay when the machine runs in a loop; else READY.

#include "cycle/states/NEdgerCycleProcessState.h"
#include "nutils/text/NWLanguage.h"

#include <string>

class NSystemTime;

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
    // the drill was used).
    void AppendJobLog(bool aux);

    // "m:ss" of a number of seconds, minutes not wrapped (725 gives "12:05").
    static std::string FormatDuration(int64_t seconds);
};

} // namespace NEdgerCycleStates
