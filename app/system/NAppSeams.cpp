#include "app/system/NAppSeams.h"

#include "cycle/states/NEdgerStateMaker.h"

namespace NAppSeams {

std::shared_ptr<NEdgerStateMaker> MakeMachineModeStates()
{
    // The module of the machine-mode states provides the maker:
    //   return std::make_shared<NEdgerModeStateMaker>();
    return nullptr;
}

} // namespace NAppSeams
