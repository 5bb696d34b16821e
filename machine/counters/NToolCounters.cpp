#include "machine/counters/NToolCounters.h"

#include "machine/counters/NCountValue.h"
#include "machine/files/NSafeFileName.h"

#include "nutils/thread/NLog.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>

using namespace NUtils;

namespace {
const NLogSource gToolCountersLog("Counters");
}

// ---------------------------------------------------------------- one tool counter

NToolCounter::NToolCounter(const std::string& counterId)
{
    mName.Init(counterId, "name");
    mCycle.Init(0, 0, kMaxCycles, "cycle");
    // A count stored above its range stops at the top when read.
    mCycle.SetClampedOnRead(true);
    mDuration.Init(0.0, 0.0, FLT_MAX, "Duration_Minutes");
    // A file written before the booked number was kept has none: 0.
    mBookedCycle.Init(0, 0, INT_MAX, "bookedCycle");
    mGroup.Add(mName);
    mGroup.Add(mCycle);
    mGroup.Add(mDuration);
    mGroup.Add(mBookedCycle);
}

unsigned NToolCounter::GetBookedCycle() const
{
    const int booked = mBookedCycle.GetValue();
    return booked > 0 ? static_cast<unsigned>(booked) : 0u;
}

bool NToolCounter::IncrementCycle(unsigned cycleNumber, double minutes)
{
    if (cycleNumber <= mLastCycle)
        return false;
    mLastCycle = cycleNumber;
    NCountValue::Increment(mCycle, "tool " + GetName());
    mDuration.SetValue(mDuration.GetValue() + NCountValue::Duration(minutes));
    if (GetBookedCycle() < static_cast<unsigned>(INT_MAX))
        mBookedCycle.SetValue(static_cast<int>(GetBookedCycle() + 1));
    return true;
}

bool NToolCounter::IncrementEarlierCycle(double minutes, unsigned bookedCycle)
{
    if (bookedCycle != 0 && bookedCycle <= GetBookedCycle())
        return false;
    NCountValue::Increment(mCycle, "tool " + GetName());
    mDuration.SetValue(mDuration.GetValue() + NCountValue::Duration(minutes));
    const unsigned booked = bookedCycle != 0 ? bookedCycle : GetBookedCycle() + 1;
    if (booked <= static_cast<unsigned>(INT_MAX))
        mBookedCycle.SetValue(static_cast<int>(booked));
    return true;
}

int NToolCounter::GetCycles() const
{
    return NCountValue::Current(mCycle);
}

// ---------------------------------------------------------------- one assembly

NToolAssemblyCounters::NToolAssemblyCounters(const std::string& assemblyId, const std::string& assemblyUid)
    : mAssemblyId(assemblyId),
      mAssemblyUid(assemblyUid),
      mFile(CounterFileName(assemblyId, assemblyUid), "", "toolsCounters", "toolCounter", "name")
{
}

std::string NToolAssemblyCounters::CounterFileName(const std::string& assemblyId, const std::string& assemblyUid)
{
    return std::string(kFolder) + NSafeFileName::Part(assemblyId) + " " + NSafeFileName::Part(assemblyUid) +
           ".counters.xml";
}

void NToolAssemblyCounters::Load()
{
    for (const NCounterFile::Entry& entry : mFile.Load())
        if (!Find(entry.mName))
            Create(entry.mName, entry.mIndex);
    mFile.Save(true);
    mFile.RegisterAutoSave();
}

void NToolAssemblyCounters::Save()
{
    mFile.Save(false);
}

bool NToolAssemblyCountersList::SaveChanged()
{
    bool saved = true;
    for (const auto& assembly : mAssemblies)
        saved = assembly->SaveChanged() && saved;
    return saved;
}

NToolCounter* NToolAssemblyCounters::Find(const std::string& counterId) const
{
    for (const auto& counter : mCounters)
        if (counter->GetName() == counterId)
            return counter.get();
    return nullptr;
}

NToolCounter* NToolAssemblyCounters::Create(const std::string& counterId, std::optional<unsigned> storedIndex)
{
    mCounters.push_back(std::make_unique<NToolCounter>(counterId));
    NToolCounter* counter = mCounters.back().get();
    mFile.Attach(counter->GetSetupGroup(), storedIndex);
    NCountValue::Saturate(*counter->GetCycleCounterParam(), "tool " + counterId);
    return counter;
}

NToolCounter* NToolAssemblyCounters::GetCounter(const std::string& counterId)
{
    if (NToolCounter* counter = Find(counterId))
        return counter;
    return AddCounter(counterId);
}

NToolCounter* NToolAssemblyCounters::AddCounter(const std::string& counterId)
{
    return Create(counterId, std::nullopt);
}

