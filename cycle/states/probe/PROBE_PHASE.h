#pragma once
// One probing phase of the lens being edged: the initial probe (plain or
// decentred: where the blank ends, its centre and its thickness), the full
// probe (both surfaces along the planner's closed probe path) and the recut
// probe. The lower tip touches the front surface, the upper tip the back;
// every (front, back) pair below is (lower-tip list, upper-tip list).
//
// The state measures with the probe, checks what it recorded against the
// probe path (extra points, count, radius, thickness, validity, loop
// closure, the blank's diameter against the shape), writes the probed curves
// into the job's lens, logs each full probe to "temp/ProbeData.csv" and hands
// the surfaces to the planner, whose thread waits for them. When a check
// fails and a retry probing phase is queued behind this one, the operator
// may reprobe 2 mm smaller: the planner then gets empty surfaces with the
// reprobe request. With "SimulateProbing" the surfaces come from the job's
// lens curves instead.
//
// A stop requested during the run stays a stop: the retreat to the safe
// position after the lower pass clears a failed move's stop only when the
// stop was not the operator's, and nothing moves after a requested stop.
//
// Next: SELECT_NEXT_PHASE on the same status, machine and queue (the same
// full probe again first while "ProbeLoop" counts down).

#include "cycle/states/NEdgerCycleProcessState.h"
#include "machine/part/NCycleExceptions.h"
#include "nutils/text/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

class NProbe;
class NToolPathPoint;

namespace NEdgeProfile {
class NLensCurveProbed;
class NLensCurveProbedBySector;
class NProbeData;
} // namespace NEdgeProfile

namespace NJob {
class NLens;
}

namespace NEdgerCycleStates {

class PROBE_PHASE_Language : public NUtils::NWLanguageDefinition {
public:
    PROBE_PHASE_Language() : NWLanguageDefinition("Kv4", "PROBE_PHASE") { LoadText(); }
    void DefineText() override;
};

class PROBE_PHASE : public NEdgerCycleProcessState, public NUtils::NWLanguage {
public:
    using ProbeData = NEdgeProfile::NProbeData;

    // Below this reading (mm) no lens sits between the tips.
    static constexpr double kNoLensReading = 1.0;
    // A recorded radius this far from the path's (mm) is inconsistent.
    static constexpr double kRadiusTolerance = 1.0;
    // Surfaces closer than this (mm) mean a tip fell off.
    static constexpr double kMinThickness = 0.5;
    // A closed probe loop must end within this of its start (mm).
    static constexpr double kClosureTolerance = 0.1;
    // The largest blank diameter after a full probe (mm).
    static constexpr double kMaxFullProbeDiameter = 85.0;
    // Where the X axis stops when a tip never falls off the edge (mm).
    static constexpr double kEdgeSearchLimitX = 47.0;
    // Without thick probing the back surface is the front raised by this (mm).
    static constexpr double kAssumedThickness = 3.0;
    // A point recorded closer than this (mm, in radius) to the start of an
    // edge pass is the start point itself.
    static constexpr double kSamePlace = 0.5;
    static constexpr const char* kProbeLogPath = "temp/ProbeData.csv";
    static constexpr unsigned kProbeLogFields = 40;
    static constexpr uintmax_t kProbeLogMaxBytes = 512000;

    PROBE_PHASE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates);
    PROBE_PHASE(const PROBE_PHASE& other);
    ~PROBE_PHASE() override;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    std::unique_ptr<NEdgerCycleProcessState> Clone() const override { return std::make_unique<PROBE_PHASE>(*this); }

    void SetCycleType();
    void ExecuteProbing();
    void ExecuteSimulatedProbing();
    void ProbeLensUsingProfile();
    bool IsPhaseLooping() const;

    // ---- Edge finding (initial probe)
    void ProbeLensForInitialProbing();
    void ProbeLensUsingProfileForDecentration();
    void QuickInitialProbe();
    void QuickDecenteredProbe();
    void AdjustProbePositionAndSetExpectedReading(bool lowerTip);
    // One outward pass of the selected tip until it falls off the edge: the
    // start point, the points the drives recorded (the start point only once
    // when they recorded it too) and the edge point.
    void FindEdge(bool lowerTip);
    // The initial curves from the first three points of each pass, each
    // refused when the rest of its pass disagrees, handed over.
    void TakeInitialCurves(ProbeData& lower, ProbeData& upper);
    // Brings the lower tip, at the radius of the probe path's first point,
    // onto the front surface: Z goes through the heights of NFrontSearch
    // (in steps that follow the ideal lower reading) until the reading shows
    // the lens. Returns whether it did; lowest and highest are the heights it
    // went through (mm above the chuck face). When it found nothing, Z is
    // back where the search began (unless the operator asked for a stop).
    bool FindFrontSurface(double radius, double& lowest, double& highest);
    // The stop when FindFrontSurface found nothing, saying where it looked
    // (unless in simulation or after a requested stop: then nothing).
    void NoFrontSurface(double radius, double lowest, double highest);
    // "No lens was detected", with where the tip looked for the front.
    NCycleStopException NoFrontSurfaceError(double radius, double lowest, double highest) const;

