// The HMI cycle interface over an edger cycle whose thread never runs: what it
// sends lands in the cycle's command slot, where the tests read it.

#include "BindingFixture.h"

#include "Cycle_types.h"
#include "cycle/engine/CycleControlParams.h"
#include "cycle/engine/NEdgerCycle.h"
#include "cycle/states/NEdgerCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "dcs/convert/NDcsOptions.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/text/NWString.h"
#include "ui/binding/cycle/HmiCycleInterface.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/message/PageCycleMessage.h"
#include "ui/tests/pages/PageFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A state that does nothing and names no successor, so the cycle under test has valid state
// objects without any machine work behind them.
class SittingState : public NEdgerCycleState {
public:
    using NEdgerCycleState::NEdgerCycleState;
    void ExecuteState() override {}
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }
};

// Answers each request for a state with a SittingState, whichever state was asked for. The tests
// therefore need no machine, and the fixture passes null for it.
class SittingMaker : public NEdgerStateMaker {
public:
    // Takes ownership of followUp. The sitting state never moves on to it, so it is deleted here
    // instead of being lost; the callers that have no follow-up pass null, for which delete does
    // nothing.
    NEdgerCycleState* Make(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp = nullptr)
    {
        delete followUp;
        return new SittingState(s, m);
    }
    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return Make(s, m, f);
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return Make(s, m, f);
    }
    NEdgerCycleState* Reset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override { return Make(s, m, f); }
    NEdgerCycleState* Ready(NEdgerCycleStatus* s, NMachine* m, bool) override { return Make(s, m); }
    NEdgerCycleState* CycleReady(NEdgerCycleStatus* s, NMachine* m) override { return Make(s, m); }
    NEdgerCycleState* MaterialSettingsReady(NEdgerCycleStatus* s, NMachine* m) override { return Make(s, m); }
    NEdgerCycleState* CalibrationReady(NEdgerCycleStatus* s, NMachine* m) override { return Make(s, m); }
    NEdgerCycleState* CalibrationAutoSelect(NEdgerCycleStatus* s, NMachine* m) override { return Make(s, m); }
    NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* s, NMachine* m) override { return Make(s, m); }
    NEdgerCycleState* MaintenanceReady(NEdgerCycleStatus* s, NMachine* m, NPartCommand*) override
    {
        return Make(s, m);
    }
};

// Counts the stops it is asked for and raises the stop request as the engine
// does for a running state.
class CountingCycle : public NEdgerCycle {
public:
    using NEdgerCycle::NEdgerCycle;
    // Does not call the base class: the stop is counted and the request flag raised, nothing more.
    // The flag matters because the interface looks at it before it acts on a further CYCLE_STOP.
    void Stop() override
    {
        ++stops;
        GetStatus()->SetStopRequested(true);
    }
    // Unlike Stop, this runs the base class too and then lowers the flag that Stop raised, so that
    // a later CYCLE_STOP is not taken for one still in progress.
    void ClearStop() override
    {
        ++clears;
        NEdgerCycle::ClearStop();
        GetStatus()->SetStopRequested(false);
    }
    std::atomic<int> stops{0};
    std::atomic<int> clears{0};
};

// The interface with a dialog that the test opens and closes.
class TestInterface : public HmiCycleInterface {
public:
    using HmiCycleInterface::HmiCycleInterface;
    std::atomic<bool> dialog{false};

protected:
    // The interface asks this before it takes a screen request. Overriding it lets a test simulate
    // an open dialog without posting a message.
    bool IsDisplayingMessage() override { return dialog.load(); }
};

// The operator at the HMI: answers every dialog at once with one response.
class Operator : public NUtils::NObserver {
public:
    Operator(NCycleMessage& shared, int response) : mShared(shared), mResponse(response)
    {
        // The observer list belongs to the shared message, which other threads may use, so it is
        // changed under the message's lock here and in the destructor.
        auto lock = mShared.Lock();
        mShared.AddObserver(this);
    }
    // Must run before the shared message goes away, and leaves no pointer to this object in its
    // observer list.
    ~Operator() override
    {
        auto lock = mShared.Lock();
        mShared.RemoveObserver(this);
    }
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        // The record also notifies for states other than posted, for example when it is answered.
        // Those calls return before anything is counted, so seen and mTexts cover posted dialogs
        // only.
        if (mShared.GetState() != NCycleMessage::STATE_POSTED)
            return;
        ++seen;
        {
            // Guards mTexts against Texts(), which the test calls while a dialog may be answered
            // on another thread. The block ends before Answer is called, so the mutex is not held
            // while the message runs its own code.
            std::lock_guard<std::mutex> lock(mMutex);
            mTexts.push_back(mShared.text.GetValue());
        }
        // The dialog id ties the answer to the dialog just seen. The callback fills in the
        // response on the record that Answer hands to it.
        mShared.Answer(mShared.GetDialogId(), [this](NCycleMessage& record) {
            record.responseId.SetValue(mResponse);
        });
    }
    // The texts of the dialogs answered, in order.
    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTexts;
    }
    std::atomic<int> seen{0};

