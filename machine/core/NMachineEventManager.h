#pragma once
// Turns changes of the machine's guard signals into machine actions. It
// watches the operator door (its safety switch, its open and close commands,
// its opening flag), the safety circuit's 24 V, the spindle's speed, the
// axes' power signal and every part's error flag:
//  - the safety switch opening on a real machine while the door is neither
//    moving nor open stops the parts (the door and the clamp keep running);
//  - the switch closing clears the stop and has the axes, the probe and the
//    spindle initialised again; errors stored by the parts stay until the
//    operator resets them;
//  - a part error requests a machine stop with all collected errors, once
//    for the errors held (not again on every watched change), and a drive's
//    CAN bus error marks the machine for a reboot;
//  - while the spindle turns faster than 1000 rpm the door is locked shut;
//  - on a hardware safety circuit, the e-stop read pressed, or the 24 V read
//    off while the application asks for it (ALL_ON), stops the parts as the
//    door's switch does, with the e-stop, the lost 24 V or the daemon's
//    switching the outputs off as the stop's reason (readings that cannot be
//    trusted are told as that); the stop waits for the operator's reset.
//
// Everything runs on the thread that changed the watched value; nothing
// leaves the handler. Only the stops it sets off on a notification thread
// (the daemon watch's teller, the profile worker) are handed to the
// machine's stop lane, so that thread goes on at once. The door is decided on by one thread at a time: a
// change told while another thread decides is decided on by that thread,
// after its run, on the signals as they are then. The stop-clearing flag
// tells the cycle, which waits on it, that a clear is under way.

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NObserver.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class NMachineHardwareInterface;
class NMachineParts;
class NScheduler;
class NOperatorDoor;
class NSafety;
class NSpindle;

class NMachineEventManager_Language : public NUtils::NWLanguageDefinition {
public:
    NMachineEventManager_Language() : NWLanguageDefinition("Kv4", "NMachineEventManager") { LoadText(); }
    void DefineText() override;
};

// A small record of machine flags: override, stop requested, init required.
class NMachineState {
public:
    void SetOverride(bool override) { mOverride.SetValue(override); }
    bool IsOverride() const { return mOverride.GetValue(); }
    void StopRequested() { mStopRequested.SetValue(true); }
    bool IsStopRequested() const { return mStopRequested.GetValue(); }
    void ClearStopRequest() { mStopRequested.SetValue(false); }
    void SetInitRequired() { mInitRequired.SetValue(true); }
    void SetInitDone() { mInitRequired.SetValue(false); }
    bool NeedsInit() const { return mInitRequired.GetValue(); }
    void AddObserver(NUtils::NObserver* observer);
    void RemoveObserver(NUtils::NObserver* observer);

private:
    NUtils::NBoolParam mOverride{false};
    NUtils::NBoolParam mStopRequested{false};
    NUtils::NBoolParam mInitRequired{false};
};

class NMachineEventManager : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    static constexpr int DOOR_LOCK_RPM = 1000;

    // Raises the NO_ error of a missing door or safety circuit.
    NMachineEventManager(NMachineHardwareInterface* hardware, NMachineParts* parts, NScheduler* scheduler);
    ~NMachineEventManager() override;
    NMachineEventManager(const NMachineEventManager&) = delete;
    NMachineEventManager& operator=(const NMachineEventManager&) = delete;

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    void FireOperatorDoorChange();
    void FireErrorCheck();
    void StartListenningForPowerChange();
    void StopListenningForPowerChange();
    // Stops the machine on an e-stop press or a loss of the 24 V (see above).
    void UpdateSafetySystemStatus();

    // True while the parts' stop requests are being cleared.
    bool IsClearingStopRequest() const { return mClearingStop.load(); }
    bool HasSafetyBeenClosed() const { return mSafetyClosedOnce.load(); }
    NUtils::NBoolParam& GetPowerLine() { return mPowerLine; }
    NUtils::NWException GetCollectedErrors() const;

private:
    bool Is(NUtils::NObservable* source, NUtils::NObservable* watched) const { return watched && source == watched; }
    void HandleChange(NUtils::NObservable* source);
    void ScheduleInitCommands();
    void DecideOnDoor();
    // Why the guard reads open: the daemon's readings that cannot be trusted,
    // else the open safety system.
    NUtils::NWException SafetyStopReason() const;

    NMachineHardwareInterface* mHardware;
    NMachineParts* mParts;
    NScheduler* mScheduler;
    NOperatorDoor* mDoor;
    NSafety* mSafety;
    NSpindle* mSpindle; // none on a machine without a spindle: no door lock by speed
    NLogSource mLogSrc{"Machine Event Manager"};
    mutable std::mutex mErrorsLock; // mErrors, mStopRequestedFor
    NUtils::NWException mErrors;
    std::set<std::string> mStopRequestedFor; // the held errors a stop was asked for
    NUtils::NBoolParam mPowerLine{false};
    NUtils::NWException mSafetyError;
    std::atomic<bool> mSafetyClosedOnce{false};
    std::atomic<bool> mEStopSeen{false}; // the e-stop as last read
    std::atomic<bool> m24vSeen{false};   // the 24 V as last read
    std::atomic<bool> mClearingStop{false};
    std::atomic<unsigned> mDoorChanges{0}; // door changes told and not yet decided on
    std::vector<NUtils::NObservable*> mWatched;
};
