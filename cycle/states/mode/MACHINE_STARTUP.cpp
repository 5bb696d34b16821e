/*
 * Takes the machine from program start to the state in which it can be used: it reports earlier
 * failed starts and damaged setup files, rotates large logs, powers and initialises the motion
 * system and takes a backup. ExecuteState sets startupDone and removes the start counter file only
 * at its very end. An exception on the way therefore leaves both untouched, and the new start-up
 * state that HandleError creates runs the whole sequence again. GetNextState goes to the machine
 * setup, to the follow-up state or to the wait for a reset.
 */
#include "cycle/states/mode/MACHINE_STARTUP.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/mode/EStopRelease.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/states/mode/NMachinePower.h"
#include "drive/board/NTechnosoftBoard.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NAxisPart_RevA.h"
#include "machine/backup/NBackup.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineEventManager.h"
#include "machine/core/NMachineParts.h"
#include "machine/core/NScheduler.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/safety/NSafety.h"
#include "machine/part/NPartCommand.h"
#include "nutils/param/NStringParam.h"
#include "nutils/setup/NSetupDamage.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"
#include "tooling/NProcessData.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

using namespace NUtils;
namespace fs = std::filesystem;

namespace NEdgerCycleStates {

void MACHINE_STARTUP_Language::DefineText()
{
    SetText("PROCESS_FILES_ADDED",
            "Some process data files have been restored.\nThis is expected after a software install or update. If "
            "settings are incorrect, please restore a backup file.");
    SetText("NEW_SOFTWARE_AVAILABLE", "A new software version is available.\n%STRING_A%\nDo you want to install it?");
    SetText("DOWNLOADING", "Downloading...");
    SetText("CORRUPTED_FILE", "The downloaded file is corrupted. Update process cancelled. Press ok to continue.");
    SetText("WAIT", "Getting ready...");
    SetText("TECHNOSOFT_UPDATED", "The motion system hardware has been updated to a new software revision. The "
                                  "machine needs to reboot. Press OK to shutdown.");
    SetText("DOWNLOADING_ANTIVIRUS", "Updating Windows Defender Antivirus Definitions...");
    SetText("MOTION_BOARD_ERR", "Unable to initialize one or several motion boards.\nPlease replace faulty "
                                "hardware.\nDiagnostic screen is disabled!");
    SetText("RELEASE_ESTOP", "Release the E-STOP Button to continue");
    // The names between percent signs are filled from an NWStringVar with the same names. A
    // placeholder added here must also be set in CheckStartupCounter.
    SetText("ERR_SW_START", "The software did not complete its last %INT_A% starts. Its settings were kept as "
                            "they are.");
    SetText("ERR_SW_START_SET_ASIDE",
            "The software did not complete its last %INT_A% starts, so its settings were set aside (kept in "
            "setup_Error): this start uses the factory settings, with only the machine's own settings (machine.xml) "
            "kept. Please check the settings or restore a backup.");
    SetText("ERR_SW_START_NOT_SET_ASIDE",
            "The software did not complete its last %INT_A% starts. Its settings could not be set aside "
            "(%STRING_A%) and stay in use.");
    // TellSetAsideFiles joins these six texts into one message: one of the first two, one of the
    // next two, the kept settings if there are any, and the request to check.
    SetText("SETUP_FILE_SET_ASIDE", "The setup file %FILE% was damaged and has been set aside as %ASIDE%.");
    SetText("SETUP_FILE_NOT_SET_ASIDE", "The setup file %FILE% is damaged and could not be set aside.");
    SetText("SETUP_FILE_FACTORY", "The factory settings of %FACTORY% are used in its place.");
    SetText("SETUP_FILE_BUILT_IN", "The built-in settings are used in its place.");
    SetText("SETUP_FILE_KEPT", "Taken from the damaged file all the same: %SETTINGS%.");
    SetText("SETUP_FILE_CHECK", "Please check these settings or restore a backup.");
    SetText("ERR_MACHINE_NOT_SETTLED",
            "The machine did not finish handling the operator door within %STRING_A% seconds.");
}

MACHINE_STARTUP::MACHINE_STARTUP(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp)
    : NEdgerCycleState(status, machine), NWLanguage(MACHINE_STARTUP_Language().GetClassID()), followUpState(followUp)
{
}

// Frees a follow-up state that was not handed on. After GetNextState the pointer is null.
MACHINE_STARTUP::~MACHINE_STARTUP()
{
    delete followUpState;
}

int MACHINE_STARTUP::Ask(int type, int buttons, const std::string& text)
{
    NCycleMessage dialog;
    dialog.type = type;
    dialog.buttons = buttons;
    dialog.text = text;
    SendCycleMessage(dialog);
    return dialog.responseId.GetValue();
}

// Lets callers pass a command of a part without testing it first: a null command is skipped.
void MACHINE_STARTUP::Run(NPartCommand* command)
{
    if (command != nullptr)
        command->Do(true);
}

// ---------------------------------------------------------------- ExecuteState

void MACHINE_STARTUP::ExecuteState()
{
    // Stands outside the startupDone test, so the counter file is looked at each time this state
    // runs.
    CheckStartupCounter();
    if (!status->startupDone) {
        ShowScreen(SCREEN_CYCLE_MESSAGE);
        TellToWait();
        TellSetAsideFiles();
        ClearOldCSV();
        CheckDataFiles();
        InitMotionSystem();
        ShowScreen(SCREEN_HOME);

        if (NLensClamp* clamp = machine->GetLensClamp()) {
            NLogSource source(GetStateID());
            NLog::Log(&source, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Validating ClampCloseSpeed%%");
            // Its observers check the stored close speed again.
            clamp->mCloseSpeed.SetChanged(true, nullptr);
            clamp->mCloseSpeed.NotifyObservers();
        }

        std::printf("MACHINE_STARTUP take daily backup if needed\n");
        std::fflush(stdout);
        NBackup backup(machine->GetSerialNumber());
        backup.TakeDailyBackup();
    }
    // Reached only when none of the steps above threw, so a start that broke off does not count as
    // done.
    status->startupDone = true;
    std::error_code ignored;
    // Removing the file records that this start was completed. The error code keeps a failed
    // removal from throwing.
    fs::remove(kStartupCounterPath, ignored);
}

void MACHINE_STARTUP::CheckStartupCounter()
{
    // The overload with an error code does not throw. A missing or unreadable entry simply means
    // that there is nothing to report.
    std::error_code error;
    if (!fs::is_regular_file(kStartupCounterPath, error))
        return;
    std::ifstream in(kStartupCounterPath);
    std::stringstream text;
    text << in.rdbuf();
    // Closed before the file may be removed below.
    in.close();
    // Text that is not a number counts as 0.
    const int failedStarts = std::atoi(text.str().c_str());
    // The limit itself is still tolerated; only a higher count is reported. The file is removed
    // before the dialog appears, so the count begins anew after a report.
    if (failedStarts > kFailedStartsReported) {
        fs::remove(kStartupCounterPath, error);
        // Said as it was done: the start counter sets the settings aside
        // only after more starts than are reported here.
        NWStringVar vars;
        vars.Set("INT_A", failedStarts);
        vars.Set("STRING_A", status->setupNotSetAsideBecause);
        // Settings that were set aside win. Otherwise a recorded reason means that setting them
        // aside was tried and failed, and without a reason the settings were simply kept.
        const char* key = status->setupSetAside                     ? "ERR_SW_START_SET_ASIDE"
                          : !status->setupNotSetAsideBecause.empty() ? "ERR_SW_START_NOT_SET_ASIDE"
                                                                     : "ERR_SW_START";
        Ask(NCycleMessage::MSG_TYPE_ERROR, NCycleMessage::MSG_BUTTONS_OK,
            NWException(this, key, vars).GetStringTranslatedForUI(false));
    }
}

void MACHINE_STARTUP::TellToWait()
{
    Ask(NCycleMessage::MSG_TYPE_SILENT, NCycleMessage::MSG_BUTTONS_NONE, GetText("WAIT").GetUTF8());
}

void MACHINE_STARTUP::TellSetAsideFiles()
{
    // Tidies a path for display by its text alone, without looking at the disk: "setup/./a.xml" is
    // shown as "setup/a.xml".
    const auto shown = [](const std::string& path) {
        return path.empty() ? path : fs::path(path).lexically_normal().string();
    };
    for (const NSetAsideFile& record : NSetupDamage::Take()) {
        NWStringVar vars;
        vars.Set("FILE", shown(record.mFile));
        vars.Set("ASIDE", shown(record.mAside));
        vars.Set("FACTORY", shown(record.mFactory));
        std::string settings;
        for (const std::string& setting : record.mKept)
            settings += (settings.empty() ? "" : ", ") + setting;
        vars.Set("SETTINGS", settings);
        // An empty field in the record selects the text: no mAside means the damaged file stayed
        // where it was, and no mFactory means built-in settings took its place.
        std::string text = GetTranslatedText(record.mAside.empty() ? "SETUP_FILE_NOT_SET_ASIDE" : "SETUP_FILE_SET_ASIDE").Str();
        text += "\n" + GetTranslatedText(record.mFactory.empty() ? "SETUP_FILE_BUILT_IN" : "SETUP_FILE_FACTORY").Str();
        if (!record.mKept.empty())
            text += "\n" + GetTranslatedText("SETUP_FILE_KEPT").Str();
        text += "\n" + GetTranslatedText("SETUP_FILE_CHECK").Str();
        // The variables are replaced once, over the joined text, so the placeholders of all its
        // pieces are filled. Each record gets a dialog of its own.
        Ask(NCycleMessage::MSG_TYPE_ERROR, NCycleMessage::MSG_BUTTONS_OK, vars.ReplaceVariables(text));
    }
}

void MACHINE_STARTUP::ClearOldCSV()
{
    std::error_code error;
    if (!fs::is_directory(kLogFolder, error))
        return;
    // The names are collected before anything is renamed, because changing a folder while
    // iterating over it may or may not show up in the iteration.
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(kLogFolder, error)) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError))
            paths.push_back(std::string(kLogFolder) + "/" + entry.path().filename().string());
    }
    for (const std::string& path : paths) {
        // A file ending in ".old.csv" contains ".csv" as well, so it needs the second test, or the
        // older generation would be rotated again.
        if (path.find(".csv") == std::string::npos || path.find(".old.csv") != std::string::npos)
            continue;
        std::error_code sizeError;
        const auto bytes = fs::file_size(path, sizeError);
        // The division drops the remainder, so 1999 bytes count as 1. A file is moved only when
        // its whole kilobytes exceed the limit, and one whose size cannot be read is left alone.
        if (sizeError || bytes / 1000 <= kCsvRotateKBytes)
            continue;
        const std::string base = path.substr(0, path.find(".csv"));
        // One older generation is kept.
        std::error_code moveError;
        // The older file goes first, so that the name is free for the rename: "run.csv" becomes
        // "run.old.csv". A failure of either step is ignored and does not hold up the start.
        fs::remove(base + ".old.csv", moveError);
        fs::rename(base + ".csv", base + ".old.csv", moveError);
    }
}