private:
    NCycleMessage& mShared;
    int mResponse;
    mutable std::mutex mMutex;
    std::vector<std::string> mTexts;
};

// Builds an interface over a counting cycle that is never started. A command therefore stays in
// the slot until the test itself marks it as processed, and time moves only when a test changes
// now.
class HmiCycleInterfaceTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        // The status gets its state maker before the cycle is built on it. Ownership then passes
        // to the cycle through release(), and the raw pointer in status is valid only as long as
        // the cycle lives.
        auto owned = std::make_unique<NEdgerCycleStatus>(nullptr);
        owned->SetStateMaker(std::make_shared<SittingMaker>());
        status = owned.get();
        cycle = std::make_unique<CountingCycle>(owned.release(), nullptr);
        hci = std::make_unique<TestInterface>(cycle.get(), [this] { return now.load(); });
    }
    void TearDown() override
    {
        // The interface holds a pointer to the cycle, so it has to end first. The status ends with
        // the cycle.
        hci.reset();
        cycle.reset();
        BindingFixture::TearDown();
    }

    NCycleCommand::Snapshot Slot() const { return cycle->GetCommand()->Peek(); }
    // Number of commands posted so far.
    uint64_t Posts() const { return Slot().sequence; }

    WorkingFolder work; // the status makes "previousjobs/" where it runs
    NEdgerCycleStatus* status = nullptr;
    std::unique_ptr<CountingCycle> cycle;
    // The interface's clock in milliseconds, read through the lambda given in SetUp. Being atomic,
    // it can be read from another thread while the test changes it.
    std::atomic<uint64_t> now{5000};
    std::unique_ptr<TestInterface> hci;
};

// ---------------------------------------------------------------- screens

TEST_F(HmiCycleInterfaceTest, ScreenRequestsSendShowScreenOncePerChange)
{
    // posts is the number of commands expected in total and lastScreen the number carried by the
    // last one. For tool, home, tool each request differs from the one before, giving three posts
    // that end with screen 3; tool, tool gives one.
    struct Case {
        std::vector<std::string> requests;
        uint64_t posts;
        int lastScreen;
    };
    const Case cases[] = {
        {{"production"}, 1, 1},
        {{"job"}, 1, 1},
        {{"cyclemessage"}, 0, 0}, // already the current page
        {{"home", "cyclemessage"}, 2, 8},
        {{"tool", "tool"}, 1, 3},
        {{"tool", "home", "tool"}, 3, 3},
        {{"calibration", "diagnostic", "cleaning"}, 3, 6},
        {{"tool", ""}, 1, 3}, // an empty request is no request
    };
    for (const Case& c : cases) {
        // Each case needs a fresh interface, whose requested screen is "cyclemessage" and whose
        // command sequence starts at 0. The first TearDown undoes the SetUp that the test
        // framework ran, and the framework's own TearDown ends the last case.
        TearDown();
        SetUp();
        for (const std::string& screen : c.requests)
            hci->CurrentPage.SetValue(screen);
        const auto slot = Slot();
        EXPECT_EQ(slot.sequence, c.posts) << c.requests.front();
        // Without a post the slot holds no command to look at, so only the count is checked.
        if (c.posts > 0) {
            EXPECT_EQ(slot.commandId, 0);
            EXPECT_EQ(slot.intParameterA, c.lastScreen) << c.requests.front();
        }
    }
}

TEST_F(HmiCycleInterfaceTest, UnknownScreenIsReportedAndNotSent)
{
    testing::internal::CaptureStdout();
    hci->CurrentPage.SetValue("settings");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Did not command for screen settings\n"), std::string::npos) << out;
    EXPECT_EQ(Posts(), 0u);
    // The refused name must not become the requested screen, or the interface would take a later
    // request against a page that was never shown.
    EXPECT_EQ(hci->GetRequestedScreen(), "cyclemessage");
    EXPECT_EQ(hci->GetStateSwitchCommand("settings"), HmiCycleInterface::kUnknown);
}

TEST_F(HmiCycleInterfaceTest, ScreenRequestDuringDialogIsNotTakenSoItCanBeAskedAgain)
{
    hci->dialog = true;
    hci->CurrentPage.SetValue("tool");
    EXPECT_EQ(Posts(), 0u);
    // This is what makes the second attempt work. Had "tool" been recorded while the dialog was
    // open, asking for it again would count as no change and send nothing.
    EXPECT_EQ(hci->GetRequestedScreen(), "cyclemessage");

    // The dialog closed: the same request now goes through.
    hci->dialog = false;
    hci->CurrentPage.SetValue("tool");
    EXPECT_EQ(Posts(), 1u);
    EXPECT_EQ(Slot().intParameterA, 3);
    EXPECT_EQ(hci->GetRequestedScreen(), "tool");
}

