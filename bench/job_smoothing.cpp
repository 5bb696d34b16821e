// Smoothing and 1,200-point resampling of one lens outline, as the planner
// does it for each lens.

#include "job/outline/NSplineFinder.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
// Builds one rippled outline per benchmark and keeps it constant while the loops smooth or
// redistribute its points. The finder and the spline are constructed from it in every iteration,
// so their setup is part of the time. The perimeter benchmark copies the outline instead, because
// it redistributes the points of the shape it is called on.
NJob::NShape Lens(int n)
{
    NJob::NShape s("EdgeShape", nullptr);
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        // The last term is a fine ripple of 0.02 with 40 waves per turn: 300 points give 7.5
        // samples per wave, 4,800 give 120.
        const double r = 24.0 + 4.0 * std::cos(2.0 * a) + 1.0 * std::sin(3.0 * a) + 0.02 * std::sin(40.0 * a);
        s.AddPoint(r * std::cos(a), r * std::sin(a), 0.0);
    }
    return s;
}

void BM_FindSpline(benchmark::State& state)
{
    // Set once, outside the timed loop and before the first finder is built.
    NJob::NSplineFinder::SetDiagnosticFolder("/tmp");
    const NJob::NShape lens = Lens(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        NJob::NSplineFinder finder(lens);
        benchmark::DoNotOptimize(finder.FindSpline().GetNumPoints());
    }
}
BENCHMARK(BM_FindSpline)->Arg(300)->Arg(1200)->Arg(4800);

void BM_Resample1200(benchmark::State& state)
{
    const NJob::NShape lens = Lens(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        NShapeSpline spline(lens);
        benchmark::DoNotOptimize(spline.GetEquallDistributedNShape(1200).GetNumPoints());
    }
}
BENCHMARK(BM_Resample1200)->Arg(400)->Arg(1000);

// Resampling to as many points as the outline has, so that growth shows.
void BM_Resample(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const NJob::NShape lens = Lens(n);
    for (auto _ : state) {
        NShapeSpline spline(lens);
        benchmark::DoNotOptimize(spline.GetEquallDistributedNShape(n).GetNumPoints());
    }
}
BENCHMARK(BM_Resample)->Arg(300)->Arg(1200)->Arg(4800);

// Equal spacing along the perimeter, 0.1 mm apart.
void BM_PerimeterSpacing(benchmark::State& state)
{
    const NJob::NShape lens = Lens(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        NJob::NShape s(lens);
        s.LiniarDistributedOnPerimeter([&](double perimeter) { return perimeter / state.range(0); });
        benchmark::DoNotOptimize(s.GetNumPoints());
    }
}
BENCHMARK(BM_PerimeterSpacing)->Arg(300)->Arg(1200)->Arg(4800);
} // namespace
