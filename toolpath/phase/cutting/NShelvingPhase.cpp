/*
 * Calculates one shelving pass and links it to the passes around it. Pass 0 finds its own start
 * shape and Z positions; a later pass copies the start shape of the pass before and follows the Z
 * points of pass 0, reached through mFirstPassZStep. That pointer is handed from pass to pass, so
 * the passes must be calculated in order and the steps of pass 0 must stay alive until the last
 * one has run. The segmented phase reuses these helpers.
 */
#include "toolpath/phase/cutting/NShelvingPhase.h"

#include "edgeprofile/NLensProfile.h"
#include "toolpath/edge/NFindShelfZPosition.h"
#include "toolpath/edge/NFindTiltAndWrap.h"
#include "toolpath/shelf/NShelfEntryExit.h"
#include "toolpath/spiral/NShelvingSpiral.h"
#include "toolpath/spiral/NTwoPhaseShelvingSpiral.h"
#include "toolpath/step/NConvertToPVT.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NSpiralParameters.h"
#include "toolpath/step/NStartShape.h"

#include <algorithm>
#include <cmath>
#include <string>

NShelvingPhase::NShelvingPhase(NSpiralParameters* parameters, NJob::NShape* shelfShape, int passIndex)
    : NShelvingPhase(parameters, shelfShape, passIndex, "ShelvingPhase")
{
}

NShelvingPhase::NShelvingPhase(NSpiralParameters* parameters, NJob::NShape* shelfShape, int passIndex,
                               const std::string& logSource)
    : NCuttingPhase(parameters, shelfShape, logSource), mPassIndex(passIndex)
{
    // SetUpTool runs whether or not a shelf shape is given; the final shape is replaced only when
    // both are there.
    if (SetUpTool() && shelfShape != nullptr) {
        PrepareShapesForWrite();
        mFinalShape = *shelfShape;
    }
}

NShelvingPhase::~NShelvingPhase() = default;

void NShelvingPhase::Calculate()
{
    if (!mNeedToExecute)
        return;
    NShelvingPhase* previous = PassBefore();
    CheckSpiralType();
    NewSystem(mPassIndex != 0 ? "Shelving" + std::to_string(mPassIndex) : std::string("Shelving"));
    PrepareShapesForWrite();
    // Copying the start shape, rather than finding it again, keeps the later passes on the outline
    // from which pass 0 began.
    if (previous == nullptr)
        FindStartShape();
    else
        previous->GetStartShape(mStartShape);

    const Chains chains = AddOutlineChains();
    Add<NFindTiltAndWrap>(chains.finalPath, chains.finalPath, mParameters, GetPreviousPhase(PHASE_FINISHING),
                          mTiltReduction, nullptr);
    NPoint5DTaskProcessor* spiral = nullptr;
    if (mParameters->GetSpiralType() == NSpiralParameters::SPIRAL_TWO_PHASE)
        spiral = Add<NTwoPhaseShelvingSpiral>(chains.startPath, chains.finalPath, mParameters);
    else
        spiral = Add<NShelvingSpiral>(chains.startPath, chains.finalPath, mParameters);

    auto* z = Add<NFindShelfZPosition>(spiral, chains.startShape, mParameters, mCollisionChecker, mPassIndex,
                                       ReferencePoints(previous), false);
    KeepFirstPassZStep(z, previous);
    const double previousAngle = mPreviousPhase ? mPreviousPhase->GetFinalAngle() : 0.0;
    auto* entry = Add<NShelfEntryExit>(z, chains.startShape, chains.startPath, mParameters, mCollisionChecker,
                                       previousAngle, false);
    Add<NConvertToPVT>(entry, &mToolPath, mParameters, true);

    mCalculationSystem->RunSequentially();
    if (IsTerminating())
        return;
    if (!mToolPath.empty())
        CreateMotionProfile();
    // Angle and tilt come from the end of the exit move, where the tool really stops. An empty
    // list leaves both at their former values.
    const auto& last = entry->GetListOfPoints()->GetTransformedPoints();
    if (!last.empty()) {
        mFinalAngle = last.back().GetAngle().GetRadians();
        mFinalTiltAngle = last.back().GetTilt().GetRadians();
    }
    TakeZStepFindings(z);
    FillStartToolPath(chains.startPath->GetListOfPoints());
    FillFinalToolPath(chains.finalPath->GetListOfPoints());
    mCalculationSystem->ExportTaskData(static_cast<unsigned>(std::max(mPassIndex, 0)));
    LogCreated();
}

NShelvingPhase* NShelvingPhase::PassBefore() const
{
    if (mPassIndex <= 0)
        return nullptr;
    // The cast alone is not enough: segmented phases derive from this class, so the phase types
    // are compared as well. A null mFirstPassZStep shows that the earlier pass has not got as far
    // as its Z step.
    auto* before = dynamic_cast<NShelvingPhase*>(mPreviousPhase);
    if (before == nullptr || before->GetPhaseType() != GetPhaseType() || before->mFirstPassZStep == nullptr)
        Fail("ERR_SHELF_PASS_ORDER");
    return before;
}

NListOfPoint5D* NShelvingPhase::ReferencePoints(const NShelvingPhase* before)
{
    if (before != nullptr)
        return before->mFirstPassZStep->GetListOfPoints();
    // The list is held in a member because the Z step is given only a raw pointer to it and reads
    // it later, during the run. Another call replaces the list and makes the old pointer invalid.
    mNoReferencePoints = std::make_unique<NListOfPoint5D>();
    return mNoReferencePoints.get();
}

void NShelvingPhase::KeepFirstPassZStep(NFindShelfZPosition* own, const NShelvingPhase* before)
{
    // Pass 2 takes the pointer from pass 1, which took it from pass 0, so it names the step of
    // pass 0 throughout and never that of pass 1.
    mFirstPassZStep = before != nullptr ? before->mFirstPassZStep : own;
}

void NShelvingPhase::TakeZStepFindings(const NFindShelfZPosition* step)
{
    mTiltReduction = step->GetTiltReduction();
    mTiltLimitation = step->GetTiltLimitation();
    mEdgeThinning = step->GetMaxEdgeThinning();
    mCollisionStatus = step->GetCollisionStatus();
}

void NShelvingPhase::AdjustStartShape()
{
    NEdgeProfile::NLensProfile* profile = mParameters ? mParameters->GetLensProfile() : nullptr;
    if (profile == nullptr)
        return;
    PrepareShapesForWrite();
    // The largest tilt of the whole outline is used for each point. It starts from 0, so negative
    // tilts have no effect, and the search ends before the second loop moves the points it reads.
    double tilt = 0.0;
    for (int i = 0; i < mStartShape.GetNumPoints(); ++i)
        tilt = std::max(tilt, profile->GetFrontCurveTiltAtPoint(mStartShape[i]));
    for (int j = 0; j < mStartShape.GetNumPoints(); ++j) {
        NJob::NShapePoint& point = mStartShape[j];
        const double radius = Interpolate(&mFinalShape, point.A.GetRadians());
        // An angle at which the final shape has no radius leaves the start point where it is.
        if (radius == NOT_FOUND)
            continue;
        // The radial stock d is stretched by the tilt. With a start radius of 34, a final radius
        // of 30 and a tilt cosine of 0.8, d = 4 and e = 5 - 4 = 1, so the point moves to 35. A
        // point inside the final shape has a negative d and is not moved.
        const double d = point.R.GetValue() - radius;
        const double e = d / std::cos(tilt) - d;
        if (e > 0.0)
            point.R.SetValue(point.R.GetValue() + e);
    }
}
