#pragma once
// The water system for polishing: a pump and a water solenoid that the I/O
// daemon's logic object "waterSponge" drives, and a tank whose low level it
// reports. The part switches the water on and off, primes the pump when it
// has not run for a while, hands the daemon the solenoid and pump
// percentages, and resets the daemon's water logic after an error.
//
// Settings and the pump-on flag are saved in mister.xml.

#include "data/DataGroup.h"
#include "machine/io/common/NIoPartLink.h"
#include "machine/part/NPart.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class NPartCommand;

class NMister_Language : public NUtils::NWLanguageDefinition {
public:
    NMister_Language() : NWLanguageDefinition("Kv4", "NMister") { LoadText(); }
    void DefineText() override;
};

class NMister : public NUtils::NWLanguage, public NPart, public DataGroup {
public:
    static constexpr const char* UID = "MISTER";
    static constexpr const char* SETUP_ADDRESS = "mister.xml:/";

    explicit NMister(const std::string& revision);
    ~NMister() override;

    // True while the water level is low.
    virtual bool GetWaterLevelStatus() const = 0;

    // The tick (ms) that the prime timer counts in.
    int64_t GetPumpTime() const;
    bool IsPumpPrimeNeeded() const;
    void ResetPrimeTimer();
    // Waits the prime duration when the pump needs priming.
    void DelayForPriming();
    // Throws WATER_LEVEL_IS_LOW while the level is low.
    void CheckWaterLevel() const;
    int64_t GetLastPumpUse() const { return mLastPumpUse.load(); }

    // The clock and the sleep of the prime timer (the tick and NThread::Sleep by default).
    void SetClock(std::function<int64_t()> now, std::function<void(uint32_t)> sleep);
    void Sleep(uint32_t ms) const;

    NIoPartLink& GetLink() { return mLink; }

    NPartCommand* mCommandWaterOn = nullptr;
    NPartCommand* mCommandWaterOff = nullptr;
    NPartCommand* mCommandTurnOn = nullptr;
    NPartCommand* mCommandTurnOff = nullptr;
    NPartCommand* mCommandReset = nullptr;
    NUtils::NUIBoolParam mPumpOn;
    NUtils::NUIBoolParam mWaterLevelLow;
    NUtils::NUIIntParam mPrimeDuration;
    NUtils::NUIIntParam mPrimeInactivity;
    NUtils::NUIDoubleParam mPrimePercent;
    NUtils::NUIDoubleParam mSolenoidPercent;
    NUtils::NUIDoubleParam mPumpPwmPercent;
    NUtils::NUIStringParam mCurrentState;
    NUtils::NUIStringParam mRequestedState;
    NLogSource mMisterLog{"MISTER"};

protected:
    // Loads mister.xml into the saved parameters and writes it back.
    void LoadSetup();

    NIoPartLink mLink;

private:
    std::atomic<int64_t> mLastPumpUse{-1};
    mutable std::mutex mClockLock; // the two functions
    std::function<int64_t()> mNow;
    std::function<void(uint32_t)> mSleep;
};
