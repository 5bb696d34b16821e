// The tool-path planner on both lenses of one job, as the edging cycle drives
// it: each lens's planner thread prepares its phase list from the tray's lens
// and eye and then calculates every phase with its PVT profiles, while this
// thread plays the cycle (it hands back probe data when a probing phase waits
// for it, checks the lens profile and ends the pause). The right eye is
// bevelled, the left grooved; both are polished dry and wet and drilled with
// two holes. The goal is at most 300 ms for both lenses: a hundredth of the
// 30 s the cycle waits for the planner.
//
// Counters: the milliseconds per phase kind over both lenses (time from the
// previous phase's end, or the cycle's hand-over, to the phase's end, as this
// thread sees them: on a loaded machine a phase seen late takes some of the
// next one's time) and their share of the total; "phases" counts the phases of both lists,
// "pvtPoints" the points of their motion profiles. "FirstPlan_ms" is the
// first iteration's wall time for both lenses, from each planner's start to
// the end of its thread (the process's first plan: its heap is still growing) and "LaterPlans_ms" the mean of the others, the
// time every later job of a running machine takes. Before the first plan the
// bench warms the planners' memory up as the machine does at start-up
// ("WarmUp_ms", its time); with ARVEX_BENCH_COLD=1 it does not, and the
// first plan is the process's very first. "FirstPlan_faults" and
// "LaterPlans_faults" count the page faults of the process over the same
// spans: memory the process touches for the first time costs one fault per
// page, and what a fault costs depends much on the machine (far more in a
// virtual machine than on a plain PC), which is most of the first plan's
// extra time. "Release_ms" is the time both planners take to go after their
// plans (outside the plan times): the steps' files are written by a writer
// of their own beside the planner, and a planner that goes waits for its
// files.
//
// The figures against the goal are medians with their run counts: in one
// process, "LaterPlans_median_ms" over "LaterPlans_runs" later plans; across
// processes, BM_FirstPlanAcrossProcesses runs this program again
// "FirstPlan_runs" times (with the same environment: ARVEX_NO_RT and
// ARVEX_BENCH_COLD pass on) and gives the median of their first plans
// ("FirstPlan_median_ms") and the median of their later plans' medians. The
// label says whether both are within the goal of 300 ms.

#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "job/drill/NDrillFeature.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NEye.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/thread/NLog.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NMaterialSettings.h"
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"
#include "toolpath/point/NPvtProfile.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/thread/NThread.h"

#include <cstdio>
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <algorithm>
#include <map>
#include <sstream>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Type = NCyclePhase::NPhaseType;

constexpr int kOutlinePoints = 400;
// The lens surfaces: front sphere 100 mm (5.3 D), back sphere 200 mm, 4 mm
// apart on the axis; the probed readings lie on them.
constexpr double kFrontSphere = 100.0;
constexpr double kBackSphere = 200.0;
constexpr double kFrontZ = -4.0;
constexpr double kBackZ = 0.0;

double Cap(double sphere, double z0, double r)
{
    return z0 + sphere - std::sqrt(sphere * sphere - r * r);
}

// A full probing pass on a sphere: a ring at 25 mm and two inner points.
std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> Sectors(double sphere, double z0, bool front)
{
    NEdgeProfile::NProbeData data;
    for (int i = 0; i < 72; ++i)
        data.AddPoint(NAngle(5.0 * i, NAngle::DEGREES), 25.0, Cap(sphere, z0, 25.0), 0.0);
    data.AddPoint(NAngle(45, NAngle::DEGREES), 5.0, Cap(sphere, z0, 5.0), 0.0);
    data.AddPoint(NAngle(45, NAngle::DEGREES), 15.0, Cap(sphere, z0, 15.0), 0.0);
    return std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(data, 0.0, front);
}

// The initial probing's readings on a sphere at four radii.
std::shared_ptr<NEdgeProfile::NLensCurveProbed> Initial(double sphere, double z0)
{
    NEdgeProfile::NProbeData data;
    for (double r : {10.0, 20.0, 30.0, 15.0})
        data.AddPoint(NAngle(r * 7, NAngle::DEGREES), r, Cap(sphere, z0, r), 0.0);
    return std::make_shared<NEdgeProfile::NLensCurveProbed>(&data, 0.0);
}

template <class Tool>
class UidTool : public Tool {
public:
    UidTool(const std::string& name, int uid) : Tool(name) { this->mUID.SetValue(uid); }
};

