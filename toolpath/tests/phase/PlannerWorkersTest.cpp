// The planner's helper threads: the steps' exports are written by one writer
// that is not the planner's thread and outlives every plan, while the steps
// stay until their files are written; the outline smoothing's team runs at
// normal scheduling whatever the planner's thread runs at.

#include "toolpath/tests/PathFixture.h"

#include "toolpath/phase/NNormalPriorityWorker.h"
#include "toolpath/phase/NPhaseCalculationSystem.h"
#include "toolpath/phase/cutting/NToolPathShape.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <set>
#include <stdexcept>
#include <mutex>
#include <thread>

#include <omp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace pathfixture;

namespace {

// One thread of this process as the system lists it.
struct TaskInfo {
    long tid = 0;
    std::string name;
    int policy = -1;
};

std::vector<TaskInfo> Tasks()
{
    std::vector<TaskInfo> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        TaskInfo task;
        task.tid = std::stol(entry.path().filename().string());
        std::ifstream(entry.path() / "comm") >> task.name;
        std::ifstream statFile(entry.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        // The fields after the name in parentheses start with the third;
        // the scheduling policy is the 41st.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 41 && rest >> field; ++i)
            if (i == 41)
                task.policy = std::stoi(field);
        tasks.push_back(task);
    }
    return tasks;
}

long ThisTask()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

// Runs body on a new thread whose scheduling is SCHED_BATCH: a scheduling
// other than the normal one that needs no privilege, inherited by the
// threads it starts just as the planner's real-time one is.
void OnBatchThread(const std::function<void()>& body)
{
    std::thread thread([&] {
        sched_param none{};
        ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_BATCH, &none), 0);
        body();
    });
    thread.join();
}

// A step whose rows say which thread wrote them; the first row waits until
// the test lets it go.
class WatchedStep : public NTaskProcessor {
public:
    WatchedStep(std::shared_future<void> release, std::promise<void>* started, std::vector<std::string>* journal,
                std::mutex* lock)
        : mRelease(std::move(release)), mStarted(started), mJournal(journal), mLock(lock)
    {
        SetExportData(true);
    }
    ~WatchedStep() override
    {
        std::lock_guard<std::mutex> guard(*mLock);
        mJournal->push_back("deleted");
    }
    void PreExecute() override {}
    void ExecuteTask(unsigned long) override {}
    void PostExecute() override {}
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "Watched"; }
    unsigned long GetNumberOfTask() const override { return 2; }
    std::string ToString(unsigned long task) const override
    {
        if (task == 0 && mStarted != nullptr) {
            mStarted->set_value();
            // A writer on the calling thread would wait here for ever: the
            // row then says so rather than hang the test.
            if (mRelease.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
                return "never released";
        }
        std::lock_guard<std::mutex> guard(*mLock);
        mJournal->push_back("row " + std::to_string(task));
        return "written by " + std::to_string(ThisTask());
    }

private:
    std::shared_future<void> mRelease;
    std::promise<void>* mStarted;
    std::vector<std::string>* mJournal;
    std::mutex* mLock;
};

TEST(PlannerWorkers, ExportsAreWrittenOffThePlannersThreadWhileTheStepsStay)
{
    WorkingFolder here;
    std::mutex lock;
    std::vector<std::string> journal;
    std::promise<void> release;
    std::promise<void> started;
    auto system = std::make_unique<NPhaseCalculationSystem>("Watched", 1, nullptr);
    system->AddTaskProcessor(new WatchedStep(release.get_future().share(), &started, &journal, &lock));
    // The call returns while the writer still waits in the first row.
    system->ExportTaskData(0);
    started.get_future().wait();
    release.set_value();
    // Going at once, the system waits for the writer before its step goes.
    system.reset();
    EXPECT_EQ(journal, (std::vector<std::string>{"row 0", "row 1", "deleted"}));
    const std::string rows = here.ReadFile("temp/Watched/0_Watched.csv");
    EXPECT_EQ(rows.find("never released"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("written by " + std::to_string(ThisTask())), std::string::npos) << rows;
}

TEST(PlannerWorkers, OneWriterAtNormalSchedulingServesEveryPlan)
{
    // Two plans' exports, asked for from a thread that does not run at
    // normal scheduling, and from another thread: one writer, the same
    // thread both times, at normal scheduling.
    WorkingFolder here;
    std::mutex lock;
    std::vector<std::string> journal;
    std::vector<std::string> files;
    for (const char* name : {"PlanA", "PlanB"}) {
        OnBatchThread([&] {
            NPhaseCalculationSystem system(name, 1, nullptr);
            system.AddTaskProcessor(new WatchedStep({}, nullptr, &journal, &lock));
            system.ExportTaskData(0);
            system.WaitForExport();
        });
        files.push_back(here.ReadFile(std::string("temp/") + name + "/0_Watched.csv"));
    }
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], files[1]);
    const std::string prefix = "written by ";
    ASSERT_EQ(files[0].rfind(prefix, 0), 0u) << files[0];
    const long writer = std::stol(files[0].substr(prefix.size()));
    bool found = false;
    for (const TaskInfo& task : Tasks()) {
        if (task.tid != writer)
            continue;
        found = true;
        EXPECT_EQ(task.policy, SCHED_OTHER);
        EXPECT_EQ(task.name, "PlannerExport");
    }
    EXPECT_TRUE(found) << "the writer has ended";
}

