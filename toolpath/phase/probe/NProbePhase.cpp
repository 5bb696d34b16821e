/*
 * Plans one probing pass round the lens outline and takes over its readings. Calculate shrinks the
 * outline, lays measured points at equal angles with unmeasured outline points between them, makes
 * C rise steadily and then has velocities and the motion profile computed. Afterwards two threads
 * meet at mProbePhaseSema: TaskComplete fills in curves and flags and releases, WaitForTask
 * acquires and passes good curves to the lens profile. NeedToExecute and GetPhaseStatus read the
 * same flags, so their answers are final only after that hand-over.
 */
#include "toolpath/phase/probe/NProbePhase.h"

#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NLensProfile.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "job/outline/NSplineFinder.h"
#include "nutils/file/NFileWriter.h"
#include "nutils/file/NFolder.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace {
using NPathMath::kPi;
using NPathMath::kTwoPi;
// How far the reprobe runs inside the first probing's outline (mm).
constexpr double kReprobeOffset = -2.0;
// The probe keeps at least this far inside the outline when roughing leaves
// less stock (mm).
constexpr double kMinProbeInset = 0.5;
// "TimeBtwPoints" (ms): its range and its default.
constexpr int kMinTimeBetweenPoints = 8;
constexpr int kMaxTimeBetweenPoints = 100;
constexpr int kDefaultTimeBetweenPoints = 20;
} // namespace

void NProbePhase_Language::DefineText()
{
    SetText("ERR_NO_FINISHING_TOOL", "There is no finishing tool assigned for this job.");
}

// mOwnedParameters takes the block in the initialiser list, before the body can throw: with no
// tool, unwinding destroys that member and frees the block, so the caller must not delete it as
// well. Without cycle parameters the inherited feed rate and a lead-in of 0 stay in force.
NProbePhase::NProbePhase(NSpiralParameters* parameters, NJob::NShape* shape, std::vector<NPoint>*, NTool* tool,
                         bool reprobe, bool)
    : NProbePhaseBase(parameters, 0),
      NWLanguage(NProbePhase_Language().GetClassID()),
      mReprobe(reprobe),
      mProbeTool(tool),
      mOwnedParameters(parameters)
{
    // The probed outline is the finishing tool's: without it there is no edge to probe.
    if (tool == nullptr)
        throw NUtils::NWException(GetStringID("ERR_NO_FINISHING_TOOL"));
    mShape = shape;
    if (mCycleParams != nullptr) {
        mFeedRate = mCycleParams->GetProbeSpeed();
        mAvoidLensFlexPoints = std::clamp(mCycleParams->GetAvoidLensFlexNumPts(), 0, kMaxAvoidLensFlexPoints);
    }
}

NProbePhase::~NProbePhase()
{
    mFrontSectorCurve.reset();
    mBackSectorCurve.reset();
}

// Steps back from the largest radius by the lead-in, so that the first measured sector falls at
// about that radius. With the largest radius at 100 degrees and a lead-in of 3, the point nearest
// 100 - 33.75 = 66.25 degrees is returned.
NJob::NShapePoint NProbePhase::StartOfPass(const NJob::NShape& shape, int avoidLensFlexPoints, int* index)
{
    const int lead = std::clamp(avoidLensFlexPoints, 0, kMaxAvoidLensFlexPoints);
    const NJob::NShapePoint largest = shape.GetPointWithLargestRadius();
    return shape.GetPointAtAngle(NAngle(largest.A.GetRadians() - lead * kSectorStep, NAngle::RADIANS), index);
}