// The machine's side of the job: the wheels of the main spindle and the
// drill and groove wheel of the auxiliary spindle, sized as the factory
// stacks are, with the factory's process data, and the material library.
struct Workshop {
    Workshop()
    {
        fs::current_path(folder);
        library.Load();
        material = library.GetMaterialByName("CR-39");
        if (material == nullptr)
            throw std::runtime_error("the factory materials have no CR-39");
        for (NProcessToolType* type : {&rougherType, &bevelType, &finisherType, &polishType, &drillType})
            type->Load();
        const std::pair<NTool*, NProcessToolType*> tools[] = {{&rougher, &rougherType}, {&finisher, &bevelType},
                                                              {&dry, &polishType},      {&wet, &polishType},
                                                              {&groover, &finisherType}, {&driller, &drillType}};
        for (const auto& [tool, type] : tools) {
            tool->GetProcessDataUnsafeCalibrationOnly().SetProcessData(type);
            tool->SetMaterialLibrary(&library);
            tool->SetLocation(&mainSpindle);
        }
        rougher.SetRadius(11);
        rougher.SetLength(10);
        for (NBevelTool* bevel : {&finisher, &dry, &wet}) {
            bevel->SetRadius(10);
            bevel->SetRimlessRadius(11);
            bevel->SetLength(8);
            bevel->SetAngle(NAngle(110, NAngle::DEGREES));
            bevel->GetFrontRimlessParam().SetValue(2);
        }
        groover.SetLocation(&auxSpindle);
        groover.SetRadius(9);
        groover.SetLength(0.6);
        driller.SetLocation(&auxSpindle);
        driller.SetRadius(0.5);
        driller.SetLength(12);
    }
    ~Workshop()
    {
        // ARVEX_BENCH_KEEP leaves the planner's exports and its whole log for
        // comparison: the log writes its queued lines once a second and drops
        // what is still queued when the process ends, so it is written out here.
        const bool keep = std::getenv("ARVEX_BENCH_KEEP") != nullptr;
        if (keep)
            NLog::GetInstance()->WriteAll();
        std::error_code ignored;
        fs::current_path(previous, ignored);
        if (keep)
            std::fprintf(stderr, "planner files kept in %s\n", folder.c_str());
        else
            fs::remove_all(folder, ignored);
    }
    fs::path previous = fs::current_path();
    fs::path folder = fs::temp_directory_path() / ("bench_planner_" + std::to_string(::getpid()));
    bool made = fs::create_directories(folder);
    NMaterialLibrary library{(folder / "materials.xml").string(),
                             (fs::path(ARVEX_SOURCE_DIR) / "defaults" / "materials.xml").string()};
    NMaterial* material = nullptr;
    NProcessToolType rougherType{(folder / "rougher.xml").string(), Default("rougher.xml")};
    NProcessToolType bevelType{(folder / "bevel.xml").string(), Default("bevel.xml")};
    NProcessToolType finisherType{(folder / "finisher.xml").string(), Default("finisher.xml")};
    NProcessToolType polishType{(folder / "polish.xml").string(), Default("polish.xml")};
    NProcessToolType drillType{(folder / "drill.xml").string(), Default("drill.xml")};
    NToolStoreLocation mainSpindle{"Spindle3", false, 0};
    NToolStoreLocation auxSpindle{"Spindle4", true, 1};
    UidTool<NCylinderTool> rougher{"Rougher", 10};
    UidTool<NBevelTool> finisher{"Finisher", 100};
    UidTool<NBevelTool> dry{"Dry", 300};
    UidTool<NBevelTool> wet{"Wet", 300};
    UidTool<NCylinderTool> groover{"Groover", 400};
    UidTool<NCylinderTool> driller{"Driller", 700};

private:
    static std::string Default(const char* name)
    {
        return (fs::path(ARVEX_SOURCE_DIR) / "defaults" / "process" / name).string();
    }
};

