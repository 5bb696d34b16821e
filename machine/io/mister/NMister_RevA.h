#pragma once
// The mister on the I/O daemon's "waterSponge": the solenoid and pump
// percentages and the requests go out through its data group, the daemon's
// state sets the pump-on flag and its sensor the water-level-low flag.

#include "data/DataValue.h"
#include "machine/io/common/NIoCommand.h"
#include "machine/io/mister/NMister.h"
#include "machine/part/NIoData.h"

#include <memory>
#include <mutex>
#include <vector>

class NSimulator;

class NMister_RevA : public NMister {
public:
    // A new hardware mister when the machine does not simulate and the revision is "A".
    static NMister_RevA* CreateIfRevMatch(bool simulation, const std::string& revision, NSimulator* simulator);

    explicit NMister_RevA(NSimulator* simulator);
    ~NMister_RevA() override;

    bool GetWaterLevelStatus() const override;
    bool SlowUpdate(bool profileRunning) override;
    // The daemon's liveness; the commands re-evaluate when it changes.
    void SetDaemonWatch(NIoDaemonWatch* watch);

    class NCommandWaterOn : public NIoCommand {
    public:
        explicit NCommandWaterOn(NMister_RevA* mister);
        void InitIfNeeded() override;
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 5000; }

    private:
        NMister_RevA* mMister;
    };

    class NCommandWaterOff : public NIoCommand {
    public:
        explicit NCommandWaterOff(NMister_RevA* mister);
        void InitIfNeeded() override;
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 5000; }

    private:
        NMister_RevA* mMister;
    };

    // Primes the pump when it needs it, then turns the water on.
    class NCommandTurnOn : public NIoCommand {
    public:
        explicit NCommandTurnOn(NMister_RevA* mister);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 5000; }

    private:
        NMister_RevA* mMister;
    };

    class NCommandTurnOff : public NIoCommand {
    public:
        explicit NCommandTurnOff(NMister_RevA* mister);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 5000; }

    private:
        NMister_RevA* mMister;
    };

    class NCommandReset : public NIoCommand {
    public:
        explicit NCommandReset(NMister_RevA* mister);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        NMister_RevA* mMister;
    };

private:
    void MapState();
    void UpdateAllCommands();
    // The settings first, then the request.
    void RequestWater(const std::string& state, bool stopping = false);

    std::unique_ptr<NPartCommand> mOwnedTurnOn;
    std::unique_ptr<NPartCommand> mOwnedTurnOff;
    std::recursive_mutex mMapLock;
    NIoDataDouble mFlowValue;
    NIoDataDouble mPumpPwmValue;
    NIoDataBoolean mWaterLevelValue;
    NIoDataString mCurrentValue;
    NIoDataString mRequestedValue;
    DataValueString mLastError;
    NIoWatcher mStateWatcher;
};
