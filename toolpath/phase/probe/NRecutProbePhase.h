#pragma once
// The safety check before a lens that was edged once is cut again: the probe
// is sent 2 mm outside the largest radius of the new outline and then out to
// 45 mm on the same ray. The check passes when the probe finds no lens there;
// lens material there means the lens reaches well beyond the new outline, and
// the planner stops with "ERR_PROBE_LENS_RECUT".
//
// Hand-over as for the initial probing (NToolPath::SetInitProbeData calls
// TaskComplete), on "RecutProbePhaseSemaphore".

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSemaphore.h"
#include "toolpath/phase/probe/NProbePhaseBase.h"

#include <atomic>
#include <memory>

class NRecutProbePhase_Language : public NUtils::NWLanguageDefinition {
public:
    NRecutProbePhase_Language() : NWLanguageDefinition("NToolPathLANG", "NRecutProbePhase") { LoadText(); }
    void DefineText() override;
};

class NRecutProbePhase : public NProbePhaseBase, public NUtils::NWLanguage {
public:
    // Probe positions: this far outside the outline, then at the blank's edge (mm).
    static constexpr double kOutsideOutline = 2.0;
    static constexpr double kSecondProbeRadius = 45.0;

    // Owns the parameter block; the shape and the tool stay the caller's.
    // Raises "ERR_NO_ROUGHING_TOOL" without a tool (the block is freed then).
    NRecutProbePhase(NSpiralParameters* parameters, NJob::NShape* shape, NTool* tool);
    ~NRecutProbePhase() override;

    std::string GetDescription() const override { return "Recut Probing"; }
    std::string GetName() const override { return "RecutProbing"; }
    double UpdateOffset(double offset) override { return offset; }
    bool NeedToExecute() const override { return true; }
    int32_t GetPhaseStatus() const override;
    void Calculate() override;
    void WaitForTask() override;
    void TaskComplete(NToolPath* toolPath) override;
    void ImprovedTaskComplete(NToolPath* toolPath) override;
    NUtils::NSemaphore* GetCycleStateSema() override { return &mRecutProbePhaseSema; }

    int GetPhaseTool() const { return -2; }
    double GetEdgeX() const { return 0.0; }
    double GetEdgeY() const { return 0.0; }
    int GetProbeStatus() const { return 0; }
    void CreateProbePoints();
    void SetProbeHysteresis(double hysteresis) { mProbeHysteresis = hysteresis; }

    NUtils::NSemaphore mRecutProbePhaseSema{"RecutProbePhaseSemaphore", 0, 1};
    bool mMissingLens = false;
    NTool* mProbeTool;
    double mProbeHysteresis = 0.0;
    NLogSource mRecutProbeLogSource{"RecutProbePhase"};
    // Written by the cycle thread's stop, read by the planner thread.
    std::atomic<bool> mStopped{false};

private:
    void WriteProbeFile() const;

    std::unique_ptr<NSpiralParameters> mOwnedParameters;
};
