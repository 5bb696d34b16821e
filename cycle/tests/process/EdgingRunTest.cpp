// The edging run after its start: the phase selection (checks, waits,
// channels, moves), the spindle phase's bookkeeping, the finish with its job
// log and recut files, and the process states the factory makes.

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/process/CYCLE_LOOP_DELAY.h"
#include "cycle/states/process/FINISH_PROCESS.h"
#include "cycle/states/process/NEdgerCycleProcessStateFactory.h"
#include "cycle/states/process/SELECT_NEXT_PHASE.h"
#include "cycle/states/process/SPINDLE_PHASE.h"
#include "cycle/states/process/START_PROCESS.h"
#include "cycle/tests/HostStatesFixture.h"
#include "edgeprofile/NProbeData.h"
#include "job/lens/NLensToolSelection.h"
#include "machine/counters/NCounters.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "machine/spindle/NSpindle.h"
#include "machine/probe/NProbe.h"
#include "machine/probe/NProbeCoordinateSystem.h"
#include "nutils/file/NSafeFile.h"
#include "nutils/system/NDiskSpace.h"
#include "nutils/thread/NSystemTime.h"
#include "sim/drives/probe/NSimProbeHead.h"
#include "sim/drives/probe/NSimWorkpiece.h"
#include "tooling/NProcessData.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/phase/probe/NProbePhase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

using namespace HostTest;
using NEdgerCycleStates::FINISH_PROCESS;
using NEdgerCycleStates::SELECT_NEXT_PHASE;
using NEdgerCycleStates::SPINDLE_PHASE;

namespace {

// A phase of a given type, already calculated, with an optional tool path.
class RunPhase : public NCyclePhase {
public:
    explicit RunPhase(int type, bool calculated = true)
    {
        mPhaseType = type;
        SetHasCalculated(calculated);
    }
    void Calculate() override {}
    void AddPoint(double x, double z, double c)
    {
        NToolPathPoint point;
        point.SetX(x);
        point.SetZ(z);
        point.SetC(c);
        mToolPath.push_back(point);
    }
};

// An oval of that width and height round (x, y) from the block centre, its
// points taken round the block centre.
void MakeOval(NJob::NShape& shape, double width, double height, double x = 0.0, double y = 0.0)
{
    shape.Clear();
    for (int i = 0; i < 72; ++i) {
        const double a = i * NAngle::TWO_PI / 72;
        shape.AddPoint(x + width / 2.0 * std::cos(a), y + height / 2.0 * std::sin(a), 0.0);
    }
}

} // namespace

class EdgingRun : public HostStates {
protected:
    EdgingRun()
    {
        status->processStates = &queue;
        status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
        status->jobLogFlags.fill("N");
        SELECT_NEXT_PHASE::SetCalculationLimitMs(20000);
    }
    ~EdgingRun() override
    {
        SELECT_NEXT_PHASE::SetCalculationLimitMs(SELECT_NEXT_PHASE::kDefaultCalculationLimitMs);
        queue.clear();
        delete status->toolPath;
        status->toolPath = nullptr;
        tray->Frame.RightEye.SetToolSelection(nullptr);
    }

    // A planner over the right lens (not started): its lens is the probed lens.
    NToolPath& MakeToolPath()
    {
        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        tools = std::make_unique<NJob::NLensToolSelection>(store, &tray->RightLens.Material,
                                                           &tray->Frame.RightEye.EdgeStyle.Type);
        tray->Frame.RightEye.SetToolSelection(tools.get());
        status->cycleParams = std::make_unique<NCycleParams>();
        status->toolPath = new NToolPath(&tray->RightLens, &tray->Frame.RightEye, status->cycleParams.get(),
                                         tools.get(), machine->GetLensProfileOptions(), 0.0, nullptr, nullptr, false);
        return *status->toolPath;
    }

    SELECT_NEXT_PHASE& Selector()
    {
        selector = std::make_unique<SELECT_NEXT_PHASE>(status.get(), machine.get(), &queue);
        Attach(*selector);
        return *selector;
    }

    NEdgerCycleProcessState::ProcessQueue queue;
    NCycleCommand command;
    std::unique_ptr<NJob::NLensToolSelection> tools;
    std::unique_ptr<SELECT_NEXT_PHASE> selector;
};

// ---------------------------------------------------------------- factory

TEST_F(EdgingRun, FactoryGivesTheCuttingPhasesToTheSpindleAndFoldsPartialPasses)
{
    const std::set<int> spindle{3, 13, 15, 19, 21, 23, 25};
    NEdgerCycleProcessStateFactory factory(status.get(), machine.get(), &queue);
    for (int type : {1, 3, 13, 15, 17, 18, 19, 21, 23, 25, 30}) {
        std::unique_ptr<NEdgerCycleProcessState> state(factory.GetState(type));
        if (spindle.count(type) != 0) {
            ASSERT_NE(state, nullptr) << "no state for phase type " << type;
            EXPECT_EQ(state->GetStateID(), "SPINDLE_PHASE") << type;
        } else {
            EXPECT_EQ(state, nullptr) << "phase type " << type << " must not be queued";
        }
    }
    // A partial pass runs in the state of its full type, bound to its own phase.
    std::vector<std::unique_ptr<RunPhase>> owned;
    std::vector<NCyclePhase*> phases;
    for (int type : {1, 3, 14, 17, 26, 30})
        phases.push_back(owned.emplace_back(std::make_unique<RunPhase>(type)).get());
    factory.AddStatesFor(phases);
    ASSERT_EQ(queue.size(), 3u);
    const int raw[] = {3, 14, 26};
    for (size_t i = 0; i < queue.size(); ++i) {
        EXPECT_EQ(queue[i]->GetStateID(), "SPINDLE_PHASE");
        EXPECT_EQ(queue[i]->GetPhase()->GetRawPhaseType(), raw[i]);
    }
}

// ---------------------------------------------------------------- spindle phase

