#include "machine/counters/NMachineCounters.h"

#include "machine/counters/NCountValue.h"

#include "nutils/setup/NSetupSystem.h"
#include "nutils/text/NWException.h"

using namespace NUtils;

// ---------------------------------------------------------------- one counter

NPartCounter::NPartCounter(const std::string& id, bool hidden, int limit) : mId(id), mHidden(hidden), mGroup(id)
{
    mCounter.Init(0, 0, kMaxCount, "counter");
    // A count stored above its range stops at the top when read.
    mCounter.SetClampedOnRead(true);
    mLife.Init(limit, 0, kMaxCount, "life");
    mWarning.Init(0.9, 0.0, 1.0, "warning");
    mGroup.Add(mCounter);
    mGroup.Add(mLife);
    mGroup.Add(mWarning);
}

void NPartCounter::Increment()
{
    NCountValue::Increment(mCounter, mId);
}

bool NPartCounter::IsWarning() const
{
    return static_cast<double>(NCountValue::Current(mCounter)) >=
           static_cast<double>(mLife.GetValue()) * mWarning.GetValue();
}

bool NPartCounter::IsError() const
{
    return NCountValue::Current(mCounter) >= mLife.GetValue();
}

// ---------------------------------------------------------------- the machine's counters

void NMachineCounters_Language::DefineText()
{
    SetText("ERR_UNKNOWN_COUNTER", "Unable to access specified machine counter: %STRING_A%");
}

NMachineCounters::NMachineCounters() : NWLanguage(NMachineCounters_Language().GetClassID())
{
    AddCounter("software_start", true, 0);
    AddCounter("probe", false, 2000);
    AddCounter("vacuum_bag", false, 300);
    Load();
    GetCounter("software_start")->Increment();
}

NMachineCounters::~NMachineCounters()
{
    for (const auto& counter : mCounters) {
        const std::string address = std::string(kAddress) + counter->GetId();
        NParamGroup* group = counter->GetParamGroup();
        for (unsigned i = 0; i < group->GetNumberOfParam(); ++i)
            NSetupSystem::Remove(address, group->GetParam(i));
    }
}

NPartCounter* NMachineCounters::AddCounter(const std::string& id, bool hidden, int limit)
{
    mCounters.push_back(std::make_unique<NPartCounter>(id, hidden, limit));
    NPartCounter* counter = mCounters.back().get();
    NSetupSystem::Add(kAddress, counter->GetParamGroup());
    return counter;
}

void NMachineCounters::Load()
{
    NSetupSystem::Load(kAddress);
    for (const auto& counter : mCounters)
        NCountValue::Saturate(counter->GetCounterParam(), counter->GetId());
}

NPartCounter* NMachineCounters::GetCounter(const std::string& id) const
{
    for (const auto& counter : mCounters)
        if (counter->GetId() == id)
            return counter.get();
    throw NWException(this, "ERR_UNKNOWN_COUNTER", NWStringVar("STRING_A", id));
}

void NMachineCounters::AddObserver(NObserver* observer)
{
    for (const auto& counter : mCounters) {
        counter->GetCounterParam().AddObserver(observer);
        counter->GetLifeParam().AddObserver(observer);
    }
}

void NMachineCounters::RemoveObserver(NObserver* observer)
{
    for (const auto& counter : mCounters) {
        counter->GetCounterParam().RemoveObserver(observer);
        counter->GetLifeParam().RemoveObserver(observer);
    }
}
