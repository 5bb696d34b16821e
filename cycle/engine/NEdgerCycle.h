#pragma once
// The edger's cycle: the engine with the edger's command slot, started in
// MACHINE_STARTUP, its thread named "Kv4".
//
// How the application assembles it (the cycle relies on this order): build
// the NEdgerCycleStatus with the preferences; set its queue of process
// states, tray, UL mode and state maker; build the NEdgerCycle with the
// status and the machine (the engine owns the status from then on); build
// the HMI (it takes GetMessagePointer); Resume the cycle thread.

#include "cycle/engine/NCycle.h"
#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/engine/NEdgerCycleStatus.h"

#include <memory>

class NMachine;

namespace NEdgerCycleDetail {
// Holds the command slot so that it is built before the engine that uses it
// and destroyed after the engine's thread has ended.
struct CommandHolder {
    std::unique_ptr<NEdgerCycleCommand> edgerCommand = std::make_unique<NEdgerCycleCommand>();
};
} // namespace NEdgerCycleDetail

class NEdgerCycle : private NEdgerCycleDetail::CommandHolder, public NCycle {
public:
    static constexpr const char* kName = "Kv4";

    NEdgerCycle(NEdgerCycleStatus* status, NMachine* machine);
    ~NEdgerCycle() override;

    // The state being executed (null between deletion and hand-over). Only
    // a pointer to look at on the cycle thread; other threads ask the cycle
    // (IsDisplayingMessage, IsInState) instead of the state.
    NCycleState* GetCurrentState() const { return CurrentState(); }
    NEdgerCycleCommand* GetEdgerCommand() const { return edgerCommand.get(); }
    NEdgerCycleStatus* GetEdgerStatus() const { return status; }
    NMachine* GetMachine() const { return machine; }

    // Posts code 11 with the part command, under the refusal rule of SendCommand.
    NCycleCommand::Ticket SendPartCommand(NPartCommand* partCommand, bool wait = false);

protected:
    // A tool change during a calibration leads to the tool and material screen.
    NCycleState* CreateToolChangeState(NCycleState* failingState) override;
    // The error backup is named after the serial number of the failing
    // state's machine (none when the state has no machine).
    NUtils::NStringParam* GetSerialNumberForBackup() override;

private:
    NEdgerCycleStatus* status;
    NMachine* machine;
    NLogSource logSource{"NEdgerCycle"};
};
