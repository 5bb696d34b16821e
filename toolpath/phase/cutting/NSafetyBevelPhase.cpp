/*
 * Turns the lens outline and the profile's safety-bevel reference points into a tool path for the
 * front or back chamfer. The constructors set up the tool and the smallest edge to leave;
 * Calculate then fills the two shapes, lines up the spiral, the Z positions and, for a partial
 * phase, a point offset, and runs them. mFront picks the profile section, the Z step and how
 * angles pass between phases: the front starts from the previous phase's final angle, the back
 * records its own.
 */
#include "toolpath/phase/cutting/NSafetyBevelPhase.h"

#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLens.h"
#include "job/tray/NEye.h"
#include "tooling/NTool.h"
#include "toolpath/edge/NFindSBZPosition.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/step/NConvertToPVT.h"
#include "toolpath/step/NOffsetCustomPoints.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>

namespace {

using NPathMath::kDegree;

// Gives null for a null tool as well as for a tool of another type, so one test in the caller
// covers both.
const NAngledTool* Angled(const NTool* tool)
{
    return dynamic_cast<const NAngledTool*>(tool);
}

// Law of sines with side d opposite angle B, angles in degrees. The sine of B is the divisor, so B
// must not be 0 or 180. With d = 1, A = 30, B = 90 and C = 60, a becomes 0.5 and c about 0.866.
void SolveTriangle(double d, double angleA, double angleB, double angleC, double& a, double& c)
{
    const double sinB = std::sin(angleB * kDegree);
    a = d * std::sin(angleA * kDegree) / sinB;
    c = d * std::sin(angleC * kDegree) / sinB;
}

} // namespace

NSafetyBevelPhase::NSafetyBevelPhase(bool front, NSpiralParameters* parameters, NJob::NShape* target)
    : NCuttingPhase(parameters, target, front ? "FrontSBPhase" : "BackSBPhase"), mFront(front)
{
    const int32_t partialType = front ? PHASE_PARTIAL_FRONT_SAFETY_BEVELING : PHASE_PARTIAL_BACK_SAFETY_BEVELING;
    // A null parameter block counts as a full, not a partial, safety bevel.
    mPartial = parameters != nullptr && parameters->GetRawPhaseType() == partialType;
}

NSafetyBevelPhase::~NSafetyBevelPhase() = default;

double NSafetyBevelPhase::GetCuttingRadius() const
{
    if (const NAngledTool* tool = Angled(mTool))
        return tool->GetCuttingRadius();
    return NCyclePhase::GetCuttingRadius();
}

double NSafetyBevelPhase::GetCuttingZ() const
{
    if (const NAngledTool* tool = Angled(mTool))
        return tool->GetCuttingZ();
    return NCyclePhase::GetCuttingZ();
}

// The result is positive when the measured bevel is wider than the lens asks for. With a
// complementary angle of 60 degrees, a measured width of 0.5 and a wanted width of 0.3 it is 0.5 *
// 0.2 = 0.1 mm. Without an angled tool or a lens the correction is 0.
double NSafetyBevelPhase::CalibrateZ(double measuredWidth) const
{
    const NAngledTool* tool = Angled(mTool);
    if (tool == nullptr || mLens == nullptr)
        return 0.0;
    const double width = mFront ? mLens->FrontSBWidth.GetValue() : mLens->BackSBWidth.GetValue();
    return std::cos(tool->GetComplementaryAngle().GetRadians()) * (measuredWidth - width);
}

void NSafetyBevelPhase::GetSBShapes()
{
    NEdgeProfile::NLensProfile* profile = mParameters ? mParameters->GetLensProfile() : nullptr;
    if (mShape == nullptr || profile == nullptr)
        return;
    // The inward move is made on a local copy, so the lens's own outline keeps its size.
    NJob::NShape start(*mShape);
    NEdgeProfile::NLensProfileSB& section =
        mFront ? static_cast<NEdgeProfile::NLensProfileSB&>(profile->mFrontSB) : profile->mBackSB;
    const NEdgeProfile::NLensProfileBase* reference = section.GetReferenceProfile();
    // A reference whose tool is not a bevel tool has no bevel height: it is
    // ignored and the outline taken as it is.
    const auto* bevelTool = reference ? dynamic_cast<const NBevelTool*>(reference->GetTool()) : nullptr;
    if (bevelTool != nullptr && mBevelLens)
        start.AdjustAlongNormal(-bevelTool->GetBevelHeight(), false, true);
    PrepareShapesForWrite();
    mStartShape = start;

    const int type = mFront ? NEdgeProfile::PROFILE_FRONT_SB : NEdgeProfile::PROFILE_BACK_SB;
    mFinalShape.ClearPoints();
    // The start outline's point index is also the position asked of the profile, so the final
    // outline gets exactly one reference point per start point, in the same order.
    for (int i = 0; i < mStartShape.GetNumPoints(); ++i) {
        const NEdgeProfile::NLensProfileReference point = profile->GetRefPoint(type, static_cast<double>(i));
        mFinalShape.AddPoint(point.R.GetValue(), point.A.GetAngle(), 0.0);
    }
}

