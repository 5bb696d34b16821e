#pragma once
// The safety circuit on the I/O daemon's "safety": the inputs and the state
// come from the daemon, the requests go to it. While the daemon cannot be
// heard (its will says it is gone, the link to the broker is down, or it
// took the application for gone), the inputs read as the unsafe case: e-stop
// pressed, door open, no 24 V; so does a reading that cannot be read, and a
// reading left stale (none for 1 s although the daemon sends each every
// 250 ms: see NSafetyInput). Once it is heard again they show its last
// readings, unless these are stale by then.

#include "data/DataValue.h"
#include "machine/io/common/NIoCommand.h"
#include "machine/io/common/NSafetyInput.h"
#include "machine/io/safety/NSafety.h"
#include "machine/part/NIoData.h"

class NSimulator;

class NSafety_RevA : public NSafety, public NUtils::NObserver {
public:
    // A new hardware circuit when the machine does not simulate and the revision is "A".
    static NSafety_RevA* CreateIfRevMatch(bool simulation, const std::string& revision, NSimulator* simulator);

    explicit NSafety_RevA(NSimulator* simulator);
    ~NSafety_RevA() override;

    // Told of the daemon's state: re-evaluates.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    // The inputs fail safe while the daemon is gone, and show its readings again after.
    // The daemon's liveness; the commands re-evaluate when it changes.
    void SetDaemonWatch(NIoDaemonWatch* watch);

    class NCommandTurnLogicOn : public NIoCommand {
    public:
        explicit NCommandTurnLogicOn(NSafety_RevA* safety);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 10000; }

    private:
        NSafety_RevA* mSafety;
    };

    class NCommandTurnAllOn : public NIoCommand {
    public:
        explicit NCommandTurnAllOn(NSafety_RevA* safety);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 10000; }

    private:
        NSafety_RevA* mSafety;
    };

    // Writes the request and returns: its done test always holds.
    class NCommandRequestAllOn : public NIoCommand {
    public:
        explicit NCommandRequestAllOn(NSafety_RevA* safety);
        void ExecuteCommand() override;
        void CheckIsDone() override {}
        uint32_t GetTimeoutValueMS() override { return 10000; }

    private:
        NSafety_RevA* mSafety;
    };

    // The daemon answers a reset by requesting logic only itself: the reset
    // is done when the circuit reports "LOGIC_ONLY".
    class NCommandReset : public NIoCommand {
    public:
        explicit NCommandReset(NSafety_RevA* safety);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 10000; }

    private:
        NSafety_RevA* mSafety;
    };

private:
    void UpdateAllCommands();

    NSafetyInput mEStopValue;
    NSafetyInput mDoorSwitchValue;
    NIoDataBoolean mSoftwareSwitchValue;
    NSafetyInput m24vOkValue;
    NIoDataString mCurrentValue;
    NIoDataString mRequestedValue;
    DataValueString mLastError;
};
