/*
 * Supplies the building blocks that the cutting phases string together in their Calculate. The
 * usual order is a check of the spiral type, a new calculation system, the shapes, the outline
 * chains, a spiral and further steps, then one run. After the run the fill operations copy points
 * out of the steps into the phase's own paths. The system owns the steps while the phase keeps raw
 * pointers to them, and most steps share the one parameter block.
 */
#include "toolpath/phase/cutting/NCuttingPhase.h"

#include "nutils/text/NWException.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/spiral/NTwoPhaseSpiralToolPath.h"
#include "toolpath/step/NAddCorners.h"
#include "toolpath/step/NFindToolPath.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NSpiralParameters.h"
#include "toolpath/step/NStartShape.h"

void NCuttingPhase_Language::DefineText()
{
    SetText("ERR_PHASE_SPIRAL_TYPE",
            "The cutting phase has no usable spiral method: the tool's material settings are missing.");
    SetText("ERR_SHELF_PASS_ORDER", "A later shelving pass must follow the calculated shelving pass before it.");
    SetText("ERR_PHASE_SPACING", "The spacing of inserted outline points must be a small positive distance.");
}

NOwnedParameters::NOwnedParameters(NSpiralParameters* parameters) : mOwnedParameters(parameters) {}

NOwnedParameters::~NOwnedParameters() = default;

NCuttingPhase::NCuttingPhase(NSpiralParameters* parameters, NJob::NShape* target, const std::string& logSource)
    : NOwnedParameters(parameters), NCyclePhase(parameters), mPhaseLogSource(logSource)
{
    mShape = target;
}

// This body runs before the members and bases are destroyed, so the parameter block still exists
// while the wait lasts.
NCuttingPhase::~NCuttingPhase()
{
    // The export writer may still read the steps, which point into this
    // phase's parameters.
    WaitForExport();
}

// Has to be called from the constructor body of the derived class. There the virtual calls reach
// that class's overrides, such as the groove's own cutting Z; from this class's constructor they
// would stop at the versions known here.
bool NCuttingPhase::SetUpTool()
{
    if (mTool == nullptr || mParameters == nullptr) {
        LogNoTool();
        return false;
    }
    mBladeRadius = GetCuttingRadius();
    mCuttingZ = GetCuttingZ();
    // The steps get the parameter block and not the phase, so radius and Z have to be stored there
    // as well.
    mParameters->SetBladeRadius(mBladeRadius);
    mParameters->SetZOffset(mCuttingZ);
    return true;
}

