/*
 * Chooses a tilt query by phase type, and as both queries answer false, the collision status is
 * set to 0 either way. PostExecute then empties the shared tool-path vector.
 */
#include "toolpath/step/NCheckTiltStatus.h"

#include "toolpath/step/NSpiralParameters.h"

NCheckTiltStatus::NCheckTiltStatus(std::vector<NToolPathPoint>* toolPath, NSpiralParameters* parameters,
                                   NToolPathCollisionChecker* checker, double tiltReduction)
    : NPoint5DTaskProcessor(parameters), mToolPath(toolPath), mChecker(checker), mTiltReduction(tiltReduction)
{
    SetExportData(false);
}

void NCheckTiltStatus::ExecuteTask(unsigned long)
{
    // Without parameters the phase is treated as not drilling.
    const bool drilling = mParameters && mParameters->GetPhaseType() == NSpiralParameters::DRILLING;
    const bool adjust = drilling ? TiltAdjustmentRequiredDrilling() : TiltAdjustmentRequired();
    if (!adjust)
        mCollisionStatus = 0;
}

void NCheckTiltStatus::PostExecute()
{
    if (mToolPath)
        mToolPath->clear();
}
