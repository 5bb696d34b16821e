/*
 * Turns requests for a cycle state into newly allocated state objects, so callers can change state
 * without including the concrete classes. Apart from Of, the maker's methods hand the status, the
 * machine and any extra arguments to a constructor, and the maker keeps no pointer to the result.
 * Calibrations are picked by their ID text. An ID that matches nothing becomes a
 * STATE_NOT_AVAILABLE, which reports the failure when it is executed, not when it is made. Of
 * finds the maker to ask, so that overrides in a derived maker take effect.
 */
#include "cycle/states/mode/NEdgerModeStateMaker.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/calib/ALIGN_CLAMP_TO_C_AXIS.h"
#include "cycle/states/calib/CALIBRATION_MENU.h"
#include "cycle/states/calib/CLAMP_FORCE.h"
#include "cycle/states/calib/C_AXIS.h"
#include "cycle/states/calib/setup/FINE_DRILL_PLACEMENT.h"
#include "cycle/states/calib/setup/PROBE_XYZ.h"
#include "cycle/states/calib/setup/PROBE_X_REFINEMENT.h"
#include "cycle/states/calib/setup/RIMLESS_CUTTER_DIAMETER.h"
#include "cycle/states/calib/setup/RIMLESS_POLISH_DIAMETER.h"
#include "cycle/states/calib/setup/ROUGH_CUTTER_Z.h"
#include "cycle/states/calib/setup/ROUGH_DRILL_PLACEMENT.h"
#include "cycle/states/calib/setup/X_POSITION_AND_Y_OFFSET.h"
#include "cycle/states/calib/cut/AUX_SPINDLE_GROOVE_Y_OFFSET.h"
#include "cycle/states/calib/cut/AUX_SPINDLE_Z_DEPTH.h"
#include "cycle/states/calib/cut/BACK_SB_Z_LOCATION.h"
#include "cycle/states/calib/cut/BEVEL_LOCATION_AND_DIAMETER.h"
#include "cycle/states/calib/cut/GROOVE_LOCATION_AND_DIAMETER.h"
#include "cycle/states/calib/cut/POLISH_BEVEL_LOCATION_AND_DIAMETER.h"
#include "cycle/states/diag/CLEAN_MOVES.h"
#include "cycle/states/diag/CLEAN_POLISH_WHEEL.h"
#include "cycle/states/diag/DIAGNOSTICS.h"
#include "cycle/states/host/DOWNLOAD_JOB.h"
#include "cycle/states/host/MACHINE_SETUP.h"
#include "cycle/states/mode/MACHINE_STARTUP.h"
#include "cycle/states/mode/READY.h"
#include "cycle/states/mode/RESET.h"
#include "cycle/states/mode/ScreenStates.h"
#include "cycle/states/mode/WAIT_FOR_RESET.h"
#include "cycle/states/process/PREPARE_PROCESS.h"
#include "nutils/text/NWException.h"

using namespace NUtils;

namespace NEdgerCycleStates {

void STATE_NOT_AVAILABLE_Language::DefineText()
{
    // The key must stay identical to the one thrown in ExecuteState, and %STRING_A% must match the
    // variable name STRING_A passed there. For the ID "C_AXIS" the text reads "C_AXIS is not
    // available in this version of the software."
    SetText("ERR_STATE_NOT_AVAILABLE", "%STRING_A% is not available in this version of the software.");
}

// A temporary language definition is built only to obtain its class ID; its constructor loads the
// texts on the way. In the initializer list the inner missingState is the parameter, which is
// moved into the member of the same name. followUp is taken over by this object, so the caller
// must not delete it or hand it to another state.
STATE_NOT_AVAILABLE::STATE_NOT_AVAILABLE(NEdgerCycleStatus* status, NMachine* machine, std::string missingState,
                                         NCycleState* followUp)
    : NEdgerCycleState(status, machine),
      NWLanguage(STATE_NOT_AVAILABLE_Language().GetClassID()),
      missingState(std::move(missingState)),
      followUpState(followUp)
{
}

// The follow-up is never handed on, so it is still held here when the state ends. Deleting a null
// pointer does nothing, which covers the default of no follow-up.
STATE_NOT_AVAILABLE::~STATE_NOT_AVAILABLE()
{
    delete followUpState;
}

void STATE_NOT_AVAILABLE::ExecuteState()
{
    // Throwing here rather than in the constructor lets the maker return a normal state pointer,
    // so the error arises while the cycle executes the state.
    throw NWException(this, "ERR_STATE_NOT_AVAILABLE", NWStringVar("STRING_A", missingState));
}

NCycleState* STATE_NOT_AVAILABLE::GetNextState(NCycleCommand* command)
{
    // Never reached: the execution always fails. A command is dropped.
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // The successor gets null instead of followUpState because the destructor deletes that
    // pointer. Passing it on as well would give it two owners.
    return Maker().WaitForReset(status, machine, nullptr);
}

} // namespace NEdgerCycleStates