void NCuttingPhase::LogNoTool()
{
    NLog::Log(&mPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Nothing to do ... no tool.");
    mNeedToExecute = false;
}

void NCuttingPhase::LogCreated()
{
    NLog::Log(&mPhaseLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Created tool path (%d points).",
              static_cast<int>(mToolPath.size()));
}

void NCuttingPhase::Fail(const char* key) const
{
    // The text is looked up by class ID and key; a temporary language object supplies the ID.
    throw NUtils::NWException(NUtils::NWStringID(NCuttingPhase_Language().GetClassID(), key));
}

void NCuttingPhase::CheckSpiralType() const
{
    // A missing block counts as type 0, so the test needs no separate null branch.
    const int type = mParameters ? mParameters->GetSpiralType() : 0;
    if (type != NSpiralParameters::SPIRAL_STANDARD && type != NSpiralParameters::SPIRAL_TWO_PHASE)
        Fail("ERR_PHASE_SPIRAL_TYPE");
}

NPhaseCalculationSystem* NCuttingPhase::NewSystem(const std::string& name)
{
    return CreateCalculationSystem(name);
}

// Adds each step after the ones it reads from, because the system runs them in sequence. The real
// order is S1 S2 P1 C1 D1 P2 C2 D2, eight steps; an open final outline leaves out C2 and makes
// seven.
NCuttingPhase::Chains NCuttingPhase::AddOutlineChains(bool openFinal)
{
    Chains chains;
    // Each step keeps its own copy of the outline.
    chains.startShape = Add<NStartShape>(mStartShape, false);
    chains.finalShape = Add<NStartShape>(mFinalShape, false);
    auto* p1 = Add<NFindToolPath>(chains.startShape, mParameters);
    auto* c1 = Add<NAddCorners>(p1, chains.startShape, mParameters);
    chains.startPath = Add<NRemoveDamage>(c1, chains.startShape, mParameters, nullptr);
    auto* p2 = Add<NFindToolPath>(chains.finalShape, mParameters);
    if (openFinal) {
        // Set while wiring, so it is in force when the step runs.
        p2->SetRemoveEndPoints(true);
        chains.finalPath = Add<NRemoveDamage>(p2, chains.finalShape, mParameters, nullptr);
        return chains;
    }
    auto* c2 = Add<NAddCorners>(p2, chains.finalShape, mParameters);
    chains.finalPath = Add<NRemoveDamage>(c2, chains.finalShape, mParameters, nullptr);
    return chains;
}

// Returns the spiral unattached so that the caller can still set its start angle or minimum
// removal before AddSpiral hands it over. The type check makes the last return mean the standard
// type and nothing else.
std::unique_ptr<NSpiralToolPath> NCuttingPhase::MakeSpiral(const Chains& chains) const
{
    CheckSpiralType();
    if (mParameters->GetSpiralType() == NSpiralParameters::SPIRAL_TWO_PHASE)
        return std::make_unique<NTwoPhaseSpiralToolPath>(chains.startPath, chains.finalPath, mParameters);
    return std::make_unique<NSpiralToolPath>(chains.startPath, chains.finalPath, mParameters);
}

NSpiralToolPath* NCuttingPhase::AddSpiral(std::unique_ptr<NSpiralToolPath> spiral)
{
    // Taken before release() empties the smart pointer; from then on the system owns the spiral
    // and the caller merely borrows it.
    NSpiralToolPath* raw = spiral.get();
    mCalculationSystem->AddTaskProcessor(spiral.release());
    return raw;
}

double NCuttingPhase::LastAngle(const NPoint5DTaskProcessor* step) const
{
    const auto& points = step->GetListOfPoints()->GetTransformedPoints();
    // Calling back() on an empty list is undefined, so the angle found earlier is kept.
    if (points.empty())
        return mFinalAngle;
    return points.back().GetAngle().GetRadians();
}

void NCuttingPhase::FillStartToolPath(NListOfPoint5D* points)
{
    // Reads the transformed points, whereas FillCalcToolPath reads the untransformed ones. The two
    // paths can therefore differ in position for the same step.
    for (const NPoint5D& p : points->GetTransformedPoints()) {
        NPoint q;
        q.SetXY(p.GetX(), p.GetY());
        q.SetZ(p.GetZ());
        q.SetTilt(p.GetTilt().GetRadians());
        q.SetBaseXY(p.GetBaseX(), p.GetBaseY());
        q.SetFinalXY(p.GetFinalX(), p.GetFinalY());
        mStartToolPath.push_back(q);
    }
}

void NCuttingPhase::FillFinalToolPath(NListOfPoint5D* points)
{
    for (const NPoint5D& p : points->GetTransformedPoints()) {
        NPoint q;
        q.SetXY(p.GetX(), p.GetY());
        q.SetZ(p.GetZ());
        q.SetTilt(p.GetTilt().GetRadians());
        q.SetBaseXY(p.GetBaseX(), p.GetBaseY());
        q.SetFinalXY(p.GetFinalX(), p.GetFinalY());
        mFinalToolPath.push_back(q);
    }
}

void NCuttingPhase::FillCalcToolPath(NListOfPoint5D* points)
{
    for (const NPoint5D& p : points->GetPoints()) {
        NPoint q;
        // Position and base are passed as radius and angle in radians, not as X and Y as in the
        // two fills above.
        q.SetRA(p.GetRadius(), p.GetAngle().GetRadians());
        q.SetBaseRA(p.GetBaseRadius(), p.GetBaseAngle().GetRadians());
        q.SetZ(p.GetZ());
        q.SetTilt(p.GetTilt().GetRadians());
        mCalcToolPath.push_back(q);
    }
}

// Grooving and polishing use this version; the finishing phase's Calculate calls its own, which
// also keeps the shape index.
void NCuttingPhase::FillFinalCutShape(const std::vector<NPoint5D>& points)
{
    for (const NPoint5D& p : points) {
        NPoint q;
        q.SetRA(p.GetRadius(), p.GetAngle().GetRadians());
        q.SetBaseRA(p.GetBaseRadius(), p.GetBaseAngle().GetRadians());
        q.SetZ(p.GetZ());
        q.SetTilt(p.GetTilt().GetRadians());
        mFinalCutShape.push_back(q);
    }
}
