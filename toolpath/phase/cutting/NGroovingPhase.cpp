/*
 * Derives the groove from the target outline, checks the tilt along it and then cuts it with one
 * of four spirals. The choice depends on two things, the spiral type in the parameter block and
 * whether the groove is wider than the tool. Tilt is found against an earlier phase where there is
 * one. The constructor must have found a tool, since it records the width and length that the
 * choice needs; without one Calculate returns at once.
 */
#include "toolpath/phase/cutting/NGroovingPhase.h"

#include "job/tray/NEye.h"
#include "tooling/NTool.h"
#include "toolpath/edge/NFindTiltAndWrap.h"
#include "toolpath/edge/NFindZPosition.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/spiral/NTwoPhaseSpiralToolPath.h"
#include "toolpath/spiral/NWideGrooveSpiral.h"
#include "toolpath/step/NCheckTiltStatus.h"
#include "toolpath/step/NConvertToPVT.h"
#include "toolpath/step/NOffsetCustomPoints.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>

NGroovingPhase::NGroovingPhase(NSpiralParameters* parameters, NJob::NShape* target, double depthReduction)
    : NCuttingPhase(parameters, target, "Grooving"), mDepthReduction(depthReduction)
{
    mIsPartial = parameters != nullptr && parameters->GetRawPhaseType() == PHASE_PARTIAL_GROOVING;
    if (SetUpTool()) {
        // Width and length keep their 0 when there is no tool, and the width is also 0 without
        // cycle parameters.
        mGrooveWidth = mCycleParams ? mCycleParams->GetGrooveWidth() : 0.0;
        mToolLength = mTool->GetLength();
    }
}

NGroovingPhase::~NGroovingPhase() = default;

double NGroovingPhase::GetCuttingZ() const
{
    // With a tool Z of 10 and a length of 4 the result is 8.
    return mTool ? mTool->GetZ() - mTool->GetLength() / 2.0 : 0.0;
}

void NGroovingPhase::GetFinalShape()
{
    if (mShape == nullptr)
        return;
    PrepareShapesForWrite();
    mFinalShape = *mShape;
    const double depth = mCycleParams ? mCycleParams->GetGrooveDepth() : 0.0;
    // The distance is signed: a depth of 0.6 with a reduction of 0.1 gives -0.5. Without cycle
    // parameters the depth counts as 0 and the reduction alone remains.
    mFinalShape.AdjustAlongNormal(mDepthReduction - depth, false, true);
    mFinalShape.FixBadShapePoints();
}

void NGroovingPhase::GetStartShape(const std::vector<NPoint>& points)
{
    PrepareShapesForWrite();
    for (const NPoint& p : points)
        mStartShape.AddPoint(p.GetX(), p.GetY(), 0.0);
}

void NGroovingPhase::InterpolateExtraShapePoints(std::vector<NPoint>& points, double spacing) const
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(spacing > 0.0) || !std::isfinite(spacing))
        Fail("ERR_PHASE_SPACING");
    if (points.empty())
        return;
    auto atOrigin = [](const NPoint& p) { return p.GetX() == 0.0 && p.GetY() == 0.0; };
    std::vector<NPoint> result{points.front()};
    for (size_t i = 1; i < points.size(); ++i) {
        const NPoint& b = points[i - 1];
        const NPoint& c = points[i];
        // A segment that touches a point at exactly (0, 0) gets length 0 and is never split.
        const double d = atOrigin(b) || atOrigin(c) ? 0.0 : std::hypot(c.GetX() - b.GetX(), c.GetY() - b.GetY());
        if (d >= spacing) {
            const double count = std::ceil(2.0 * d / spacing);
            // Tested while still a double, because converting a value too large for int is
            // undefined. At the limit of 100000 parts, 99999 points go in.
            if (count > MAX_EXTRA_POINTS)
                Fail("ERR_PHASE_SPACING");
            const int n = static_cast<int>(count);
            for (int k = 1; k < n; ++k) {
                NPoint q;
                q.SetXY(b.GetX() + (c.GetX() - b.GetX()) * k / n, b.GetY() + (c.GetY() - b.GetY()) * k / n);
                // An inserted point that falls exactly on the origin is dropped, since such points
                // are treated specially above.
                if (!atOrigin(q))
                    result.push_back(q);
            }
        }
        result.push_back(c);
    }
    points = std::move(result);
}