    // ---- Full probing
    void ProbeLensForFullProbing();
    std::vector<long> ConvertTriggerAxisPoints(int path);
    // The measured points with C in degrees, turned forward so that C never
    // decreases along the loop, and the last point 0.1 mm further in.
    static std::vector<NToolPathPoint> TriggerPathPoints(const std::vector<NToolPathPoint>& path);
    // Of three decentred passes, the one whose edge lies furthest out (the
    // earliest among equals).
    static int WidestPass(double r0, double r1, double r2);

    // ---- Verification and hand-over
    void VerifyAndSetProbeData(ProbeData& front, ProbeData& back);
    void RemoveExtraProbePoints(ProbeData& front, ProbeData& back);
    void RemoveExtraProbePoints(ProbeData& data, std::vector<NToolPathPoint>& expected);
    void SplitDecentrationProbeData(ProbeData& a, ProbeData& b, std::vector<ProbeData>& partsA,
                                    std::vector<ProbeData>& partsB);
    void VerifyRecordedDataVersusToolPath(ProbeData& front, ProbeData& back, bool checkThickness);
    void VerifyAndSetFullProbeData(ProbeData& front, ProbeData& back, int measuredCount);
    void SetDiameterIfNeeded(double measuredDiameter, double maximumDiameter);
    static void FindOrigin(double x1, double y1, double x2, double y2, double x3, double y3, double& cx, double& cy,
                           double& radius);
    void ModifyProbeDataUsingPartialCurve(ProbeData& front, ProbeData& back);
    void SetInitProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbed> front,
                          std::shared_ptr<NEdgeProfile::NLensCurveProbed> back, bool f1, bool f2, bool f3);
    void SetProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> front,
                      std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> back, bool f1, bool f2, bool f3);
    void LogProbeData(ProbeData* back, ProbeData* front) const;
    std::string ProbeDataToLogString(ProbeData* data) const;
    // After the lower pass: Z to the safe position. A failed move is tried
    // once more after clearing the machine's stop, unless the operator asked
    // for the stop: that stays a stop and nothing moves after it.
    void RetreatToSafe();
    // The reprobe dialog: returns after a Yes (empty surfaces with the
    // reprobe request went to the planner); throws otherwise.
    void AskToReprobe(const char* key, const char* keyWithoutRetry);

    bool IsReprobeRequested() const { return reprobeRequested; }
    double lowerStartReading = 0.0;
    double upperStartReading = 0.0;

protected:
    // Whether the probe's tips touch what is in the chuck: not on a machine
    // in simulation mode, whose probe has no tip to look with.
    virtual bool TipsTouchTheLens() const;
    // The present reading of the lower tip (mm).
    virtual double LowerTipReading();
    // Appends what the probe's boards recorded during an outward pass.
    virtual void RetrieveEdgePassPoints(bool lowerTip);
    // Appends what the boards recorded during a profile pass.
    virtual void RetrieveProfilePassPoints(bool lowerTip);

    NProbe& Probe() const;
    NJob::NLens& EyeLens() const;
    bool RetryQueued() const;
    // The measured points of a tool path, in order.
    static std::vector<NToolPathPoint> Measured(const std::vector<NToolPathPoint>& path);
    std::vector<NToolPathPoint> MeasuredPoints() const;
    double SmallProbeRadius(double minimum) const;
    int InitProbeStyle() const;
    bool SimulateProbing() const;
    void ThickCheck(double thickness);
    void Log(int category, int level, const char* format, ...) const;

private:
    void RunGuardedProfile();
    void FellOff();
    void MoveProbeTo(double x, double z, double cDegrees);
    void AddEstimate();

    bool reprobeRequested = false;
    double tipsRadius = 0.0;
};

} // namespace NEdgerCycleStates
