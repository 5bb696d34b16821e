// The planner thread with test phases standing in for the job's phases:
// preparation and the phase list, calculation in list order, the probe and
// pause hand-over from the cycle thread, stops before the start, during a
// calculation and during a wait, errors through the thread's error flag, and
// a planner freed while its thread is still inside a phase.

#include "toolpath/tests/PhaseFixture.h"

#include "edgeprofile/NLensCurveProbed.h"
#include "nutils/testing/TestSupport.h"
#include "toolpath/phase/NBlankPhase.h"
#include "toolpath/phase/NPausePhase.h"
#include "toolpath/planner/NToolPath.h"
#include "nutils/thread/NThreadPool.h"
#include "toolpath/phase/NPhaseCalculationSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace pathfixture;
using namespace phasefixture;

namespace {

// A planner whose phase list is what the test builds after the blank phase.
class TestPlanner : public NToolPath {
public:
    using Builder = std::function<void(TestPlanner&, NCyclePhase** link)>;

    // The builder runs on the planner thread; so the planner is stopped and
    // its thread waited for before the builder goes, unless the test wants
    // to see the planner base do that alone.
    TestPlanner(Job& job, Builder builder, bool waitInDestructor = true)
        : NToolPath(&job.lens, &job.eye, &job.cycle, nullptr, &job.options, 0.25, nullptr, nullptr, false),
          mBuilder(std::move(builder)), mWaitInDestructor(waitInDestructor)
    {
    }
    ~TestPlanner() override
    {
        if (mWaitInDestructor)
            StopAndWait();
    }

    template <typename Phase>
    Phase* Add(std::unique_ptr<Phase> phase, NCyclePhase** link)
    {
        Phase* added = phase.get();
        AddPhase(std::move(phase), link);
        return added;
    }
    bool StopRequested() const { return mStopRequested.load(); }

protected:
    void DetermineCyclePhases(std::unique_ptr<NCyclePhase> startPhase) override
    {
        NCyclePhase* link = nullptr;
        AddPhase(std::move(startPhase), &link);
        if (mBuilder)
            mBuilder(*this, &link);
    }

private:
    Builder mBuilder;
    bool mWaitInDestructor;
};

// Test phases appended in order, with the offsets they were created with.
struct Plan {
    std::vector<TestPhase*> phases;
    // Handed to each phase at creation, as a parameter block does.
    NCycleParams* cycle = nullptr;

    TestPlanner::Builder Phases(std::vector<std::pair<int32_t, double>> list)
    {
        return [this, list](TestPlanner& planner, NCyclePhase** link) {
            for (const auto& [type, offset] : list) {
                auto phase = std::make_unique<TestPhase>(type, "Phase " + std::to_string(phases.size() + 1));
                phase->SetOffset(offset);
                phase->SetCycleParams(cycle);
                phases.push_back(planner.Add(std::move(phase), link));
            }
        };
    }
};

// A hang guard only: a busy host (a sanitizer build beside other suites)
// may keep the planner's thread waiting for seconds.
bool Eventually(const std::function<bool()>& condition)
{
    return ArvexTest::WaitUntil(condition, 60000);
}

// Whether the planner thread has finished (its end is signalled).
bool Ended(TestPlanner& planner)
{
    return Eventually([&] { return !planner.IsRunning(); });
}

} // namespace

