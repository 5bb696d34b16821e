#pragma once
// Fills the job tray with the job the operator asked for by name: from the
// laboratory host over DCS, from a job file of the local folder "jobs", or,
// for a recut, from the tray file an earlier edging left in "previousjobs/".
// Which one is the tray's "Source" (0 local file, 1 host, 2 recut). Then the
// job is prepared for edging (defaults, tilt bounds, trace and drill checks,
// side links) and a host status code is reported as an error.
//
// The tray's "JobDataReady" is true only when a job was loaded and passed its
// checks: a download that fails, a host download without a connection, or a
// job whose traces or drill records the operator refuses leave it false, and
// nothing of such a job in the tray. A host that answers with another job
// than the one asked for has the operator confirm it first.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

#include <map>
#include <string>

namespace NJob {
class NLens;
class NDrill;
class NDrillFeature;
class NShape;
} // namespace NJob

class DOWNLOAD_JOB_Language : public NUtils::NWLanguageDefinition {
public:
    DOWNLOAD_JOB_Language() : NWLanguageDefinition("Kv4", "DOWNLOAD_JOB") { LoadText(); }
    void DefineText() override;
};

namespace NEdgerCycleStates {

class DOWNLOAD_JOB : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* kRecutFolder = "previousjobs/";

    DOWNLOAD_JOB(NEdgerCycleStatus* status, NMachine* machine, const std::string& jobName, bool diagnosticRun);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    NCycleState* HandleError(std::string errorText) override;

    void DownloadJob();
    void DownloadRecutJob();
    void CreateStatusCodeMap();
    [[noreturn]] void ShowError(const std::string& key);

    // ---- Preparation of a loaded job
    void PostDownloadSteps();
    // Which eyes the job is for: its DO ("R", "L" or "B"); without one, the
    // eyes it carries a trace of. Any other DO refuses the job.
    void ResolveSides();
    void CheckRightLensTrace();
    void CheckLeftLensTrace();
    void CheckRightShelfTrace();
    void CheckLeftShelfTrace();
    void HandleTraceError();
    void CheckDrillRecords();
    void UpdateTrayWithMaterialDefaults();
    void LimitPolish();

    bool IsDiagnosticRun() const { return diagnosticRun; }
    bool DropsHostConnection() const { return dropHostConnection; }

    // Milliseconds ShowError waits before it raises the error (the HMI shows
    // the last dialog first); tests set 0.
    static void SetErrorDelay(unsigned milliseconds);

protected:
    // Whether a drill feature of the job passes its job checks.
    virtual bool IsDrillFeatureValid(const NJob::NDrillFeature& feature) const;

private:
    bool RightSideCounts() const;
    bool LeftSideCounts() const;
    void CheckTrace(bool sideCounts, const NJob::NShape& outline, const char* key);
    // Clears the job that could not be loaded; the job data stays not ready.
    void MarkDownloadFailed();
    // The host sent another job than the one asked for: whether the operator edges it.
    bool ConfirmOtherJob(const std::string& answered);
    // Nothing of the downloaded job is kept.
    void DropJob();
    // A text from outside as a dialog quotes it: printable, and cut when long.
    static std::string Shown(const std::string& text);
    // Takes the host's status code out of a refused host packet; -1 when there is none.
    static int StatusCodeOf(const NUtils::NWException& error);

    std::string jobName;
    std::map<unsigned, std::string> statusCodeKeys;
    std::map<unsigned, bool> statusCodeDropsConnection;
    bool diagnosticRun;
    bool dropHostConnection = false;
    // The operator dropped the job's lenses at the drill question.
    bool jobCleared = false;
};

} // namespace NEdgerCycleStates
