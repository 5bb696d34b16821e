#pragma once
// The machine's own usage counters: program starts, probe phases and the
// lens cycles the vacuum bag has taken since it was emptied. Each counter
// has a limit and a warning share of that limit; all of them live in the
// version-1 setup file machine.counters.xml under the group "counters".

#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIDoubleParam.h"
#include "nutils/param/NUIIntParam.h"
#include "nutils/text/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

class NPartCounter {
public:
    static constexpr int kMaxCount = 1000000;

    // The counter's group is named after the id and holds "counter", "life"
    // (the limit, default limit) and "warning" (share of the limit, 0.9).
    NPartCounter(const std::string& id, bool hidden, int limit);
    virtual ~NPartCounter() = default;
    NPartCounter(const NPartCounter&) = delete;
    NPartCounter& operator=(const NPartCounter&) = delete;

    // One more use, with notification; stays at kMaxCount once there.
    void Increment();
    bool IsWarning() const;
    bool IsError() const;

    const std::string& GetId() const { return mId; }
    NUtils::NParamGroup* GetParamGroup() { return &mGroup; }
    bool IsHidden() const { return mHidden; }
    NUtils::NUIIntParam& GetCounterParam() { return mCounter; }
    NUtils::NUIIntParam& GetLifeParam() { return mLife; }
    NUtils::NUIDoubleParam& GetWarningParam() { return mWarning; }

private:
    std::string mId;
    bool mHidden;
    NUtils::NParamGroup mGroup;
    NUtils::NUIIntParam mCounter;
    NUtils::NUIIntParam mLife;
    NUtils::NUIDoubleParam mWarning;
};

class NMachineCounters_Language : public NUtils::NWLanguageDefinition {
public:
    NMachineCounters_Language() : NWLanguageDefinition("Kv4", "NMachineCounters") { LoadText(); }
    void DefineText() override;
};

class NMachineCounters : public NUtils::NWLanguage {
public:
    static constexpr const char* kAddress = "machine.counters.xml:/counters/";

    // Creates "software_start" (hidden, limit 0), "probe" (2000) and
    // "vacuum_bag" (300), in this order, registers them with the setup
    // system, reads the file and counts this start of the program.
    NMachineCounters();
    // Withdraws the counters from the setup system, so that no later save
    // reaches them.
    ~NMachineCounters() override;
    NMachineCounters(const NMachineCounters&) = delete;
    NMachineCounters& operator=(const NMachineCounters&) = delete;

    NPartCounter* AddCounter(const std::string& id, bool hidden, int limit);
    // Reads machine.counters.xml into the counters; counts above their range become the top.
    void Load();
    // Throws ERR_UNKNOWN_COUNTER for an id no counter has.
    NPartCounter* GetCounter(const std::string& id) const;
    unsigned GetNbrOfCounters() const { return static_cast<unsigned>(mCounters.size()); }
    // Throws std::out_of_range beyond the count.
    NPartCounter* GetCounter(unsigned index) const { return mCounters.at(index).get(); }

    // On the "counter" and "life" values of every counter.
    void AddObserver(NUtils::NObserver* observer);
    void RemoveObserver(NUtils::NObserver* observer);

private:
    std::vector<std::unique_ptr<NPartCounter>> mCounters;
};
