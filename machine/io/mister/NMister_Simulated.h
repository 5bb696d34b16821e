/*
 * Declares a mister whose commands are nested classes, each holding a pointer back to the part and
 * working on the parameters inherited from NMister. The water commands change the pump flag, the
 * system commands forward to them, and reset works on the state string with the simulator's help.
 */
#pragma once
// The mister without hardware: its commands switch the pump-on flag
// themselves, the reset answers through the simulator, the water level is
// never low.

#include "machine/io/common/NIoCommand.h"
#include "machine/io/mister/NMister.h"

#include <memory>

class NSimulator;

class NMister_Simulated : public NMister {
public:
    // A new simulated mister when NPart::IsSimulationRev holds.
    static NMister_Simulated* CreateIfRevMatch(bool simulation, const std::string& revision, NSimulator* simulator);

    explicit NMister_Simulated(NSimulator* simulator);
    // Withdraws a pending simulator write to this part's state.
    ~NMister_Simulated() override;

    // A constant answer: setting mWaterLevelLow does not make this mister report low water.
    bool GetWaterLevelStatus() const override { return false; }

    class NCommandWaterOn : public NIoCommand {
    public:
        explicit NCommandWaterOn(NMister_Simulated* mister);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        // In milliseconds. The flag is set inside ExecuteCommand, so there is no hardware delay to
        // allow for.
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        // Not owned: the part creates the command in its constructor and passes itself in.
        NMister_Simulated* mMister;
    };

    class NCommandWaterOff : public NIoCommand {
    public:
        explicit NCommandWaterOff(NMister_Simulated* mister);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        NMister_Simulated* mMister;
    };

    class NCommandTurnOn : public NIoCommand {
    public:
        explicit NCommandTurnOn(NMister_Simulated* mister);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        NMister_Simulated* mMister;
    };

    class NCommandTurnOff : public NIoCommand {
    public:
        explicit NCommandTurnOff(NMister_Simulated* mister);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        NMister_Simulated* mMister;
    };

    // Unlike the water commands it overrides no CheckPrecondition, so the inherited one applies.
    class NCommandReset : public NIoCommand {
    public:
        explicit NCommandReset(NMister_Simulated* mister);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 1000; }

    private:
        NMister_Simulated* mMister;
    };

private:
    // Borrowed and possibly null; the code tests it before each use.
    NSimulator* mSimulator;
    // Owners of the commands that mCommandTurnOn and mCommandTurnOff point to. Those base pointers
    // must not be deleted separately.
    std::unique_ptr<NPartCommand> mOwnedTurnOn;
    std::unique_ptr<NPartCommand> mOwnedTurnOff;
};
