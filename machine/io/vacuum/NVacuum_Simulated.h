/*
 * Declares the simulated vacuum and its three commands. Each command keeps a pointer to its vacuum
 * and, being a nested class, may use the protected link and the private simulator through it.
 */
#pragma once
// The vacuum without hardware: its commands set the on flag themselves; the
// reset answers through the simulator.

#include "machine/io/common/NIoCommand.h"
#include "machine/io/vacuum/NVacuum.h"

class NSimulator;

class NVacuum_Simulated : public NVacuum {
public:
    // A new simulated vacuum when NPart::IsSimulationRev holds.
    static NVacuum_Simulated* CreateIfRevMatch(bool simulation, const std::string& revision, NSimulator* simulator);

    explicit NVacuum_Simulated(NSimulator* simulator);
    ~NVacuum_Simulated() override;

    class NCommandTurnVacuumOn : public NIoCommand {
    public:
        explicit NCommandTurnVacuumOn(NVacuum_Simulated* vacuum);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        // Set once by the constructor and used without a null check, so the vacuum must outlive
        // the command.
        NVacuum_Simulated* mVacuum;
    };

    class NCommandTurnVacuumOff : public NIoCommand {
    public:
        explicit NCommandTurnVacuumOff(NVacuum_Simulated* vacuum);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        NVacuum_Simulated* mVacuum;
    };

    class NCommandReset : public NIoCommand {
    public:
        explicit NCommandReset(NVacuum_Simulated* vacuum);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        // Must stay above the 200 ms after which the simulator answers the reset.
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        NVacuum_Simulated* mVacuum;
    };

private:
    // May be null: the destructor and the reset test it before use. It is not deleted here.
    NSimulator* mSimulator;
};
