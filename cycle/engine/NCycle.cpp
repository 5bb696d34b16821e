/*
 * Execute repeats three steps: MainExecuteLoop runs the current state and obtains a successor,
 * CleanupMemory deletes the state, UpdateNextState installs the successor. The successor travels
 * by reference in a local pointer of Execute, and the engine owns it once a state or handler has
 * returned it. A state's exceptions go to CaughtStdException or CaughtUnknownException, which fill
 * the same pointer; one that escapes those handlers ends the cycle. Other threads meet the loop in
 * the status flags, the command slot, terminated and the lock around currentState.
 */
#include "cycle/engine/NCycle.h"

#include "cycle/engine/NCycleState.h"
#include "cycle/engine/NCycleStatus.h"
#include "machine/backup/NBackup.h"
#include "machine/part/NCycleExceptions.h"
#include "nutils/file/NFileWriter.h"
#include "nutils/file/NFolder.h"
#include "nutils/system/NFatalSignal.h"
#include "nutils/text/NCsvField.h"
#include "nutils/text/NWTranslator.h"
#include "nutils/thread/NSystemTime.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <memory>

using namespace NUtils;

namespace {

// The exception's text as the operator's dialog shows it (the exception,
// then each child on a line of its own), but always in English: the error
// history is read by service people, whatever language the HMI shows. The
// process-wide language is left alone, so HMI threads that render texts
// meanwhile keep the operator's language.
std::string EnglishText(const NWException& error, unsigned depth = 0)
{
    // Bounds the recursion: levels 0 to 9 give text, a child at level 10 adds only its line feed.
    if (depth >= 10)
        return {};
    std::string out = NWTranslator::GetText(error.GetErrorID(), NWTranslator::ENGLISH).GetUTF8();
    for (const auto& child : error.GetChildren())
        out += "\n" + EnglishText(child, depth + 1);
    return out;
}

// The node a part command puts over the cause of a machine stop.
bool IsMachineStop(const NWException& error)
{
    // The child count belongs to the test because WithoutCause and CauseFirst take the first child
    // of such a node without checking again.
    const NUtils::NWStringID id = error.GetErrorID().GetID();
    return id.GetKey() == "ERR_MACHINE_EXCEPTION" && id.GetClassID().GetClassName() == "NPartCommand" &&
           error.GetNumberOfErrorStacked() > 0;
}

// The error without the first machine-stop node; its cause goes to `cause`.
NWException WithoutCause(const NWException& error, std::optional<NWException>& cause)
{
    // Walks depth first and rebuilds each node from its ID and children. With A[B[M[c, d]], E],
    // where M is the machine stop, c goes to the cause, B keeps d in M's place, and E is copied
    // whole because a cause is already found: the result is A[B[d], E].
    NWException copy(error.GetErrorID());
    for (const NWException& child : error.GetChildren()) {
        if (!cause && IsMachineStop(child)) {
            cause = child.GetChildren().front();
            for (size_t i = 1; i < child.GetChildren().size(); ++i)
                copy.AddChildException(child.GetChildren()[i]);
            continue;
        }
        copy.AddChildException(cause ? child : WithoutCause(child, cause));
    }
    return copy;
}

constexpr const char* kSeparator = "===================================================================";

} // namespace

// The status and command must not be null; a null initial state is accepted and leaves the loop
// idle. The semaphore starts at 1 of 1, so it serves as a lock.
NCycle::NCycle(NCycleState* initialState, NCycleStatus* status, NCycleCommand* command, const std::string& name)
    : NThread(this, HIGHEST, name.c_str()),
      paramGroup("cycle/" + name),
      cleanupSema((name + "_CleanupSema").c_str(), 1, 1),
      currentState(initialState),
      logSource(name),
      command(command),
      status(status)
{
    if (currentState)
        status->SetCycleState(currentState->GetStateID());
    paramGroup.Add(command->GetParamsGroup());
    paramGroup.Add(message.GetParamsGroup());
    paramGroup.Add(status->GetParamsGroup());
    Log(NLog::LEVEL_SWD2, "%s", kSeparator);
    Log(NLog::LEVEL_SWD2, "Cycle created");
    Log(NLog::LEVEL_SWD2, "Initial state = %s", currentState ? currentState->GetStateID().c_str() : "NONE");
}