TEST_F(EdgingRun, SpindlePhaseSetsCycleTypeAndJobLogFlagsByPhaseType)
{
    struct Case {
        int type;
        int cycleType;
        int flag; // -1: none
    };
    const Case cases[] = {
        {3, 2, -1},
        {13, 4, -1},
        {14, 4, -1}, // a partial finish sets no flag
        {15, 5, SPINDLE_PHASE::FLAG_GROOVE},
        {16, 5, SPINDLE_PHASE::FLAG_GROOVE},
        {19, 6, SPINDLE_PHASE::FLAG_POLISH},
        {22, 6, SPINDLE_PHASE::FLAG_POLISH},
        {23, 7, SPINDLE_PHASE::FLAG_BACK_SB},
        {26, 7, SPINDLE_PHASE::FLAG_FRONT_SB},
        {8, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RunPhase phase(c.type);
        SPINDLE_PHASE state(status.get(), machine.get(), &queue);
        state.SetPhase(&phase);
        status->cycleType.SetValue(0);
        status->jobLogFlags.fill("N");
        state.SetCycleType();
        EXPECT_EQ(status->cycleType.GetValue(), c.cycleType);
        for (int i = 0; i < NEdgerCycleStatus::kJobLogFlagCount; ++i)
            EXPECT_EQ(status->jobLogFlags[i], i == c.flag ? "Y" : "N") << "flag " << i;
    }
}

TEST_F(EdgingRun, SpindlePhaseThatNeedNotRunDoesNothingAndHandsBack)
{
    RunPhase phase(NCyclePhase::PHASE_FINISHING);
    phase.SetNeedToExecute(false);
    SPINDLE_PHASE prototype(status.get(), machine.get(), &queue);
    prototype.SetPhase(&phase);
    std::unique_ptr<NEdgerCycleProcessState> state(prototype.Clone());
    Attach(*state);
    EXPECT_EQ(state->GetPhase(), &phase);
    EXPECT_EQ(state->GetProcessStates(), &queue);
    status->cycleType.SetValue(0);
    status->SetStateInfo("before");
    state->ExecuteState();
    EXPECT_EQ(status->cycleType.GetValue(), 0);
    EXPECT_EQ(status->GetStateInfo(), "before");
    std::unique_ptr<NCycleState> next(state->GetNextState(&command));
    EXPECT_TRUE(command.HasBeenProcessed());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetStateID(), "SELECT_NEXT_PHASE");
}

// ---------------------------------------------------------------- finish

TEST_F(EdgingRun, JobDurationIsMinutesAndTwoDigitSeconds)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0:00"}, {59, "0:59"}, {65, "1:05"}, {725, "12:05"}, {3725, "62:05"}, {4500, "75:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FINISH_PROCESS::FormatDuration(seconds), text) << seconds;
}

class Finish : public EdgingRun {
protected:
    Finish()
    {
        tray->Number.SetValue("J77");
        tray->Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_PLASTIC);
        status->startTime.reset(NSystemTime::GetCurrentTimes());
        status->startTime->SetYear(2026);
        status->startTime->SetMonth(3);
        status->startTime->SetDay(4);
        status->startTime->SetHour(10);
        status->startTime->SetMinute(0);
        status->startTime->SetSecond(0);
        status->startTime->SetMilliseconds(7);
        status->finishTime = std::make_unique<NSystemTime>(*status->startTime);
        status->finishTime->SetMinute(1);
        status->finishTime->SetSecond(5);
        MakeToolPath();
    }
    void RunFinish()
    {
        FINISH_PROCESS finish(status.get(), machine.get(), &queue);
        Attach(finish);
        finish.ExecuteState();
    }
};

TEST_F(Finish, FirstLensWritesHeaderAndLineAndKeepsTheRecutFiles)
{
    status->jobLogFlags[SPINDLE_PHASE::FLAG_POLISH] = "Y";
    RunFinish();

    const std::string expected = std::string(FINISH_PROCESS::kJobLogHeader) +
                                 "03/04/2026 10:00:00.007, 1:05, J77, N, " + tray->RightLens.Material.GetLabel() +
                                 ", N, Y, N, N, Y, N, N, N, N, N, \n";
    EXPECT_EQ(CycleTest::ReadFile("logs/job.csv"), expected);
    EXPECT_FALSE(std::filesystem::exists("logs/job_aux.csv")) << "the drill was not used";
    EXPECT_EQ(tray->LastJobDuration.GetValue(), "1:05");
    EXPECT_TRUE(tray->RightLens.Finished.GetValue());
    EXPECT_FALSE(tray->Frame.RightEye.EdgeStyle.Type.IsEnabled());
    EXPECT_FALSE(tray->RightLens.Material.IsEnabled());
    EXPECT_TRUE(std::filesystem::is_regular_file("previousjobs/J77.xml"));
    EXPECT_TRUE(std::filesystem::is_regular_file("previousjobs/J77/RightFinalShape.xml"));
    EXPECT_TRUE(std::filesystem::is_regular_file("temp/LastJobData/J77/RightFinalShape.xml"));
    EXPECT_TRUE(status->LensFinished.GetValue());
    EXPECT_EQ(status->GetEstimatedCycleTime(), 0);
    // The production screen, then the operator message cleared.
    ASSERT_TRUE(responder.WaitForCount(2));
    const auto seen = responder.Seen();
    EXPECT_EQ(seen[0].type, NCycleMessage::MSG_TYPE_SHOW_SCREEN);
    EXPECT_EQ(seen[0].intValue, 1);
    EXPECT_EQ(seen[1].text, "");
    EXPECT_EQ(status->GetStateInfo(), "");
}

TEST_F(Finish, RecutWithTheDrillWritesBothLogsAndCountsTheRecut)
{
    tray->RightLens.Finished.SetValue(true);
    tray->RightLens.RecutCounter.SetValue(2);
    status->auxSpindleUsed = true;
    status->jobLogFlags[SPINDLE_PHASE::FLAG_DRILL] = "Y";
    RunFinish();
    const std::string line = "03/04/2026 10:00:00.007, 1:05, J77, Y, " + tray->RightLens.Material.GetLabel() +
                             ", N, Y, N, Y, N, N, N, N, N, N, \n";
    EXPECT_EQ(CycleTest::ReadFile("logs/job.csv"), FINISH_PROCESS::kJobLogHeader + line);
    EXPECT_EQ(CycleTest::ReadFile("logs/job_aux.csv"), FINISH_PROCESS::kJobLogHeader + line);
    EXPECT_EQ(tray->RightLens.RecutCounter.GetValue(), 3);
    EXPECT_TRUE(tray->RightLens.Finished.GetValue());
    // A second lens adds a line, not a header.
    RunFinish();
    const std::string log = CycleTest::ReadFile("logs/job.csv");
    EXPECT_EQ(log.find("StartTime", 1), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

TEST_F(Finish, ChemistrieClipKeepsNoTrayAndNamesTheShapeForTheClip)
{
    for (int side : {NEdgerCycleStatus::kRightEye, NEdgerCycleStatus::kLeftEye}) {
        SCOPED_TRACE(side);
        status->eyeSide.SetValue(side);
        std::filesystem::remove_all("previousjobs");
        tray->Frame.RightEye.Drill.EdgeChemClip.SetValue(true);
        tray->Frame.LeftEye.Drill.EdgeChemClip.SetValue(true);
        RunFinish();
        const char* shape = side == NEdgerCycleStatus::kRightEye ? "RightFinalChemShape.xml" : "LeftFinalChemShape.xml";
        EXPECT_FALSE(std::filesystem::exists("previousjobs/J77.xml"));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string("previousjobs/J77/") + shape));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string("temp/LastJobData/J77/") + shape));
    }
}

