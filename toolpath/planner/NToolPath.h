#pragma once
// The tool-path planner of one lens. The edging process's prepare state
// builds one per lens, may preset a recut start shape and probe data, and
// starts its thread "NToolPath". On that thread the planner prepares (final
// and shelf outlines, the blank phase, the ordered phase list, the phases'
// outline offsets), reports the list as prepared, and then calculates the
// phases one after the other in list order. The process states run the
// phases while the planner calculates ahead of them; each state waits until
// its phase reports itself calculated.
//
// Probe and pause phases hold the planner thread after their calculation
// until the cycle hands back probe data (SetInitProbeData, SetProbeData) or
// ends the pause (PauseComplete); the hand-over calls run on the cycle thread
// and complete the current phase's task. Stop wakes every phase and ends the
// thread before its next phase.
//
// The planner's thread body runs on a thread of the planners' pool
// (Workers), which the process keeps from one lens to the next: a plan
// starts no thread of its own. It still runs at the thread base's highest
// priority while it plans, and the pool's thread goes back to normal after.
//
// Threads: the phase list is written only on the planner thread before it is
// published as prepared (ArePhasesPrepared, release/acquire), and only read
// afterwards. The stop flag lives under "ToolPathStopSemaphore", which is
// also held while the list is published, so a stop either sees the complete
// list or is seen by the thread right after publishing. The destructor stops
// the planner and waits for its thread before it frees the phases.
//
// Errors raised on the planner thread (a missing tool, an outline that
// cannot be cut) are not caught here: the thread base stores them with its
// error flag and the cycle's thread monitor raises them on the cycle thread.

#include "job/outline/NShape.h"
#include "nutils/param/NStringParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSemaphore.h"
#include "nutils/thread/NThread.h"
#include "nutils/text/NWLanguage.h"
#include "toolpath/phase/cutting/NToolPathShape.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class NChuck;
class NCycleParams;
class NCyclePhase;
class NDrillToolMaterialSettings;
class NPhaseSettings;
class NSpiralParameters;
class NSpiralToolMaterialSettings;
class NThreadPool;
class NTool;
class NToolPathCollisionChecker;
class NTopSideClamp;

namespace NJob {
class NDrillFeature;
class NEye;
class NLens;
class NLensToolSelection;
} // namespace NJob

namespace NUtils {
class NParam;
class NWException;
} // namespace NUtils

namespace NEdgeProfile {
class NLensCurveProbed;
class NLensCurveProbedBySector;
class NLensProfile;
class NLensProfileOptions;
} // namespace NEdgeProfile

// One question the pause state puts to the operator after the lens-profile
// verification. The parameter and the actions belong to the planner that
// asked: the actions do nothing once that planner is gone, and the caller
// drops the list before the planner goes.
struct NLensProfileQuestions {
    NUtils::NStringParam mQuestion;
    NUtils::NParam* mParam = nullptr;
    std::function<void()> mAction;
    std::function<void(int)> mIntAction;
    std::function<void(double)> mDoubleAction;
};

// Builders of the phases that live outside the planner's own folder (probing,
// drilling, advanced roughing, segmented shelving). Each takes ownership of
// the parameter block it is handed. A planner whose job needs a phase whose builder is empty refuses
// the job with ERR_PHASE_NOT_AVAILABLE rather than leave the phase out. By
// default the machine's own phases are built.
struct NToolPathPhaseFactory {
    // (parameters, final outline, roughing tool, probe hysteresis); the
    // planner sets the phase's chuck and clamp.
    std::function<std::unique_ptr<NCyclePhase>(NSpiralParameters*, NJob::NShape*, NTool*, double)> initialProbe;
    std::function<std::unique_ptr<NCyclePhase>(NSpiralParameters*, NJob::NShape*, NTool*, double)> recutProbe;
    // (parameters, final outline, finishing tool, probe further in, segmented
    // shelf, probe hysteresis)
    std::function<std::unique_ptr<NCyclePhase>(NSpiralParameters*, NJob::NShape*, NTool*, bool, bool, double)>
        edgeProbe;
    // (parameters, final outline)
    std::function<std::unique_ptr<NCyclePhase>(NSpiralParameters*, NJob::NShape*)> advancedRoughing;
    // (parameters, final outline, shelf outline, segment count, pass index)
    std::function<std::unique_ptr<NCyclePhase>(NSpiralParameters*, NJob::NShape*, NJob::NShape*, int, int)>
        segmentedShelving;
    // (parameters, final outline, feature, drill settings)
    std::function<std::unique_ptr<NCyclePhase>(NSpiralParameters*, NJob::NShape*, NJob::NDrillFeature*,
                                               NDrillToolMaterialSettings*)>
        drilling;
};

