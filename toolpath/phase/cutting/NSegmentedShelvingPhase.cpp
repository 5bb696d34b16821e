/*
 * Calculates one segmented shelf pass from two prepared outlines: a widened hull of the lens as
 * the start and the shelf outline, run out at both ends, as the target. Calculate builds these
 * shapes first, then chains tilt, segmented spiral, Z positions and entry and exit moves into
 * mToolPath. The pass order check, the reference points and the taking over of Z findings come
 * from NShelvingPhase, so a change there also affects this phase.
 */
#include "toolpath/phase/cutting/NSegmentedShelvingPhase.h"

#include "nutils/text/NWException.h"
#include "toolpath/edge/NFindShelfZPosition.h"
#include "toolpath/edge/NFindTiltAndWrap.h"
#include "toolpath/shelf/NExtendShelf.h"
#include "toolpath/shelf/NShelfEntryExit.h"
#include "toolpath/spiral/NSegmentedSpiral.h"
#include "toolpath/spiral/NTwoPhaseSegmentedSpiral.h"
#include "toolpath/step/NConvertToPVT.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NSpiralParameters.h"
#include "toolpath/step/NStartShape.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
// Gaps of the envelope filled to this spacing, and its distance outside the
// lens outline (mm).
constexpr double kEnvelopeSpacing = 0.5;
constexpr double kEnvelopeOffset = 0.5;

// Direction of the step from one outline point to another.
double OutlineStepDirection(const NJob::NShape& shape, int from, int to)
{
    // The points are taken as copies; the result is in radians from -pi to pi, and two points at
    // the same place give no useful direction.
    const NJob::NShapePoint a = shape[from];
    const NJob::NShapePoint b = shape[to];
    return std::atan2(b.Y.GetValue() - a.Y.GetValue(), b.X.GetValue() - a.X.GetValue());
}
} // namespace

void NSegmentedShelvingPhase_Language::DefineText()
{
    SetText("ERR_SEGMENTED_LENS_OUTLINE",
            "The lens outline has too few points to build the start of the segmented shelf.");
    SetText("ERR_SEGMENTED_SHELF_TOO_SHORT", "The shelf outline has too few points to extend the segmented shelf.");
}

NSegmentedShelvingPhase::NSegmentedShelvingPhase(NSpiralParameters* parameters, NJob::NShape* lensOutline,
                                                 NJob::NShape* shelfShape, int shelfNumber, int passIndex)
    : NShelvingPhase(parameters, shelfShape, passIndex, "SegmentShelvingPhase"), mShelfNumber(shelfNumber)
{
    // Without a tool, parameters or outline mLensOutline stays empty.
    if (mTool != nullptr && mParameters != nullptr && lensOutline != nullptr)
        mLensOutline = *lensOutline;
}

NSegmentedShelvingPhase::~NSegmentedShelvingPhase() = default;

void NSegmentedShelvingPhase::FailKey(const char* key) const
{
    throw NUtils::NWException(NUtils::NWStringID(NSegmentedShelvingPhase_Language().GetClassID(), key));
}

double NSegmentedShelvingPhase::AverageAngles(double a, double b)
{
    return NExtendShelf::AverageAngles(a, b);
}

void NSegmentedShelvingPhase::ExtendShelf(NJob::NShape& shape) const
{
    // Both ends use two segments, so points 0 to 2 and n - 3 to n - 1 must exist.
    if (shape.GetNumPoints() < 3)
        FailKey("ERR_SEGMENTED_SHELF_TOO_SHORT");
    // The steps are taken from inside towards the end, so theta points out of the shelf. For
    // points at x = 0, 1 and 2 on a straight line it is pi here, and the new points run from x =
    // -0.25 to x = -2.
    double theta = AverageAngles(OutlineStepDirection(shape, 1, 0), OutlineStepDirection(shape, 2, 1));
    double dx = EXTENSION_STEP * std::cos(theta);
    double dy = EXTENSION_STEP * std::sin(theta);
    for (int k = 0; k < EXTENSION_POINTS; ++k) {
        // The first point is read anew in each round, since the point just inserted is the one to
        // go on from.
        const NJob::NShapePoint first = shape[0];
        shape.InsertPoint(0, first.X.GetValue() + dx, first.Y.GetValue() + dy, 0.0);
    }
    // The count is taken again after the insertions, so the last three indices still name original
    // points: a three-point outline now has 11, with its own at 8, 9 and 10.
    const int n = shape.GetNumPoints();
    theta = AverageAngles(OutlineStepDirection(shape, n - 2, n - 1), OutlineStepDirection(shape, n - 3, n - 2));
    dx = EXTENSION_STEP * std::cos(theta);
    dy = EXTENSION_STEP * std::sin(theta);
    for (int k = 0; k < EXTENSION_POINTS; ++k) {
        const NJob::NShapePoint last = shape[shape.GetNumPoints() - 1];
        shape.AddPoint(last.X.GetValue() + dx, last.Y.GetValue() + dy, 0.0);
    }
}