TEST_F(Finish, FreeTextFieldsOfTheJobLogKeepTheirColumns)
{
    // The material label is the operator's text: one with a comma or a quote
    // is quoted, a plain one is written as it stands.
    struct Case {
        const char* label;
        const char* written;
    };
    const Case cases[] = {
        {"Poly AR", "Poly AR"},
        {"Poly, AR", "\"Poly, AR\""},
        {"Poly \"AR\"", "\"Poly \"\"AR\"\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove("logs/job.csv");
        tray->RightLens.Finished.SetValue(false);
        tray->RightLens.Material.ClearItems();
        tray->RightLens.Material.AddItem(std::make_unique<NUtils::NListItem>(c.label, "", 1, true));
        tray->RightLens.Material.GoToID(1);
        RunFinish();
        EXPECT_EQ(CycleTest::ReadFile("logs/job.csv"),
                  std::string(FINISH_PROCESS::kJobLogHeader) + "03/04/2026 10:00:00.007, 1:05, J77, N, " + c.written +
                      ", N, Y, N, N, N, N, N, N, N, N, \n");
    }
}

TEST_F(Finish, JobWithoutNumberKeepsNoRecutFiles)
{
    // A cleared job has no number to name its files after.
    tray->Number.SetValue("");
    RunFinish();
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_empty("previousjobs", error) || !std::filesystem::exists("previousjobs"));
    EXPECT_FALSE(std::filesystem::exists("temp/LastJobData/RightFinalShape.xml"));
    // The job log keeps the lens.
    EXPECT_NE(CycleTest::ReadFile("logs/job.csv").find("1:05, , N, "), std::string::npos)
        << CycleTest::ReadFile("logs/job.csv");
}

TEST_F(Finish, NextStateIsTheWaitingCalibrationTheLoopOrReady)
{
    FINISH_PROCESS finish(status.get(), machine.get(), &queue);
    std::unique_ptr<NCycleState> next(finish.GetNextState(&command));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:home");

    machine->GetPreferences()->CycleLoop.SetValue(true);
    next.reset(finish.GetNextState(&command));
    EXPECT_NE(dynamic_cast<NEdgerCycleStates::CYCLE_LOOP_DELAY*>(next.get()), nullptr);

    auto* calibration = new EdgerTest::CALIBRATION_STEP(status.get(), machine.get(), trace);
    status->activeCalibration.reset(calibration);
    next.reset(finish.GetNextState(&command));
    EXPECT_EQ(next.get(), calibration);
    EXPECT_EQ(status->activeCalibration, nullptr);
    machine->GetPreferences()->CycleLoop.SetValue(false);
}

TEST_F(Finish, CalibrationTestCutChangesNoScreen)
{
    status->activeCalibration.reset(new EdgerTest::CALIBRATION_STEP(status.get(), machine.get(), trace));
    RunFinish();
    ASSERT_TRUE(responder.WaitForCount(1));
    for (const auto& dialog : responder.Seen())
        EXPECT_NE(dialog.type, NCycleMessage::MSG_TYPE_SHOW_SCREEN);
    status->activeCalibration.reset();
}

TEST_F(Finish, ACountersSaveThatFailsIsToldAndTheNextLensWritesTheCountsOnce)
{
    NCounters* counters = machine->GetCounters();
    ASSERT_NE(counters, nullptr);
    const int before = counters->GetVacuumCounter()->GetCounterParam().GetValue();
    const auto storedVacuumCount = [] {
        const std::string file = CycleTest::ReadFile("setup/machine.counters.xml");
        const size_t group = file.find("<vacuum_bag>");
        const size_t start = file.find('>', file.find("<counter", group)) + 1;
        return file.substr(start, file.find("</counter>", start) - start);
    };
    const auto told = [this] {
        int count = 0;
        for (const auto& dialog : responder.Seen())
            if (dialog.type == NCycleMessage::MSG_TYPE_ERROR &&
                dialog.text.find("counters could not be saved") != std::string::npos)
                ++count;
        return count;
    };
    // A folder where the save writes its temporary file: every write of the
    // counters fails, as on a full disk.
    std::filesystem::create_directories("setup/machine.counters.xml.tmp");
    RunFinish();
    EXPECT_EQ(told(), 1) << "the operator is told";
    EXPECT_EQ(counters->GetVacuumCounter()->GetCounterParam().GetValue(), before + 1);
    EXPECT_NE(storedVacuumCount(), std::to_string(before + 1));

    std::filesystem::remove_all("setup/machine.counters.xml.tmp");
    RunFinish();
    EXPECT_EQ(told(), 1) << "a save that works tells nothing";
    EXPECT_EQ(storedVacuumCount(), std::to_string(before + 2)) << "both lenses, each once";
}

// A full disk at the end of a lens: the job-log line and the final shape are
// not written, each told with its cause; the lens is still closed and its
// material counted. With room again the next lens writes the kept line
// before its own, under the header.
TEST_F(Finish, AJobLogLineTheFullDiskRefusedIsToldKeptAndWrittenByTheNextLens)
{
    std::vector<std::pair<std::string, std::string>> told;
    std::mutex toldLock;
    const NUtils::NSafeFile::FailureListener previous =
        NUtils::NSafeFile::SetFailureListener([&](const std::string& path, const std::string& why) {
            const std::lock_guard<std::mutex> lock(toldLock);
            told.emplace_back(path, why);
        });
    auto disk = std::make_shared<NUtils::NFakeDiskSpace>();
    NUtils::NScopedDiskSpace scoped(disk);
    NCounters* counters = machine->GetCounters();
    ASSERT_NE(counters, nullptr);
    NMaterialCounter* material =
        counters->GetMaterialCounters().GetMaterialCounter(tray->RightLens.Material.GetLabel());
    const int counted = material->GetFullCountParam()->GetValue();
    const std::string label = tray->RightLens.Material.GetLabel();

    disk->SetFreeBytes(0);
    counters->StartMaterialCounters(tray.get(), true);
    RunFinish();
    {
        const std::lock_guard<std::mutex> lock(toldLock);
        std::map<std::string, std::string> byFile(told.begin(), told.end());
        for (const char* file : {"logs/job.csv", "previousjobs/J77/RightFinalShape.xml"})
            EXPECT_NE(byFile[file].find("no space left"), std::string::npos) << file << ": " << byFile[file];
    }
    EXPECT_FALSE(std::filesystem::exists("logs/job.csv"));
    EXPECT_TRUE(status->LensFinished.GetValue()) << "the lens is closed";
    EXPECT_EQ(material->GetFullCountParam()->GetValue(), counted + 1) << "and counted";

    disk->SetFreeBytes(std::nullopt);
    status->startTime->SetHour(11);
    status->finishTime->SetHour(11);
    counters->StartMaterialCounters(tray.get(), true);
    RunFinish();
    EXPECT_EQ(CycleTest::ReadFile("logs/job.csv"),
              std::string(FINISH_PROCESS::kJobLogHeader) + "03/04/2026 10:00:00.007, 1:05, J77, N, " + label +
                  ", N, Y, N, N, N, N, N, N, N, N, \n" + "03/04/2026 11:00:00.007, 1:05, J77, Y, " + label +
                  ", N, Y, N, N, N, N, N, N, N, N, \n");
    EXPECT_EQ(material->GetFullCountParam()->GetValue(), counted + 2);
    NUtils::NSafeFile::SetFailureListener(previous);
}

