/*
 * Builds the outline of the uncut lens as the phase's final shape. DefineBlank picks the source:
 * the given outline for a recut lens, else a circle of the lens's diameter, else one of the
 * default radius. Both circles are shifted by the offset between blank and block.
 */
#include "toolpath/phase/NBlankPhase.h"

#include "job/lens/NLens.h"
#include "toolpath/point/NPathMath.h"

#include <cmath>

namespace {
using NPathMath::kPi;
constexpr int32_t kLeftSide = 'L';
} // namespace

NBlankPhase::NBlankPhase(NJob::NShape* blankShape, NJob::NLens* lens, int32_t side)
    : NCyclePhase(), mBlankShape(blankShape), mBlankLens(lens), mSide(side)
{
    mPhaseType = PHASE_BLANK;
}

NBlankPhase::~NBlankPhase() = default;

void NBlankPhase::DefineBlank()
{
    // A recut lens whose outline is missing or has no points falls through to the circles below.
    if (mBlankLens != nullptr && mBlankLens->Recut.GetValue() && mBlankShape != nullptr &&
        mBlankShape->GetNumPoints() >= 1) {
        DefineRecutBlank();
        return;
    }
    if (mBlankLens != nullptr && mBlankLens->Diameter.IsValid() && !mBlankLens->Diameter.IsEmpty()) {
        DefineDecenteredBlank();
        return;
    }
    double dx = 0.0;
    double dy = 0.0;
    BlankOffset(dx, dy);
    CreateShape(kDefaultBlankRadius, dx, dy);
}

void NBlankPhase::DefineRecutBlank()
{
    if (mBlankShape == nullptr)
        return;
    PrepareShapesForWrite();
    // Works on a copy, so normalizing the points leaves the caller's outline as it was.
    mFinalShape = *mBlankShape;
    mFinalShape.NormalizePoints();
}

void NBlankPhase::DefineDecenteredBlank()
{
    double dx = 0.0;
    double dy = 0.0;
    BlankOffset(dx, dy);
    // A diameter of 70 gives a radius of 35; without a lens the default radius results.
    const double diameter = mBlankLens ? mBlankLens->Diameter.GetValue() : 2.0 * kDefaultBlankRadius;
    CreateShape(diameter / 2.0, dx, dy);
}

void NBlankPhase::CreateShape(double radius, double dx, double dy)
{
    PrepareShapesForWrite();
    mFinalShape.ClearPoints();
    mFinalShape.Reserve(kBlankPoints);
    for (int i = 0; i < kBlankPoints; ++i) {
        // Steps of 0.9 degrees, so 400 points make one full turn.
        const double angle = i * kPi / 200.0;
        mFinalShape.AddPoint(radius * std::cos(angle), radius * std::sin(angle), 0.0);
    }
    mFinalShape.MoveOrigin(dx, dy);
}

void NBlankPhase::BlankOffset(double& dx, double& dy) const
{
    if (mBlankLens == nullptr) {
        dx = dy = 0.0;
        return;
    }
    // The offsets are given as seen for the right eye.
    dx = mSide == kLeftSide ? -mBlankLens->BlankToBlockX.GetValue() : mBlankLens->BlankToBlockX.GetValue();
    // Y is negated for both sides, X only for the left: offsets of 2 and 3 give (2, -3) on the
    // right and (-2, -3) on the left.
    dy = -mBlankLens->BlankToBlockY.GetValue();
}
