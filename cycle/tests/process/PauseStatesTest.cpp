// The pause between roughing and finishing: the operator's adjust pause and
// its resume, the recut store it writes and trims (by safe names only), the
// planner's questions and the drill-collision offer.

#include "cycle/states/phase/PAUSE_PHASE.h"
#include "cycle/states/process/PREPARE_PROCESS.h"
#include "cycle/tests/HostStatesFixture.h"
#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NLensProfile.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "job/drill/NDrillFeature.h"
#include "job/tray/NTray.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace HostTest;
using NEdgerCycleStates::PAUSE_PHASE;

namespace {

// Runs the pause state against a planner that is never started and a phase that already counts as
// calculated, so no toolpath is computed. The fixture prepares one right-eye job and gives the
// planner probed surfaces; each test then builds a state over the same status, tray and machine.
// The shared status carries the pause, stop and resume flags in and the state's info text out, and
// scripted dialog answers stand in for the operator. Results are read back from the tray, the
// planner and the files under previousjobs and temp/LastJobData, both relative to the working
// directory.
class CalculatedPhase : public NCyclePhase {
public:
    CalculatedPhase()
    {
        mPhaseType = PHASE_PAUSING;
        // Marked as calculated up front because Calculate() below does nothing and would never set
        // it.
        SetHasCalculated(true);
    }
    void Calculate() override {}
};

// A planner that is never started; its profile checks are the test's.
class QuestionPlanner : public NToolPath {
public:
    QuestionPlanner(NJob::NLens* lens, NJob::NEye* eye, NCycleParams* params,
                    NEdgeProfile::NLensProfileOptions* options)
        : NToolPath(lens, eye, params, nullptr, options, 0.25, nullptr, nullptr, false)
    {
    }
    // Stops the planner while this object is still whole: once this destructor ends, check is
    // destroyed and virtual calls no longer reach RunProfileCheck here.
    ~QuestionPlanner() override { StopAndWait(); }
    // Stands in for the planner's verdict: a throw is an objection to the profile, a plain return
    // is consent. Left empty, it lets each check pass.
    std::function<void(ProfileCheck)> check;

protected:
    void RunProfileCheck(ProfileCheck which, double) override
    {
        // Calling an empty std::function would throw std::bad_function_call, which would look like
        // an objection from the planner.
        if (check)
            check(which);
    }
};

// Creates or overwrites a one-byte file and dates it back by ageSeconds, so a larger number makes
// an older file for the trimming test.
void Touch(const fs::path& path, int ageSeconds = 0)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is written and closed at the end of this statement.
    // Were it still open, a later flush could replace the write time set next.
    std::ofstream(path) << "x";
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
}

} // namespace

class PauseStates : public HostStates {
protected:
    PauseStates()
    {
        status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
        // The number names the job's files: J1001 becomes previousjobs/J1001.xml and the folder
        // previousjobs/J1001.
        tray->Number.SetValue("J1001");
        tray->RightLens.Thickness.SetValue(2.0);
        params.SetShelveBeforeFinish(false);
        planner = std::make_unique<QuestionPlanner>(&tray->RightLens, &tray->Frame.RightEye, &params,
                                                    machine->GetLensProfileOptions());
        status->toolPath = planner.get();
        // The probed surfaces the recut store keeps.
        NEdgeProfile::NProbeData front, back;
        // One point each 10 degrees from 0 to 350, at radius 25, with the front at height 0 and
        // the back at 3: two flat surfaces 3 mm apart.
        for (int i = 0; i < 36; ++i) {
            front.AddPoint(NAngle(i * 10.0, NAngle::DEGREES), 25.0, 0.0, 0.0);
            back.AddPoint(NAngle(i * 10.0, NAngle::DEGREES), 25.0, 3.0, 0.0);
        }
        planner->GetLensProfile()->SetProbeData(std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(front, 1.0, true),
                                                std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(back, 1.0, false));
        // Lets planner questions reach the scripted responder; with auto-accept on they would be
        // answered without a dialog.
        machine->GetPreferences()->AutoAcceptToolpathQuestions.SetValue(false);
    }
    ~PauseStates() override
    {
        // The status belongs to the base fixture and outlives the planner, so its raw pointer is
        // cleared before the planner is freed.
        status->toolPath = nullptr;
        planner.reset();
    }

