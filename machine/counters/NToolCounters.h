#pragma once
// How much the tools are used: per tool assembly, one counter per tool
// counter id with the cycles and the minutes it cut (one file per assembly
// in setup/toolstore/), and per tool counter id the lifetime in cycles that
// every assembly shares (setup/toolsLifeTime.xml, factory copy in defaults/).

#include "machine/counters/NCounterFile.h"

#include "nutils/param/NIntParam.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIDoubleParam.h"
#include "nutils/param/NUIIntParam.h"
#include "nutils/param/NUIStringParam.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The tools of one tool counter id inside one tool assembly.
class NToolCounter {
public:
    static constexpr int kMaxCycles = 100000;

    explicit NToolCounter(const std::string& counterId);
    virtual ~NToolCounter() = default;
    NToolCounter(const NToolCounter&) = delete;
    NToolCounter& operator=(const NToolCounter&) = delete;

    std::string GetName() const { return mName.GetValue(); }
    NUtils::NUIIntParam* GetCycleCounterParam() { return &mCycle; }
    NUtils::NUIDoubleParam* GetDurationParam() { return &mDuration; }
    NUtils::NParamGroup& GetSetupGroup() { return mGroup; }
    // On the "cycle" value.
    void AddObserver(NUtils::NObserver* observer) { mCycle.AddObserver(observer); }
    void RemoveObserver(NUtils::NObserver* observer) { mCycle.RemoveObserver(observer); }

    // Counts the cycle once: only a cycle number above the last one counted
    // adds a cycle (up to kMaxCycles) and the minutes, and books it under the
    // next booked number. True when it counted.
    bool IncrementCycle(unsigned cycleNumber, double minutes);
    // Whether IncrementCycle with that cycle number would count.
    bool Counts(unsigned cycleNumber) const { return cycleNumber > mLastCycle; }
    // Counts a cycle and its minutes that an earlier run of the application
    // started and could not book (it was killed during the phase), once: a
    // booked number at or below the one this counter booked last was booked
    // already and counts nothing (false); 0 (a record that carries none)
    // always counts. The cycle numbers of this run are not touched: its own
    // cycles count as before.
    bool IncrementEarlierCycle(double minutes, unsigned bookedCycle);
    int GetCycles() const;
    // The number of the last cycle booked on this counter, kept in its file
    // (0 in a file written before it was kept): counted up at each booking,
    // never reset with the count.
    unsigned GetBookedCycle() const;

private:
    NUtils::NParamGroup mGroup{"toolCounter"};
    NUtils::NUIStringParam mName;
    NUtils::NUIIntParam mCycle;
    NUtils::NUIDoubleParam mDuration;
    NUtils::NIntParam mBookedCycle{0, true};
    unsigned mLastCycle = 0;
};

// The tool counters of one tool assembly and their file
// "./setup/toolstore/<id> <UID>.counters.xml".
class NToolAssemblyCounters {
public:
    static constexpr const char* kFolder = "./setup/toolstore/";

    NToolAssemblyCounters(const std::string& assemblyId, const std::string& assemblyUid);
    virtual ~NToolAssemblyCounters() = default;
    NToolAssemblyCounters(const NToolAssemblyCounters&) = delete;
    NToolAssemblyCounters& operator=(const NToolAssemblyCounters&) = delete;

    // The file's name: the id and the UID pass through NSafeFileName.
    static std::string CounterFileName(const std::string& assemblyId, const std::string& assemblyUid);

    // Reads the file; writes it when that changed anything; hands it to the autosave.
    void Load();
    // Writes the file now, whether anything changed or not.
    void Save();
    // Writes the file now when a counter changed; false when the write failed.
    bool SaveChanged() { return mFile.Save(true); }
    // The counter of that id, created when there is none.
    NToolCounter* GetCounter(const std::string& counterId);
    NToolCounter* AddCounter(const std::string& counterId);
    bool Is(const std::string& assemblyId, const std::string& assemblyUid) const;
    unsigned GetNumberOfCounter() const { return static_cast<unsigned>(mCounters.size()); }
    NToolCounter* GetCounter(unsigned index) const { return mCounters.at(index).get(); }
    std::string GetCounterFileName() const { return mFile.GetFileName(); }
    const std::string& GetAssemblyId() const { return mAssemblyId; }
    const std::string& GetAssemblyUid() const { return mAssemblyUid; }
    void AddObserver(NUtils::NObserver* observer);
    void RemoveObserver(NUtils::NObserver* observer);

private:
    NToolCounter* Find(const std::string& counterId) const;
    NToolCounter* Create(const std::string& counterId, std::optional<unsigned> storedIndex);

