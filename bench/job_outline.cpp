// Whole-outline operations at growing point counts: copy, assignment, clear,
// destruction, rebuild from a point count and the copy-and-scale resize of a
// lens outline from its frame outline, and loading an outline file. The planner does each of these many
// times per job, so their cost must grow linearly with the points.

#include "job/outline/NShape.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {
void FillLens(NJob::NShape& s, int n)
{
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        const double r = 25.0 + 4.0 * std::cos(2.0 * a) + 1.5 * std::sin(3.0 * a);
        s.AddPoint(r * std::cos(a), r * std::sin(a), 0.0);
    }
}

int Points(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

std::string OutlineFile(int points)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_outline_" + std::to_string(points) + ".xml")).string();
    NJob::NShape source("EdgeShape", nullptr);
    FillLens(source, points);
    source.SaveToXml(path);
    return path;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Copy construction and destruction of a free outline.
void BM_OutlineCopy(benchmark::State& state)
{
    NJob::NShape source("EdgeTrace", nullptr);
    FillLens(source, Points(state));
    for (auto _ : state) {
        NJob::NShape copy(source);
        benchmark::DoNotOptimize(copy.GetNumPoints());
    }
}
BENCHMARK(BM_OutlineCopy)->Arg(300)->Arg(1200)->Arg(4800);

// Assignment over an outline of the same size: every old point goes, every
// new one comes.
void BM_OutlineAssign(benchmark::State& state)
{
    NSetupGroup parent("Lens");
    NJob::NShape source("EdgeTrace", nullptr);
    FillLens(source, Points(state));
    NJob::NShape target("EdgeShape", &parent);
    target = source;
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.GetNumPoints());
    }
}
BENCHMARK(BM_OutlineAssign)->Arg(300)->Arg(1200)->Arg(4800);

void BM_OutlineClear(benchmark::State& state)
{
    NJob::NShape source("EdgeTrace", nullptr);
    FillLens(source, Points(state));
    NJob::NShape target("EdgeShape", nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        target = source;
        state.ResumeTiming();
        target.Clear();
        benchmark::DoNotOptimize(target.GetNumPoints());
    }
}
BENCHMARK(BM_OutlineClear)->Arg(300)->Arg(1200)->Arg(4800);

void BM_OutlineDestroy(benchmark::State& state)
{
    NJob::NShape source("EdgeTrace", nullptr);
    FillLens(source, Points(state));
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<NJob::NShape>(source);
        state.ResumeTiming();
        copy.reset();
    }
}
BENCHMARK(BM_OutlineDestroy)->Arg(300)->Arg(1200)->Arg(4800);

// Rebuild from a point count, as the trace parser and the file reader do.
void BM_OutlineRebuild(benchmark::State& state)
{
    NJob::NShape target("EdgeTrace", nullptr);
    FillLens(target, Points(state));
    for (auto _ : state) {
        target.NumPoints.SetValue(Points(state));
        target.AllocateStorage();
        benchmark::DoNotOptimize(target.GetNumPoints());
    }
}
BENCHMARK(BM_OutlineRebuild)->Arg(300)->Arg(1200)->Arg(4800);

// A lens outline resized by box: it is copied from its frame outline first.
void BM_OutlineResize(benchmark::State& state)
{
    NJob::NShape frame("EdgeTrace", nullptr);
    FillLens(frame, Points(state));
    NJob::NShape lens("EdgeShape", nullptr);
    lens.SetFrameInfo(&frame, 'R');
    for (auto _ : state) {
        lens.Resize(0.5, NJob::SIZING_BOX);
        benchmark::DoNotOptimize(lens.GetA());
    }
}
BENCHMARK(BM_OutlineResize)->Arg(300)->Arg(1200)->Arg(4800);

// Loading an outline file: the time must grow linearly with its points, up
// to as many as a file may hold. "faults_per_load" counts the page faults of
// a load: memory the heap gave back to the system since the last load is
// touched for the first time again, at one fault per page.
void BM_OutlineLoadFile(benchmark::State& state)
{
    const std::string path = OutlineFile(Points(state));
    const long faultsBefore = PageFaults();
    for (auto _ : state) {
        NJob::NShape target("EdgeShape", nullptr);
        target.LoadFromXml(path);
        benchmark::DoNotOptimize(target.GetNumPoints());
    }
    state.counters["faults_per_load"] =
        benchmark::Counter(static_cast<double>(PageFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
    std::filesystem::remove(path);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OutlineLoadFile)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(NJob::NShape::kMaxFilePoints)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same as a check: a file of as many points as a file may hold and one
// of a tenth of them are loaded in turn, and the CPU time per point of the
// large one must stay within 1.3 times that of the small one, or the run
// fails. Each round loads both and gives one growth (large over small); the
// figure is the median of the rounds ("Growth", over "Growth_runs"), so a
// load that a burst of other work on the machine spoils moves it little. A
// load whose memory the heap had given back to the system pays a page fault
// per page touched again, which on a virtual machine can double a load.
// Counters: the median CPU microseconds per point of each, and the page
// faults per point of each (the mean over the loads).
void BM_OutlineLoadFileGrowth(benchmark::State& state)
{
    const int points[2] = {NJob::NShape::kMaxFilePoints / 10, NJob::NShape::kMaxFilePoints};
    const std::string paths[2] = {OutlineFile(points[0]), OutlineFile(points[1])};
    std::vector<double> perPoint[2];
    std::vector<double> growths;
    double faults[2] = {0.0, 0.0};
    int loads = 0;
    for (auto _ : state) {
        double round[2] = {0.0, 0.0};
        for (int k = 0; k < 2; ++k) {
            const long faultsBefore = PageFaults();
            const double start = ThreadCpuMs();
            {
                NJob::NShape target("EdgeShape", nullptr);
                target.LoadFromXml(paths[k]);
                benchmark::DoNotOptimize(target.GetNumPoints());
            }
            round[k] = (ThreadCpuMs() - start) * 1e3 / points[k];
            perPoint[k].push_back(round[k]);
            faults[k] += static_cast<double>(PageFaults() - faultsBefore) / points[k];
        }
        growths.push_back(round[1] / round[0]);
        ++loads;
    }
    for (const std::string& path : paths)
        std::filesystem::remove(path);
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    };
    const double growth = median(growths);
    state.counters["Small_us_per_point"] = median(perPoint[0]);
    state.counters["Large_us_per_point"] = median(perPoint[1]);
    state.counters["Growth"] = growth;
    state.counters["Growth_runs"] = static_cast<double>(growths.size());
    state.counters["Small_faults_per_point"] = faults[0] / loads;
    state.counters["Large_faults_per_point"] = faults[1] / loads;
    state.SetLabel(growth <= 1.3 ? "goal met: growth at most 1.3" : "GOAL MISSED: growth at most 1.3");
    if (growth > 1.3)
        state.SkipWithError(("loading grows faster than the points: " + std::to_string(growth) +
                             " times the CPU time per point at ten times the points")
                                .c_str());
}
BENCHMARK(BM_OutlineLoadFileGrowth)->Iterations(7)->Unit(benchmark::kMillisecond);
} // namespace