TEST(ToolPath, PreparesItsListAndCalculatesThePhasesInOrder)
{
    Job job;
    job.cycle.SetGrooveDepth(0.3);
    Plan plan;
    plan.cycle = &job.cycle;
    std::vector<std::string> order;
    TestPlanner planner(job, plan.Phases({{NCyclePhase::PHASE_ROUGHING, 1.0},
                                          {NCyclePhase::PHASE_GROOVING, 0.5},
                                          {NCyclePhase::PHASE_FINISHING, 0.1}}));
    EXPECT_FALSE(planner.ArePhasesPrepared());
    EXPECT_EQ(planner.GetNbrPhases(), 0);
    EXPECT_EQ(planner.GetCurrentPhase(), nullptr);
    EXPECT_DOUBLE_EQ(planner.GetTiltReduction(), 0.0);
    EXPECT_DOUBLE_EQ(planner.GetEdgeThinning(), 0.0);
    EXPECT_EQ(planner.GetName(), "NToolPath");

    planner.Start();
    ASSERT_TRUE(Ended(planner));
    ASSERT_TRUE(planner.ArePhasesPrepared());
    ASSERT_EQ(planner.GetNbrPhases(), 4);
    NCyclePhase* blank = planner.GetPhaseByIndex(0);
    EXPECT_EQ(blank->GetPhaseType(), NCyclePhase::PHASE_BLANK);
    EXPECT_EQ(planner.GetPhaseByIndex(4), nullptr);
    EXPECT_EQ(planner.GetPhaseByIndex(-1), nullptr);

    // Every phase calculated once, in list order, linked to the one before.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(planner.GetPhaseByIndex(i)->HasBeenCalculated()) << i;
    for (TestPhase* phase : plan.phases)
        EXPECT_EQ(phase->mCalculations.load(), 1);
    EXPECT_EQ(plan.phases[0]->GetPreviousPhase(), blank);
    EXPECT_EQ(plan.phases[2]->GetPreviousPhase(), plan.phases[1]);
    EXPECT_EQ(planner.GetCurrentPhase(), plan.phases[2]);

    // Offsets: each phase cuts to the stock of the phases after it, the
    // grooving phase less the groove depth; all get the cycle parameters.
    EXPECT_NEAR(plan.phases[0]->GetOffset(), 0.6, 1e-12);
    EXPECT_NEAR(plan.phases[1]->GetOffset(), 0.1 - 0.3, 1e-12);
    EXPECT_NEAR(plan.phases[2]->GetOffset(), 0.0, 1e-12);
    EXPECT_NEAR(blank->GetOffset(), 1.6, 1e-12);
    for (TestPhase* phase : plan.phases)
        EXPECT_EQ(phase->mCycleParams, &job.cycle);

    EXPECT_EQ(planner.GetPhaseByType(NCyclePhase::PHASE_GROOVING), plan.phases[1]);
    // Partial types are never found: the phases hold folded types.
    EXPECT_EQ(planner.GetPhaseByType(NCyclePhase::PHASE_PARTIAL_GROOVING), nullptr);
    EXPECT_EQ(planner.GetPhaseByType(NCyclePhase::PHASE_DRILLING), nullptr);

    const std::string log = TplLog();
    const auto at = [&log](const std::string& text) { return log.find(text); };
    ASSERT_NE(at("Start tool path thread for RightEye Eye"), std::string::npos);
    ASSERT_NE(at("Start calculations for phase:  Phase 3"), std::string::npos);
    EXPECT_LT(at("Start calculations for phase:  Unknown"), at("Start calculations for phase:  Phase 1"));
    EXPECT_LT(at("Start calculations for phase:  Phase 1"), at("Start calculations for phase:  Phase 3"));
    EXPECT_NE(at("Completed phase calculations ("), std::string::npos);
    // The log file is shared by every planner of the test program: the last
    // completion is this planner's.
    EXPECT_LT(at("Start calculations for phase:  Phase 3"), log.rfind("Toolpath Complete"));
}

TEST(ToolPath, WorksOnItsOwnCopyOfTheLensAndStartsFromTheBlank)
{
    Job job;
    job.lens.Diameter.SetValue(60.0);
    job.lens.BlankToBlockX.SetValue(2.0);
    job.cycle.SetSide('L');
    TestPlanner planner(job, nullptr);
    ASSERT_NE(planner.GetCurrentLens(), &job.lens);
    EXPECT_EQ(planner.GetCurrentEye(), &job.eye);
    EXPECT_EQ(planner.GetFirstToolIndex(), -1);
    EXPECT_TRUE(planner.UseTraceSizeAdj());
    planner.SetUseTraceSizeAdj(false);
    EXPECT_FALSE(planner.UseTraceSizeAdj());
    ASSERT_NE(planner.GetLensProfile(), nullptr);
    EXPECT_EQ(planner.GetLensProfile()->GetView(), NEdgeProfile::VIEW_MIRRORED);
    EXPECT_EQ(planner.GetLensProfile()->GetBase(), NEdgeProfile::BASE_ADD_THICKNESS);

    // The planner's copy, not the job's lens, is what its phases see.
    job.lens.Diameter.SetValue(80.0);
    planner.Start();
    ASSERT_TRUE(Ended(planner));
    ASSERT_EQ(planner.GetNbrPhases(), 1);
    const NJob::NShape& blank = planner.GetPhaseByIndex(0)->mFinalShape;
    ASSERT_EQ(blank.GetNumPoints(), NBlankPhase::kBlankPoints);
    // A 60 mm blank, its centre mirrored to the left eye.
    EXPECT_NEAR(blank[0].X.GetValue(), 30.0 - 2.0, 1e-9);
    EXPECT_NEAR(blank[200].X.GetValue(), -30.0 - 2.0, 1e-9);
    EXPECT_TRUE(planner.GetPhaseByIndex(0)->HasBeenCalculated());
}