// ---------------------------------------------------------------- command words

TEST_F(HmiCycleInterfaceTest, CommandWordsBecomeCycleCodesAndAreCleared)
{
    struct Case {
        const char* word;
        int code;
    };
    // Words are mapped by exact spelling. CYCLE_START shares code 2 with StartProcess but also
    // clears the cycle's stop request, which the count after the loop checks.
    const Case cases[] = {
        {"ShowScreen", 0},        {"DownloadJob", 1},     {"StartProcess", 2},    {"StopProcess", 3},
        {"RunDiagnostics", 4},    {"StartCalibration", 5}, {"CleanPolishWheel", 8}, {"MachineSetup", 9},
        {"CalAutoSelect", 10},    {"CleanMoveBevel", 14}, {"CleanMoveSize", 15},  {"CleanMoveHome", 16},
        {"CYCLE_START", 2},
    };
    uint64_t posts = 0;
    for (const Case& c : cases) {
        hci->Command.SetValue(c.word);
        EXPECT_EQ(Posts(), ++posts) << c.word;
        EXPECT_EQ(Slot().commandId, c.code) << c.word;
        EXPECT_EQ(hci->Command.GetValue(), "") << c.word;
        // Plays the part of the cycle, whose thread does not run: it marks the command as taken,
        // so that the next word finds the slot free.
        cycle->GetCommand()->SetHasBeenProcessed();
    }
    EXPECT_EQ(cycle->clears.load(), 1); // CYCLE_START cleared the stop request
}

TEST_F(HmiCycleInterfaceTest, UnknownWordStaysAndSendsNothing)
{
    // The second round writes the same word over the one still standing there. Neither round may
    // clear it, post a command or stop the cycle.
    for (int i = 0; i < 2; ++i) {
        hci->Command.SetValue("CYCLE_STRAT");
        EXPECT_EQ(hci->Command.GetValue(), "CYCLE_STRAT");
    }
    EXPECT_EQ(Posts(), 0u);
    EXPECT_EQ(cycle->stops.load(), 0);
    EXPECT_EQ(hci->GetCommandID("CYCLE_STRAT"), HmiCycleInterface::kUnknown);
}

// Follows the clock through four stops. At 5000 the stop is accepted, at 5500 the stop request is
// still up, at 5050 the request is down but only 50 ms have passed, and at 5250 the stop is
// accepted again.
TEST_F(HmiCycleInterfaceTest, CycleStopIsGuardedByStopRequestAndHundredMilliseconds)
{
    hci->Command.SetValue("CYCLE_STOP");
    EXPECT_EQ(cycle->stops.load(), 1);
    EXPECT_TRUE(status->IsStopRequested());
    EXPECT_EQ(hci->Command.GetValue(), "");

    // Still stopping: the word is not acted on and stays.
    now += 500;
    hci->Command.SetValue("CYCLE_STOP");
    EXPECT_EQ(cycle->stops.load(), 1);
    EXPECT_EQ(hci->Command.GetValue(), "CYCLE_STOP");
    // Empties the word that was left standing, so that the next CYCLE_STOP is a change of the
    // value and not a repetition.
    hci->Command.SetValue("");

    // Request cleared, but within 100 ms of the accepted stop: cleared, no stop.
    status->SetStopRequested(false);
    now -= 450; // 50 ms after the accepted one
    hci->Command.SetValue("CYCLE_STOP");
    EXPECT_EQ(cycle->stops.load(), 1);
    EXPECT_EQ(hci->Command.GetValue(), "");

    // Now 250 ms after the accepted stop and with no stop request up, so neither guard applies.
    now += 200;
    hci->Command.SetValue("CYCLE_STOP");
    EXPECT_EQ(cycle->stops.load(), 2);
}

TEST_F(HmiCycleInterfaceTest, StopExitPauseAndResumeActOnTheCycleDirectly)
{
    hci->Command.SetValue("STOP");
    hci->Command.SetValue("STOP");
    hci->Command.SetValue("EXIT");
    // The first STOP raised the stop request and the clock has not moved, so CYCLE_STOP would have
    // been held back here. STOP and EXIT reach the cycle each time.
    EXPECT_EQ(cycle->stops.load(), 3); // no guard, no look at the stop request

    // CYCLE_PAUSE is a toggle. The test starts from whatever mode the status has and expects the
    // second word to bring it back.
    const bool paused = status->IsPauseModeActive();
    hci->Command.SetValue("CYCLE_PAUSE");
    EXPECT_EQ(status->IsPauseModeActive(), !paused);
    hci->Command.SetValue("CYCLE_PAUSE");
    EXPECT_EQ(status->IsPauseModeActive(), paused);

    status->SetResumeRequested(false);
    hci->Command.SetValue("CYCLE_RESUME");
    EXPECT_TRUE(status->IsResumeRequested());
    EXPECT_EQ(hci->Command.GetValue(), "");
    // Stop, pause and resume change the cycle or its status directly, so none of them uses the
    // command slot.
    EXPECT_EQ(Posts(), 0u);
}

