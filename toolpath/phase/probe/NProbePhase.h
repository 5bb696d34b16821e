#pragma once
// Edge probing: the probe runs once around the lens along the outline to be
// cut (moved in along its normals by a small offset) and measures the front
// and back surfaces near the future edge in 32 sectors of 11.25 degrees; the
// readings become the lens profile's probe data, on which every later edge
// query rests. The planner adds two of these phases one after the other: the
// first, and a reprobe 2 mm further in that runs only when the first reports
// that it must be repeated (status 12); a reprobe that fails too reports 13.
//
// Probe readings that show no usable lens (missing, too thin, too small) and
// sector surfaces that fail their validity check both end in such a status:
// the lens profile keeps its earlier data and the cycle is told.
//
// Hand-over: the planner thread waits in WaitForTask on "ProbePhaseSemaphore"
// until NToolPath::SetProbeData calls TaskComplete on the cycle thread, or
// the planner's stop calls ImprovedTaskComplete.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSemaphore.h"
#include "toolpath/phase/probe/NProbePhaseBase.h"

#include <atomic>
#include <memory>
#include <vector>

namespace NEdgeProfile {
class NLensCurveProbedBySector;
}

class NProbePhase_Language : public NUtils::NWLanguageDefinition {
public:
    NProbePhase_Language() : NWLanguageDefinition("NToolPathLANG", "NProbePhase") { LoadText(); }
    void DefineText() override;
};

class NProbePhase : public NProbePhaseBase, public NUtils::NWLanguage {
public:
    // Sector step of the probe path (rad) and the sectors of one full turn
    // plus the closing one.
    static constexpr double kSectorStep = 3.14159265358979323846 / 16.0;
    static constexpr int kMeasuredSectors = 33;
    // Outlines with more points are resampled to kReducedPoints first.
    static constexpr int kMaxShapePoints = 600;
    static constexpr int kReducedPoints = 400;
    // The most sectors a pass may lead in with before it measures.
    static constexpr int kMaxAvoidLensFlexPoints = 3;

    // Where a pass round that outline starts: the point nearest in angle to
    // that many lead-in sectors (held to 0 to kMaxAvoidLensFlexPoints) before
    // the outline's largest radius; its index when asked.
    static NJob::NShapePoint StartOfPass(const NJob::NShape& shape, int avoidLensFlexPoints, int* index = nullptr);

    // Owns the parameter block; the shape and the tool stay the caller's. The
    // point list and the last flag are not used. reprobe: the second phase,
    // 2 mm further in, which writes no files. Raises "ERR_NO_FINISHING_TOOL"
    // without a tool (the block is freed then).
    NProbePhase(NSpiralParameters* parameters, NJob::NShape* shape, std::vector<NPoint>* points, NTool* tool,
                bool reprobe, bool unused);
    ~NProbePhase() override;

    std::string GetDescription() const override { return "Probing"; }
    std::string GetName() const override { return "Probing"; }
    double UpdateOffset(double offset) override { return offset; }
    // The reprobe runs only when the first probing reported a status.
    bool NeedToExecute() const override;
    int32_t GetPhaseStatus() const override;
    void Calculate() override;
    void WaitForTask() override;
    void TaskComplete(NToolPath* toolPath) override;
    void ImprovedTaskComplete(NToolPath* toolPath) override;
    NUtils::NSemaphore* GetCycleStateSema() override { return &mProbePhaseSema; }

    int GetPhaseTool() const { return -2; }
    bool IsTooThickToMill() const { return false; }
    void SetProbeHysteresis(double hysteresis) { mProbeHysteresis = hysteresis; }
    // The outline the probe follows: the shape moved along its normals.
    NJob::NShape GetShapeToProbe();
    // The sector surfaces failed their check after a hand-over without flags.
    bool HasInvalidProbeData() const { return mInvalidProbeData; }

    NUtils::NSemaphore mProbePhaseSema{"ProbePhaseSemaphore", 0, 1};
    std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> mFrontSectorCurve;
    std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> mBackSectorCurve;
    bool mMissingLens = false;
    bool mLensTooThin = false;
    bool mLensTooSmall = false;
    double mProbeTipRadius = 0.5;
    bool mReprobe;
    NTool* mProbeTool;
    double mProbeHysteresis = 0.0;
    NLogSource mProbeLogSource{"ProbePhase"};
    // Written by the cycle thread's stop, read by the planner thread.
    std::atomic<bool> mStopped{false};
    int mAvoidLensFlexPoints = 0;

private:
    void WriteProbeFiles(NJob::NShape& shape) const;

    bool mInvalidProbeData = false;
    std::unique_ptr<NSpiralParameters> mOwnedParameters;
};