    std::string mAssemblyId;
    std::string mAssemblyUid;
    std::vector<std::unique_ptr<NToolCounter>> mCounters;
    // Declared after the counters: the file lets go of their values first.
    NCounterFile mFile;
};

// The tool counters of the assemblies loaded so far, in loading order.
class NToolAssemblyCountersList {
public:
    NToolAssemblyCountersList() = default;
    virtual ~NToolAssemblyCountersList() = default;
    NToolAssemblyCountersList(const NToolAssemblyCountersList&) = delete;
    NToolAssemblyCountersList& operator=(const NToolAssemblyCountersList&) = delete;

    // The assembly's counters, loaded from its file on first use.
    NToolAssemblyCounters* GetToolAssembly(const std::string& assemblyId, const std::string& assemblyUid);
    // Drops the assembly's counters (loading them first when needed) and
    // deletes their file; false when the file could not be deleted.
    bool RemoveCounter(const std::string& assemblyId, const std::string& assemblyUid);
    unsigned GetNumberOfAssembly() const { return static_cast<unsigned>(mAssemblies.size()); }
    // Writes the files whose counters changed; false when a write failed.
    bool SaveChanged();
    NToolAssemblyCounters* GetAssembly(unsigned index) const { return mAssemblies.at(index).get(); }
    void AddObserver(NUtils::NObserver* observer);
    void RemoveObserver(NUtils::NObserver* observer);

private:
    std::vector<std::unique_ptr<NToolAssemblyCounters>> mAssemblies;
};

// The lifetime, in cycles, of the tools with one tool counter id.
class NToolLifeTime {
public:
    static constexpr int kMaxLifeTime = 100000;

    explicit NToolLifeTime(const std::string& counterId);
    virtual ~NToolLifeTime() = default;
    NToolLifeTime(const NToolLifeTime&) = delete;
    NToolLifeTime& operator=(const NToolLifeTime&) = delete;

    std::string GetName() const { return mName.GetValue(); }
    NUtils::NUIIntParam* GetLifeTime() { return &mLifeTime; }
    NUtils::NParamGroup& GetSetupGroup() { return mGroup; }
    void AddObserver(NUtils::NObserver* observer) { mLifeTime.AddObserver(observer); }
    void RemoveObserver(NUtils::NObserver* observer) { mLifeTime.RemoveObserver(observer); }

    // Above 90 % of the lifetime.
    bool IsWarning(const NToolCounter& counter) const;
    // Above the lifetime.
    bool IsError(const NToolCounter& counter) const;

private:
    NUtils::NParamGroup mGroup{"counter"};
    NUtils::NStringParam mName;
    NUtils::NUIIntParam mLifeTime;
};

class NToolLifeTimeList {
public:
    static constexpr const char* kFile = "./setup/toolsLifeTime.xml";
    static constexpr const char* kFactoryFile = "./defaults/toolsLifeTime.xml";

    NToolLifeTimeList();
    virtual ~NToolLifeTimeList() = default;
    NToolLifeTimeList(const NToolLifeTimeList&) = delete;
    NToolLifeTimeList& operator=(const NToolLifeTimeList&) = delete;

    // Reads the factory file and the working file, writes the file and hands it to the autosave.
    void Load();
    // The lifetime of that counter id, created (lifetime 0) when there is none.
    NToolLifeTime* GetToolLifeTime(const std::string& counterId);
    NToolLifeTime* AddCounter(const std::string& counterId);
    unsigned GetNumberOfLifeTime() const { return static_cast<unsigned>(mLifeTimes.size()); }
    NToolLifeTime* GetLifeTime(unsigned index) const { return mLifeTimes.at(index).get(); }
    void AddObserver(NUtils::NObserver* observer);
    void RemoveObserver(NUtils::NObserver* observer);

private:
    NToolLifeTime* Find(const std::string& counterId) const;
    NToolLifeTime* Create(const std::string& counterId, std::optional<unsigned> storedIndex);

    std::vector<std::unique_ptr<NToolLifeTime>> mLifeTimes;
    NCounterFile mFile;
};