class NToolPath_Language : public NUtils::NWLanguageDefinition {
public:
    NToolPath_Language() : NWLanguageDefinition("NToolPathLANG", "NToolPath") { LoadText(); }
    void DefineText() override;
};

class NToolPath : public NUtils::NWLanguage, public NThread {
public:
    // The planner's status; from 32 on a status is final, above 32 an error.
    using StatusEnum = int32_t;
    static constexpr StatusEnum kFinalStatus = 32;
    // The steepest curve (dioptres) the planner's checks go up to (the
    // base-bevel search looks no steeper); the initial probe's front search
    // looks for blanks up to it.
    static constexpr double kSteepestCurve = 14.0;

    // Copies the lens; eye, cycle parameters, tool selection, chuck and clamp
    // stay the caller's and must outlive the planner. The thread is created
    // suspended.
    NToolPath(NJob::NLens* lens, NJob::NEye* eye, NCycleParams* cycleParams, NJob::NLensToolSelection* toolSelection,
              NEdgeProfile::NLensProfileOptions* options, double probeHysteresis, NChuck* chuck,
              NTopSideClamp* topSideClamp, bool simulation);
    // Stops the planner, waits for its thread, then frees the phases (last first).
    ~NToolPath() override;

    // The thread body: prepare, then calculate the phases in list order.
    void Execute() override;

    // ---- Cycle thread
    void Start();
    // Marks every phase terminating, releases waiting phases and stops a
    // running calculation; the thread leaves its loop before the next phase.
    // Returns once every phase has been told to end.
    void Stop();
    // Marks every phase terminating, so that the thread calculates no further phase.
    void PrepareToTerminate();
    // The phase list is complete and will not change.
    bool ArePhasesPrepared() const { return mPhasesPrepared.load(std::memory_order_acquire); }
    // The list getters are for callers that saw ArePhasesPrepared.
    int GetNbrPhases() const { return static_cast<int>(mPhases.size()); }
    // Null outside 0 .. GetNbrPhases() - 1.
    NCyclePhase* GetPhaseByIndex(int index) const;
    // The first phase whose (folded) type equals the argument, or null.
    NCyclePhase* GetPhaseByType(int type) const;
    NCyclePhase* GetCurrentPhase() const { return mCurrentPhase.load(std::memory_order_acquire); }
    NEdgeProfile::NLensProfile* GetLensProfile() { return mLensProfile.get(); }
    NJob::NShape GetFinalShape() const { return mFinalShape; }
    NJob::NLens* GetCurrentLens() { return mLens.get(); }
    NJob::NEye* GetCurrentEye() { return mEye; }
    int GetFirstToolIndex() const { return mFirstToolIndex; }
    // Those of the current phase (degrees, mm); 0 without one.
    double GetTiltReduction();
    double GetTiltLimitation() const;
    double GetEdgeThinning() const;
    // Presets the start shape of a recut before Start.
    void SetBlankShape(NJob::NShape* shape);
    void SetUseTraceSizeAdj(bool use) { mUseTraceSizeAdj = use; }
    bool UseTraceSizeAdj() const { return mUseTraceSizeAdj; }
    void SetCollisionChecker(NToolPathCollisionChecker* checker) { mCollisionChecker = checker; }
    void SetSBEntireLens() { mSBEntireLens = true; }

