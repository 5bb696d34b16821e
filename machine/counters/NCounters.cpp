#include "machine/counters/NCounters.h"

#include "job/tray/NTray.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"
#include "nutils/text/NWException.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NTool.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"
#include "nutils/thread/NThreadStart.h"

#include <cstdio>

using namespace NUtils;

namespace {
const NLogSource gCountersLog("Counters");
}

void NCounters_Language::DefineText()
{
    SetText("NAME", "Name");
    SetText("LOCATION", "Location");
    SetText("CYCLE", "Cycles");
    SetText("LIFETIME", "Lifetime");
    SetText("RESET", "Reset");
    SetText("STOP_COUNT", "Stop");
    SetText("RECUT_COUNT", "Recut");
    SetText("FULL_COUNT", "Full");
    SetText("AVG_TIME", "Avg Time");
}

NCounterTickSource NCounters::DefaultTicks()
{
    return [] { return NThread::GetTickMs(); };
}

NCounters::NCounters(NToolStore* toolStore, NMaterialLibrary* materialLibrary, NCounterTickSource ticks,
                     std::chrono::milliseconds phaseRecordPeriod)
    : NWLanguage(NCounters_Language().GetClassID()),
      mToolStore(toolStore),
      mMaterialLibrary(materialLibrary),
      mTicks(ticks ? std::move(ticks) : DefaultTicks()),
      mToolCounters(std::make_unique<NToolAssemblyCountersList>()),
      mPhaseRecordPeriod(phaseRecordPeriod)
{
    mMachineCounters = std::make_unique<NMachineCounters>();
    mLifeTimes = std::make_unique<NToolLifeTimeList>();
    mLifeTimes->Load();
    mMachineNameHeading.Init(Heading("NAME"), "MachineName");
    mToolNameHeading.Init(Heading("NAME"), "ToolName");
    mLocationHeading.Init(Heading("LOCATION"), "Location");
    mCycleHeading.Init(Heading("CYCLE"), "Cycle");
    mLifeTimeHeading.Init(Heading("LIFETIME"), "LifeTime");
    mResetHeading.Init(Heading("RESET"), "Reset");
    mMaterialCounters = std::make_unique<NMaterialCounterList>(mTicks);
    if (mMaterialLibrary)
        mMaterialCounters->Load(*mMaterialLibrary);
    mMaterialCounters->UpdateAvgTimes();
    if (mToolStore) {
        BookPhaseLeftRunning();
        mToolStore->AddObserver(this);
    }
    // Last: nothing throws once the thread runs.
    mRecorder = NUtils::StartThread([this] { RecordPhases(); });
}

NCounters::~NCounters()
{
    {
        std::lock_guard<std::mutex> stop(mRecorderLock);
        mRecorderStop = true;
    }
    mRecorderWake.notify_all();
    mRecorder.join();
    Guard guard(mLock);
    if (mToolStore)
        mToolStore->RemoveObserver(this);
    DropMachineTable();
    DropToolTable();
    DropMaterialTable();
}

std::string NCounters::Heading(const char* key) const
{
    return GetTranslatedText(key).Str();
}

unsigned NCounters::GetCycleNumber() const
{
    Guard guard(mLock);
    return mCycleNumber;
}

// ---------------------------------------------------------------- counting

void NCounters::CycleStarted()
{
    Guard guard(mLock);
    ++mCycleNumber;
    // A phase left open by an earlier process (one ended by an error) is not
    // booked on this one.
    ForgetSpindlePhase();
}

void NCounters::CycleEnded()
{
    Guard guard(mLock);
    GetVacuumCounter()->Increment();
}

void NCounters::CycleStopped()
{
    Guard guard(mLock);
    if (!mSpindlePhase)
        return;
    // The wheel cut until the stop: the phase books the time it ran.
    std::printf("NCounters CycleStopped during a spindle phase\n");
    BookRunningPhase(mSpindlePhase->tool, MinutesSince(mSpindlePhase->startMs));
}

void NCounters::StartProbePhase()
{
    Guard guard(mLock);
    GetProbeCounter()->Increment();
}