TEST_F(HmiCycleInterfaceTest, CalibrationNameSetsItsRequestAndStartsCalibration)
{
    // Finds a request by its name: the flags and kCalibrationRequestNames run in parallel, so the
    // index of the name is the index of the flag. An unknown name throws, which fails the test
    // instead of checking the wrong flag.
    auto flag = [this](const char* name) -> NUtils::NUIBoolParam& {
        for (size_t i = 0; i < status->calibrationRequests.size(); ++i)
            if (std::string(NEdgerCycleStatus::kCalibrationRequestNames[i]) == name)
                return status->calibrationRequests[i];
        throw std::runtime_error(name);
    };
    // One word has two effects: it sets the flag of that calibration and posts StartCalibration,
    // code 5. The flag tells which calibration is meant, as the code is the same for all of them.
    hci->Command.SetValue("PROBE_XYZ");
    EXPECT_TRUE(flag("CalibrateProbeXYZ").GetValue());
    EXPECT_FALSE(flag("CalibrateXAxisPositionAndYOffset").GetValue());
    EXPECT_EQ(Slot().commandId, 5);
    EXPECT_EQ(hci->Command.GetValue(), "");

    // A second one waits until the cycle has taken the first.
    cycle->GetCommand()->SetHasBeenProcessed();
    // Despite its name this is more than a question: for a calibration word it also sets the
    // matching request flag, as the next check shows. The name of a flag is not itself a
    // calibration word.
    EXPECT_TRUE(hci->IsCalibrationCommand("AUX_GROOVE_Y_OFFSET"));
    EXPECT_TRUE(flag("CalibrateAuxGrooveYOffset").GetValue());
    EXPECT_FALSE(hci->IsCalibrationCommand("CalibrateProbeXYZ"));
}

TEST_F(HmiCycleInterfaceTest, PageOperationsSendTheirCodesWithTheirArguments)
{
    hci->SendDownloadJobRequest("JOB-42");
    EXPECT_EQ(Slot().commandId, 1);
    EXPECT_EQ(Slot().stringParameterA, "JOB-42");
    cycle->GetCommand()->SetHasBeenProcessed();

    struct Case {
        void (HmiCycleInterface::*send)();
        int code;
    };
    // Member function pointers let one loop drive the page operations that take no argument.
    const Case cases[] = {{&HmiCycleInterface::SendCleaningCommand, 8},
                          {&HmiCycleInterface::SendMoveSizeCleaningCommand, 15},
                          {&HmiCycleInterface::SendMoveBevelCleaningCommand, 14},
                          {&HmiCycleInterface::SendHomingCommand, 16}};
    for (const Case& c : cases) {
        (hci.get()->*c.send)();
        // Nothing marks the slot as processed between these calls, so each command is expected to
        // replace the one before it.
        EXPECT_EQ(Slot().commandId, c.code);
    }
    hci->ShowJobScreen();
    // The same command as a request for the "job" screen: ShowScreen, code 0, with screen number
    // 1.
    EXPECT_EQ(Slot().commandId, 0);
    EXPECT_EQ(Slot().intParameterA, 1);

    // A made-up address that is never followed here. The test only checks that the same pointer
    // arrives in the status, next to the command CalAutoSelect, code 10.
    auto* tool = reinterpret_cast<NTool*>(0x1000);
    hci->CalibrateTool(tool);
    EXPECT_EQ(Slot().commandId, 10);
    EXPECT_EQ(status->calibrationTool.load(), tool);
    // Removes the made-up pointer before the fixture destroys the status, so that nothing can
    // follow it during the teardown.
    status->calibrationTool = nullptr;
}

TEST(HmiCycleInterfaceKeys, PartCommandKeyJoinsIdsAndReplacesSpacesAndColons)
{
    const NUtils::NWStringID part("Kv4", "NLensClamp", "Lens Clamp");
    const NUtils::NWStringID command("Kv4", "NLensClamp", "Open:Fast");
    const std::string key = HmiCycleInterface::MakePartCommandKey(part, command);
    EXPECT_EQ(key.find(' '), std::string::npos);
    EXPECT_EQ(key.find(':'), std::string::npos);
    // The last 20 characters are "Lens_Clamp" (10), a joining underscore and "Open_Fast" (9). The
    // size is tested first because size() - 20 would wrap around for a shorter key. What stands in
    // front of them is left open.
    EXPECT_TRUE(key.size() > 20 && key.compare(key.size() - 20, 20, "Lens_Clamp_Open_Fast") == 0) << key;
}

