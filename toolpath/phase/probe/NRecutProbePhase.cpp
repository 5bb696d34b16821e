/*
 * Builds a two-stop probe path on one ray, dumps it to a CSV file, and turns the cycle's answer
 * into either a quiet return or an exception. The planner thread calculates, then blocks in
 * WaitForTask on a semaphore that TaskComplete or ImprovedTaskComplete releases. mMissingLens and
 * mStopped carry the outcome across, so both are written before the release and read after the
 * acquire.
 */
#include "toolpath/phase/probe/NRecutProbePhase.h"

#include "edgeprofile/NLensCurveProbed.h"
#include "nutils/file/NFileWriter.h"
#include "nutils/file/NFolder.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cstdio>

namespace {
using NPathMath::kPi;
} // namespace

// The keys must match those passed to GetStringID in the constructor and in WaitForTask.
void NRecutProbePhase_Language::DefineText()
{
    SetText("ERR_PROBE_LENS_RECUT", "Recut Safety Checked Probed the Lens Unable to Process in Recut Mode");
    SetText("ERR_NO_ROUGHING_TOOL", "There is no roughing tool assigned for this job.");
}

NRecutProbePhase::NRecutProbePhase(NSpiralParameters* parameters, NJob::NShape* shape, NTool* tool)
    : NProbePhaseBase(parameters, 0),
      NWLanguage(NRecutProbePhase_Language().GetClassID()),
      mProbeTool(tool),
      mOwnedParameters(parameters)
{
    // mOwnedParameters is already constructed here, so this throw still frees the block.
    if (tool == nullptr)
        throw NUtils::NWException(GetStringID("ERR_NO_ROUGHING_TOOL"));
    mShape = shape;
    // Without cycle parameters the trigger axis stays 0, the radial approach along X.
    if (mCycleParams != nullptr) {
        mFeedRate = mCycleParams->GetProbeSpeed();
        mTriggerAxis = mCycleParams->GetInitialProbeTriggerAxis();
    }
}

NRecutProbePhase::~NRecutProbePhase() = default;

// mMissingLens starts false, so until a cycle has reported a missing lens this gives the
// lens-found status.
int32_t NRecutProbePhase::GetPhaseStatus() const
{
    if (mMissingLens) {
        NLog::Log(&mRecutProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Recut Check Passed");
        return STATUS_NONE;
    }
    NLog::Log(&mRecutProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Lens Probed during Recut Check");
    return STATUS_LENS_FOUND_DURING_RECUT;
}

void NRecutProbePhase::Calculate()
{
    UsePreviousShapeAndToolPaths();
    // Cleared after the previous paths are taken over, so that the probe moves start on an empty
    // path.
    mToolPath.clear();
    CreateProbePoints();
    WriteProbeFile();
}

void NRecutProbePhase::CreateProbePoints()
{
    NJob::NShape turned("", nullptr);
    if (mShape != nullptr)
        turned = *mShape;
    // The half turn is made on a copy, which leaves the caller's shape as it was; the angle taken
    // below is therefore that of the turned outline.
    turned.RotatePoints(NAngle(kPi, NAngle::RADIANS), 0.0, 0.0);
    double radius = 0.0;
    double theta = 0.0;
    if (turned.GetNumPoints() > 0) {
        const NJob::NShapePoint largest = turned[turned.GetPointIndexWithLargestRadius()];
        radius = largest.R.GetValue();
        theta = largest.A.GetRadians();
    }
    double probe = radius + kOutsideOutline;
    // For a bevelled lens the first stop moves by the difference of the tool's two radii: an
    // outline of 30 mm gives 32, and radii of 20 and 18 bring that to 30. Another kind of tool
    // leaves it unchanged.
    if (mBevelLens)
        if (const auto* bevel = dynamic_cast<const NBevelTool*>(mProbeTool))
            probe -= bevel->GetRimlessRadius() - bevel->GetRadius();

    if (mTriggerAxis != kTriggerAxisZ) {
        // The radial approach needs a start on the ray: for a stop at 32 mm the path begins at 31
        // mm and moves outwards.
        mToolPath.push_back(MakePoint(probe - 1.0, theta, 0.0, 0.0, false));
    } else if (mProbeHysteresis > 0.0) {
        NToolPathPoint start = MakePoint(probe, theta, 0.0, 0.0, false);
        if (start.CalcVT(GetLastToolPathPoint(), mFeedRate, false))
            mToolPath.push_back(start);
    }
    // Metres per minute to mm/s, as the move builders expect: 6 becomes 100.
    const double speed = 1000.0 * mFeedRate / 60.0;
    AddMoveToAndProbePoint(probe, theta, speed);
    AddMoveToAndProbePoint(kSecondProbeRadius, theta, speed);

    CalcToolPathVelocity();
    if (!mToolPath.empty())
        CreateMotionProfile();
    NLog::Log(&mRecutProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Created tool path for recut probing safety check");
}

void NRecutProbePhase::WriteProbeFile() const
{
    NFolder folder("temp//RecutProbing");
    NFileWriter writer("temp//RecutProbing//ProbeToolPath.csv", NFileWriter::MODE_TEXT);
    writer.Open();
    writer.Write(std::string("X,Y,Z,C\n"));
    char line[160];
    for (const NToolPathPoint& p : mToolPath) {
        std::snprintf(line, sizeof(line), "%f,%f,%f,%f\n", p.GetX(), p.GetY(), p.GetZ(), p.GetC());
        writer.Write(std::string(line));
    }
    writer.Close();
}

void NRecutProbePhase::WaitForTask()
{
    NLog::Log(&mRecutProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Waiting for probe cycle to complete.");
    if (!NeedToExecute())
        return;
    NLog::Log(&mRecutProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Waiting for probe semaphore to be released");
    mRecutProbePhaseSema.Acquire();
    // Tested before the result, since a stop also releases the semaphore and must not be reported
    // as a lens found.
    if (mStopped)
        return;
    if (mMissingLens) {
        NLog::Log(&mRecutProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Done Waiting for probe cycle to complete.");
        return;
    }
    throw NUtils::NWException(GetStringID("ERR_PROBE_LENS_RECUT"));
}

void NRecutProbePhase::TaskComplete(NToolPath* toolPath)
{
    if (!NeedToExecute())
        return;
    NLog::Log(&mRecutProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Received probe cycle completed message.");
    if (toolPath != nullptr) {
        std::shared_ptr<NEdgeProfile::NLensCurveProbed> front;
        std::shared_ptr<NEdgeProfile::NLensCurveProbed> back;
        // Only the missing-lens flag is kept; the two curves are dropped on return. With a null
        // path the flag keeps its value, and if that is false the waiting planner raises the
        // error.
        toolPath->GetInitProbeData(front, back, &mMissingLens, nullptr, nullptr, nullptr);
    }
    mRecutProbePhaseSema.Release();
}

void NRecutProbePhase::ImprovedTaskComplete(NToolPath*)
{
    NLog::Log(&mRecutProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2,
              "Release recut probe semaphore because of stop/error.");
    // Set before the release, so that the woken planner sees the stop.
    mStopped = true;
    mRecutProbePhaseSema.Release();
}
