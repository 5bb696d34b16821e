/*
 * Passes the drill's identifier and the caller's text and error keys to NIoCommand and disables
 * its power line check.
 */
#include "machine/drill/NAuxSpindleCommand.h"

#include "machine/drill/NAuxSpindle.h"

NAuxSpindleCommand::NAuxSpindleCommand(NAuxSpindle& part, const char* nameKey, const std::string& parentName,
                                       const char* doError, const char* timeoutError)
    : NIoCommand(part, nameKey, NAuxSpindle::UID, parentName, doError, timeoutError)
{
    DisablePowerLineCheck();
}
