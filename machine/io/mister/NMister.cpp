/*
 * Gives the water mister its texts, parameters, statuses and saved settings, and decides when the
 * pump has to prime after standing idle. Four parameters are registered with the setup registry
 * for as long as the part lives, and LoadSetup fills them from there. Priming rests on one stored
 * time of last pump use: DelayForPriming compares it with the clock and may block the caller,
 * while ResetPrimeTimer moves it forward. Clock and sleep can be replaced together under a mutex.
 */
#include "machine/io/mister/NMister.h"

#include "nutils/setup/NSetupSystem.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NThread.h"

#include <cinttypes>
#include <cstdio>

void NMister_Language::DefineText()
{
    SetText("TITLE", "Mister");
    SetText("REVISION", "Rev.");
    SetText("MISTER_ENGAGED", "Mister engaged");
    SetText("MISTER_PARKED", "Mister parked");
    SetText("MISTER_ON", "Water pump ON");
    SetText("COMMAND_RESET", "Reset");
    SetText("CURRENT_STATE", "Current State");
    SetText("REQUESTED_STATE", "Requested State");
    SetText("PUMP_PRIME_DURATION", "Pump prime duration (sec)");
    SetText("PUMP_PRIME_INACTIVITY", "Pump prime after inactivity (min)");
    SetText("ERR_DOOR_NOT_CLOSED", "The operator door is not closed.");
    SetText("WATER_LEVEL_LOW", "Low water level");
    // CheckWaterLevel throws this text; WATER_LEVEL_LOW above is only the label of the status.
    SetText("WATER_LEVEL_IS_LOW", "Water level is low.\nPlease add water into the tank to start this cycle.");
    SetText("COMMAND_TURN_WATER_ON", "Water ON");
    SetText("WATER_NOT_ON", "Water pump not ON");
    SetText("ERR_UNABLE_TO_TURN_WATER_ON", "Unable to turn ON the water pump.");
    SetText("TIMEOUT_TO_TURN_WATER_ON", "Timeout to turn ON the water pump.");
    SetText("COMMAND_TURN_WATER_OFF", "Water OFF");
    SetText("WATER_NOT_OFF", "Water pump not OFF");
    SetText("ERR_UNABLE_TO_TURN_WATER_OFF", "Unable to turn OFF the water pump.");
    SetText("TIMEOUT_TO_TURN_WATER_OFF", "Timeout to turn OFF the water pump.");
    SetText("COMMAND_TURN_SYS_ON", "Water System ON");
    SetText("ERR_UNABLE_TO_TURN_SYS_ON", "Unable to turn ON the water pump.");
    SetText("TIMEOUT_TO_TURN_SYS_ON", "Timeout to turn ON the water pump.");
    SetText("COMMAND_TURN_SYS_OFF", "Water System OFF");
    SetText("ERR_UNABLE_TO_TURN_SYS_OFF", "Unable to turn OFF the water pump.");
    SetText("TIMEOUT_TO_TURN_SYS_OFF", "Timeout to turn OFF the water pump.");
    SetText("FLOW_PERCENT", "Water Flow %");
    SetText("SOLENOID_PERCENT", "Water Solenoid %");
    SetText("WATER_PRIME_PERCENT", "Water Prime %");
    // Keys of the reset.
    SetText("MISTER_NOT_RESET", "The water logic is not reset.");
    SetText("ERR_NOT_RESET", "The water logic is not reset.");
    SetText("ERR_UNABLE_TO_RESET", "Unable to reset the water logic.");
    SetText("TIMEOUT_TO_RESET", "Timeout to reset the water logic.");
}

