/*
 * Supplies the cycle with a newly made machine-mode state maker on each call.
 */
#include "app/system/NAppSeams.h"

#include "cycle/states/mode/NEdgerModeStateMaker.h"

namespace NAppSeams {

std::shared_ptr<NEdgerStateMaker> MakeMachineModeStates()
{
    return std::make_shared<NEdgerModeStateMaker>();
}

} // namespace NAppSeams
