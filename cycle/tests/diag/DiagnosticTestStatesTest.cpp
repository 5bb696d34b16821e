// The diagnostics page's measuring tests on a simulated machine: the home
// repeatability test (its figures, result file and graph, its two modes)
// and the linear probe test (its guards, dialogs and moves).

#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/states/diag/DIAGNOSTICS_HOME_REPEAT.h"
#include "cycle/states/diag/DIAGNOSTICS_LINEAR_PROBE_TEST.h"
#include "cycle/states/diag/HomeRepeatRecord.h"
#include "cycle/tests/DiagStatesFixture.h"
#include "cycle/tests/EdgerStates.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/probe/NProbe.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/text/NWException.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;
namespace S = NEdgerCycleStates;
using CycleTest::Answer;
using CycleTest::DialogResponder;
using CycleTest::SeenDialog;
using CycleTest::Trace;
using EdgerTest::Describe;

namespace {

// A file that cannot be opened gives an empty list, which the caller's check of the line count
// turns into a failure. The newline at the end of the file adds no empty line, so a header and two
// loops give 3.
std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits at plain commas without regard to quotes. An empty field in the middle is kept, but one
// after a final comma is dropped: "a,,b" gives three fields, "a," gives one.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

// Blue, green, red at a pixel of a decoded graph.
cv::Vec3b Pixel(const cv::Mat& image, int x, int y) { return image.at<cv::Vec3b>(y, x); }

// IMREAD_COLOR gives three 8-bit channels whatever the file holds, which is what Pixel reads. Data
// that cannot be decoded gives an empty image, so the tests check for that before they read a
// pixel.
cv::Mat Decode(const std::vector<unsigned char>& png)
{
    return cv::imdecode(png, cv::IMREAD_COLOR);
}

// Asks for a stop, on the cycle thread, once the state has shown the given
// number of messages that start with the prefix: the state sees it at the
// end of that loop.
class StopAfter : public NUtils::NObserver {
public:
    // Registers itself on the shared message under that message's lock. Message and status are
    // kept as references, so the object must not outlive the fixture.
    StopAfter(NCycleMessage& shared, NEdgerCycleStatus& status, std::string prefix, int count)
        : mShared(shared), mStatus(status), mPrefix(std::move(prefix)), mCount(count)
    {
        auto lock = mShared.Lock();
        mShared.AddObserver(this);
    }
    // Deregisters under the same lock before the members go, so that no later message calls an
    // object that no longer exists.
    ~StopAfter() override
    {
        auto lock = mShared.Lock();
        mShared.RemoveObserver(this);
    }
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        auto lock = mShared.Lock();
        // rfind with position 0 matches only at the start of the text. The counter rises only for
        // matching texts, and the comparison is with == and not >=, so the stop is requested once:
        // a state that has taken the request back is not stopped again by later messages.
        if (mShared.text.GetValue().rfind(mPrefix, 0) == 0 && ++mSeen == mCount)
            mStatus.SetStopRequested(true);
    }

private:
    NCycleMessage& mShared;
    NEdgerCycleStatus& mStatus;
    std::string mPrefix;
    int mCount;
    int mSeen = 0;
};

// Yes/no questions get the given response and other dialogs the usual OK. This is how a test
// chooses between the two modes of the repeatability test.
DialogResponder::Script Answering(int response)
{
    return [response](const SeenDialog& dialog) -> std::optional<Answer> {
        if (dialog.buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
            return Answer{response, {}, 0};
        return DialogResponder::AnswerOk(dialog);
    };
}

// Fixture for the two measuring tests. Their one successor is the diagnostics screen, so the
// common TestStateMaker is enough and no maker of its own is needed.
class DiagnosticTests : public DiagTest::DiagStatesFixture {
protected:
    DiagnosticTests() : DiagStatesFixture("DiagnosticTests")
    {
        status->SetStateMaker(std::make_shared<EdgerTest::TestStateMaker>(trace));
    }

    // Screen changes travel through the same record as the dialogs. They are left out here, so a
    // test can compare the messages in order and check the screens separately with Screens().
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const SeenDialog& dialog : hmi.Seen())
            if (dialog.type != NCycleMessage::MSG_TYPE_SHOW_SCREEN)
                texts.push_back(dialog.text);
        return texts;
    }
    // Puts every axis where the load position is, with nothing under way on
    // the simulator (nothing has run yet).
    void StandAtLoadPosition()
    {
        // Setting the target moves nothing, so the actual positions are written by hand to match.
        // The linear probe test starts only from this position.
        machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD,
                                                 NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        for (NAxisPart* axis : {machine->GetAxis_X(), machine->GetAxis_Z(), machine->GetAxis_C()})
            axis->GetActualPosition().SetValue(axis->GetTargetPosition().GetValue());
    }
};