// A non-null followUp belongs to the new state after this call, so one follow-up object must not
// be used for two calls.
NEdgerCycleState* NEdgerModeStateMaker::MachineStartup(NEdgerCycleStatus* status, NMachine* machine,
                                                       NEdgerCycleState* followUp)
{
    return new NEdgerCycleStates::MACHINE_STARTUP(status, machine, followUp);
}

NEdgerCycleState* NEdgerModeStateMaker::WaitForReset(NEdgerCycleStatus* status, NMachine* machine,
                                                     NEdgerCycleState* followUp)
{
    return new NEdgerCycleStates::WAIT_FOR_RESET(status, machine, followUp);
}

NEdgerCycleState* NEdgerModeStateMaker::Reset(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp)
{
    return new NEdgerCycleStates::RESET(status, machine, followUp);
}

NEdgerCycleState* NEdgerModeStateMaker::Ready(NEdgerCycleStatus* status, NMachine* machine, bool showProduction)
{
    return new NEdgerCycleStates::READY(status, machine, showProduction);
}

NEdgerCycleState* NEdgerModeStateMaker::CycleReady(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::CYCLE_READY(status, machine);
}

NEdgerCycleState* NEdgerModeStateMaker::MaterialSettingsReady(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::MATERIAL_SETTINGS_READY(status, machine);
}

// partCommand is passed through untouched, null included; this method neither checks nor deletes
// it.
NEdgerCycleState* NEdgerModeStateMaker::MaintenanceReady(NEdgerCycleStatus* status, NMachine* machine,
                                                         NPartCommand* partCommand)
{
    return new NEdgerCycleStates::MAINTENANCE_READY(status, machine, partCommand);
}

// Shared fallback for requests that have no state class. stateId must not be null, since a
// std::string is built from it. That copy is made during the call, so the caller's text may go
// away afterwards.
NEdgerCycleState* NEdgerModeStateMaker::NotAvailable(NEdgerCycleStatus* status, NMachine* machine,
                                                     const char* stateId, NCycleState* followUp)
{
    return new NEdgerCycleStates::STATE_NOT_AVAILABLE(status, machine, stateId, followUp);
}

NEdgerCycleState* NEdgerModeStateMaker::CalibrationReady(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::CALIBRATION_READY(status, machine);
}

NEdgerCycleState* NEdgerModeStateMaker::CalibrationAutoSelect(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::CALIBRATION_AUTO_SELECT(status, machine);
}

// Compares the ID with each known name in turn; the match is exact and case-sensitive. toolVariant
// reaches only the calibrations whose constructor takes it, and aux only the groove one. For
// example, "C_AXIS" with toolVariant true gives the same state as with false, while "c_axis" falls
// through to the fallback. A new calibration needs its own branch here as well as its include.
NEdgerCycleState* NEdgerModeStateMaker::Calibration(NEdgerCycleStatus* status, NMachine* machine,
                                                    const std::string& stateId, bool toolVariant, bool aux)
{
    if (stateId == "ALIGN_CLAMP_TO_C_AXIS")
        return new NEdgerCycleStates::ALIGN_CLAMP_TO_C_AXIS(status, machine);
    if (stateId == "CLAMP_FORCE")
        return new NEdgerCycleStates::CLAMP_FORCE(status, machine);
    if (stateId == "C_AXIS")
        return new NEdgerCycleStates::C_AXIS(status, machine);
    if (stateId == "BEVEL_LOCATION_AND_DIAMETER")
        return new NEdgerCycleStates::BEVEL_LOCATION_AND_DIAMETER(status, machine, toolVariant);
    // The only branch that uses both flags: toolVariant and aux are independent, so four variants
    // of this calibration can be requested.
    if (stateId == "GROOVE_LOCATION_AND_DIAMETER")
        return new NEdgerCycleStates::GROOVE_LOCATION_AND_DIAMETER(status, machine, toolVariant, aux);
    if (stateId == "AUX_SPINDLE_GROOVE_Y_OFFSET")
        return new NEdgerCycleStates::AUX_SPINDLE_GROOVE_Y_OFFSET(status, machine, toolVariant);
    if (stateId == "POLISH_BEVEL_LOCATION_AND_DIAMETER")
        return new NEdgerCycleStates::POLISH_BEVEL_LOCATION_AND_DIAMETER(status, machine, toolVariant);
    if (stateId == "AUX_SPINDLE_Z_DEPTH")
        return new NEdgerCycleStates::AUX_SPINDLE_Z_DEPTH(status, machine, toolVariant);
    if (stateId == "BACK_SB_Z_LOCATION")
        return new NEdgerCycleStates::BACK_SB_Z_LOCATION(status, machine, toolVariant);
    // Goes through the virtual ProbeXyz instead of constructing the state directly, so a derived
    // maker that overrides it also changes what this ID produces. Both flags are false: the
    // request does not come from a reset and is not partial.
    if (stateId == "PROBE_XYZ")
        return ProbeXyz(status, machine, false, false);
    if (stateId == "X_POSITION_AND_Y_OFFSET")
        return new NEdgerCycleStates::X_POSITION_AND_Y_OFFSET(status, machine);
    if (stateId == "ROUGH_CUTTER_Z")
        return new NEdgerCycleStates::ROUGH_CUTTER_Z(status, machine);
    if (stateId == "RIMLESS_CUTTER_DIAMETER")
        return new NEdgerCycleStates::RIMLESS_CUTTER_DIAMETER(status, machine, toolVariant);
    if (stateId == "PROBE_X_REFINEMENT")
        return new NEdgerCycleStates::PROBE_X_REFINEMENT(status, machine);
    if (stateId == "RIMLESS_POLISH_DIAMETER")
        return new NEdgerCycleStates::RIMLESS_POLISH_DIAMETER(status, machine, toolVariant);
    if (stateId == "ROUGH_DRILL_PLACEMENT")
        return new NEdgerCycleStates::ROUGH_DRILL_PLACEMENT(status, machine);
    if (stateId == "FINE_DRILL_PLACEMENT")
        return new NEdgerCycleStates::FINE_DRILL_PLACEMENT(status, machine);
    // Reached for an unknown or empty ID. The caller still receives a valid state, never null, and
    // the ID it asked for appears in the error text. The c_str pointer only has to last for this
    // call.
    return NotAvailable(status, machine, stateId.c_str());
}

