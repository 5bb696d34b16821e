/*
 * Turns the selected lens of the tray into a queue of process states, or stops before anything is
 * cut. ExecuteState drives it in a fixed order: refusals and the recut question, run bookkeeping,
 * cycle parameters, drill and shelf checks, tool choice, machine readiness, tool path, operator
 * questions, queue. Results are shared through the status object: cycleParams feeds the tool path,
 * and the tool path's phases feed the queue. A run ends in one of three ways: a filled queue, an
 * exception, or backToReady, which GetNextState turns into the READY state. The collision,
 * readiness and queue checks report by throwing; the questions to the operator report through
 * their return value.
 */
#include "cycle/states/process/PREPARE_PROCESS.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/StateSupport.h"
#include "cycle/states/process/NEdgerCycleProcessStateFactory.h"
#include "cycle/states/process/ProcessSuccessors.h"
#include "cycle/states/process/START_PROCESS.h"
#include "dcs/lensdb/NFramePreferences.h"
#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLensGeometryCheck.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "nutils/text/NWTranslator.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineEventManager.h"
#include "machine/core/NMachineParts.h"
#include "machine/core/NScheduler.h"
#include "machine/counters/NCounters.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/safety/NSafety.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "machine/probe/NProbe.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/system/NDiskSpace.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "tooling/NChuckStore.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/planner/NFinishedShapeCheck.h"
#include "toolpath/planner/NToolPath.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

using namespace NUtils;

void NEdgerCycleStates::PREPARE_PROCESS_Language::DefineText()
{
    SetText("INVALID_FIRST_STATE", "Prepare Process Error!  The first state in the process must be START_PROCESS.");
    SetText("INVALID_LAST_STATE", "Prepare Process Error!  The last state in the process must be FINISH_PROCESS.");
    SetText("DRILL_WILL_COLLIDE", "A drill feature is too close and will cause chuck to collide with the auxiliary "
                                  "spindle assembly.");
    // INT_A is the feature's index counted from 0. DBL_A receives the word "Dynamic" instead of a
    // number when the feature has no fixed angle, see CheckDrillClearance.
    SetText("DRILL_WILL_COLLIDE_CHANGE_ANGLE", "Drill feature %INT_A% collision avoidable, would you like to change "
                                               "angle from %DBL_A% to %DBL_B% to continue?");
    SetText("SHELF_SHAPE_WILL_COLLIDE", "The shelf shape is too close and will cause chuck to collide with the "
                                        "auxiliary spindle assembly.");
    SetText("PREPARING_PROCESS", "Preparing process...");
    SetText("RECUT_CONFIRMATION_1", "Currently in Recut mode.");
    SetText("RECUT_CONFIRMATION_2", "DO NOT LOAD A FULL LENS BLANK.");
    SetText("RECUT_CONFIRMATION_3", "Is this a recut lens?");
    SetText("RELEASE_ESTOP", "Safety system not ready, please release E-STOP to continue");
    SetText("ERR_MACHINE_NOT_SETTLED", "The machine did not settle to start the process.");
    SetText("ERR_SAFETY_CIRCUIT_OFF", "The safety circuit is not on (its 24 V is off): no lens is started. "
                                      "The machine needs a reset.");
    SetText("POLISH_NOT_POSSIBLE", "This lens asks for polishing, but no wheel of this machine can polish it.");
    SetText("POLISH_NOT_POSSIBLE_QUESTION", "Edge the lens without polishing?");
    SetText("SHELF_NOT_POSSIBLE", "This lens asks for a step (shelf), but this machine does not cut steps.");
    SetText("SHELF_NOT_POSSIBLE_QUESTION", "Edge the lens without the step?");
    // STRING_A is filled in by ConfirmFinishedShape with two decimals, so this text cannot go
    // through ConfirmLeftOut, which translates an ID without variables.
    SetText("FINISHED_SHAPE_DEPARTS", "The lens outline curves in more tightly than the finishing wheel can follow: "
                                      "the finished edge will stand up to %STRING_A% mm outside the ordered outline.");
    SetText("FINISHED_SHAPE_DEPARTS_QUESTION", "Edge the lens anyway?");
    // HasRoomForTheLens fills the three variables: the folder, the free megabytes and the needed
    // megabytes, both with one decimal.
    SetText("NO_ROOM_FOR_THE_LENS",
            "The lens is not started: the disk of the working folder %STRING_A% has %STRING_B% MB free, and a lens "
            "needs %STRING_C% MB for its job files and the logs. Free space on the disk (old backups, jobs or logs), "
            "then start the lens again.");
}