void MACHINE_STARTUP::CheckDataFiles()
{
    if (machine->GetProcessData()->AreProcessDataAdded())
        Ask(NCycleMessage::MSG_TYPE_ERROR, NCycleMessage::MSG_BUTTONS_OK, GetText("PROCESS_FILES_ADDED").GetUTF8());
}

// Waits until the event manager has finished clearing a stop request and the scheduler has no
// tasks left. Either of them may be missing and then counts as idle.
void MACHINE_STARTUP::WaitForMachineToSettle()
{
    NMachineEventManager* events = machine->GetEventManager();
    NScheduler* scheduler = machine->GetScheduler();
    auto busy = [&] {
        return (events != nullptr && events->IsClearingStopRequest()) ||
               (scheduler != nullptr && scheduler->HasTasksScheduled());
    };
    // A steady clock is used, so setting the system time during start-up neither shortens nor
    // lengthens the limit.
    const auto start = std::chrono::steady_clock::now();
    while (busy()) {
        // Tested only while the machine is still busy, so one that settles just after the limit is
        // not refused if the loop condition sees it idle first.
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kSettleLimitMs))
            throw NWException(this, "ERR_MACHINE_NOT_SETTLED",
                              NWStringVar("STRING_A", static_cast<int>(kSettleLimitMs / 1000)));
        Wait(100);
    }
}

