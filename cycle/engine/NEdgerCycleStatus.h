#pragma once
// The edger's status record: what the edger's states share across state
// changes. The machine flags that decide whether start-up or a reset is
// needed, the calibration requests, the objects of the current edging run
// (tray, tool path, cycle parameters, probed curves, host connections, the
// queue of process states), the calibration parked during a test cut, the
// job-log flags and a few HMI values. Every state holds a pointer to the one
// status object; the engine owns it.
//
// Threads: the cycle thread and the HMI threads both read and write the
// flags, so they are atomics; the host connections, which a settings page
// may replace while no download runs, are read and written under the
// status's lock. The named parameters follow the rule of NCycleStatus
// (written under Lock() by code outside the cycle). The remaining members
// belong to the cycle thread (and to the shell before the cycle starts).

#include "cycle/engine/NCycleStatus.h"
#include "nutils/thread/NLog.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class NCycleParams;
class NDcsConnectionToHost;
class NDcsConnectionToLocalFile;
class NEdgerCalibrationCycleState;
class NEdgerCycleProcessState;
class NEdgerStateMaker;
class NPartCommand;
class NPreferences;
class NSystemTime;
class NTool;
class NToolPath;
namespace NJob {
class NTray;
}
namespace NEdgeProfile {
class NLensCurveProbed;
class NLensCurveProbedBySector;
} // namespace NEdgeProfile

class NEdgerCycleStatus_Language : public NUtils::NWLanguageDefinition {
public:
    NEdgerCycleStatus_Language() : NWLanguageDefinition("Kv4", "NEdgerCycleStatus") { LoadText(); }
    void DefineText() override;
};

class NEdgerCycleStatus : public NCycleStatus {
public:
    // The queue owns its states; one taken out belongs to whoever took it.
    using ProcessQueue = std::vector<std::unique_ptr<NEdgerCycleProcessState>>;
    static constexpr int kRightEye = 82; // 'R'
    static constexpr int kLeftEye = 76;  // 'L'
    static constexpr int kCalibrationRequestCount = 18;
    static constexpr int kJobLogFlagCount = 10;
    // Names of the calibration requests, in their order.
    static const std::array<const char*, kCalibrationRequestCount> kCalibrationRequestNames;

    // Creates the folder "previousjobs/" when it does not exist.
    explicit NEdgerCycleStatus(NPreferences* preferences);
    // Deletes the parked calibration, the cycle parameters and the run's times.
    ~NEdgerCycleStatus() override;

    // The machine needs its start-up again unless start-up and homing are
    // done and the probe is calibrated, or the machine is simulated, or the
    // application runs in UL mode.
    bool PassesReadinessTest(bool probeCalibrated, bool inSimulation) const;

    // A log source named after the state being executed.
    NLogSource GetLogSource() const;

    // The maker of the machine-mode states that the state bases hand over
    // to. Set by whoever assembles the cycle, before the cycle is built;
    // GetStateMaker throws NWException ERR_NO_STATE_MAKER while none is set.
    void SetStateMaker(std::shared_ptr<NEdgerStateMaker> maker);
    NEdgerStateMaker& GetStateMaker() const;

    std::shared_ptr<NDcsConnectionToHost> GetHostConnection() const;
    void SetHostConnection(std::shared_ptr<NDcsConnectionToHost> connection);
    std::shared_ptr<NDcsConnectionToLocalFile> GetLocalFileConnection() const;
    void SetLocalFileConnection(std::shared_ptr<NDcsConnectionToLocalFile> connection);

    // ---- Machine flags
    std::atomic<bool> startupDone{false};
    std::atomic<bool> axesHomed{false};
    std::atomic<bool> resetDone{false};
    std::atomic<bool> resetRequired{false};
    std::atomic<bool> menuEnabled{false};
    std::atomic<bool> ulMode{false};
    // What the start counter did about earlier starts that died, set before
    // the cycle runs: whether the settings were set aside for this start,
    // and, when that was due but failed, why.
    bool setupSetAside = false;
    std::string setupNotSetAsideBecause;
    std::atomic<bool> roughingOffsetActive{false};
    std::atomic<double> roughingOffset{0.0};
    std::atomic<bool> operatorResetRequest{false};