// One lens of the tray with its eye, tool choice and cycle parameters.
struct Side {
    Side(Workshop& shop, bool right)
        : lens(right ? "RightLens" : "LeftLens", nullptr, nullptr), eye(right ? "RightEye" : "LeftEye", nullptr)
    {
        lens.FrontCurve.BaseCurve.SetValue(5.3);
        lens.FrontCurve.CrossCurve.SetValue(5.3);
        lens.BackCurve.BaseCurve.SetValue(-2.65);
        lens.BackCurve.CrossCurve.SetValue(-2.65);
        lens.Thickness.SetValue(4.0);
        lens.Diameter.SetValue(70.0);
        lens.Polish.SetValue(true);
        // The bevel 1 mm behind the front surface.
        lens.BevelPosition.Type.GoToID(NJob::BEVEL_FIXED);
        lens.BevelPosition.Modifier.SetValue(1.0);
        lens.Material.ClearItems();
        lens.Material.AddItem(std::make_unique<NUtils::NListItem>("CR-39", "", 1, true, shop.material));
        lens.Material.GoToID(1);
        // A rounded rectangle of 52 x 36 mm (the same for both eyes), traced
        // counter-clockwise from angle 0.
        for (int i = 0; i < kOutlinePoints; ++i) {
            const double t = 2 * std::numbers::pi * i / kOutlinePoints;
            const double c = std::cos(t), s = std::sin(t);
            const double x = 26.0 * std::copysign(std::pow(std::fabs(c), 0.5), c);
            const double y = 18.0 * std::copysign(std::pow(std::fabs(s), 0.5), s);
            lens.EdgeShape.AddPoint(x, y, 0.0);
        }
        eye.EdgeStyle.Type.GoToID(right ? NJob::FRAME_METAL : NJob::FRAME_GROOVE);
        eye.Groove.Width.SetValue(0.6);
        eye.Groove.Depth.SetValue(0.4);
        for (double x : {-21.0, 21.0}) {
            NJob::NDrillFeature hole("Feature", nullptr);
            hole.CoordSystem.GoToID(NJob::DRILL_SYSTEM_CENTER);
            hole.Type.GoToID(NJob::NDrillFeature::TYPE_HOLE);
            hole.StartX.SetValue(x);
            hole.StartY.SetValue(3.0);
            hole.EndX.SetValue(x);
            hole.EndY.SetValue(3.0);
            hole.Diameter.SetValue(2.2);
            eye.Drill.AddFeature(hole);
        }
        eye.Drill.UpdateNumFeatures();

        cycle.SetSide(right ? 'R' : 'L');
        cycle.SetProbeOrder(0);
        cycle.SetProbeBlankOffset(false);
        cycle.SetShelveBeforeFinish(false);
        cycle.SetGrooveWidth(0.6);
        cycle.SetGrooveDepth(0.4);
        cycle.SetBlockDimensions(40.0, 40.0);

        selection.ResetLists();
        Choose(NJob::NLensToolSelection::ROUGHING, shop.rougher);
        Choose(NJob::NLensToolSelection::FINISHING, shop.finisher);
        Choose(NJob::NLensToolSelection::DRY_POLISHING, shop.dry);
        Choose(NJob::NLensToolSelection::WET_POLISHING, shop.wet);
        Choose(NJob::NLensToolSelection::DRILLING, shop.driller);
        if (!right)
            Choose(NJob::NLensToolSelection::GROOVING, shop.groover);
    }
    void Choose(NJob::NLensToolSelection::Role role, NTool& tool)
    {
        NUtils::NListParam& list = selection.GetList(role);
        list.AddItem(std::make_unique<NUtils::NListItem>(tool.GetName(), "", tool.GetUID() + 1, true, &tool));
        list.GoToID(tool.GetUID() + 1);
    }

    NJob::NLens lens;
    NJob::NEye eye;
    NCycleParams cycle;
    NEdgeProfile::NLensProfileOptions options;
    NJob::NLensToolSelection selection{NJob::NLensToolSelection::ToolSource{}, nullptr, nullptr};
};

std::string KindOf(int type)
{
    switch (type) {
    case Type::PHASE_BLANK: return "Blank";
    case Type::PHASE_INITIAL_PROBING: return "InitialProbing";
    case Type::PHASE_ROUGHING: return "Roughing";
    case Type::PHASE_PROBING: return "Probing";
    case Type::PHASE_PAUSING: return "Pausing";
    case Type::PHASE_FINISHING: return "Finishing";
    case Type::PHASE_GROOVING: return "Grooving";
    case Type::PHASE_DRY_POLISHING: return "DryPolishing";
    case Type::PHASE_WET_POLISHING: return "WetPolishing";
    case Type::PHASE_DRILLING: return "Drilling";
    default: return "Phase" + std::to_string(type);
    }
}