// A job log without its header line (left empty by a full disk, its first
// line lost, or written by an older program) gets the header first and keeps
// every line it held; a last line cut short is ended before the next.
TEST_F(Finish, AJobLogWithoutItsHeaderGetsItAndKeepsItsLines)
{
    const std::string header = FINISH_PROCESS::kJobLogHeader;
    const std::string held = "01/02/2026 09:00:00.000, 2:00, J1, N, CR-39, N, Y, N, N, N, N, N, N, N, N, \n";
    const std::string line = "03/04/2026 10:00:00.007, 1:05, J77, N, " + tray->RightLens.Material.GetLabel() +
                             ", N, Y, N, N, N, N, N, N, N, N, \n";
    struct Case {
        const char* name;
        std::optional<std::string> before; // none: no log yet
        std::string after;
    };
    const std::vector<Case> cases = {
        {"no log", std::nullopt, header + line},
        {"empty", "", header + line},
        {"empty first line", "\n" + held, header + held + line},
        {"only a line feed", "\n", header + line},
        {"lines without header", held, header + held + line},
        {"last line cut short", header + "01/02/2026 09:00", header + "01/02/2026 09:00\n" + line},
        {"whole", header + held, header + held + line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("logs");
        if (c.before) {
            std::filesystem::create_directories("logs");
            std::ofstream("logs/job.csv", std::ios::binary) << *c.before;
        }
        tray->RightLens.Finished.SetValue(false);
        RunFinish();
        EXPECT_EQ(CycleTest::ReadFile("logs/job.csv"), c.after);
    }
}

// ---------------------------------------------------------------- phase selection

TEST_F(EdgingRun, SelectionHandsOverTheFrontOfTheQueue)
{
    // Nothing queued: nothing to hand over.
    EXPECT_EQ(Selector().GetNextState(&command), nullptr);

    RunPhase phase(NCyclePhase::PHASE_FINISHING);
    phase.SetNeedToExecute(false);
    auto queued = std::make_unique<SPINDLE_PHASE>(status.get(), machine.get(), &queue);
    SPINDLE_PHASE* spindle = queued.get();
    spindle->SetPhase(&phase);
    queue.push_back(std::move(queued));
    queue.push_back(std::make_unique<FINISH_PROCESS>(status.get(), machine.get(), &queue));
    status->lastPhaseKind = SELECT_NEXT_PHASE::kAtSpindle;
    status->lastPhaseBladeRadius = 12.0;
    status->SetEstimatedCycleTime(0);
    SELECT_NEXT_PHASE& select = Selector();
    select.ExecuteState();
    std::unique_ptr<NCycleState> next(select.GetNextState(&command));
    EXPECT_TRUE(command.HasBeenProcessed());
    EXPECT_EQ(next.get(), spindle);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.front()->GetStateID(), "FINISH_PROCESS");
    // A phase that does not run leaves the lens where it was.
    EXPECT_EQ(status->lastPhaseKind.load(), SELECT_NEXT_PHASE::kAtSpindle);
    EXPECT_EQ(status->lastPhaseBladeRadius.load(), 12.0);
    // Its estimate still counts, with the move's 5 s.
    EXPECT_EQ(status->GetEstimatedCycleTime(), phase.GetEstimatedTimeInSeconds() + 5);
}

// A state the selection took out of the queue is the selection's until the
// engine takes it: a run that ends in between (the planner's failure seen
// after the selection, a stop) loses it with the selection, and one handed
// to the engine is the engine's alone.
TEST_F(EdgingRun, AStateTakenFromTheQueueIsOwnedUntilTheEngineTakesIt)
{
    class CountedSpindle : public SPINDLE_PHASE {
    public:
        CountedSpindle(NEdgerCycleStatus* s, NMachine* m, ProcessQueue* q, int& gone)
            : SPINDLE_PHASE(s, m, q), gone(gone)
        {
        }
        ~CountedSpindle() override { ++gone; }
        int& gone;
    };
    struct Case {
        const char* name;
        std::function<NCycleState*(SELECT_NEXT_PHASE&)> end; // the engine's reaction after the selection
        bool handedOver;
    };
    const Case cases[] = {
        {"error", [](SELECT_NEXT_PHASE& s) { return s.HandleError("The finishing pass cannot be planned"); }, false},
        {"stop", [](SELECT_NEXT_PHASE& s) { return s.HandleStop(false); }, false},
        {"handed over", [this](SELECT_NEXT_PHASE& s) { return s.GetNextState(&command); }, true},
    };
    RunPhase phase(NCyclePhase::PHASE_FINISHING);
    phase.SetNeedToExecute(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int gone = 0;
        auto queued = std::make_unique<CountedSpindle>(status.get(), machine.get(), &queue, gone);
        NCycleState* taken = queued.get();
        queued->SetPhase(&phase);
        queue.push_back(std::move(queued));
        queue.push_back(std::make_unique<FINISH_PROCESS>(status.get(), machine.get(), &queue));
        status->lastPhaseKind = SELECT_NEXT_PHASE::kAtSpindle;
        SELECT_NEXT_PHASE& select = Selector();
        select.ExecuteState();
        ASSERT_EQ(queue.size(), 1u);
        EXPECT_EQ(gone, 0);

        std::unique_ptr<NCycleState> next(c.end(select));
        EXPECT_EQ(next.get() == taken, c.handedOver);
        selector.reset();
        EXPECT_EQ(gone, c.handedOver ? 0 : 1) << "the taken state went " << gone << " times with the selection";
        next.reset();
        EXPECT_EQ(gone, 1);
        queue.clear();
        machine->ClearStopRequest();
    }
}

