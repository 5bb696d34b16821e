#pragma once
// The drill of a simulated machine: each command writes its request and has
// the simulator write the matching state 200 ms later, which the statuses
// then follow as on the machine. In separate mode the slide's and the
// motor's own states and the slide's sensors are simulated, so that every
// command reaches its goal in either mode.

#include "machine/drill/NAuxSpindle.h"
#include "machine/drill/NAuxSpindleCommand.h"

#include <string>

class NSimulator;

class NAuxSpindle_Simulated : public NAuxSpindle {
public:
    // How long the simulated drill takes to reach a state (ms).
    static constexpr uint32_t STATE_DELAY_MS = 200;

    // A new simulated drill when the revision asks for simulation, else none.
    static NAuxSpindle_Simulated* CreateIfRevMatch(bool simulation, const std::string& revision,
                                                   NSimulator* simulator, NMotionSystem* motionSystem,
                                                   NTechnosoftGroup* group, bool separate);

    NAuxSpindle_Simulated(NSimulator* simulator, NMotionSystem* motionSystem, NTechnosoftGroup* group,
                          bool separate);
    ~NAuxSpindle_Simulated() override;

    class NCommand : public NAuxSpindleCommand {
    public:
        NCommand(NAuxSpindle_Simulated* part, const char* nameKey, const char* doError, const char* timeoutError);

    protected:
        NAuxSpindle_Simulated* mPart;
    };

    class NCommandEngage : public NCommand {
    public:
        explicit NCommandEngage(NAuxSpindle_Simulated* part);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };
    class NCommandPark : public NCommand {
    public:
        explicit NCommandPark(NAuxSpindle_Simulated* part);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };
    class NCommandTurnOff : public NCommand {
    public:
        explicit NCommandTurnOff(NAuxSpindle_Simulated* part);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };
    class NCommandTurnOn : public NCommand {
    public:
        explicit NCommandTurnOn(NAuxSpindle_Simulated* part);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };
    class NCommandReset : public NCommand {
    public:
        explicit NCommandReset(NAuxSpindle_Simulated* part);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };
    // Jogging moves no status: the jog commands count as done.
    class NCommandJogP : public NCommand {
    public:
        explicit NCommandJogP(NAuxSpindle_Simulated* part);
        void ExecuteCommand() override;
        void CheckIsDone() override {}
    };
    class NCommandJogN : public NCommand {
    public:
        explicit NCommandJogN(NAuxSpindle_Simulated* part);
        void ExecuteCommand() override;
        void CheckIsDone() override {}
    };

private:
    // Writes the request now and schedules the state it leads to.
    void Simulate(NUtils::NStringParam& requested, const std::string& request, NUtils::NStringParam& current,
                  const std::string& state);
    void ScheduleState(NUtils::NStringParam& param, const std::string& value);
    void ScheduleFlag(NUtils::NBoolParam& param, bool value);

    NSimulator* mSimulator;
};