namespace NEdgerCycleStates {

namespace {

// Atomic, so SetPlannerTimeoutMs may be called from another thread than the one running the state.
std::atomic<unsigned long> gPlannerTimeoutMs{PREPARE_PROCESS::kDefaultPlannerTimeoutMs};

// Holds the replaceable tool path maker. As a static local it is built on first use, so it can be
// set during start-up whatever the order of static initialisation. Empty means that CreateToolPath
// builds an NToolPath itself.
PREPARE_PROCESS::ToolPathMaker& ToolPathMakerSlot()
{
    static PREPARE_PROCESS::ToolPathMaker maker;
    return maker;
}

// The constants below are compared with the IDs of preference and job parameters, so they have to
// match the IDs those lists use.
constexpr int kInitIfNeeded = 0;
constexpr int kForceDecentration = 2;
constexpr int kMaterialTest = 999;
constexpr int kBevelAutomatic = 1;

} // namespace

// Binds the state to the queue held by the status, the same queue that ExecuteState fills later.
// The calibration is taken over here, before ExecuteState, because many of its steps ask whether
// activeCalibration is set.
PREPARE_PROCESS::PREPARE_PROCESS(NEdgerCycleStatus* status, NMachine* machine)
    : NEdgerCycleProcessState(status, machine, status->processStates),
      NWLanguage(PREPARE_PROCESS_Language().GetClassID())
{
    // The calibration that asked for this cut takes over from an earlier one.
    status->activeCalibration.reset();
    if (status->pendingCalibration != nullptr) {
        // activeCalibration becomes the owner of the raw pointer. pendingCalibration is cleared
        // next, or the following run would take the same object a second time and delete it twice.
        status->activeCalibration.reset(status->pendingCalibration);
        status->pendingCalibration = nullptr;
    }
}

// Takes effect at the next WaitForPhaseList; a wait already running has computed its deadline and
// keeps it.
void PREPARE_PROCESS::SetPlannerTimeoutMs(unsigned long milliseconds)
{
    gPlannerTimeoutMs = milliseconds;
}

// Replaces the maker for the runs that follow; an empty maker brings back the built-in NToolPath.
// What a maker returns is later freed with delete, so it must come from new.
void PREPARE_PROCESS::SetToolPathMaker(ToolPathMaker maker)
{
    ToolPathMakerSlot() = std::move(maker);
}

// Marks a waiting command as processed whatever it asks for, then chooses by backToReady: set when
// the disk is too full or the operator declined, it leads to READY; otherwise the run goes on to
// the queue.
NCycleState* PREPARE_PROCESS::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    if (backToReady)
        return Maker().Ready(status, machine, false);
    return MakeSelectNextPhase(status, machine);
}

// Adds up the bytes a lens may still need: a fixed share for its job files plus what each log
// category can grow before it reaches its limit. With a maximum size of 5000 the limit is
// 5,000,000 bytes; a log of 4,200,000 bytes adds 800,000.
std::uint64_t PREPARE_PROCESS::RoomForALens()
{
    std::uint64_t room = kJobFilesBytes;
    NLog* log = NLog::GetInstance();
    for (int category = 0; category < NLog::LOG_CATEGORY_COUNT; ++category) {
        const std::uint64_t limit = 1000ull * NLog::GetCategoryMaxSize(category);
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(log->GetLogFileName(category), ec);
        // On failure, for instance when the log does not exist yet, file_size returns the largest
        // possible number. Taken as it is, that would look like a full log and reserve nothing;
        // counting 0 reserves the whole limit.
        const std::uint64_t written = ec ? 0 : static_cast<std::uint64_t>(size);
        // The comparison comes first because the subtraction is unsigned: a log already past its
        // limit would wrap round to a huge need.
        room += written < limit ? limit - written : 0;
    }
    return room;
}

// Returns false only after the operator has been told, so the caller just has to leave. Free space
// equal to the need is enough.
bool PREPARE_PROCESS::HasRoomForTheLens()
{
    const std::string folder = std::filesystem::current_path().string();
    const std::optional<std::uint64_t> free = NDiskSpace::Current()->FreeBytes(folder);
    const std::uint64_t needed = RoomForALens();
    // A disk that cannot be asked is no reason to refuse a lens.
    if (!free || *free >= needed)
        return true;
    // Decimal megabytes with one decimal: 52,428,800 bytes are shown as "52.4".
    const auto megabytes = [](std::uint64_t bytes) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
        return std::string(text);
    };
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_ERR, "Lens not started: %s",
              NDiskSpace::NoSpaceText(folder, *free, needed).c_str());
    NWStringVar vars("STRING_A", folder);
    vars.Set("STRING_B", megabytes(*free));
    vars.Set("STRING_C", megabytes(needed));
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_ERROR;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_OK;
    dialog.text = NWTranslator::GetTranslatedText(NWStringIdVar(GetStringID("NO_ROOM_FOR_THE_LENS"), vars)).Str();
    SendCycleMessage(dialog);
    return false;
}