void NCounters::StartSpindlePhase(NJob::NLens*, NTool* tool, const std::string&)
{
    Guard guard(mLock);
    // A phase before it that never ended is replaced, its record too.
    ForgetSpindlePhase();
    mSpindlePhase = RunningPhase{mTicks(), tool, RecordOf(tool), "", false};
    WritePhaseRecord();
}

void NCounters::EndSpindlePhase(NJob::NLens*, NTool* tool, const std::string&)
{
    Guard guard(mLock);
    std::printf("NCounters EndSpindlePhase\n");
    // A phase whose start was never told counts no minutes.
    const double minutes = mSpindlePhase ? MinutesSince(mSpindlePhase->startMs) : 0.0;
    // Booked now: a stop that follows has no phase left to book.
    BookRunningPhase(tool, minutes);
}

void NCounters::BookRunningPhase(NTool* tool, double minutes)
{
    NToolAssemblyCounters* booked = BookTool(tool, minutes);
    // On disk before the record goes: a kill right after the phase loses
    // nothing, and one before the record is deleted finds it booked.
    bool keepRecord = false;
    if (booked != nullptr && !booked->SaveChanged()) {
        keepRecord = mSpindlePhase && mSpindlePhase->record;
        NLog::Log(&gCountersLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR,
                  "Tool counters of assembly %s %s not written%s", booked->GetAssemblyId().c_str(),
                  booked->GetAssemblyUid().c_str(),
                  keepRecord ? ": the phase's record stays for the next start to book" : "");
    }
    ForgetSpindlePhase(keepRecord);
}

double NCounters::MinutesSince(uint64_t startMs) const
{
    const uint64_t now = mTicks();
    const uint64_t elapsed = now >= startMs ? now - startMs : 0;
    return static_cast<double>(elapsed) / 1000.0 / 60.0;
}

NToolAssemblyCounters* NCounters::BookTool(NTool* tool, double minutes)
{
    if (!mToolStore || !tool)
        return nullptr;
    try {
        NToolAssembly* assembly = mToolStore->FindToolAssembly(tool);
        if (!assembly) {
            std::printf("NCounters EndSpindlePhase No Assembly\n");
            return nullptr;
        }
        const std::string counterId = tool->GetToolCounterID();
        if (counterId.empty()) {
            std::printf("NCounters EndSpindlePhase No Counter Id\n");
            return nullptr;
        }
        NToolAssemblyCounters* counters =
            mToolCounters->GetToolAssembly(assembly->GetAssemblyID(), assembly->GetAssemblyUID());
        return counters->GetCounter(counterId)->IncrementCycle(mCycleNumber, minutes) ? counters : nullptr;
    } catch (const NWException&) {
        std::printf("NCounters EndSpindlePhase error\n");
    }
    return nullptr;
}

std::optional<NSpindlePhaseRecord> NCounters::RecordOf(NTool* tool)
{
    if (!mToolStore || !tool || mCycleNumber == 0)
        return std::nullopt;
    try {
        NToolAssembly* assembly = mToolStore->FindToolAssembly(tool);
        const std::string counterId = tool->GetToolCounterID();
        if (!assembly || counterId.empty())
            return std::nullopt;
        NSpindlePhaseRecord record{assembly->GetAssemblyID(), assembly->GetAssemblyUID(), counterId, mCycleNumber,
                                   0.0};
        const NToolCounter* counter =
            mToolCounters->GetToolAssembly(record.mAssemblyId, record.mAssemblyUid)->GetCounter(counterId);
        if (!counter->Counts(mCycleNumber))
            return std::nullopt;
        // The number its booking will take: nothing else books on the counter while the phase runs.
        record.mBookedCycle = counter->GetBookedCycle() + 1;
        return record;
    } catch (const std::exception&) {
        // The counter file cannot be read: there is nothing to record.
        return std::nullopt;
    }
}

void NCounters::ForgetSpindlePhase(bool keepRecord)
{
    const bool recorded = mSpindlePhase && mSpindlePhase->record && !keepRecord;
    mSpindlePhase.reset();
    std::string why;
    if (recorded && !NSpindlePhaseRecord::Remove(&why))
        NLog::Log(&gCountersLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Spindle phase record not deleted: %s",
                  why.c_str());
}

