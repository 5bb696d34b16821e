#pragma once
// The axis of a simulated machine: the parameters, statuses, settings and
// texts of the hardware axis, but commands that touch no drive. A command
// that takes time schedules the parameter changes the drive would bring on
// the simulator thread, and its done test, run whenever an observed parameter
// changes, reports completion once they are applied. So the cycle runs the
// same code, with the same waits, time-outs and errors, as on a real machine.

#include "machine/axis/NAxisPart.h"

#include <string>

class NSimulator;
class NTechnosoftBoard;

class NAxisPart_Simulated : public NAxisPart {
public:
    // The simulated commands.
    class NSimCommand : public NPartCommand {
    public:
        NSimCommand(NAxisPart_Simulated* axis, const char* nameKey);
        ~NSimCommand() override;
        void StopObserving() override;

        void InitIfNeeded() override;
        void PostExecution() override {}
        void ExecuteStop() override {}
        void CheckPrecondition() override { mAxis->CheckMainPowerLine(); }
        std::string GetParentPartName() const override { return "NAxisPart_Simulated"; }
        NUtils::NWStringVar GetErrorStringVar() const override { return mAxis->GetErrorStringVar(); }
        NUtils::NWStringID GetDoError() override { return mAxis->GetStringID(mDoError); }
        NUtils::NWStringID GetTimeoutError() override { return mAxis->GetStringID(mTimeoutError); }
        uint32_t GetTimeoutValueMS() override { return mTimeoutMs; }

    protected:
        void Observe(NUtils::NObservable& observable);
        void SetErrors(const char* doError, const char* timeoutError, uint32_t timeoutMs);

        NAxisPart_Simulated* mAxis;
        const char* mDoError = "";
        const char* mTimeoutError = "";
        uint32_t mTimeoutMs = 5000;

    private:
        std::vector<NUtils::NObservable*> mObserved;
    };

    class NCommandInit : public NSimCommand {
    public:
        explicit NCommandInit(NAxisPart_Simulated* axis);
        void ExecuteCommand() override;
        void InitIfNeeded() override {}
        void CheckIsDone() override {}
        void CheckPrecondition() override {}
    };

    class NCommandStop : public NSimCommand {
    public:
        explicit NCommandStop(NAxisPart_Simulated* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override {}
        void CheckPrecondition() override;
    };

    // Home, test home and home repeat move to 0 the same way.
    class NCommandHome : public NSimCommand {
    public:
        NCommandHome(NAxisPart_Simulated* axis, const char* nameKey);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };

    class NCommandMoveTo : public NSimCommand {
    public:
        explicit NCommandMoveTo(NAxisPart_Simulated* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;
    };

    class NCommandTurnOn : public NSimCommand {
    public:
        explicit NCommandTurnOn(NAxisPart_Simulated* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };

    class NCommandTurnOff : public NSimCommand {
    public:
        explicit NCommandTurnOff(NAxisPart_Simulated* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };

    class NCommandModulo : public NSimCommand {
    public:
        explicit NCommandModulo(NAxisPart_Simulated* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void CheckPrecondition() override;
    };

    class NCommandResetProbePos : public NSimCommand {
    public:
        explicit NCommandResetProbePos(NAxisPart_Simulated* axis);
        void ExecuteCommand() override {}
        void InitIfNeeded() override {}
        void CheckIsDone() override {}
        void CheckPrecondition() override {}
    };

    // Defined for completeness; no axis creates them.
    class NCommandAlignPhases : public NSimCommand {
    public:
        explicit NCommandAlignPhases(NAxisPart_Simulated* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };

    class NCommandMoveToLimit : public NSimCommand {
    public:
        explicit NCommandMoveToLimit(NAxisPart_Simulated* axis);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void CheckPrecondition() override;
    };

    // A simulated axis when the machine or the revision asks for one, else
    // null. The caller owns the part.
    static NAxisPart_Simulated* CreateIfRevMatch(bool simulation, const std::string& revision,
                                                 NTechnosoftBoard* board, NSimulator* simulator, unsigned char axisId);

    NAxisPart_Simulated(NTechnosoftBoard* board, NSimulator* simulator, unsigned char axisId);
    ~NAxisPart_Simulated() override;

    NTechnosoftBoard* GetBoard() const { return mBoard; }
    NSimulator* GetSimulator() const { return mSimulator; }
    // "MOVE_TO " and the drive letter: every value of a move carries it, so
    // that stop and turn-off can cancel a move under way.
    std::string GetMoveToCommandSimulationID() const;
    void SetHomingData(int) override {}

private:
    // Moves to 0 the way the homing does; kept for the part's life, so that
    // no observer is added or removed while the simulator notifies.
    NCommandMoveTo* mHomingMove = nullptr;
    NSimulator* mSimulator;
    NTechnosoftBoard* mBoard;
};