// Works on a copy, so the caller's outline keeps its size; with no shape the copy is an empty
// outline. A negative offset moves the path inward.
NJob::NShape NProbePhase::GetShapeToProbe()
{
    NJob::NShape shape("", nullptr);
    if (mShape != nullptr)
        shape = *mShape;
    double offset = mReprobe ? kReprobeOffset : 0.0;
    const double roughDifferential = mParameters != nullptr ? mParameters->GetRoughDifferential() : 0.0;
    // Tops the inset up to 0.5 mm. A differential of 0.2 adds -0.3, so the first pass runs at -0.3
    // and the reprobe at -2.3; a differential of -0.2 adds -0.7. From 0.5 upward nothing is added.
    if (std::fabs(roughDifferential) < kMinProbeInset)
        offset -= kMinProbeInset - roughDifferential;
    std::cout << "probeOffset = " << offset << std::endl;
    if (mBevelLens)
        if (const auto* bevel = dynamic_cast<const NBevelTool*>(mProbeTool))
            offset -= bevel->GetRimlessRadius() - bevel->GetRadius();
    shape.AdjustAlongNormal(offset, false, true);
    return shape;
}

void NProbePhase::Calculate()
{
    UsePreviousShapeAndToolPaths();
    mToolPath.clear();
    NJob::NShape shape = GetShapeToProbe();
    // 600 points still pass unchanged, 601 are resampled to 400. This must come before any index
    // is taken, because the sector search below works with indexes into the final outline.
    if (shape.GetNumPoints() > kMaxShapePoints) {
        std::cout << "Reduce probe shape num points from " << shape.GetNumPoints() << " to " << kReducedPoints << " "
                  << std::endl;
        shape = NShapeSpline(shape).GetSplinedNShape(kReducedPoints);
    }
    // A long, narrow lens flexes under the probe: half speed.
    const double a = shape.GetA();
    const double b = shape.GetB();
    // A 60 x 28 lens (ratio 2.14) is slowed, a 60 x 30 one (exactly 2) is not. The test on b keeps
    // a flat outline out of the division.
    if (b > 0.0 && a / b > 2.0)
        mFeedRate /= 2.0;

    const int lead = mAvoidLensFlexPoints;
    int index = 0;
    const NJob::NShapePoint first = StartOfPass(shape, lead, &index);
    // Sectors are counted from the angle of the point actually found, not from the angle asked
    // for, so the steps stay equal from the real start.
    const double reference = first.A.GetRadians();
    NToolPathPoint start;
    start.SetP(first.R.GetValue(), 0.0, 0.0, 0.0, 0.0, first.A.GetRadians(), 0.0, 0.0);
    start.SetTime(0.0);
    // Without a lead-in the start is itself the first of the 33 measured points; with one, it only
    // brings the probe up to the lens.
    start.SetMeasurePoint(lead == 0);
    mToolPath.push_back(start);
    int last = index;

    const double circumference = shape.GetC();
    // Metres per minute become millimetres per second: a feed of 6 gives 100.
    const double speed = 1000.0 * mFeedRate / 60.0;
    const double turnTime = circumference / speed;
    int minTime = kDefaultTimeBetweenPoints;
    if (mParameters != nullptr && mParameters->GetLensProfile() != nullptr &&
        mParameters->GetLensProfile()->GetOptions() != nullptr)
        minTime = std::clamp(mParameters->GetLensProfile()->GetOptions()->Rimless.TimeBtwPoints.GetValue(),
                             kMinTimeBetweenPoints, kMaxTimeBetweenPoints);
    // The circumference cancels out, leaving speed divided by points per second. At 100 mm/s and
    // 20 ms that is 100 / 50 = 2 mm. The integer division rounds the rate down: 30 ms gives 33
    // points per second.
    const double shapePoints = static_cast<double>(1000 / minTime) * turnTime;
    const double idealDistance = circumference / shapePoints;
    std::cout << "Ideal Dist for Probe based upon feed is " << idealDistance << std::endl;
    std::cout << "Shape C: " << circumference << std::endl;
    std::cout << "FeedMMSec : " << speed << std::endl;
    std::cout << "ShapeTime : " << turnTime << std::endl;
    std::cout << "MinTime : " << minTime << std::endl;
    std::cout << "ShapePts " << shapePoints << std::endl;

    const int count = shape.GetNumPoints();
    // Runs one sector past the last measured point. With a lead-in of 3, steps 3 to 35 are
    // measured, which is 33 readings, and step 36 only adds outline points, so the probe is still
    // moving along the edge when it takes the closing reading.
    for (int i = 1; i <= lead + kMeasuredSectors; ++i) {
        double angle = std::fmod(reference + i * kSectorStep, kTwoPi);
        if (angle < 0.0)
            angle += kTwoPi;
        int sector = 0;
        shape.GetPointAtAngle(NAngle(angle, NAngle::RADIANS), &sector);
        // When the sector's index has wrapped past the end of the outline, whole point counts are
        // added so that the walk runs forward. With 400 points, last 395 and sector 7, k becomes
        // 407 and l goes from 396 to 406.
        int k = sector;
        if (k < last)
            k += ((last - k + count - 1) / count) * count;
        // Between two sectors the path follows the outline, points at least
        // the ideal distance apart.
        for (int l = last + 1; l < k; ++l) {
            const NJob::NShapePoint candidate = shape.GetPoint(static_cast<double>(l));
            if (candidate.GetDistance(shape.GetPoint(static_cast<double>(last))) >= idealDistance) {
                last = l;
                AddSingleMoveToPoint(candidate, speed, false);
            }
        }
        // Back to the plain index: inside the walk last may have grown past the point count, and
        // the next sector is compared with it.
        last = sector;
        if (i != lead + kMeasuredSectors) {
            // The lead-in steps before the largest radius go unmeasured: steps 1 and 2 for a
            // lead-in of 3, none for 0 or 1.
            const bool measure = !(lead != 0 && i <= lead - 1);
            AddSingleMoveToPoint(shape.GetPoint(static_cast<double>(sector)), speed, measure);
        }
    }
    // The table turns one way only.
    for (size_t j = 1; j < mToolPath.size(); ++j) {
        // Goes front to back and compares with the value already corrected, so one added turn
        // carries on to the points after it. A step from 350 to 1 degree becomes 350 to 361.
        const double before = mToolPath[j - 1].GetC();
        const double c = mToolPath[j].GetC();
        if (std::isfinite(before) && std::isfinite(c) && before > c)
            mToolPath[j].SetC(c + std::ceil((before - c) / kTwoPi) * kTwoPi);
    }

    CalcToolPathVelocity();
    if (!mToolPath.empty())
        CreateMotionProfile();
    if (!mReprobe)
        WriteProbeFiles(shape);
    NLog::Log(&mProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Created tool path for probing (%d points).",
              static_cast<int>(mToolPath.size()));
}