// ---------------------------------------------------------------- HMI path and restart

TEST_F(HmiCycleInterfaceTest, HmiWritesReachTheInterfaceAndTheClearedWordIsPublished)
{
    StartInbound();
    // Empties what start-up may have sent, so that the list read below belongs to the write of the
    // command word.
    Drain();
    Write("amqp://system_Command_Value", "CleanMoveHome");
    EXPECT_EQ(Slot().commandId, 16);
    const Sent sent = Drain();
    ASSERT_FALSE(sent.empty());
    // The word is cleared as the last step, so the empty value must be the last message. Otherwise
    // the HMI would go on showing a command that has already been taken.
    EXPECT_EQ(sent.back(), (std::pair<std::string, std::string>{"amqp://system_Command_Value", ""}));

    Write("amqp://system_CurrentPage_Value", "diagnostic");
    EXPECT_EQ(Slot().intParameterA, 5);
    EXPECT_EQ(hci->GetRequestedScreen(), "diagnostic");
}

TEST_F(HmiCycleInterfaceTest, TheHmiMayWriteOnlyTheCommandWordsActedOn)
{
    StartInbound();
    FakeHmiCycleLink link;
    RefusalsToldTo telling(&link);
    const std::string address = "amqp://system_Command_Value";
    struct Case {
        std::string written;
        int code; // the command the cycle is sent; -1: none and the write is refused
    };
    // Matching is exact: another case or a trailing space is enough for a refusal. The text of
    // 100000 characters is refused for its length, not for being an unknown word, and gets a
    // different message.
    const std::vector<Case> cases = {
        {"FORMAT", -1},
        {std::string(100000, 'A'), -1},
        {"cycle_start", -1},
        {"CYCLE_START ", -1},
        {"CalibrateProbeXYZ", -1}, // the flag's name, not the calibration's word
        {"CleanMoveHome", 16},
        {"PROBE_XYZ", 5},
        {"CYCLE_START", 2},
        {"", -1}, // the cleared command: taken, nothing sent, nothing told
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.substr(0, 40));
        // Frees the slot of the command sent by the case before, since no cycle thread takes it.
        cycle->GetCommand()->SetHasBeenProcessed();
        const uint64_t posts = Posts();
        // The link keeps the errors of all cases. Remembering the count allows the earlier ones to
        // be cut off below, leaving those of this write.
        const size_t told = link.Errors().size();
        Drain();
        // The captured output is dropped; it only keeps anything printed during the write out of
        // the test log.
        testing::internal::CaptureStdout();
        Write(address, c.written);
        testing::internal::GetCapturedStdout();
        std::vector<std::string> errors = link.Errors();
        errors.erase(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(told));
        // Holds for both outcomes: an accepted word is cleared after it was acted on, and a
        // refused one never becomes the value.
        EXPECT_EQ(hci->Command.GetValue(), "") << "the value stays the cleared command";
        const Sent sent = Drain();
        if (c.code >= 0) {
            EXPECT_EQ(Posts(), posts + 1);
            EXPECT_EQ(Slot().commandId, c.code);
        } else {
            EXPECT_EQ(Posts(), posts);
        }
        if (c.code >= 0 || c.written.empty()) {
            // errors.back() is evaluated only if the check fails, and then the list has at least
            // one entry.
            EXPECT_TRUE(errors.empty()) << errors.back();
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 can match only at the start, so this checks the beginning of the
        // text without searching the rest.
        EXPECT_EQ(errors[0].rfind("home: Command was not changed: ", 0), 0u) << errors[0];
        // Compares at most the first 10 characters of the word, because the message quotes an
        // overlong text only in part.
        EXPECT_NE(errors[0].find("\"" + c.written.substr(0, 10)), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.written.size() > NUxBinding::kMaxTextLength ? "more than the 1024"
                                                                               : "is none of its choices"),
                  std::string::npos)
            << errors[0];
        ASSERT_FALSE(sent.empty());
        // The value did not change on this side, yet the empty value is sent again. Without it the
        // HMI's field would keep the refused word.
        EXPECT_EQ(sent.back(), (std::pair<std::string, std::string>{address, ""})) << "the HMI's field is cleared";
    }
    EXPECT_EQ(cycle->stops.load(), 0);
}

