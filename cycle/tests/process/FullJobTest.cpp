// A whole job on the simulated machine with the real planner: a lab's job
// file with a bevel, polish and drill holes is downloaded, the lens probed,
// cut phase by phase, paused for the operator's adjustment and resumed,
// drilled and finished, as the cycle engine hands the states on; then the
// job log and the files the run leaves behind.

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/phase/PAUSE_PHASE.h"
#include "cycle/states/process/PREPARE_PROCESS.h"
#include "cycle/tests/EngageCounter.h"
#include "cycle/tests/HostStatesFixture.h"
#include "job/lens/NLensToolSelection.h"
#include "machine/counters/NCounters.h"
#include "machine/counters/NMachineCounters.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/prefs/NUIPreferences.h"
#include "nutils/param/NObserver.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace HostTest;
using CycleTest::EngageCounter;
using NEdgerCycleStates::DOWNLOAD_JOB;
using NEdgerCycleStates::PAUSE_PHASE;
using NEdgerCycleStates::PREPARE_PROCESS;

namespace {

std::vector<std::string> ReadNonEmptyLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The operator at the adjust pause: presses Resume once the pause shows its
// text, and counts the pauses.
class Operator {
public:
    explicit Operator(NEdgerCycleStatus& status) : mStatus(status), mThread([this] { Run(); }) {}
    ~Operator()
    {
        mStop = true;
        mThread.join();
    }
    int Pauses() const { return mPauses; }

private:
    void Run()
    {
        while (!mStop) {
            if (mStatus.StateInfo.GetValue() == PAUSE_PHASE::kAdjustInfo && !mStatus.IsResumeRequested()) {
                ++mPauses;
                mStatus.SetResumeRequested(true);
                // The pause takes the request and changes its text.
                ArvexTest::WaitUntil([&] { return mStop || mStatus.StateInfo.GetValue() != PAUSE_PHASE::kAdjustInfo; },
                                     30000);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    NEdgerCycleStatus& mStatus;
    std::atomic<bool> mStop{false};
    std::atomic<int> mPauses{0};
    std::thread mThread;
};

} // namespace

class FullJob : public HostStates {
protected:
    FullJob()
    {
        // The machine's wheels as it leaves the factory: the catalogue's main
        // stack, and the drill with its groove wheel on the auxiliary spindle.
        const fs::path source = fs::path(ARVEX_SOURCE_DIR);
        fs::remove_all("defaults");
        fs::create_directory_symlink(source / "defaults", "defaults");
        InstallFromCatalogue(source, "07-316-852", "T0001");
        InstallFromCatalogue(source, "58213-27406", "T0002");
        // And the wheels' lifetimes, as the factory sets them.
        std::string lifetimes = "<?xml version=\"1.0\"?>\n<root>\n\t<toolsLifeTime>\n";
        for (const char* counter : {"Rougher", "Finisher", "Standard_Bevel", "Shallow_Bevel", "Hi-Wrap_Bevel",
                                    "Front_SB", "Back_SB", "Drill", "Groove_Wheel"})
            lifetimes += std::string("\t\t<counter><name>") + counter + "</name><lifeTime>20000</lifeTime></counter>\n";
        lifetimes += "\t</toolsLifeTime>\n</root>\n";
        folder.WriteFile("setup/toolsLifeTime.xml", lifetimes);
        for (const char* job : {"2207.job", "2208.job"})
            folder.WriteFile(std::string("jobs/") + job,
                             CycleTest::ReadFile(fs::path(ARVEX_TEST_DATA) / "fulljob" / job));

        // The machine starts again with them.
        status.reset();
        machine.reset();
        machine = std::make_unique<NMachine>(false);
        status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
        status->SetStateMaker(maker);
        status->tray = tray.get();
        status->processStates = &queue;

        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        rightTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->RightLens.Material,
                                                                &tray->Frame.RightEye.EdgeStyle.Type);
        leftTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->LeftLens.Material,
                                                               &tray->Frame.LeftEye.EdgeStyle.Type);
        tray->Frame.RightEye.SetToolSelection(rightTools.get());
        tray->Frame.LeftEye.SetToolSelection(leftTools.get());
        PREPARE_PROCESS::SetPlannerTimeoutMs(60000);
    }
    ~FullJob() override
    {
        for (auto* state : queue)
            delete state;
        queue.clear();
        if (status) {
            delete status->toolPath;
            status->toolPath = nullptr;
        }
        tray->Frame.RightEye.SetToolSelection(nullptr);
        tray->Frame.LeftEye.SetToolSelection(nullptr);
        PREPARE_PROCESS::SetPlannerTimeoutMs(PREPARE_PROCESS::kDefaultPlannerTimeoutMs);
    }

    void InstallFromCatalogue(const fs::path& source, const std::string& catalogueId, const std::string& uid)
    {
        std::string stack = CycleTest::ReadFile(source / "defaults/toolCatalog" / (catalogueId + ".xml"));
        const std::string tag = "<uid>" + catalogueId + "</uid>";
        stack.replace(stack.find(tag), tag.size(), "<uid>" + uid + "</uid>");
        // The catalogue's checksum no longer fits the copy: it goes without one.
        stack = std::regex_replace(stack, std::regex("\n<crc>[^\n]*"), "");
        folder.WriteFile("setup/toolstore/" + catalogueId + " " + uid + ".xml", stack);
    }

