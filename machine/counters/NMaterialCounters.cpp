#include "machine/counters/NMaterialCounters.h"

#include "machine/counters/NCountValue.h"

#include "nutils/param/NUIListParam.h"
#include "tooling/NMaterialLibrary.h"

#include <cfloat>
#include <climits>

using namespace NUtils;

// ---------------------------------------------------------------- one material

NMaterialCounter::NMaterialCounter(const std::string& materialName, NCounterTickSource ticks)
    : mTicks(std::move(ticks))
{
    mName.Init(materialName, "Name");
    mStopCount.Init(0, 0, INT_MAX, "StopCount");
    mRecutCount.Init(0, 0, INT_MAX, "RecutCount");
    mFullCount.Init(0, 0, INT_MAX, "FullCount");
    // Counts stored above their range stop at the top when read.
    for (NIntParam* count : {&mStopCount, &mRecutCount, &mFullCount})
        count->SetClampedOnRead(true);
    mTotalTime.Init(0.0, 0.0, FLT_MAX, "TotalTime");
    mAvgTime.Init(0.0, 0.0, FLT_MAX, "AvgTime");
    mReset.Init(1, 0, 1, "Reset");
    mGroup.Add(mName);
    mGroup.Add(mStopCount);
    mGroup.Add(mRecutCount);
    mGroup.Add(mFullCount);
    mGroup.Add(mTotalTime);
    mReset.AddObserver(this);
}

NMaterialCounter::~NMaterialCounter()
{
    mReset.RemoveObserver(this);
}

void NMaterialCounter::Changed()
{
    SetChanged(true, nullptr);
    NotifyObservers(this, nullptr);
}

void NMaterialCounter::UpdateObserver(NObservable* source, void*)
{
    if (source != &mReset || mReset.GetValue() != 0)
        return;
    mFullCount.SetValue(0);
    mRecutCount.SetValue(0);
    mStopCount.SetValue(0);
    mTotalTime.SetValue(0.0);
    mReset.SetValue(1);
    UpdateAverageTime();
    Changed();
}

void NMaterialCounter::StartCycle(bool recut)
{
    if (mKind != CYCLE_NONE)
        return;
    if (recut) {
        NCountValue::Increment(mRecutCount, "recuts of " + GetName());
        mKind = CYCLE_RECUT;
        Changed();
    } else {
        StartTimer();
        mKind = CYCLE_TIMED;
    }
}

void NMaterialCounter::StopCycle()
{
    const std::optional<uint64_t> elapsed = StopTimer();
    if (!elapsed)
        return;
    const uint64_t seconds = (*elapsed + 500) / 1000;
    mTotalTime.SetValue(mTotalTime.GetValue() + static_cast<double>(seconds));
    NCountValue::Increment(mFullCount, "full cycles of " + GetName());
    UpdateAverageTime();
    Changed();
}

void NMaterialCounter::AbortCycle()
{
    if (!StopTimer())
        return;
    NCountValue::Increment(mStopCount, "stopped cycles of " + GetName());
    Changed();
}

void NMaterialCounter::Clear()
{
    mTimerStart.reset();
    mKind = CYCLE_NONE;
}

void NMaterialCounter::StartTimer()
{
    mTimerStart = mTicks();
}

std::optional<uint64_t> NMaterialCounter::StopTimer()
{
    if (!mTimerStart)
        return std::nullopt;
    const uint64_t start = *mTimerStart;
    const uint64_t now = mTicks();
    mTimerStart.reset();
    return now >= start ? now - start : 0;
}

void NMaterialCounter::UpdateAverageTime()
{
    const int full = NCountValue::Current(mFullCount);
    const double total = mTotalTime.GetValue();
    mAvgTime.SetValue(full != 0 && total != 0.0 ? total / full : 0.0);
}

void NMaterialCounter::SaturateCounts()
{
    NCountValue::Saturate(mStopCount, "stopped cycles of " + GetName());
    NCountValue::Saturate(mRecutCount, "recuts of " + GetName());
    NCountValue::Saturate(mFullCount, "full cycles of " + GetName());
}

// ---------------------------------------------------------------- the list

NMaterialCounterList::NMaterialCounterList(NCounterTickSource ticks)
    : mTicks(std::move(ticks)), mFile(kFile, "", "materialCounters", "counters", "Name")
{
}

void NMaterialCounterList::Load(const NMaterialLibrary& library)
{
    for (const NCounterFile::Entry& entry : mFile.Load())
        if (!Find(entry.mName))
            Create(entry.mName, entry.mIndex);
    mFile.Save(false);
    mFile.RegisterAutoSave();

    NUIListParam materials;
    library.UpdateMaterialList(materials);
    for (unsigned i = 0; i < materials.GetItemCount(); ++i) {
        const NListItem* item = materials.GetListItem(static_cast<int>(i));
        if (item && item->IsEnabled())
            GetMaterialCounter(item->GetLabel());
    }
    mFile.Save(false);
}

NMaterialCounter* NMaterialCounterList::Find(const std::string& materialName) const
{
    for (const auto& counter : mCounters)
        if (counter->GetName() == materialName)
            return counter.get();
    return nullptr;
}

NMaterialCounter* NMaterialCounterList::Create(const std::string& materialName, std::optional<unsigned> storedIndex)
{
    mCounters.push_back(std::make_unique<NMaterialCounter>(materialName, mTicks));
    NMaterialCounter* counter = mCounters.back().get();
    if (materialName != kUnknownMaterial) {
        mFile.Attach(counter->GetSetupGroup(), storedIndex);
        counter->SaturateCounts();
    }
    return counter;
}

NMaterialCounter* NMaterialCounterList::GetMaterialCounter(const std::string& materialName)
{
    if (NMaterialCounter* counter = Find(materialName))
        return counter;
    return AddCounter(materialName);
}

NMaterialCounter* NMaterialCounterList::AddCounter(const std::string& materialName)
{
    return Create(materialName, std::nullopt);
}

void NMaterialCounterList::UpdateAvgTimes()
{
    for (const auto& counter : mCounters)
        counter->UpdateAverageTime();
}

void NMaterialCounterList::AddObserver(NObserver* observer)
{
    for (const auto& counter : mCounters)
        counter->NObservable::AddObserver(observer);
}

void NMaterialCounterList::RemoveObserver(NObserver* observer)
{
    for (const auto& counter : mCounters)
        counter->NObservable::RemoveObserver(observer);
}
