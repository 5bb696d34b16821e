/*
 * Stores the part command through a callback handed to PostWith, so it changes together with the
 * code, and reads it under the lock.
 */
#include "cycle/engine/NEdgerCycleCommand.h"

NCycleCommand::Ticket NEdgerCycleCommand::PostPartCommand(NPartCommand* command, bool wait,
                                                          const std::function<bool()>& cancelled)
{
    return PostWith(kExecutePartCommand, {}, wait, cancelled, [this, command] { partCommand = command; });
}

NPartCommand* NEdgerCycleCommand::GetPartCommand() const
{
    auto lock = Lock();
    return partCommand;
}
