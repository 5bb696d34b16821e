#pragma once
// The machine's usage counters: machine counters (program starts, probe
// phases, vacuum bag), tool counters per tool assembly with the tool
// lifetimes, and material counters. The edging states count through the
// operations below at fixed points of a job; the counters page shows and
// resets them through three tables; the start of a job asks the tables
// whether a limit is reached.
//
// Threads: the cycle thread counts, the pages build tables and reset
// counters, the autosave threads write the files. Every operation here takes
// one lock, so that a table is never rebuilt (and the old one freed) while
// another thread checks it, and the lists of loaded counters never change
// under a reader. A table returned by a Get operation belongs to NCounters
// and is replaced by the next Get of the same table: its caller keeps it only
// until then.
//
// A spindle phase that may count is kept on disk while it runs (see
// NSpindlePhaseRecord): a thread of the counters brings its minutes up to
// date every kPhaseRecordPeriod, and the next construction books a phase
// that an application killed during it left behind. A phase that ends (or is
// stopped) is written to its counter's file before its record is deleted,
// and so is a phase the construction books; the record carries the number
// its booking takes on the counter, and the counter's file the number it
// booked last, so a record whose booking reached the file is never booked
// again. A kill loses at most one period of a phase's minutes, and never its
// cycle.

#include "machine/counters/NCounterTable.h"
#include "machine/counters/NMachineCounters.h"
#include "machine/counters/NMaterialCounters.h"
#include "machine/counters/NSpindlePhaseRecord.h"
#include "machine/counters/NToolCounters.h"

#include "nutils/param/NObservable.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NUIStringParam.h"
#include "nutils/text/NWLanguage.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class NMaterialLibrary;
class NTool;
class NToolStore;
namespace NJob {
class NLens;
class NTray;
} // namespace NJob

class NCounters_Language : public NUtils::NWLanguageDefinition {
public:
    NCounters_Language() : NWLanguageDefinition("Kv4", "NCounters") { LoadText(); }
    void DefineText() override;
};

class NCounters : public NUtils::NObservable, public NUtils::NObserver, public NUtils::NWLanguage {
public:
    // What IsError and IsWarning look at.
    enum CHECK_KIND { CHECK_MACHINE_AND_TOOLS = 0, CHECK_MACHINE = 1, CHECK_TOOLS = 2 };
    enum COUNTER_TABLE { MACHINE_TABLE = 0, TOOL_TABLE = 1, MATERIAL_TABLE = 2 };
    // The notification code of a change of the tool store.
    static constexpr intptr_t kToolStoreChanged = 999;
    // How often the record of a running spindle phase takes the minutes it ran.
    static constexpr std::chrono::milliseconds kPhaseRecordPeriod{10000};

    // Both may be null. Reads the machine counters (counting this start), the
    // lifetimes and, with a library, the material counters; with a tool store,
    // books a spindle phase that the previous run left running (it was
    // killed) and deletes its record. A record that cannot be booked (not
    // whole, out of range, of an assembly or a counter id the store no longer
    // has) is deleted with a line in the log; without a tool store it stays
    // for a start that has one.
    NCounters(NToolStore* toolStore, NMaterialLibrary* materialLibrary, NCounterTickSource ticks = DefaultTicks(),
              std::chrono::milliseconds phaseRecordPeriod = kPhaseRecordPeriod);
    // Leaves the record of a running phase on disk, as a kill would.
    ~NCounters() override;
    NCounters(const NCounters&) = delete;
    NCounters& operator=(const NCounters&) = delete;

    static NCounterTickSource DefaultTicks();

    // ---- Counting during a job
    // Also forgets a phase an earlier process left running (not booked) and its record.
    void CycleStarted();
    void CycleEnded();
    // A process stopped (or ended by an error): a spindle phase that had
    // started and not ended is booked as EndSpindlePhase would, with the
    // minutes it ran until now (the wheel cut until the stop). Nothing when
    // no phase runs.
    void CycleStopped();
    // Notes the tick at which the tool's phase starts. A phase that
    // EndSpindlePhase would count is recorded on disk until it ends or stops.
    void StartSpindlePhase(NJob::NLens* lens, NTool* tool, const std::string& phase);
    // Counts the tool once per started edging process, with the phase's
    // minutes; the phase is over (a stop after it books nothing more).
    void EndSpindlePhase(NJob::NLens* lens, NTool* tool, const std::string& phase);
    // Makes sure the tool's assembly has a counter for the tool and writes its file.
    void AddCounterIfNeeded(NTool* tool);
    void StartProbePhase();
    void EndProbePhase() {}
    // The right lens and eye with right true, the left ones otherwise.
    void StartMaterialCounters(NJob::NTray* tray, bool right);
    void EndMaterialCounters(NJob::NTray* tray, bool right);
    void AbortMaterialCounters(NJob::NTray* tray, bool right);
    // Drops a deleted tool assembly's counters and deletes their file.
    void RemoveToolCounters(const std::string& assemblyId, const std::string& assemblyUid);
    // Writes the counters' files now (the machine counters whole, the tool
    // and material counters where they changed), without waiting for the
    // autosave: at the end of each lens, so that a process killed later
    // loses no count of a finished lens. False when a write failed.
    bool Save();