NEdgerCycleState* NEdgerModeStateMaker::DiagnosticsReady(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::DIAGNOSTICS_READY(status, machine);
}

// This operation and the ones below are virtual, so callers should reach them through the maker
// returned by Of; constructing the state directly would bypass an override.
NEdgerCycleState* NEdgerModeStateMaker::MachineSetup(NEdgerCycleStatus* status, NMachine* machine,
                                                     NEdgerCycleState* followUp)
{
    return new NEdgerCycleStates::MACHINE_SETUP(status, machine, followUp);
}

NEdgerCycleState* NEdgerModeStateMaker::DownloadJob(NEdgerCycleStatus* status, NMachine* machine,
                                                    const std::string& jobName, bool diagnostic)
{
    return new NEdgerCycleStates::DOWNLOAD_JOB(status, machine, jobName, diagnostic);
}

NEdgerCycleState* NEdgerModeStateMaker::PrepareProcess(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::PREPARE_PROCESS(status, machine);
}

// fromReset and partial are both bool and adjacent, so swapping them compiles without complaint;
// keep the order used by the constructor.
NEdgerCycleState* NEdgerModeStateMaker::ProbeXyz(NEdgerCycleStatus* status, NMachine* machine, bool fromReset,
                                                 bool partial)
{
    return new NEdgerCycleStates::PROBE_XYZ(status, machine, fromReset, partial);
}

NEdgerCycleState* NEdgerModeStateMaker::CleanPolishWheel(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::CLEAN_POLISH_WHEEL(status, machine);
}

NEdgerCycleState* NEdgerModeStateMaker::CleanMoveBevel(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::CLEAN_MOVE_BEVEL(status, machine);
}

NEdgerCycleState* NEdgerModeStateMaker::CleanMoveSize(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::CLEAN_MOVE_SIZE(status, machine);
}

NEdgerCycleState* NEdgerModeStateMaker::CleanMoveHome(NEdgerCycleStatus* status, NMachine* machine)
{
    return new NEdgerCycleStates::CLEAN_MOVE_HOME(status, machine);
}

// Returns a reference that the caller must not delete. status must not be null, because it is
// dereferenced at once.
NEdgerModeStateMaker& NEdgerModeStateMaker::Of(NEdgerCycleStatus* status)
{
    // The cast also succeeds for classes derived from this maker, and their overrides then run
    // through virtual dispatch. A maker of another kind gives null and falls through to the plain
    // one.
    if (auto* maker = dynamic_cast<NEdgerModeStateMaker*>(&status->GetStateMaker()))
        return *maker;
    // Built on first use and shared by all statuses that lack a suitable maker. Sharing works
    // because each operation receives status and machine as arguments and this class declares no
    // data members.
    static NEdgerModeStateMaker plain;
    return plain;
}