// The order of the steps matters. What can refuse the lens without touching the job comes first,
// the tool path is created only when its inputs are final, and the queue is filled only after the
// last question has been answered.
void PREPARE_PROCESS::ExecuteState()
{
    NJob::NTray* tray = status->tray;
    if (tray == nullptr)
        throw NWException("No job to process");

    // Before anything changes or moves: a lens whose files the disk cannot
    // take would stop half-cut.
    if (!HasRoomForTheLens()) {
        // The state ends normally without an exception; GetNextState reads this flag and goes to
        // READY.
        backToReady = true;
        return;
    }
    const int side = status->eyeSide.GetValue();
    NJob::NLens* selected = side == NEdgerCycleStatus::kRightEye  ? &tray->RightLens
                            : side == NEdgerCycleStatus::kLeftEye ? &tray->LeftLens
                                                                  : nullptr;

    // 0. A lens no cut can follow is refused, naming its fault, before
    // anything changes or moves; the job is no longer ready to be edged.
    // A lens without an edge style keeps its job: the operator chooses the
    // style and starts again.
    if (selected != nullptr) {
        const NJob::NEye& checked = side == NEdgerCycleStatus::kRightEye ? tray->Frame.RightEye : tray->Frame.LeftEye;
        // Stands outside the try block on purpose of the rule above: when it throws, JobDataReady
        // stays as it is, while a failed geometry check clears it.
        tray->Frame.CheckEdgeStyleChosen(checked);
        try {
            NJob::NLensGeometryCheck().Check(checked, *selected);
        } catch (const NWException&) {
            tray->JobDataReady = false;
            throw;
        }
    }

    // 1. A recut lens is confirmed before anything changes.
    if (selected != nullptr && selected->Recut.GetValue()) {
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_INPUT;
        dialog.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
        dialog.text = GetTranslatedText("RECUT_CONFIRMATION_1").Str() + "\n" +
                      GetTranslatedText("RECUT_CONFIRMATION_2").Str() + "\n" +
                      GetTranslatedText("RECUT_CONFIRMATION_3").Str();
        dialog.image.Load("images/message/recut/LoadRecutLens.png");
        SendCycleMessage(dialog);
        // Only an explicit No turns back; any other response goes on with the recut.
        if (dialog.responseId.GetValue() == NCycleMessage::RES_NO) {
            backToReady = true;
            return;
        }
        ShowScreen(1);
    }

    // 2. The run's bookkeeping starts afresh; so does the roughing offset,
    // which belongs to the edge of the previous job's lens.
    status->SetEstimatedCycleTime(0);
    ClearProcessStates();
    ClearCycleFlags();
    status->roughingOffsetActive = false;
    status->roughingOffset = 0.0;
    status->SetCycleRunning(true);

    NPreferences* preferences = machine->GetPreferences();
    const int initProbeStyle = preferences->InitProbeStyle.GetId();
    // Both lenses get the flag, not just the selected one. Any style other than kInitIfNeeded
    // forces the initial probing.
    tray->RightLens.ForceInitialProbing.SetValue(initProbeStyle != kInitIfNeeded);
    tray->LeftLens.ForceInitialProbing.SetValue(initProbeStyle != kInitIfNeeded);

    // Has to run before FillSimulatedData, which copies the front base curve to the front cross
    // curve: an empty base curve becomes 6.0 here and the cross curve then follows with 6.0.
    SetSimulationProbeDataIfNeeded();
    // A calibration's test cut does not start the material counters.
    if (status->activeCalibration == nullptr && machine->GetCounters() != nullptr)
        machine->GetCounters()->StartMaterialCounters(tray, side == NEdgerCycleStatus::kRightEye);

    NCycleMessage preparing;
    preparing.type = NCycleMessage::MSG_TYPE_SILENT;
    preparing.text = GetTranslatedText("PREPARING_PROCESS").Str();
    SendCycleMessage(preparing);

    if (selected == nullptr)
        throw NWException("Unknown eye selected");
    NJob::NLens& lens = *selected;
    NJob::NEye& eye = side == NEdgerCycleStatus::kRightEye ? tray->Frame.RightEye : tray->Frame.LeftEye;
    NJob::NLensToolSelection* selection = eye.GetToolSelection();
    if (selection == nullptr)
        throw NWException("No tool selection for the eye");

    status->cycleType.SetValue(0);
    FillSimulatedData(&lens, &eye);
    // Creates status->cycleParams, so the setters below that refine it can only come after this
    // call.
    FillCycleParams(&lens, &eye);
    status->cycleParams->SetProbeBlankOffset(initProbeStyle == kForceDecentration ||
                                             initProbeStyle == kForceThickDecentration);

    NProbe* probe = machine->GetProbe();
    // Set before the preference is copied into the parameters below, so a simulated probe gives
    // simulated probing even if the preference was off.
    if (probe != nullptr && probe->IsInSimulation())
        preferences->SimulateProbing.SetValue(true);
    status->cycleParams->SetSimulatedProbing(preferences->SimulateProbing.GetValue());
    status->cycleParams->SetCanInitialProbeInsideShape(preferences->CanInitialProbeInsideShape.GetValue());

    // The drill features are checked, and set to the angles they are cut
    // at, before the planner starts (it reads them); a lens whose job gives
    // no front curve keeps its features as the job gives them and is checked,
    // and its angles set, after probing, on the probed curve (the planner
    // reads the drill features only after the pause).
    PreCheckForCollision(&eye, &lens, selection);

    delete status->toolPath;
    // Cleared at once because the steps up to CreateToolPath can throw; the status must not keep a
    // pointer to the deleted tool path in that case.
    status->toolPath = nullptr;

    // Refreshes the lists before ChooseGrooveTool searches the grooving list for an installed
    // tool.
    UpdateToolLists(eye, *selection);
    if (eye.EdgeStyle.Type.GetId() == NJob::FRAME_GROOVE)
        ChooseGrooveTool(eye, lens, *selection);

    if (selection->GetDrillingTool() == nullptr && eye.Drill.GetNumFeatures() > 0)
        std::cout << "No drilling tool" << std::endl;

    RunIfPresent(machine->GetOperatorDoor() != nullptr ? machine->GetOperatorDoor()->mCommandClose : nullptr);
    WaitForMachineToSettle();
    WaitForEStopRelease();
    CheckSafetyCircuitOn();
    // Changes the lens's bevel position, so it has to come before CreateToolPath, which hands the
    // lens to the planner.
    ForceDefaultBevel(eye, lens);
    CreateToolPath(eye, lens, *selection);

    // Both recut steps write into the new tool path, so they sit between its creation and its
    // Start. A calibration cut skips them even when the lens is marked as a recut.
    if (status->activeCalibration == nullptr && lens.Recut.GetValue()) {
        SetRecutProbeData();
        SetRecutStartShape();
    }

    status->toolPath->Start();
    WaitForPhaseList();
    // The order of the || chain matters: a declined question deletes the tool path, and the later
    // checks read it, so the first No must end the evaluation.
    if (!ConfirmPolishLeftOut() || !ConfirmShelfLeftOut(lens) || !ConfirmFinishedShape())
        return;

    // START_PROCESS goes in first and the finishing state last, with the phases between them in
    // tool path order; VerifyProcess checks both ends.
    processStates->push_back(std::make_unique<START_PROCESS>(status, machine, processStates));
    AddCyclePhases();
    processStates->push_back(MakeFinishProcess(status, machine, processStates));

    status->lastPhaseKind = 0;
    status->lastPhaseBladeRadius = 0.0;
    VerifyProcess();
}