// The order matters: e-stop released, door closed, machine settled, power on, drive communication,
// and only then the axes. Each step relies on the ones before it.
void MACHINE_STARTUP::InitMotionSystem()
{
    NSafety* safety = machine->GetSafety();
    ModeStates::WaitForEStopRelease(
        *machine, *status, [this](int type, int buttons, const std::string& text) { return Ask(type, buttons, text); },
        GetText("RELEASE_ESTOP").GetUTF8());

    NOperatorDoor* door = machine->GetOperatorDoor();
    // The door counts as closed only when its safety switch and its own state agree. A missing
    // door counts as not closed, so the operator is asked as well.
    const bool doorClosed =
        door != nullptr && door->mSensorSafetySwitch.GetValue() && door->mCurrentState.GetValue() == "CLOSE";
    if (!doorClosed)
        Ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK,
            "Press OK to close operator door and finish machine startup");
    Ask(NCycleMessage::MSG_TYPE_SILENT, NCycleMessage::MSG_BUTTONS_NONE, "Initializing...");

    // A simulated machine has gone through the dialogs by now but drives no hardware. It skips the
    // lens question too.
    if (machine->InSimulation())
        return;

    if (door != nullptr)
        Run(door->mCommandClose);
    // The door command can leave scheduled work behind. Power is switched on only after that work
    // is finished, and a timeout here ends the start with an error.
    WaitForMachineToSettle();
    Wait(2000);

    if (safety != nullptr)
        Run(safety->mCommandTurnAllOn);
    if (NTechnosoftMotionSystem* drives = machine->GetHardwareInterface()->GetMotionSystem())
        drives->InitCommunication();
    Wait(1000);

    // Every axis is initialised; the failures are collected and start-up goes on.
    NWException boardErrors(GetStringID("MOTION_BOARD_ERR"));
    bool anyError = false;
    for (NAxisPart* axis : {machine->GetAxis_X(), machine->GetAxis_Z(), machine->GetAxis_C()}) {
        if (axis == nullptr || axis->GetInitCommand() == nullptr)
            continue;
        // The command catches its own exception and adds it to boardErrors, so a failure shows
        // only as a longer list. Growing from 0 to 1 children marks this axis as failed.
        const size_t before = boardErrors.GetChildren().size();
        axis->GetInitCommand()->ExecuteCommandAndCatchException(&boardErrors);
        anyError = anyError || boardErrors.GetChildren().size() != before;
    }
    if (anyError)
        boardErrors.DebugPrint();

    NMachineParts* parts = machine->GetMachineParts();
    if (parts != nullptr && parts->DoesMachineNeedToReboot()) {
        // Only OK switches the machine off. After a cancel the start goes on, with the reboot
        // still outstanding.
        const int answer = Ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK_CANCEL,
                               GetText("TECHNOSOFT_UPDATED").GetUTF8());
        if (answer == NCycleMessage::RES_OK)
            NMachinePower::PowerOff(machine->IsHostSimulated());
    }
    if (parts != nullptr)
        parts->AllowIoUpdates();

    // The cast gives null for another kind of Z axis, which then keeps its ratio untouched.
    if (auto* z = dynamic_cast<NAxisPart_RevA*>(machine->GetAxis_Z())) {
        if (NTechnosoftBoard* board = z->GetBoard()) {
            // 3 for the 2000-count probe, 5 for the standard one.
            const bool highRes = machine->GetHardwareInterface()->UseHighResProbe();
            // Written at each start that drives real hardware, so a probe resolution chosen in the
            // machine setup reaches the board the next time this runs.
            board->GetMemory().GetIntVariable("vProbeIURatio").Set(highRes ? 3 : 5);
        }
    }
    GetLensIfNeeded();
}