void NProbePhase::WriteProbeFiles(NJob::NShape& shape) const
{
    // The folder first: it also makes temp/ for the outline file.
    NFolder folder("temp//Probing");
    try {
        shape.Export("temp\\ShapeToProbe.csv");
    } catch (const NUtils::NWException&) {
        // A diagnostic file that cannot be written does not stop the probing.
    }
    NFileWriter writer("temp//Probing//ProbeToolPath.csv", NFileWriter::MODE_TEXT);
    writer.Open();
    writer.Write(std::string("X,Y,Z,C,Time,RecordedPoint\n"));
    char line[200];
    // One row per path point; the last column reads "true" for a measured point and stays empty
    // otherwise. snprintf cuts a row that would overrun the buffer.
    for (const NToolPathPoint& p : mToolPath) {
        std::snprintf(line, sizeof(line), "%f,%f,%f,%f,%f,%s\n", p.GetX(), p.GetY(), p.GetZ(), p.GetC(), p.GetTime(),
                      p.GetMeasurePoint() ? "true" : "");
        writer.Write(std::string(line));
    }
    writer.Close();
}

// Behind another probing phase the answer follows that phase's status, which can change until its
// readings are handed over. Asking earlier gives false, because its flags are still clear.
bool NProbePhase::NeedToExecute() const
{
    if (mPreviousPhase != nullptr && mPreviousPhase->GetRawPhaseType() == PHASE_PROBING)
        return mPreviousPhase->GetPhaseStatus() != STATUS_NONE;
    return mNeedToExecute;
}