// ---------------------------------------------------------------- home repeatability figures

TEST(HomeRepeatRecord, KeepsMinimumMaximumAndMeanWithTheTimesTheyWereLastReached)
{
    struct Step {
        double error;
        const char* time;
        double minimum, maximum, mean;
        const char* minimumTime;
        const char* maximumTime;
    };
    // Every row builds on those before it, since one record runs through them all. The last mean
    // is (0.02 + 0.04 + 0 + 0 + 0.03) / 5 = 0.018. A value equal to the minimum counts as reached
    // again, so in the fourth row its time moves although the figure does not.
    const Step steps[] = {
        {0.02, "9:5:1", 0.02, 0.02, 0.02, "9:5:1", "9:5:1"},   // the first loop sets everything
        {0.04, "9:5:2", 0.02, 0.04, 0.03, "9:5:1", "9:5:2"},   // a new maximum
        {0.00, "9:5:3", 0.00, 0.04, 0.02, "9:5:3", "9:5:2"},   // a new minimum
        {0.00, "9:5:4", 0.00, 0.04, 0.015, "9:5:4", "9:5:2"},  // the minimum met again moves its time
        {0.03, "9:5:5", 0.00, 0.04, 0.018, "9:5:4", "9:5:2"},  // in between: no time moves
    };
    S::HomeRepeatRecord record;
    int loop = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "loop " << loop + 1);
        record.Add(s.error, s.time);
        ++loop;
        EXPECT_EQ(record.GetLoops(), loop);
        EXPECT_DOUBLE_EQ(record.GetMinimum(), s.minimum);
        EXPECT_DOUBLE_EQ(record.GetMaximum(), s.maximum);
        EXPECT_NEAR(record.GetMean(), s.mean, 1e-12);
        EXPECT_EQ(record.GetMinimumTime(), s.minimumTime);
        EXPECT_EQ(record.GetMaximumTime(), s.maximumTime);
    }
    // The order is minimum, its time, maximum, its time, mean, last error, loop count. Numbers are
    // written without trailing zeros, and the line brings its own newline.
    EXPECT_EQ(record.CsvLine(), "0,9:5:4,0.04,9:5:2,0.018,0.03,5\n");
}

TEST(HomeRepeatRecord, KeepsTheLastThirtyLoopsAndTheThirtyFirstOverwritesTheFirstSlot)
{
    S::HomeRepeatRecord record;
    // Loops 1 to 30 fill slots 0 to 29, so slot 0 still holds the first error, 0.001, when the
    // loop ends.
    for (int loop = 1; loop <= 30; ++loop)
        record.Add(0.001 * loop, "1:2:3");
    EXPECT_EQ(record.GetSlot(), 29);
    EXPECT_DOUBLE_EQ(record.GetErrors()[0], 0.001);
    record.Add(0.031, "1:2:4");
    EXPECT_EQ(record.GetSlot(), 0);
    EXPECT_DOUBLE_EQ(record.GetErrors()[0], 0.031);
    EXPECT_DOUBLE_EQ(record.GetErrors()[1], 0.002);
    // The mean covers all 31 loops and not just the 30 kept: 0.496 / 31 = 0.016. Over the kept
    // ones alone it would be 0.495 / 30 = 0.0165.
    EXPECT_NEAR(record.GetMeans()[0], 0.016, 1e-12);

    // The graph starts at the oldest slot (1) on the left and ends at the newest (0).
    const cv::Mat graph = Decode(record.DrawGraph());
    ASSERT_FALSE(graph.empty()) << "the graph is not a decodable PNG";
    // Zero error lies on row 200 and 0.001 is two rows, growing upwards. The oldest error 0.002 is
    // therefore at row 196 and the newest 0.031 at row 138.
    const int oldestRow = 200 - static_cast<int>(std::lround(2000 * 0.002));
    const int newestRow = 200 - static_cast<int>(std::lround(2000 * 0.031));
    EXPECT_EQ(Pixel(graph, 1, oldestRow), cv::Vec3b(0, 0, 0)) << "the error history does not start at slot 1";
    EXPECT_EQ(Pixel(graph, 579, newestRow), cv::Vec3b(0, 0, 0)) << "the error history does not end at slot 0";
}

