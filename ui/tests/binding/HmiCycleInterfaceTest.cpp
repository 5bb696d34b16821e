// The HMI cycle interface over an edger cycle whose thread never runs: what it
// sends lands in the cycle's command slot, where the tests read it.

#include "BindingFixture.h"

#include "Cycle_types.h"
#include "cycle/engine/CycleControlParams.h"
#include "cycle/engine/NEdgerCycle.h"
#include "cycle/states/NEdgerCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/text/NWString.h"
#include "ui/binding/cycle/HmiCycleInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

class SittingState : public NEdgerCycleState {
public:
    using NEdgerCycleState::NEdgerCycleState;
    void ExecuteState() override {}
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }
};

class SittingMaker : public NEdgerStateMaker {
public:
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
    void Stop() override
    {
        ++stops;
        GetStatus()->SetStopRequested(true);
    }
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
    bool IsDisplayingMessage() override { return dialog.load(); }
};

// The operator at the HMI: answers every dialog at once with one response.
class Operator : public NUtils::NObserver {
public:
    Operator(NCycleMessage& shared, int response) : mShared(shared), mResponse(response)
    {
        auto lock = mShared.Lock();
        mShared.AddObserver(this);
    }
    ~Operator() override
    {
        auto lock = mShared.Lock();
        mShared.RemoveObserver(this);
    }
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        if (mShared.GetState() != NCycleMessage::STATE_POSTED)
            return;
        ++seen;
        mShared.Answer(mShared.GetDialogId(), [this](NCycleMessage& record) {
            record.responseId.SetValue(mResponse);
        });
    }
    int seen = 0;

private:
    NCycleMessage& mShared;
    int mResponse;
};

class HmiCycleInterfaceTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        auto owned = std::make_unique<NEdgerCycleStatus>(nullptr);
        owned->SetStateMaker(std::make_shared<SittingMaker>());
        status = owned.get();
        cycle = std::make_unique<CountingCycle>(owned.release(), nullptr);
        hci = std::make_unique<TestInterface>(cycle.get(), [this] { return now.load(); });
    }
    void TearDown() override
    {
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
    std::atomic<uint64_t> now{5000};
    std::unique_ptr<TestInterface> hci;
};

// ---------------------------------------------------------------- screens

TEST_F(HmiCycleInterfaceTest, ScreenRequestsSendShowScreenOncePerChange)
{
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
        TearDown();
        SetUp();
        for (const std::string& screen : c.requests)
            hci->CurrentPage.SetValue(screen);
        const auto slot = Slot();
        EXPECT_EQ(slot.sequence, c.posts) << c.requests.front();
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
    EXPECT_EQ(hci->GetRequestedScreen(), "cyclemessage");
    EXPECT_EQ(hci->GetStateSwitchCommand("settings"), HmiCycleInterface::kUnknown);
}

TEST_F(HmiCycleInterfaceTest, ScreenRequestDuringDialogIsNotTakenSoItCanBeAskedAgain)
{
    hci->dialog = true;
    hci->CurrentPage.SetValue("tool");
    EXPECT_EQ(Posts(), 0u);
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
        cycle->GetCommand()->SetHasBeenProcessed();
    }
    EXPECT_EQ(cycle->clears.load(), 1); // CYCLE_START cleared the stop request
}

TEST_F(HmiCycleInterfaceTest, UnknownWordStaysAndSendsNothing)
{
    for (int i = 0; i < 2; ++i) {
        hci->Command.SetValue("CYCLE_STRAT");
        EXPECT_EQ(hci->Command.GetValue(), "CYCLE_STRAT");
    }
    EXPECT_EQ(Posts(), 0u);
    EXPECT_EQ(cycle->stops.load(), 0);
    EXPECT_EQ(hci->GetCommandID("CYCLE_STRAT"), HmiCycleInterface::kUnknown);
}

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
    hci->Command.SetValue("");

    // Request cleared, but within 100 ms of the accepted stop: cleared, no stop.
    status->SetStopRequested(false);
    now -= 450; // 50 ms after the accepted one
    hci->Command.SetValue("CYCLE_STOP");
    EXPECT_EQ(cycle->stops.load(), 1);
    EXPECT_EQ(hci->Command.GetValue(), "");

    now += 200;
    hci->Command.SetValue("CYCLE_STOP");
    EXPECT_EQ(cycle->stops.load(), 2);
}

