// The cycle-control bar over a cycle status, and the status's elapsed-time counter.

#include "BindingFixture.h"

#include "cycle/engine/CycleControlParams.h"
#include "cycle/engine/NCycleStatus.h"
#include "ui/binding/cycle/NCycleTimeCounter.h"
#include "ui/binding/cycle/NUxCycleControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace CycleControlTests {

namespace {

const std::string kPrefix = "amqp://page_production_cyclecontrol";
const std::string kBase = kPrefix + "_";
const std::string kCommand = "amqp://system_Command_Value";

class CycleControlTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        // The counter's passes are run by the tests themselves.
        NCycleTimeCounter::SetPeriod(std::chrono::hours(1));
    }
    void TearDown() override
    {
        NCycleTimeCounter::SetPeriod(std::chrono::seconds(1));
        BindingFixture::TearDown();
    }

    std::unique_ptr<NUxCycleControl> Make(NCycleStatus* on, bool messageForm = false)
    {
        return std::make_unique<NUxCycleControl>(&params, on, kPrefix, kCommand, messageForm);
    }

    CycleControlParams params;
    NCycleStatus status;
};

std::vector<std::string> Words(const UxCycleControl& record)
{
    std::vector<std::string> words;
    for (const UxCommand& button : record.commands) {
        EXPECT_EQ(button.commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(button.value_URI, kCommand);
        EXPECT_EQ(button.label.value, button.valueData.value);
        words.push_back(button.valueData.value);
    }
    return words;
}

const std::vector<std::string> kWords = {"CYCLE_START", "CYCLE_PAUSE", "CYCLE_RESUME", "CYCLE_STOP"};

TEST_F(CycleControlTest, LiveRecordCarriesTheInnerWidgetsAddresses)
{
    auto widget = Make(&status);
    const UxCycleControl r = widget->GetRecord();
    ASSERT_EQ(Words(r), kWords);
    const UxCommand &start = r.commands[0], &pause = r.commands[1], &resume = r.commands[2], &stop = r.commands[3];

    struct Case {
        std::string address;
        std::string expected;
    };
    const Case cases[] = {
        {stop.disable.value_URI, kBase + "CYCLE_STOP_CanBeStopped_Value"},
        {start.disable.value_URI, kBase + "CYCLE_START_CanBeStarted_Value"},
        {resume.disable.value_URI, kBase + "CYCLE_RESUME_CanBeResumed_Value"},
        {pause.running.value_URI, kBase + "PAUSE_ACTIVE_PauseModeActive_Value"},
        {pause.visible.value_URI, kBase + "CYCLE_PAUSE_BTN_VIS_PauseBtnVisible_Value"},
        {resume.visible.value_URI, kBase + "CYCLE_PAUSE_BTN_VIS_ResumeBtnVisible_Value"},
        {r.processName.value_URI, kBase + "CYCLE_NAME_CycleState_Value"},
        {r.processStatus.value_URI, kBase + "CYCLE_STATUS_StateInfo_Value"},
        {r.elapsedTimeSec.value_URI, kBase + "CYCLE_ELAPSED_TIME_ElapsedTime_Value"},
        {r.estimatedTotalTimeSec.value_URI, kBase + "CYCLE_ESTIMATED_TIME_EstimatedCycleTime_Value"},
        {r.progressPercent.value_URI, kBase + "CYCLE_PROGRESS_ProgressPercent_Value"},
        {r.warningAlarm.acknowledged.value_URI, kBase + "CYCLE_RECUT_ALARM_HideRecut_Value"},
        {r.errorAlarm.acknowledged.value_URI, kBase + "CYCLE_ERROR_ALARM_HideError_Value"},
        {r.errorAlarm.message.value_URI, kBase + "CYCLE_ERROR_CycleControlErrorText_Value"},
        {start.visible.value_URI, ""},
        {r.warningAlarm.message.value_URI, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.address, c.expected);

    EXPECT_TRUE(start.disable.value); // greyed out until the status speaks
    EXPECT_FALSE(stop.disable.value);
    EXPECT_TRUE(resume.disable.value);
    EXPECT_FALSE(pause.visible.value);
    EXPECT_TRUE(resume.visible.value);
    EXPECT_EQ(start.iconNormal.value, "file://icons/start_act.svg");
    EXPECT_EQ(resume.iconNormal.value, "file://icons/resume_act.svg");
    EXPECT_EQ(stop.iconDisabled.value, "file://icons/stop_dis.svg");
    EXPECT_EQ(r.warningAlarm.type, ALARM_TYPE::ALARM_WARNING);
    EXPECT_EQ(r.warningAlarm.message.value, "Recut");
    EXPECT_TRUE(r.warningAlarm.acknowledged.value);
    EXPECT_EQ(r.errorAlarm.type, ALARM_TYPE::ALARM_ERROR);
    EXPECT_EQ(r.errorAlarm.message.value, "Error");
    EXPECT_TRUE(r.errorAlarm.acknowledged.value);
    EXPECT_TRUE(r.__isset.processName && r.__isset.processStatus && r.__isset.commands &&
                r.__isset.estimatedTotalTimeSec && r.__isset.elapsedTimeSec && r.__isset.progressPercent &&
                r.__isset.warningAlarm && r.__isset.errorAlarm);
    EXPECT_TRUE(widget->IsCounting());
}

TEST_F(CycleControlTest, RecordWithoutStatusIsFixedAndCountsNothing)
{
    auto widget = Make(nullptr);
    const UxCycleControl r = widget->GetRecord();
    ASSERT_EQ(Words(r), kWords);
    EXPECT_EQ(r.commands[0].disable.value_URI, kBase + "CYCLE_START");
    EXPECT_EQ(r.commands[1].visible.value_URI, kBase + "CYCLE_PAUSE_VIS");
    EXPECT_FALSE(r.commands[1].visible.value);
    EXPECT_EQ(r.commands[2].visible.value_URI, kBase + "CYCLE_RESUME_VIS");
    EXPECT_TRUE(r.commands[2].visible.value);
    EXPECT_EQ(r.commands[2].disable.value_URI, kBase + "CYCLE_RESUME");
    EXPECT_EQ(r.commands[3].disable.value_URI, kBase + "CYCLE_STOP");
    EXPECT_EQ(r.processName.value_URI, kBase + "CYCLE_NAME");
    EXPECT_EQ(r.progressPercent.value_URI, kBase + "CYCLE_PROGRESS");
    EXPECT_EQ(r.progressPercent.value, 0.0);
    EXPECT_EQ(r.commands[0].iconNormal.value, "file://icons/start.svg");
    EXPECT_EQ(r.commands[2].iconNormal.value, "file://icons/pause.svg");
    EXPECT_EQ(r.commands[3].iconNormal.value, "file://icons/stop.svg");
    EXPECT_FALSE(widget->IsCounting());
    EXPECT_TRUE(r.__isset.warningAlarm && r.__isset.errorAlarm);
}

TEST_F(CycleControlTest, MessageFormShowsNoTimesAndDoesNotSwitchPause)
{
    auto widget = Make(&status, true);
    const UxCycleControl r = widget->GetRecord();
    EXPECT_EQ(r.processName.value, "");
    EXPECT_EQ(r.processName.value_URI, "");
    EXPECT_EQ(r.elapsedTimeSec.value_URI, "");
    EXPECT_EQ(r.estimatedTotalTimeSec.value, 0);
    EXPECT_EQ(r.progressPercent.value_URI, kBase + "CYCLE_PROGRESS_(none)_Value");

    Drain();
    testing::internal::CaptureStdout();
    status.SetShowPauseButton(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(widget->GetPauseVisible().GetValue());
    EXPECT_TRUE(widget->GetResumeVisible().GetValue());
}

TEST_F(CycleControlTest, ShowPauseSwitchesTheButtonsVisibilityOnTheHmi)
{
    auto widget = Make(&status);
    Drain();
    testing::internal::CaptureStdout();
    status.SetShowPauseButton(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Show pause btn and hide resume\n");
    const Sent sent = Drain();
    EXPECT_EQ(sent, (Sent{{kBase + "CYCLE_PAUSE_BTN_VIS_PauseBtnVisible_Value", "true"},
                          {kBase + "CYCLE_PAUSE_BTN_VIS_ResumeBtnVisible_Value", "false"}}));
    status.SetShowPauseButton(false);
    EXPECT_TRUE(widget->GetResumeVisible().GetValue());
    EXPECT_FALSE(widget->GetPauseVisible().GetValue());
}

TEST_F(CycleControlTest, ProgressFollowsEstimateAndElapsedTime)
{
    auto widget = Make(&status);
    struct Case {
        int estimate;
        int elapsed;
        double progress;
    };
    const Case cases[] = {{120, 30, 25.0}, {0, 30, 0.0}, {120, 0, 0.0}, {10, 15, 100.0}, {200, 50, 25.0}};
    for (const Case& c : cases) {
        status.SetEstimatedCycleTime(c.estimate);
        {
            auto lock = status.Lock();
            status.ElapsedTime.SetValue(c.elapsed);
        }
        EXPECT_DOUBLE_EQ(widget->GetProgress().GetValue(), c.progress) << c.estimate << "/" << c.elapsed;
    }
    // The progress reaches the HMI on its own address.
    Drain();
    status.SetEstimatedCycleTime(100);
    EXPECT_EQ(Drain().back(), (std::pair<std::string, std::string>{
                                  kBase + "CYCLE_PROGRESS_ProgressPercent_Value", "50.000000"}));
}

TEST_F(CycleControlTest, CounterCountsStandsStillInPauseAndDropsThePassedEstimate)
{
    auto widget = Make(&status);
    status.SetEstimatedCycleTime(10);
    std::vector<int> elapsed;
    for (int i = 0; i < 11; ++i) {
        NCycleTimeCounter::Count(status);
        elapsed.push_back(status.ElapsedTime.GetValue());
    }
    EXPECT_EQ(elapsed, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(status.GetEstimatedCycleTime(), 0);
    EXPECT_DOUBLE_EQ(widget->GetProgress().GetValue(), 0.0);
    NCycleTimeCounter::Count(status);
    EXPECT_EQ(status.ElapsedTime.GetValue(), 0);

    status.SetEstimatedCycleTime(5);
    NCycleTimeCounter::Count(status);
    status.SetCycleState("PAUSE_PHASE");
    NCycleTimeCounter::Count(status);
    NCycleTimeCounter::Count(status);
    EXPECT_EQ(status.ElapsedTime.GetValue(), 1);
    EXPECT_EQ(status.GetEstimatedCycleTime(), 5);
}

TEST_F(CycleControlTest, TwoWidgetsOnOneStatusShareOneCounterThatStopsPromptly)
{
    NCycleTimeCounter::SetPeriod(std::chrono::milliseconds(20));
    auto production = Make(&status);
    auto message = Make(&status, true);
    auto copy = std::make_unique<NUxCycleControl>(*production);
    {
        auto counter = NCycleTimeCounter::Acquire(&status);
        EXPECT_EQ(counter.use_count(), 4); // the three widgets and this one
    }
    status.SetEstimatedCycleTime(1000000);
    EXPECT_TRUE(ArvexTest::WaitUntil([this] { return status.ElapsedTime.GetValue() >= 2; }, 10000));

    NCycleTimeCounter::SetPeriod(std::chrono::hours(1));
    const auto before = std::chrono::steady_clock::now();
    copy.reset();
    message.reset();
    production.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
    const int stopped = status.ElapsedTime.GetValue();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(status.ElapsedTime.GetValue(), stopped);
}

TEST_F(CycleControlTest, AlarmsAndButtonsArePublishedAndTakeHmiWrites)
{
    auto widget = Make(&status);
    StartInbound();
    Drain();
    widget->GetHideRecut().SetValue(false);
    {
        auto lock = status.Lock();
        status.CanBeStarted.SetValue(false);
    }
    EXPECT_EQ(Drain(), (Sent{{kBase + "CYCLE_RECUT_ALARM_HideRecut_Value", "false"},
                             {kBase + "CYCLE_START_CanBeStarted_Value", "false"}}));

    // The operator acknowledges the recut alarm.
    Write(kBase + "CYCLE_RECUT_ALARM_HideRecut_Value", "true");
    EXPECT_TRUE(widget->GetHideRecut().GetValue());

    // A copy made and dropped (as the pages and the generator do) leaves the
    // source's acknowledgement bound.
    { NUxCycleControl copy(*widget); }
    widget->GetHideRecut().SetValue(false);
    Write(kBase + "CYCLE_RECUT_ALARM_HideRecut_Value", "true");
    EXPECT_TRUE(widget->GetHideRecut().GetValue());
}

TEST_F(CycleControlTest, AssignmentRebuildsWithExactlyFourButtons)
{
    NUxCycleControl unbound;
    EXPECT_TRUE(unbound.commands.empty());
    EXPECT_FALSE(unbound.IsCounting());
    auto live = Make(&status);
    unbound = *live;
    EXPECT_EQ(Words(unbound), kWords);
    EXPECT_TRUE(unbound.IsCounting());
    unbound = *live;
    EXPECT_EQ(unbound.commands.size(), 4u);
    auto fixed = Make(nullptr);
    unbound = *fixed;
    EXPECT_FALSE(unbound.IsCounting());
    EXPECT_EQ(unbound.commands.size(), 4u);
}

} // namespace

} // namespace CycleControlTests
