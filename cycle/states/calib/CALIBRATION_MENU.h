#pragma once
// The states that organise the calibrations.
//
// CALIBRATION_READY is the calibration screen (4): the operator ticks the
// calibrations to run (the request flags of the status) and starts them
// (command 5). CALIBRATION_RUN serves the first requested calibration in a
// fixed order and clears its flag; every calibration hands back to a new
// CALIBRATION_RUN, so the requested ones run one after another until none is
// left and the screen comes back. CALIBRATION_AUTO_SELECT serves the tool
// pages' "calibrate this tool" (command 10): it sets the request flags that
// fit the status's calibration tool and starts the run, which then takes the
// tool variants (they end on the tool screen).
//
// The calibrations themselves are made through the application's state
// maker (NEdgerModeStateMaker::Calibration), so a calibration this build
// does not have fails with its keyed error instead of being skipped.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

#include <string>
#include <vector>

namespace NUtils {
class NUIBoolParam;
}

namespace NEdgerCycleStates {

class CALIBRATION_READY_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_READY_Language() : NWLanguageDefinition("Kv4", "CALIBRATION_READY") { LoadText(); }
    void DefineText() override {}
};

class CALIBRATION_READY : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    static constexpr int kStartCalibration = 5;
    static constexpr int kReset = 17;

    // Box sizing, no calibration requested, no tool being calibrated.
    CALIBRATION_READY(NEdgerCycleStatus* status, NMachine* machine);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
};

class CALIBRATION_RUN_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_RUN_Language() : NWLanguageDefinition("Kv4", "CALIBRATION_RUN") { LoadText(); }
    void DefineText() override {}
};

class CALIBRATION_RUN : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    // One candidate: the calibration's state ID, its request flag and its
    // two construction flags (tool variant; for the groove calibration, the
    // auxiliary spindle).
    struct Candidate {
        const char* stateId;
        const char* request;
        bool toolVariant;
        bool aux;
    };

    CALIBRATION_RUN(NEdgerCycleStatus* status, NMachine* machine);
    void ExecuteState() override {}
    // The first requested calibration (its flag cleared), else CALIBRATION_READY.
    NCycleState* GetNextState(NCycleCommand* command) override;

    // When nothing is chosen yet and the flag is set: clears the flag and
    // chooses the candidate; otherwise the candidate is destroyed.
    static void CalibrateIfNeeded(NEdgerCycleState** chosen, NUtils::NUIBoolParam& flag, NEdgerCycleState* candidate);

    // The candidates in the order they are served (with or without a
    // calibration tool).
    static std::vector<Candidate> Candidates(bool withTool);
};

class CALIBRATION_AUTO_SELECT_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_AUTO_SELECT_Language() : NWLanguageDefinition("Kv4", "CALIBRATION_AUTO_SELECT") { LoadText(); }
    void DefineText() override {}
};

class CALIBRATION_AUTO_SELECT : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    // Material ids whose names the tool's abilities are asked for.
    static constexpr int kFinishMaterialId = 1;
    static constexpr int kPolishMaterialId = 2;

    // Box sizing, no calibration requested; the calibration tool stays.
    CALIBRATION_AUTO_SELECT(NEdgerCycleStatus* status, NMachine* machine);
    // After start-up: the calibration screen, and the requests that fit the tool.
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

private:
    void RequestForTool();
};

// Box sizing and every request cleared (both menu states start so).
void ResetCalibrationRequests(NEdgerCycleStatus* status);

} // namespace NEdgerCycleStates