void NGroovingPhase::Calculate()
{
    // SetUpTool clears this flag when there is no tool, so everything below can rely on one.
    if (!mNeedToExecute)
        return;
    CheckSpiralType();
    NewSystem(mIsPartial ? "CustomGrooving" : "Grooving");
    FindStartShape();
    GetFinalShape();

    const Chains chains = AddOutlineChains();
    NCyclePhase* reference = GetPreviousPhase(PHASE_FINISHING);
    // Type 12 is the second choice; if neither phase exists, the steps receive a null reference.
    if (reference == nullptr)
        reference = GetPreviousPhase(12);
    auto* w0 = Add<NFindTiltAndWrap>(chains.finalPath, chains.finalPath, mParameters, reference, mTiltReduction,
                                      nullptr);
    Add<NConvertToPVT>(w0, &mToolPath, mParameters, false);
    auto* check = Add<NCheckTiltStatus>(&mToolPath, mParameters, mCollisionChecker, mTiltReduction);

    // A groove of 0.8 with a tool of 0.5 exceeds it by 0.3 and is wide; 0.5005 exceeds it by
    // 0.0005 and is not.
    const bool wide = mGrooveWidth - mToolLength > WIDE_GROOVE_EXCESS;
    std::unique_ptr<NSpiralToolPath> spiral;
    if (mParameters->GetSpiralType() == NSpiralParameters::SPIRAL_TWO_PHASE) {
        if (wide)
            spiral = std::make_unique<NTwoPhaseWideGrooveSpiral>(chains.startPath, chains.finalPath, mParameters);
        else
            spiral = std::make_unique<NTwoPhaseSpiralToolPath>(chains.startPath, chains.finalPath, mParameters);
    } else if (wide) {
        spiral = std::make_unique<NWideGrooveSpiral>(chains.startPath, chains.finalPath, mParameters);
    } else {
        spiral = std::make_unique<NSpiralToolPath>(chains.startPath, chains.finalPath, mParameters);
    }
    // Applies to whichever spiral was chosen, and has to come before AddSpiral takes it away.
    spiral->SetMinRemoval(0.0);
    NSpiralToolPath* cut = AddSpiral(std::move(spiral));
    auto* z = Add<NFindZPosition>(cut, cut, mParameters);
    // Both sources are the Z step: the groove's tilt goes into its own path,
    // and the final path keeps the tilt of the check.
    auto* w = Add<NFindTiltAndWrap>(z, z, mParameters, reference, mTiltReduction, check);
    NPoint5DTaskProcessor* last = w;
    if (mIsPartial)
        last = Add<NOffsetCustomPoints>(w, mParameters, mEye ? &mEye->EdgeStyle : nullptr);
    Add<NConvertToPVT>(last, &mToolPath, mParameters, false);

    mCalculationSystem->RunSequentially();
    if (IsTerminating())
        return;
    if (!mToolPath.empty())
        CreateMotionProfile();
    mFinalAngle = LastAngle(cut);
    // The start path is taken from the groove's Z step, not from the start outline as in finishing
    // and polishing.
    FillStartToolPath(z->GetListOfPoints());
    FillFinalToolPath(chains.finalPath->GetListOfPoints());
    FillCalcToolPath(w->GetListOfPoints());
    FillFinalCutShape(cut->GetFinalCutShape());
    FillSimulatorData(mParameters->GetZOffset());
    mCollisionStatus = check->GetCollisionStatus();
    mTiltReduction = check->GetTiltReduction();
    mCalculationSystem->ExportTaskData(0);
    LogCreated();
}