// True means go on. No question is asked for a calibration's test cut or when the tool path
// reports that no polish was left out.
bool PREPARE_PROCESS::ConfirmPolishLeftOut()
{
    if (status->activeCalibration != nullptr || !status->toolPath->IsPolishLeftOut())
        return true;
    return ConfirmLeftOut("POLISH_NOT_POSSIBLE", "POLISH_NOT_POSSIBLE_QUESTION",
                          "Polish not possible: the operator took the lens back");
}

// Decides by the job's StepBevel value and not by the tool path, unlike the polish question.
bool PREPARE_PROCESS::ConfirmShelfLeftOut(const NJob::NLens& lens)
{
    // The planner works out the shelf passes, but no process state of this
    // machine cuts them: a lens whose job asks for a step is edged without it.
    if (status->activeCalibration != nullptr || !lens.StepBevel.GetValue())
        return true;
    return ConfirmLeftOut("SHELF_NOT_POSSIBLE", "SHELF_NOT_POSSIBLE_QUESTION",
                          "Step not possible: the operator took the lens back");
}

// Asks only when the planned finished edge departs from the ordered outline by more than the
// sizing tolerance; a departure of exactly the tolerance passes.
bool PREPARE_PROCESS::ConfirmFinishedShape()
{
    if (status->activeCalibration != nullptr)
        return true;
    const double departure = status->toolPath->GetFinishedShapeDeparture();
    // Written as a negated "greater than" so that a departure that is not a number also goes on
    // without a question; "departure <= tolerance" would be false for it.
    if (!(departure > NFinishedShapeCheck::kSizingTolerance))
        return true;
    char shown[32];
    // Rounds to two decimals for the operator: 0.237 is shown as "0.24". The comparison above uses
    // the unrounded value.
    std::snprintf(shown, sizeof shown, "%.2f", departure);
    const NWStringIdVar text(GetStringID("FINISHED_SHAPE_DEPARTS"), NWStringVar("STRING_A", shown));
    const std::string what = NWTranslator::GetTranslatedText(text).Str();
    return Confirm(what, "FINISHED_SHAPE_DEPARTS_QUESTION",
                   "Finished edge outside the ordered outline: the operator took the lens back");
}

// For questions whose first text has no variables: translates it by its ID. The question itself is
// translated in Confirm.
bool PREPARE_PROCESS::ConfirmLeftOut(const char* what, const char* question, const char* declined)
{
    return Confirm(GetTranslatedText(what).Str(), question, declined);
}

// Puts a yes/no question and returns true to go on. On No it takes the started run back: it logs
// the reason, frees the tool path, ends the running cycle and sets backToReady. After false the
// caller must not use status->toolPath, which is null.
bool PREPARE_PROCESS::Confirm(const std::string& what, const char* question, const char* declined)
{
    // Told before anything is cut, as the cycle's other questions: the
    // operator edges as the machine can or takes the lens back.
    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_INPUT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
    dialog.text = what + "\n" + GetTranslatedText(question).Str();
    SendCycleMessage(dialog);
    // Any response other than No counts as consent.
    if (dialog.responseId.GetValue() != NCycleMessage::RES_NO)
        return true;
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_USR2, "%s", declined);
    delete status->toolPath;
    status->toolPath = nullptr;
    status->SetCycleRunning(false);
    backToReady = true;
    return false;
}

// Puts every job log flag back to "N" and the aux spindle mark back to false, so that nothing from
// the previous lens carries over into this run.
void PREPARE_PROCESS::ClearCycleFlags()
{
    for (std::string& flag : status->jobLogFlags)
        flag = "N";
    status->auxSpindleUsed = false;
}

// Leaves a value that is already there untouched and accepts a null parameter. std::to_string
// writes six decimals, so 70.0 is stored as "70.000000".
void PREPARE_PROCESS::SetIfEmpty(NParam* param, double value)
{
    if (param != nullptr && param->IsEmpty())
        param->SetValueAsString(std::to_string(value));
}

void PREPARE_PROCESS::SetSimulationProbeDataIfNeeded()
{
    NProbe* probe = machine->GetProbe();
    const bool simulated = (probe != nullptr && probe->IsInSimulation()) ||
                           machine->GetPreferences()->SimulateProbing.GetValue();
    if (!simulated || status->tray == nullptr)
        return;
    const int side = status->eyeSide.GetValue();
    NJob::NLens* lens = side == NEdgerCycleStatus::kRightEye  ? &status->tray->RightLens
                        : side == NEdgerCycleStatus::kLeftEye ? &status->tray->LeftLens
                                                              : nullptr;
    if (lens == nullptr)
        return;
    SetIfEmpty(&lens->Diameter, 70.0);
    SetIfEmpty(&lens->Thickness, 3.0);
    SetIfEmpty(&lens->FrontCurve.BaseCurve, 6.0);
    SetIfEmpty(&lens->BackCurve.BaseCurve, -6.0);
    SetIfEmpty(&lens->BackCurve.CrossCurve, -6.0);
}

// Runs on every start, simulated or not, and ignores its two parameters: on both lenses the front
// cross curve is overwritten with the front base curve.
void PREPARE_PROCESS::FillSimulatedData(NJob::NLens*, NJob::NEye*)
{
    for (NJob::NLens* lens : {&status->tray->RightLens, &status->tray->LeftLens})
        lens->FrontCurve.CrossCurve.SetValue(lens->FrontCurve.BaseCurve.GetValue());
}