TEST_F(EdgingRun, StartAndFinishOfTheRunOnTheSimulatedMachine)
{
    queue.push_back(std::make_unique<NEdgerCycleStates::START_PROCESS>(status.get(), machine.get(), &queue));
    queue.push_back(std::make_unique<FINISH_PROCESS>(status.get(), machine.get(), &queue));
    status->resetRequired = true;
    status->SetCycleRunning(true);

    SELECT_NEXT_PHASE& first = Selector();
    first.ExecuteState();
    std::unique_ptr<NCycleState> start(first.GetNextState(&command));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetStateID(), "START_PROCESS");
    ASSERT_NE(status->startTime, nullptr);
    EXPECT_TRUE(machine->GetOperatorDoor()->mSensorClose.GetValue()) << "the door is not closed";
    ASSERT_EQ(queue.size(), 1u);

    SELECT_NEXT_PHASE& last = Selector();
    last.ExecuteState();
    std::unique_ptr<NCycleState> finish(last.GetNextState(&command));
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->GetStateID(), "FINISH_PROCESS");
    EXPECT_TRUE(queue.empty());
    ASSERT_NE(status->finishTime, nullptr);
    EXPECT_FALSE(status->resetRequired);
    EXPECT_FALSE(status->IsCycleRunning());
    EXPECT_TRUE(machine->GetOperatorDoor()->mSensorOpen.GetValue()) << "the door is not open";
    for (const auto& channel : status->concurrentCommands)
        EXPECT_TRUE(channel.second.empty()) << "channel " << channel.first << " still has commands";
}

TEST_F(EdgingRun, WaterLowRefusesOnlyLensesThatNeedWater)
{
    NMister* mister = machine->GetMister();
    ASSERT_NE(mister, nullptr);
    struct Case {
        bool polish;
        double backSafetyBevel;
        bool low;
        bool refused;
    };
    const Case cases[] = {{false, 0.0, true, false}, {true, 0.0, true, true},  {false, 0.5, true, true},
                          {true, 0.5, false, false}, {false, 0.0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.polish << " " << c.backSafetyBevel << " " << c.low);
        tray->RightLens.Polish.SetValue(c.polish);
        tray->RightLens.BackSBWidth.SetValue(c.backSafetyBevel);
        mister->mWaterLevelLow.SetValue(c.low);
        if (c.refused)
            EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { Selector().CheckWater(); })), "ERR_WATER_LOW");
        else
            EXPECT_NO_THROW(Selector().CheckWater());
    }
    mister->mWaterLevelLow.SetValue(false);
}

TEST_F(EdgingRun, CutoutWhenTheShapeLeavesTheBlank)
{
    MakeOval(tray->RightLens.EdgeShape, 50.0, 40.0);
    RunPhase roughing(NCyclePhase::PHASE_ROUGHING);
    SPINDLE_PHASE state(status.get(), machine.get(), &queue);
    state.SetPhase(&roughing);
    struct Case {
        double diameter, dx;
        bool cutout;
    };
    for (const Case& c : {Case{70.0, 0.0, false}, Case{54.0, 0.0, false}, Case{54.0, 5.0, true},
                          Case{48.0, 0.0, true}}) {
        SCOPED_TRACE(testing::Message() << c.diameter << " " << c.dx);
        tray->RightLens.Diameter.SetValue(c.diameter);
        tray->RightLens.BlankToBlockX.SetValue(c.dx);
        if (c.cutout)
            EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { Selector().CheckForCutout(&state); })),
                      "ERR_CUTOUT_DETECTED");
        else
            EXPECT_NO_THROW(Selector().CheckForCutout(&state));
    }
    // Only a roughing phase is checked.
    RunPhase finishing(NCyclePhase::PHASE_FINISHING);
    state.SetPhase(&finishing);
    EXPECT_NO_THROW(Selector().CheckForCutout(&state));
}