TEST_F(HmiCycleInterfaceTest, StopExitPauseAndResumeActOnTheCycleDirectly)
{
    hci->Command.SetValue("STOP");
    hci->Command.SetValue("STOP");
    hci->Command.SetValue("EXIT");
    EXPECT_EQ(cycle->stops.load(), 3); // no guard, no look at the stop request

    const bool paused = status->IsPauseModeActive();
    hci->Command.SetValue("CYCLE_PAUSE");
    EXPECT_EQ(status->IsPauseModeActive(), !paused);
    hci->Command.SetValue("CYCLE_PAUSE");
    EXPECT_EQ(status->IsPauseModeActive(), paused);

    status->SetResumeRequested(false);
    hci->Command.SetValue("CYCLE_RESUME");
    EXPECT_TRUE(status->IsResumeRequested());
    EXPECT_EQ(hci->Command.GetValue(), "");
    EXPECT_EQ(Posts(), 0u);
}

TEST_F(HmiCycleInterfaceTest, CalibrationNameSetsItsRequestAndStartsCalibration)
{
    auto flag = [this](const char* name) -> NUtils::NUIBoolParam& {
        for (size_t i = 0; i < status->calibrationRequests.size(); ++i)
            if (std::string(NEdgerCycleStatus::kCalibrationRequestNames[i]) == name)
                return status->calibrationRequests[i];
        throw std::runtime_error(name);
    };
    hci->Command.SetValue("PROBE_XYZ");
    EXPECT_TRUE(flag("CalibrateProbeXYZ").GetValue());
    EXPECT_FALSE(flag("CalibrateXAxisPositionAndYOffset").GetValue());
    EXPECT_EQ(Slot().commandId, 5);
    EXPECT_EQ(hci->Command.GetValue(), "");

    // A second one waits until the cycle has taken the first.
    cycle->GetCommand()->SetHasBeenProcessed();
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
    const Case cases[] = {{&HmiCycleInterface::SendCleaningCommand, 8},
                          {&HmiCycleInterface::SendMoveSizeCleaningCommand, 15},
                          {&HmiCycleInterface::SendMoveBevelCleaningCommand, 14},
                          {&HmiCycleInterface::SendHomingCommand, 16}};
    for (const Case& c : cases) {
        (hci.get()->*c.send)();
        EXPECT_EQ(Slot().commandId, c.code);
    }
    hci->ShowJobScreen();
    EXPECT_EQ(Slot().commandId, 0);
    EXPECT_EQ(Slot().intParameterA, 1);

    auto* tool = reinterpret_cast<NTool*>(0x1000);
    hci->CalibrateTool(tool);
    EXPECT_EQ(Slot().commandId, 10);
    EXPECT_EQ(status->calibrationTool.load(), tool);
    status->calibrationTool = nullptr;
}

TEST(HmiCycleInterfaceKeys, PartCommandKeyJoinsIdsAndReplacesSpacesAndColons)
{
    const NUtils::NWStringID part("Kv4", "NLensClamp", "Lens Clamp");
    const NUtils::NWStringID command("Kv4", "NLensClamp", "Open:Fast");
    const std::string key = HmiCycleInterface::MakePartCommandKey(part, command);
    EXPECT_EQ(key.find(' '), std::string::npos);
    EXPECT_EQ(key.find(':'), std::string::npos);
    EXPECT_TRUE(key.size() > 20 && key.compare(key.size() - 20, 20, "Lens_Clamp_Open_Fast") == 0) << key;
}

// ---------------------------------------------------------------- HMI path and restart

TEST_F(HmiCycleInterfaceTest, HmiWritesReachTheInterfaceAndTheClearedWordIsPublished)
{
    StartInbound();
    Drain();
    Write("amqp://system_Command_Value", "CleanMoveHome");
    EXPECT_EQ(Slot().commandId, 16);
    const Sent sent = Drain();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (std::pair<std::string, std::string>{"amqp://system_Command_Value", ""}));

    Write("amqp://system_CurrentPage_Value", "diagnostic");
    EXPECT_EQ(Slot().intParameterA, 5);
    EXPECT_EQ(hci->GetRequestedScreen(), "diagnostic");
}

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
            result.mExitCode = argv == sync ? c.syncExit : 0;
            return result;
        });
        NUtils::NScopedCommandRunner scoped(runner);
        Operator answer(*cycle->GetMessagePointer(), c.response);
        NCycleMessage message;
        message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK_CANCEL);
        message.text.SetValue("Press OK to reboot");
        hci->SendRestartMessage(message);
        EXPECT_EQ(answer.seen, 1);
        EXPECT_EQ(message.responseId.GetValue(), c.response);
        EXPECT_EQ(runner->Calls(), c.calls) << c.response << " " << c.syncExit;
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
    EXPECT_EQ(record.commands[3].disable.value_URI,
              "amqp://page_cyclemessage_cyclecontrol_CYCLE_STOP_CanBeStopped_Value");
    EXPECT_EQ(record.processName.value_URI, ""); // the message form shows no state texts
    EXPECT_FALSE(hci->MakeCycleControl(&params, "amqp://x", "amqp://system_Command_Value", true, nullptr));
}

} // namespace
