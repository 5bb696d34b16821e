/*
 * Turns what the operator asks for into commands of the cycle. A changed CurrentPage or Command
 * reaches UpdateObserver, which passes it to OnScreenRequest or OnCommand; these look the text up
 * in maps the constructor built from the machine's parts and the edger status, then call the
 * cycle. Pages come in through the direct methods instead, which send the same command numbers
 * without a lookup. The requested screen and the stop guard are shared between threads under
 * mMutex, which is released before the cycle is called. The maps are filled once in the
 * constructor and only read afterwards.
 */
#include "ui/binding/cycle/HmiCycleInterface.h"

#include "cycle/engine/NEdgerCycle.h"
#include "machine/core/NMachine.h"
#include "machine/part/NPart.h"
#include "machine/part/NPartCommand.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/text/NWString.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"
#include "ui/binding/cycle/CycleConsole.h"
#include "ui/binding/cycle/NUxCycleControl.h"
#include "ui/binding/cycle/PageErrorDialogs.h"
#include "ui/binding/widgets/NUxBinding.h"
#include "ui/binding/widgets/NUxString.h"

#include <algorithm>
#include <cstdio>

namespace {

using NCycleConsole::Say;

// The request flag of the edger status with that parameter name, or null.
NUtils::NUIBoolParam* FindRequest(NEdgerCycleStatus* status, const std::string& name)
{
    // The two arrays are parallel: a flag's name stands at the flag's own index, so a reordering
    // of one must be made in the other too.
    for (size_t i = 0; i < status->calibrationRequests.size(); ++i)
        if (name == NEdgerCycleStatus::kCalibrationRequestNames[i])
            return &status->calibrationRequests[i];
    return nullptr;
}

} // namespace

HmiCycleInterface::HmiCycleInterface(NEdgerCycle* cycle, TickSource tick)
    : mCycle(cycle), mTick(tick ? std::move(tick) : TickSource([] { return NThread::GetTickMs(); }))
{
    CurrentPage.Init("cyclemessage", "CurrentPage");
    Command.Init("", "Command");
    CurrentPage.AddObserver(this);
    Command.AddObserver(this);
    CreatePartCommandMap();
    CreateStateSwitchMaps();
    // The HMI may write only the words acted on (and the empty text).
    Command.SetChoices(KnownCommandWords());
    mCurrentPageWidget = std::make_unique<NUxString>(&CurrentPage, kPrefix);
    mCommandWidget = std::make_unique<NUxString>(&Command, kPrefix);
    // Without a cycle, or with a cycle that has no message pointer, mPageErrors stays null and
    // page errors go to the console and the log only.
    if (mCycle != nullptr && mCycle->GetMessagePointer() != nullptr)
        mPageErrors = std::make_unique<PageErrorDialogs>(
            mCycle->GetMessagePointer(), [this] { return GetCurrentPage(); },
            [this](const std::string& page) { SetCurrentPage(page); });
    // Settings the HMI writes and the binding refuses are told to the operator.
    NUxBinding::ReportRefusalsTo(this);
}

HmiCycleInterface::~HmiCycleInterface()
{
    // The users of this object are cut off before its members go: first the reports of refused
    // writes, then the page-error dialogs, whose two callbacks capture this and reach into
    // CurrentPage.
    NUxBinding::StopReportingTo(this);
    mPageErrors.reset();
    CurrentPage.RemoveObserver(this);
    Command.RemoveObserver(this);
}

bool HmiCycleInterface::MakeCycleControl(CycleControlParams* params, const std::string& prefix,
                                         const std::string& commandAddress, bool noPauseSwitch,
                                         UxCycleControl* widget)
{
    if (widget == nullptr)
        return false;
    NCycleStatus* status = mCycle != nullptr ? mCycle->GetStatus() : nullptr;
    auto control = std::make_unique<NUxCycleControl>(params, status, prefix, commandAddress, noPauseSwitch);
    *widget = control->GetRecord();
    // The lock covers only the list; the control is built before it is taken.
    std::lock_guard<std::mutex> lock(mControlsMutex);
    mControls.push_back(std::move(control));
    return true;
}

std::string HmiCycleInterface::MakePartCommandKey(const NUtils::NWStringID& part, const NUtils::NWStringID& command)
{
    std::string key = part.ToString() + "_" + command.GetKey();
    // Example: part text "A B" and command key "C:D" give "A_B_C_D".
    std::replace_if(key.begin(), key.end(), [](char c) { return c == ' ' || c == ':'; }, '_');
    return key;
}