    // ---- Probe and pause hand-over (cycle thread)
    // Stores the probing's results and completes the current phase's task.
    void SetInitProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbed> front,
                          std::shared_ptr<NEdgeProfile::NLensCurveProbed> back, bool missingLens, bool lensTooThin,
                          bool lensTooSmall, double probeTipRadius);
    // Called by a probe phase from its TaskComplete: copies the stored curves
    // that are set, and the flags and radius through the pointers given.
    void GetInitProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbed>& front,
                          std::shared_ptr<NEdgeProfile::NLensCurveProbed>& back, bool* missingLens,
                          bool* lensTooThin, bool* lensTooSmall, double* probeTipRadius) const;
    void SetProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> front,
                      std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> back, bool missingLens,
                      bool lensTooThin, bool lensTooSmall, double probeTipRadius);
    void GetProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector>& front,
                      std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector>& back, bool* missingLens,
                      bool* lensTooThin, bool* lensTooSmall, double* probeTipRadius) const;
    // The operator ended the pause: completes the current phase's task.
    void PauseComplete();

    // The lens-profile checks the verification runs.
    enum class ProfileCheck { FRONT_SB, GROOVE, SHELF, BEVEL };

    // ---- Lens-profile verification (cycle thread, after probing)
    // Runs the profile checks; problems the operator can decide become
    // questions appended to the list, the rest are raised.
    void VerifyLensProfile(std::vector<NLensProfileQuestions>& questions);
    // The nearest base-bevel curve (dioptres) the bevel check accepts.
    double GetClosestBaseBevelFit();
    void ModifyBaseBevelCurve(double curve);
    void ModifyBevelModifier(double modifier);
    // The operator's base-bevel curve: set and checked again; a curve that
    // does not fit restores the previous one and raises the bevel error.
    void ApplyBaseBevelCurve(double curve);
    void PreRoughingShelfCheck();
    void UpdateGeneratorDataFromProbeData();
    // The second shelving phase runs; the third (and later) when thirdShelf.
    void EnableAdditionalShelvingPhases(bool thirdShelf);
    void DisableFrontSBPhase();
    void DisableGroovePhase();

    // The threads the planners run on, kept as long as the process (one per
    // planner running at the same time, at most).
    static NThreadPool& Workers();
    // Called once at start-up: gives the threads of as many planners as plan
    // at once (one per lens) the memory a plan takes, so that the machine's
    // first job does not fault it in page by page while it plans (later
    // plans reuse what the earlier ones freed). Returns once done.
    static void WarmUp(size_t planners = 2, size_t bytesEach = kWarmUpBytes);
    static constexpr size_t kWarmUpBytes = 32u * 1024 * 1024;

    // The builders every new planner gets, and this planner's own (before Start).
    static void SetDefaultPhaseFactory(NToolPathPhaseFactory factory);
    static NToolPathPhaseFactory DefaultPhaseFactory();
    void SetPhaseFactory(NToolPathPhaseFactory factory) { mPhaseFactory = std::move(factory); }

    bool HasSegmentedShelf() const { return mSegmentedShelf; }
    // The lens asks for polish, but the machine's wheels cannot give the
    // polishing phases it needs: the lens would be cut without polishing.
    // Set while the phases are prepared (read after ArePhasesPrepared).
    bool IsPolishLeftOut() const { return mPolishLeftOut; }
    // How far (mm) the finished edge will stand outside the final outline
    // where the finishing wheel cannot reach into a hollow of it; 0 where it
    // follows the whole outline. Set while the phases are prepared.
    double GetFinishedShapeDeparture() const { return mFinishedShapeDeparture; }
    const NJob::NShape& GetShelfShape() const { return mShelfShape; }
    const NJob::NShape& GetBlankShape() const { return mBlankShape; }

    // Stores a status only while the current one is not final.
    void SetStatus(StatusEnum status);
    StatusEnum GetStatus() const { return mStatus.load(); }
    bool FoundError() const { return mStatus.load() > kFinalStatus; }

