// The cycle engine on its thread with scripted states and a test responder
// in place of the HMI: hand-over, the command slot, the mapping of stops,
// exits and errors to successors, dialogs, the error history and backups,
// errors of other threads, and waiting for a state.

#include "cycle/engine/NCycle.h"
#include "cycle/engine/NCycleStatus.h"
#include "cycle/tests/EngineStates.h"
#include "machine/part/NCycleExceptions.h"
#include "nutils/system/NFatalSignal.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/text/NWTranslator.h"
#include "nutils/thread/NLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Runs the cycle engine on its own thread while the test thread watches it through what both
// share: the trace of events, the status flags, the command slot and the dialogs the responder has
// seen. A test hands an initial state to the cycle, waits for a trace event such as exec:IDLE that
// shows how far the engine has come, and then checks outcomes, dialogs and the history file. The
// fixture holds these shared objects and takes the cycle down before them. Backups are noted as a
// trace event unless a test asks for real ones.
extern char** environ;

using namespace CycleTest;
using NUtils::NWException;
using Outcome = NCycleCommandTicket::Outcome;

namespace {

// A state or an outcome that must come: the bound only ends a hung test.
constexpr unsigned kStateGuardMs = 10000;

// Splits at line feeds alone: a carriage return stays in its line, so a check can see it. A file
// that does not exist gives an empty list, which the size checks and at(1) then report.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The third column of an error-history line (the text may hold commas).
std::string HistoryText(const std::string& line)
{
    // The text is matched with [\s\S] because a dot does not match a carriage return, and a
    // history text may contain one. Only the first two commas separate columns.
    static const std::regex form(R"(^\d\d/\d\d/\d{4},\d\d:\d\d:\d\d\.\d{3},([\s\S]*)$)");
    std::smatch match;
    // A line of another form comes back marked and in full, so the comparison in the test fails
    // and shows what was in the file.
    if (!std::regex_match(line, match, form))
        return "<malformed: " + line + ">";
    return match[1];
}

bool HasBackup()
{
    // Iterating over a folder that does not exist would throw, so a missing folder is answered
    // with false first.
    if (!std::filesystem::exists("backups"))
        return false;
    for (const auto& entry : std::filesystem::directory_iterator("backups"))
        if (entry.path().extension() == ".zip")
            return true;
    return false;
}

// A thread whose body fails with the given text.
class FailingThread : public NThread {
public:
    explicit FailingThread(std::string text) : NThread(this, NORMAL, "Failing"), mText(std::move(text)) {}
    // The wait stands in this destructor because Execute reads mText: by the time the base
    // destructor runs, mText is already gone.
    ~FailingThread() override { WaitForEnd(); }
    // The exception leaves Execute on the thread itself; the test sees it afterwards through
    // HasError.
    void Execute() override { throw NWException(mText); }

private:
    std::string mText;
};

// The engine with its backups recorded instead of taken (each real backup
// waits a second for the archive to settle).
class RecordingCycle : public NCycle {
public:
    RecordingCycle(NCycleState* initial, NCycleStatus* status, NCycleCommand* command, Trace& trace)
        : NCycle(initial, status, command, "Test"), mTrace(trace)
    {
    }
    // The thread must have ended while this class is still whole. Once the base destructor runs, a
    // call to TakeErrorBackup would reach the base version and take a real backup.
    ~RecordingCycle() override { EndThread(); }

protected:
    void TakeErrorBackup() override { mTrace.Add("backup"); }

private:
    // Used from the cycle's thread, so the trace must outlive the cycle.
    Trace& mTrace;
};

// Start passes the status on to the cycle, which owns it from then on; the fixture deletes it only
// if Start was never called. A test that builds its cycle directly must therefore set status to
// null after handing it over.
class CycleEngine : public ::testing::Test {
protected:
    ~CycleEngine() override
    {
        // The cycle's thread has to end before the members it works with, such as the trace and
        // the command slot, are destroyed.
        End();
        if (!mStarted)
            delete status;
    }

    // The cycle with the initial state and, unless told otherwise, an HMI.
    void Start(NCycleState* initial, bool withHmi = true, DialogResponder::Script script = DialogResponder::AnswerOk,
               bool realBackups = false)
    {
        // From here on the status belongs to the cycle, so the destructor leaves it alone.
        mStarted = true;
        if (realBackups)
            cycle = std::make_unique<NCycle>(initial, status, &command, "Test");
        else
            cycle = std::make_unique<RecordingCycle>(initial, status, &command, trace);
        // The responder is attached before the thread starts: a dialog sent with no observer ends
        // the cycle with an exit exception.
        if (withHmi)
            responder = std::make_unique<DialogResponder>(*cycle->GetMessagePointer(), std::move(script));
        cycle->Resume();
    }