void HmiCycleInterface::CreatePartCommandMap()
{
    std::printf("CyclePointer %p\n", static_cast<void*>(mCycle));
    NMachine* machine = mCycle != nullptr ? mCycle->GetMachine() : nullptr;
    std::printf("%p\n", static_cast<void*>(machine));
    std::fflush(stdout);
    if (machine == nullptr)
        return;
    for (NPart* part : machine->GetParts()) {
        if (part == nullptr)
            continue;
        // The map holds plain pointers, so the commands must outlive this object. On equal keys
        // emplace keeps the first command; "A B" and "A:B", for instance, both become "A_B".
        for (NPartCommand* command : part->GetListOfCommands())
            if (command != nullptr)
                mPartCommands.emplace(MakePartCommandKey(part->GetName(), command->GetName()), command);
    }
}

void HmiCycleInterface::CreateStateSwitchMaps()
{
    // The screens and command names are filled in before the status is looked at, so they exist
    // without a cycle too. "job" and "production" lead to the same number, 1.
    mScreens = {{"job", 1},      {"production", 1}, {"tool", 3}, {"calibration", 4}, {"diagnostic", 5},
                {"cleaning", 6}, {"home", 7},       {"cyclemessage", 8}};
    mCommandIds = {{"ShowScreen", 0},        {"DownloadJob", 1},      {"StartProcess", 2},
                   {"StopProcess", 3},       {"RunDiagnostics", 4},   {"StartCalibration", 5},
                   {"CleanPolishWheel", 8},  {"MachineSetup", 9},     {"CalAutoSelect", 10},
                   {"ExecutePartCommand", 11}, {"CleanMoveBevel", 14}, {"CleanMoveSize", 15},
                   {"CleanMoveHome", 16}};
    // Left is the word the HMI writes, right the parameter name of the request flag it raises. A
    // pair whose flag FindRequest does not find is left out, and its word is then missing from
    // KnownCommandWords as well.
    static const std::pair<const char*, const char*> kCalibrations[] = {
        {"CLAMP_LENS_SHAFT", "CalibrateAlignClampToCAxis"},
        {"CLAMP_FORCE", "CalibrateClampForce"},
        {"PROBE_XYZ", "CalibrateProbeXYZ"},
        {"SPINDLE_TO_CHUCK", "CalibrateRoughCutterZ"},
        {"LENS_AXIS", "CalibrateCAxis"},
        {"RIMLESS_CUTTER", "CalibrateRimlessCutterDiameter"},
        {"BEVEL_CUTTER", "CalibrateBevelLocationAndDiameter"},
        {"PROBE_REFINEMENT", "CalibrateProbeXRefinement"},
        {"POLISH", "CalibrateRimlessPolishDiameter"},
        {"POLISH_BEVEL", "CalibratePolishBevelLocationAndDiameter"},
        {"BACK_SB", "CalibrateBackSBZLocation"},
        {"GROOVE", "CalibrateGrooveZLocationAndDiameter"},
        {"ROUGH_DRILL_PLACEMENT", "CalibrateRoughDrillPlacement"},
        {"FINE_DRILL_PLACEMENT", "CalibrateFineDrillPlacement"},
        {"DRILL_Z", "CalibrateDrillDepthAndSize"},
        {"AUX_GROOVE", "CalibrateAuxGrooveZLocationAndDiameter"},
        {"AUX_GROOVE_Y_OFFSET", "CalibrateAuxGrooveYOffset"},
    };
    // mCalibrations will point at flags inside this status, which therefore has to outlive the
    // map.
    NEdgerCycleStatus* status = mCycle != nullptr ? mCycle->GetEdgerStatus() : nullptr;
    if (status == nullptr)
        return;
    for (const auto& [name, flag] : kCalibrations)
        if (NUtils::NUIBoolParam* request = FindRequest(status, flag))
            mCalibrations.emplace(name, request);
}

std::vector<std::string> HmiCycleInterface::KnownCommandWords() const
{
    // These are the words OnCommand compares literally. A new literal there needs an entry here
    // too, or the HMI's write of it is refused before OnCommand sees it.
    std::vector<std::string> words = {"", "CYCLE_START", "CYCLE_STOP", "CYCLE_RESUME", "CYCLE_PAUSE", "STOP", "EXIT"};
    for (const auto& entry : mPartCommands)
        words.push_back(entry.first);
    for (const auto& entry : mCommandIds)
        words.push_back(entry.first);
    for (const auto& entry : mCalibrations)
        words.push_back(entry.first);
    return words;
}

NPartCommand* HmiCycleInterface::GetPartCommand(const std::string& key) const
{
    auto it = mPartCommands.find(key);
    return it != mPartCommands.end() ? it->second : nullptr;
}

int HmiCycleInterface::GetStateSwitchCommand(const std::string& screen) const
{
    auto it = mScreens.find(screen);
    return it != mScreens.end() ? it->second : kUnknown;
}

int HmiCycleInterface::GetCommandID(const std::string& word) const
{
    auto it = mCommandIds.find(word);
    return it != mCommandIds.end() ? it->second : kUnknown;
}