protected:
    // ---- Preparation, on the planner thread, in this order
    void PrepareForCalculations();
    // Notes in the log, once per preparation, the feed and speed reductions
    // the lens material leaves unset (they reduce nothing).
    void LogUnsetReductions();
    // The final edge outline (mFinalShape) every cutting phase aims at; the
    // lens copy's edge shape becomes the smoothed outline (not mirrored).
    virtual void DefineFinalShape();
    // The shelf outline (mShelfShape), one contiguous run of points, and
    // whether it covers only part of the lens.
    virtual void DefineShelfShape();
    // The blank phase, defined; mBlankShape becomes its outline.
    std::unique_ptr<NCyclePhase> GetStartPhase();
    // Fills mPhases: the start phase first, then the phases the job needs,
    // each appended with AddPhase.
    virtual void DetermineCyclePhases(std::unique_ptr<NCyclePhase> startPhase);

    // Runs one lens-profile check of the verification (a failed check raises
    // its keyed error); a test planner stands in for the probed profile here.
    virtual void RunProfileCheck(ProfileCheck check, double shelfStock);

    // ---- Decisions
    bool ShouldRecutProbe() { return false; }
    bool ShouldInitialProbe();
    bool ShouldRough();
    bool ShouldAdvancedRough();
    bool ShouldFinish();
    bool ShouldGroove();
    bool ShouldShelve();
    bool ShouldSafetyBevel();
    bool ShouldBackSafetyBevel();
    bool ShouldFrontSafetyBevel();
    bool ShouldPolish();
    bool ShouldDrill();

    // ---- Builders: each appends its phase(s) and links them behind *link
    void PrepareRecutProbingPhase(NCyclePhase** link);
    void PrepareInitialProbingPhase(NCyclePhase** link);
    void PrepareProbingPhase(NCyclePhase** link);
    void PrepareRoughingPhase(NCyclePhase** link);
    void PreparePausingPhase(NCyclePhase** link);
    void PrepareAdvancedRoughingPhase(NCyclePhase** link);
    void PrepareFinishingPhase(NCyclePhase** link);
    void PrepareGroovingPhase(NCyclePhase** link, double extraOffset);
    void PrepareShelvingPhase(NCyclePhase** link, int index);
    void PrepareSafetyBevelingPhase(NCyclePhase** link);
    void PrepareFrontSafetyBevelingPhase(NCyclePhase** link);
    void PrepareBackSafetyBevelingPhase(NCyclePhase** link);
    void PreparePolishingPhase(NCyclePhase** link);
    void PrepareDryPolishingPhase(NCyclePhase** link);
    void PrepareWetPolishingPhase(NCyclePhase** link);
    void PrepareDrillingPhase(NCyclePhase** link);
    void AddRecutProbingPhase(NCyclePhase** link);
    void AddInitialProbingPhase(NCyclePhase** link, int unused, bool last);
    void AddProbingPhase(NCyclePhase** link, int unused, bool further);
    // A new parameter block (owned by the phase it is handed to).
    std::unique_ptr<NSpiralParameters> CreateSpiralParameters(int phaseType, NTool* tool,
                                                              NSpiralToolMaterialSettings* settings);
    // Raises the planner's error of that key when the tool is null.
    void VerifyTool(const NTool* tool, const char* key) const;
    // A lens without a material the machine knows has no process data to
    // cut with: refused naming every material code the job gave, or their absence.
    void VerifyLensMaterial() const;
    bool IsBeveledLens() const;
    // Walks the phases from the last to the first with the stock the later
    // phases remove, and hands each the cycle parameters.
    void UpdatePhaseShapeOffsets();
    // What the finishing wheel leaves of the final outline (once the phases exist).
    void MeasureFinishedShape();
    // The spline and smoothing of the final outline take most of a
    // preparation. Start works them out ahead (from a copy of the lens's
    // edge outline, on the smoothing's thread) while the planner thread
    // starts (the thread base waits 10 ms before Execute) and checks the
    // material; DefineFinalShape takes what was worked out where the
    // outline, passes and size it finds are the same, and works out the rest
    // itself. Only for an outline without a material box offset (resizing
    // by the offset reads the frame's outline).
    void StartFinalShapeWork();
    // What the last DefineFinalShape took of the work worked out ahead,
    // rather than working it out itself.
    struct FinalShapeTaken {
        bool spline = false;
        bool smoothing = false;
        bool respacing = false;
        bool operator==(const FinalShapeTaken&) const = default;
    };
    FinalShapeTaken mFinalShapeTaken;

    // Appends a phase to the list and links it behind the phase *link
    // designates; *link then designates the new phase. Returns the phase.
    NCyclePhase* AddPhase(std::unique_ptr<NCyclePhase> phase, NCyclePhase** link);
    // Stop and wait for the thread. A derived class whose hooks run on the
    // planner thread calls it first thing in its destructor.
    void StopAndWait();

    // ---- Fields
    std::unique_ptr<NJob::NLens> mLens;
    NJob::NEye* mEye;
    NChuck* mChuck;
    NTopSideClamp* mTopSideClamp;
    std::unique_ptr<NEdgeProfile::NLensProfile> mLensProfile;
    NCycleParams* mCycleParams;
    std::atomic<NCyclePhase*> mCurrentPhase{nullptr};
    NJob::NLensToolSelection* mToolSelection;
    std::vector<std::unique_ptr<NCyclePhase>> mPhases;
    NJob::NShape mBlankShape{"", nullptr};
    NJob::NToolPathShape mFinalShape{"", nullptr};
    NJob::NShape mShelfShape{"", nullptr};
    NLogSource mLogSource{"ToolPath"};
    NToolPathCollisionChecker* mCollisionChecker = nullptr;
    std::shared_ptr<NEdgeProfile::NLensCurveProbed> mInitFrontCurve;
    std::shared_ptr<NEdgeProfile::NLensCurveProbed> mInitBackCurve;
    std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> mProbedFrontCurve;
    std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> mProbedBackCurve;
    bool mMissingLens = false;
    bool mLensTooThin = false;
    bool mLensTooSmall = false;
    double mProbeTipRadius = 0.0;
    bool mSegmentedShelf = false;
    bool mPolishLeftOut = false;
    double mFinishedShapeDeparture = 0.0;
    std::atomic<StatusEnum> mStatus{0};
    int mFirstToolIndex = -1;
    bool mSBEntireLens = false;
    std::atomic<bool> mStopRequested{false};
    bool mSimulation;
    bool mUseTraceSizeAdj = true;
    double mProbeHysteresis;
    NUtils::NSemaphore mStopSemaphore{"ToolPathStopSemaphore", 1, 1};
    std::atomic<bool> mPhasesPrepared{false};