constexpr double kGoalMs = 300.0;
constexpr int kPlans = 7;
constexpr int kProcesses = 5;
// Set in the processes BM_FirstPlanAcrossProcesses starts: the program then
// prints its plans' times on standard output for the parent to read.
constexpr const char* kChildVariable = "ARVEX_BENCH_PLANNER_CHILD";

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Waits until the condition holds; the planner's error or end fails the run.
// The machine's cycle sleeps between its looks at the planner, so this one
// does too, for a quarter of a millisecond: a thread that spins (even one
// that yields) competes with the planner and its team for the cores of a
// small machine, and took a quarter of the samples of a profile on two
// cores. The times stay sharp to about a third of a millisecond per look.
// Asking whether the thread still runs blocks for up to 100 ms while it
// does, so that is asked only after a second of waiting: asked on every turn
// it would hold back each hand-over to the planner (probe data, the pause's
// end) by up to 100 ms.
template <class Condition>
void Await(NToolPath& planner, Condition condition, const char* what)
{
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        const bool ended = Clock::now() - start > std::chrono::seconds(1) && !planner.IsRunning();
        NUtils::NWException error;
        if (planner.TakeError(error))
            throw std::runtime_error(std::string(what) + ": " + error.ToString());
        if (ended && !condition())
            throw std::runtime_error(std::string(what) + ": the planner ended early");
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
}

// The process's page faults so far that needed no disk (first touches of
// new memory).
long PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Figures {
    std::map<std::string, double> ms;
    int phases = 0;
    double pvtPoints = 0;
};

// Plans one lens as the cycle does and adds its figures. The planner is
// handed back: the cycle keeps it while the lens is cut and deletes it when
// it prepares the next lens.
std::unique_ptr<NToolPath> Plan(Side& side, Figures& figures)
{
    auto owned = std::make_unique<NToolPath>(&side.lens, &side.eye, &side.cycle, &side.selection, &side.options,
                                             0.0, nullptr, nullptr, false);
    NToolPath& planner = *owned;
    const Clock::time_point start = Clock::now();
    planner.Start();
    Await(planner, [&] { return planner.ArePhasesPrepared(); }, "preparation");
    Clock::time_point from = Clock::now();
    figures.ms["Preparation"] += Ms(from - start);

    for (int i = 0; i < planner.GetNbrPhases(); ++i) {
        NCyclePhase* phase = planner.GetPhaseByIndex(i);
        const std::string name = "phase " + std::to_string(i) + " " + KindOf(phase->GetPhaseType());
        Await(planner, [&] { return phase->HasBeenCalculated(); }, name.c_str());
        const Clock::time_point done = Clock::now();
        const int type = phase->GetPhaseType();
        figures.ms[KindOf(type)] += Ms(done - from);
        from = done;
        ++figures.phases;
        if (NMultiAxisPvtProfile* pvt = phase->GetPvtProfile(false))
            for (size_t axis = 0; axis < pvt->GetNbrOfAxes(); ++axis)
                figures.pvtPoints += static_cast<double>(pvt->GetAxisProfile(axis)->GetNbrOfPoints());
        // The cycle's side: the probing's readings, the profile check and
        // the end of the pause.
        if (type == Type::PHASE_INITIAL_PROBING) {
            planner.SetInitProbeData(Initial(kFrontSphere, kFrontZ), Initial(kBackSphere, kBackZ), false, false,
                                     false, 0.0);
        } else if (type == Type::PHASE_PROBING) {
            planner.SetProbeData(Sectors(kFrontSphere, kFrontZ, true), Sectors(kBackSphere, kBackZ, false), false,
                                 false, false, 0.0);
        } else if (type == Type::PHASE_PAUSING) {
            std::vector<NLensProfileQuestions> questions;
            planner.VerifyLensProfile(questions);
            planner.PauseComplete();
            figures.ms["CycleVerification"] += Ms(Clock::now() - done);
        }
        from = Clock::now();
    }
    Await(planner, [&] { return !planner.IsRunning(); }, "end");
    return owned;
}