TEST_F(EdgingRun, CurvesBeforeRoughing)
{
    NJob::NLens& probed = *MakeToolPath().GetCurrentLens();
    probed.Diameter.SetValue(60.0);
    probed.BackCurve.BaseCurve.SetValue(-4.0);
    probed.BackCurve.CrossCurve.SetValue(-4.0);
    RunPhase roughing(NCyclePhase::PHASE_ROUGHING);
    RunPhase finishing(NCyclePhase::PHASE_FINISHING);
    SPINDLE_PHASE state(status.get(), machine.get(), &queue);
    // A lens the checks accept goes on to the planner's shelf check, which
    // this machine (no tools installed) refuses with its own key.
    const char* const accepted = "ERR_NO_FINISHING_TOOL";
    struct Case {
        const char* what;
        NCyclePhase* phase;
        double frontCurve, thickness;
        int lastKind;
        const char* stopKey; // null: no stop of the cycle
        const char* errorKey;
        bool offsetActive;
    };
    const Case cases[] = {
        {"flat front right after probing", &roughing, -1.0, 2.0, 1, nullptr, accepted, false},
        {"flat front after a cut", &roughing, -1.0, 2.0, 2, "ERR_INVALID_FC", nullptr, false},
        {"steep front", &roughing, 14.0, 2.0, 1, "ERR_INVALID_FC", nullptr, false},
        {"finishing copies only", &finishing, 14.0, 25.0, 2, nullptr, nullptr, false},
        {"edge too thick", &roughing, 4.0, 28.0, 1, "ERR_INVALID_ET", nullptr, false},
        {"thick edge roughs with an offset", &roughing, 4.0, 18.0, 1, nullptr, accepted, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probed.FrontCurve.BaseCurve.SetValue(c.frontCurve);
        probed.Thickness.SetValue(c.thickness);
        ASSERT_EQ(probed.Thickness.GetValue(), c.thickness);
        status->lastPhaseKind = c.lastKind;
        status->roughingOffsetActive = false;
        state.SetPhase(c.phase);
        std::string stopKey;
        std::string errorKey;
        try {
            Selector().CheckForValidCurvesBeforeRoughing(&state);
        } catch (const NCycleStopException& stop) {
            stopKey = ArvexTest::KeyOf(stop);
        } catch (const NUtils::NWException& error) {
            errorKey = ArvexTest::KeyOf(error);
        }
        EXPECT_EQ(stopKey, c.stopKey != nullptr ? c.stopKey : "");
        EXPECT_EQ(errorKey, c.errorKey != nullptr ? c.errorKey : "");
        if (c.stopKey == nullptr) {
            // The probed values reach the job's lens, the front taken as spherical.
            EXPECT_EQ(tray->RightLens.FrontCurve.BaseCurve.GetValue(), c.frontCurve);
            EXPECT_EQ(tray->RightLens.FrontCurve.CrossCurve.GetValue(), c.frontCurve);
            EXPECT_EQ(tray->RightLens.Thickness.GetValue(), c.thickness);
            EXPECT_EQ(tray->RightLens.BackCurve.BaseCurve.GetValue(), -4.0);
        }
        EXPECT_EQ(status->roughingOffsetActive.load(), c.offsetActive);
    }
}

namespace {

// The axes that bring that tip to a place (x, y) of the lens plane.
void AxesAt(const NSimProbeHead::Tip& tip, double x, double y, double& axisX, double& axisC)
{
    const double u = std::sqrt(std::max(0.0, x * x + y * y - tip.mYOffset * tip.mYOffset));
    axisX = tip.mXOffset - u;
    axisC = 180.0 - (std::atan2(y, x) + std::atan2(tip.mYOffset, u)) * 180.0 / M_PI;
}

std::pair<double, double> PlaceOf(const NJob::NShapePoint& point)
{
    const double a = point.A.GetRadians();
    return {point.R.GetValue() * std::cos(a), point.R.GetValue() * std::sin(a)};
}

// What the simulated probe arm does over that blank on the full probe's pass
// round an outline, the probe's lower tip calibrated as `probe` has it: the
// tip brought to where the pass starts at the lens's zero, Z moved by its
// reading there less its target (in halves above 8 mm, the tip read between
// them), then every point of the outline read at that height. It follows
// the front where the tip is pressed (below its rest) and not held at the
// arm's stop all round.
bool SimulatedProbeFollows(NProbe& probe, const NSimBlank& blank, const NJob::NShape& outline, int startIndex)
{
    const NSimProbeHead head;
    const NSimProbeHead::Tip& tip = head.mLower;
    const double target = probe.mIdealLowerReading.GetValue() +
                          probe.GetLowerTip().GetProbeCoordinateSystem().mDeadband.GetValue();
    const auto [startX, startY] = PlaceOf(outline.GetPoint(static_cast<double>(startIndex)));
    double axisX = 0.0, axisC = 0.0;
    AxesAt(tip, startX, startY, axisX, axisC);
    double z = probe.GetLowerTip().GetProbeCoordinateSystem().ConvertZ(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    double move = head.Reading(&blank, axisX, z, axisC) - target;
    if (std::fabs(move) > 8.0) {
        z -= move / 2.0;
        move = head.Reading(&blank, axisX, z, axisC) - target;
    }
    z -= move;
    for (int i = 0; i < outline.GetNumPoints(); ++i) {
        const auto [x, y] = PlaceOf(outline.GetPoint(static_cast<double>(i)));
        AxesAt(tip, x, y, axisX, axisC);
        const NSimProbeHead::Place touched = NSimProbeHead::TipPlace(tip, axisX, axisC);
        EXPECT_NEAR(touched.mX, x, 1e-9);
        EXPECT_NEAR(touched.mY, y, 1e-9);
        const double reading = head.Reading(&blank, axisX, z, axisC);
        const double face = z + blank.LowerFace(x, y) - tip.mContactHeight;
        if (!(reading < NSimProbeHead::kRest) || std::fabs(reading - face) > 1e-9)
            return false;
    }
    return true;
}

// The initial probe's points on that blank's front, as the probe records
// them: the tip pressed to its ideal reading 27 mm out along the lens
// plane's X axis, then points every millimetre outward while it reads the
// front.
void ProbeInitially(NProbe& probe, const NSimBlank& blank)
{
    const NSimProbeHead head;
    const NSimProbeHead::Tip& tip = head.mLower;
    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
    probe.mLowerProbeData.ClearPoints();
    const double z = probe.mIdealLowerReading.GetValue() - blank.LowerFace(27.0, 0.0) + tip.mContactHeight;
    for (double r = 27.0; r < 40.0; r += 1.0) {
        double axisX = 0.0, axisC = 0.0;
        AxesAt(tip, r, 0.0, axisX, axisC);
        const double reading = head.Reading(&blank, axisX, z, axisC);
        if (reading > -0.5)
            break;
        probe.AddProbeReading(axisX, z, NAngle(axisC, NAngle::DEGREES), reading, probe.mLowerProbeData.GetNbrPoints() > 0);
        const NEdgeProfile::NProbePoint* point = probe.mLowerProbeData.GetLastPoint();
        EXPECT_NEAR(point->GetRadius(), r, 1e-6);
        EXPECT_NEAR(std::remainder(point->GetAngle().GetRadians(), NAngle::TWO_PI), 0.0, 1e-6);
    }
    EXPECT_GE(probe.mLowerProbeData.GetNbrPoints(), 3u);
}

} // namespace

// The full probe after roughing goes round the outline from where its pass
// starts (a sector before the outline's largest radius). It starts at the
// lens's zero and moves Z once by the lower tip's reading there less its
// ideal reading: where the front is in the tip's reach it then reads its
// ideal 4 mm, and follows the front 4 mm either way; where the front at the
// start stands out of reach (a steep front far out), the tip rests off it,
// the move is 4 mm, and the pass runs with the tip pressed only as far as
// the front then gives, the front's vertex at the arm's stop. The check
// before roughing foresees that from the measured front and refuses a lens
// exactly when the simulated probe arm, over that blank, loses the front
// somewhere on the outline: for centred outlines and for outlines decentred
// as lab jobs are, reaching 29 mm from the block centre, fronts from +6 to
// +13 D. A 55 x 38 mm outline reaching 29 mm on +10 D is followed; the
// refusal names the curve, the readings the tip would have and those it
// follows.
TEST_F(EdgingRun, AFrontIsRefusedBeforeRoughingExactlyWhenTheFullProbeWouldLoseIt)
{
    NJob::NLens& probed = *MakeToolPath().GetCurrentLens();
    probed.Diameter.SetValue(75.0);
    probed.Thickness.SetValue(4.0);
    NProbe& probe = *machine->GetProbe();
    // The lower tip calibrated as on the machine: at the lens's zero it reads
    // its ideal reading on a front whose vertex stands at the chuck face.
    const NSimProbeHead head;
    NProbeCoordinateSystem& tip = probe.GetLowerTip().GetProbeCoordinateSystem();
    probe.mIdealLowerReading.SetValue(-4.0);
    tip.mXOffset.SetValue(head.mLower.mXOffset);
    tip.mYOffset.SetValue(head.mLower.mYOffset);
    tip.mZOffset.SetValue(-4.0 - NSimCalibrationDisk::kDiskLowerFace + head.mLower.mContactHeight);
    tip.mDeadband.SetValue(0.0);
    // The simulated head's lens plane is the probe's own: no spindle C offset.
    machine->GetSpindle()->GetSpindleCoordinateSystem().GetCOffset().SetValue(0.0);
    RunPhase roughing(NCyclePhase::PHASE_ROUGHING);
    SPINDLE_PHASE state(status.get(), machine.get(), &queue);
    state.SetPhase(&roughing);
    // The probe's usual lead-in: the pass starts a sector (11.25 degrees)
    // before the largest radius.
    status->cycleParams->SetAvoidLensFlexNumPts(1);
    // A lens the checks accept goes on to the planner's shelf check, which
    // this machine (no tools installed) refuses with its own key.
    const char* const accepted = "ERR_NO_FINISHING_TOOL";
    constexpr double kIndex = 1.53;
    struct Outline {
        const char* what;
        double width, height;   // mm
        double x, y;            // its centre from the block's (mm)
        double blankX, blankY;  // the blank's centre from the block's (mm)
    };
    const Outline outlines[] = {
        {"55 x 38 mm, centred", 55.0, 38.0, 0.0, 0.0, 0.0, 0.0},
        {"55 x 38 mm, 1.5 mm out: 29 mm from the block centre", 55.0, 38.0, 1.5, 0.0, 0.0, 0.0},
        {"48 x 34 mm, 5 mm out: 29 mm from the block centre", 48.0, 34.0, 5.0, 0.0, 0.0, 0.0},
        {"55 x 38 mm, 3.5 mm up: reaching 27.9 mm", 55.0, 38.0, 0.0, 3.5, 0.0, 0.0},
        {"55 x 38 mm, the blank 3 mm towards the start", 55.0, 38.0, 0.0, 0.0, 3.0, 0.0},
        {"55 x 38 mm, the blank 4 mm away from the start", 55.0, 38.0, 0.0, 0.0, -4.0, 1.0},
    };
    const double fronts[] = {6.0, 8.0, 10.0, 11.0, 11.5, 12.0, 13.0};
    int followed = 0, lost = 0;
    for (const Outline& o : outlines) {
        for (const double front : fronts) {
            SCOPED_TRACE(testing::Message() << o.what << ", +" << front << " D");
            MakeOval(probed.EdgeShape, o.width, o.height, o.x, o.y);
            probed.FrontCurve.Index.SetValue(kIndex);
            probed.FrontCurve.BaseCurve.SetValue(front);
            probed.FrontCurve.CrossCurve.SetValue(front);
            probed.BackCurve.BaseCurve.SetValue(-front);
            probed.BackCurve.CrossCurve.SetValue(-front);
            probed.SetBlankToBlockX(-o.blankX);
            probed.SetBlankToBlockY(o.blankY);
            status->lastPhaseKind = SELECT_NEXT_PHASE::kAtProbe;

            NSimBlankShape shape;
            shape.mDiameter = 75.0;
            shape.mCentreThickness = 4.0;
            shape.mFrontRadius = NJob::NLensCurve::DioptersToRadius(front, kIndex);
            shape.mBackRadius = shape.mFrontRadius;
            shape.mDecentrationX = o.blankX;
            shape.mDecentrationY = o.blankY;
            const std::optional<NSimBlank> blank = NSimBlank::Make(shape);
            ASSERT_TRUE(blank);
            ProbeInitially(probe, *blank);
            int start = -1;
            NProbePhase::StartOfPass(probed.EdgeShape, status->cycleParams->GetAvoidLensFlexNumPts(), &start);
            ASSERT_GE(start, 0);
            const bool follows = SimulatedProbeFollows(probe, *blank, probed.EdgeShape, start);
            (follows ? followed : lost) += 1;

            std::string stopKey, errorKey, text;
            try {
                Selector().CheckForValidCurvesBeforeRoughing(&state);
            } catch (const NCycleStopException& stop) {
                stopKey = ArvexTest::KeyOf(stop);
                text = stop.GetStringTranslatedForUI(false);
            } catch (const NUtils::NWException& error) {
                errorKey = ArvexTest::KeyOf(error);
            }
            if (follows) {
                EXPECT_EQ(stopKey, "") << text;
                EXPECT_EQ(errorKey, accepted);
                continue;
            }
            EXPECT_EQ(stopKey, "ERR_INVALID_FC");
            EXPECT_NE(text.find("The probed front curve is invalid or outside the values supported by this machine"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("the tip follows the front only between -8.0 mm, its arm's stop, and 0.0 mm, where "
                                "it leaves the front."),
                      std::string::npos)
                << text;
        }
    }
    EXPECT_GT(followed, 10);
    EXPECT_GT(lost, 5);

    // A decentred outline reaching 27.9 mm on +10 D is followed: its pass
    // starts where the front stands out of the tip's reach, so the start's
    // move leaves the front's vertex near the arm's stop, and the front
    // stands less than the arm's travel above it all round. The outline
    // 1.5 mm out along X, reaching 29 mm, starts 28.5 mm out,
    // where the front stands out of the tip's reach even after the start's
    // move; a centred +12 D front is refused with its figures.
    struct Named {
        const Outline& outline;
        double front;
        const char* detail; // null: followed
    };
    const Named named[] = {
        {outlines[3], 10.0, nullptr},
        {outlines[1], 10.0, "to readings from -4.5 to 0.6 mm round this lens's outline (its pass starting 28.5 mm "
                            "from the block centre with the tip at 0.3 mm)"},
        {outlines[0], 12.0,
         "The probed front curve of +12.00 D would take the full probe's lower tip to readings from -3.7 to 1.6 mm "
         "round this lens's outline (its pass starting 27.0 mm from the block centre with the tip at 1.2 mm); the tip "
         "follows the front only between -8.0 mm, its arm's stop, and 0.0 mm, where it leaves the front."},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(testing::Message() << n.outline.what << ", +" << n.front << " D");
        MakeOval(probed.EdgeShape, n.outline.width, n.outline.height, n.outline.x, n.outline.y);
        probed.FrontCurve.BaseCurve.SetValue(n.front);
        probed.FrontCurve.CrossCurve.SetValue(n.front);
        probed.BackCurve.BaseCurve.SetValue(-n.front);
        probed.BackCurve.CrossCurve.SetValue(-n.front);
        probed.SetBlankToBlockX(-n.outline.blankX);
        probed.SetBlankToBlockY(n.outline.blankY);
        NSimBlankShape shape;
        shape.mDiameter = 75.0;
        shape.mCentreThickness = 4.0;
        shape.mFrontRadius = NJob::NLensCurve::DioptersToRadius(n.front, kIndex);
        shape.mBackRadius = shape.mFrontRadius;
        const std::optional<NSimBlank> blank = NSimBlank::Make(shape);
        ASSERT_TRUE(blank);
        ProbeInitially(probe, *blank);
        status->lastPhaseKind = SELECT_NEXT_PHASE::kAtProbe;
        std::string text;
        try {
            Selector().CheckForValidCurvesBeforeRoughing(&state);
        } catch (const NCycleStopException& stop) {
            text = stop.GetStringTranslatedForUI(false);
        } catch (const NUtils::NWException&) {
        }
        if (n.detail == nullptr)
            EXPECT_EQ(text, "");
        else
            EXPECT_NE(text.find(n.detail), std::string::npos) << text;
    }
    probed.SetBlankToBlockX(0.0);
    probed.SetBlankToBlockY(0.0);
}

// A front steeper than the machine edges is refused before the outline is
// looked at, naming the curve and the limit; the limit itself goes on.
TEST_F(EdgingRun, AFrontSteeperThanTheMachineEdgesIsRefusedWithTheCurveAndTheLimit)
{
    NJob::NLens& probed = *MakeToolPath().GetCurrentLens();
    probed.Diameter.SetValue(60.0);
    probed.Thickness.SetValue(4.0);
    probed.EdgeShape.Clear();
    RunPhase roughing(NCyclePhase::PHASE_ROUGHING);
    SPINDLE_PHASE state(status.get(), machine.get(), &queue);
    state.SetPhase(&roughing);
    struct Case {
        double frontCurve;
        const char* detail; // null: not refused for its curve
    };
    const Case cases[] = {
        {13.5, "The probed front curve of +13.50 D is steeper than this machine edges (at most +13.00 D)."},
        {18.25, "The probed front curve of +18.25 D is steeper than this machine edges (at most +13.00 D)."},
        {13.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frontCurve);
        probed.FrontCurve.BaseCurve.SetValue(c.frontCurve);
        probed.BackCurve.BaseCurve.SetValue(-c.frontCurve);
        status->lastPhaseKind = SELECT_NEXT_PHASE::kAtProbe;
        std::string stopKey, text;
        try {
            Selector().CheckForValidCurvesBeforeRoughing(&state);
        } catch (const NCycleStopException& stop) {
            stopKey = ArvexTest::KeyOf(stop);
            text = stop.GetStringTranslatedForUI(false);
        } catch (const NUtils::NWException&) {
        }
        if (c.detail == nullptr) {
            EXPECT_EQ(stopKey, "") << text;
            continue;
        }
        EXPECT_EQ(stopKey, "ERR_INVALID_FC");
        EXPECT_NE(text.find("The probed front curve is invalid or outside the values supported by this machine"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.detail), std::string::npos) << text;
    }
}

TEST_F(EdgingRun, ApproachClearsTheLastBlade)
{
    RunPhase phase(NCyclePhase::PHASE_FINISHING);
    phase.AddPoint(20.0, 1.0, 0.0);
    phase.AddPoint(25.0, 1.0, 0.5);
    phase.mBladeRadius = 40.0;
    SPINDLE_PHASE state(status.get(), machine.get(), &queue);
    state.SetPhase(&phase);
    status->lastPhaseBladeRadius = 50.0;
    EXPECT_DOUBLE_EQ(Selector().FindMaxX(&state), 25.0 + 10.0 + 2.0);
    status->lastPhaseBladeRadius = 30.0;
    EXPECT_DOUBLE_EQ(Selector().FindMaxX(&state), 27.0);
    phase.SetNeedToExecute(false);
    EXPECT_DOUBLE_EQ(Selector().FindMaxX(&state), 40.0);
}

TEST_F(EdgingRun, PhaseCalculationWaitEndsOnStopOrAtItsLimit)
{
    RunPhase phase(NCyclePhase::PHASE_FINISHING, false);
    SPINDLE_PHASE state(status.get(), machine.get(), &queue);
    state.SetPhase(&phase);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status->SetStopRequested(true);
    });
    EXPECT_THROW(Selector().WaitForPhaseCalculations(&state), NCycleStopException);
    stopper.join();
    status->SetStopRequested(false);

    SELECT_NEXT_PHASE::SetCalculationLimitMs(60);
    EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { Selector().WaitForPhaseCalculations(&state); })),
              "ERR_CALCULATION_TIMEOUT");

    // Calculated: the estimate counts.
    phase.SetHasCalculated(true);
    status->SetEstimatedCycleTime(10);
    Selector().WaitForPhaseCalculations(&state);
    EXPECT_EQ(status->GetEstimatedCycleTime(), 10 + phase.GetEstimatedTimeInSeconds() + 5);
}