NCycle::~NCycle()
{
    // Comes first because the loop writes to the status up to its last lines.
    EndThread();
    delete status;
    status = nullptr;
}

void NCycle::EndThread()
{
    if (ended)
        return;
    ended = true;
    if (IsSuspended())
        Resume();
    // Set before the exit request, so that however the state ends, UpdateNextState installs no
    // other one.
    terminated = true;
    {
        NSemaphoreGuard guard(cleanupSema);
        if (currentState)
            status->SetExitRequested(true);
    }
    WaitFor(20000);
}

void NCycle::Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NLog::LogV(logSource.GetName(), NLog::LOG_CYCLE, level, format, args);
    va_end(args);
}

// ---------------------------------------------------------------- thread body

void NCycle::Execute()
{
    Log(NLog::LEVEL_SWD2, "Cycle started");
    // Kept here and passed by reference, so that a successor chosen before a handler throws can
    // still be deleted in the catch block.
    NCycleState* nextState = nullptr;
    try {
        while (!terminated) {
            // A crashed application runs no further state: the cycle waits,
            // touching nothing, for the crash handler to end the process.
            if (NUtils::NFatalSignal::IsDying()) {
                NThread::Sleep(kPollMs);
                continue;
            }
            MainExecuteLoop(nextState);
            CleanupMemory();
            UpdateNextState(nextState);
        }
    } catch (...) {
        // A state's exit, stop or error handler failed while the engine was
        // handling an earlier exception: the cycle cannot choose a successor
        // and ends; the thread keeps the error.
        terminated = true;
        Log(NLog::LEVEL_ERR, "Cycle ended by a failing state handler");
        delete nextState;
        status->SetCycleState("");
        CleanupMemory();
        throw;
    }
    Log(NLog::LEVEL_SWD2, "Cycle ended");
    status->SetCycleState("");
    // Frees a state that UpdateNextState installed just before another thread set terminated;
    // otherwise there is nothing left to delete.
    CleanupMemory();
}

// Takes one state from its start to its successor. The try block covers the execution, the stop
// check and the wait for a successor, so an exception from any of them reaches the same handlers;
// what a handler itself throws passes on to Execute.
void NCycle::MainExecuteLoop(NCycleState*& nextState)
{
    if (currentState == nullptr) {
        // A handler gave no successor: the cycle stays without a state (and
        // without a crash) until it is ended.
        NThread::Sleep(kPollMs);
        return;
    }
    status->ClearCycleStateUpdater();
    try {
        const std::string stateId = currentState->GetStateID();
        status->SetCycleState(stateId);
        currentState->SetMessagePointer(&message);
        currentState->SetLogSourcePointer(&logSource);
        Log(NLog::LEVEL_SWD2, "Start execution of state: %s", stateId.c_str());
        const auto start = std::chrono::steady_clock::now();
        currentState->SendCycleState(paramGroup.GetPath());
        currentState->ExecuteState();
        const auto elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        Log(NLog::LEVEL_SWD2, "End execution of state: %s after %.3f sec", stateId.c_str(),
            static_cast<double>(elapsedMs) / 1000.0);
        // A stop that came while the state ran without waiting still ends it
        // through its stop handler.
        if (status->IsStopRequested())
            throw NCycleStopException();
        status->MonitorThreads();
        WaitForNextState(nextState);
    } catch (const std::exception& error) {
        // Lowered before the handlers run, so that they do not start under the request that is
        // just being served.
        status->SetStopRequested(false);
        CaughtStdException(error, nextState);
    } catch (...) {
        status->SetStopRequested(false);
        CaughtUnknownException(nextState);
    }
}

void NCycle::WaitForNextState(NCycleState*& nextState)
{
    // Asked once before any waiting, so a state that already knows its successor is left without a
    // 25 ms delay. Null means undecided and leads to another call after each wait, so a state must
    // bear repeated calls.
    nextState = currentState->GetNextState(command);
    if (nextState == nullptr)
        Log(NLog::LEVEL_SWD2, "Waiting for next state");
    while (nextState == nullptr && !terminated) {
        currentState->Wait(kPollMs);
        nextState = currentState->GetNextState(command);
    }
    if (nextState)
        Log(NLog::LEVEL_SWD2, "Next state is: %s", nextState->GetStateID().c_str());
    else
        Log(NLog::LEVEL_ERR, "NO NEXT STATE!!!");
}