TEST(ToolPath, ProbeHandOverCompletesTheWaitingPhaseWithTheData)
{
    Job job;
    Plan plan;
    WaitingPhase* probe = nullptr;
    std::shared_ptr<NEdgeProfile::NLensCurveProbed> seenFront;
    bool missing = true, thin = true, small = true;
    double tip = -1;
    TestPlanner planner(job, [&](TestPlanner& p, NCyclePhase** link) {
        probe = p.Add(std::make_unique<WaitingPhase>("Probe"), link);
        probe->mHandOver = [&](NToolPath* toolPath) {
            std::shared_ptr<NEdgeProfile::NLensCurveProbed> back;
            toolPath->GetInitProbeData(seenFront, back, &missing, &thin, &small, &tip);
        };
        plan.Phases({{NCyclePhase::PHASE_FINISHING, 0.0}})(p, link);
    });
    // A hand-over before the thread reached any phase stores and wakes nothing.
    planner.PauseComplete();
    planner.Start();
    ASSERT_TRUE(Eventually([&] { return probe != nullptr && probe->mWaiting.load(); }));
    EXPECT_TRUE(probe->HasBeenCalculated());
    EXPECT_EQ(probe->mCompletions.load(), 0);
    EXPECT_EQ(plan.phases[0]->mCalculations.load(), 0);
    EXPECT_EQ(planner.GetCurrentPhase(), probe);

    NEdgeProfile::NProbeData data;
    auto front = std::make_shared<NEdgeProfile::NLensCurveProbed>(&data, 0.0);
    planner.SetInitProbeData(front, nullptr, false, true, false, 0.5);
    ASSERT_TRUE(Ended(planner));
    EXPECT_EQ(probe->mCompletions.load(), 1);
    EXPECT_FALSE(probe->mReleasedByStop.load());
    EXPECT_EQ(seenFront, front);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(thin);
    EXPECT_FALSE(small);
    EXPECT_DOUBLE_EQ(tip, 0.5);
    EXPECT_EQ(plan.phases[0]->mCalculations.load(), 1);
}

TEST(ToolPath, ProbeDataGettersCopyOnlyWhatIsStored)
{
    Job job;
    TestPlanner planner(job, nullptr);
    NEdgeProfile::NProbeData data;
    auto callersFront = std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(data, 0.0, true);
    auto callersBack = callersFront;
    bool missing = false;
    double tip = 0;

    // Empty curves leave the caller's references alone; flags and radius are written.
    planner.SetProbeData(nullptr, nullptr, true, false, false, 0.0);
    planner.GetProbeData(callersFront, callersBack, &missing, nullptr, nullptr, &tip);
    EXPECT_NE(callersFront, nullptr);
    EXPECT_EQ(callersFront, callersBack);
    EXPECT_TRUE(missing);

    // A second hand-over replaces curves, flags and radius.
    auto front = std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(data, 0.0, true);
    auto back = std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(data, 0.0, false);
    planner.SetProbeData(front, back, false, false, true, 0.7);
    bool small = false;
    planner.GetProbeData(callersFront, callersBack, &missing, nullptr, &small, &tip);
    EXPECT_EQ(callersFront, front);
    EXPECT_EQ(callersBack, back);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(small);
    EXPECT_DOUBLE_EQ(tip, 0.7);

    // The initial probing keeps its own curves but shares the flags.
    std::shared_ptr<NEdgeProfile::NLensCurveProbed> initFront, initBack;
    planner.GetInitProbeData(initFront, initBack, &missing, nullptr, &small, &tip);
    EXPECT_EQ(initFront, nullptr);
    EXPECT_TRUE(small);
}