    // Builds a fresh state over the shared status, machine and queue. What one state changes there
    // is what the next one finds, so tests that loop reset the values they depend on. The state
    // gets raw pointers to fixture members and must not outlive the fixture.
    std::unique_ptr<PAUSE_PHASE> MakePause()
    {
        auto pause = std::make_unique<PAUSE_PHASE>(status.get(), machine.get(), &queue);
        pause->SetPhase(&phase);
        Attach(*pause);
        return pause;
    }

    NEdgerCycleProcessState::ProcessQueue queue;
    CalculatedPhase phase;
    NCycleParams params;
    // Declared after params, whose address it was given, so it would be destroyed first even
    // without the reset in the destructor.
    std::unique_ptr<QuestionPlanner> planner;
};

// ExecuteState() blocks until the operator resumes, so the state runs on its own thread while the
// test thread plays the operator.
TEST_F(PauseStates, PauseModeWaitsForResumeThenHandsTheEditsToThePlannerBeforeSavingTheJob)
{
    status->SetPauseModeActive(true);
    // Differs from the tray's 2.0, so finding 3.4 in the tray during the pause shows that the
    // state carried the planner's value over.
    planner->GetCurrentLens()->Thickness.SetValue(3.4);
    auto pause = MakePause();
    // An exception leaving a thread function ends the program, so the thread parks it here. It is
    // read after the join, when the thread can no longer write it.
    std::exception_ptr failure;
    std::thread cycle([&] {
        try {
            pause->ExecuteState();
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                          << error.GetStringTranslatedForUI(false);
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return status->GetStateInfo() == PAUSE_PHASE::kAdjustInfo; }, 10000))
        << "the adjust pause never showed its text";
    EXPECT_FALSE(status->CanBeStopped.GetValue());
    EXPECT_FALSE(status->CanBeResumed.GetValue());
    // The probed thickness is already in the job; nothing saved yet.
    EXPECT_DOUBLE_EQ(tray->RightLens.Thickness.GetValue(), 3.4);
    EXPECT_FALSE(fs::exists("previousjobs/J1001.xml"));
    // These edits go to the tray while the state waits, and must be complete before the resume
    // request, after which the state hands them to the planner.
    tray->Frame.RightEye.Groove.Width.SetValue(0.7);
    tray->RightLens.BackSBWidth.SetValue(0.9);
    status->SetResumeRequested(true);
    cycle.join();
    ASSERT_FALSE(failure) << "the pause failed";
    EXPECT_DOUBLE_EQ(planner->GetCurrentEye()->Groove.Width.GetValue(), 0.7);
    EXPECT_DOUBLE_EQ(planner->GetCurrentLens()->BackSBWidth.GetValue(), 0.9);
    EXPECT_TRUE(status->CanBeResumed.GetValue());
    // The request is used up by this pause; left set, it could release a later one at once.
    EXPECT_FALSE(status->IsResumeRequested());
    EXPECT_TRUE(fs::exists("previousjobs/J1001.xml"));
    EXPECT_TRUE(fs::exists("temp/LastJobData/J1001.xml"));
    EXPECT_TRUE(fs::exists("previousjobs/J1001/RightProbeData.xml"));
    EXPECT_TRUE(fs::exists("temp/LastJobData/J1001/RightProbeData.xml"));
    // A job that comes back is a recut.
    EXPECT_TRUE(tray->RightLens.Recut.GetValue());
}

TEST_F(PauseStates, AStopDuringTheAdjustPauseIsAStopAndSavesNothing)
{
    status->SetPauseModeActive(true);
    auto pause = MakePause();
    // Here the helper thread plays the operator, because EXPECT_THROW can catch the stop only on
    // the thread that runs ExecuteState().
    std::thread stopper([&] {
        ArvexTest::WaitUntil([&] { return status->GetStateInfo() == PAUSE_PHASE::kAdjustInfo; }, 10000);
        // Requested even when the wait above times out, so the state is not left waiting for a
        // resume that nobody sends.
        status->SetStopRequested(true);
    });
    EXPECT_THROW(pause->ExecuteState(), NCycleStopException);
    stopper.join();
    EXPECT_TRUE(status->CanBeResumed.GetValue());
    EXPECT_FALSE(fs::exists("previousjobs/J1001.xml"));
    EXPECT_FALSE(tray->RightLens.Recut.GetValue());
}

TEST_F(PauseStates, NoAdjustPauseForARecutButTheRecutStoreIsStillWritten)
{
    status->SetPauseModeActive(true);
    tray->RightLens.Recut.SetValue(true);
    auto pause = MakePause();
    pause->ExecuteState(); // would wait for ever if it paused
    EXPECT_NE(status->GetStateInfo(), PAUSE_PHASE::kAdjustInfo);
    EXPECT_TRUE(fs::exists("previousjobs/J1001.xml"));
}

