#pragma once
// The pause between the probing and roughing phases and the finishing
// phases. The planner's thread waits in its pause phase until this state
// releases it (PauseComplete). In between, the state:
//  - writes the probed lens values back into the job;
//  - with pause mode on (and not for a recut or a calibration test cut)
//    lets the operator adjust bevel and groove until Resume, then hands the
//    edits to the planner's working copies;
//  - saves the tray and the probed profile into the recut store
//    "previousjobs/" and "temp/LastJobData/" so the lens can be recut later,
//    and trims the store to its newest 500 files;
//  - asks the planner's questions about the lens profile, and checks every
//    drill feature against the drill, offering a collision-free angle.
//
// The recut store's files are named after the job number. A job number that
// could not safely be a file name (see NJob::NTray::IsValidJobNumber) writes
// and deletes no file; the trimming only ever removes a job's tray file and
// that job's own folder, never the store's folder.
//
// Next: SELECT_NEXT_PHASE on the same status, machine and queue.

#include "cycle/states/NEdgerCycleProcessState.h"
#include "nutils/text/NWLanguage.h"

#include <string>

namespace NJob {
class NEye;
class NLens;
} // namespace NJob

namespace NEdgerCycleStates {

class PAUSE_PHASE_Language : public NUtils::NWLanguageDefinition {
public:
    PAUSE_PHASE_Language() : NWLanguageDefinition("Kv4", "PAUSE_PHASE") { LoadText(); }
    void DefineText() override;
};

class PAUSE_PHASE : public NEdgerCycleProcessState, public NUtils::NWLanguage {
public:
    static constexpr unsigned long kPollMs = 100;
    // The recut store keeps at most this many files.
    static constexpr unsigned kMaxStoredFiles = 500;
    static constexpr const char* kStoreFolder = "previousjobs/";
    static constexpr const char* kLastJobFolder = "temp/LastJobData";
    static constexpr const char* kAdjustInfo = "Adjust Bevel/Groove Position & Press Resume to continue";

    PAUSE_PHASE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    std::unique_ptr<NEdgerCycleProcessState> Clone() const override { return std::make_unique<PAUSE_PHASE>(*this); }

    void SaveJobFiles();
    void DeleteNonMatchingFiles();
    void DeleteFilesIfNotInRecut();
    void SaveProbeData();
    void SetRecut();
    void ForceUnlinkOfTools();
    void RemoveOldFiles();
    void NewPauseStyle();
    void CheckForDrillCollision();

    // The lens being edged is a recut (or a Chemistrie clip recut).
    bool IsRecutRun() const;

private:
    bool IsRight() const;
    NJob::NLens& CurrentLens() const;
    NJob::NEye& CurrentEye() const;
    // The job number when it can name files, else empty.
    std::string SafeJobNumber() const;
    void AdjustPause();
    void CopyOperatorEdits();
    // Writes the tray to the recut store and the last job's data.
    void SaveTray();

    // The drill check of this pause changed a feature's angle.
    bool mDrillAnglesChanged = false;
};

} // namespace NEdgerCycleStates