TEST(HomeRepeatRecord, TheGraphIsA600By400PngWithBandsLimitsAndHistory)
{
    // First loop of an axis whose error is far off the scale: the grey
    // minimum and maximum lines are held at the top edge.
    S::HomeRepeatRecord record;
    // 0.5 would lie 1000 rows above the zero line, at row -800, far outside the picture.
    record.Add(0.5, "1:2:3");
    const std::vector<unsigned char> png = record.DrawGraph();
    // The picture is read in two ways: the project's own PNG class must find the size, and OpenCV
    // must be able to decode the pixels.
    NUtils::NImagePNG image;
    image.Set(png);
    EXPECT_EQ(image.GetImageSize(), 600u * 400u);
    const cv::Mat graph = Decode(png);
    ASSERT_FALSE(graph.empty()) << "the graph is not a decodable PNG";
    ASSERT_EQ(graph.cols, 600);
    ASSERT_EQ(graph.rows, 400);

    struct Expected {
        int x, y;
        cv::Vec3b colour;
        const char* what;
    };
    // The same scale places the bands: 0.025 is 50 rows, so they lie at 150 and 250, the next at
    // 100 and 300, the outer ones at 50 and 350. Colours are blue, green, red, so {0, 165, 255} is
    // orange. Slots not yet used count as error 0 and draw the history along row 200.
    const Expected pixels[] = {
        {300, 150, {0, 255, 0}, "band +0.025"},      {300, 250, {0, 255, 0}, "band -0.025"},
        {300, 100, {0, 165, 255}, "band +0.05"},     {300, 300, {0, 165, 255}, "band -0.05"},
        {300, 50, {0, 0, 255}, "band +0.075"},       {300, 350, {0, 0, 255}, "band -0.075"},
        {300, 0, {150, 150, 150}, "limits at the top edge"},
        {100, 200, {0, 0, 0}, "zero-filled error history"},
        {590, 200, {255, 255, 255}, "right of the history"},
        {300, 399, {255, 255, 255}, "nothing at the bottom edge"},
    };
    for (const Expected& p : pixels)
        EXPECT_EQ(Pixel(graph, p.x, p.y), p.colour) << p.what << " at (" << p.x << "," << p.y << ")";
}

// ---------------------------------------------------------------- home repeatability state