// Builds a fresh parameter set for the run from the probe, the preferences, the installed chuck
// and clamp, the groove and the profile options. It replaces the previous set, so nothing set for
// an earlier lens remains.
void PREPARE_PROCESS::FillCycleParams(NJob::NLens* lens, NJob::NEye* eye)
{
    status->cycleParams = std::make_unique<NCycleParams>();
    NCycleParams& params = *status->cycleParams;
    NPreferences* preferences = machine->GetPreferences();
    // Without a probe these four parameters keep the values NCycleParams was constructed with.
    if (NProbe* probe = machine->GetProbe()) {
        params.SetInitialProbeSpeed(static_cast<float>(probe->mInitialProbeSpeed.GetValue()));
        params.SetProbeSpeed(static_cast<float>(probe->mProbeSpeed.GetValue()));
        params.SetAvoidLensFlexNumPts(probe->mNumAvoidLensFlexPts.GetValue());
        params.SetInitialProbeTriggerAxis(probe->GetInitialProbeTriggerAxis());
    }
    params.SetProbeOrder(preferences->ActiveProbeOrder.GetId());
    params.SetProbeBlankSize(true);
    params.SetSBBeforePolish(preferences->SBBeforePolish.GetValue());
    params.SetAllowSlowdown(preferences->AllowSlowdown.GetValue());

    // A test material: a flat lens of known thickness whatever the job says.
    if (lens->Material.GetId() == kMaterialTest) {
        // These values are written into the job's lens itself, replacing what the job gave, so the
        // later steps and the planner see them too.
        lens->FrontCurve.BaseCurve.SetValue(0.1);
        lens->BackCurve.BaseCurve.SetValue(-0.1);
        lens->BackCurve.CrossCurve.SetValue(-0.1);
        lens->Thickness.SetValue(3.0);
    }

    NChuckStore* chucks = machine->GetProcessData()->GetChuckStore();
    NChuck* chuck = chucks != nullptr ? chucks->GetCurrentlyInstalledChuck(true) : nullptr;
    NTopSideClamp* clamp = chucks != nullptr ? chucks->GetCurrentlyInstalledClamp(true) : nullptr;
    // Used as they are when neither a chuck nor a clamp is installed.
    double a = 40.0;
    double b = 40.0;
    if (clamp != nullptr && chuck == nullptr) {
        a = clamp->GetASize() + 10.0;
        b = clamp->GetBSize() + 5.0;
    } else if (chuck != nullptr && clamp == nullptr) {
        a = chuck->GetASize() + 10.0;
        b = chuck->GetBSize() + 5.0;
    } else if (chuck != nullptr && clamp != nullptr) {
        // The larger value is taken for each direction on its own. A 24 x 15 clamp gives 34 x 20
        // and a 22 x 17 chuck gives 32 x 22, so the block is 34 x 22: one size from each part.
        a = std::max(clamp->GetASize() + 10.0, chuck->GetASize() + 10.0);
        b = std::max(clamp->GetBSize() + 5.0, chuck->GetBSize() + 5.0);
    }
    params.SetBlockDimensions(a, b);
    params.SetGrooveWidth(eye->Groove.Width.GetValue());
    params.SetGrooveDepth(eye->Groove.Depth.GetValue());
    params.SetShelveBeforeFinish(preferences->ShelveBeforeFinish.GetValue());
    params.SetCleanGroove(preferences->CleanGrooves.GetValue());
    NEdgeProfile::NLensProfileOptions* options = machine->GetLensProfileOptions();
    // The edge adjustment depends on whether the job was merged with a frame file; the shelf
    // adjustment below is the frame's in both cases.
    const double edge = status->tray->MergedWithFrameFile.GetValue() ? options->FrameEdgeTraceSizeAdj.GetValue()
                                                                      : options->TraceSizeAdjustment.GetValue();
    params.SetTraceSizeAdjustments(edge, options->FrameShelfTraceSizeAdj.GetValue());
    std::cout << "Cycle Params created" << std::endl;
}

// Checks the drill features first and the shelf second. The shelf is checked even when the drill
// check has to wait for the probed curve. A collision that cannot be resolved leaves by exception.
void PREPARE_PROCESS::PreCheckForCollision(NJob::NEye* eye, NJob::NLens* lens, NJob::NLensToolSelection* selection)
{
    SetDrillAngles(*eye, *lens);
    CheckShelfClearance(*lens, *selection);
}

// Settles the angle of each feature in two passes: CheckDrillClearance tests the angles the job
// gives and records those the operator agreed to change, then the loop sets the rest. With three
// features and a change accepted for feature 1, features 0 and 2 get kDrillAngleDegrees and
// feature 1 keeps its accepted angle.
void PREPARE_PROCESS::SetDrillAngles(NJob::NEye& eye, NJob::NLens& lens)
{
    // The set holds feature indices, which mean nothing for another lens; an index left over would
    // keep a feature from getting the standard angle.
    acceptedDrillAngles.clear();
    // Without a front curve in the job nothing can be checked yet: the pause
    // after probing checks the features on the probed curve. They stay as
    // the job gives them until then: fixed at the standard angle now, the
    // check would test that angle instead of the tilt the probed curve gives
    // them, and miss the collisions it finds for the same features of a lens
    // whose curve is known.
    status->drillCheckAfterProbing = lens.FrontCurve.BaseCurve.IsEmpty();
    if (status->drillCheckAfterProbing)
        return;
    CheckDrillClearance(eye, lens);
    // The angle the operator accepted from the collision check stays; every
    // other feature is drilled at the standard angle.
    for (int i = 0; i < eye.Drill.GetNumFeatures(); ++i) {
        if (acceptedDrillAngles.count(i) != 0)
            continue;
        NJob::NDrillFeature& feature = eye.Drill.GetFeature(i);
        feature.AngleMode.GoToID(NJob::NDrillFeature::ANGLE_ANGLE);
        feature.Angle.SetDegrees(kDrillAngleDegrees);
    }
}

