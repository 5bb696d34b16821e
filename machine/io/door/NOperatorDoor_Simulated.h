#pragma once
// The operator door without hardware: its sensors move through the
// simulator. It starts open.

#include "machine/io/common/NIoCommand.h"
#include "machine/io/door/NOperatorDoor.h"

#include <atomic>

class NSimulator;

class NOperatorDoor_Simulated : public NOperatorDoor {
public:
    // A new simulated door when NPart::IsSimulationRev holds.
    static NOperatorDoor_Simulated* CreateIfRevMatch(bool simulation, const std::string& revision,
                                                     NUtils::NUIBoolParam* power24v, NLensClamp* clamp,
                                                     NSimulator* simulator);

    NOperatorDoor_Simulated(NUtils::NUIBoolParam* power24v, NLensClamp* clamp, NSimulator* simulator);
    ~NOperatorDoor_Simulated() override;

    // A jammed door (something in its way) does not move when told to
    // close: its sensors keep what they show and the close times out.
    void SetJammed(bool jammed) { mJammed = jammed; }

    class NCommandOpen : public NIoCommand {
    public:
        explicit NCommandOpen(NOperatorDoor_Simulated* door);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override;
        // A stop also stops a moving door.
        void ExecuteStop() override;

    private:
        NOperatorDoor_Simulated* mDoor;
    };

    class NCommandClose : public NIoCommand {
    public:
        explicit NCommandClose(NOperatorDoor_Simulated* door);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void PostExecution() override;
        uint32_t GetTimeoutValueMS() override;
        void ExecuteStop() override;

    private:
        NOperatorDoor_Simulated* mDoor;
    };

    class NCommandReset : public NIoCommand {
    public:
        explicit NCommandReset(NOperatorDoor_Simulated* door);
        void ExecuteCommand() override;
        void CheckIsDone() override;
        uint32_t GetTimeoutValueMS() override { return 5000; }

    private:
        NOperatorDoor_Simulated* mDoor;
    };

private:
    void Schedule(NUtils::NBoolParam& flag, bool value, uint32_t ms, const char* id);
    [[noreturn]] void RaiseBecause(const char* key, const char* cause) const;

    NSimulator* mSimulator;
    std::atomic<bool> mJammed{false};
};
