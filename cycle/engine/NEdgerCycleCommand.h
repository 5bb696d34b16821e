#pragma once
// The edger's command slot: the slot of the cycle plus the part command that
// code 11 ("ExecutePartCommand") asks the maintenance screen to run. The
// part command is written with the code under the slot's lock, so a state
// that takes code 11 reads the part command that was posted with it.

#include "cycle/engine/NCycleCommand.h"

class NPartCommand;

class NEdgerCycleCommand : public NCycleCommand {
public:
    static constexpr int kExecutePartCommand = 11;

    NEdgerCycleCommand() = default;

    // Posts code 11 with the part command (see NCycleCommand::Post).
    Ticket PostPartCommand(NPartCommand* command, bool wait = false, const std::function<bool()>& cancelled = {});
    // The part command of the last post of code 11 (null before any).
    NPartCommand* GetPartCommand() const;

private:
    NPartCommand* partCommand = nullptr;
};