    // The lab's job, from the machine's jobs folder.
    void Download(const std::string& name)
    {
        tray->Source.GoToID(NJob::NTray::SOURCE_LOCAL_FILE);
        DOWNLOAD_JOB download(status.get(), machine.get(), name, false);
        Attach(download);
        download.ExecuteState();
        std::unique_ptr<NCycleState> next(download.GetNextState(nullptr));
        ASSERT_EQ(EdgerTest::Describe(next.get()), "READY:home");
    }

    // Runs the states as the engine hands them on, up to the first state
    // outside the run (returned); every state's ID goes to the trace.
    std::unique_ptr<NCycleState> RunFrom(NCycleState* first, std::vector<std::string>& states)
    {
        std::unique_ptr<NCycleState> state(first);
        for (int step = 0; step < 100; ++step) {
            const std::string id = state->GetStateID();
            if (dynamic_cast<EdgerTest::MadeState*>(state.get()) != nullptr)
                return state;
            const auto* process = dynamic_cast<NEdgerCycleProcessState*>(state.get());
            const NCyclePhase* phase = process != nullptr ? process->GetPhase() : nullptr;
            states.push_back(phase != nullptr ? id + " " + phase->GetName() : id);
            status->SetCycleState(id);
            Attach(*state);
            state->ExecuteState();
            NCycleCommand command;
            NCycleState* next = state->GetNextState(&command);
            if (next == nullptr)
                return nullptr;
            state.reset(next);
        }
        ADD_FAILURE() << "the run did not end";
        return nullptr;
    }

    // What one run of a job showed.
    struct Run {
        std::vector<std::string> states;
        std::string end;
        int engages = 0;
        int parks = 0;
        int pauses = 0;
    };

    // The lab's job downloaded, then its first eye edged from the
    // preparation back to READY with the operator pressing Resume at the
    // adjust pause.
    Run EdgeJob(const std::string& name, const std::function<void()>& afterDownload = {})
    {
        Run run;
        machine->GetUIPreferences()->PauseEnabled.SetValue(true);
        Download(name);
        if (testing::Test::HasFatalFailure())
            return run;
        if (afterDownload)
            afterDownload();
        EngageCounter drill(*machine->GetAuxSpindle());
        Operator resume(*status);
        try {
            std::unique_ptr<NCycleState> end = RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), run.states);
            run.end = EdgerTest::Describe(end.get());
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << "the run failed after " << Trace(run.states) << ": "
                          << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                          << error.GetStringTranslatedForUI(false);
        }
        run.engages = drill.Engages();
        run.parks = drill.Parks();
        run.pauses = resume.Pauses();
        return run;
    }

    static std::string Trace(const std::vector<std::string>& states)
    {
        std::string text;
        for (const auto& s : states)
            text += s + " ";
        return text;
    }

    NEdgerCycleProcessState::ProcessQueue queue;
    std::unique_ptr<NJob::NLensToolSelection> rightTools;
    std::unique_ptr<NJob::NLensToolSelection> leftTools;
};

TEST_F(FullJob, GrooveWithPolishAndDrillHolesFromDownloadToReady)
{
    const unsigned cyclesBefore = machine->GetCounters()->GetCycleNumber();
    const Run run = EdgeJob("2207", [&] {
        // On the tool page the operator polishes wet with the finisher only.
        rightTools->GetList(NJob::NLensToolSelection::WET_POLISHING).GoToID(301);
        rightTools->GetList(NJob::NLensToolSelection::DRY_POLISHING).GoToID(NJob::NLensToolSelection::kNoneId);
        ASSERT_NE(rightTools->GetWetPolishingTool(), nullptr);
        ASSERT_EQ(rightTools->GetDryPolishingTool(), nullptr);
    });
    ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(run.states);

    // Probed after roughing, paused once for the adjustment, the groove, the
    // finish and the polish on the main spindle, then both holes drilled
    // with one engage and one park of the drill.
    EXPECT_EQ(run.states, ReadNonEmptyLines(fs::path(ARVEX_TEST_DATA) / "fulljob/2207.states"))
        << "trace: " << Trace(run.states);
    EXPECT_EQ(run.end, "READY:home");
    EXPECT_EQ(run.pauses, 1) << "the operator was not asked once to adjust and resume";
    EXPECT_EQ(run.engages, 1) << "the drill was not engaged exactly once for its two holes";
    EXPECT_EQ(run.parks, 1) << "the drill was not parked exactly once after its two holes";
    EXPECT_FALSE(machine->GetAuxSpindle()->mIsEngaged.GetValue()) << "the drill was left engaged";

    // The run is over: queue used up, counted once, lens finished.
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(status->IsCycleRunning());
    EXPECT_EQ(machine->GetCounters()->GetCycleNumber(), cyclesBefore + 1);
    EXPECT_TRUE(tray->RightLens.Finished.GetValue());

    // The job log: a grooved, drilled and polished Poly lens, no recut.
    const std::string log = CycleTest::ReadFile("logs/job.csv");
    EXPECT_TRUE(std::regex_search(log, std::regex("\n[0-9/]{10} [0-9:.]{12}, [0-9]+:[0-9]{2}, 2207, N, Poly, "
                                                  "N, N, Y, Y, Y, N, N, N, N, N, \n$")))
        << "job log:\n" << log;

    // The recut store and the last job's data hold the job, its probed
    // surfaces and its final shape.
    for (const char* store : {"previousjobs", "temp/LastJobData"})
        for (const char* file : {"2207.xml", "2207/RightProbeData.xml", "2207/RightFinalShape.xml"})
            EXPECT_TRUE(fs::is_regular_file(fs::path(store) / file)) << store << "/" << file << " was not saved";
    EXPECT_NE(CycleTest::ReadFile("previousjobs/2207.xml").find("2207"), std::string::npos)
        << "the saved job does not name its job";

    // The cycle log holds the run's steps in order.
    const std::string all = AllLogs();
    size_t at = 0;
    for (const char* line : {"Request to download job '2207'.", "Starting process.", "Spindle phase is Roughing",
                             "Simulate probing by sector", "Spindle phase is Grooving", "Spindle phase is Finishing",
                             "Spindle phase is WetPolishing", "Finishing process."}) {
        const size_t found = all.find(line, at);
        EXPECT_NE(found, std::string::npos) << "no \"" << line << "\" after the earlier lines of the cycle log";
        if (found != std::string::npos)
            at = found;
    }
}