// Tests each feature against the lens and offers the operator the angle that avoids a collision.
// An accepted angle is written into the job's feature at once, so it stays there even if a later
// feature stops the run.
void PREPARE_PROCESS::CheckDrillClearance(NJob::NEye& eye, NJob::NLens& lens)
{
    for (int i = 0; i < eye.Drill.GetNumFeatures(); ++i) {
        NJob::NDrillFeature& feature = eye.Drill.GetFeature(i);
        // -1 marks "no angle offered": if it is still there after a collision was found, no other
        // angle helps and the lens is refused.
        NAngle proposed(-1.0, NAngle::DEGREES);
        if (!feature.DoesFeatureCollide(lens, &proposed))
            continue;
        if (proposed.GetDegrees() == -1.0)
            throw NWException(this, "DRILL_WILL_COLLIDE");
        NWStringVar vars("INT_A", i);
        if (feature.AngleMode.GetId() == NJob::NDrillFeature::ANGLE_ANGLE)
            vars.Set("DBL_A", feature.Angle.GetDegrees());
        else
            vars.Set("DBL_A", "Dynamic");
        vars.Set("DBL_B", proposed.GetDegrees());
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_ERROR;
        dialog.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
        dialog.text =
            NWTranslator::GetTranslatedText(NWStringIdVar(GetStringID("DRILL_WILL_COLLIDE_CHANGE_ANGLE"), vars)).Str();
        SendCycleMessage(dialog);
        // Declining stops the cycle by exception; it does not use backToReady as the questions in
        // Confirm do.
        if (dialog.responseId.GetValue() == NCycleMessage::RES_NO)
            throw NCycleStopException();
        feature.AngleMode.GoToID(NJob::NDrillFeature::ANGLE_ANGLE);
        feature.Angle.SetDegrees(proposed.GetDegrees());
        acceptedDrillAngles.insert(i);
    }
}

// Finds the shelf point nearest the centre and refuses the lens when it lies closer than
// kShelfClearance less the shelving tool's radius. For example, with a clearance of 30 and a tool
// radius of 10 the limit is 20: a smallest radius of 19.5 is refused, 20 passes. Without a
// shelving tool there is no refusal.
void PREPARE_PROCESS::CheckShelfClearance(NJob::NLens& lens, NJob::NLensToolSelection& selection)
{
    // Start value above the radii expected: a shape without points, or with only zero radii,
    // leaves it at 999. Points with radius 0 are left out of the search.
    double minRadius = 999.0;
    const int points = lens.ShelfShape.GetNumPoints();
    for (int j = 0; j < points; ++j) {
        const NJob::NShapePoint point = lens.ShelfShape.GetPoint(j, false);
        const double r = point.R.GetValue();
        if (r != 0.0 && r < minRadius)
            minRadius = r;
    }
    NTool* shelving = selection.GetShelvingTool();
    if (shelving != nullptr && minRadius < kShelfClearance - shelving->GetRadius())
        throw NWException(this, "SHELF_SHAPE_WILL_COLLIDE");
}

// Repairs missing tool choices one kind at a time. Each check asks again after the refresh before
// it, so a refresh for the roughing tool that also finds a finishing tool saves the second one.
void PREPARE_PROCESS::UpdateToolLists(NJob::NEye& eye, NJob::NLensToolSelection& selection)
{
    // Clearing the remembered tools makes the lists choose afresh; the
    // groove tool is kept unless the groove itself has none.
    auto refresh = [&](bool keepGroove) {
        // Read before ClearUID, which forgets the remembered tools, the groove tool included.
        const int groove = selection.mGrooveUID.GetValue();
        selection.ClearUID();
        if (keepGroove)
            selection.mGrooveUID.SetValue(groove);
        selection.UpdateLists();
    };
    if (selection.GetRoughingTool() == nullptr) {
        std::cout << "No Roughing tool, update lists" << std::endl;
        refresh(true);
    }
    if (selection.GetFinishingTool() == nullptr) {
        std::cout << "No finishing tool, update lists" << std::endl;
        refresh(true);
    }
    if (eye.EdgeStyle.Type.GetId() == NJob::FRAME_GROOVE && selection.GetGroovingTool() == nullptr) {
        std::cout << "No Grooving Tool, update lists" << std::endl;
        refresh(false);
    }
}

// Selects an installed grooving tool on the spindle the job asks for, where four axes mean the aux
// spindle, and sets the groove angle to match. If no installed tool fits, the selection and the
// angle stay as they are.
void PREPARE_PROCESS::ChooseGrooveTool(NJob::NEye&, NJob::NLens& lens, NJob::NLensToolSelection& selection)
{
    bool useAux = lens.GrooveAngle.UseAux.GetValue();
    NAuxSpindle* aux = machine->GetAuxSpindle();
    // A real machine whose aux spindle is only simulated cannot groove there, so the main
    // spindle's tool is searched instead. In a fully simulated machine the job's wish stands.
    if (!machine->InSimulation() && aux != nullptr && aux->IsInSimulation())
        useAux = false;
    NListParam& list = selection.GetList(NJob::NLensToolSelection::GROOVING);
    for (unsigned i = 0; i < list.GetItemCount(); ++i) {
        const NListItem* item = list.GetListItem(static_cast<int>(i));
        NTool* tool = item != nullptr ? static_cast<NTool*>(item->GetItem()) : nullptr;
        if (tool == nullptr || !tool->IsInstalled())
            continue;
        const bool fourAxes = tool->GetLocation()->HasFourAxes();
        // The loop goes on after a match, so of several fitting tools the last one in the list is
        // selected.
        if (fourAxes == useAux) {
            list.GoToID(item->GetId());
            lens.GrooveAngle.Type.GoToID(NJob::EDGE_ANGLE_FIXED);
            lens.GrooveAngle.Modifier.SetDegrees(useAux ? 10.0 : 0.0);
        }
    }
}