    // Can be called twice: both pointers are null after the first call, so a test may end the
    // cycle early to check what follows, and the destructor's call then does nothing.
    void End()
    {
        // The responder works on the message record it got from the cycle, so it stops answering
        // before the cycle is destroyed.
        if (responder)
            responder->StopAnswering();
        cycle.reset();
        responder.reset();
    }

    // Declared first and so destroyed last. The tests name logs and backups by relative paths,
    // which depend on this folder.
    WorkingFolder folder;
    Trace trace;
    NCycleStatus* status = new NCycleStatus;
    // The cycle gets the address of this slot, so a test can also post to it or look into it
    // without going through the cycle.
    NCycleCommand command;
    std::unique_ptr<NCycle> cycle;
    std::unique_ptr<DialogResponder> responder;

private:
    bool mStarted = false;
};

// A state that stays until it sees the given code, takes it and hands over to NEXT.
Behaviour TakesCode(int code, Trace& trace)
{
    Behaviour behaviour;
    // Called again and again while the state waits; null means that there is no successor yet and
    // the state stays.
    behaviour.next = [code, &trace](ScriptedState& self, NCycleCommand* slot) -> NCycleState* {
        if (slot->HasBeenProcessed())
            return nullptr;
        // The command is read and traced before the slot is marked as processed, because a waiting
        // sender may fill the slot again right after that mark.
        const auto posted = slot->Peek();
        trace.Add("saw:" + std::to_string(posted.commandId));
        slot->SetHasBeenProcessed();
        // Another code is used up without a hand-over: with code 2 awaited, a posted 4 leaves
        // saw:4 in the trace and the state goes on waiting.
        if (posted.commandId != code)
            return nullptr;
        return new NEXT(self.GetStatus(), self.GetTrace());
    };
    return behaviour;
}

} // namespace

// ---------------------------------------------------------------- hand-over

