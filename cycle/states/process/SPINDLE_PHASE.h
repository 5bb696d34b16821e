#pragma once
// One cutting phase of the lens on the main spindle: roughing, finishing,
// polishing, the front and back safety bevels, and grooving when the groove
// is cut on the main spindle. The phase selection has already brought the
// lens to the phase's first point with the spindle turning; this state sets
// the vacuum for the phase, records the cycle type and the job-log flags,
// prepares the spindle's coordinate system, hands the phase's motion profile
// to the motion system, runs it to its end, turns C a little after a groove
// so the wheel leaves the groove, and books the phase on the tool counters.
//
// Next: SELECT_NEXT_PHASE on the same status, machine and queue.

#include "cycle/states/NEdgerCycleProcessState.h"
#include "nutils/text/NWLanguage.h"

#include <string>

namespace NEdgerCycleStates {

class SPINDLE_PHASE_Language : public NUtils::NWLanguageDefinition {
public:
    SPINDLE_PHASE_Language() : NWLanguageDefinition("Kv4", "SPINDLE_PHASE") { LoadText(); }
    void DefineText() override;
};

class SPINDLE_PHASE : public NEdgerCycleProcessState, public NUtils::NWLanguage {
public:
    // Indexes of the status's job-log flags.
    enum JOB_LOG_FLAG : int {
        FLAG_RIMLESS = 0,
        FLAG_BEVEL = 1,
        FLAG_GROOVE = 2,
        FLAG_DRILL = 3,
        FLAG_POLISH = 4,
        FLAG_FRONT_SB = 5,
        FLAG_BACK_SB = 6,
        FLAG_SHELF = 7,
        FLAG_MILL = 8,
        FLAG_AUX_GROOVE = 9,
    };
    // The turn of C after a groove (degrees).
    static constexpr double kGrooveReleaseDegrees = 1.0;

    SPINDLE_PHASE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates);
    SPINDLE_PHASE(const SPINDLE_PHASE& other);

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    std::unique_ptr<NEdgerCycleProcessState> Clone() const override;

    void SetCycleType();
    // "Y" into the flag when the type is the phase's raw type.
    void SetPhaseFlag(int type, std::string* flag);
    void SetupCoordinateSystem();
    double GetMaxBladeRadius();
    void SetupAndInitPVTProfile(unsigned int index);
};

} // namespace NEdgerCycleStates