void NCycle::CleanupMemory()
{
    // The state's destructor runs while the lock is held, so it must not call a cycle method that
    // takes the lock, such as Stop or IsDisplayingMessage.
    NSemaphoreGuard guard(cleanupSema);
    delete currentState;
    currentState = nullptr;
}

// Clears the caller's pointer in both branches, so that no state has two owners. A terminated
// cycle installs nothing and deletes the successor, which nobody else would free.
void NCycle::UpdateNextState(NCycleState*& nextState)
{
    if (!terminated) {
        NSemaphoreGuard guard(cleanupSema);
        currentState = nextState;
        nextState = nullptr;
    } else if (nextState) {
        Log(NLog::LEVEL_SWD2, "Deleting unneeded next state: %s", nextState->GetStateID().c_str());
        delete nextState;
        nextState = nullptr;
    }
}

// ---------------------------------------------------------------- exceptions

void NCycle::CaughtStdException(const std::exception& error, NCycleState*& nextState)
{
    const auto* stop = dynamic_cast<const NCycleStopException*>(&error);
    if (stop && stop->GetStringTranslatedForUI(false).empty())
        LogError(std::string("Cycle Stop Exception"));
    else if (const auto* keyed = dynamic_cast<const NWException*>(&error); keyed && !stop)
        LogError(CauseFirst(*keyed));
    else
        LogError(error);

    const std::string stateId = currentState->GetStateID();
    std::printf("Exception executing %s : %s\n", stateId.c_str(), error.what());
    std::fflush(stdout);
    lastExceptionText = error.what();

    // The steering exceptions show a dialog only when they carry a text.
    auto showIfText = [this](const NWException& steering) {
        if (!steering.GetStringTranslatedForUI(false).empty())
            ShowException(steering);
    };

    // The order of these tests matters: stop, machine-init and tool-change exceptions also pass as
    // NWException, so the general branch has to follow them, or they would be handled as errors,
    // with a backup.
    if (const auto* exitRequest = dynamic_cast<const NCycleExitException*>(&error)) {
        (void)exitRequest;
        Log(NLog::LEVEL_SWD2, "NCycleExitException while executing: %s", stateId.c_str());
        currentState->HandleExit();
        status->SetExitRequested(false);
        terminated = true;
    } else if (stop) {
        Log(NLog::LEVEL_SWD2, "NCycleStopException while executing: %s", stateId.c_str());
        nextState = currentState->HandleStop(false);
        showIfText(*stop);
        // Lowered again because Stop may have raised the flag while the handler or the dialog ran;
        // the successor begins without that request.
        status->SetStopRequested(false);
    } else if (const auto* init = dynamic_cast<const NMachineInitException*>(&error)) {
        Log(NLog::LEVEL_SWD2, "NMachineInitException while executing: %s", stateId.c_str());
        nextState = currentState->HandleStop(true);
        showIfText(*init);
        status->SetStopRequested(false);
    } else if (const auto* toolChange = dynamic_cast<const NCalibrationToolChangeException*>(&error)) {
        Log(NLog::LEVEL_SWD2, "NCalibrationToolChangeException while executing: %s", stateId.c_str());
        nextState = CreateToolChangeState(currentState);
        showIfText(*toolChange);
        status->SetStopRequested(false);
    } else if (const auto* keyed = dynamic_cast<const NWException*>(&error)) {
        Log(NLog::LEVEL_SWD2, "NWException while executing: %s", stateId.c_str());
        const std::string english =
            NWTranslator::GetText(keyed->GetErrorID(), NWTranslator::ENGLISH).GetUTF8();
        Log(NLog::LEVEL_SWD2, "NWException error ID: %s", english.c_str());
        nextState = currentState->HandleError(lastExceptionText);
        ShowException(CauseFirst(*keyed));
        // Runs while the failing state still exists, because an override of
        // GetSerialNumberForBackup may reach the machine through it; CleanupMemory deletes the
        // state soon after.
        TakeErrorBackup();
    } else {
        Log(NLog::LEVEL_SWD2, "Standard exception while executing: %s", stateId.c_str());
        Log(NLog::LEVEL_SWD2, "Standard exception error text: %s", error.what());
        ShowFatalError("std::exception", error.what());
        nextState = currentState->HandleError(lastExceptionText);
        TakeErrorBackup();
    }
}