TEST_F(CycleEngine, RunsEachStateOnceAndDeletesItBeforeItsSuccessorRuns)
{
    Start(new WORKER(status, trace, TakesCode(2, trace)));
    ASSERT_TRUE(trace.WaitFor("exec:WORKER"));
    EXPECT_TRUE(cycle->WaitForState("WORKER", kStateGuardMs));

    const auto ticket = cycle->SendCommand(2, true);
    ASSERT_TRUE(trace.WaitFor("exec:NEXT"));
    // No wait is needed here: the state marks the command as processed before it creates NEXT, so
    // the outcome is settled once NEXT runs.
    EXPECT_EQ(ticket->GetOutcome(), NCycleCommandTicket::TAKEN);
    EXPECT_TRUE(cycle->IsInState("NEXT"));

    const auto events = trace.Get();
    // A missing event gives the end position, which is greater than any real one. Without
    // deleted:WORKER the first comparison below would still hold, but the second would fail.
    const auto at = [&](const std::string& event) { return std::find(events.begin(), events.end(), event); };
    EXPECT_LT(at("exec:WORKER"), at("deleted:WORKER"));
    EXPECT_LT(at("deleted:WORKER"), at("exec:NEXT"));
    EXPECT_EQ(std::count(events.begin(), events.end(), "exec:WORKER"), 1);

    // The log is read after the cycle has been destroyed, since its last expected line, Cycle
    // ended, belongs to the shutdown.
    End();
    EXPECT_TRUE(trace.Has("deleted:NEXT"));
    const std::string log = CycleLog();
    for (const char* line : {"Cycle created", "Initial state = WORKER", "Start execution of state: WORKER",
                             "End execution of state: WORKER after ", "Waiting for next state",
                             "Next state is: NEXT", "Cycle ended"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(CycleEngine, CycleDestroyedBeforeItRanDeletesItsInitialStateUnrun)
{
    cycle = std::make_unique<NCycle>(new WORKER(status, trace), status, &command, "Test");
    // The cycle owns the status now. Start was not used, so without this line the fixture's
    // destructor would delete it a second time.
    status = nullptr;
    cycle.reset();
    // The deletion is the sole event: neither the state's execution nor a handler has left a
    // trace.
    EXPECT_EQ(trace.Get(), std::vector<std::string>{"deleted:WORKER"});
}

// A crashed application runs no further state: once the dying mark is set
// (it never clears: in a process of its own, this program started again)
// the successor a state hands over to is never run. The child ends once the
// engine has gone round its loop a few times after the hand-over.
TEST_F(CycleEngine, AfterTheDyingMarkTheCycleRunsNoFurtherState)
{
    constexpr const char* kChild = "ARVEX_CYCLE_DYING_CHILD";
    // The same test body serves both processes: with the variable set it plays the child, which
    // reports through its exit code. 3 means WORKER never ran, 4 that it was never deleted, 5 that
    // NEXT ran, and 0 that all went as expected.
    if (std::getenv(kChild) != nullptr) {
        Start(new WORKER(status, trace, TakesCode(2, trace)));
        if (!trace.WaitFor("exec:WORKER", kStateGuardMs))
            std::_Exit(3);
        // Set while WORKER is already running and before the command is sent, so that the
        // hand-over to NEXT is sure to fall after the mark.
        NUtils::NFatalSignal::MarkDying();
        cycle->SendCommand(2, false);
        if (!trace.WaitFor("deleted:WORKER", kStateGuardMs))
            std::_Exit(4);
        // Ten turns of the engine's loop.
        for (int turn = 0; turn < 10; ++turn)
            NThread::Sleep(NCycle::kPollMs);
        // Ends the child at once, without destructors or the test framework's own ending, so the
        // code reaches the parent unchanged.
        std::_Exit(trace.Has("exec:NEXT") ? 5 : 0);
    }
    char exe[4096] = {};
    // readlink does not terminate the path it writes. The array is zeroed and one byte is held
    // back, so the string still ends properly.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kChild) + "=1");
    // The pointers are taken only when env is complete: a later push_back could move the strings
    // and leave the pointers dangling. The list is also built before the fork, since a child
    // forked from a process with several threads should do little more than call execve.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Limits the child to this one test. The string is not const because argv takes pointers to
    // writable characters.
    std::string filter = "--gtest_filter=CycleEngine.AfterTheDyingMarkTheCycleRunsNoFurtherState";
    char* argv[] = {exe, filter.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(exe, argv, envp.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Hides the fixture's status: up to the end of this test the name stands for the child's wait
    // status.
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended. The
    // child's two guards add up to 20 seconds, so 60 leaves it time to end with its own code.
    const bool ended = ArvexTest::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                            std::chrono::seconds(60));
    // A hung child is killed and then waited for, so that it remains neither running nor as a
    // zombie.
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the child did not end";
    // The exit code means something only if the child ended by itself and not by a signal, so this
    // is asserted first.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_NE(WEXITSTATUS(status), 5) << "the successor ran after the mark";
    // Catches the remaining codes: 3 and 4 from the child's guards, and 127 when execve failed.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---------------------------------------------------------------- the command slot

TEST_F(CycleEngine, CommandsAreRefusedWhileADialogIsShownAndAPendingOneIsDropped)
{
    std::atomic<bool> release{false};
    Behaviour behaviour = TakesCode(2, trace);
    behaviour.execute = [](ScriptedState& self) {
        NCycleMessage question;
        question.type = NCycleMessage::MSG_TYPE_INPUT;
        question.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
        question.text = "Is there a lens currently loaded?";
        // Blocks the cycle's thread until the responder answers, so the state does not poll the
        // command slot while the question is open.
        self.SendCycleMessage(question);
        self.GetTrace().Add("answered:" + std::to_string(question.responseId.GetValue()));
    };
    Start(new WORKER(status, trace, behaviour), true, [&](const SeenDialog& dialog) -> std::optional<Answer> {
        if (dialog.buttons == NCycleMessage::MSG_BUTTONS_NONE)
            return std::nullopt;
        // Keeps the question open for as long as the test needs it; the flag is atomic because the
        // test thread sets it.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Answer{NCycleMessage::RES_NO, {}, 0};
    });
    ASSERT_TRUE(responder->WaitForCount(1));
    ASSERT_TRUE(cycle->IsDisplayingMessage());

    // A command that reached the slot just before the dialog came up.
    const auto pending = command.Post(2);
    // Both ways of sending must be refused at once. A waiting sender that held out for the dialog
    // to close would hang here, as release is set only further down.
    for (bool wait : {false, true}) {
        const auto refused = cycle->SendCommand(2, wait);
        EXPECT_EQ(refused->GetOutcome(), NCycleCommandTicket::REFUSED);
    }
    // The refused sends have also cleared the slot: the command posted earlier is dropped, not
    // kept for the time after the dialog.
    EXPECT_EQ(pending->GetOutcome(), NCycleCommandTicket::DROPPED);
    EXPECT_TRUE(command.HasBeenProcessed());

    release = true;
    ASSERT_TRUE(trace.WaitFor("answered:3"));
    EXPECT_FALSE(cycle->IsDisplayingMessage());
    // The state now polls: no command reached it, and a new one is taken.
    const auto taken = cycle->SendCommand(2, true);
    ASSERT_TRUE(trace.WaitFor("exec:NEXT"));
    EXPECT_EQ(taken->GetOutcome(), NCycleCommandTicket::TAKEN);
    const auto events = trace.Get();
    const auto answered = std::find(events.begin(), events.end(), "answered:3");
    // Guards the access below: the answer must not be the last event of the trace.
    ASSERT_NE(answered + 1, events.end());
    EXPECT_EQ(*(answered + 1), "saw:2");
}

TEST_F(CycleEngine, AWaitingSenderPostsOnlyOnceThePreviousCommandWasTaken)
{
    std::atomic<bool> gate{false};
    Behaviour behaviour;
    behaviour.next = [&](ScriptedState&, NCycleCommand* slot) -> NCycleState* {
        // While the gate is closed the command stays in the slot untouched, which holds back the
        // waiting sender.
        if (!gate || slot->HasBeenProcessed())
            return nullptr;
        trace.Add("saw:" + std::to_string(slot->Peek().commandId));
        slot->SetHasBeenProcessed();
        return nullptr;
    };
    Start(new WORKER(status, trace, behaviour));
    ASSERT_TRUE(trace.WaitFor("exec:WORKER"));

    const auto first = cycle->SendCommand(4, false);
    // Runs on a thread of its own because the call blocks while command 4 is still in the slot.
    auto second = std::async(std::launch::async, [&] { return cycle->SendCommand(5, true); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    EXPECT_EQ(first->GetOutcome(), NCycleCommandTicket::PENDING);

    gate = true;
    const auto secondTicket = second.get();
    ASSERT_TRUE(trace.WaitFor("saw:5"));
    EXPECT_EQ(first->GetOutcome(), NCycleCommandTicket::TAKEN);
    // The state traces saw:5 just before it marks the command as processed, so the outcome may
    // still be pending for a moment and has to be waited for.
    EXPECT_EQ(secondTicket->WaitForOutcome(std::chrono::milliseconds(kStateGuardMs)), NCycleCommandTicket::TAKEN);
    const auto events = trace.Get();
    EXPECT_LT(std::find(events.begin(), events.end(), "saw:4"), std::find(events.begin(), events.end(), "saw:5"));
}

TEST_F(CycleEngine, AWaitingSenderIsCancelledWhenTheCycleEnds)
{
    Start(new WORKER(status, trace)); // takes no command
    ASSERT_TRUE(trace.WaitFor("exec:WORKER"));
    const auto first = cycle->SendCommand(4, false);
    auto second = std::async(std::launch::async, [&] { return cycle->SendCommand(5, true); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

    // The state never takes command 4, so the exit is what releases the blocked sender.
    status->SetExitRequested(true);
    const auto secondTicket = second.get();
    EXPECT_EQ(secondTicket->GetOutcome(), NCycleCommandTicket::CANCELLED);
    EXPECT_TRUE(cycle->IsTerminated());
    // Nothing is posted by a sender once the cycle has ended.
    EXPECT_EQ(cycle->SendCommand(6, false)->GetOutcome(), NCycleCommandTicket::CANCELLED);
    // The slot still holds the first command: neither 5 nor 6 was written over it.
    EXPECT_EQ(command.Peek().commandId, 4);
}

// ---------------------------------------------------------------- exceptions to successors

TEST_F(CycleEngine, EveryKindOfFailureLeadsToItsHandlerDialogHistoryAndBackup)
{
    // One row for each kind of failure. In the handler column the last figure is 1 for the machine
    // init exception and 0 for the other stops. A history text with a comma is expected in quotes,
    // as in the row of the spindle drive.
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string handler;    // trace event of the handler called
        std::string dialogText; // "" : no dialog
        int dialogType;
        std::string history;
        bool backup;
        std::string errorText; // text handed to HandleError
    };
    const std::string fatalStd = "An unhandled std::exception occurred.\r\n\r\nState:\r\nWORKER\r\n\r\n"
                                 "Exception:\r\nbad value\r\n\r\nCycle is halted.";
    const std::string fatalUnknown =
        "An unhandled <unknown> occurred.\r\n\r\nState:\r\nWORKER\r\n\r\nCycle is halted.";
    const std::vector<Case> cases = {
        {"plain stop", [] { throw NCycleStopException(); }, "stop:WORKER:0", "", 0, "Cycle Stop Exception", false,
         ""},
        {"stop with a text", [] { throw NCycleStopException(NWException(std::string("Lens is missing"))); },
         "stop:WORKER:0", "Lens is missing", NCycleMessage::MSG_TYPE_ERROR, "Lens is missing", false, ""},
        {"machine init", [] { throw NMachineInitException(); }, "stop:WORKER:1",
         "Initialization state of parts do not match, reset required", NCycleMessage::MSG_TYPE_ERROR,
         "\"Initialization state of parts do not match, reset required\"", false, ""},
        {"tool change", [] { throw NCalibrationToolChangeException(); }, "stop:WORKER:0",
         "Please Update Tool Locations on the Tool Screen", NCycleMessage::MSG_TYPE_ERROR,
         "Please Update Tool Locations on the Tool Screen", false, ""},
        {"keyed error", [] { throw NWException(std::string("Spindle, drive 2 failed")); }, "error:WORKER",
         "Spindle, drive 2 failed", NCycleMessage::MSG_TYPE_ERROR, "\"Spindle, drive 2 failed\"", true,
         "std::exception"},
        {"a command ended by a machine stop, with its cause",
         [] {
             // As a part command wraps a stop's cause (the door opened mid-cut).
             NWException machineStop(
                 NUtils::NWStringID(NUtils::NWClassID("Kv4", "NPartCommand"), "ERR_MACHINE_EXCEPTION"));
             // Builds a chain of four: unable, timeout, machine stop, open safety system. The
             // dialog is expected to show the innermost cause first and then the outer two, with
             // no line for the machine stop that only wraps it. The history holds the same texts
             // without the line feeds between them.
             machineStop.AddChildException(NWException(std::string("Safety System is Open")));
             NWException timeout(std::string("Timeout to run the motion profile."));
             timeout.AddChildException(machineStop);
             NWException unable(std::string("Unable to run the motion profile."));
             unable.AddChildException(timeout);
             throw unable;
         },
         "error:WORKER",
         "Safety System is Open\nUnable to run the motion profile.\nTimeout to run the motion profile.",
         NCycleMessage::MSG_TYPE_ERROR,
         "Safety System is OpenUnable to run the motion profile.Timeout to run the motion profile.", true,
         "std::exception"},
        {"standard exception", [] { throw std::runtime_error("bad value"); }, "error:WORKER", fatalStd,
         NCycleMessage::MSG_TYPE_INPUT, "bad value", true, "bad value"},
        {"unknown exception", [] { throw 42; }, "error:WORKER", fatalUnknown, NCycleMessage::MSG_TYPE_INPUT,
         "Unknown", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new history file, as it expects exactly the header and one line.
        std::filesystem::remove_all("logs");
        Trace caseTrace;
        auto* caseStatus = new NCycleStatus;
        NCycleCommand caseCommand;
        // Tells a handler that was never called from one that was handed an empty text, as the
        // unknown exception does.
        std::string handedText = "<none>";
        Behaviour behaviour;
        behaviour.execute = [&](ScriptedState&) { c.fail(); };
        behaviour.error = [&](ScriptedState& self, const std::string& text) -> NCycleState* {
            handedText = text;
            return self.MakeIdle();
        };
        auto caseCycle = std::make_unique<RecordingCycle>(new WORKER(caseStatus, caseTrace, behaviour), caseStatus,
                                                          &caseCommand, caseTrace);
        DialogResponder hmi(*caseCycle->GetMessagePointer());
        caseCycle->Resume();
        // The checks below read without waiting, so they depend on handler, dialog, history and
        // backup all being done before IDLE runs.
        ASSERT_TRUE(caseTrace.WaitFor("exec:IDLE"));

        EXPECT_TRUE(caseTrace.Has(c.handler));
        EXPECT_FALSE(caseStatus->IsStopRequested());
        const auto dialogs = hmi.Seen();
        if (c.dialogText.empty()) {
            EXPECT_TRUE(dialogs.empty());
        } else {
            // Asserted, not just expected, because the next lines access the first element.
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0].text, c.dialogText);
            EXPECT_EQ(dialogs[0].type, c.dialogType);
            // An error waits for OK; the fatal notice only informs.
            EXPECT_EQ(dialogs[0].buttons, c.dialogType == NCycleMessage::MSG_TYPE_ERROR ? 1 : 0);
        }
        const auto lines = ReadLines(NCycle::kErrorHistoryPath);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Date,Time,Error(s)");
        EXPECT_EQ(HistoryText(lines[1]), c.history);
        EXPECT_EQ(caseTrace.Has("backup"), c.backup);
        // rfind with position 0 is a test for the prefix: the text is compared only where the
        // error handler was expected, since the stop rows never set it.
        if (c.handler.rfind("error:", 0) == 0) {
            EXPECT_EQ(handedText, c.errorText);
        }
        hmi.StopAnswering();
        // The thread must end before the locals that the behaviour and the cycle refer to go out
        // of scope. The responder outlives the cycle, as in End.
        caseCycle.reset();
    }
}

TEST_F(CycleEngine, AnExitEndsTheCycleThroughTheStatesExitHandler)
{
    Start(new WORKER(status, trace)); // waits for a successor
    ASSERT_TRUE(trace.WaitFor("exec:WORKER"));
    status->SetExitRequested(true);
    ASSERT_TRUE(trace.WaitFor("deleted:WORKER"));
    // Waited for separately: the deletion of the state does not yet show that the engine has
    // cleared the state's name.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return status->GetCycleState().empty(); }));
    EXPECT_TRUE(trace.Has("exit:WORKER"));
    EXPECT_FALSE(status->IsExitRequested());
    EXPECT_TRUE(cycle->IsTerminated());
    EXPECT_EQ(HistoryText(ReadLines(NCycle::kErrorHistoryPath).at(1)), "A cycle exit has been requested.");
    EXPECT_FALSE(trace.Has("backup"));
}

TEST_F(CycleEngine, AStopEndsTheRunningStateEvenWhenItNeverWaits)
{
    class MachineStops : public WORKER {
    public:
        using WORKER::WORKER;
        // Shows in the trace that Stop has reached the running state's own machine stop.
        void SendStopToMachine() override { GetTrace().Add("machine stop"); }
    };
    Behaviour behaviour;
    behaviour.execute = [&](ScriptedState& self) {
        // Works without the cancellable wait until the operator has pressed stop.
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return self.GetStatus()->IsStopRequested(); }));
        self.GetTrace().Add("work done");
    };
    Start(new MachineStops(status, trace, behaviour));
    ASSERT_TRUE(trace.WaitFor("exec:MachineStops"));
    cycle->Stop();
    ASSERT_TRUE(trace.WaitFor("exec:IDLE"));
    const auto events = trace.Get();
    const auto at = [&](const std::string& event) { return std::find(events.begin(), events.end(), event); };
    EXPECT_NE(at("machine stop"), events.end());
    // The work is not cut short: the stop takes effect once Execute has returned, and then leads
    // to the stop handler and not to the search for a successor.
    EXPECT_LT(at("work done"), at("stop:MachineStops:0"));
    // The request is used up by the hand-over; if it were still set, IDLE would be stopped as
    // well.
    EXPECT_FALSE(status->IsStopRequested());

    // A stop while the next state waits for a command leads to its stop handler as well.
    cycle->Stop();
    ASSERT_TRUE(trace.WaitFor("stop:IDLE:0"));
}

TEST_F(CycleEngine, AHandlerWithoutSuccessorLeavesTheCycleIdleUntilItIsEnded)
{
    Behaviour behaviour;
    behaviour.execute = [](ScriptedState&) { throw NWException(std::string("failed")); };
    // Null from a handler is final, unlike null from next, which is asked again: the failed state
    // is deleted and no other takes its place.
    behaviour.error = [](ScriptedState&, const std::string&) -> NCycleState* { return nullptr; };
    Start(new WORKER(status, trace, behaviour));
    ASSERT_TRUE(trace.WaitFor("deleted:WORKER"));
    // Gives the engine time to do something it should not, such as showing a dialog with no state
    // left.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(cycle->IsDisplayingMessage());
    cycle->Stop(); // nothing to stop
    // A stop without a state must not leave its request behind.
    EXPECT_FALSE(status->IsStopRequested());
    End();
}

// ---------------------------------------------------------------- error history

TEST_F(CycleEngine, TheErrorHistoryStartsWithItsHeaderAndKeepsOneLinePerError)
{
    // Has no initial state and is never resumed: LogError is called straight from the test thread.
    cycle = std::make_unique<NCycle>(nullptr, status, &command, "Test");
    status = nullptr;
    // Creating the cycle writes no history, so the header checked below comes from the first
    // LogError.
    ASSERT_FALSE(std::filesystem::exists("logs"));
    cycle->LogError(std::string("first, with a comma"));
    cycle->LogError(std::string("line one\nline two\r\nend"));
    // An exception and the failures stacked under it, one after the other.
    NWException failure(std::string("Unable to initialize the motion boards"));
    failure.AddChildException(NWException(std::string("axis X: no answer")));
    cycle->LogError(failure);
    cycle->LogError(std::runtime_error("standard"));
    const auto lines = ReadLines(NCycle::kErrorHistoryPath);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Date,Time,Error(s)");
    // A comma of the text's own would start a fourth column: the text is quoted.
    EXPECT_EQ(HistoryText(lines[1]), "\"first, with a comma\"");
    // Both line feeds are dropped and the carriage return stays, so the entry remains one line for
    // ReadLines.
    EXPECT_EQ(HistoryText(lines[2]), "line oneline two\rend");
    EXPECT_EQ(HistoryText(lines[3]), "Unable to initialize the motion boardsaxis X: no answer");
    EXPECT_EQ(HistoryText(lines[4]), "standard");

    // A quote of the text's own is doubled inside the quoted field.
    cycle->LogError(std::string("value \"A\" refused"));
    cycle->LogError(std::string("Material \"CR-39\", side R"));
    const auto more = ReadLines(NCycle::kErrorHistoryPath);
    // Five lines from before and two new ones: the header is not written again.
    ASSERT_EQ(more.size(), 7u);
    // This text has no comma, so a quote alone is enough to have the field quoted.
    EXPECT_EQ(HistoryText(more[5]), "\"value \"\"A\"\" refused\"");
    EXPECT_EQ(HistoryText(more[6]), "\"Material \"\"CR-39\"\", side R\"");
}

TEST_F(CycleEngine, AnErrorIsShownInTheOperatorsLanguageAndKeptInEnglish)
{
    const NUtils::NWStringID id("Kv4", "CycleEngineTest", "SPINDLE_FAILED");
    NUtils::NWTranslator::SetText(id, "The spindle failed", NUtils::NWTranslator::ENGLISH);
    NUtils::NWTranslator::SetText(id, "Die Spindel ist ausgefallen", NUtils::NWTranslator::GERMAN);
    NUtils::NWTranslator::SetDefaultLanguage(NUtils::NWTranslator::GERMAN);
    // The default language is shared by all tests. The destructor resets it even when a failed
    // ASSERT leaves the test early.
    struct English {
        ~English() { NUtils::NWTranslator::SetDefaultLanguage(NUtils::NWTranslator::ENGLISH); }
    } restore;

    Behaviour behaviour;
    // Thrown with the ID and not with a finished text, so that dialog and history can each use
    // their own language.
    behaviour.execute = [&](ScriptedState&) { throw NWException(id); };
    Start(new WORKER(status, trace, behaviour), true, DialogResponder::AnswerOk, true);
    ASSERT_TRUE(trace.WaitFor("exec:IDLE"));
    ASSERT_EQ(responder->Count(), 1u);
    EXPECT_EQ(responder->Seen()[0].text, "Die Spindel ist ausgefallen");
    EXPECT_EQ(HistoryText(ReadLines(NCycle::kErrorHistoryPath).at(1)), "The spindle failed");
    // Writing the history in English must not leave the translator switched to English.
    EXPECT_EQ(NUtils::NWTranslator::GetCurrentLanguage(), NUtils::NWTranslator::GERMAN);
    // The error is followed by a backup of the working folder.
    EXPECT_TRUE(HasBackup());
    EXPECT_NE(CycleLog().find("NWException error ID: The spindle failed"), std::string::npos);
}

// ---------------------------------------------------------------- other threads' errors

TEST_F(CycleEngine, ErrorsOfOtherThreadsReachTheCycleOnePerStateExecution)
{
    FailingThread probe("probe thread failed");
    FailingThread planner("planner thread failed");
    probe.Resume();
    planner.Resume();
    // Both errors must be there before the cycle starts, so that the first state already finds two
    // of them.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return probe.HasError() && planner.HasError(); }));

    Start(new WORKER(status, trace));
    ASSERT_TRUE(trace.WaitFor("error:WORKER"));
    ASSERT_TRUE(trace.WaitFor("error:IDLE"));
    // The third state finds no error left and waits for a command.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] {
        const auto events = trace.Get();
        return std::count(events.begin(), events.end(), "exec:IDLE") == 2;
    }));
    // Leaves time for a wrong third error to appear before the events are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto events = trace.Get();
    EXPECT_EQ(std::count(events.begin(), events.end(), "error:IDLE"), 1);
    // An error handed to the cycle is taken off its thread, so it cannot be raised a second time.
    EXPECT_FALSE(probe.HasError());
    EXPECT_FALSE(planner.HasError());
    std::vector<std::string> texts;
    for (const auto& dialog : responder->Seen())
        texts.push_back(dialog.text);
    // One dialog for each error, the probe's first.
    EXPECT_EQ(texts, (std::vector<std::string>{"probe thread failed", "planner thread failed"}));
}

// ---------------------------------------------------------------- waiting for a state

TEST_F(CycleEngine, WaitingForAStateEndsWhenItIsReachedTimesOutOrTheCycleEnds)
{
    Start(new WORKER(status, trace, TakesCode(2, trace)));
    ASSERT_TRUE(cycle->WaitForState("WORKER", kStateGuardMs));
    // Zero looks at nothing, even when the state is the current one.
    EXPECT_EQ(cycle->WaitForState(std::vector<std::string>{"WORKER"}, 0), "");
    // Returns the name that matched, not the first of the list: NEXT is listed first, but the
    // cycle is in WORKER.
    EXPECT_EQ(cycle->WaitForState(std::vector<std::string>{"NEXT", "WORKER"}, kStateGuardMs), "WORKER");

    const auto start = std::chrono::steady_clock::now();
    // Only the lower bound of the time is checked, as a busy host may end the wait later.
    EXPECT_FALSE(cycle->WaitForState("NEXT", 120));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));

    auto untilNext = std::async(std::launch::async, [&] { return cycle->WaitForState(std::vector<std::string>{"NEXT"}, NCycle::kNoTimeout); });
    EXPECT_EQ(untilNext.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    cycle->SendCommand(2, false);
    EXPECT_EQ(untilNext.get(), "NEXT");

    // The cycle is in NEXT and nothing leads back to WORKER, so without a timeout only the end of
    // the cycle can finish this wait, with an empty name.
    auto never = std::async(std::launch::async, [&] { return cycle->WaitForState(std::vector<std::string>{"WORKER"}, NCycle::kNoTimeout); });
    status->SetExitRequested(true);
    EXPECT_EQ(never.get(), "");
}

// ---------------------------------------------------------------- dialogs from other threads

TEST_F(CycleEngine, ADialogSentFromAnotherThreadWaitsThereForItsAnswer)
{
    Start(new WORKER(status, trace), true, [](const SeenDialog&) -> std::optional<Answer> {
        return Answer{NCycleMessage::RES_YES, [](NCycleMessage& record) { record.stringValueA = "042"; }, 100};
    });
    ASSERT_TRUE(trace.WaitFor("exec:WORKER"));
    NCycleMessage question;
    question.type = NCycleMessage::MSG_TYPE_INPUT;
    question.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
    question.text = "Connect to the host?";
    const auto start = std::chrono::steady_clock::now();
    // Called on the test thread, which must be held for the 100 ms the responder takes; the
    // cycle's own thread stays in WORKER.
    cycle->SendCycleMessage(question);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(question.responseId.GetValue(), NCycleMessage::RES_YES);
    // The values the responder enters come back in the sender's own record, together with the
    // response and the answered state.
    EXPECT_EQ(question.stringValueA.GetValue(), "042");
    EXPECT_EQ(question.state.GetValue(), NCycleMessage::STATE_ANSWERED);
}
