#pragma once
// The safety circuit without hardware: its state moves through the
// simulator; its inputs keep their initial values.

#include "machine/io/common/NIoCommand.h"
#include "machine/io/safety/NSafety.h"

class NSimulator;

class NSafety_Simulated : public NSafety {
public:
    // A new simulated circuit when NPart::IsSimulationRev holds.
    static NSafety_Simulated* CreateIfRevMatch(bool simulation, const std::string& revision, NSimulator* simulator);

    explicit NSafety_Simulated(NSimulator* simulator);
    ~NSafety_Simulated() override;

    // Each command requests its state and, but for request all on, has the
    // simulator report it after 200 ms.
    class NSimulatedCommand : public NIoCommand {
    public:
        NSimulatedCommand(NSafety_Simulated* safety, const char* nameKey, const char* doError,
                          const char* timeoutError, const char* request, const char* answer, const char* notDone);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        NSafety_Simulated* mSafety;
        const char* mRequest;
        const char* mAnswer; // null: nothing is scheduled and the command is always done
        const char* mNotDone;
    };

    class NCommandTurnLogicOn : public NSimulatedCommand {
    public:
        explicit NCommandTurnLogicOn(NSafety_Simulated* safety);
    };
    class NCommandTurnAllOn : public NSimulatedCommand {
    public:
        explicit NCommandTurnAllOn(NSafety_Simulated* safety);
    };
    class NCommandRequestAllOn : public NSimulatedCommand {
    public:
        explicit NCommandRequestAllOn(NSafety_Simulated* safety);
    };
    class NCommandReset : public NSimulatedCommand {
    public:
        explicit NCommandReset(NSafety_Simulated* safety);
    };

private:
    NSimulator* mSimulator;
};
