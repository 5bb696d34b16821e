// The phase calculation system: steps run in the order added, a stop ends
// the run between steps, progress is reported per step, and every exported
// step's rows land in its own file under temp/<name>/.

#include "toolpath/tests/PathFixture.h"

#include "toolpath/phase/NPhaseCalculationSystem.h"
#include "toolpath/point/NCsvRow.h"

#include <fstream>
#include <tuple>

using namespace pathfixture;

namespace {

// A step of a few tasks that records what ran, and may act inside a task.
class RecordingStep : public NTaskProcessor {
public:
    RecordingStep(std::string name, unsigned long tasks, std::vector<std::string>* journal, bool exportData = true)
        : mName(std::move(name)), mTasks(tasks), mJournal(journal)
    {
        SetExportData(exportData);
    }
    ~RecordingStep() override
    {
        if (mDeleted)
            *mDeleted += mName + ";";
    }

    void PreExecute() override { mJournal->push_back(mName + ":pre"); }
    void ExecuteTask(unsigned long task) override
    {
        mJournal->push_back(mName + ":" + std::to_string(task));
        if (mDuringTask)
            mDuringTask(task);
    }
    void PostExecute() override { mJournal->push_back(mName + ":post"); }
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return mName; }
    std::string ToString(unsigned long task) const override
    {
        if (mFailAtRow >= 0 && task == static_cast<unsigned long>(mFailAtRow))
            throw std::runtime_error("no row");
        return mName + " row " + std::to_string(task);
    }
    unsigned long GetNumberOfTask() const override { return mTasks; }

    std::string mName;
    unsigned long mTasks;
    std::vector<std::string>* mJournal;
    std::function<void(unsigned long)> mDuringTask;
    std::string* mDeleted = nullptr;
    long mFailAtRow = -1;
};

// A step that writes its rows into the file's text itself, a number and a
// separator at a time, and may fail halfway through a row.
class RowWritingStep : public RecordingStep, public NCsvRowWriter {
public:
    using RecordingStep::RecordingStep;
    void AppendRow(std::string& text, unsigned long row) const override
    {
        NCsvRow out(text);
        out << static_cast<double>(row) << ",";
        if (mFailAtRow >= 0 && row == static_cast<unsigned long>(mFailAtRow))
            throw std::runtime_error("no row");
        out << 0.5;
    }
};

using Report = std::tuple<int, int, int>;

} // namespace

TEST(PhaseCalculationSystem, RunsStepsInOrderAndReportsEachOne)
{
    std::vector<std::string> journal;
    std::vector<Report> reports;
    std::string deleted;
    {
        NPhaseCalculationSystem system("Finishing", 13,
                                       [&](int id, int done, int total) { reports.emplace_back(id, done, total); });
        ASSERT_EQ(reports, (std::vector<Report>{{13, 0, 1000}}));
        for (const char* name : {"A", "B", "C"}) {
            auto* step = new RecordingStep(name, 2, &journal);
            step->mDeleted = &deleted;
            system.AddTaskProcessor(step);
        }
        system.RunSequentially();
        EXPECT_TRUE(system.IsDone());
        EXPECT_EQ(journal, (std::vector<std::string>{"A:pre", "A:0", "A:1", "A:post", "B:pre", "B:0", "B:1",
                                                     "B:post", "C:pre", "C:0", "C:1", "C:post"}));
        EXPECT_EQ(reports,
                  (std::vector<Report>{{13, 0, 1000}, {13, 1, 3}, {13, 2, 3}, {13, 3, 3}, {0, 0, 0}}));
        EXPECT_EQ(deleted, "");
    }
    // The system owns its steps and frees them in the order they were added.
    EXPECT_EQ(deleted, "A;B;C;");
}

TEST(PhaseCalculationSystem, AStopDuringAStepLetsItsPassFinishAndStartsNoFurtherStep)
{
    std::vector<std::string> journal;
    std::vector<Report> reports;
    NPhaseCalculationSystem system("Roughing", 3,
                                   [&](int id, int done, int total) { reports.emplace_back(id, done, total); });
    auto* first = new RecordingStep("A", 3, &journal);
    first->mDuringTask = [&system](unsigned long task) {
        if (task == 0)
            system.Stop();
    };
    system.AddTaskProcessor(first);
    system.AddTaskProcessor(new RecordingStep("B", 1, &journal));
    system.RunSequentially();
    EXPECT_EQ(journal, (std::vector<std::string>{"A:pre", "A:0", "A:1", "A:2", "A:post"}));
    EXPECT_EQ(reports, (std::vector<Report>{{3, 0, 1000}, {3, 1, 2}}));
    EXPECT_TRUE(system.IsDone());
}

TEST(PhaseCalculationSystem, AFailingStepLeavesTheRun)
{
    std::vector<std::string> journal;
    NPhaseCalculationSystem system("Grooving", 15, nullptr);
    auto* first = new RecordingStep("A", 1, &journal);
    first->mDuringTask = [](unsigned long) { throw NUtils::NWException("cannot cut"); };
    system.AddTaskProcessor(first);
    system.AddTaskProcessor(new RecordingStep("B", 1, &journal));
    EXPECT_EQ(KeyOf([&] { system.RunSequentially(); }), "cannot cut");
    EXPECT_EQ(journal, (std::vector<std::string>{"A:pre", "A:0"}));
}