void NCounters::WritePhaseRecord()
{
    if (!mSpindlePhase || !mSpindlePhase->record)
        return;
    RunningPhase& phase = *mSpindlePhase;
    phase.record->mMinutes = MinutesSince(phase.startMs);
    const std::string text = phase.record->Format();
    if (text == phase.written)
        return;
    std::string why;
    if (phase.record->Write(&why)) {
        phase.written = text;
        phase.writeFailed = false;
    } else if (!phase.writeFailed) {
        phase.writeFailed = true;
        NLog::Log(&gCountersLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR,
                  "Spindle phase record not written, a kill would lose the phase: %s", why.c_str());
    }
}

void NCounters::RecordPhases()
{
    std::unique_lock<std::mutex> lock(mRecorderLock);
    while (!mRecorderWake.wait_for(lock, mPhaseRecordPeriod, [this] { return mRecorderStop; })) {
        lock.unlock();
        {
            Guard guard(mLock);
            WritePhaseRecord();
        }
        lock.lock();
    }
}

void NCounters::BookPhaseLeftRunning()
{
    const NSpindlePhaseLeft left = NSpindlePhaseRecord::ReadLeft();
    if (!left.mFound)
        return;
    std::string dropped;
    if (!left.mRecord) {
        dropped = left.mWhy;
    } else {
        const NSpindlePhaseRecord& record = *left.mRecord;
        const std::string names = "tool counter " + record.mCounterId + " of assembly " + record.mAssemblyId + " " +
                                  record.mAssemblyUid;
        NToolAssembly* assembly = nullptr;
        for (unsigned a = 0; a < mToolStore->GetNumberOfTools() && !assembly; ++a) {
            NToolAssembly* candidate = mToolStore->GetToolAssembly(a);
            if (candidate && candidate->GetAssemblyID() == record.mAssemblyId &&
                candidate->GetAssemblyUID() == record.mAssemblyUid)
                assembly = candidate;
        }
        bool hasCounter = false;
        for (unsigned t = 0; assembly && t < assembly->GetNumberOfTool() && !hasCounter; ++t)
            hasCounter = assembly->GetTool(t)->GetToolCounterID() == record.mCounterId;
        if (!assembly) {
            dropped = names + ": the tool store has no such assembly";
        } else if (!hasCounter) {
            dropped = names + ": the assembly has no tool of that counter";
        } else {
            try {
                NToolAssemblyCounters* counters =
                    mToolCounters->GetToolAssembly(record.mAssemblyId, record.mAssemblyUid);
                NToolCounter* counter = counters->GetCounter(record.mCounterId);
                if (!counter->IncrementEarlierCycle(record.mMinutes, record.mBookedCycle)) {
                    // The run was killed after the booking reached the file and before the record went.
                    NLog::Log(&gCountersLog, NLog::LOG_MACHINE, NLog::LEVEL_WRN,
                              "Spindle phase record of the previous run already booked: %s, booking %u",
                              names.c_str(), record.mBookedCycle);
                } else if (!counters->SaveChanged()) {
                    // On disk before the record goes, so that no later kill loses it; the
                    // record stays, and the next start finds it booked once this run saves.
                    NLog::Log(&gCountersLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR,
                              "Spindle phase left running by the previous run booked but not written, its "
                              "record kept: %s",
                              names.c_str());
                    return;
                } else {
                    NLog::Log(&gCountersLog, NLog::LOG_MACHINE, NLog::LEVEL_WRN,
                              "Spindle phase left running by the previous run booked: %s, cycle %u, %.3f minutes",
                              names.c_str(), record.mCycleNumber, record.mMinutes);
                }
            } catch (const NWException& e) {
                dropped = names + ": " + e.GetText().Str();
            } catch (const std::exception& e) {
                dropped = names + ": " + e.what();
            }
        }
    }
    if (!dropped.empty())
        NLog::Log(&gCountersLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR,
                  "Spindle phase record of the previous run dropped: %s", dropped.c_str());
    std::string why;
    if (!NSpindlePhaseRecord::Remove(&why))
        NLog::Log(&gCountersLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Spindle phase record not deleted: %s",
                  why.c_str());
}

