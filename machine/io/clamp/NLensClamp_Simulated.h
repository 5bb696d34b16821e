/*
 * Declares a clamp whose six commands act on its flags through a simulator. Each command keeps a
 * pointer back to the clamp and reaches its flags, forces and times through it. Moves share the
 * private Schedule, while forces and the reset's state go to the simulator directly. The simulator
 * and the Z axis flag are optional.
 */
#pragma once
// The lens clamp without hardware: its commands schedule the flag changes the
// daemon's answers would bring on the simulator. It starts open.

#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/common/NIoCommand.h"

class NSimulator;

class NLensClamp_Simulated : public NLensClamp {
public:
    // A new simulated clamp when NPart::IsSimulationRev holds.
    static NLensClamp_Simulated* CreateIfRevMatch(bool simulation, const std::string& revision,
                                                  NSimulator* simulator, NClampOpenFlag* zAxis);

    // Either pointer may be null: without a simulator no change is scheduled, without a Z axis
    // flag none is told.
    NLensClamp_Simulated(NSimulator* simulator, NClampOpenFlag* zAxis);
    // Cancels what is still scheduled on this clamp's parameters.
    ~NLensClamp_Simulated() override;

    class NCommandOpen : public NIoCommand {
    public:
        explicit NCommandOpen(NLensClamp_Simulated* clamp);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;

    private:
        NLensClamp_Simulated* mClamp;
    };

    class NCommandClose : public NIoCommand {
    public:
        explicit NCommandClose(NLensClamp_Simulated* clamp);
        // A closed clamp has nothing to do, whatever the force asked for: a
        // new force is the change-force command's (it opens and closes).
        bool IsDone() const override;
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;

    private:
        NLensClamp_Simulated* mClamp;
    };

    // Needs a closed clamp and ends with it closed again at the requested force.
    class NCommandChangeForce : public NIoCommand {
    public:
        explicit NCommandChangeForce(NLensClamp_Simulated* clamp);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;

    private:
        NLensClamp_Simulated* mClamp;
    };

    class NCommandReset : public NIoCommand {
    public:
        explicit NCommandReset(NLensClamp_Simulated* clamp);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        // Fixed and ample, as the simulator brings OFF after 200 ms.
        uint32_t GetTimeoutValueMS() override { return 5000; }

    private:
        NLensClamp_Simulated* mClamp;
    };

    class NCommandSoftClose : public NIoCommand {
    public:
        explicit NCommandSoftClose(NLensClamp_Simulated* clamp);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;

    private:
        NLensClamp_Simulated* mClamp;
    };

    class NCommandSoftOpen : public NIoCommand {
    public:
        explicit NCommandSoftOpen(NLensClamp_Simulated* clamp);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;

    private:
        NLensClamp_Simulated* mClamp;
    };

private:
    // For boolean flags only; does nothing without a simulator.
    void Schedule(NUtils::NBoolParam& flag, bool value, uint32_t ms, const char* id);

    // Not deleted here, but used in the destructor, so it has to outlive the clamp.
    NSimulator* mSimulator;
    // Set by the open command's constructor and by each open and close.
    NClampOpenFlag* mZAxis;
};