TEST(PhaseCalculationSystem, ExportsOneFilePerExportedStepNumberedByPosition)
{
    WorkingFolder here;
    std::vector<std::string> journal;
    NPhaseCalculationSystem system("Finishing", 13, nullptr);
    system.AddTaskProcessor(new RecordingStep("StartShape", 2, &journal));
    system.AddTaskProcessor(new RecordingStep("CheckTiltStatus", 2, &journal, false));
    system.AddTaskProcessor(new RecordingStep("FindToolPath", 1, &journal));
    system.AddTaskProcessor(new RecordingStep("SpiralToolPath", 3, &journal));
    system.RunSequentially();

    system.ExportTaskData(0);

    system.WaitForExport();
    EXPECT_EQ(here.ReadFile("temp/Finishing/0_StartShape.csv"), "StartShape row 0\nStartShape row 1\n");
    EXPECT_EQ(here.ReadFile("temp/Finishing/2_FindToolPath.csv"), "FindToolPath row 0\n");
    EXPECT_EQ(here.ReadFile("temp/Finishing/3_SpiralToolPath.csv"),
              "SpiralToolPath row 0\nSpiralToolPath row 1\nSpiralToolPath row 2\n");
    // A step that exports nothing gets no file but keeps its number.
    EXPECT_FALSE(here.Exists("temp/Finishing/1_CheckTiltStatus.csv"));

    system.ExportTaskData(2);

    system.WaitForExport();
    EXPECT_EQ(here.ReadFile("temp/Finishing/3_SpiralToolPath_2.csv"),
              "SpiralToolPath row 0\nSpiralToolPath row 1\nSpiralToolPath row 2\n");
}

TEST(PhaseCalculationSystem, ExportFailuresCostOnlyTheirOwnFile)
{
    WorkingFolder here;
    std::vector<std::string> journal;
    {
        // A row that cannot be made ends its file there.
        NPhaseCalculationSystem system("Single", 1, nullptr);
        auto* step = new RecordingStep("Only", 3, &journal);
        step->mFailAtRow = 1;
        system.AddTaskProcessor(step);
        system.ExportTaskData(0);
        system.WaitForExport();
        EXPECT_EQ(here.ReadFile("temp/Single/0_Only.csv"), "Only row 0\n");
    }
    {
        // The same for a step writing its rows into the text itself: what
        // the failed row had written goes with it.
        NPhaseCalculationSystem system("Written", 1, nullptr);
        auto* step = new RowWritingStep("Rows", 4, &journal);
        step->mFailAtRow = 2;
        system.AddTaskProcessor(step);
        system.ExportTaskData(0);
        system.WaitForExport();
        EXPECT_EQ(here.ReadFile("temp/Written/0_Rows.csv"), "0,0.5\n1,0.5\n");
    }
    {
        // A file that cannot be opened (a folder stands in its place) is
        // missing; the others are written.
        NPhaseCalculationSystem system("Blocked", 1, nullptr);
        system.AddTaskProcessor(new RecordingStep("A", 1, &journal));
        system.AddTaskProcessor(new RecordingStep("B", 1, &journal));
        std::filesystem::create_directories("temp/Blocked/0_A.csv");
        system.ExportTaskData(0);
        system.WaitForExport();
        EXPECT_TRUE(std::filesystem::is_directory("temp/Blocked/0_A.csv"));
        EXPECT_EQ(here.ReadFile("temp/Blocked/1_B.csv"), "B row 0\n");
    }
}

TEST(PhaseCalculationSystem, AnExportReplacesTheLastJobsFiles)
{
    // The last job's file was longer; a link in a file's place is replaced,
    // not followed.
    WorkingFolder here;
    std::vector<std::string> journal;
    std::filesystem::create_directories("temp/Again");
    std::ofstream("temp/Again/0_A.csv") << "A row 0\nA row 1\nA row 2\nA row 3\n";
    std::ofstream("kept.csv") << "kept\n";
    std::filesystem::create_symlink(std::filesystem::absolute("kept.csv"), "temp/Again/1_B.csv");
    NPhaseCalculationSystem system("Again", 1, nullptr);
    system.AddTaskProcessor(new RecordingStep("A", 2, &journal));
    system.AddTaskProcessor(new RecordingStep("B", 1, &journal));
    system.ExportTaskData(0);
    system.WaitForExport();
    EXPECT_EQ(here.ReadFile("temp/Again/0_A.csv"), "A row 0\nA row 1\n");
    EXPECT_EQ(here.ReadFile("temp/Again/1_B.csv"), "B row 0\n");
    EXPECT_FALSE(std::filesystem::is_symlink("temp/Again/1_B.csv"));
    EXPECT_EQ(here.ReadFile("kept.csv"), "kept\n");
}

TEST(PhaseCalculationSystem, ManyExportedStepsAreEachWrittenWhole)
{
    // More files than writers, of very different lengths (one longer than a
    // write piece), one of them failing part-way: every file is there with
    // exactly its rows.
    WorkingFolder here;
    std::vector<std::string> journal;
    NPhaseCalculationSystem system("Many", 3, nullptr);
    const unsigned long rows[] = {3, 0, 12000, 1, 7, 250, 2, 40, 5, 1};
    for (size_t i = 0; i < std::size(rows); ++i)
        system.AddTaskProcessor(new RecordingStep("S" + std::to_string(i), rows[i], &journal));
    static_cast<RecordingStep*>(system.GetStep(5))->mFailAtRow = 100;
    system.ExportTaskData(0);
    system.WaitForExport();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string name = "S" + std::to_string(i);
        std::string expected;
        const unsigned long written = i == 5 ? 100 : rows[i];
        for (unsigned long r = 0; r < written; ++r)
            expected += name + " row " + std::to_string(r) + "\n";
        EXPECT_EQ(here.ReadFile("temp/Many/" + std::to_string(i) + "_" + name + ".csv"), expected) << name;
    }
}