void NCounters::AddCounterIfNeeded(NTool* tool)
{
    Guard guard(mLock);
    NToolAssembly* assembly = mToolStore && tool ? mToolStore->FindToolAssembly(tool) : nullptr;
    if (!assembly) {
        std::printf("NCounters::AddCounterIfNeeded no assembly found\n");
        return;
    }
    const std::string counterId = tool->GetToolCounterID();
    if (counterId.empty()) {
        std::printf("NCounters::AddCounterIfNeeded no counter specified \n");
        return;
    }
    try {
        NToolAssemblyCounters* counters =
            mToolCounters->GetToolAssembly(assembly->GetAssemblyID(), assembly->GetAssemblyUID());
        counters->GetCounter(counterId);
        counters->Save();
    } catch (const NWException&) {
        std::printf("Error saving\n");
    }
}

NMaterialCounter& NCounters::MaterialCounterOf(NJob::NTray& tray, bool right, bool* recut, bool* recutCounted)
{
    NJob::NLens& lens = right ? tray.RightLens : tray.LeftLens;
    NJob::NEye& eye = right ? tray.Frame.RightEye : tray.Frame.LeftEye;
    const bool chemClip = eye.Drill.EdgeChemClip.GetValue();
    *recut = (lens.Recut.GetValue() && !chemClip) || (lens.ChemClipRecut.GetValue() && chemClip);
    *recutCounted = lens.RecutCounter.GetValue() != 0;
    return *mMaterialCounters->GetMaterialCounter(lens.Material.GetLabel());
}

void NCounters::StartMaterialCounters(NJob::NTray* tray, bool right)
{
    if (!tray)
        return;
    Guard guard(mLock);
    bool recut = false;
    bool recutCounted = false;
    NMaterialCounter& counter = MaterialCounterOf(*tray, right, &recut, &recutCounted);
    // A lens recut once already is not counted again.
    if (recut && recutCounted)
        return;
    counter.Clear();
    counter.StartCycle(recut);
}

void NCounters::EndMaterialCounters(NJob::NTray* tray, bool right)
{
    if (!tray)
        return;
    Guard guard(mLock);
    bool recut = false;
    bool recutCounted = false;
    NMaterialCounter& counter = MaterialCounterOf(*tray, right, &recut, &recutCounted);
    counter.StopCycle();
    counter.Clear();
}

void NCounters::AbortMaterialCounters(NJob::NTray* tray, bool right)
{
    if (!tray)
        return;
    Guard guard(mLock);
    bool recut = false;
    bool recutCounted = false;
    NMaterialCounter& counter = MaterialCounterOf(*tray, right, &recut, &recutCounted);
    counter.AbortCycle();
    counter.Clear();
}

void NCounters::RemoveToolCounters(const std::string& assemblyId, const std::string& assemblyUid)
{
    Guard guard(mLock);
    // The tool table points at the counters about to go: it is rebuilt without them.
    const bool hadTable = mToolTable != nullptr;
    DropToolTable();
    mToolCounters->RemoveCounter(assemblyId, assemblyUid);
    if (hadTable)
        BuildToolTable();
}

bool NCounters::Save()
{
    Guard guard(mLock);
    bool saved = NSetupSystem::SaveFile(NMachineCounters::kAddress);
    saved = mToolCounters->SaveChanged() && saved;
    saved = mMaterialCounters->SaveChanged() && saved;
    return saved;
}

NPartCounter* NCounters::GetVacuumCounter() const
{
    return mMachineCounters->GetCounter("vacuum_bag");
}

NPartCounter* NCounters::GetProbeCounter() const
{
    return mMachineCounters->GetCounter("probe");
}

// ---------------------------------------------------------------- tables

void NCounters::DropMachineTable()
{
    if (!mMachineTable)
        return;
    mMachineCounters->RemoveObserver(this);
    mMachineTable.reset();
}

void NCounters::DropToolTable()
{
    if (!mToolTable)
        return;
    mToolCounters->RemoveObserver(this);
    mLifeTimes->RemoveObserver(this);
    mToolTable.reset();
}

void NCounters::DropMaterialTable()
{
    if (!mMaterialTable)
        return;
    mMaterialCounters->RemoveObserver(this);
    mMaterialTable.reset();
}

