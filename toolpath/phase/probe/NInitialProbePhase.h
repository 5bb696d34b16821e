#pragma once
// The initial probing of an uncut lens: before any cut the probe touches the
// lens front and back at a safe small radius (and, when asked, steps out to
// the blank's edge), so that the front and back curves and the centre
// thickness are known. Trusted generator data (curves and thickness sent with
// the job) replace the probing; a lens that needs its decentration probed
// gets three probe paths 120 degrees apart.
//
// Hand-over: after Calculate the planner thread waits in WaitForTask on
// "InitialProbePhaseSema" until the cycle's probe state hands the readings to
// the planner (NToolPath::SetInitProbeData calls TaskComplete on the cycle
// thread) or the planner stops (ImprovedTaskComplete). The cycle thread
// writes the hand-over fields before it releases, the planner thread reads
// them after it acquired; a release before the wait is counted, not lost.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSemaphore.h"
#include "toolpath/phase/probe/NProbePhaseBase.h"

#include <atomic>
#include <memory>
#include <vector>

namespace NEdgeProfile {
class NLensCurveProbed;
}

class NInitialProbePhase_Language : public NUtils::NWLanguageDefinition {
public:
    NInitialProbePhase_Language() : NWLanguageDefinition("NToolPathLANG", "NInitialProbePhase") { LoadText(); }
    void DefineText() override;
};

class NInitialProbePhase : public NProbePhaseBase, public NUtils::NWLanguage {
public:
    // Owns the parameter block. The shape (the lens's final outline) and the
    // tool stay the caller's. The flag is not used. Raises
    // "ERR_NO_ROUGHING_TOOL" without a tool (the block is freed then).
    NInitialProbePhase(NSpiralParameters* parameters, NJob::NShape* shape, NTool* tool, bool unused);
    ~NInitialProbePhase() override;

    std::string GetDescription() const override { return "Initial probing"; }
    std::string GetName() const override { return "InitialProbing"; }
    double UpdateOffset(double offset) override { return offset; }
    bool NeedToExecute() const override;
    int32_t GetPhaseStatus() const override;
    void Calculate() override;
    void WaitForTask() override;
    void TaskComplete(NToolPath* toolPath) override;
    void ImprovedTaskComplete(NToolPath* toolPath) override;
    NUtils::NSemaphore* GetCycleStateSema() override { return &mInitialProbePhaseSema; }

    int GetPhaseTool() const { return -2; }
    double GetEdgeX() const { return 0.0; }
    double GetEdgeY() const { return 0.0; }
    int GetProbeStatus() const { return 0; }

    bool IsGeneratorDataAvailable();
    void UseGeneratorData();
    void CreateProbePoints();
    void CreateProbePointsForDecentration();
    // A copy of the first point of a decentration path; raises the plain
    // "ERR_INVALID_INDEX" outside the paths.
    NToolPathPoint GetDecentrationStartPoint(unsigned index) const;
    void CalcToolPathVelocityDecentration();
    void CreateMotionProfileDecentration();
    // The C point (degrees) of point j of decentration path i, unwrapped
    // against the point before (or this phase's final C position).
    void CalcPvtCAxis(NMultiAxisPvtProfile* profile, unsigned path, unsigned point, int time);
    using NCyclePhase::CalcPvtCAxis;
    // Decentration path of that index; raises "ERR_INVALID_INDEX" outside.
    std::vector<NToolPathPoint>* GetToolPath(unsigned index);
    using NCyclePhase::GetToolPath;
    void SetProbeHysteresis(double hysteresis) { mProbeHysteresis = hysteresis; }
    void ShiftFinalShapeOrigin(double dx, double dy)
    {
        PrepareShapesForWrite();
        mFinalShape.MoveOrigin(dx, dy);
    }
    void SetDecentration(bool decentration) { mDecentration = decentration; }

    // Results in use after the hand-over (or from the generator data).
    double GetFrontBaseCurve() const { return mFrontBaseCurve; }
    double GetCenterThickness() const { return mCenterThickness; }
    const std::vector<std::vector<NToolPathPoint>>& GetDecentrationPaths() const { return mDecentrationPaths; }

    NUtils::NSemaphore mInitialProbePhaseSema{"InitialProbePhaseSema", 0, 1};
    std::shared_ptr<NEdgeProfile::NLensCurveProbed> mFrontCurve;
    std::shared_ptr<NEdgeProfile::NLensCurveProbed> mBackCurve;
    bool mMissingLens = false;
    bool mLensTooThin = false;
    bool mLensTooSmall = false;
    NLogSource mInitialProbeLogSource{"InitialProbePhase"};
    double mProbeHysteresis = 0.0;
    double mFrontBaseCurve = 0.0;
    double mCenterThickness = 0.0;
    NTool* mProbeTool = nullptr;
    std::vector<std::vector<NToolPathPoint>> mDecentrationPaths;
    // Written by the cycle thread's stop, read by the planner thread.
    std::atomic<bool> mStopped{false};

private:
    // The probe radius on the ray at that angle, the bevel tool's height off.
    double ProbeRadius(double angle, double minimum) const;
    // The point the path starts from, when there is one.
    void AddStartPoint(double probeRadius, double angle, bool withHysteresisRule);
    // Probes every 2.5 mm outward from the probe radius and at 45 mm.
    void AddBlankEdgeRow(double probeRadius, double smallRadius, double angle, double speed);
    // The outline copy turned by pi, its largest-radius point (radius and angle).
    NJob::NShape TurnedShape(double& radius, double& angle) const;
    void WriteProbeFile() const;

    std::unique_ptr<NSpiralParameters> mOwnedParameters;
};