TEST(ToolPath, PauseHoldsThePlannerUntilThePauseEnds)
{
    Job job;
    Plan plan;
    NPausePhase* pause = nullptr;
    TestPlanner planner(job, [&](TestPlanner& p, NCyclePhase** link) {
        plan.Phases({{NCyclePhase::PHASE_ROUGHING, 0.0}})(p, link);
        pause = p.Add(std::make_unique<NPausePhase>(false), link);
        plan.Phases({{NCyclePhase::PHASE_FINISHING, 0.0}})(p, link);
    });
    planner.Start();
    ASSERT_TRUE(Eventually([&] { return pause != nullptr && pause->HasBeenCalculated(); }));
    // The phases behind the pause wait for the operator.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(plan.phases[1]->mCalculations.load(), 0);
    EXPECT_EQ(pause->GetPreviousPhase(), plan.phases[0]);
    planner.PauseComplete();
    ASSERT_TRUE(Ended(planner));
    EXPECT_EQ(plan.phases[1]->mCalculations.load(), 1);
}

TEST(ToolPath, StopBeforeStartEndsTheThreadAtItsFirstCheck)
{
    Job job;
    Plan plan;
    TestPlanner planner(job, plan.Phases({{NCyclePhase::PHASE_ROUGHING, 0.0}, {NCyclePhase::PHASE_FINISHING, 0.0}}));
    planner.Stop();
    EXPECT_TRUE(planner.StopRequested());
    planner.Start();
    ASSERT_TRUE(Ended(planner));
    // The list is prepared, every phase told to end, nothing calculated.
    ASSERT_TRUE(planner.ArePhasesPrepared());
    ASSERT_EQ(planner.GetNbrPhases(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(planner.GetPhaseByIndex(i)->IsTerminating()) << i;
        EXPECT_FALSE(planner.GetPhaseByIndex(i)->HasBeenCalculated()) << i;
    }
    EXPECT_EQ(planner.GetCurrentPhase(), nullptr);
    EXPECT_FALSE(planner.HasError());
}

TEST(ToolPath, PrepareToTerminateBeforeThePhasesExistIsNotLost)
{
    Job job;
    Plan plan;
    TestPlanner planner(job, plan.Phases({{NCyclePhase::PHASE_ROUGHING, 0.0}}));
    planner.PrepareToTerminate();
    planner.Start();
    ASSERT_TRUE(Ended(planner));
    ASSERT_EQ(planner.GetNbrPhases(), 2);
    // The blank is met first and already terminating: nothing is calculated.
    EXPECT_EQ(planner.GetCurrentPhase(), planner.GetPhaseByIndex(0));
    EXPECT_FALSE(planner.GetPhaseByIndex(0)->HasBeenCalculated());
    EXPECT_EQ(plan.phases[0]->mCalculations.load(), 0);
}

TEST(ToolPath, StopDuringACalculationStopsItsStepsAndEndsBeforeTheNextPhase)
{
    Job job;
    Plan plan;
    std::atomic<bool> inFirstStep{false};
    std::vector<int> stepsRun;
    class Step : public NPoint5DTaskProcessor {
    public:
        Step(int index, std::vector<int>* run, std::function<void()> during)
            : NPoint5DTaskProcessor(nullptr), mIndex(index), mRun(run), mDuring(std::move(during))
        {
        }
        void ExecuteTask(unsigned long) override
        {
            mRun->push_back(mIndex);
            if (mDuring)
                mDuring();
        }
        bool CanExecuteTask(unsigned long) const override { return true; }
        unsigned long GetNumberOfTask() const override { return 1; }
        int mIndex;
        std::vector<int>* mRun;
        std::function<void()> mDuring;
    };
    // The roughing phase's first step runs until the planner is stopped.
    TestPlanner stopped(job, [&](TestPlanner& p, NCyclePhase** link) {
        plan.Phases({{NCyclePhase::PHASE_ROUGHING, 0.0}, {NCyclePhase::PHASE_FINISHING, 0.0}})(p, link);
        plan.phases[0]->mCalculate = [&](TestPhase& phase) {
            NPhaseCalculationSystem* system = phase.CreateCalculationSystem("Roughing");
            system->AddTaskProcessor(new Step(1, &stepsRun, [&] {
                inFirstStep = true;
                Eventually([&] { return p.StopRequested(); });
            }));
            system->AddTaskProcessor(new Step(2, &stepsRun, nullptr));
            system->RunSequentially();
        };
    });
    stopped.Start();
    ASSERT_TRUE(Eventually([&] { return inFirstStep.load(); }));
    stopped.Stop();
    ASSERT_TRUE(Ended(stopped));
    EXPECT_EQ(stepsRun, std::vector<int>{1});
    // The interrupted phase still counts as calculated; the next is never started.
    EXPECT_TRUE(plan.phases[0]->HasBeenCalculated());
    EXPECT_EQ(plan.phases[1]->mCalculations.load(), 0);
    EXPECT_FALSE(plan.phases[1]->HasBeenCalculated());
    EXPECT_TRUE(plan.phases[1]->IsTerminating());
    const std::string log = TplLog();
    EXPECT_NE(log.rfind("Toolpath Complete"), std::string::npos);
}

TEST(ToolPath, StopDuringAWaitReleasesThePhaseAndEndsTheLoop)
{
    for (bool pausePhase : {false, true}) {
        Job job;
        Plan plan;
        NCyclePhase* waiting = nullptr;
        TestPlanner planner(job, [&](TestPlanner& p, NCyclePhase** link) {
            if (pausePhase)
                waiting = p.Add(std::make_unique<NPausePhase>(false), link);
            else
                waiting = p.Add(std::make_unique<WaitingPhase>(), link);
            plan.Phases({{NCyclePhase::PHASE_FINISHING, 0.0}})(p, link);
        });
        planner.Start();
        ASSERT_TRUE(Eventually([&] { return waiting != nullptr && waiting->HasBeenCalculated(); })) << pausePhase;
        planner.Stop();
        ASSERT_TRUE(Ended(planner)) << pausePhase;
        EXPECT_EQ(plan.phases[0]->mCalculations.load(), 0) << pausePhase;
        if (pausePhase)
            EXPECT_NE(TplLog().find("Release pause semaphore because of stop/error."), std::string::npos);
        else
            EXPECT_TRUE(static_cast<WaitingPhase*>(waiting)->mReleasedByStop.load());
    }
}

TEST(ToolPath, ErrorsComeBackThroughTheThreadsErrorFlag)
{
    struct Case {
        const char* name;
        bool duringPreparation;
    };
    for (const Case c : {Case{"Preparation", true}, Case{"Calculation", false}}) {
        Job job;
        Plan plan;
        TestPlanner planner(job, [&](TestPlanner& p, NCyclePhase** link) {
            plan.Phases({{NCyclePhase::PHASE_ROUGHING, 0.0}, {NCyclePhase::PHASE_FINISHING, 0.0}})(p, link);
            if (c.duringPreparation)
                throw NUtils::NWException(p.GetStringID("ERR_NO_ROUGHING_TOOL"));
            plan.phases[0]->mCalculate = [&](TestPhase&) {
                throw NUtils::NWException(p.GetStringID("ERR_NO_FINISHING_TOOL"));
            };
        });
        planner.Start();
        ASSERT_TRUE(Ended(planner)) << c.name;
        ASSERT_TRUE(planner.HasError()) << c.name;
        EXPECT_EQ(planner.ArePhasesPrepared(), !c.duringPreparation) << c.name;
        EXPECT_FALSE(plan.phases[0]->HasBeenCalculated()) << c.name;
        EXPECT_EQ(plan.phases[1]->mCalculations.load(), 0) << c.name;
        NUtils::NWException error;
        ASSERT_TRUE(planner.TakeError(error)) << c.name;
        const NUtils::NWStringID id = error.GetErrorID().GetID();
        EXPECT_EQ(id.GetClassID().GetProjectName(), "NToolPathLANG");
        EXPECT_EQ(id.GetClassID().GetClassName(), "NToolPath");
        EXPECT_EQ(id.GetKey(), c.duringPreparation ? "ERR_NO_ROUGHING_TOOL" : "ERR_NO_FINISHING_TOOL");
        EXPECT_EQ(error.GetText().Str(), c.duringPreparation ? "There is no roughing tool assigned for this job."
                                                             : "There is no finishing tool assigned for this job.");
    }
}

TEST(ToolPath, FreeingAPlannerWaitsForAPhaseStillCalculating)
{
    Job job;
    Plan plan;
    std::atomic<bool> calculating{false};
    std::atomic<bool> finished{false};
    {
        auto planner = std::make_unique<TestPlanner>(job, [&](TestPlanner& p, NCyclePhase** link) {
            plan.Phases({{NCyclePhase::PHASE_ROUGHING, 0.0}, {NCyclePhase::PHASE_FINISHING, 0.0}})(p, link);
            plan.phases[0]->mCalculate = [&](TestPhase& phase) {
                calculating = true;
                while (!phase.IsTerminating())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Still writing into the phase after the stop.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                phase.mToolPath.assign(100, NToolPathPoint());
                finished = true;
            };
        }, false);
        planner->Start();
        ASSERT_TRUE(Eventually([&] { return calculating.load(); }));
        // The machine's standard output is the operator's console: a planner
        // that goes, at every lens, says nothing there.
        testing::internal::CaptureStdout();
        planner.reset();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_TRUE(finished.load());
}

TEST(ToolPath, StatusBecomesFinalAtThirtyTwo)
{
    Job job;
    TestPlanner planner(job, nullptr);
    EXPECT_EQ(planner.GetStatus(), 0);
    planner.SetStatus(31);
    EXPECT_EQ(planner.GetStatus(), 31);
    EXPECT_FALSE(planner.FoundError());
    planner.SetStatus(32);
    EXPECT_FALSE(planner.FoundError());
    planner.SetStatus(40);
    EXPECT_EQ(planner.GetStatus(), 32);
    planner.SetStatus(0);
    EXPECT_EQ(planner.GetStatus(), 32);

    TestPlanner failed(job, nullptr);
    failed.SetStatus(33);
    EXPECT_TRUE(failed.FoundError());
    failed.SetStatus(1);
    EXPECT_EQ(failed.GetStatus(), 33);
}

TEST(ToolPath, RegistersItsTexts)
{
    Job job;
    TestPlanner planner(job, nullptr);
    const std::pair<const char*, const char*> texts[] = {
        {"ERR_NO_REF_FOR_SHELVING_TOOL", "There is no reference tool for shelving job."},
        {"ERR_UNSUPPORTED_NUM_SHELF_SEGS", "Unsupported # of shelving segments."},
        {"DRILL_WILL_COLLIDE", "A drill feature will collide with auxiliary spindle."},
    };
    for (const auto& [key, text] : texts)
        EXPECT_EQ(NUtils::NWException(planner.GetStringID(key)).GetText().Str(), text) << key;
    NUtils::NWStringVar vars;
    vars.Set("DBL_A", 4.0);
    vars.Set("DBL_B", 5.5);
    const std::string question =
        NUtils::NWException(planner.GetStringID("ERR_BASE_BEVEL_CURVE_MODIFIY"), vars).GetText().Str();
    EXPECT_NE(question.find("base bevel curve of 4"), std::string::npos) << question;
    EXPECT_NE(question.find("would fit is 5.5"), std::string::npos) << question;
}

namespace {

// The threads of this process now.
std::set<long> ProcessThreads()
{
    std::set<long> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(std::stol(entry.path().filename().string()));
    return threads;
}

// A step of three rows whose file is written by the planner's export writer.
class ExportedStep : public NTaskProcessor {
public:
    ExportedStep() { SetExportData(true); }
    void PreExecute() override {}
    void ExecuteTask(unsigned long) override {}
    void PostExecute() override {}
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "Exported"; }
    unsigned long GetNumberOfTask() const override { return 3; }
    std::string ToString(unsigned long task) const override { return "row " + std::to_string(task); }
};

// One lens planned as the cycle does it: roughing (a calculation with a step
// whose file is exported), a pause the cycle ends, finishing. Notes the
// planner's thread and every thread of the process seen while it plans.
struct ThreadedPlan {
    explicit ThreadedPlan(Job& job)
        : planner(job, [this](TestPlanner& p, NCyclePhase** link) {
              plan.Phases({{NCyclePhase::PHASE_ROUGHING, 0.0}})(p, link);
              pause = p.Add(std::make_unique<NPausePhase>(false), link);
              plan.Phases({{NCyclePhase::PHASE_FINISHING, 0.0}})(p, link);
              plan.phases[0]->mCalculate = [this, &p](TestPhase& phase) {
                  plannerThread = static_cast<long>(::syscall(SYS_gettid));
                  NPhaseCalculationSystem* system = phase.CreateCalculationSystem("Roughing");
                  system->AddTaskProcessor(new ExportedStep());
                  system->AddTaskProcessor(new ExportedStep());
                  system->RunSequentially();
                  system->ExportTaskData(0);
                  if (holdRoughing)
                      Eventually([&] { return p.StopRequested(); });
              };
          })
    {
    }
    void Note()
    {
        const std::set<long> now = ProcessThreads();
        seen.insert(now.begin(), now.end());
    }
    bool AtThePause()
    {
        return Eventually([&] {
            Note();
            return pause != nullptr && pause->HasBeenCalculated();
        });
    }
    // To the end, ending the pause.
    bool Run()
    {
        planner.Start();
        if (!AtThePause())
            return false;
        planner.PauseComplete();
        return Eventually([&] {
            Note();
            return !planner.IsRunning();
        });
    }

    Plan plan;
    NPausePhase* pause = nullptr;
    bool holdRoughing = false;
    std::atomic<long> plannerThread{0};
    std::set<long> seen;
    TestPlanner planner;
};

} // namespace

// Lens after lens the planners run on the threads the first plan left, at
// the planner's priority only while they plan: the second plan starts no
// thread (its exports included), also after a plan stopped while it
// calculated and one dropped while it waited at its pause.
TEST(ToolPath, PlansAfterTheFirstStartNoThreadAndAStoppedPlanLeavesThePoolUsable)
{
    WorkingFolder here;
    Job job;
    NThreadPool& pool = NToolPath::Workers();
    {
        ThreadedPlan first(job);
        ASSERT_TRUE(first.Run());
        ASSERT_FALSE(first.planner.HasError());
    }
    const std::set<long> before = ProcessThreads();
    const size_t poolThreads = pool.GetThreadCount();
    EXPECT_GE(poolThreads, 1u);

    const auto planAgain = [&](const char* what) {
        ThreadedPlan again(job);
        ASSERT_TRUE(again.Run()) << what;
        EXPECT_FALSE(again.planner.HasError()) << what;
        for (TestPhase* phase : again.plan.phases)
            EXPECT_TRUE(phase->HasBeenCalculated()) << what << ": " << phase->mDescription;
        again.planner.GetPhaseByIndex(1)->WaitForExport();
        EXPECT_EQ(ReadFile("temp/Roughing/1_Exported.csv"), "row 0\nrow 1\nrow 2\n") << what;
        again.Note();
        EXPECT_EQ(before.count(again.plannerThread.load()), 1u) << what << ": planned on a new thread";
        for (long thread : again.seen)
            EXPECT_EQ(before.count(thread), 1u) << what << ": thread " << thread << " is new";
        EXPECT_EQ(pool.GetThreadCount(), poolThreads) << what;
    };
    planAgain("the second plan");

    // Stopped while roughing calculates: finishing is never calculated.
    {
        ThreadedPlan stopped(job);
        stopped.holdRoughing = true;
        stopped.planner.Start();
        ASSERT_TRUE(Eventually([&] { return stopped.plannerThread.load() != 0; }));
        stopped.planner.Stop();
        ASSERT_TRUE(Ended(stopped.planner));
        EXPECT_EQ(stopped.plan.phases[1]->mCalculations.load(), 0);
    }
    planAgain("a plan after a stopped one");

    // Dropped while it waits at its pause: going stops it first.
    {
        auto dropped = std::make_unique<ThreadedPlan>(job);
        dropped->planner.Start();
        ASSERT_TRUE(dropped->AtThePause());
        dropped.reset();
    }
    planAgain("a plan after a dropped one");
    EXPECT_TRUE(Eventually([&] { return pool.GetFreeCount() == poolThreads; }));
}

namespace {

// A step of three rows that records, in one shared list, the rows its file
// writer asks for and its own end.
class RecordingStep : public NTaskProcessor {
public:
    RecordingStep(std::string name, std::vector<std::string>& events, std::mutex& mutex)
        : mName(std::move(name)), mEvents(events), mMutex(mutex)
    {
        SetExportData(true);
    }
    ~RecordingStep() override { Record("gone"); }
    void PreExecute() override {}
    void ExecuteTask(unsigned long) override {}
    void PostExecute() override {}
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return mName; }
    std::string ToString(unsigned long row) const override
    {
        // A slow writer: the planner is long past the phase when it ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Record("row " + std::to_string(row));
        return "row " + std::to_string(row);
    }
    unsigned long GetNumberOfTask() const override { return 3; }

private:
    void Record(const std::string& event) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(mName + " " + event);
    }
    std::string mName;
    std::vector<std::string>& mEvents;
    std::mutex& mMutex;
};