// Runs the whole restart with a fake command runner and an operator that answers at once. The
// lists of calls are compared completely, so an additional or reordered command fails as well.
TEST_F(HmiCycleInterfaceTest, RestartSyncsAndRebootsOnlyOnOkAndOnlyAfterASuccessfulSync)
{
    struct Case {
        int response;
        int syncExit;
        std::vector<std::vector<std::string>> calls;
    };
    const std::vector<std::string> sync{"/usr/bin/sync"};
    const std::vector<std::string> reboot{"systemctl", "reboot"};
    const Case cases[] = {
        {NCycleMessage::RES_OK, 0, {sync, reboot}},
        {NCycleMessage::RES_OK, 1, {sync}}, // unflushed data: no reboot
        {NCycleMessage::RES_CANCEL, 0, {}},
        {NCycleMessage::RES_NONE, 0, {}},
    };
    for (const Case& c : cases) {
        auto runner = std::make_shared<NUtils::NFakeCommandRunner>([&](const std::vector<std::string>& argv) {
            NUtils::NCommandResult result;
            // Only the sync command gets the exit code of the case; any other command, such as the
            // reboot, reports success.
            result.mExitCode = argv == sync ? c.syncExit : 0;
            return result;
        });
        NUtils::NScopedCommandRunner scoped(runner);
        // Has to be in place before the message is sent, since the call below is expected to come
        // back with a response. It is declared after the runner and so ends first in each round.
        Operator answer(*cycle->GetMessagePointer(), c.response);
        NCycleMessage message;
        message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK_CANCEL);
        message.text.SetValue("Press OK to reboot");
        hci->SendRestartMessage(message);
        EXPECT_EQ(message.responseId.GetValue(), c.response);
        EXPECT_EQ(runner->Calls(), c.calls) << c.response << " " << c.syncExit;
        // A restart not issued is told to the operator.
        std::vector<std::string> told = {"Press OK to reboot"};
        if (c.syncExit != 0) {
            told.push_back("sync failed: restart not issued");
            // The notice of the failed sync is a second dialog that may appear after
            // SendRestartMessage has returned, so the test waits up to five seconds for it. The
            // operator answers this one too.
            ASSERT_TRUE(ArvexTest::WaitUntil([&] { return answer.seen.load() == 2; }, 5000));
        }
        EXPECT_EQ(answer.Texts(), told);
    }
}

} // namespace

namespace {

TEST_F(HmiCycleInterfaceTest, MakesMessageFormCycleControlsOverTheCycleStatus)
{
    CycleControlParams params;
    UxCycleControl record;
    ASSERT_TRUE(hci->MakeCycleControl(&params, "amqp://page_cyclemessage_cyclecontrol",
                                      "amqp://system_Command_Value", true, &record));
    ASSERT_EQ(record.commands.size(), 4u);
    // The address is the control's address followed by the command word and the name of the flag.
    // Index 3 is the fourth and last command, CYCLE_STOP.
    EXPECT_EQ(record.commands[3].disable.value_URI,
              "amqp://page_cyclemessage_cyclecontrol_CYCLE_STOP_CanBeStopped_Value");
    EXPECT_EQ(record.processName.value_URI, ""); // the message form shows no state texts
    // With no record to fill in, the call reports failure.
    EXPECT_FALSE(hci->MakeCycleControl(&params, "amqp://x", "amqp://system_Command_Value", true, nullptr));
}

} // namespace

// ---------------------------------------------------------------- page errors

namespace {

// The dialog page over the cycle's shared record, a setting bound on a page
// of its own, and the HMI on that page.
class PageErrorTest : public HmiCycleInterfaceTest {
protected:
    static constexpr const char* kPage = "process_settings";
    // A setting's address is the page's address plus the parameter's name and "_Value", so this
    // must match the name given to feed and the address given to its widget in SetUp.
    const std::string kFeed = "amqp://page_process_settings_Feed_Value";
    const std::string kText = "amqp://page_cyclemessage_text_Value";
    const std::string kOk = "amqp://page_cyclemessage_OkButton_Visible";
    const std::string kResponse = "amqp://page_cyclemessage_Response_Value";
    const std::string kCurrentPage = "amqp://system_CurrentPage_Value";

    // Puts the HMI on the settings page before a test begins. The interface can only send the
    // operator back to a page it has been told about, and the drain removes the messages of this
    // preparation.
    void SetUp() override
    {
        HmiCycleInterfaceTest::SetUp();
        StartInbound();
        dialogs = std::make_unique<PageCycleMessage>(cycle->GetMessagePointer(), hci.get());
        feed.Init(2.0, 0.001, 20.0, "Feed");
        feed.SetUILabel("Feed");
        widget = std::make_unique<NUxDouble>(&feed, "amqp://page_process_settings");
        Write(kCurrentPage, kPage);
        Drain();
    }
    void TearDown() override
    {
        widget.reset();
        dialogs.reset(); // it uses the interface
        HmiCycleInterfaceTest::TearDown();
    }

    // Waits until the dialog page shows the text with its OK button.
    bool Shows(const std::string& text)
    {
        return ArvexTest::WaitUntil(
            [&] { return dialogs->GetCopy().text.GetValue() == text && dialogs->GetButtonParam("OK").IsVisible(); },
            5000);
    }

