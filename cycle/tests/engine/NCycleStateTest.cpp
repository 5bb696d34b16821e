// The state base on its own: the cancellable wait, the dialog through the
// shared record with a test responder in place of the HMI, and the state ID.

#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NCycleStatus.h"
#include "cycle/tests/EngineStates.h"
#include "machine/part/NCycleExceptions.h"
#include "nutils/thread/NLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <future>
#include <thread>

#include <sys/resource.h>

using namespace CycleTest;
using Clock = std::chrono::steady_clock;

namespace {

// What must come (a dialog seen, an answer): the bound only ends a hung test.
constexpr int kDialogGuardMs = 10000;

long ElapsedMs(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The times the calling thread has given up its core of its own accord: each
// slice of a wait is one sleep. A busy host takes the core away from the
// thread (counted apart, as involuntary), but never adds a sleep.
long OwnSleeps()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

class CycleStateBase : public ::testing::Test {
protected:
    CycleStateBase() { state.SetMessagePointer(&shared); }

    NCycleStatus status;
    Trace trace;
    NCycleMessage shared;
    WORKER state{&status, trace};
};

NCycleMessage* Dialog(int type, int buttons, const std::string& text)
{
    auto* dialog = new NCycleMessage;
    dialog->type = type;
    dialog->buttons = buttons;
    dialog->text = text;
    return dialog;
}

} // namespace

TEST_F(CycleStateBase, TheStateIdIsTheClassNameWithoutItsNamespaces)
{
    EXPECT_EQ(state.GetStateID(), "WORKER");
    IDLE idle(&status, trace);
    EXPECT_EQ(idle.GetStateID(), "IDLE");
}

TEST_F(CycleStateBase, TheWaitChecksExitThenStopAfterEachWholeSlice)
{
    enum Result { RETURNS, STOPS, EXITS };
    struct Case {
        unsigned long ms;
        bool stop;
        bool exit;
        Result result;
        long minMs;
        long slices; // slept, each one a sleep of the thread's own
    };
    const Case cases[] = {
        {24, true, true, RETURNS, 0, 0},   // below one slice: no sleep, no check
        {0, true, false, RETURNS, 0, 0},
        {25, true, false, STOPS, 25, 1},   // one slice, then the stop
        {25, true, true, EXITS, 25, 1},    // the exit wins over the stop
        {60, false, true, EXITS, 25, 1},   // the first slice already sees it
        {110, false, false, RETURNS, 100, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " ms, stop " + std::to_string(c.stop) + ", exit " +
                     std::to_string(c.exit));
        status.SetStopRequested(c.stop);
        status.SetExitRequested(c.exit);
        Result result = RETURNS;
        const long sleptBefore = OwnSleeps();
        const auto start = Clock::now();
        try {
            state.Wait(c.ms);
        } catch (const NCycleExitException&) {
            result = EXITS;
        } catch (const NCycleStopException&) {
            result = STOPS;
        }
        const long elapsed = ElapsedMs(start);
        const long slept = OwnSleeps() - sleptBefore;
        EXPECT_EQ(result, c.result);
        // A sleep never ends early; how much later it ends is the host's
        // doing, so the upper side is judged by the slices slept.
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_EQ(slept, c.slices);
    }
}

TEST_F(CycleStateBase, DialogsWaitOnlyWhenTheyHaveButtonsOrChangeTheScreen)
{
    struct Case {
        const char* name;
        int type;
        int buttons;
        std::string text;
        int answer; // response the HMI gives (after 150 ms to a dialog that waits)
        bool waits;
        std::string stateInfo; // after the dialog
    };
    const Case cases[] = {
        {"error with OK", NCycleMessage::MSG_TYPE_ERROR, NCycleMessage::MSG_BUTTONS_OK, "Door open", 1, true,
         "before"},
        {"yes/no/cancel", NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_YES_NO_CANCEL, "Recut?", 4,
         true, "before"},
        {"notice", NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_NONE, "Initializing...", 0, false,
         "Initializing..."},
        {"silent", NCycleMessage::MSG_TYPE_SILENT, NCycleMessage::MSG_BUTTONS_NONE, "Getting ready...", 0, false,
         "Getting ready..."},
        {"screen change", NCycleMessage::MSG_TYPE_SHOW_SCREEN, NCycleMessage::MSG_BUTTONS_NONE, "", 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status.SetStateInfo("before");
        // To a dialog that does not wait, the HMI answers only once the
        // state has gone on: one that waited would wait for the hang guard.
        std::promise<void> returned;
        const std::shared_future<void> wentOn = returned.get_future().share();
        std::promise<bool> answeredAfterReturn;
        auto answerGiven = answeredAfterReturn.get_future();
        DialogResponder hmi(shared, [&, wentOn](const SeenDialog&) -> std::optional<Answer> {
            if (c.waits) {
                answeredAfterReturn.set_value(false);
                return Answer{c.answer, [](NCycleMessage& record) { record.intValueA = 7; }, 150};
            }
            answeredAfterReturn.set_value(wentOn.wait_for(std::chrono::milliseconds(kDialogGuardMs)) ==
                                          std::future_status::ready);
            return Answer{c.answer, [](NCycleMessage& record) { record.intValueA = 7; }, 0};
        });
        std::unique_ptr<NCycleMessage> dialog(Dialog(c.type, c.buttons, c.text));
        const auto start = Clock::now();
        state.SendCycleMessage(*dialog);
        const long elapsed = ElapsedMs(start);
        returned.set_value();
        ASSERT_EQ(answerGiven.wait_for(std::chrono::milliseconds(kDialogGuardMs)), std::future_status::ready);
        if (c.waits) {
            EXPECT_GE(elapsed, 150);
            EXPECT_EQ(dialog->responseId.GetValue(), c.answer);
            EXPECT_EQ(dialog->intValueA.GetValue(), 7);
            EXPECT_EQ(dialog->state.GetValue(), NCycleMessage::STATE_ANSWERED);
        } else {
            EXPECT_TRUE(answerGiven.get()) << "the dialog waited for its answer";
            EXPECT_EQ(dialog->responseId.GetValue(), 0);
            EXPECT_EQ(dialog->intValueA.GetValue(), 0);
        }
        EXPECT_EQ(status.GetStateInfo(), c.stateInfo);
        ASSERT_EQ(hmi.Count(), 1u);
        EXPECT_EQ(hmi.Seen()[0].text, c.text);
        hmi.StopAnswering();
        hmi.Detach();
    }
}

TEST_F(CycleStateBase, AStopDuringADialogEndsItOnBothRecordsAndIsThrownOn)
{
    DialogResponder hmi(shared, [](const SeenDialog&) { return std::nullopt; });
    std::unique_ptr<NCycleMessage> question(
        Dialog(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_YES_NO, "Is there a lens currently loaded?"));
    auto operatorStops = std::async(std::launch::async, [&] {
        EXPECT_TRUE(hmi.WaitForCount(1, kDialogGuardMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status.SetStopRequested(true);
    });
    EXPECT_THROW(state.SendCycleMessage(*question), NCycleStopException);
    operatorStops.get();
    EXPECT_EQ(question->state.GetValue(), NCycleMessage::STATE_CANCELLED);
    EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_CANCELLED);
    EXPECT_EQ(question->responseId.GetValue(), 0);
    // A late answer to the ended dialog is refused.
    EXPECT_FALSE(shared.Answer(hmi.Seen()[0].id, [](NCycleMessage& record) { record.responseId = 2; }));
    hmi.StopAnswering();
    hmi.Detach();
}

TEST_F(CycleStateBase, AnExitDuringADialogEndsItUnansweredAndTheNextWaitRaisesIt)
{
    DialogResponder hmi(shared, [](const SeenDialog&) { return std::nullopt; });
    std::unique_ptr<NCycleMessage> question(
        Dialog(NCycleMessage::MSG_TYPE_ERROR, NCycleMessage::MSG_BUTTONS_OK, "Release the E-STOP"));
    auto exitRequest = std::async(std::launch::async, [&] {
        EXPECT_TRUE(hmi.WaitForCount(1, kDialogGuardMs));
        status.SetExitRequested(true);
    });
    EXPECT_NO_THROW(state.SendCycleMessage(*question));
    exitRequest.get();
    EXPECT_EQ(question->state.GetValue(), NCycleMessage::STATE_CANCELLED);
    EXPECT_EQ(question->responseId.GetValue(), 0);
    EXPECT_THROW(state.Wait(25), NCycleExitException);
    hmi.StopAnswering();
    hmi.Detach();
}

TEST_F(CycleStateBase, WithoutAnHmiTheFirstDialogEndsTheCycle)
{
    std::unique_ptr<NCycleMessage> notice(Dialog(NCycleMessage::MSG_TYPE_INPUT, 0, "Getting ready..."));
    try {
        state.SendCycleMessage(*notice);
        FAIL() << "no exception";
    } catch (const NCycleExitException& exit) {
        EXPECT_EQ(exit.GetStringTranslatedForUI(false), "No Message Observer (UI)");
    }
}

TEST_F(CycleStateBase, ADisplayedDialogIsReportedUntilItIsAnswered)
{
    EXPECT_FALSE(state.IsDisplayingMessage());
    // The operator presses OK when the test says so.
    std::promise<void> pressOk;
    const std::shared_future<void> pressed = pressOk.get_future().share();
    DialogResponder hmi(shared, [pressed](const SeenDialog&) {
        pressed.wait_for(std::chrono::milliseconds(kDialogGuardMs));
        return Answer{NCycleMessage::RES_OK, {}, 0};
    });
    std::unique_ptr<NCycleMessage> question(Dialog(NCycleMessage::MSG_TYPE_INPUT, 1, "Press OK"));
    auto asking = std::async(std::launch::async, [&] { state.SendCycleMessage(*question); });
    ASSERT_TRUE(hmi.WaitForCount(1, kDialogGuardMs));
    EXPECT_TRUE(state.IsDisplayingMessage());
    pressOk.set_value();
    asking.get();
    EXPECT_EQ(question->responseId.GetValue(), NCycleMessage::RES_OK);
    EXPECT_FALSE(state.IsDisplayingMessage());
    hmi.StopAnswering();
    hmi.Detach();
}

TEST_F(CycleStateBase, TheAnswerToADialogThatCarriesASecretStaysOutOfTheLog)
{
    DialogResponder hmi(shared, [](const SeenDialog& dialog) -> std::optional<Answer> {
        const std::string entered = dialog.text == "Technician password" ? "S3cret-42" : "Plain-17";
        return Answer{NCycleMessage::RES_OK, [entered](NCycleMessage& record) { record.stringValueA = entered; }, 0};
    });
    for (const bool secret : {true, false}) {
        std::unique_ptr<NCycleMessage> entry(
            Dialog(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK_CANCEL,
                   secret ? "Technician password" : "Job number"));
        entry->SetSecret(secret);
        state.SendCycleMessage(*entry);
        EXPECT_EQ(entry->stringValueA.GetValue(), secret ? "S3cret-42" : "Plain-17");
    }
    hmi.StopAnswering();
    hmi.Detach();

    NLog::GetInstance()->WriteAll();
    std::ifstream in(NLog::GetInstance()->GetLogFileName(NLog::LOG_UI));
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("S3cret-42"), std::string::npos);
    EXPECT_NE(log.find("Response RES_OK With Value Plain-17"), std::string::npos);
}
