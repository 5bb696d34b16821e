#pragma once
// The lens clamp on the I/O daemon's "chuck": requests and settings go out
// through the data group "chuck", the daemon's state sets the clamp's flags.

#include "data/DataValue.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/common/NIoCommand.h"
#include "machine/part/NIoData.h"

#include <mutex>
#include <vector>

class NLensClamp_RevA : public NLensClamp, public NUtils::NObserver {
public:
    // A new hardware clamp when the machine does not simulate and the revision is "A".
    static NLensClamp_RevA* CreateIfRevMatch(bool simulation, const std::string& revision, NClampOpenFlag* zAxis);

    explicit NLensClamp_RevA(NClampOpenFlag* zAxis);
    ~NLensClamp_RevA() override;

    bool SlowUpdate(bool profileRunning) override;
    bool ResetInitFlagsIfNeeded(bool force) override;
    // The flags follow the daemon's state as soon as it arrives.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // Publishes every setting again (the machine calls it once the link runs).
    void ForceUpdate();
    // The daemon's liveness; the commands re-evaluate when it changes.
    void SetDaemonWatch(NIoDaemonWatch* watch);

    class NCommandOpen : public NIoCommand {
    public:
        explicit NCommandOpen(NLensClamp_RevA* clamp);
        void InitIfNeeded() override;
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;

    private:
        NLensClamp_RevA* mClamp;
    };

    class NCommandClose : public NIoCommand {
    public:
        explicit NCommandClose(NLensClamp_RevA* clamp);
        // A closed clamp has nothing to do, whatever the force asked for: a
        // new force is the change-force command's (it opens and closes).
        bool IsDone() const override;
        void InitIfNeeded() override;
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;

    private:
        NLensClamp_RevA* mClamp;
    };

    class NCommandChangeForce : public NIoCommand {
    public:
        explicit NCommandChangeForce(NLensClamp_RevA* clamp);
        void InitIfNeeded() override;
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;

    private:
        NLensClamp_RevA* mClamp;
    };

    class NCommandReset : public NIoCommand {
    public:
        explicit NCommandReset(NLensClamp_RevA* clamp);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 5000; }

    private:
        NLensClamp_RevA* mClamp;
    };

    class NCommandSoftClose : public NIoCommand {
    public:
        explicit NCommandSoftClose(NLensClamp_RevA* clamp);
        void InitIfNeeded() override;
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;

    private:
        NLensClamp_RevA* mClamp;
    };

    class NCommandSoftOpen : public NIoCommand {
    public:
        explicit NCommandSoftOpen(NLensClamp_RevA* clamp);
        void InitIfNeeded() override;
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;

    private:
        NLensClamp_RevA* mClamp;
    };

private:
    void MapState();
    // The reset, when the daemon reports an error.
    void ResetIfInError();
    // The settings first, then the request.
    void RequestMove(const std::string& state);

    NClampOpenFlag* mZAxis;
    std::recursive_mutex mMapLock;
    NIoDataDouble mCloseSpeedValue;
    NIoDataInteger mCloseTimeValue;
    NIoDataDouble mOpenSpeedValue;
    NIoDataInteger mOpenTimeValue;
    NIoDataDouble mCloseBoostSpeedValue;
    NIoDataInteger mCloseBoostTimeValue;
    NIoDataDouble mOpenBoostSpeedValue;
    NIoDataInteger mOpenBoostTimeValue;
    NIoDataInteger mSoftCloseSpeedValue;
    NIoDataInteger mSoftClosePositionValue;
    NIoDataInteger mSoftCloseTimeoutValue;
    NIoDataInteger mSoftOpenSpeedValue;
    NIoDataInteger mSoftOpenPositionValue;
    NIoDataInteger mSoftOpenTimeoutValue;
    NIoDataString mCurrentValue;
    NIoDataString mRequestedValue;
    DataValueString mLastError;
    std::vector<DataValue*> mSettingValues;
};