// Waits until no stop request is being cleared and no task is scheduled, and throws after
// kSettleLimitMs. A missing event manager or scheduler counts as settled. The steady clock keeps
// the limit right when the system time is changed.
void PREPARE_PROCESS::WaitForMachineToSettle()
{
    NMachineEventManager* events = machine->GetEventManager();
    NScheduler* scheduler = machine->GetScheduler();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleLimitMs);
    while ((events != nullptr && events->IsClearingStopRequest()) ||
           (scheduler != nullptr && scheduler->HasTasksScheduled())) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw NWException(this, "ERR_MACHINE_NOT_SETTLED");
        Wait(kSettlePollMs);
    }
}

// Asks the operator to release the e-stop, again and again until it reads released; there is no
// time limit. With the 24 V on, nothing is asked. Whether the circuit really comes on afterwards
// is left to CheckSafetyCircuitOn.
void PREPARE_PROCESS::WaitForEStopRelease()
{
    NSafety* safety = machine->GetSafety();
    if (safety == nullptr || safety->m24vOk.GetValue())
        return;
    // The operator's answer ends each round; a stop ends the wait.
    while (safety->mEStop.GetValue()) {
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_INPUT;
        dialog.buttons = NCycleMessage::MSG_BUTTONS_OK;
        dialog.text = GetTranslatedText("RELEASE_ESTOP").Str();
        SendCycleMessage(dialog);
        Wait(kSettlePollMs);
    }
}

void PREPARE_PROCESS::CheckSafetyCircuitOn()
{
    // No lens starts while the safety circuit is off: a 24 V the daemon
    // switched off, or one that went after an e-stop, waits for the reset
    // that asks for it again. A circuit just asked for comes on within the
    // settling time.
    NSafety* safety = machine->GetSafety();
    if (safety == nullptr || safety->IsInSimulation() || machine->InSimulation())
        return;
    // Both are needed: the 24 V must be present and the safety state must have reached ALL_ON.
    auto on = [safety] {
        return safety->m24vOk.GetValue() && safety->mCurrentState.GetValue() == NSafety::ALL_ON;
    };
    constexpr unsigned long kSafetyOnLimitMs = 3000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyOnLimitMs);
    // Waiting makes sense only while ALL_ON is requested; otherwise nothing would bring the
    // circuit on and the refusal comes without delay.
    while (!on() && safety->mRequestedState.GetValue() == NSafety::ALL_ON &&
           std::chrono::steady_clock::now() < deadline)
        Wait(kSettlePollMs);
    // Asked once more after the loop, so a circuit that came on during the last wait still counts.
    if (on())
        return;
    // If the daemon switched the outputs off, its own error is thrown because it names the cause;
    // the general text below is for the other cases.
    if (NMachineParts* parts = machine->GetMachineParts())
        if (std::optional<NWException> off = parts->GetDaemonWatch().OutputsSwitchedOff())
            throw *off;
    throw NWException(this, "ERR_SAFETY_CIRCUIT_OFF");
}

// For an automatic bevel position, replaces both the modifier and the default percentage with the
// placement set for the frame type. With a placement of 50, a modifier of 40 becomes 50. Other
// bevel position types keep the job's values.
void PREPARE_PROCESS::ForceDefaultBevel(NJob::NEye& eye, NJob::NLens& lens)
{
    if (lens.BevelPosition.Type.GetId() != kBevelAutomatic)
        return;
    const int type = eye.EdgeStyle.Type.GetId();
    double placement = 0.0;
    // The frame type's ID also serves as the index of its preference group. Types other than these
    // three keep a placement of 0.
    if (type == NJob::FRAME_METAL || type == NJob::FRAME_PLASTIC || type == NJob::FRAME_GROOVE)
        placement = machine->GetFramePreferences()->GetFrameGroup(static_cast<unsigned>(type)).mDcs.mPlacement.GetValue();
    const double modifier = lens.BevelPosition.Modifier.GetValue();
    if (modifier != placement) {
        std::cout << " Forcing bevel position modifier to default for automatic " << std::endl
                  << " From " << modifier << " to " << placement << std::endl;
        NLog::Log(logSourcePointer, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Override bevel to %f%%", placement);
        lens.BevelPosition.Modifier.SetValue(placement);
    }
    const double percent = lens.BevelPosition.GetDefaultPercentModifier();
    if (percent != placement) {
        std::cout << " Forcing mDefaultPercentModifier bevel position modifier to default for automatic "
                  << std::endl
                  << " From " << percent << " to " << placement << std::endl;
        NLog::Log(logSourcePointer, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Override default bevel to %f%%", placement);
        lens.BevelPosition.SetDefaultPercentModifier(placement);
    }
}

// Creates the tool path but does not start it, so the recut data can still be added. The status
// holds the result as a raw pointer, which the next run or a declined question deletes.
void PREPARE_PROCESS::CreateToolPath(NJob::NEye& eye, NJob::NLens& lens, NJob::NLensToolSelection& selection)
{
    NChuckStore* chucks = machine->GetProcessData()->GetChuckStore();
    NProbe* probe = machine->GetProbe();
    NChuck* chuck = chucks->GetCurrentlyInstalledChuck(false);
    NTopSideClamp* clamp = chucks->GetCurrentlyInstalledClamp(false);
    const double hysteresis = probe != nullptr ? probe->mProbeHysteresis.GetValue() : 0.0;
    const ToolPathMaker& maker = ToolPathMakerSlot();
    status->toolPath = maker ? maker(&lens, &eye, status->cycleParams.get(), &selection,
                                     machine->GetLensProfileOptions(), hysteresis, chuck, clamp)
                             : new NToolPath(&lens, &eye, status->cycleParams.get(), &selection,
                                             machine->GetLensProfileOptions(), hysteresis, chuck, clamp, false);
    // The size adjustment is left out for a calibration's test cut and for a job whose source has
    // ID 0.
    status->toolPath->SetUseTraceSizeAdj(status->activeCalibration == nullptr &&
                                         status->tray->Source.GetId() != 0);
    selection.SaveToolUID();
}

// Polls until the planner has its phase list, which the questions and AddCyclePhases depend on.
// Throws when the planner timeout has passed.
void PREPARE_PROCESS::WaitForPhaseList()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gPlannerTimeoutMs.load());
    while (!status->toolPath->ArePhasesPrepared()) {
        status->MonitorThreads();
        if (std::chrono::steady_clock::now() >= deadline)
            throw NWException("Timeout preparing toolpath");
        Wait(NCycleState::kWaitSliceMs);
    }
    // The list can become ready during the last wait, which ends the loop without another look at
    // the threads; this call makes up for it.
    status->MonitorThreads();
}

