#pragma once
// An axis driven by one Technosoft drive board. Each slow update brings the
// part's parameters in step with the drive (registers, drive variables,
// actual position); the drive's homing variables become the part's homing
// state and errors. It owns the board initializer and creates the axis's
// commands (hardware initialisation, homing, moves, modulo, stop, power).
//
// Threads: SlowUpdate runs on the machine's parts update thread, commands on
// the scheduler or cycle thread; each reaches the drives through its own
// channel. The homing state the two share is atomic.

#include "machine/axis/NAxisPart.h"
#include "machine/axis/NTechnosoftInitializer.h"

#include <atomic>

class NTechnosoftBoard;

class NAxisPart_RevA : public NAxisPart {
public:
    // The hardware commands; each observes the axis's parameters that its
    // done test reads.
    class NAxisCommand : public NPartCommand {
    public:
        NAxisCommand(NAxisPart_RevA* axis, const char* nameKey);
        ~NAxisCommand() override;
        void StopObserving() override;

        void InitIfNeeded() override;
        void PostExecution() override {}
        void ExecuteStop() override {}
        std::string GetParentPartName() const override { return "NAxisPart_RevA"; }
        NUtils::NWStringVar GetErrorStringVar() const override { return mAxis->GetErrorStringVar(); }
        NUtils::NWStringID GetDoError() override { return mAxis->GetStringID(mDoError); }
        NUtils::NWStringID GetTimeoutError() override { return mAxis->GetStringID(mTimeoutError); }
        uint32_t GetTimeoutValueMS() override { return mTimeoutMs; }

    protected:
        void Observe(NUtils::NObservable& observable);
        void SetErrors(const char* doError, const char* timeoutError, uint32_t timeoutMs);

        NAxisPart_RevA* mAxis;
        const char* mDoError = "";
        const char* mTimeoutError = "";
        uint32_t mTimeoutMs = 5000;

    private:
        std::vector<NUtils::NObservable*> mObserved;
    };

    class NCommandInit : public NAxisCommand {
    public:
        explicit NCommandInit(NAxisPart_RevA* axis);
        void ExecuteCommand() override;
        void InitIfNeeded() override {}
        void CheckIsDone() override;
        void CheckPrecondition() override {}
        void PostExecution() override;
    };

    // Home, home repeat (timed from the function's end) and test home (no
    // reset of the position).
    class NCommandHome : public NAxisCommand {
    public:
        enum KIND { HOME, HOME_REPEAT, TEST_HOME };
        NCommandHome(NAxisPart_RevA* axis, KIND kind);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void CheckPrecondition() override;
        void PostExecution() override;
        void ExecuteStop() override;

    private:
        KIND mKind;
    };

    class NCommandMoveTo : public NAxisCommand {
    public:
        explicit NCommandMoveTo(NAxisPart_RevA* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        // A drift beyond three quarters of the tolerance makes the move run again.
        void CheckPrecondition() override;
        bool IsDone() const override;
        uint32_t GetTimeoutValueMS() override;

    private:
        std::atomic<bool> mDrifted{false};
    };

    class NCommandModulo : public NAxisCommand {
    public:
        explicit NCommandModulo(NAxisPart_RevA* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void CheckPrecondition() override;
        NUtils::NWStringID GetTimeoutError() override;
    };

    class NCommandResetProbePos : public NAxisCommand {
    public:
        explicit NCommandResetProbePos(NAxisPart_RevA* axis);
        void ExecuteCommand() override {}
        void InitIfNeeded() override {}
        void CheckIsDone() override {}
        void CheckPrecondition() override {}
        void PostExecution() override;
    };

    class NCommandStop : public NAxisCommand {
    public:
        explicit NCommandStop(NAxisPart_RevA* axis);
        void ExecuteCommand() override;
        void InitIfNeeded() override {}
        void CheckIsDone() override;
        void CheckPrecondition() override;
    };

    class NCommandTurnOff : public NAxisCommand {
    public:
        explicit NCommandTurnOff(NAxisPart_RevA* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void CheckPrecondition() override;
    };

    class NCommandTurnOn : public NAxisCommand {
    public:
        explicit NCommandTurnOn(NAxisPart_RevA* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void CheckPrecondition() override;
    };

    // Null when simulating or for any revision but "A". The caller owns the part.
    static NAxisPart_RevA* CreateIfRevMatch(bool simulating, const std::string& revision, NTechnosoftBoard* board,
                                            unsigned char axisId);

    NAxisPart_RevA(NTechnosoftBoard* board, unsigned char axisId);
    ~NAxisPart_RevA() override;

    NTechnosoftBoard* GetBoard() const { return mBoard; }
    NTechnosoftInitializer& GetInitializer() { return mInitializer; }

    bool SlowUpdate(bool profileRunning) override;
    bool ResetInitFlagsIfNeeded(bool force) override;
    void ClearHomingData(bool alsoDrive) override;
    void SetHomingData(int data) override;
    void SetHomingToResetPosition(bool home);
    // Adds the drive's reason for a failed homing (vHomed -1, -2, -3) as a child.
    void AddHomingErrorStatus(NUtils::NWException& error) const;
    int GetLastHomed() const { return mLastHomed.load(); }
    // Reads vHomed now (a homing function has just ended).
    int ReadHomed();

private:
    NLogSource mAxisLogSource{"AxisPart"};
    NTechnosoftInitializer mInitializer;
    std::atomic<int> mLastHomed{0};
    std::atomic<int> mLastAppInit{-1};
    double mSupplyScale;
    NTechnosoftBoard* mBoard;
};