void NCycle::CaughtUnknownException(NCycleState*& nextState)
{
    const std::string stateId = currentState->GetStateID();
    Log(NLog::LEVEL_SWD2, "Unknown exception while executing: %s", stateId.c_str());
    std::printf("Unknown exception during %s\n", stateId.c_str());
    std::fflush(stdout);
    ShowFatalError("<unknown>", "");
    nextState = currentState->HandleError(lastExceptionText);
    LogError(std::string("Unknown"));
    TakeErrorBackup();
}

NCycleState* NCycle::CreateToolChangeState(NCycleState* failingState)
{
    return failingState->HandleStop(false);
}

void NCycle::TakeErrorBackup()
{
    try {
        // Both folders follow the process's current directory at this moment, so it must still be
        // the working folder.
        NBackup backup(GetSerialNumberForBackup());
        backup.Execute(NBackup::STANDARD, "./backups/", std::filesystem::current_path().string() + "/", nullptr);
    } catch (...) {
        // A failed backup must not keep the cycle from going on.
    }
}

// ---------------------------------------------------------------- dialogs

NWException NCycle::CauseFirst(const NWException& error)
{
    // The error itself is the machine stop: the wrapper disappears, its first child leads and the
    // others go under that child, so M[c, d] turns into c[d].
    if (IsMachineStop(error)) {
        NWException first = error.GetChildren().front();
        for (size_t i = 1; i < error.GetChildren().size(); ++i)
            first.AddChildException(error.GetChildren()[i]);
        return first;
    }
    std::optional<NWException> cause;
    NWException rest = WithoutCause(error, cause);
    if (!cause)
        return error;
    // What is left of the error hangs under its cause: A[M[c]] becomes c[A].
    NWException first = *cause;
    first.AddChildException(rest);
    return first;
}

void NCycle::ShowException(const NWException& error)
{
    // CaughtStdException has already chosen a successor when it calls this, and an exception from
    // the dialog would discard it and end the cycle.
    try {
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_ERROR;
        dialog.buttons = NCycleMessage::MSG_BUTTONS_OK;
        dialog.text = error.GetStringTranslatedForUI(false);
        NThread::Sleep(100);
        if (currentState)
            currentState->SendCycleMessage(dialog);
    } catch (...) {
    }
}