private:
    // Keeps a settings copy as long as the phases that read it.
    template <class Settings>
    Settings* Keep(std::unique_ptr<Settings> settings);
    // The tool of a polishing phase, with its type and log words.
    void PreparePolishing(NCyclePhase** link, NTool* tool, bool dry);
    void PrepareSafetyBeveling(NCyclePhase** link, bool front);
    // The material's label as the tools' process data know it.
    std::string MaterialLabel() const;
    // The stock the finishing tool leaves for the lens material.
    double FinishTakeOff() const;
    // The shelf stock the checks allow for (0 unless shelving comes before finishing).
    double ShelfStock() const;
    [[noreturn]] void PhaseNotAvailable(const char* phase) const;

    // PrepareToTerminate, ImprovedTaskComplete and StopTaskSystem on every
    // phase; the first failure ends the walk. Under mStopSemaphore.
    void ReleasePhases();
    // Marks every phase terminating. Under mStopSemaphore.
    void TerminatePhases();
    // Completes the current phase's task, when there is a current phase.
    void CompleteCurrentTask();

    struct FinalShapeWork;
    // Waits for the work started ahead and hands it over (null when none).
    std::unique_ptr<FinalShapeWork> TakeFinalShapeWork();
    static void WorkOutFinalShape(FinalShapeWork& work);

    // A PrepareToTerminate that came before the list was published (under mStopSemaphore).
    bool mTerminateRequested = false;
    std::unique_ptr<FinalShapeWork> mFinalShapeWork;
    std::shared_future<void> mFinalShapeWorked;
    NToolPathPhaseFactory mPhaseFactory;
    // Settings copies the phases' parameter blocks point into; freed after the phases.
    std::vector<std::shared_ptr<void>> mSettings;
    // Expires with the planner; the operator questions' actions check it.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