TEST_F(FullJob, BevelWithDrillHolesFromDownloadToReady)
{
    const Run run = EdgeJob("2208");
    ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(run.states);
    EXPECT_EQ(run.states, ReadNonEmptyLines(fs::path(ARVEX_TEST_DATA) / "fulljob/2208.states"))
        << "trace: " << Trace(run.states);
    EXPECT_EQ(run.end, "READY:home");
    EXPECT_EQ(run.pauses, 1);
    EXPECT_EQ(run.engages, 1);
    EXPECT_EQ(run.parks, 1);
    const std::string log = CycleTest::ReadFile("logs/job.csv");
    EXPECT_TRUE(std::regex_search(log, std::regex("\n[0-9/]{10} [0-9:.]{12}, [0-9]+:[0-9]{2}, 2208, N, Poly, "
                                                  "N, Y, N, Y, N, N, N, N, N, N, \n$")))
        << "job log:\n" << log;
    EXPECT_TRUE(fs::is_regular_file("previousjobs/2208/RightFinalShape.xml"));
}

// The lab-job corpus the scripted lab host serves (app/jobs/lab/), each job
// as the lab sends it, on the machine's factory wheels: edged from the
// download to READY with the phases its kind needs, or refused before
// anything is cut, naming why.
TEST_F(FullJob, LabCorpusJobsFromDownloadToReadyOrTheirRefusal)
{
    struct Case {
        const char* number;
        std::vector<std::string> phases; // in this order among the run's states
        const char* refusal;             // the key a refused job ends with
    };
    const std::vector<Case> cases = {
        // The metal frame's back safety bevel on the angled wheel, after the finish.
        {"2001", {"SPINDLE_PHASE Roughing", "SPINDLE_PHASE Finishing", "SPINDLE_PHASE BackSafetyBeveling"}, nullptr},
        {"2005", {}, "ERR_NO_LENS_MATERIAL"},
        {"2006", {"SPINDLE_PHASE Roughing", "SPINDLE_PHASE Finishing"}, nullptr},
    };
    const fs::path corpus = fs::path(ARVEX_SOURCE_DIR) / "app/jobs/lab";
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        folder.WriteFile("jobs/" + name.substr(0, name.find('-')) + ".job", CycleTest::ReadFile(entry.path()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        if (c.refusal == nullptr) {
            const Run run = EdgeJob(c.number);
            ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(run.states);
            EXPECT_EQ(run.end, "READY:home") << Trace(run.states);
            auto at = run.states.begin();
            for (const std::string& phase : c.phases) {
                at = std::find(at, run.states.end(), phase);
                EXPECT_NE(at, run.states.end()) << phase << " not in order in " << Trace(run.states);
            }
            continue;
        }
        Download(c.number);
        ASSERT_FALSE(HasFatalFailure());
        std::vector<std::string> states;
        const NUtils::NWException error = ArvexTest::ErrorOf(
            [&] { RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), states); });
        const std::vector<std::string> keys = ArvexTest::KeyChain(error);
        EXPECT_NE(std::find(keys.begin(), keys.end(), c.refusal), keys.end()) << testing::PrintToString(keys);
        for (const std::string& state : states)
            EXPECT_EQ(state.find("SPINDLE_PHASE"), std::string::npos) << "cut before the refusal: " << Trace(states);
        for (auto* state : queue)
            delete state;
        queue.clear();
        delete status->toolPath;
        status->toolPath = nullptr;
    }
}
