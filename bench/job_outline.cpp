// Whole-outline operations at growing point counts: copy, assignment, clear,
// destruction, rebuild from a point count and the copy-and-scale resize of a
// lens outline from its frame outline, and loading an outline file. The planner does each of these many
// times per job, so their cost must grow linearly with the points.

#include "job/outline/NShape.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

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
// to as many as a file may hold.
void BM_OutlineLoadFile(benchmark::State& state)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_outline_" + std::to_string(Points(state)) + ".xml")).string();
    {
        NJob::NShape source("EdgeShape", nullptr);
        FillLens(source, Points(state));
        source.SaveToXml(path);
    }
    for (auto _ : state) {
        NJob::NShape target("EdgeShape", nullptr);
        target.LoadFromXml(path);
        benchmark::DoNotOptimize(target.GetNumPoints());
    }
    std::filesystem::remove(path);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OutlineLoadFile)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(NJob::NShape::kMaxFilePoints)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
} // namespace