void NSafetyBevelPhase::Calculate()
{
    if (!mNeedToExecute) {
        // A front phase switched off still gives its outlines to the phases behind it.
        if (mFront)
            GetSBShapes();
        return;
    }
    CheckSpiralType();
    NewSystem(mFront ? "FrontSB" : "BackSB");
    GetSBShapes();

    const Chains chains = AddOutlineChains();
    std::unique_ptr<NSpiralToolPath> spiral = MakeSpiral(chains);
    // Both settings must be made before AddSpiral, because the move below leaves the local pointer
    // empty; after it the spiral is reached through cut.
    if (mFront && mPreviousPhase != nullptr) {
        spiral->SetAbsoluteStartAngle(mPreviousPhase->GetFinalAngle());
        spiral->SetUsePreviousAngle(true);
    }
    NSpiralToolPath* cut = AddSpiral(std::move(spiral));
    NPoint5DTaskProcessor* last = nullptr;
    if (mFront)
        last = Add<NFindAltFSBZPosition>(cut, mParameters, mMinSafetyBevelEdge);
    else
        last = Add<NFindBSBZPosition>(cut, mParameters, mMinSafetyBevelEdge);
    // Reassigning last puts the offset step between the Z positions and the PVT conversion; a full
    // bevel connects those two directly.
    if (mPartial)
        last = Add<NOffsetCustomPoints>(last, mParameters, mEye ? &mEye->EdgeStyle : nullptr);
    // Timed by the profile's point interval, not by the feed.
    Add<NConvertToPVT>(last, &mToolPath, mParameters, false);

    mCalculationSystem->RunSequentially();
    if (IsTerminating())
        return;
    if (!mToolPath.empty())
        CreateMotionProfile();
    // The front phase leaves mFinalAngle untouched, so it does not pass on the angle at which its
    // own spiral ended.
    if (!mFront)
        mFinalAngle = LastAngle(cut);
    mCalculationSystem->ExportTaskData(0);
    LogCreated();
    if (mFront)
        GetSBShapes();
}

// ---------------------------------------------------------------- front and back

namespace {

// The smallest edge the safety bevel leaves, by the edge the lens gets.
double MinimumEdge(const NEdgeProfile::NSBOptions& options, const NJob::NEye* eye, bool bevelled)
{
    // A groove decides before the bevel flag is looked at, so a grooved lens gets the groove limit
    // even when bevelled is true. Without an eye only the flag counts.
    if (eye != nullptr && eye->EdgeStyle.Type.GetId() == NJob::FRAME_GROOVE)
        return options.MinSBEdgeGroove.GetValue();
    return bevelled ? options.MinSBEdgeBevel.GetValue() : options.MinSBEdgeRimless.GetValue();
}

} // namespace

NFrontSBPhase::NFrontSBPhase(NSpiralParameters* parameters, NJob::NShape* target)
    : NSafetyBevelPhase(true, parameters, target)
{
    // Leaving here keeps the parameters from being dereferenced after a failed tool set-up; the
    // minimum edge then stays at its inherited value.
    if (!SetUpTool())
        return;
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    if (profile != nullptr && profile->GetOptions() != nullptr)
        SetMinSafetyBevelEdge(MinimumEdge(profile->GetOptions()->FrontSB, mEye, mBevelLens));
}

NFrontSBPhase::~NFrontSBPhase() = default;

NCyclePhase* NFrontSBPhase::GetPrevPhase() const
{
    // The order of this list is the order of preference: a wet polishing phase is returned even
    // when a dry polishing or finishing phase can be found too. Null means that none of the three
    // was found.
    for (int32_t type : {int32_t{PHASE_WET_POLISHING}, int32_t{PHASE_DRY_POLISHING}, int32_t{PHASE_FINISHING}})
        if (NCyclePhase* phase = GetPreviousPhase(type))
            return phase;
    return nullptr;
}

void NFrontSBPhase::GetFrontSBData(double d, double alpha, double beta, double gamma, double& angleC, double& c,
                                   double& angleA, double& a, double& angleB, double& b)
{
    // B needs A and C first, and the triangle needs all three. With d = 2, alpha = 10, beta = 20
    // and gamma = 30, C = 50, A = 30 and B = 100, giving a of about 1.015 and c of about 1.556.
    angleC = 90.0 - alpha - gamma;
    angleA = alpha + beta;
    angleB = 180.0 - angleC - angleA;
    b = d;
    SolveTriangle(d, angleA, angleB, angleC, a, c);
}

NBackSBPhase::NBackSBPhase(NSpiralParameters* parameters, NJob::NShape* target)
    : NSafetyBevelPhase(false, parameters, target)
{
    if (!SetUpTool())
        return;
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    if (profile != nullptr && profile->GetOptions() != nullptr)
        SetMinSafetyBevelEdge(MinimumEdge(profile->GetOptions()->BackSB, mEye, mBevelLens));
}

NBackSBPhase::~NBackSBPhase() = default;

void NBackSBPhase::GetBackSBData(double d, double alpha, double beta, double gamma, double& angleC, double& c,
                                 double& angleA, double& a, double& angleB, double& b)
{
    // Here C is the remainder, where the front solves for B last. With d = 1, alpha = 50, beta =
    // 10 and gamma = 30, B = 70, A = 40 and C = 70; B and C are equal, so c equals d, and a is
    // about 0.684.
    angleB = beta + 90.0 - gamma;
    angleA = alpha - beta;
    angleC = 180.0 - angleA - angleB;
    b = d;
    SolveTriangle(d, angleA, angleB, angleC, a, c);
}
