/*
 * Builds the state common to the steps of a lens cycle and carries outlines from one step to the
 * next. A phase gets defaults, then the values of its parameter block, and is linked behind its
 * predecessor, so look-ups walk the links backwards. GetShapes derives the final outline from the
 * target and the start outline from what the previous phase leaves. A phase that passes outlines
 * on reads them through mShapeSource, and the source lists it in mShapeReaders; both ends must
 * change together, before either outline is written. The calculation system sits behind its own
 * mutex because a stop may come from another thread.
 */
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/phase/NNormalPriorityWorker.h"

#include "job/lens/NLens.h"
#include "tooling/NTool.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;
constexpr double kMaxChuckPressure = 200.0;
} // namespace

int32_t NCyclePhase::FoldPhaseType(int32_t rawType)
{
    return NSpiralParameters::FoldPhaseType(rawType);
}

NCyclePhase::NCyclePhase()
{
    Initialize();
}

NCyclePhase::NCyclePhase(NSpiralParameters* parameters)
{
    Initialize();
    // Must follow Initialize, which would reset these values to their defaults.
    InitializeFromParameters(parameters);
}

NCyclePhase::~NCyclePhase()
{
    // The released steps still point into this phase's parameters, so nothing may be torn down
    // until the writer has freed them.
    if (mCalculationReleased.valid())
        mCalculationReleased.wait();
    // Unlinks in both directions: the source must not keep a pointer to this phase, and the
    // readers need copies while the outlines still exist.
    StopReadingShapeSource();
    HandOverShapesToReaders();
    {
        std::lock_guard<std::mutex> lock(mCalculationSystemMutex);
        // Stopped before it is freed, and under the lock, so that StopTaskSystem finds either a
        // live system or none.
        if (mCalculationSystem)
            mCalculationSystem->Stop();
        mCalculationSystem.reset();
    }
    mPvtProfile.reset();
    while (!mPvtProfiles.empty())
        mPvtProfiles.pop_back();
    while (!mPvtProfileCopies.empty())
        mPvtProfileCopies.pop_back();
}

// Resets settings, borrowed pointers and flags, including an earlier stop request. Outlines, tool
// paths, PVT profiles, reader links and the calculation system are left as they are.
void NCyclePhase::Initialize()
{
    mPhaseType = PHASE_NONE;
    mEye = nullptr;
    mCollisionChecker = nullptr;
    mCycleParams = nullptr;
    mSimulatorData.clear();
    mFinalAngle = 0.0;
    mFinalTiltAngle = 0.0;
    mNeedToExecute = true;
    mConfirmMessage = 0;
    mCollisionStatus = 0;
    mTiltReduction = 0.0;
    mTiltLimitation = 0.0;
    mEdgeThinning = 0.0;
    mChuckPressure = 0.0;
    mMinSafetyBevelEdge = 0.0;
    mExitPosition = 1;
    mIsCuttingPhase = false;
    mPreviousPhase = nullptr;
    mFeedRate = 0.0;
    mOffset = 0.0;
    mBevelLens = false;
    mCuttingZ = 0.0;
    mMotorSpeed = 0.0;
    mNeedsMister = false;
    mNeedsAir = false;
    mProgressCallback = nullptr;
    mParameters = nullptr;
    mTool = nullptr;
    mChuck = nullptr;
    mTopSideClamp = nullptr;
    mToolInsert = 0;
    mBladeRadius = 0.0;
    mDecentration = false;
    mLens = nullptr;
    mShape = nullptr;
    mTerminating.store(false);
    mHasCalculated.store(false);
    mFinalCPosition = 0.0;
}

void NCyclePhase::InitializeFromParameters(NSpiralParameters* parameters)
{
    mParameters = parameters;
    // Without a block the defaults from Initialize stay, phase type 0 among them.
    if (parameters == nullptr)
        return;
    mPhaseType = parameters->GetPhaseType();
    mLens = parameters->GetLens();
    mEye = parameters->GetEye();
    mCycleParams = parameters->GetCycleParams();
    mTool = parameters->GetTool();
    mBevelLens = parameters->GetBeveledLens();
    SetChuckPressure(parameters->GetChuckPressure());
    mFeedRate = parameters->GetFeedRate();
    mMotorSpeed = parameters->GetMotorRPM();
    mNeedsMister = parameters->NeedMister();
    mNeedsAir = parameters->NeedAirOnly();
}