void NCycle::ShowFatalError(const std::string& kind, const std::string& text)
{
    // The handlers call this before they ask HandleError for a successor, so an exception leaving
    // here would end the cycle instead of letting it move on.
    try {
        NCycleMessage dialog;
        dialog.type = NCycleMessage::MSG_TYPE_INPUT;
        dialog.buttons = NCycleMessage::MSG_BUTTONS_NONE;
        std::string body = "An unhandled " + kind + " occurred.\r\n";
        body += "\r\n";
        body += "State:\r\n";
        body += (currentState ? currentState->GetStateID() : std::string()) + "\r\n";
        body += "\r\n";
        if (!text.empty()) {
            body += "Exception:\r\n";
            body += text + "\r\n";
            body += "\r\n";
        }
        body += "Cycle is halted.";
        dialog.text = body;
        if (currentState)
            currentState->SendCycleMessage(dialog);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- error history

// "logs/ErrorHistory.csv": the header "Date,Time,Error(s)", then one line per
// error that reached the cycle: date, time and the English error text. Line
// feeds are removed so that each error stays one line; a text with a comma
// or a double quote is quoted so that it stays one field.
void NCycle::LogError(const std::exception& error)
{
    std::string text;
    if (const auto* keyed = dynamic_cast<const NWException*>(&error))
        text = EnglishText(*keyed);
    else
        text = error.what();
    LogError(text);
}

void NCycle::LogError(const std::string& text)
{
    std::error_code ignored;
    // This form reports through the error code and does not throw. An entry whose file does not
    // open is dropped without a report.
    std::filesystem::create_directories(std::filesystem::path(kErrorHistoryPath).parent_path(), ignored);
    // Asked before opening, because append mode can create the file, and the header would then
    // never be written.
    const bool existed = NFileWriter::FileExists(kErrorHistoryPath);
    NFileWriter file(kErrorHistoryPath, NFileWriter::MODE_APPEND);
    file.Open();
    if (!file.IsOpen())
        return;
    if (!existed)
        file.Write(std::string("Date,Time,Error(s)\n"));
    std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
    std::string field = text;
    // Nothing takes the place of a line feed: Door and Drive on two lines are stored as DoorDrive.
    std::erase(field, '\n');
    std::string line = now->ToString(true) + "," + NUtils::CsvField(field);
    std::erase(line, '\n');
    line += "\n";
    file.Write(line);
    file.Close();
}

// ---------------------------------------------------------------- other threads

void NCycle::Stop()
{
    std::printf("NCycle::Stop\n");
    std::fflush(stdout);
    NSemaphoreGuard guard(cleanupSema);
    if (currentState == nullptr)
        return;
    // Raised before the machine is told, so the request stands even if SendStopToMachine throws.
    // Both happen under the lock, which keeps the state alive during the call and makes the
    // hand-over wait for it.
    status->SetStopRequested(true);
    Log(NLog::LEVEL_SWD2, "Send Stop to Machine");
    try {
        currentState->SendStopToMachine();
    } catch (...) {
        // The caller (an HMI thread) never receives a machine's failure to stop.
    }
}

void NCycle::ClearStop()
{
    NSemaphoreGuard guard(cleanupSema);
    if (currentState == nullptr)
        return;
    status->SetStopRequested(false);
    status->SetResumeRequested(false);
}

bool NCycle::IsDisplayingMessage()
{
    NSemaphoreGuard guard(cleanupSema);
    return currentState != nullptr && currentState->IsDisplayingMessage();
}

NCycleCommand::Ticket NCycle::SendCommand(int code, bool wait, const NCycleCommand::Arguments& arguments)
{
    // The lock is free again before Post runs: Post can wait for the previous command to be taken,
    // and the cycle needs the lock to move on to the state that takes it.
    if (IsDisplayingMessage()) {
        std::printf("Ignore cycle command because currently displaying message\n");
        std::fflush(stdout);
        return command->Refuse(code);
    }
    return command->Post(code, arguments, wait, [this] { return terminated.load(); });
}

void NCycle::SendCycleMessage(NCycleMessage& dialog)
{
    {
        NSemaphoreGuard guard(cleanupSema);
        if (currentState == nullptr)
            return;
        currentState->DisableMenu();
    }
    // The dialog waits without the cleanup lock, so that a stop or the cycle's
    // own hand-over is never held up by it; it uses only the shared record
    // and the status, which live as long as the cycle.
    const bool ended = NCycleState::ShowDialog(message, *status, dialog);
    if (ended) {
        // Looked up anew because the state whose menu was disabled may have been deleted during
        // the dialog; the state that is current now gets its menu enabled.
        NSemaphoreGuard guard(cleanupSema);
        if (currentState)
            currentState->EnableMenu();
    }
}

bool NCycle::IsInState(const std::string& stateId) const
{
    return status->IsInState(stateId);
}

std::string NCycle::WaitForState(const std::vector<std::string>& stateIds, unsigned long timeoutMs) const
{
    if (timeoutMs == 0)
        return {};
    const uint64_t start = NThread::GetTickMs();
    for (;;) {
        // One reading per round is compared with the whole list, so a change in between cannot mix
        // two states. It comes before the end and time-out checks, so a state reached just in time
        // still counts.
        const std::string current = status->GetCycleState();
        for (const auto& id : stateIds)
            if (id == current)
                return id;
        if (terminated)
            return {};
        // Tested once per poll, so the wait can overshoot: with 30 ms the tests fall at about 0,
        // 25 and 50 ms, and the third gives up.
        if (timeoutMs != kNoTimeout && NThread::GetTickMs() - start >= timeoutMs)
            return {};
        NThread::Sleep(kPollMs);
    }
}

bool NCycle::WaitForState(const std::string& stateId, unsigned long timeoutMs) const
{
    // An empty result means not reached, so an empty ID is never reported as reached here.
    return !WaitForState(std::vector<std::string>{stateId}, timeoutMs).empty();
}