TEST(PlannerWorkers, SmoothingTeamRunsAtNormalScheduling)
{
    // An outline long enough to be smoothed by a team, smoothed on a thread
    // that does not run at normal scheduling and asks for a team of four.
    NJob::NToolPathShape shape("", nullptr);
    constexpr int kPoints = 400;
    for (int i = 0; i < kPoints; ++i) {
        const double t = 2 * std::numbers::pi * i / kPoints;
        const double c = std::cos(t), s = std::sin(t);
        shape.AddPoint(26.0 * std::copysign(std::pow(std::fabs(c), 0.5), c),
                       18.0 * std::copysign(std::pow(std::fabs(s), 0.5), s), 0.0);
    }
    long caller = 0;
    std::vector<TaskInfo> tasks;
    OnBatchThread([&] {
        caller = ThisTask();
        omp_set_num_threads(4);
        shape.SmoothAndResize();
        // The team's threads wait for their next outline: they are listed
        // while the caller still runs.
        tasks = Tasks();
    });
    ASSERT_GT(shape.GetNumPoints(), 0);
    int team = 0;
    for (const TaskInfo& task : tasks) {
        // Only the smoothing's threads are judged: the test program's other
        // threads may run at a real-time priority when the environment allows it.
        if (task.tid == caller || task.name != "PlannerSmooth")
            continue;
        EXPECT_EQ(task.policy, SCHED_OTHER) << task.name << " " << task.tid;
        ++team;
    }
    // The smoothing's own thread and the team's threads it started (which
    // take its name).
    EXPECT_GE(team, 2);
}

// A loop shared with the helper: every item done once, on the calling
// thread and the helper (at normal scheduling); a helper that cannot get to
// it leaves the whole loop to the calling thread instead of holding it up;
// a piece that throws is rethrown once every piece has run.
TEST(PlannerWorkers, ASharedLoopDoesEveryItemOnceWhetherOrNotTheHelperGetsToIt)
{
    std::vector<std::atomic<int>> runs(10000);
    std::mutex lock;
    std::set<long> threads;
    const auto work = [&](size_t from, size_t to) {
        {
            std::lock_guard<std::mutex> guard(lock);
            threads.insert(ThisTask());
        }
        for (size_t i = from; i < to; ++i) {
            runs[i].fetch_add(1);
            // A little work per item, so that the helper gets to a piece.
            volatile double x = 0;
            for (int k = 0; k < 200; ++k)
                x = x + std::sqrt(static_cast<double>(k + i));
        }
    };
    long caller = 0;
    OnBatchThread([&] {
        caller = ThisTask();
        NNormalPriorityWorker::Share(runs.size(), 64, work);
    });
    for (const auto& r : runs)
        ASSERT_EQ(r.load(), 1);
    for (const TaskInfo& task : Tasks()) {
        if (threads.count(task.tid) && task.tid != caller) {
            EXPECT_EQ(task.name, "PlannerHelp");
            EXPECT_EQ(task.policy, SCHED_OTHER);
        }
    }

    // The helper held up by another job: the caller does every piece.
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    NNormalPriorityWorker::Helper().Post([held] { held.wait(); });
    for (auto& r : runs)
        r.store(0);
    threads.clear();
    NNormalPriorityWorker::Share(runs.size(), 64, work);
    for (const auto& r : runs)
        ASSERT_EQ(r.load(), 1);
    EXPECT_EQ(threads, std::set<long>{ThisTask()});

    // A throwing piece: the others still run, the error comes back.
    EXPECT_THROW(NNormalPriorityWorker::Share(100, 10,
                                              [&](size_t from, size_t) {
                                                  if (from == 30)
                                                      throw std::runtime_error("piece");
                                              }),
                 std::runtime_error);
    release.set_value();
}

} // namespace