// ---------------------------------------------------------------- virtual operations

std::string NCyclePhase::GetDescription() const
{
    return "Unknown";
}

std::string NCyclePhase::GetName() const
{
    return "Unknown";
}

double NCyclePhase::GetCuttingRadius() const
{
    return mTool ? mTool->GetRadius() : 0.0;
}

double NCyclePhase::GetCuttingZ() const
{
    return mTool ? mTool->GetZ() : 0.0;
}

// Each call consumes the former offset, so a second call would take the accumulated value for the
// phase's own stock. With an own offset of 0.2 and 0.5 accumulated, mOffset becomes 0.5 and 0.7 is
// returned; a grooving phase with depth 0.3 keeps 0.2 but still returns 0.7, as the result is
// taken before the depth comes off.
double NCyclePhase::UpdateOffset(double accumulatedOffset)
{
    const double own = mOffset;
    mOffset = accumulatedOffset;
    const double result = mOffset + own;
    if (mPhaseType == PHASE_GROOVING && mCycleParams != nullptr)
        mOffset -= mCycleParams->GetGrooveDepth();
    return result;
}

bool NCyclePhase::NeedToExecute() const
{
    return mNeedToExecute;
}

// The previous phase's status wins over a collision here: status 4 with a collision code of 9
// leaves 4 as the message. When the answer is false, the message keeps its earlier value.
bool NCyclePhase::NeedToConfirm()
{
    const int32_t status = mPreviousPhase ? mPreviousPhase->GetPhaseStatus() : 0;
    if (status != 0) {
        mConfirmMessage = status;
        return true;
    }
    if (mCollisionStatus != 0) {
        mConfirmMessage = mCollisionStatus;
        return true;
    }
    return false;
}

int32_t NCyclePhase::GetPhaseStatus() const
{
    return STATUS_NONE;
}

int32_t NCyclePhase::CheckTiltStatus()
{
    return 0;
}

void NCyclePhase::WaitForTask() {}

void NCyclePhase::TaskComplete(NToolPath*) {}

void NCyclePhase::ImprovedTaskComplete(NToolPath*) {}

NUtils::NSemaphore* NCyclePhase::GetCycleStateSema()
{
    return nullptr;
}

void NCyclePhase::GetShapes()
{
    FindFinalShape();
    FindStartShape();
}

// ---------------------------------------------------------------- linking and settings

void NCyclePhase::UpdatePreviousPhase(NCyclePhase** last)
{
    if (last == nullptr)
        return;
    // Read before *last is overwritten, or the phase would link to itself. A null *last makes this
    // the first phase, where backward walks end.
    mPreviousPhase = *last;
    *last = this;
}

void NCyclePhase::SetChuckPressure(double pressure)
{
    // NaN fails every comparison and would pass through std::clamp unchanged. Otherwise 250
    // becomes 200 and -5 becomes 0.
    if (std::isnan(pressure))
        pressure = 0.0;
    mChuckPressure = std::clamp(pressure, 0.0, kMaxChuckPressure);
}

NPhaseCalculationSystem* NCyclePhase::CreateCalculationSystem(const std::string& name)
{
    auto system = std::make_unique<NPhaseCalculationSystem>(name, mPhaseType, mProgressCallback);
    // Declared before the lock, so it is destroyed after it: the replaced system is freed with the
    // mutex already released.
    std::unique_ptr<NPhaseCalculationSystem> previous;
    std::lock_guard<std::mutex> lock(mCalculationSystemMutex);
    // Checked under the lock. If the stopping thread sets the flag before calling StopTaskSystem,
    // either the flag is seen here or that call waits for the mutex and stops the new system.
    if (IsTerminating())
        system->Stop();
    previous = std::move(mCalculationSystem);
    mCalculationSystem = std::move(system);
    return mCalculationSystem.get();
}