void NCounters::BuildMachineTable()
{
    DropMachineTable();
    auto table = std::make_unique<NCounterTable>();
    NCounterTableRow& heading = table->AddRow();
    for (const NUIStringParam* text : {&mMachineNameHeading, &mCycleHeading, &mLifeTimeHeading, &mResetHeading})
        heading.AddCol(NCounterCell(NCounterCell::CELL_HEADING, text->GetValue(), nullptr));
    for (unsigned i = 0; i < mMachineCounters->GetNbrOfCounters(); ++i) {
        NPartCounter* counter = mMachineCounters->GetCounter(i);
        if (counter->IsHidden())
            continue;
        NCounterTableRow& row = table->AddRow();
        row.AddCol(NCounterCell(NCounterCell::CELL_TEXT, counter->GetId(), nullptr));
        row.AddCol(NCounterCell(NCounterCell::CELL_INT_VALUE, &counter->GetCounterParam(), false, counter));
        row.AddCol(NCounterCell(NCounterCell::CELL_INT_VALUE, &counter->GetLifeParam(), true, counter));
        row.AddCol(NCounterCell(NCounterCell::CELL_RESET, &counter->GetCounterParam(), false, nullptr));
    }
    mMachineTable = std::move(table);
    mMachineCounters->AddObserver(this);
}

void NCounters::BuildToolTable()
{
    DropToolTable();
    auto table = std::make_unique<NCounterTable>();
    NCounterTableRow& heading = table->AddRow();
    for (const NUIStringParam* text :
         {&mToolNameHeading, &mLocationHeading, &mCycleHeading, &mLifeTimeHeading, &mResetHeading})
        heading.AddCol(NCounterCell(NCounterCell::CELL_HEADING, text->GetValue(), nullptr));
    // The table is in place (and observing) even when loading a counter file
    // fails half-way: the rows built so far stay.
    mToolTable = std::move(table);
    struct Observe {
        NCounters* self;
        ~Observe()
        {
            self->mToolCounters->AddObserver(self);
            self->mLifeTimes->AddObserver(self);
        }
    } observe{this};
    if (!mToolStore)
        return;
    for (unsigned a = 0; a < mToolStore->GetNumberOfTools(); ++a) {
        NToolAssembly* assembly = mToolStore->GetToolAssembly(a);
        if (!assembly || !assembly->IsInstalled())
            continue;
        NToolAssemblyCounters* counters =
            mToolCounters->GetToolAssembly(assembly->GetAssemblyID(), assembly->GetAssemblyUID());
        const NToolStoreLocation* location = assembly->GetLocation();
        const std::string locationName = location ? location->GetName() : "unknown Location";
        for (unsigned c = 0; c < counters->GetNumberOfCounter(); ++c) {
            NToolCounter* counter = counters->GetCounter(c);
            std::printf("AddToolCounter to UI for %s\n", counter->GetName().c_str());
            NToolLifeTime* lifeTime = mLifeTimes->GetToolLifeTime(counter->GetName());
            NCounterTableRow& row = mToolTable->AddRow();
            row.AddCol(NCounterCell(NCounterCell::CELL_TEXT, counter->GetName(), nullptr));
            row.AddCol(NCounterCell(NCounterCell::CELL_TEXT, locationName, nullptr));
            row.AddCol(NCounterCell(NCounterCell::CELL_INT_VALUE, counter->GetCycleCounterParam(), false, counter));
            row.AddCol(NCounterCell(NCounterCell::CELL_INT_VALUE, lifeTime->GetLifeTime(), true, lifeTime));
            row.AddCol(NCounterCell(NCounterCell::CELL_RESET, counter->GetCycleCounterParam(), false, nullptr));
        }
    }
}

