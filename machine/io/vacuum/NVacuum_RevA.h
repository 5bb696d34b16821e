#pragma once
// The vacuum on the I/O daemon: requests go out as "_requestedState" of the
// data group "vacuum"; the daemon's "_currentState" sets the on flag.

#include "data/DataValue.h"
#include "machine/io/common/NIoCommand.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NIoData.h"

#include <mutex>

class NSimulator;

class NVacuum_RevA : public NVacuum, public NUtils::NObserver {
public:
    // A new hardware vacuum when the machine does not simulate and the revision is "A".
    static NVacuum_RevA* CreateIfRevMatch(bool simulation, const std::string& revision, NSimulator* simulator);

    explicit NVacuum_RevA(NSimulator* simulator);
    ~NVacuum_RevA() override;

    // The on flag follows the current state as soon as it arrives.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    bool SlowUpdate(bool profileRunning) override;

    // The daemon's liveness; the commands re-evaluate when it changes.
    void SetDaemonWatch(NIoDaemonWatch* watch);

    class NCommandTurnVacuumOn : public NIoCommand {
    public:
        explicit NCommandTurnVacuumOn(NVacuum_RevA* vacuum);
        void InitIfNeeded() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 10000; }

    private:
        NVacuum_RevA* mVacuum;
    };

    class NCommandTurnVacuumOff : public NIoCommand {
    public:
        explicit NCommandTurnVacuumOff(NVacuum_RevA* vacuum);
        void InitIfNeeded() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 10000; }

    private:
        NVacuum_RevA* mVacuum;
    };

    class NCommandReset : public NIoCommand {
    public:
        explicit NCommandReset(NVacuum_RevA* vacuum);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        NVacuum_RevA* mVacuum;
    };

private:
    void MapState();

    std::recursive_mutex mMapLock;
    NIoDataString mCurrentValue;
    NIoDataString mRequestedValue;
    DataValueString mLastError;
};