void NCyclePhase::WaitForExport() const
{
    std::lock_guard<std::mutex> lock(mCalculationSystemMutex);
    if (mCalculationSystem)
        mCalculationSystem->WaitForExport();
    // Checked as well as the system, since a new system may have been created after an earlier one
    // was released.
    if (mCalculationReleased.valid())
        mCalculationReleased.wait();
}

void NCyclePhase::ReleaseCalculationSystem()
{
    if (LaterPhasesReadSteps())
        return;
    // Shared so that the lambda can be copied, which capturing a unique_ptr would prevent.
    std::shared_ptr<NPhaseCalculationSystem> released;
    {
        std::lock_guard<std::mutex> lock(mCalculationSystemMutex);
        if (!mCalculationSystem)
            return;
        // Leaves mCalculationSystem null, so a later stop or second release does nothing.
        released = std::move(mCalculationSystem);
        // Queued behind its own files; the steps point into this phase's
        // parameters, so the phase waits for this before it goes.
        mCalculationReleased = NNormalPriorityWorker::Exports().Post([released]() mutable { released.reset(); });
    }
}

void NCyclePhase::StopTaskSystem()
{
    std::lock_guard<std::mutex> lock(mCalculationSystemMutex);
    if (mCalculationSystem)
        mCalculationSystem->Stop();
}

// ---------------------------------------------------------------- accessors

NToolPathPoint NCyclePhase::GetToolPathPoint(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= mToolPath.size())
        return NToolPathPoint();
    return mToolPath[static_cast<size_t>(index)];
}

NCyclePhase* NCyclePhase::GetPreviousPhase(int32_t type) const
{
    // Starts at the predecessor, so a phase never finds itself.
    for (NCyclePhase* phase = mPreviousPhase; phase != nullptr; phase = phase->mPreviousPhase)
        if (phase->mPhaseType == type)
            return phase;
    return nullptr;
}

NCyclePhase* NCyclePhase::GetFinishingPhase() const
{
    // 12 is searched for as well, though no phase carries it.
    for (int32_t type : {int32_t{PHASE_WET_POLISHING}, int32_t{PHASE_DRY_POLISHING}, int32_t{PHASE_FINISHING}, int32_t{12}})
        if (NCyclePhase* phase = GetPreviousPhase(type))
            return phase;
    return nullptr;
}

double NCyclePhase::GetTiltReduction() const
{
    return mTiltReduction * kRadiansToDegrees;
}

double NCyclePhase::GetTiltLimitation() const
{
    return mTiltLimitation * kRadiansToDegrees;
}

int NCyclePhase::GetExitPosition() const
{
    return mExitPosition == 4 ? 2 : mExitPosition;
}

void NCyclePhase::GetStartShape(NJob::NShape& shape) const
{
    shape = StartShape();
}

void NCyclePhase::GetFinalToolPath(std::vector<NPoint>& path) const
{
    path = mFinalToolPath;
}

double NCyclePhase::GetTiltAtAngle(double angle) const
{
    // Shelving phases pass the question back until a phase of another type answers, or the chain
    // ends with 0.
    if (mPhaseType == PHASE_SHELVING || mPhaseType == PHASE_SEGMENTED_SHELVING)
        return mPreviousPhase ? mPreviousPhase->GetTiltAtAngle(angle) : 0.0;
    double result = 0.0;
    const size_t n = mCalcToolPath.size();
    // Writing i + 1 < n instead of i < n - 1 matters for an empty path, where the unsigned n - 1
    // would wrap to a huge value.
    for (size_t i = 0; i + 1 < n; ++i) {
        const NPoint& p = mCalcToolPath[i];
        const NPoint& q = mCalcToolPath[(i + 1) % n];
        double tilt = 0.0;
        // Where several segments hold the angle the largest tilt wins; as the result starts at 0,
        // negative tilts are answered as 0.
        if (InterpolateEx(angle, tilt, p.GetAngle(), q.GetAngle(), p.GetTilt(), q.GetTilt()) && tilt > result)
            result = tilt;
    }
    return result;
}

// ---------------------------------------------------------------- outlines