TEST_F(EdgingRun, VacuumFollowsThePhaseTypeBeforeThePhaseRuns)
{
    NPreferences* preferences = machine->GetPreferences();
    NVacuum* vacuum = machine->GetVacuum();
    ASSERT_NE(vacuum, nullptr);
    auto flagOf = [&](int type) -> NUtils::NBoolParam* {
        for (unsigned i = 0; i < preferences->VacuumPhases.GetItemCount(); ++i) {
            const NUtils::NListItem* item = preferences->VacuumPhases.GetListItem(static_cast<int>(i));
            if (item != nullptr && item->GetId() == type)
                return static_cast<NUtils::NBoolParam*>(item->GetItem());
        }
        return nullptr;
    };
    NUtils::NBoolParam* flag = flagOf(NCyclePhase::PHASE_FINISHING);
    ASSERT_NE(flag, nullptr);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        flag->SetValue(on);
        RunPhase phase(NCyclePhase::PHASE_FINISHING);
        phase.SetNeedToExecute(false);
        queue.push_back(std::make_unique<SPINDLE_PHASE>(status.get(), machine.get(), &queue));
        queue.back()->SetPhase(&phase);
        SELECT_NEXT_PHASE& select = Selector();
        select.ExecuteState();
        std::unique_ptr<NCycleState> next(select.GetNextState(&command));
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return vacuum->mIsOn.GetValue() == on; }, 10000))
            << "the vacuum did not turn " << (on ? "on" : "off");
    }
}
