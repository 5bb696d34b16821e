#pragma once
// The first state of the edging of one lens (cycle command 2). Asks for
// confirmation when the lens is a recut, resets the run's bookkeeping, fills
// the lens's cycle parameters from the tray, the eye, the installed tools,
// chuck and clamp, the probe and the preferences, refuses jobs whose drill
// features or shelf shape would hit the machine, closes the operator door,
// creates the lens's planner and starts it, waits until the planner has its
// list of phases and fills the queue: START_PROCESS, one process state per
// phase (from the process-state factory), FINISH_PROCESS.
//
// A lens is not started while the working folder's disk lacks the room its
// files need (RoomForALens): a dialog says so and the cycle goes back to
// READY; the next start, with the room back, edges it.
//
// Next: READY when the operator declined the recut or the disk lacks the
// room, else SELECT_NEXT_PHASE.

#include "cycle/states/NEdgerCycleProcessState.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <functional>
#include <set>

class NChuck;
class NCycleParams;
class NToolPath;
class NTopSideClamp;
namespace NUtils {
class NParam;
}
namespace NEdgeProfile {
class NLensProfileOptions;
}
namespace NJob {
class NEye;
class NLens;
class NLensToolSelection;
} // namespace NJob

namespace NEdgerCycleStates {

class PREPARE_PROCESS_Language : public NUtils::NWLanguageDefinition {
public:
    PREPARE_PROCESS_Language() : NWLanguageDefinition("Kv4", "PREPARE_PROCESS") { LoadText(); }
    void DefineText() override;
};

class PREPARE_PROCESS : public NEdgerCycleProcessState, public NUtils::NWLanguage {
public:
    static constexpr unsigned long kDefaultPlannerTimeoutMs = 30000;
    // Longest wait for the door handling and the scheduler to settle.
    static constexpr unsigned long kSettleLimitMs = 30000;
    static constexpr unsigned long kSettlePollMs = 100;
    // The drill angle every feature is cut at unless the collision check
    // proposed another one (degrees).
    static constexpr double kDrillAngleDegrees = 10.0;
    // The shelf must keep this far (mm, less the shelving tool's radius) from
    // the centre, or the chuck hits the auxiliary spindle.
    static constexpr double kShelfClearance = 19.6;

    // The most a lens's own files take in the working folder: the tray, the
    // final shapes and the probe data of both eyes, kept for the job and as
    // the last job, each file well under a tenth of this.
    static constexpr std::uint64_t kJobFilesBytes = 4000000;

    PREPARE_PROCESS(NEdgerCycleStatus* status, NMachine* machine);

    // The room a lens needs in the working folder: its job files, and what
    // every log may still grow before its next roll (the log folder being
    // below the working folder).
    static std::uint64_t RoomForALens();

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    void VerifyProcess();
    void ClearCycleFlags();
    void PreCheckForCollision(NJob::NEye* eye, NJob::NLens* lens, NJob::NLensToolSelection* selection);
    // Once the job's material and phases stand: the drill check when the
    // lens's front curve is known, then every feature not tilted by it at
    // the standard angle; without a front curve both wait for probing.
    void SetDrillAngles(NJob::NEye& eye, NJob::NLens& lens);
    void FillCycleParams(NJob::NLens* lens, NJob::NEye* eye);
    void FillSimulatedData(NJob::NLens* lens, NJob::NEye* eye);
    void AddCyclePhases();
    void SetSimulationProbeDataIfNeeded();
    void SetRecutProbeData();
    void SetRecutStartShape();
    static void SetIfEmpty(NUtils::NParam* param, double value);

    bool IsBackToReady() const { return backToReady; }

    // The longest wait for the planner's phase list; tests shorten it.
    static void SetPlannerTimeoutMs(unsigned long milliseconds);
    // Makes the lens's planner (lens, eye, cycle parameters, tool selection,
    // lens-profile options, probe hysteresis, chuck, clamp); an empty maker
    // makes the real one. Tests plan their own phases.
    using ToolPathMaker = std::function<NToolPath*(NJob::NLens*, NJob::NEye*, NCycleParams*, NJob::NLensToolSelection*,
                                                   NEdgeProfile::NLensProfileOptions*, double, NChuck*, NTopSideClamp*)>;
    static void SetToolPathMaker(ToolPathMaker maker);

private:
    // False, with a dialog to the operator, when the working folder's disk
    // has less room left than RoomForALens.
    bool HasRoomForTheLens();
    void ChooseGrooveTool(NJob::NEye& eye, NJob::NLens& lens, NJob::NLensToolSelection& selection);
    void UpdateToolLists(NJob::NEye& eye, NJob::NLensToolSelection& selection);
    // Asks the operator whether to edge without the polish the lens asks
    // for and the machine cannot give; false when the lens is taken back
    // (the planner is gone and the cycle goes back to READY).
    bool ConfirmPolishLeftOut();
    bool ConfirmShelfLeftOut(const NJob::NLens& lens);
    // Asks whether to edge without what the lens asked for; false (and back
    // to READY, nothing planned kept) when the operator declines.
    bool ConfirmLeftOut(const char* what, const char* question, const char* declined);
    // Asks whether to edge a lens whose finished edge will stand outside
    // the ordered outline (a hollow narrower than the finishing wheel);
    // false (back to READY) when the operator declines.
    bool ConfirmFinishedShape();
    bool Confirm(const std::string& what, const char* question, const char* declined);
    void WaitForMachineToSettle();
    void WaitForEStopRelease();
    // Throws (the reset needed) unless the safety circuit is ALL_ON with its 24 V on.
    void CheckSafetyCircuitOn();
    void ForceDefaultBevel(NJob::NEye& eye, NJob::NLens& lens);
    void CreateToolPath(NJob::NEye& eye, NJob::NLens& lens, NJob::NLensToolSelection& selection);
    void WaitForPhaseList();
    // Asks about the drill features that would bring the chuck against the
    // auxiliary spindle at the lens's front curve.
    void CheckDrillClearance(NJob::NEye& eye, NJob::NLens& lens);
    void CheckShelfClearance(NJob::NLens& lens, NJob::NLensToolSelection& selection);
    std::string RecutFile(const char* chemRight, const char* right, const char* chemLeft, const char* left) const;

    bool backToReady = false;
    // Drill features whose angle the operator accepted from the collision check.
    std::set<int> acceptedDrillAngles;
};

} // namespace NEdgerCycleStates