void NCyclePhase::FindFinalShape()
{
    if (mShape == nullptr)
        return;
    // Has to come before the assignment, so that phases reading the old outline receive copies of
    // it first.
    PrepareShapesForWrite();
    // Worked on in place: an outline copy allocates every point anew.
    mFinalShape = *mShape;
    // With no offset the target is taken over exactly, without the repair step.
    if (mOffset == 0.0)
        return;
    try {
        mFinalShape.AdjustAlongNormal(mOffset, false, true);
        mFinalShape.FixBadShapePoints();
    } catch (...) {
        // No half-moved outline is left behind.
        mFinalShape.ClearPoints();
        throw;
    }
}

void NCyclePhase::FindStartShape()
{
    if (mPreviousPhase == nullptr)
        return;
    PrepareShapesForWrite();
    // GetFinalShape appends points in its tool-path branches, so old points would otherwise remain
    // in front of the new ones.
    mStartShape.ClearPoints();
    mPreviousPhase->GetFinalShape(mStartShape);
    mStartShape.FixBadShapePoints();
}

void NCyclePhase::GetFinalShape(NJob::NShape& shape)
{
    if (mFinalToolPath.empty() || mBladeRadius == 0.0) {
        shape = FinalShape();
        return;
    }
    if (!mFinalCutShape.empty()) {
        for (const NPoint& point : mFinalCutShape)
            shape.AddPoint(point.GetX(), point.GetY(), 0.0);
        return;
    }
    std::vector<NPoint> cut;
    // The negative distance moves a counter-clockwise path inward: a circular path of radius 30
    // with a blade radius of 10 leaves an outline of radius 20. The call also replaces mCorners,
    // so asking for the outline can change this phase.
    AdjustPathAlongNormal(mFinalToolPath, cut, -mBladeRadius, mPhaseType == PHASE_SEGMENTED_SHELVING);
    for (const NPoint& point : cut)
        shape.AddPoint(point.GetX(), point.GetY(), 0.0);
}

void NCyclePhase::UsePreviousShapeAndToolPaths()
{
    if (mPreviousPhase == nullptr)
        return;
    // Phases that cut nothing follow each other (probing, pausing, drilling):
    // each reads the outlines of the phase that made them instead of copying
    // them along the chain.
    NCyclePhase* source = mPreviousPhase->mShapeSource ? mPreviousPhase->mShapeSource : mPreviousPhase;
    // Skipping an unchanged source keeps this phase from being listed twice among its readers.
    // Because the holder is resolved first, links never chain: if B passes on A's outlines and C
    // follows B, C reads A directly.
    if (source != this && source != mShapeSource) {
        // Phases reading this one get copies before it becomes a reader itself, which keeps the
        // rule that a phase with a source has no readers.
        HandOverShapesToReaders();
        StopReadingShapeSource();
        mShapeSource = source;
        source->mShapeReaders.push_back(this);
    }
    // Unlike the outlines, these are copied now, so later changes in the previous phase do not
    // reach this one.
    mStartToolPath = mPreviousPhase->mStartToolPath;
    mFinalToolPath = mPreviousPhase->mFinalToolPath;
    mBladeRadius = mPreviousPhase->mBladeRadius;
    mFinalAngle = mPreviousPhase->GetFinalAngle();
    mFinalCPosition = mPreviousPhase->mFinalCPosition;
}

void NCyclePhase::PrepareShapesForWrite()
{
    // The local pointer is needed because StopReadingShapeSource clears mShapeSource before the
    // copies are made.
    if (NCyclePhase* source = mShapeSource) {
        StopReadingShapeSource();
        mStartShape = source->mStartShape;
        mFinalShape = source->mFinalShape;
    }
    HandOverShapesToReaders();
}

void NCyclePhase::HandOverShapesToReaders()
{
    for (NCyclePhase* reader : mShapeReaders) {
        reader->mStartShape = mStartShape;
        reader->mFinalShape = mFinalShape;
        // Cleared directly: calling StopReadingShapeSource on the reader would erase from the list
        // this loop is walking.
        reader->mShapeSource = nullptr;
    }
    mShapeReaders.clear();
}

void NCyclePhase::StopReadingShapeSource()
{
    if (mShapeSource == nullptr)
        return;
    auto& readers = mShapeSource->mShapeReaders;
    readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
    mShapeSource = nullptr;
}