// Helps to take out a lens that was left in the clamp. Without a Yes nothing is moved. It comes
// last in the initialisation because it runs door and clamp commands.
void MACHINE_STARTUP::GetLensIfNeeded()
{
    const int answer =
        Ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_YES_NO, "Is there a lens currently loaded?");
    if (answer != NCycleMessage::RES_YES)
        return;
    NOperatorDoor* door = machine->GetOperatorDoor();
    NLensClamp* clamp = machine->GetLensClamp();
    if (door != nullptr)
        Run(door->mCommandClose);
    if (clamp != nullptr) {
        Run(clamp->mCommandReset);
        Run(clamp->mCommandOpen);
    }
    // The door is opened before the question, so that the operator can reach the lens when OK
    // starts the soft opening.
    if (door != nullptr)
        Run(door->mCommandOpen);
    Ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK, "Press OK to unclamp the lens");
    if (clamp != nullptr)
        Run(clamp->mCommandSoftOpen);
}

// ---------------------------------------------------------------- successors

NCycleState* MACHINE_STARTUP::GetNextState(NCycleCommand* command)
{
    // A command that arrives during start-up is dropped.
    if (!command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // Taken out of the member first, since each path below either passes the state on or finds it
    // null. The destructor then has nothing left to delete.
    NEdgerCycleState* followUp = followUpState;
    followUpState = nullptr;
    const NStringParam* serial = machine->GetSerialNumber();
    // A machine still carrying the unset serial number is sent to the setup, with the follow-up
    // state passed along. Leaving that setup without entering a number brings it back at the next
    // start. Simulated machines are exempt.
    if (!machine->InSimulation() && serial != nullptr && serial->GetValue() == kSerialNumberNotSet)
        return NEdgerModeStateMaker::Of(status).MachineSetup(status, machine, followUp);
    if (followUp != nullptr)
        return followUp;
    return Maker().WaitForReset(status, machine, nullptr);
}

// Start-up is tried again with a new state. The follow-up state is not passed on: it stays with
// this one and is deleted with it, so the retry ends in the setup or in the wait for a reset.
NCycleState* MACHINE_STARTUP::HandleError(std::string)
{
    // A stop request left standing is cleared only while the machine is not running.
    if (!machine->IsMachineRunning())
        machine->ClearStopRequest();
    return Maker().MachineStartup(status, machine, nullptr);
}

} // namespace NEdgerCycleStates