    // The cycle asks a yes/no question on a thread of its own, as a state does.
    std::thread Ask(NCycleMessage& question)
    {
        question.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        question.buttons.SetValue(NCycleMessage::MSG_BUTTONS_YES_NO);
        question.text.SetValue("Edge the lens without the step?");
        // The thread works on the caller's question by reference, so the question must outlive it.
        // A test has to answer the dialog and join the thread before it reads the response.
        return std::thread([this, &question] { cycle->SendCycleMessage(question); });
    }
    // Waits until the HMI is sent back to the setting's page.
    bool BackOnThePage()
    {
        // Each poll empties the list of sent messages, so anything else sent while waiting is gone
        // afterwards. Checks on other fields must come before this call.
        return ArvexTest::WaitUntil([&] { return LastSent(Drain(), kCurrentPage) == std::string(kPage); }, 5000);
    }
    bool Asking()
    {
        // Looks at the text alone. Shows() cannot be used for the question, because it also waits
        // for an OK button and the question offers yes and no.
        return ArvexTest::WaitUntil(
            [&] { return dialogs->GetCopy().text.GetValue() == "Edge the lens without the step?"; }, 5000);
    }

    std::unique_ptr<PageCycleMessage> dialogs;
    NUtils::NUIDoubleParam feed;
    std::unique_ptr<NUxDouble> widget;
};

TEST_F(PageErrorTest, ARefusedSettingIsShownAgainTheDialogSaysWhyAndOkReturnsToThePage)
{
    Write(kFeed, "1e6");
    EXPECT_DOUBLE_EQ(feed.GetValue(), 2.0);
    const std::string why = "Feed was not changed: 1e6 is outside its range, 0.001 to 20.";
    ASSERT_TRUE(Shows(why));
    // The page switch is sent after the dialog's fields, once the dialog's locks are let go.
    Sent sent;
    // Drain empties the list on each poll, so the parts are gathered in sent until the page switch
    // turns up. The checks below can then look at the fields that were sent before it.
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] {
            const Sent more = Drain();
            sent.insert(sent.end(), more.begin(), more.end());
            return LastSent(sent, kCurrentPage).has_value();
        },
        5000));
    EXPECT_EQ(LastSent(sent, kFeed), "2.000000") << "the page shows the old value again";
    EXPECT_EQ(LastSent(sent, kText), why);
    EXPECT_EQ(LastSent(sent, kOk), "true");
    EXPECT_EQ(LastSent(sent, kCurrentPage), "cyclemessage");
    EXPECT_EQ(cycle->GetMessagePointer()->GetType(), NCycleMessage::MSG_TYPE_ERROR);
    EXPECT_TRUE(cycle->GetMessagePointer()->IsAwaitingAnswer()) << "the error waits for the operator";

    // The answer takes the same way as that of an operator: a write to the dialog page's response
    // address, naming the button.
    Write(kResponse, "OK");
    ASSERT_TRUE(BackOnThePage()) << "back to the page the operator worked on";
    EXPECT_FALSE(cycle->GetMessagePointer()->IsAwaitingAnswer());

    // A value within the range is taken without a word.
    Write(kFeed, "20");
    // 20 is the upper end of the range and is accepted, so the limit itself belongs to the range.
    // With nothing refused, no page switch is sent.
    EXPECT_DOUBLE_EQ(feed.GetValue(), 20.0);
    EXPECT_EQ(LastSent(Drain(), kCurrentPage), std::nullopt);
}