// The factory may be a local object: the queue receives copies of its prototypes, so nothing in
// the queue refers to the factory once it is gone.
void PREPARE_PROCESS::AddCyclePhases()
{
    NEdgerCycleProcessStateFactory factory(status, machine, processStates);
    factory.AddCyclePhases();
}

// Guards the frame of the queue, START_PROCESS in front and FINISH_PROCESS at the back. A missing
// or empty queue passes without an error.
void PREPARE_PROCESS::VerifyProcess()
{
    if (processStates == nullptr || processStates->empty())
        return;
    if (ProcessStateId(*processStates->front()) != "START_PROCESS")
        throw NWException(this, "INVALID_FIRST_STATE");
    if (ProcessStateId(*processStates->back()) != "FINISH_PROCESS")
        throw NWException(this, "INVALID_LAST_STATE");
}

// Builds the path of a file kept from the lens's earlier cut, chosen by eye and by whether that
// eye's drill data has EdgeChemClip set. The right eye of job "1234" with it set gives
// "previousjobs/1234/RightProbeChemData.xml". The names passed in must begin with a slash.
std::string PREPARE_PROCESS::RecutFile(const char* chemRight, const char* right, const char* chemLeft,
                                       const char* left) const
{
    const bool isRight = status->eyeSide.GetValue() == NEdgerCycleStatus::kRightEye;
    NJob::NTray* tray = status->tray;
    const char* name = isRight ? (tray->Frame.RightEye.Drill.EdgeChemClip.GetValue() ? chemRight : right)
                               : (tray->Frame.LeftEye.Drill.EdgeChemClip.GetValue() ? chemLeft : left);
    return "previousjobs/" + tray->Number.GetValue() + name;
}

// Loads the probe data kept from the earlier cut into the probe and the new tool path's profile.
// Without the file or a probe it only prints a message, and the run continues with nothing
// changed.
void PREPARE_PROCESS::SetRecutProbeData()
{
    const std::string path = RecutFile("/RightProbeChemData.xml", "/RightProbeData.xml", "/LeftProbeChemData.xml",
                                       "/LeftProbeData.xml");
    std::error_code error;
    NProbe* probe = machine->GetProbe();
    if (!std::filesystem::is_regular_file(path, error) || probe == nullptr) {
        std::cout << "Error Loading recut probe data from " << path << std::endl;
        return;
    }
    std::cout << "Loading recut probe data from " << path << std::endl;
    // The old curves and points go first, so the loaded data is not mixed with that of the lens
    // before.
    status->lowerSectorCurve.reset();
    status->upperSectorCurve.reset();
    probe->mLowerProbeData.ClearPoints();
    probe->mUpperProbeData.ClearPoints();
    NEdgeProfile::NLensProfile* profile = status->toolPath->GetLensProfile();
    profile->LoadFromXml(path, &probe->mLowerProbeData, &probe->mUpperProbeData);
    const double radius = probe->mProbeTipsRadius.GetValue();
    // Built only after LoadFromXml, since the curves are made from the points it puts into the
    // probe's lower and upper data.
    status->lowerSectorCurve =
        std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(probe->mLowerProbeData, radius, true);
    status->upperSectorCurve =
        std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(probe->mUpperProbeData, radius, false);
    profile->SetProbeData(status->lowerSectorCurve, status->upperSectorCurve);
}

// Gives the tool path the final shape of the earlier cut as its blank shape. Without the file the
// tool path keeps the blank shape it has, and nothing is reported.
void PREPARE_PROCESS::SetRecutStartShape()
{
    const std::string path = RecutFile("/RightFinalChemShape.xml", "/RightFinalShape.xml", "/LeftFinalChemShape.xml",
                                       "/LeftFinalShape.xml");
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return;
    // Held by a unique_ptr while loading, so the shape is freed if LoadFromXml throws; release
    // then hands the pointer over, and nothing here deletes it afterwards.
    auto shape = std::make_unique<NJob::NShape>("", nullptr);
    shape->LoadFromXml(path);
    status->toolPath->SetBlankShape(shape.release());
}

} // namespace NEdgerCycleStates
