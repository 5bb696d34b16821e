#pragma once
// How the lens materials are used: per material name the lenses completed,
// recut and stopped, with the total and the average edging time, kept in
// setup/materials.counters.xml (the material "?" is counted in memory only).

#include "machine/counters/NCounterFile.h"

#include "nutils/param/NObservable.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIDoubleParam.h"
#include "nutils/param/NUIIntParam.h"
#include "nutils/param/NUIStringParam.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NMaterialLibrary;

// Milliseconds of a monotonic clock (NThread::GetTickMs on the machine).
using NCounterTickSource = std::function<uint64_t()>;

// The counters of one material. Observers of the counter itself are told of
// every change of its counts.
class NMaterialCounter : public NUtils::NObserver, public NUtils::NObservable {
public:
    enum CYCLE_KIND { CYCLE_NONE = -1, CYCLE_TIMED = 0, CYCLE_RECUT = 1 };

    NMaterialCounter(const std::string& materialName, NCounterTickSource ticks);
    ~NMaterialCounter() override;
    NMaterialCounter(const NMaterialCounter&) = delete;
    NMaterialCounter& operator=(const NMaterialCounter&) = delete;

    // "Reset" set to 0 zeroes the counts and the total time and returns "Reset" to 1.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // Starts a cycle unless one is started: a recut counts at once, any
    // other cycle starts the timer.
    void StartCycle(bool recut);
    // A timed cycle completed: its time (whole seconds, rounded) and one full count.
    void StopCycle();
    // A timed cycle stopped before its end: one stop count, no time.
    void AbortCycle();
    // No timer, no cycle.
    void Clear();
    void StartTimer();
    // Stops the timer; the milliseconds it ran, none when it did not run.
    std::optional<uint64_t> StopTimer();
    void UpdateAverageTime();
    bool IsTimerRunning() const { return mTimerStart.has_value(); }
    CYCLE_KIND GetCycleKind() const { return mKind; }

    std::string GetName() const { return mName.GetValue(); }
    NUtils::NParamGroup& GetSetupGroup() { return mGroup; }
    NUtils::NUIIntParam* GetStopCountParam() { return &mStopCount; }
    NUtils::NUIIntParam* GetRecutCountParam() { return &mRecutCount; }
    NUtils::NUIIntParam* GetFullCountParam() { return &mFullCount; }
    NUtils::NUIDoubleParam* GetTotalTimeParam() { return &mTotalTime; }
    NUtils::NUIDoubleParam* GetAverageTimeParam() { return &mAvgTime; }
    NUtils::NUIIntParam* GetResetParam() { return &mReset; }
    // Counts stored above their range become the top of the range.
    void SaturateCounts();

private:
    void Changed();

    NUtils::NParamGroup mGroup{"counters"};
    NUtils::NUIStringParam mName;
    NUtils::NUIIntParam mStopCount;
    NUtils::NUIIntParam mRecutCount;
    NUtils::NUIIntParam mFullCount;
    NUtils::NUIDoubleParam mTotalTime;
    NUtils::NUIDoubleParam mAvgTime;
    NUtils::NUIIntParam mReset;
    NCounterTickSource mTicks;
    std::optional<uint64_t> mTimerStart;
    CYCLE_KIND mKind = CYCLE_NONE;
};

class NMaterialCounterList {
public:
    static constexpr const char* kFile = "./setup/materials.counters.xml";
    static constexpr const char* kUnknownMaterial = "?";

    explicit NMaterialCounterList(NCounterTickSource ticks);
    virtual ~NMaterialCounterList() = default;
    NMaterialCounterList(const NMaterialCounterList&) = delete;
    NMaterialCounterList& operator=(const NMaterialCounterList&) = delete;

    // Reads the file, gives every material of the library an entry, writes
    // the file and hands it to the autosave.
    void Load(const NMaterialLibrary& library);
    // The counter of that material, created when there is none.
    NMaterialCounter* GetMaterialCounter(const std::string& materialName);
    NMaterialCounter* AddCounter(const std::string& materialName);
    void UpdateAvgTimes();
    // Writes the file now when a counter changed; false when the write failed.
    bool SaveChanged() { return mFile.Save(true); }
    unsigned GetNbrOfCounters() const { return static_cast<unsigned>(mCounters.size()); }
    NMaterialCounter* GetCounter(unsigned index) const { return mCounters.at(index).get(); }
    void AddObserver(NUtils::NObserver* observer);
    void RemoveObserver(NUtils::NObserver* observer);

private:
    NMaterialCounter* Find(const std::string& materialName) const;
    NMaterialCounter* Create(const std::string& materialName, std::optional<unsigned> storedIndex);

    NCounterTickSource mTicks;
    std::vector<std::unique_ptr<NMaterialCounter>> mCounters;
    NCounterFile mFile;
};