TEST_F(PageErrorTest, AnUnknownCommandWordAndABadLabHostAddressAreShownAsTheSettingsAre)
{
    NDcsOptions options;
    NUxString host(&options.IpAddress, "amqp://page_cycle_preferences");
    const std::string kHost = "amqp://page_cycle_preferences_IpAddress_Value";
    const std::string before = options.IpAddress.GetValue();
    struct Case {
        std::string address;
        std::string written;
        std::string why;
    };
    // The address is built from the parameter's name, IpAddress, while the message speaks of "IP
    // Address". An overlong text is quoted with its first 32 characters and three dots, and its
    // full length is given.
    const std::vector<Case> cases = {
        {"amqp://system_Command_Value", "FORMAT", "Command was not changed: \"FORMAT\" is none of its choices."},
        {kHost, "999.999.1.1",
         "IP Address was not changed: \"999.999.1.1\" is neither an IPv4 address (such as 192.168.0.10) nor a "
         "host name."},
        {kHost, std::string(100000, 'h'),
         "IP Address was not changed: the text written (\"" + std::string(32, 'h') +
             "...\") has 100000 characters, more than the 1024 a setting takes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Write(c.address, c.written);
        ASSERT_TRUE(Shows(c.why));
        Write(kResponse, "OK");
        // The operator returns to process_settings in all three cases, the page the HMI is on,
        // even though the refused values belong to other addresses.
        ASSERT_TRUE(BackOnThePage());
    }
    EXPECT_EQ(hci->Command.GetValue(), "");
    EXPECT_EQ(options.IpAddress.GetValue(), before);
    // No command reached the cycle in the whole test: not from the refused word, the dialogs, the
    // answers or the change to the settings page.
    EXPECT_EQ(Posts(), 0u);
}

TEST_F(PageErrorTest, ErrorsWaitForTheCyclesQuestionAndAreShownTogetherAfterIt)
{
    NCycleMessage question;
    std::thread cycleSide = Ask(question);
    ASSERT_TRUE(Asking());
    Write(kFeed, "-1");
    Write(kFeed, "inf");
    Write(kFeed, "-1"); // the same text once
    // Reports an error directly, without a refused write. It joins the same waiting list as the
    // refusals, which the text shown at the end proves.
    hci->ReportPageError(kPage, "The clamp can be opened or closed only while the machine is ready.");
    // Four reports have come in by now, and the cycle's question is still the dialog on show.
    EXPECT_EQ(dialogs->GetCopy().text.GetValue(), "Edge the lens without the step?");

    // The question is answered as asked: nothing was shown over it.
    Write(kResponse, "YES");
    // The response is read only after the join, when the cycle's side has finished with the
    // question.
    cycleSide.join();
    EXPECT_EQ(question.responseId.GetValue(), NCycleMessage::RES_YES);
    EXPECT_EQ(question.state.GetValue(), NCycleMessage::STATE_ANSWERED);

    // One dialog holds the three different texts in the order of their first report, a line each.
    // The second -1 adds nothing, and a single OK settles them all.
    ASSERT_TRUE(Shows("Feed was not changed: -1 is outside its range, 0.001 to 20.\n"
                      "Feed was not changed: \"inf\" is not a finite number. Its range is 0.001 to 20.\n"
                      "The clamp can be opened or closed only while the machine is ready."));
    Write(kResponse, "OK");
    ASSERT_TRUE(BackOnThePage());
    EXPECT_DOUBLE_EQ(feed.GetValue(), 2.0);
}

TEST_F(PageErrorTest, AQuestionShownOverAnErrorIsAnsweredAndTheErrorComesBackAfterIt)
{
    // "nan" is refused as not being a finite number, a separate case from a value outside the
    // range.
    Write(kFeed, "nan");
    const std::string why = "Feed was not changed: \"nan\" is not a finite number. Its range is 0.001 to 20.";
    ASSERT_TRUE(Shows(why));
    NCycleMessage question;
    // Here the error is on show first and the cycle's question comes second. The question must not
    // wait for the operator to confirm the error, as the cycle's thread is held up by it.
    std::thread cycleSide = Ask(question);
    ASSERT_TRUE(Asking());
    // The answer must go to the question, which is on top, and must not be taken as closing the
    // error beneath it.
    Write(kResponse, "NO");
    cycleSide.join();
    EXPECT_EQ(question.responseId.GetValue(), NCycleMessage::RES_NO);

    ASSERT_TRUE(Shows(why)) << "the error comes back";
    Write(kResponse, "OK");
    ASSERT_TRUE(BackOnThePage());
}

TEST_F(PageErrorTest, AnErrorStillShownWhenTheInterfaceEndsIsEndedWithIt)
{
    hci->ReportPageError(kPage, "restore failed");
    ASSERT_TRUE(Shows("restore failed"));
    NCycleMessage& shared = *cycle->GetMessagePointer();
    // Kept to show later that the dialog cancelled is this very one and that no new dialog was
    // posted while the interface ended.
    const uint64_t id = shared.GetDialogId();
    // An HMI still watching, without the page (which uses the interface).
    struct Watching : NUtils::NObserver {
        void UpdateObserver(NUtils::NObservable*, void*) override {}
    } hmi;
    {
        // The observer list is changed under the message's lock, as in Operator.
        auto lock = shared.Lock();
        shared.AddObserver(&hmi);
    }
    // The page goes first because it uses the interface. The fixture's TearDown resets both
    // pointers again, which does nothing on an empty unique_ptr.
    dialogs.reset();
    hci.reset(); // returns: the dialog's wait ends with the interface
    EXPECT_EQ(shared.GetDialogId(), id);
    // An unanswered dialog ends as cancelled, so it cannot be mistaken for one the operator
    // confirmed.
    EXPECT_EQ(shared.GetState(), NCycleMessage::STATE_CANCELLED);
    // hmi is a local object while the message lives on in the cycle until TearDown, so it must be
    // taken off the list before the test returns. The lock is declared later than hmi and is
    // therefore released before hmi is destroyed.
    auto lock = shared.Lock();
    shared.RemoveObserver(&hmi);
}

} // namespace