void NCounters::BuildMaterialTable()
{
    DropMaterialTable();
    auto table = std::make_unique<NCounterTable>();
    NCounterTableRow& heading = table->AddRow();
    for (const char* key : {"NAME", "FULL_COUNT", "RECUT_COUNT", "STOP_COUNT", "AVG_TIME", "RESET"})
        heading.AddCol(NCounterCell(NCounterCell::CELL_HEADING, Heading(key), nullptr));
    for (unsigned i = 0; i < mMaterialCounters->GetNbrOfCounters(); ++i) {
        NMaterialCounter* counter = mMaterialCounters->GetCounter(i);
        NCounterTableRow& row = table->AddRow();
        row.AddCol(NCounterCell(NCounterCell::CELL_TEXT, counter->GetName(), nullptr));
        row.AddCol(NCounterCell(NCounterCell::CELL_INT_VALUE, counter->GetFullCountParam(), false, counter));
        row.AddCol(NCounterCell(NCounterCell::CELL_INT_VALUE, counter->GetRecutCountParam(), false, counter));
        row.AddCol(NCounterCell(NCounterCell::CELL_INT_VALUE, counter->GetStopCountParam(), false, counter));
        row.AddCol(NCounterCell(NCounterCell::CELL_REAL_VALUE, counter->GetAverageTimeParam(), false, counter));
        row.AddCol(NCounterCell(NCounterCell::CELL_RESET, counter->GetResetParam(), false, nullptr));
    }
    mMaterialTable = std::move(table);
    mMaterialCounters->AddObserver(this);
}

NCounterTable* NCounters::GetMachineCounterTable()
{
    Guard guard(mLock);
    std::printf("NCounters::GetMachineCounterTable\n");
    BuildMachineTable();
    return mMachineTable.get();
}

NCounterTable* NCounters::GetToolCounterTable()
{
    Guard guard(mLock);
    std::printf("NCounters::GetToolCounterTable\n");
    BuildToolTable();
    return mToolTable.get();
}

NCounterTable* NCounters::GetMaterialCounterTable()
{
    Guard guard(mLock);
    std::printf("NCounters::GetMaterialCounterTable\n");
    BuildMaterialTable();
    return mMaterialTable.get();
}

bool NCounters::Check(int kind, bool error)
{
    Guard guard(mLock);
    if (!mMachineTable || !mToolTable)
        return false;
    if (kind == CHECK_MACHINE_AND_TOOLS || kind == CHECK_MACHINE) {
        for (unsigned row = 1; row < mMachineTable->GetNbrOfRow(); ++row) {
            const auto* counter = static_cast<const NPartCounter*>(mMachineTable->GetCell(1, row).GetObjectPtr());
            if (counter && (error ? counter->IsError() : counter->IsWarning()))
                return true;
        }
    }
    if (kind == CHECK_MACHINE_AND_TOOLS || kind == CHECK_TOOLS) {
        for (unsigned row = 1; row < mToolTable->GetNbrOfRow(); ++row) {
            const auto* counter = static_cast<const NToolCounter*>(mToolTable->GetCell(2, row).GetObjectPtr());
            const auto* lifeTime = static_cast<const NToolLifeTime*>(mToolTable->GetCell(3, row).GetObjectPtr());
            if (counter && lifeTime && (error ? lifeTime->IsError(*counter) : lifeTime->IsWarning(*counter)))
                return true;
        }
    }
    return false;
}

bool NCounters::IsError(int kind)
{
    return Check(kind, true);
}

bool NCounters::IsWarning(int kind)
{
    return Check(kind, false);
}

void NCounters::ResetCounter(COUNTER_TABLE table, unsigned row, unsigned column)
{
    Guard guard(mLock);
    NCounterTable* built = table == MACHINE_TABLE ? GetMachineCounterTable()
                           : table == TOOL_TABLE  ? GetToolCounterTable()
                                                  : GetMaterialCounterTable();
    NCounterCell cell = built->GetCell(column, row);
    cell.Reset();
}

void NCounters::ReadTable(COUNTER_TABLE table, const std::function<void(const NCounterTable&)>& reader)
{
    Guard guard(mLock);
    const NCounterTable* built = table == MACHINE_TABLE ? GetMachineCounterTable()
                                 : table == TOOL_TABLE  ? GetToolCounterTable()
                                                        : GetMaterialCounterTable();
    reader(*built);
}

void NCounters::UpdateObserver(NObservable* source, void*)
{
    SetChanged(true, nullptr);
    if (mToolStore && source == static_cast<NObservable*>(mToolStore))
        NotifyObservers(this, CodeArg(kToolStoreChanged));
    else
        NotifyObservers(this, nullptr);
}