// A phase whose steps a later phase reads (as a shelving pass's are).
class ReadByLaterPhase : public TestPhase {
public:
    using TestPhase::TestPhase;
    bool LaterPhasesReadSteps() const override { return true; }
};

} // namespace

TEST(ToolPath, ACalculatedPhasesStepsGoOnceTheirFilesAreWrittenUnlessALaterPhaseReadsThem)
{
    WorkingFolder here;
    Job job;
    std::vector<std::string> events;
    std::mutex mutex;
    const auto calculateWith = [&](const std::string& name) {
        return [&, name](TestPhase& phase) {
            NPhaseCalculationSystem* system = phase.CreateCalculationSystem(name);
            system->AddTaskProcessor(new RecordingStep(name, events, mutex));
            system->RunSequentially();
            system->ExportTaskData(0);
        };
    };
    TestPhase* released = nullptr;
    ReadByLaterPhase* kept = nullptr;
    TestPhase* last = nullptr;
    TestPlanner planner(job, [&](TestPlanner& p, NCyclePhase** link) {
        released = p.Add(std::make_unique<TestPhase>(NCyclePhase::PHASE_ROUGHING, "Released"), link);
        released->mCalculate = calculateWith("Released");
        kept = p.Add(std::make_unique<ReadByLaterPhase>(NCyclePhase::PHASE_SHELVING, "Kept"), link);
        kept->mCalculate = calculateWith("Kept");
        last = p.Add(std::make_unique<TestPhase>(NCyclePhase::PHASE_FINISHING, "Last"), link);
        last->mCalculate = [&](TestPhase&) {
            // The phase before still has its steps to read.
            ASSERT_NE(kept->mCalculationSystem, nullptr);
            EXPECT_EQ(kept->mCalculationSystem->GetStep(0)->GetTaskName(), "Kept");
        };
    });
    planner.Start();
    ASSERT_TRUE(Ended(planner));
    ASSERT_TRUE(last->HasBeenCalculated());

    // Not held until the next plan: let go as soon as the phase was calculated.
    EXPECT_EQ(released->mCalculationSystem, nullptr);
    ASSERT_NE(kept->mCalculationSystem, nullptr);
    released->WaitForExport();
    kept->WaitForExport();

    // The released step went only after the writer had written its rows;
    // the kept one is still there, its file written too.
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::vector<std::string> releasedEvents = [&] {
            std::vector<std::string> mine;
            for (const std::string& event : events)
                if (event.rfind("Released ", 0) == 0)
                    mine.push_back(event);
            return mine;
        }();
        EXPECT_EQ(releasedEvents,
                  (std::vector<std::string>{"Released row 0", "Released row 1", "Released row 2", "Released gone"}));
        EXPECT_EQ(std::count(events.begin(), events.end(), "Kept gone"), 0);
    }
    for (const char* file : {"temp/Released/0_Released.csv", "temp/Kept/0_Kept.csv"}) {
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "row 0\nrow 1\nrow 2\n") << file;
    }
}