// More than a test: a match raises the calibration's request flag at once, so call it only when
// the calibration is to be started.
bool HmiCycleInterface::IsCalibrationCommand(const std::string& name)
{
    auto it = mCalibrations.find(name);
    if (it == mCalibrations.end())
        return false;
    it->second->SetValue(true);
    return true;
}

void HmiCycleInterface::ClearCommand()
{
    Command.SetValue(std::string());
    // The word is cleared while the HMI's write of it is still being told to
    // the observers: the binding may not have seen the word yet and then sees
    // no change. Send the empty text all the same, so that the HMI's field
    // is cleared and the next write of the same word is a change again.
    if (mCommandWidget)
        NUxFields::Republish(mCommandWidget->GetRecord().currentValue);
}

void HmiCycleInterface::SendCommand(int code, bool wait)
{
    if (mCycle != nullptr)
        mCycle->SendCommand(code, wait);
}

void HmiCycleInterface::CalibrateTool(NTool* tool)
{
    if (mCycle == nullptr)
        return;
    // The tool is stored before command 10 goes out, so that it is in the status by the time the
    // cycle takes the command.
    mCycle->GetEdgerStatus()->calibrationTool = tool;
    SendCommand(10, false);
}

// The numbers of these four calls are also listed in mCommandIds: 8 CleanPolishWheel, 15
// CleanMoveSize, 14 CleanMoveBevel, 16 CleanMoveHome. Change them in both places.
void HmiCycleInterface::SendCleaningCommand() { SendCommand(8, false); }
void HmiCycleInterface::SendMoveSizeCleaningCommand() { SendCommand(15, false); }
void HmiCycleInterface::SendMoveBevelCleaningCommand() { SendCommand(14, false); }
void HmiCycleInterface::SendHomingCommand() { SendCommand(16, false); }

void HmiCycleInterface::SendDownloadJobRequest(const std::string& jobId)
{
    if (mCycle == nullptr)
        return;
    NCycleCommand::Arguments arguments;
    arguments.stringParameterA = jobId;
    // Command 1 is DownloadJob in mCommandIds; the job's id travels as its text argument, and the
    // call is made with wait set.
    mCycle->SendCommand(1, true, arguments);
}

void HmiCycleInterface::ShowJobScreen()
{
    if (mCycle == nullptr)
        return;
    NCycleCommand::Arguments arguments;
    // 1 is the number mScreens gives to "job"; command 0 is ShowScreen.
    arguments.intParameterA = 1;
    mCycle->SendCommand(0, false, arguments);
}

void HmiCycleInterface::SendCycleMessage(NCycleMessage& message)
{
    if (mCycle != nullptr)
        mCycle->SendCycleMessage(message);
}

void HmiCycleInterface::SendRestartMessage(NCycleMessage& message)
{
    // The answer is read from the same message object after this call; any answer but RES_OK ends
    // the method before anything is flushed or rebooted.
    SendCycleMessage(message);
    if (message.responseId.GetValue() != NCycleMessage::RES_OK) {
        Say("skip issuing restart command");
        return;
    }
    Say("Issue restart command");
    // Reboot only once the file systems are flushed: a reboot over unwritten
    // settings or job files would lose them.
    NUtils::NCommandRunner& runner = NUtils::NCommandRunner::Instance();
    const NUtils::NCommandResult sync = runner.Run({"/usr/bin/sync"});
    if (!sync.Succeeded()) {
        Say("sync failed (exit code " + std::to_string(sync.mExitCode) + "): restart not issued");
        ReportPageError("restart", "sync failed: restart not issued");
        return;
    }
    runner.Run({"systemctl", "reboot"});
}

std::string HmiCycleInterface::GetCurrentPage() const
{
    return CurrentPage.GetValue();
}

void HmiCycleInterface::SetCurrentPage(const std::string& pageId)
{
    CurrentPage.SetValue(pageId);
}

// Can differ from GetCurrentPage. If the HMI writes "tool" while a dialog is up, CurrentPage
// already holds "tool", but this still returns the earlier screen, since OnScreenRequest gave up
// before recording the new one.
std::string HmiCycleInterface::GetRequestedScreen() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrentPage;
}