    // ---- The run
    // Kind of the last executed phase: 0 none, 1 probe, 2 spindle, 3 aux spindle.
    std::atomic<int32_t> lastPhaseKind{0};
    std::atomic<double> lastPhaseBladeRadius{0.0};
    // Part commands started beside a phase, by key.
    std::map<unsigned, std::list<NPartCommand*>> concurrentCommands;
    // The shared queue of pending process states (the shell's).
    ProcessQueue* processStates = nullptr;
    NPreferences* preferences;
    // A calibration that needs a test cut leaves its continuation here.
    NEdgerCalibrationCycleState* pendingCalibration = nullptr;
    // The continuation parked during the test cut. Deleted as a cycle state
    // (virtual destructor), so the status needs no more of the calibration
    // than its declaration.
    struct CalibrationDeleter {
        void operator()(NEdgerCalibrationCycleState* state) const;
    };
    std::unique_ptr<NEdgerCalibrationCycleState, CalibrationDeleter> activeCalibration;

    NUtils::NBoolParam AuxSpindleBurnin{false};
    // The 18 calibration requests, in the order of kCalibrationRequestNames.
    std::array<NUtils::NUIBoolParam, kCalibrationRequestCount> calibrationRequests;

    // 0 preparing, 1 or 3 probing, 2 roughing, 4 finishing, 5 grooving,
    // 6 polishing, 7 safety bevel, 9 drilling.
    NUtils::NIntParam cycleType{false};
    // The side being processed: kRightEye or kLeftEye.
    NUtils::NIntParam eyeSide{false};

    // The planner of the current run (owned by the run's states).
    NToolPath* toolPath = nullptr;
    std::unique_ptr<NCycleParams> cycleParams;
    NJob::NTray* tray = nullptr;

    std::shared_ptr<NEdgeProfile::NLensCurveProbed> initialLowerCurve;
    std::shared_ptr<NEdgeProfile::NLensCurveProbed> initialUpperCurve;
    std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> lowerSectorCurve;
    std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> upperSectorCurve;

    NUtils::NBoolParam ClearLastJob{false};
    NUtils::NBoolParam LensFinished{false};
    // The tool being calibrated (set by the HMI binding, cleared by the screens).
    std::atomic<NTool*> calibrationTool{nullptr};
    std::atomic<int32_t> cyclesCompleted{0};
    std::unique_ptr<NSystemTime> startTime;
    std::unique_ptr<NSystemTime> finishTime;
    // Job-log columns: Rimless, Bevel, Groove, Drill, Polish, FrontSB, BackSB, Shelf, Mill, AuxGroove.
    std::array<std::string, kJobLogFlagCount> jobLogFlags;
    // Job-log lines that could not be written (a full disk), oldest first:
    // the end of the next lens writes them before its own. [0] the job log,
    // [1] the drill's. Only the cycle thread uses them.
    std::array<std::string, 2> unwrittenJobLogLines;
    std::atomic<bool> auxSpindleUsed{false};
    // The lens's drill features wait for its probed front curve to be checked
    // against the chuck (the job gave none): set by the preparation, taken
    // by the pause after probing.
    std::atomic<bool> drillCheckAfterProbing{false};

    // The request of that name, null for an unknown name.
    NUtils::NUIBoolParam* GetCalibrationRequest(const std::string& name);

private:
    std::shared_ptr<NEdgerStateMaker> mStateMaker;
    std::shared_ptr<NDcsConnectionToLocalFile> mLocalFileConnection;
    std::shared_ptr<NDcsConnectionToHost> mHostConnection;
};
