#pragma once
// The main spindle of a machine without spindle drive. Its commands touch no
// hardware: each sets the speeds and schedules on the simulator the actual
// speed the drive would reach, then waits for that value the way the
// hardware spindle waits for the measured speed. So the cycle runs the same
// code, with the same waits, time-outs and errors, as on a real machine.

#include "machine/part/NPartCommand.h"
#include "machine/spindle/NSpindle.h"

#include <vector>

class NSimulator;

class NSpindle_Simulated : public NSpindle {
public:
    class NSimCommand : public NPartCommand {
    public:
        NSimCommand(NSpindle_Simulated* spindle, const char* nameKey, const char* doError, const char* timeoutError);
        ~NSimCommand() override;
        void StopObserving() override;

        void InitIfNeeded() override;
        void PostExecution() override {}
        void ExecuteStop() override {}
        uint32_t GetTimeoutValueMS() override;
        std::string GetParentPartName() const override { return "NSpindle_Simulated"; }
        NUtils::NWStringVar GetErrorStringVar() const override { return NUtils::NWStringVar(); }
        NUtils::NWStringID GetDoError() override { return mSpindle->GetStringID(mDoError); }
        NUtils::NWStringID GetTimeoutError() override { return mSpindle->GetStringID(mTimeoutError); }

    protected:
        // Actual speed, requested speed and the spindle selector.
        void ObserveSpeeds();
        // The selector, then the main power line.
        void CheckCanRun() const;
        // SPINDLE_NOT_AT_SPEED with the actual and requested speeds.
        [[noreturn]] void ThrowNotAtSpeed() const;
        // Schedules the actual speed the drive would reach.
        void Schedule(int speed, uint32_t ms, const char* id);

        NSpindle_Simulated* mSpindle;

    private:
        const char* mDoError;
        const char* mTimeoutError;
        std::vector<NUtils::NObservable*> mObserved;
    };

    class NCommandInit : public NSimCommand {
    public:
        explicit NCommandInit(NSpindle_Simulated* spindle);
        void InitIfNeeded() override {}
        void CheckPrecondition() override {}
        void ExecuteCommand() override {}
        void CheckIsDone() override {}
        uint32_t GetTimeoutValueMS() override { return 5000; }
    };

    // Also run when the part stops: the spindle runs down.
    class NCommandReset : public NSimCommand {
    public:
        explicit NCommandReset(NSpindle_Simulated* spindle);
        void InitIfNeeded() override {}
        void CheckPrecondition() override {}
        void ExecuteCommand() override;
        void CheckIsDone() override {}
        uint32_t GetTimeoutValueMS() override { return 5000; }
    };

    class NCommandTurnOn : public NSimCommand {
    public:
        explicit NCommandTurnOn(NSpindle_Simulated* spindle);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
    };

    class NCommandTurnOff : public NSimCommand {
    public:
        explicit NCommandTurnOff(NSpindle_Simulated* spindle);
        void CheckPrecondition() override { CheckCanRun(); }
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
    };

    class NCommandSetSpeed : public NSimCommand {
    public:
        explicit NCommandSetSpeed(NSpindle_Simulated* spindle);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
    };

    // A simulated spindle when the machine or the revision asks for one, else
    // null. The caller owns the part.
    static NSpindle_Simulated* CreateIfRevMatch(bool simulating, const std::string& revision, NSimulator* simulator,
                                                NMotionSystem* motionSystem, NTechnosoftGroup* group,
                                                NSpindleSelector* selector);

    NSpindle_Simulated(NSimulator* simulator, NMotionSystem* motionSystem, NTechnosoftGroup* group,
                       NSpindleSelector* selector);
    ~NSpindle_Simulated() override;

    // Exactly at the target: a simulated spindle has no speed ripple.
    bool IsAtSpeed(double target, double actual, bool running) const override;

    NSimulator* GetSimulator() const { return mSimulator; }

private:
    NSimulator* mSimulator;
};
