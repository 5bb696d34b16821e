#pragma once
// The main spindle on the real machine: its speed is set and measured
// through the servo drive on the serial line. It turns the spindle on at
// 5000 RPM, changes its speed, ramps it down and brakes it, keeps the actual
// speed up to date in its slow update (on the parts update thread), and sets
// the serial link up again when the drive stopped answering.
//
// The speed is only ever what the drive reported: while the link is down
// the speed is unknown, so a failed read keeps the last reading and counts
// as a read error; after three in a row the slow update raises until a read
// succeeds or a reset reconnects the link.

#include "machine/part/NPartCommand.h"
#include "machine/spindle/NSpindle.h"
#include "machine/spindle/drive/NControllerInterface.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class AMC_Controller_Instance;

class NSpindle_RevA : public NSpindle {
public:
    static constexpr const char* kRevision = "A";
    // Readings at or above this are line garbage, never a speed.
    static constexpr int kImplausibleSpeed = 30000;
    // Below this the spindle does not count as turning (RPM).
    static constexpr int kTurningSpeed = 1000;
    static constexpr int kJogSpeed = 5000;
    static constexpr int kRampDownSpeed = 1000;
    static constexpr unsigned kSpinUpMs = 500;
    static constexpr unsigned kMaxReadErrors = 2;

    // The commands' shared frame: texts of the spindle, init when needed,
    // the observed parameters released on destruction.
    class NCommand : public NPartCommand {
    public:
        NCommand(NSpindle_RevA* spindle, const char* nameKey, const char* doError, const char* timeoutError);
        ~NCommand() override;
        void StopObserving() override;

        // Runs the part's init command when it is not done.
        void InitIfNeeded() override;
        void PostExecution() override {}
        void ExecuteStop() override {}
        uint32_t GetTimeoutValueMS() override;
        std::string GetParentPartName() const override { return "NSpindle_RevA"; }
        NUtils::NWStringVar GetErrorStringVar() const override { return NUtils::NWStringVar(); }
        NUtils::NWStringID GetDoError() override { return mSpindle->GetStringID(mDoError); }
        NUtils::NWStringID GetTimeoutError() override { return mSpindle->GetStringID(mTimeoutError); }

    protected:
        void Observe(const std::vector<NUtils::NObservable*>& observables);
        // Actual and requested speed, the spindle selector and the link.
        void ObserveSpeedsAndLink();
        void CheckCanUseSpindle() const;
        // "INIT_SPINDLE_NEEDED" while the link is not set up.
        void CheckLink() const;
        [[noreturn]] void ThrowKey(const char* key) const;
        [[noreturn]] void ThrowNotAtSpeed() const;

        NSpindle_RevA* mSpindle;

    private:
        const char* mDoError;
        const char* mTimeoutError;
        std::vector<NUtils::NObservable*> mObserved;
    };

    class NCommandInit : public NCommand {
    public:
        explicit NCommandInit(NSpindle_RevA* spindle);
        void InitIfNeeded() override {}
        void CheckPrecondition() override {}
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
        uint32_t GetTimeoutValueMS() override { return 5000; }
    };

    // Also run when the part stops: brake at once, speeds 0.
    class NCommandReset : public NCommand {
    public:
        explicit NCommandReset(NSpindle_RevA* spindle);
        void InitIfNeeded() override {}
        void CheckPrecondition() override {}
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
        uint32_t GetTimeoutValueMS() override { return 5000; }
    };

    class NCommandTurnOn : public NCommand {
    public:
        explicit NCommandTurnOn(NSpindle_RevA* spindle);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
        void ExecuteStop() override;
    };

    class NCommandTurnOff : public NCommand {
    public:
        explicit NCommandTurnOff(NSpindle_RevA* spindle);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        // Frees the spindle for the drill. Only here, at the end of its own
        // run: a turn-off that merely reads as done (the spindle stands
        // before a turn-on) must not take the turn-on's selection away.
        void PostExecution() override;
    };

    // Done once the drive was given the requested speed and the spindle
    // turns at more than two thirds of it.
    class NCommandSetSpeed : public NCommand {
    public:
        explicit NCommandSetSpeed(NSpindle_RevA* spindle);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
        void ExecuteStop() override;
    };

    // A drive spindle when the machine is not simulated and the revision is
    // exactly "A", else null. The caller owns the part. aLink: the serial
    // link to use (none: the process-wide one).
    static NSpindle_RevA* CreateIfRevMatch(bool simulating, const std::string& revision, const std::string& device,
                                           NMotionSystem* motionSystem, NTechnosoftGroup* group,
                                           NSpindleSelector* selector, AMC_Controller_Instance* link = nullptr);

    NSpindle_RevA(const std::string& device, NMotionSystem* motionSystem, NTechnosoftGroup* group,
                  NSpindleSelector* selector, AMC_Controller_Instance* link = nullptr);
    ~NSpindle_RevA() override;

    // Running: any speed counts for a positive target; otherwise more than
    // 67 % of the target.
    bool IsAtSpeed(double target, double actual, bool running) const override;
    bool ResetInitFlagsIfNeeded(bool) override { return false; }
    // Reads the speed from the drive while one is asked for; true when it
    // talked to the drive.
    bool SlowUpdate(bool profileRunning) override;

    // Jog speed from the requested speed, maximum acceleration 300.
    void SetCSPD();
    static double RpmToRps(double rpm) { return rpm / 60.0; }
    static double RpsToRpm(double rps) { return 60.0 * rps; }
    void ResetWatchdog() const {}

    NControllerInterface& GetController() { return *mController; }
    unsigned GetReadErrorCount() const { return mReadErrors.load(); }
    NPartCommand* GetInitCommandOfSpindle() const { return mInitCommand; }

private:
    // Read-only: preconditions and done tests run inside notifications.
    bool LinkOpened() const { return mController->IsLinkSetUp(); }
    // Link set-up and the diagnostics reads of init and reset.
    void OpenLink();
    // Copies the link's state into the parameter the commands observe.
    void RefreshLinkState();

    std::unique_ptr<NControllerInterface> mController;
    std::atomic<unsigned> mReadErrors{0};
};
