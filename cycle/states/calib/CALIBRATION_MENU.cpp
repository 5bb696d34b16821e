/*
 * Turns calibration requests into a sequence of calibration states. The request flags and the
 * calibration tool are kept in the status, not in the states, so they survive each change of
 * state: the screen or the automatic selection leaves flags set, and the run picks the first one
 * in its list, clears it and returns that calibration. A set calibration tool switches the run to
 * the tool variants. Both menu states clear old flags in their constructors, so requests have to
 * be set after a menu state has been built and before the run looks for them.
 */
#include "cycle/states/calib/CALIBRATION_MENU.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/thread/NLog.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolProcessData.h"

#include <cstdio>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

constexpr int kBoxSizing = 0;

} // namespace

void ResetCalibrationRequests(NEdgerCycleStatus* status)
{
    // The status may have no tray; the flags are cleared all the same.
    if (status->tray != nullptr)
        status->tray->SizingMethod.GoToID(kBoxSizing);
    for (NUIBoolParam& request : status->calibrationRequests)
        request.SetValue(false);
}

// ---------------------------------------------------------------- CALIBRATION_READY

CALIBRATION_READY::CALIBRATION_READY(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(CALIBRATION_READY_Language().GetClassID())
{
    ResetCalibrationRequests(status);
    // The run reads this pointer to choose between machine and tool calibrations, so it must be
    // null before the operator starts calibrations from this screen.
    status->calibrationTool = nullptr;
    // The calibrations are over: production probes outside the shape again.
    if (NPreferences* preferences = machine != nullptr ? machine->GetPreferences() : nullptr)
        preferences->CanInitialProbeInsideShape.SetValue(false);
}

void CALIBRATION_READY::ExecuteState()
{
    ShowScreen(SCREEN_CALIBRATION);
}

NCycleState* CALIBRATION_READY::GetNextState(NCycleCommand* command)
{
    if (!IsMachineReady()) {
        std::printf("MachineINit %d\n", status->startupDone.load() ? 1 : 0);
        std::printf("Machinehomeonce%d\n", status->axesHomed.load() ? 1 : 0);
        std::fflush(stdout);
        // A command that is waiting now is used up, so a start pressed before the machine was
        // ready does not begin a calibration once start-up is over.
        if (!command->HasBeenProcessed())
            command->SetHasBeenProcessed();
        return Maker().MachineStartup(status, machine, nullptr);
    }
    if (command->HasBeenProcessed())
        return nullptr;
    // The copy is taken before GetNextScreen handles the command, so the checks below and the
    // final acknowledgement refer to the same posted command.
    const NCycleCommand::Snapshot posted = command->Peek();
    NCycleState* next = GetNextScreen(command);
    if (next == nullptr) {
        if (posted.commandId == kStartCalibration) {
            // The run is handed over as the follow-up of the reset, so the requested calibrations
            // still start after it. The reset command further down passes no follow-up.
            if (status->resetRequired)
                next = Maker().WaitForReset(status, machine, new CALIBRATION_RUN(status, machine));
            else
                next = new CALIBRATION_RUN(status, machine);
        } else if (posted.commandId == kReset) {
            next = Maker().WaitForReset(status, machine, nullptr);
        }
    }
    // Acknowledged by its sequence number even when it led to no new state; otherwise an unknown
    // command would be looked at again on the next call.
    command->SetHasBeenProcessed(posted.sequence);
    return next;
}

// ---------------------------------------------------------------- CALIBRATION_RUN

CALIBRATION_RUN::CALIBRATION_RUN(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(CALIBRATION_RUN_Language().GetClassID())
{
}

// Takes over the candidate in either case: it ends up in *chosen or is deleted, so the caller must
// not use it afterwards. With two flags set, the first call clears its flag and chooses; the
// second finds *chosen filled, deletes its candidate and leaves its flag set for a later run.
void CALIBRATION_RUN::CalibrateIfNeeded(NEdgerCycleState** chosen, NUIBoolParam& flag, NEdgerCycleState* candidate)
{
    if (*chosen == nullptr && flag.GetValue()) {
        // Cleared before the calibration starts, so one that is cancelled or fails is not served
        // again by the next run.
        flag.SetValue(false);
        *chosen = candidate;
    } else {
        delete candidate;
    }
}

// The list order is the order of service, whatever order the requests were made in. It has 18
// entries without a tool and 16 with one, as the two drill placements drop out. The first seven
// stay machine calibrations even when a tool is set.
std::vector<CALIBRATION_RUN::Candidate> CALIBRATION_RUN::Candidates(bool withTool)
{
    std::vector<Candidate> list = {
        {"ALIGN_CLAMP_TO_C_AXIS", "CalibrateAlignClampToCAxis", false, false},
        {"X_POSITION_AND_Y_OFFSET", "CalibrateXAxisPositionAndYOffset", false, false},
        {"ROUGH_CUTTER_Z", "CalibrateRoughCutterZ", false, false},
        {"CLAMP_FORCE", "CalibrateClampForce", false, false},
        {"C_AXIS", "CalibrateCAxis", false, false},
        {"PROBE_XYZ", "CalibrateProbeXYZ", false, false},
        {"PROBE_X_REFINEMENT", "CalibrateProbeXRefinement", false, false},
    };
    const bool t = withTool;
    const std::vector<Candidate> tools = {
        {"RIMLESS_CUTTER_DIAMETER", "CalibrateRimlessCutterDiameter", t, false},
        {"BEVEL_LOCATION_AND_DIAMETER", "CalibrateBevelLocationAndDiameter", t, false},
        {"RIMLESS_POLISH_DIAMETER", "CalibrateRimlessPolishDiameter", t, false},
        {"POLISH_BEVEL_LOCATION_AND_DIAMETER", "CalibratePolishBevelLocationAndDiameter", t, false},
        {"BACK_SB_Z_LOCATION", "CalibrateBackSBZLocation", t, false},
        {"GROOVE_LOCATION_AND_DIAMETER", "CalibrateGrooveZLocationAndDiameter", t, false},
    };
    list.insert(list.end(), tools.begin(), tools.end());
    // The drill placements are calibrated for the machine only, never for one tool.
    if (!withTool) {
        list.push_back({"ROUGH_DRILL_PLACEMENT", "CalibrateRoughDrillPlacement", false, false});
        list.push_back({"FINE_DRILL_PLACEMENT", "CalibrateFineDrillPlacement", false, false});
    }
    list.push_back({"AUX_SPINDLE_Z_DEPTH", "CalibrateDrillDepthAndSize", t, false});
    // The same state ID as in the tool list above, but with its own request flag; only the last
    // member, aux, tells the two groove calibrations apart.
    list.push_back({"GROOVE_LOCATION_AND_DIAMETER", "CalibrateAuxGrooveZLocationAndDiameter", t, true});
    list.push_back({"AUX_SPINDLE_GROOVE_Y_OFFSET", "CalibrateAuxGrooveYOffset", t, false});
    return list;
}

NCycleState* CALIBRATION_RUN::GetNextState(NCycleCommand*)
{
    NEdgerModeStateMaker& maker = NEdgerModeStateMaker::Of(status);
    NEdgerCycleState* chosen = nullptr;
    for (const Candidate& candidate : Candidates(status->calibrationTool.load() != nullptr)) {
        NUIBoolParam* flag = status->GetCalibrationRequest(candidate.request);
        // Each candidate is built before its flag is tested, so the constructors and destructors
        // of calibrations that nobody requested run here too. Moves and changes to machine
        // settings therefore belong in ExecuteState or later, not in a constructor.
        NEdgerCycleState* state =
            maker.Calibration(status, machine, candidate.stateId, candidate.toolVariant, candidate.aux);
        // No such request flag in the status: the state just built has no other owner and is
        // deleted here.
        if (flag == nullptr) {
            delete state;
            continue;
        }
        CalibrateIfNeeded(&chosen, *flag, state);
    }
    if (chosen != nullptr)
        return chosen;
    return Maker().CalibrationReady(status, machine);
}

// ---------------------------------------------------------------- CALIBRATION_AUTO_SELECT

CALIBRATION_AUTO_SELECT::CALIBRATION_AUTO_SELECT(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleState(status, machine), NWLanguage(CALIBRATION_AUTO_SELECT_Language().GetClassID())
{
    // Unlike the calibration screen, this leaves calibrationTool alone, because RequestForTool
    // reads it next.
    ResetCalibrationRequests(status);
}

void CALIBRATION_AUTO_SELECT::ExecuteState()
{
    // Before start-up is done no request is set; GetNextState deals with a machine that is not
    // ready.
    if (!status->startupDone)
        return;
    ShowScreen(SCREEN_CALIBRATION);
    RequestForTool();
}

void CALIBRATION_AUTO_SELECT::RequestForTool()
{
    const NTool* tool = status->calibrationTool.load();
    NMaterialLibrary* library = machine->GetProcessData()->GetMaterialLibrary(false);
    const NMaterial* finishMaterial = library != nullptr ? library->GetMaterialById(kFinishMaterialId) : nullptr;
    const NMaterial* polishMaterial = library != nullptr ? library->GetMaterialById(kPolishMaterialId) : nullptr;
    // Without the tool or the two reference materials nothing can be chosen:
    // the run finds no request and the calibration screen stays.
    if (tool == nullptr || finishMaterial == nullptr || polishMaterial == nullptr) {
        NLog::Log(logSourcePointer, NLog::LOG_CALIBRATION, NLog::LEVEL_ERR,
                  "No calibration chosen: the tool or the reference materials are missing");
        return;
    }
    const std::string m1 = finishMaterial->GetName();
    const std::string m2 = polishMaterial->GetName();
    const NToolProcessData& abilities = tool->GetProcessData();
    // The tool's class decides between the bevel and the cylinder calibration, its abilities
    // decide which processes count. A bevel tool that can finish and groove the first material
    // gets two requests, bevel location and groove location; a tool of neither class gets no
    // finish or polish request.
    const bool bevel = dynamic_cast<const NBevelTool*>(tool) != nullptr;
    const bool cylinder = dynamic_cast<const NCylinderTool*>(tool) != nullptr;
    auto request = [this](const char* name) {
        if (NUIBoolParam* flag = status->GetCalibrationRequest(name))
            flag->SetValue(true);
    };
    if (abilities.CanFinish(m1)) {
        if (bevel)
            request("CalibrateBevelLocationAndDiameter");
        else if (cylinder)
            request("CalibrateRimlessCutterDiameter");
    }
    if (abilities.CanPolish(m2)) {
        if (bevel)
            request("CalibratePolishBevelLocationAndDiameter");
        else if (cylinder)
            request("CalibrateRimlessPolishDiameter");
    }
    if (abilities.CanGroove(m1))
        request("CalibrateGrooveZLocationAndDiameter");
    if (abilities.CanBackSafetyBevel(m1))
        request("CalibrateBackSBZLocation");
    if (abilities.CanDrill(m1))
        request("CalibrateDrillDepthAndSize");
}

NCycleState* CALIBRATION_AUTO_SELECT::GetNextState(NCycleCommand*)
{
    // Readiness comes first, then a pending reset, and the command is not consulted: this state
    // moves on by itself. The start-up gets no follow-up, whereas the reset carries the run along.
    if (!IsMachineReady())
        return Maker().MachineStartup(status, machine, nullptr);
    if (status->resetRequired)
        return Maker().WaitForReset(status, machine, new CALIBRATION_RUN(status, machine));
    return new CALIBRATION_RUN(status, machine);
}

} // namespace NEdgerCycleStates