void NSegmentedShelvingPhase::BuildStartShape()
{
    std::unique_ptr<NJob::NShape> hull = mLensOutline.GetHullShape();
    // A hull of fewer than three points encloses nothing to run around.
    if (hull->GetNumPoints() < 3)
        FailKey("ERR_SEGMENTED_LENS_OUTLINE");
    // Filling comes before the offset, so the long straight sides of the hull already have their
    // points when the outline is moved outwards.
    hull->InterpolateMissingPoints(kEnvelopeSpacing, NJob::INTERPOLATE_LINEAR);
    hull->NormalizePoints();
    hull->AdjustAlongNormal(kEnvelopeOffset, false, true);
    PrepareShapesForWrite();
    mStartShape = *hull;
}

void NSegmentedShelvingPhase::Calculate()
{
    if (!mNeedToExecute)
        return;
    // Asked for before anything is built, so a pass out of order raises its error with the shapes
    // still unchanged.
    NShelvingPhase* previous = PassBefore();
    CheckSpiralType();
    // Shelf 2 gives "SegmentShelving2" for pass 0 and "SegmentShelving2_1" for pass 1, which keeps
    // the passes of one shelf apart.
    std::string name = "SegmentShelving" + std::to_string(mShelfNumber);
    if (mPassIndex != 0)
        name += "_" + std::to_string(mPassIndex);
    NewSystem(name);
    PrepareShapesForWrite();
    BuildStartShape();
    // Lengthens the phase's own final shape and not the caller's shelf outline. It has to be done
    // before the chains are made from the shapes below.
    ExtendShelf(mFinalShape);

    const Chains chains = AddOutlineChains(true);
    auto* extended = Add<NExtendShelf>(chains.finalPath, chains.finalShape, mParameters);
    Add<NFindTiltAndWrap>(extended, extended, mParameters, GetPreviousPhase(PHASE_FINISHING), mTiltReduction,
                          nullptr);
    NSegmentedSpiral* spiral = nullptr;
    if (mParameters->GetSpiralType() == NSpiralParameters::SPIRAL_TWO_PHASE)
        spiral = Add<NTwoPhaseSegmentedSpiral>(chains.startPath, extended, mParameters);
    else
        spiral = Add<NSegmentedSpiral>(chains.startPath, extended, mParameters);
    // The spiral supplies the points and the start shape the outline to compare with; on pass 0
    // the reference list is empty, so there are no earlier heights to follow.
    auto* z = Add<NFindShelfZPosition>(spiral, chains.startShape, mParameters, mCollisionChecker, mPassIndex,
                                       ReferencePoints(previous), true);
    KeepFirstPassZStep(z, previous);
    const double previousAngle = mPreviousPhase ? mPreviousPhase->GetFinalAngle() : 0.0;
    auto* entry = Add<NShelfEntryExit>(z, chains.startShape, chains.startPath, mParameters, mCollisionChecker,
                                       previousAngle, true);
    Add<NConvertToPVT>(entry, &mToolPath, mParameters, true);

    mCalculationSystem->RunSequentially();
    if (IsTerminating())
        return;
    if (!mToolPath.empty())
        CreateMotionProfile();
    // The pass ends where its shelf heights end, not after the single exit point.
    mFinalAngle = LastAngle(z);
    // These values exist only once the Z step has run, hence after RunSequentially and the
    // termination test.
    TakeZStepFindings(z);
    FillStartToolPath(chains.startPath->GetListOfPoints());
    FillFinalToolPath(chains.finalPath->GetListOfPoints());
    // A negative pass index is raised to 0 first; cast directly, -1 would become a huge unsigned
    // number.
    mCalculationSystem->ExportTaskData(static_cast<unsigned>(std::max(mPassIndex, 0)));
    LogCreated();
}