namespace {

// Page faults of the calling thread so far.
long ThreadPageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

} // namespace

TEST(ToolPath, AfterTheWarmUpAPlannersThreadTakesItsMemoryWithoutFaultingItIn)
{
    if (kOwnAllocator)
        GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory apart";
    constexpr size_t kBytes = 16u * 1024 * 1024;
    NThreadPool& pool = NToolPath::Workers();
    // Every thread the pool has, and one more, so whichever thread a
    // planner gets has been warmed.
    NToolPath::WarmUp(pool.GetThreadCount() + 1, kBytes);
    const size_t threads = pool.GetThreadCount();
    ASSERT_GE(threads, 2u);
    // The warmed threads are back in the pool before one is asked for (on a
    // busy machine the last of them may still be giving itself back).
    ASSERT_TRUE(Eventually([&] { return pool.GetFreeCount() == threads; }));

    // What a plan does with its lists: pieces taken, written, given back.
    std::atomic<long> faults{-1};
    NThreadPool::Worker& worker = pool.Reserve();
    pool.Run(worker, [&] {
        const long before = ThreadPageFaults();
        std::vector<char*> pieces;
        for (size_t taken = 0; taken < kBytes; taken += 512 * 1024) {
            pieces.push_back(static_cast<char*>(std::malloc(512 * 1024)));
            for (size_t at = 0; at < 512 * 1024; at += 4096)
                static_cast<volatile char*>(pieces.back())[at] = 1;
        }
        const long after = ThreadPageFaults();
        for (char* piece : pieces)
            std::free(piece);
        faults = after - before;
    });
    ASSERT_TRUE(Eventually([&] { return faults.load() >= 0; }));
    // 4,096 pages; a thread that was not warmed faults in nearly every one.
    EXPECT_LT(faults.load(), 400) << "of " << kBytes / 4096 << " pages";
    // No thread was started for the run: the warmed ones were free.
    EXPECT_EQ(pool.GetThreadCount(), threads);
    EXPECT_TRUE(Eventually([&] { return pool.GetFreeCount() == threads; }));
}