void HmiCycleInterface::ReportPageError(const std::string& pageId, const std::string& text)
{
    static NLogSource source{"HmiCycleInterface"};
    Say("Page " + pageId + " failed: " + text);
    NLog::Log(&source, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Page %s failed: %s", pageId.c_str(), text.c_str());
    if (mPageErrors)
        mPageErrors->Tell(pageId, text);
}

bool HmiCycleInterface::IsDisplayingMessage()
{
    return mCycle != nullptr && mCycle->IsDisplayingMessage();
}

void HmiCycleInterface::UpdateObserver(NUtils::NObservable* observable, void*)
{
    // The sender is told apart by its address; a notification from any other observable is
    // ignored.
    if (observable == static_cast<NUtils::NObservable*>(&CurrentPage))
        OnScreenRequest(CurrentPage.GetValue());
    else if (observable == static_cast<NUtils::NObservable*>(&Command))
        OnCommand(Command.GetValue());
}

void HmiCycleInterface::OnScreenRequest(const std::string& screen)
{
    if (screen.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A repeated request sends nothing. mCurrentPage starts as "cyclemessage", so a first
        // request for that screen is also dropped.
        if (screen == mCurrentPage)
            return;
    }
    const int number = GetStateSwitchCommand(screen);
    // While a dialog is shown the request is dropped and mCurrentPage stays as it was, so the same
    // screen can be asked for again afterwards.
    if (IsDisplayingMessage())
        return;
    // Screen numbers start at 1, and an unknown name gives kUnknown (-10000), so the sign alone
    // tells them apart.
    if (number < 0) {
        Say("Did not command for screen " + screen);
        return;
    }
    Say("Sending Command to go to screen " + screen);
    // The ticket stays empty without a cycle; the refusal test is then skipped and the screen is
    // recorded all the same.
    NCycleCommand::Ticket ticket;
    if (mCycle != nullptr) {
        NCycleCommand::Arguments arguments;
        arguments.intParameterA = number;
        ticket = mCycle->SendCommand(0, false, arguments);
    }
    // The current page follows only a request the cycle got: one refused
    // because a dialog came up meanwhile can be asked for again.
    if (ticket && ticket->GetOutcome() == NCycleCommandTicket::REFUSED)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    mCurrentPage = screen;
}

void HmiCycleInterface::OnCommand(const std::string& word)
{
    // ClearCommand sets Command to the empty text, which is itself a change of the observed
    // parameter; this test keeps it from being handled as a word.
    if (word.empty() || mCycle == nullptr)
        return;
    Say("Processing Command " + word);
    NCycleStatus* status = mCycle->GetStatus();

    if (word == "CYCLE_START") {
        Say("Processesing Cycle Start command ");
        // The stop is cleared before StartProcess is sent; the other way round, the cycle could
        // take up the start with the old stop still set.
        mCycle->ClearStop();
        Say("Sending Command " + word);
        SendCommand(GetCommandID("StartProcess"), false);
        ClearCommand();
        return;
    }
    if (word == "CYCLE_STOP") {
        if (status->IsStopRequested())
            return;
        const uint64_t now = mTick();
        bool stop = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            Say("Processing Cycle Stop command ");
            Say("Tick = " + std::to_string(now) + " Last Stop Time = " + std::to_string(mLastStopTime));
            // mStopAccepted lets the first stop through whatever the tick is. After that more than
            // 100 ms must have passed: with a stop accepted at tick 5000, one at 5100 is ignored
            // and one at 5101 stops the cycle.
            if (!mStopAccepted || now - mLastStopTime > kStopGuardMs) {
                mStopAccepted = true;
                mLastStopTime = now;
                stop = true;
            }
        }
        // The decision was made under mMutex, but the cycle is called only after its release, so a
        // slow Stop holds up no other thread that needs the lock.
        if (stop)
            mCycle->Stop();
        ClearCommand();
        return;
    }
    if (word == "CYCLE_RESUME") {
        status->SetResumeRequested(true);
        ClearCommand();
        return;
    }
    if (word == "CYCLE_PAUSE") {
        {
            // Reading and inverting the mode is one step under the status's lock; otherwise two
            // presses handled at the same time could both read the same value and together toggle
            // only once.
            auto lock = status->Lock();
            status->SetPauseModeActive(!status->IsPauseModeActive());
        }
        ClearCommand();
        return;
    }
    // Unlike CYCLE_STOP, these two words have no time guard: each one handled calls Stop.
    if (word == "STOP" || word == "EXIT") {
        mCycle->Stop();
        ClearCommand();
        return;
    }
    // Part commands are looked up before the command names, and those before the calibrations, so
    // on equal words the earlier map wins.
    if (NPartCommand* partCommand = GetPartCommand(word)) {
        ClearCommand();
        Say("Sending Command to Run PartCommand " + word);
        mCycle->SendPartCommand(partCommand, false);
        return;
    }
    const int code = GetCommandID(word);
    if (code >= 0) {
        ClearCommand();
        Say("Sending Command " + word);
        SendCommand(code, false);
        return;
    }
    // The request flag is already raised when this returns true, ahead of command 5
    // (StartCalibration). The word is cleared before the send because this send waits: the HMI's
    // field would otherwise stay filled until it returned.
    if (IsCalibrationCommand(word)) {
        ClearCommand();
        Say("Sending Command to run Calibration ");
        SendCommand(5, true);
    }
}