int32_t NProbePhase::GetPhaseStatus() const
{
    if (!NeedToExecute())
        return STATUS_NONE;
    if (!(mMissingLens || mLensTooThin || mLensTooSmall || mInvalidProbeData))
        return STATUS_NONE;
    // Only a phase that follows something other than probing may ask for the repeat. A phase
    // behind another probing, or one with no previous phase at all, reports the failure as final.
    if (mPreviousPhase != nullptr && mPreviousPhase->GetPhaseType() != PHASE_PROBING) {
        NLog::Log(&mProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Need to reprobe 2mm smaller.");
        return STATUS_REPROBE_SMALLER;
    }
    NLog::Log(&mProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Reprobe failure.");
    return STATUS_REPROBE_FAILED;
}

// Skips the semaphore under the same condition as TaskComplete, so that a phase which does not run
// neither waits for a release nor leaves one behind. The flags and curves may be read only after
// the acquire.
void NProbePhase::WaitForTask()
{
    if (!NeedToExecute())
        return;
    NLog::Log(&mProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Waiting for probe cycle to complete.");
    mProbePhaseSema.Acquire();
    // A stop releases the same semaphore without delivering readings, so it has to be told apart
    // before the flags are looked at.
    if (mStopped) {
        NLog::Log(&mProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Done waiting for probe because of error.");
        return;
    }
    if (mMissingLens || mLensTooThin || mLensTooSmall)
        return;
    NLog::Log(&mProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2,
              "Creating lens from probe data using probe tips radius = %fmm", mProbeTipRadius);
    if (mInvalidProbeData) {
        NLog::Log(&mProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Probe data failed its check.");
        return;
    }
    // Reached only with both sector curves present and valid; each earlier return leaves the
    // profile's data as it was.
    if (mParameters != nullptr && mParameters->GetLensProfile() != nullptr)
        mParameters->GetLensProfile()->SetProbeData(mFrontSectorCurve, mBackSectorCurve);
}

// Everything the waiting thread reads has to be written before the release at the end; a field set
// after it could be missed or read half-way.
void NProbePhase::TaskComplete(NToolPath* toolPath)
{
    if (!NeedToExecute())
        return;
    NLog::Log(&mProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Received probe cycle completed message.");
    std::cout << "GetProbeData (move NCycle Probe Data into NLensProfiles)" << std::endl;
    if (toolPath != nullptr)
        toolPath->GetProbeData(mFrontSectorCurve, mBackSectorCurve, &mMissingLens, &mLensTooThin, &mLensTooSmall,
                               &mProbeTipRadius);
    // Settled here, before the release, so that the status the cycle reads
    // right after the hand-over is already the final one.
    if (mParameters != nullptr && mParameters->IsSimulation()) {
        mMissingLens = false;
        mLensTooThin = false;
        mLensTooSmall = false;
    }
    // Evaluated after simulation has cleared the flags, so a simulated pass still needs two valid
    // curves. When a lens flag is set this stays false, and the flag alone explains the status.
    mInvalidProbeData = !(mMissingLens || mLensTooThin || mLensTooSmall) &&
                        !(mFrontSectorCurve && mFrontSectorCurve->IsValid() && mBackSectorCurve &&
                          mBackSectorCurve->IsValid());
    mProbePhaseSema.Release();
}

// mStopped is set before the release; the other way round, the woken planner thread could miss the
// stop and go on as if readings had arrived.
void NProbePhase::ImprovedTaskComplete(NToolPath*)
{
    NLog::Log(&mProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Release probe semaphore because of stop/error.");
    mStopped = true;
    mProbePhaseSema.Release();
}
