#pragma once
// The operator door on the I/O daemon's "operatorDoor". Its safety-switch
// flag comes from the daemon's inputs: the door's closed sensor and, when
// connected, the safety circuit's door switch; it drops while the daemon is
// gone. Its open and closed sensors are safety inputs: a reading that cannot
// be read, a reading left stale (see NSafetyInput), and every reading while
// the daemon cannot be heard, is the unsafe case (open, not closed).

#include "data/DataValue.h"
#include "machine/io/common/NIoCommand.h"
#include "machine/io/common/NSafetyInput.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/part/NIoData.h"
#include "nutils/thread/NLog.h"

#include <mutex>
#include <vector>

class NOperatorDoor_RevA : public NOperatorDoor {
public:
    // A new hardware door when the machine does not simulate and the revision is "A".
    static NOperatorDoor_RevA* CreateIfRevMatch(bool simulation, const std::string& revision,
                                                NUtils::NUIBoolParam* power24v, NLensClamp* clamp);

    NOperatorDoor_RevA(NUtils::NUIBoolParam* power24v, NLensClamp* clamp);
    ~NOperatorDoor_RevA() override;

    bool SlowUpdate(bool profileRunning) override;
    bool ResetInitFlagsIfNeeded(bool force) override;
    // The daemon's liveness; the commands re-evaluate when it changes.
    void SetDaemonWatch(NIoDaemonWatch* watch);
    // The safety circuit's "DoorSwitch" (the door reported open); it must outlive the door.
    void ConnectDoorSwitch(NUtils::NBoolParam* doorSwitch);

    class NCommandOpen : public NIoCommand {
    public:
        explicit NCommandOpen(NOperatorDoor_RevA* door);
        void InitIfNeeded() override;
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 20000; }
        // A stop also stops a moving door.
        void ExecuteStop() override;

    private:
        NOperatorDoor_RevA* mDoor;
    };

    class NCommandClose : public NIoCommand {
    public:
        explicit NCommandClose(NOperatorDoor_RevA* door);
        void InitIfNeeded() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
        uint32_t GetTimeoutValueMS() override { return 20000; }
        void ExecuteStop() override;

    private:
        NOperatorDoor_RevA* mDoor;
    };

    class NCommandReset : public NIoCommand {
    public:
        explicit NCommandReset(NOperatorDoor_RevA* door);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 5000; }

    private:
        NOperatorDoor_RevA* mDoor;
    };

private:
    void MapState();
    void UpdateSafetySwitch();
    bool SafetySwitchShut() const;
    void UpdateAllCommands();
    void ResetIfInError();
    void RequestMove(const std::string& state, const std::vector<DataValue*>& settings);

    NLogSource mDoorLog{"NOperatorDoor_RevA"};
    std::recursive_mutex mMapLock;
    NIoDataDouble mOpenSpeedValue;
    NIoDataInteger mOpenTimeoutValue;
    NIoDataInteger mOpenOffDelayValue;
    NIoDataDouble mCloseSpeedValue;
    NIoDataInteger mCloseTimeoutValue;
    NIoDataInteger mCloseOffDelayValue;
    NIoDataString mCurrentValue;
    NIoDataString mRequestedValue;
    DataValueString mLastError;
    NSafetyInput mOpenSensorValue;
    NSafetyInput mClosedSensorValue;
    std::atomic<NUtils::NBoolParam*> mDoorSwitch{nullptr};
    NIoWatcher mStateWatcher;
    NIoWatcher mSafetyWatcher;
};