TEST_F(PauseStates, AFirstRunDropsAnEarlierJobsDataButARecutKeepsIt)
{
    struct Case {
        bool recut;
        bool kept;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        // Left-eye files are used because this job saves the right eye: a right-eye file might be
        // written anew by the save and hide that the earlier one was dropped. They are created
        // again in each round since the first round deletes them.
        Touch("previousjobs/J1001/LeftFinalShape.xml");
        Touch("temp/LastJobData/J1001/LeftProbeData.xml");
        Touch("temp/LastJobData/J0999.xml");
        Touch("temp/LastJobData/J0999/RightProbeData.xml");
        // Has to be set in each round, because a successful save itself marks the lens as a recut.
        tray->RightLens.Recut.SetValue(c.recut);
        MakePause()->SaveJobFiles();
        EXPECT_EQ(fs::exists("previousjobs/J1001/LeftFinalShape.xml"), c.kept) << "recut " << c.recut;
        EXPECT_EQ(fs::exists("temp/LastJobData/J1001/LeftProbeData.xml"), c.kept) << "recut " << c.recut;
        // Only the last job stays in the last-job folder.
        EXPECT_FALSE(fs::exists("temp/LastJobData/J0999.xml"));
        EXPECT_FALSE(fs::exists("temp/LastJobData/J0999"));
    }
}

TEST_F(PauseStates, AClipRunSavesNoTrayAndMarksTheClipRecut)
{
    tray->Frame.RightEye.Drill.EdgeChemClip.SetValue(true);
    MakePause()->SaveJobFiles();
    EXPECT_FALSE(fs::exists("previousjobs/J1001.xml"));
    // A clip has its own probe file name and its own recut flag, so saving it does not turn the
    // lens into a recut for a frame.
    EXPECT_TRUE(fs::exists("previousjobs/J1001/RightProbeChemData.xml"));
    EXPECT_TRUE(tray->RightLens.ChemClipRecut.GetValue());
    EXPECT_FALSE(tray->RightLens.Recut.GetValue());
}

TEST_F(PauseStates, AJobNumberThatCannotNameAFileWritesAndDeletesNothing)
{
    Touch("temp/LastJobData/keep.txt");
    Touch("previousjobs/other.xml");
    // Refused by the tray's own check; set past it as a damaged job would.
    for (const char* number : {"", "../escape"}) {
        try {
            tray->Number.SetValue(number);
        } catch (const NUtils::NWException&) {
        }
        // Covers both ways the tray can refuse a number, by throwing or by keeping another value;
        // such a number is skipped.
        if (tray->Number.GetValue() != number)
            continue;
        MakePause()->SaveJobFiles();
        EXPECT_TRUE(fs::exists("temp/LastJobData/keep.txt")) << "'" << number << "'";
        EXPECT_TRUE(fs::exists("previousjobs/other.xml")) << "'" << number << "'";
        EXPECT_FALSE(fs::exists("escape.xml"));
        EXPECT_FALSE(fs::exists("previousjobs/.xml"));
        // Nothing was kept to recut from: the lens is no recut, neither on
        // a frame nor on a clip.
        EXPECT_FALSE(tray->RightLens.Recut.GetValue()) << "'" << number << "'";
        EXPECT_FALSE(tray->RightLens.ChemClipRecut.GetValue()) << "'" << number << "'";
        // The same number is saved once more as a clip, since that path sets a different flag. The
        // setting is taken back afterwards so that the next number starts as a frame job.
        tray->Frame.RightEye.Drill.EdgeChemClip.SetValue(true);
        MakePause()->SaveJobFiles();
        EXPECT_FALSE(tray->RightLens.ChemClipRecut.GetValue()) << "'" << number << "'";
        tray->Frame.RightEye.Drill.EdgeChemClip.SetValue(false);
    }
}