bool NToolAssemblyCounters::Is(const std::string& assemblyId, const std::string& assemblyUid) const
{
    return mAssemblyId == assemblyId && mAssemblyUid == assemblyUid;
}

void NToolAssemblyCounters::AddObserver(NObserver* observer)
{
    for (const auto& counter : mCounters)
        counter->AddObserver(observer);
}

void NToolAssemblyCounters::RemoveObserver(NObserver* observer)
{
    for (const auto& counter : mCounters)
        counter->RemoveObserver(observer);
}

// ---------------------------------------------------------------- loaded assemblies

NToolAssemblyCounters* NToolAssemblyCountersList::GetToolAssembly(const std::string& assemblyId,
                                                                  const std::string& assemblyUid)
{
    for (const auto& assembly : mAssemblies)
        if (assembly->Is(assemblyId, assemblyUid))
            return assembly.get();
    auto assembly = std::make_unique<NToolAssemblyCounters>(assemblyId, assemblyUid);
    NToolAssemblyCounters* loaded = assembly.get();
    mAssemblies.push_back(std::move(assembly));
    try {
        loaded->Load();
    } catch (...) {
        // A damaged file is met again, with the same error, at the next use.
        mAssemblies.pop_back();
        throw;
    }
    return loaded;
}

bool NToolAssemblyCountersList::RemoveCounter(const std::string& assemblyId, const std::string& assemblyUid)
{
    NToolAssemblyCounters* assembly = GetToolAssembly(assemblyId, assemblyUid);
    const std::string file = assembly->GetCounterFileName();
    for (auto it = mAssemblies.begin(); it != mAssemblies.end(); ++it)
        if (it->get() == assembly) {
            mAssemblies.erase(it);
            break;
        }
    if (std::remove(file.c_str()) != 0 && errno != ENOENT) {
        NLog::Log(&gToolCountersLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Unable to delete the counter file %s: %s",
                  file.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void NToolAssemblyCountersList::AddObserver(NObserver* observer)
{
    for (const auto& assembly : mAssemblies)
        assembly->AddObserver(observer);
}

void NToolAssemblyCountersList::RemoveObserver(NObserver* observer)
{
    for (const auto& assembly : mAssemblies)
        assembly->RemoveObserver(observer);
}

// ---------------------------------------------------------------- lifetimes

NToolLifeTime::NToolLifeTime(const std::string& counterId)
{
    mName.Init(counterId, "name");
    mLifeTime.Init(0, 0, kMaxLifeTime, "lifeTime");
    mGroup.Add(mName);
    mGroup.Add(mLifeTime);
}

bool NToolLifeTime::IsWarning(const NToolCounter& counter) const
{
    return static_cast<double>(counter.GetCycles()) > 0.9 * static_cast<double>(mLifeTime.GetValue());
}

bool NToolLifeTime::IsError(const NToolCounter& counter) const
{
    return counter.GetCycles() > mLifeTime.GetValue();
}

NToolLifeTimeList::NToolLifeTimeList() : mFile(kFile, kFactoryFile, "toolsLifeTime", "counter", "name") {}

void NToolLifeTimeList::Load()
{
    for (const NCounterFile::Entry& entry : mFile.Load())
        if (!Find(entry.mName))
            Create(entry.mName, entry.mIndex);
    mFile.Save(false);
    mFile.RegisterAutoSave();
}

NToolLifeTime* NToolLifeTimeList::Find(const std::string& counterId) const
{
    for (const auto& lifeTime : mLifeTimes)
        if (lifeTime->GetName() == counterId)
            return lifeTime.get();
    return nullptr;
}

NToolLifeTime* NToolLifeTimeList::Create(const std::string& counterId, std::optional<unsigned> storedIndex)
{
    mLifeTimes.push_back(std::make_unique<NToolLifeTime>(counterId));
    NToolLifeTime* lifeTime = mLifeTimes.back().get();
    mFile.Attach(lifeTime->GetSetupGroup(), storedIndex);
    return lifeTime;
}

NToolLifeTime* NToolLifeTimeList::GetToolLifeTime(const std::string& counterId)
{
    if (NToolLifeTime* lifeTime = Find(counterId))
        return lifeTime;
    return AddCounter(counterId);
}

NToolLifeTime* NToolLifeTimeList::AddCounter(const std::string& counterId)
{
    return Create(counterId, std::nullopt);
}

void NToolLifeTimeList::AddObserver(NObserver* observer)
{
    for (const auto& lifeTime : mLifeTimes)
        lifeTime->AddObserver(observer);
}

void NToolLifeTimeList::RemoveObserver(NObserver* observer)
{
    for (const auto& lifeTime : mLifeTimes)
        lifeTime->RemoveObserver(observer);
}