void BM_PlanBothLenses(benchmark::State& state)
{
    Workshop shop;
    Side right(shop, true);
    Side left(shop, false);
    Figures figures;
    int runs = 0;
    double firstMs = 0.0;
    double laterMs = 0.0;
    std::vector<double> later;
    double firstFaults = 0.0;
    double laterFaults = 0.0;
    double releaseMs = 0.0;
    // The machine warms its planners' memory up at start-up;
    // ARVEX_BENCH_COLD=1 leaves that out, so that the first plan is the
    // process's very first.
    double warmUpMs = -1.0;
    if (std::getenv("ARVEX_BENCH_COLD") == nullptr) {
        const Clock::time_point start = Clock::now();
        NToolPath::WarmUp();
        warmUpMs = Ms(Clock::now() - start);
    }
    for (auto _ : state) {
        try {
            // On the machine each lens is cut before the next is prepared,
            // and the planner of the lens before goes then: its steps' files
            // are written meanwhile. Here it goes at once, waits for what is
            // left to write, and that wait is not part of the plans.
            const long faultsBefore = PageFaults();
            Clock::time_point start = Clock::now();
            std::unique_ptr<NToolPath> planner = Plan(right, figures);
            double planMs = Ms(Clock::now() - start);
            Clock::time_point released = Clock::now();
            planner.reset();
            releaseMs += Ms(Clock::now() - released);
            start = Clock::now();
            planner = Plan(left, figures);
            planMs += Ms(Clock::now() - start);
            (runs == 0 ? firstMs : laterMs) += planMs;
            if (runs > 0)
                later.push_back(planMs);
            (runs == 0 ? firstFaults : laterFaults) += static_cast<double>(PageFaults() - faultsBefore);
            released = Clock::now();
            planner.reset();
            releaseMs += Ms(Clock::now() - released);
        } catch (const NUtils::NWException& error) {
            state.SkipWithError(error.ToString().c_str());
            break;
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        ++runs;
    }
    if (runs == 0)
        return;
    double total = 0;
    for (const auto& [kind, ms] : figures.ms)
        total += ms;
    for (const auto& [kind, ms] : figures.ms) {
        state.counters[kind + "_ms"] = ms / runs;
        state.counters[kind + "_share"] = total > 0 ? ms / total : 0.0;
    }
    if (warmUpMs >= 0.0)
        state.counters["WarmUp_ms"] = warmUpMs;
    state.counters["FirstPlan_ms"] = firstMs;
    state.counters["FirstPlan_faults"] = firstFaults;
    if (runs > 1) {
        state.counters["LaterPlans_ms"] = laterMs / (runs - 1);
        state.counters["LaterPlans_faults"] = laterFaults / (runs - 1);
    }
    state.counters["Release_ms"] = releaseMs / runs;
    state.counters["phases"] = static_cast<double>(figures.phases) / runs;
    state.counters["pvtPoints"] = figures.pvtPoints / runs;
    state.counters["LaterPlans_median_ms"] = Median(later);
    state.counters["LaterPlans_runs"] = static_cast<double>(later.size());
    if (std::getenv(kChildVariable) != nullptr)
        std::printf("first_plan_ms %f later_plans_median_ms %f\n", firstMs, Median(later));
}
BENCHMARK(BM_PlanBothLenses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPlans);

// The first plan of a process, and its later plans, over several processes.
void BM_FirstPlanAcrossProcesses(benchmark::State& state)
{
    if (std::getenv(kChildVariable) != nullptr) {
        state.SkipWithError("only in the parent");
        return;
    }
    std::vector<double> first, later;
    for (auto _ : state) {
        for (int i = 0; i < kProcesses; ++i) {
            ::setenv(kChildVariable, "1", 1);
            const NUtils::NCommandResult child = NUtils::NCommandRunner::Instance().Run(
                {"/proc/self/exe", "--benchmark_filter=^BM_PlanBothLenses"});
            ::unsetenv(kChildVariable);
            std::istringstream out(child.mOutput);
            std::string word;
            double firstMs = -1.0, laterMs = -1.0;
            while (out >> word) {
                if (word == "first_plan_ms")
                    out >> firstMs;
                else if (word == "later_plans_median_ms")
                    out >> laterMs;
            }
            if (!child.Succeeded() || firstMs <= 0.0 || laterMs <= 0.0) {
                state.SkipWithError("a planning process gave no times");
                return;
            }
            first.push_back(firstMs);
            later.push_back(laterMs);
        }
    }
    const double firstMedian = Median(first);
    const double laterMedian = Median(later);
    state.counters["FirstPlan_median_ms"] = firstMedian;
    state.counters["LaterPlans_median_ms"] = laterMedian;
    state.counters["FirstPlan_runs"] = static_cast<double>(first.size());
    state.counters["rt"] = NThread::IsRealTimeAllowed() ? 1.0 : 0.0;
    state.counters["cold"] = std::getenv("ARVEX_BENCH_COLD") == nullptr ? 0.0 : 1.0;
    state.SetLabel(firstMedian <= kGoalMs && laterMedian <= kGoalMs ? "goal met: 300 ms" : "GOAL MISSED: 300 ms");
}
BENCHMARK(BM_FirstPlanAcrossProcesses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