TEST_F(DiagnosticTests, RepeatabilityLoopsUntilAStopAndWritesOneLinePerLoop)
{
    NAxisPart* z = machine->GetAxis_Z();
    const fs::path results = folder.Path() / "logs" / "Z_AXIS_homerepeat.csv";
    // An older result file lies in the way on purpose: the run has to replace it, or the line
    // count below would not be 3.
    folder.WriteFile("logs/Z_AXIS_homerepeat.csv", "an earlier run\n");
    hmi.SetScript(Answering(NCycleMessage::RES_NO));
    // The test loops without an end of its own, so the stop is what finishes it. It comes with the
    // second "Min:" message, which lets the second loop still write its line.
    StopAfter stop(shared, *status, "Min:", 2);
    const double errorBefore = z->GetHomingError().GetValue();

    NEdgerCycleCommand none;
    std::unique_ptr<NCycleState> next;
    {
        // The inner block ends the state's life before the result file is read, so whatever it
        // still held open is closed by then.
        S::DIAGNOSTICS_HOME_REPEAT test(status.get(), machine.get(), z);
        EXPECT_EQ(S::DIAGNOSTICS_HOME_REPEAT::ResultPath(*z), "logs/Z_AXIS_homerepeat.csv");
        next.reset(Run(test));
        // For this test a stop is the normal way to finish. The state takes the request back and
        // goes on to the diagnostics screen instead of throwing.
        EXPECT_FALSE(status->IsStopRequested()) << "the test did not take the stop request";
    }
    EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");

    // The simulated test home measures 0.01 more each time.
    const std::vector<std::string> lines = Lines(results);
    // A header and one line for each of the two loops.
    ASSERT_EQ(lines.size(), 3u) << "the earlier file was extended or a loop is missing";
    EXPECT_EQ(lines[0], "Min,MinTime,Max,MaxTime,AvgError,Error,LoopCount");
    const std::vector<std::string> first = Fields(lines[1]);
    const std::vector<std::string> second = Fields(lines[2]);
    ASSERT_EQ(first.size(), 7u);
    ASSERT_EQ(second.size(), 7u);
    const double e1 = std::stod(first[5]);
    const double e2 = std::stod(second[5]);
    // The first error is compared with the value read before the run, as the axis may already
    // carry a homing error from its start.
    EXPECT_NEAR(e1, errorBefore + 0.01, 1e-9);
    EXPECT_NEAR(e2, e1 + 0.01, 1e-9);
    EXPECT_EQ(first[6], "1");
    EXPECT_EQ(second[6], "2");
    // The errors rise, so the minimum of the second line is the first error and its maximum the
    // second. The mean gets a wider tolerance than the other figures.
    EXPECT_NEAR(std::stod(second[0]), e1, 1e-9);          // minimum
    EXPECT_NEAR(std::stod(second[2]), e2, 1e-9);          // maximum
    EXPECT_NEAR(std::stod(second[4]), (e1 + e2) / 2, 1e-6); // mean
    EXPECT_FALSE(second[1].empty());
    EXPECT_FALSE(second[3].empty());

    const std::vector<std::string> texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(),
              "Press YES to run this test as Home + Indicator, press no to measure home repeatability");
    EXPECT_EQ(texts.back().rfind("Min: ", 0), 0u) << texts.back();
    EXPECT_NE(texts.back().find("Loop #: 2"), std::string::npos) << texts.back();
    EXPECT_EQ(Screens(), (std::vector<int>{8}));
    // The last loop's graph went out with its message.
    EXPECT_EQ(shared.image.GetImageSize(), 600u * 400u);
    // The axis stands at home after its test home.
    EXPECT_NEAR(z->GetActualPosition().GetValue(), 0.0, 0.05);
}

TEST_F(DiagnosticTests, TheIndicatorModeIsForTheXAxisOnlyAndFailsBeforeAnyMotion)
{
    // YES chooses the mode with the indicator, which is refused for Z and C.
    hmi.SetScript(Answering(NCycleMessage::RES_YES));
    for (NAxisPart* axis : {machine->GetAxis_Z(), machine->GetAxis_C()}) {
        SCOPED_TRACE(axis->GetUID());
        // Actual and target position start at the same value, so both a motion and a newly set
        // target would show after the refusal.
        axis->GetActualPosition().SetValue(5.0);
        axis->GetTargetPosition().SetValue(5.0);
        S::DIAGNOSTICS_HOME_REPEAT test(status.get(), machine.get(), axis);
        Prepare(test);
        const NUtils::NWException error = ArvexTest::ErrorOf([&] { test.ExecuteState(); });
        EXPECT_EQ(error.GetStringTranslatedForUI(false), "This version of the test not setup for this axis");
        EXPECT_DOUBLE_EQ(axis->GetTargetPosition().GetValue(), 5.0);
        EXPECT_DOUBLE_EQ(axis->GetActualPosition().GetValue(), 5.0);
    }
}