TEST_F(PauseStates, TheStoreIsTrimmedToFiveHundredFilesAndItsFolderIsNeverRemoved)
{
    // 500 files: nothing goes.
    for (int i = 0; i < 499; ++i)
        Touch("previousjobs/J" + std::to_string(10000 + i) + ".xml", 10);
    // Makes the 500th tray file, and with 1000 seconds against 10 the oldest. The file in its job
    // folder does not count towards the limit: 499 + 1 is still 500.
    Touch("previousjobs/A0001.xml", 1000);
    Touch("previousjobs/A0001/RightProbeData.xml", 1000);
    auto pause = MakePause();
    pause->RemoveOldFiles();
    EXPECT_TRUE(fs::exists("previousjobs/A0001.xml"));
    // 501: the oldest tray file and its job folder go.
    Touch("previousjobs/J20000.xml", 5);
    pause->RemoveOldFiles();
    EXPECT_FALSE(fs::exists("previousjobs/A0001.xml"));
    EXPECT_FALSE(fs::exists("previousjobs/A0001"));
    EXPECT_TRUE(fs::exists("previousjobs/J20000.xml"));

    // An oldest file whose name, cut by its ending, would name the store
    // itself removes only that file.
    Touch("previousjobs/a.xm", 2000);
    pause->RemoveOldFiles();
    EXPECT_FALSE(fs::exists("previousjobs/a.xm"));
    EXPECT_TRUE(fs::is_directory("previousjobs"));
    // Counts direct entries, folders included: the 499 numbered files plus J20000.xml, with A0001
    // and its folder gone.
    EXPECT_EQ(std::distance(fs::directory_iterator("previousjobs"), fs::directory_iterator{}), 500);
}