// Base classes are built in the order the class declares them, not the order listed here; the
// language base has to precede NPart, whose title comes from GetStringID.
NMister::NMister(const std::string& revision)
    : NWLanguage(NMister_Language().GetClassID()),
      NPart(UID, GetStringID("TITLE"), revision, true),
      DataGroup("waterSponge"),
      mLink(mCurrentState, mRequestedState)
{
    mRevision.SetEnabled(false);
    mPumpOn.SetEnabled(false);
    mWaterLevelLow.SetEnabled(false);
    mCurrentState.SetEnabled(false);
    mRequestedState.SetEnabled(false);
    // Seconds here, minutes on the next line. Zero is allowed for both: no wait at all, or priming
    // as soon as the clock has passed the last use.
    mPrimeDuration.Init(5, 0, 30, "pumpPrimeDurationSec");
    mPrimeInactivity.Init(5, 0, 120, "pumpPrimeAfterInactivityMin");
    // Saved: a name of its own, so the file never holds an element "(none)".
    mPumpOn.Init(false, "PumpOn");
    mPrimePercent.Init(50.0, 20.0, 100.0, "WaterPrimePercent");
    mSolenoidPercent.Init(5.0, 1.0, 100.0, "waterSolenoidPercent");
    mPumpPwmPercent.Init(5.0, 1.0, 100.0, "WaterPumpPWMPercent");
    mWaterLevelLow.Init(false, "WaterLevelLow");
    mCurrentState.Init("OFF", "CurrentState");
    mRequestedState.Init("OFF", "RequestedState");

    AddStatus(new NPartStatus(GetStringID("REVISION"), &mRevision));
    AddStatus(new NPartStatus(GetStringID("MISTER_ON"), &mPumpOn));
    AddStatus(new NPartStatus(GetStringID("WATER_LEVEL_LOW"), &mWaterLevelLow));
    AddStatus(new NPartStatus(GetStringID("CURRENT_STATE"), &mCurrentState));
    AddStatus(new NPartStatus(GetStringID("REQUESTED_STATE"), &mRequestedState));
    AddSetting(new NPartSetting(GetStringID("WATER_PRIME_PERCENT"), &mPrimePercent));
    AddSetting(new NPartSetting(GetStringID("FLOW_PERCENT"), &mPumpPwmPercent));
    AddSetting(new NPartSetting(GetStringID("SOLENOID_PERCENT"), &mSolenoidPercent));

    // Registered after Init, which gives the names and defaults; each Add needs its Remove in the
    // destructor.
    NSetupSystem::Add(SETUP_ADDRESS, &mPumpOn);
    NSetupSystem::Add(SETUP_ADDRESS, &mPrimePercent);
    NSetupSystem::Add(SETUP_ADDRESS, &mSolenoidPercent);
    NSetupSystem::Add(SETUP_ADDRESS, &mPumpPwmPercent);
}

NMister::~NMister()
{
    // The setup registry keeps pointers: they go before the parameters do.
    NSetupSystem::Remove(SETUP_ADDRESS, &mPumpOn);
    NSetupSystem::Remove(SETUP_ADDRESS, &mPrimePercent);
    NSetupSystem::Remove(SETUP_ADDRESS, &mSolenoidPercent);
    NSetupSystem::Remove(SETUP_ADDRESS, &mPumpPwmPercent);
}

void NMister::LoadSetup()
{
    // Load comes first: saving before it would write the defaults over the stored values.
    NSetupSystem::Load(SETUP_ADDRESS);
    NSetupSystem::Save(false, SETUP_ADDRESS);
}

void NMister::SetClock(std::function<int64_t()> now, std::function<void(uint32_t)> sleep)
{
    // Both are swapped under one lock; an empty function brings back NThread's own clock or sleep.
    std::lock_guard<std::mutex> lock(mClockLock);
    mNow = std::move(now);
    mSleep = std::move(sleep);
}

int64_t NMister::GetPumpTime() const
{
    std::function<int64_t()> now;
    {
        // Copied under the lock and called after it, so a supplied clock may itself call SetClock
        // without deadlocking on this mutex.
        std::lock_guard<std::mutex> lock(mClockLock);
        now = mNow;
    }
    return now ? now() : static_cast<int64_t>(NThread::GetTickMs());
}

void NMister::Sleep(uint32_t ms) const
{
    std::function<void(uint32_t)> sleep;
    {
        // Holding the lock through the sleep would make GetPumpTime wait as long, 5000 ms with the
        // default prime duration.
        std::lock_guard<std::mutex> lock(mClockLock);
        sleep = mSleep;
    }
    if (sleep)
        sleep(ms);
    else
        NThread::Sleep(ms);
}

bool NMister::IsPumpPrimeNeeded() const
{
    const int64_t now = GetPumpTime();
    const int64_t last = mLastPumpUse.load();
    // Minutes become milliseconds, 5 giving 300000, so a clock passed to SetClock has to count
    // milliseconds too.
    const int64_t inactivityMs = static_cast<int64_t>(mPrimeInactivity.GetValue()) * 60000;
    // A negative time means no use is recorded, which calls for priming whatever the clock says.
    // With last at 100000 and 5 minutes allowed, 400000 does not yet need priming but 400001 does.
    const bool needed = last < 0 || last + inactivityMs < now;
    std::printf("Water PumpPrimeNeeded() ? = %d last usages = %" PRId64 "\n", needed ? 1 : 0, last);
    NLog::Log(&mMisterLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Water PumpPrimeNeeded() %d last usage %" PRId64,
              needed ? 1 : 0, last);
    return needed;
}

// Neither the check nor the delay records a use; without this call, a second DelayForPriming right
// after one that waited would wait again.
void NMister::ResetPrimeTimer() { mLastPumpUse = GetPumpTime(); }

void NMister::DelayForPriming()
{
    if (!IsPumpPrimeNeeded())
        return;
    NLog::Log(&mMisterLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "A delay has been added to allow to water pump to prime.");
    Sleep(static_cast<uint32_t>(mPrimeDuration.GetValue()) * 1000u);
}

void NMister::CheckWaterLevel() const
{
    // A true status means low water; otherwise the call returns without effect.
    if (GetWaterLevelStatus())
        throw NUtils::NWException(GetStringID("WATER_LEVEL_IS_LOW"));
}