// ---------------------------------------------------------------- linear probe test

TEST_F(DiagnosticTests, TheLinearProbeTestDoesNothingUnhomedAndRefusesToStartAwayFromTheLoadPosition)
{
    // Two guards with different outcomes: on a machine not homed the state returns quietly to the
    // diagnostics screen, while a homed machine standing elsewhere gets an error. Neither shows a
    // dialog.
    status->axesHomed = false;
    {
        S::DIAGNOSTICS_LINEAR_PROBE_TEST test(status.get(), machine.get());
        std::unique_ptr<NCycleState> next(Run(test));
        EXPECT_TRUE(hmi.Seen().empty());
        EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
    }

    status->axesHomed = true;
    StandAtLoadPosition();
    // Only X is moved away from the load position, so one axis out of place is enough for the
    // refusal. It must still stand at 30 afterwards.
    machine->GetAxis_X()->GetActualPosition().SetValue(30.0);
    S::DIAGNOSTICS_LINEAR_PROBE_TEST test(status.get(), machine.get());
    Prepare(test);
    const NUtils::NWException error = ArvexTest::ErrorOf([&] { test.ExecuteState(); });
    EXPECT_EQ(error.GetStringTranslatedForUI(false), "Home Machine before Doing this test");
    EXPECT_TRUE(hmi.Seen().empty());
    EXPECT_DOUBLE_EQ(machine->GetAxis_X()->GetActualPosition().GetValue(), 30.0);
}

TEST_F(DiagnosticTests, InSimulationTheLinearProbeTestRunsItsDialogsAndMovesAndEndsUnloaded)
{
    // Both conditions of the test above have to hold, or the run would end before its first
    // dialog.
    status->axesHomed = true;
    StandAtLoadPosition();
    double offeredDiameter = 0.0;
    bool diameterShown = false;
    // The answer to the diameter dialog reads the value while the dialog is open and leaves it
    // unchanged, so the run goes on with the offered 70. The other dialogs are answered with OK.
    hmi.SetScript([&](const SeenDialog& dialog) -> std::optional<Answer> {
        if (dialog.text == "Enter Diameter of Lens")
            return Answer{NCycleMessage::RES_OK,
                          [&](NCycleMessage& m) {
                              offeredDiameter = m.doubleValueA.GetValue();
                              diameterShown = m.doubleValueA.IsVisible();
                          },
                          0};
        return DialogResponder::AnswerOk(dialog);
    });

    S::DIAGNOSTICS_LINEAR_PROBE_TEST test(status.get(), machine.get());
    std::unique_ptr<NCycleState> next(Run(test));

    // The whole list is compared, so an extra dialog or another order fails as well.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Load Lens, Soft Close will start", "Enter Diameter of Lens",
                                                 "Press OK to open lens clamp"}));
    // Screen 8 belongs to the running test, as in the repeatability test, and 5 is the diagnostics
    // screen it returns to.
    EXPECT_EQ(Screens(), (std::vector<int>{8, 5}));
    EXPECT_DOUBLE_EQ(offeredDiameter, 70.0);
    EXPECT_TRUE(diameterShown);
    // At the end the clamp and the door are open, so the lens can be taken out, and the lower
    // probe is still the active one.
    EXPECT_TRUE(machine->GetLensClamp()->mIsSoftOpen.GetValue());
    EXPECT_TRUE(machine->GetOperatorDoor()->mSensorOpen.GetValue());
    EXPECT_TRUE(machine->GetProbe()->IsLowerProbeActive());
    // Sets the targets for the comparison and moves nothing, so IsAtPosition is true only if the
    // run itself brought the three axes back.
    machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD,
                                             NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    for (NAxisPart* axis : {machine->GetAxis_X(), machine->GetAxis_Z(), machine->GetAxis_C()})
        EXPECT_TRUE(axis->IsAtPosition()) << axis->GetUID() << " is not back at the load position";
    EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
}

} // namespace