TEST_F(PauseStates, ANoToAPlannerQuestionStopsAndAYesRunsItsAction)
{
    // Objects to the groove alone, so one pass over the profile checks raises exactly one
    // question, whose text must contain this message.
    planner->check = [](NToolPath::ProfileCheck which) {
        if (which == NToolPath::ProfileCheck::GROOVE)
            throw NUtils::NWException("Groove too deep for this edge");
    };
    struct Case {
        int response;
        bool stops;
    };
    for (const Case c : {Case{NCycleMessage::RES_NO, true}, Case{NCycleMessage::RES_YES, false}}) {
        // The case is captured by value because the responder keeps the script after this loop
        // variable is gone.
        responder.SetScript([c](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
            if (dialog.buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
                return CycleTest::Answer{c.response, {}, 0};
            return CycleTest::DialogResponder::AnswerOk(dialog);
        });
        // The list of seen dialogs grows over the rounds, so each round compares with the count
        // before it.
        const size_t before = responder.Count();
        auto pause = MakePause();
        if (c.stops)
            EXPECT_THROW(pause->NewPauseStyle(), NCycleStopException);
        else
            EXPECT_NO_THROW(pause->NewPauseStyle());
        const auto seen = responder.Seen();
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_NE(seen.back().text.find("Groove too deep"), std::string::npos) << seen.back().text;
    }
    // Auto-accept answers yes without asking.
    machine->GetPreferences()->AutoAcceptToolpathQuestions.SetValue(true);
    const size_t before = responder.Count();
    EXPECT_NO_THROW(MakePause()->NewPauseStyle());
    EXPECT_EQ(responder.Count(), before);
}

// The drill angles the pause's check accepts are what the saved job keeps
// for the eye: the tray in the recut store is the tray as it will be cut.
TEST_F(PauseStates, TheSavedJobKeepsTheDrillAnglesAcceptedAfterProbing)
{
    NJob::NDrillFeature feature("", nullptr);
    feature.Type.GoToID(NJob::NDrillFeature::TYPE_HOLE);
    feature.Diameter.SetValue(1.0);
    feature.StartX.SetValue(14.5); // too close to the chuck at 0 degrees
    feature.StartY.SetValue(0.0);
    feature.AngleMode.GoToID(NJob::NDrillFeature::ANGLE_ANGLE);
    feature.Angle.SetDegrees(0.0);
    tray->Frame.RightEye.Drill.AddFeature(feature);
    // Set on the planner's lens and not on the tray's, because the full ExecuteState() run brings
    // the probed values into the job by itself.
    planner->GetCurrentLens()->FrontCurve.BaseCurve.SetValue(6.0); // as probed
    status->drillCheckAfterProbing = true;
    size_t asked = 0;
    responder.SetScript([&](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
        // Counts the collision question alone, by its error type; other dialogs are answered yes
        // as well but do not add to the count.
        if (dialog.type == NCycleMessage::MSG_TYPE_ERROR)
            ++asked;
        return CycleTest::Answer{NCycleMessage::RES_YES, {}, 0};
    });
    MakePause()->ExecuteState();
    ASSERT_EQ(asked, 1u);
    const NJob::NDrillFeature& tilted = tray->Frame.RightEye.Drill.GetFeature(0);
    EXPECT_NE(tilted.Angle.GetDegrees(), 0.0);
    // Written from the tray after the run and compared as whole files. A job saved before the tilt
    // was accepted would still hold 0 degrees and differ.
    tray->SaveToXml("expected.xml");
    for (const char* saved : {"previousjobs/J1001.xml", "temp/LastJobData/J1001.xml"})
        EXPECT_EQ(CycleTest::ReadFile(saved), CycleTest::ReadFile("expected.xml")) << saved;
}

// After probing the pause asks about each hole that collides, as the
// preparation does: a yes for one hole is no yes for the next, and a no to
// any of them stops the cycle. Only the holes asked about and accepted are
// tilted; a clear one stands at the standard angle.
TEST_F(PauseStates, EveryCollidingHoleIsAskedAboutOnItsOwn)
{
    auto hole = [](double x, double y) {
        NJob::NDrillFeature feature("", nullptr);
        feature.Type.GoToID(NJob::NDrillFeature::TYPE_HOLE);
        feature.Diameter.SetValue(1.0);
        feature.StartX.SetValue(x);
        feature.StartY.SetValue(y);
        feature.AngleMode.GoToID(NJob::NDrillFeature::ANGLE_ANGLE);
        feature.Angle.SetDegrees(0.0);
        return feature;
    };
    NJob::NDrill& drill = tray->Frame.RightEye.Drill;
    drill.AddFeature(hole(14.5, 0.0));  // too close to the chuck at 0 degrees
    drill.AddFeature(hole(25.0, 0.0));  // clear
    // Lies about 14.53 mm from the centre (the root of 14.5² + 1²), on the other side from the
    // first hole, with the clear hole between them in the list.
    drill.AddFeature(hole(-14.5, 1.0)); // too close as well
    // Goes straight to the tray's lens, since this test calls the collision check alone, without
    // the rest of the pause.
    tray->RightLens.FrontCurve.BaseCurve.SetValue(6.0); // as probed
    struct Case {
        const char* name;
        std::vector<int> answers; // to the questions in turn
        bool stops;
    };
    const Case cases[] = {
        {"yes to both", {NCycleMessage::RES_YES, NCycleMessage::RES_YES}, false},
        {"yes, then no", {NCycleMessage::RES_YES, NCycleMessage::RES_NO}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before leaves accepted holes tilted, and a tilted hole might not collide
        // again, so the angles go back to 0.
        for (int i = 0; i < drill.GetNumFeatures(); ++i)
            drill.GetFeature(i).Angle.SetDegrees(0.0);
        status->drillCheckAfterProbing = true;
        std::vector<std::string> asked;
        responder.SetScript([&](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
            if (dialog.type != NCycleMessage::MSG_TYPE_ERROR)
                return CycleTest::DialogResponder::AnswerOk(dialog);
            asked.push_back(dialog.text);
            // The first question gives min(1, 2) - 1 = 0 and the second 1; a third would reuse the
            // last answer instead of reading past the end, and the count check below would then
            // fail.
            const size_t turn = std::min(asked.size(), c.answers.size()) - 1;
            return CycleTest::Answer{c.answers[turn], {}, 0};
        });
        auto pause = MakePause();
        if (c.stops)
            EXPECT_THROW(pause->CheckForDrillCollision(), NCycleStopException);
        else
            EXPECT_NO_THROW(pause->CheckForDrillCollision());
        ASSERT_EQ(asked.size(), 2u);
        // rfind from position 0 returns 0 only if the text begins with the phrase. The number is
        // the hole's index in the drill list, so the clear hole 1 must not appear.
        EXPECT_EQ(asked[0].rfind("Drill feature 0 collision avoidable", 0), 0u) << asked[0];
        EXPECT_EQ(asked[1].rfind("Drill feature 2 collision avoidable", 0), 0u) << asked[1];
        EXPECT_NE(drill.GetFeature(0).Angle.GetDegrees(), 0.0) << "the first hole, accepted";
        // A refusal leaves the hole it concerns at 0 degrees but does not undo the tilt already
        // accepted for the first one.
        if (c.stops) {
            EXPECT_EQ(drill.GetFeature(2).Angle.GetDegrees(), 0.0) << "the hole refused is tilted";
        } else {
            EXPECT_NE(drill.GetFeature(2).Angle.GetDegrees(), 0.0) << "the second hole, accepted";
            // Looked at only when the check runs to its end: the clear hole gets the standard
            // angle without a question.
            EXPECT_NEAR(drill.GetFeature(1).Angle.GetDegrees(), NEdgerCycleStates::PREPARE_PROCESS::kDrillAngleDegrees, 1e-9);
        }
    }
}