    NPartCounter* GetVacuumCounter() const;
    NPartCounter* GetProbeCounter() const;

    // ---- Tables
    NCounterTable* GetMachineCounterTable();
    NCounterTable* GetToolCounterTable();
    NCounterTable* GetMaterialCounterTable();
    // False until the machine and the tool tables have been built once.
    bool IsError(int kind);
    bool IsWarning(int kind);
    // Rebuilds the table and resets the counter of the cell at that row and
    // column (a cell that is no reset cell does nothing). Throws
    // std::out_of_range outside the table.
    void ResetCounter(COUNTER_TABLE table, unsigned row, unsigned column);
    // Rebuilds the table and hands it to the reader while the counters are
    // locked: no other rebuild can free it while it is read. The reader must
    // not keep the table or its cells.
    void ReadTable(COUNTER_TABLE table, const std::function<void(const NCounterTable&)>& reader);

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // ---- The counters themselves
    NMachineCounters& GetMachineCounters() { return *mMachineCounters; }
    NToolAssemblyCountersList& GetToolCounters() { return *mToolCounters; }
    NToolLifeTimeList& GetToolLifeTimes() { return *mLifeTimes; }
    NMaterialCounterList& GetMaterialCounters() { return *mMaterialCounters; }
    unsigned GetCycleNumber() const;

private:
    using Guard = std::lock_guard<std::recursive_mutex>;

    void BuildMachineTable();
    void BuildToolTable();
    void BuildMaterialTable();
    void DropMachineTable();
    void DropToolTable();
    void DropMaterialTable();
    bool Check(int kind, bool error);
    NMaterialCounter& MaterialCounterOf(NJob::NTray& tray, bool right, bool* recut, bool* recutCounted);
    std::string Heading(const char* key) const;
    double MinutesSince(uint64_t startMs) const;
    // Counts the tool on its assembly's counter with the minutes (once per
    // cycle number); a tool without assembly or counter id counts nothing.
    // The assembly's counters when it counted, else none.
    NToolAssemblyCounters* BookTool(NTool* tool, double minutes);
    // Books the phase that runs (on its tool, with the given minutes) and
    // ends it: written to the counter's file before its record goes; a
    // record whose booking could not be written stays for the next start.
    void BookRunningPhase(NTool* tool, double minutes);
    // The record of a phase of the tool when ending it would count: the
    // tool's assembly has a counter for it that has not counted this cycle.
    std::optional<NSpindlePhaseRecord> RecordOf(NTool* tool);
    // The phase is over: forgotten, and its record deleted (unless kept).
    void ForgetSpindlePhase(bool keepRecord = false);
    // Writes the running phase's record with the minutes it ran until now.
    void WritePhaseRecord();
    void BookPhaseLeftRunning();
    void RecordPhases();

    mutable std::recursive_mutex mLock;
    NToolStore* mToolStore;
    NMaterialLibrary* mMaterialLibrary;
    NCounterTickSource mTicks;
    std::unique_ptr<NToolAssemblyCountersList> mToolCounters;
    std::unique_ptr<NToolLifeTimeList> mLifeTimes;
    std::unique_ptr<NMachineCounters> mMachineCounters;
    std::unique_ptr<NMaterialCounterList> mMaterialCounters;
    unsigned mCycleNumber = 0;
    // The spindle phase that started and has not ended.
    struct RunningPhase {
        uint64_t startMs;
        NTool* tool;
        // On disk while the phase runs, when the phase may count.
        std::optional<NSpindlePhaseRecord> record;
        std::string written;      // the record's text on disk
        bool writeFailed = false; // logged once
    };
    std::optional<RunningPhase> mSpindlePhase;

    // The thread that brings the running phase's record up to date.
    std::chrono::milliseconds mPhaseRecordPeriod;
    std::mutex mRecorderLock;
    std::condition_variable mRecorderWake;
    bool mRecorderStop = false;
    std::thread mRecorder;

    std::unique_ptr<NCounterTable> mMachineTable;
    std::unique_ptr<NCounterTable> mToolTable;
    std::unique_ptr<NCounterTable> mMaterialTable;
    NUtils::NUIStringParam mMachineNameHeading;
    NUtils::NUIStringParam mToolNameHeading;
    NUtils::NUIStringParam mLocationHeading;
    NUtils::NUIStringParam mCycleHeading;
    NUtils::NUIStringParam mLifeTimeHeading;
    NUtils::NUIStringParam mResetHeading;
};
