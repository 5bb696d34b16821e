// Offset with loop removal, roll curve and knot repair of a concave outline of
// 300, 1,200 and 4,800 points.

#include "job/outline/NShape.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
// Samples a wavy closed curve once per benchmark and times three edits of the outline. The edits
// work on the shape they are called on, so each iteration starts from a fresh copy of the source.
// Making and destroying that copy counts in the measured time.
void FillConcave(NJob::NShape& s, int n)
{
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        // Five waves of 3.0 dent the curve between the crests, and r stays within 20.0 to 28.0.
        const double r = 24.0 + 3.0 * std::cos(5.0 * a) + 1.0 * std::sin(2.0 * a);
        s.AddPoint(r * std::cos(a), r * std::sin(a), 0.0);
    }
}

void BM_AdjustAlongNormal(benchmark::State& state)
{
    NJob::NShape source("EdgeShape", nullptr);
    FillConcave(source, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        NJob::NShape s(source);
        // The second argument is in tenths: 20 gives 2.0 and -20 gives -2.0, so both signs run at
        // each point count.
        s.AdjustAlongNormal(state.range(1) / 10.0, false, true);
        benchmark::DoNotOptimize(s.GetNumPoints());
    }
}
BENCHMARK(BM_AdjustAlongNormal)->ArgsProduct({{300, 1200, 4800}, {20, -20}});

void BM_RollCurve(benchmark::State& state)
{
    NJob::NShape source("EdgeShape", nullptr);
    FillConcave(source, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        NJob::NShape s(source);
        s.CalculateRollCurve(2.0);
        benchmark::DoNotOptimize(s.GetNumPoints());
    }
}
BENCHMARK(BM_RollCurve)->Arg(300)->Arg(1200)->Arg(4800);

void BM_FixBadShapePoints(benchmark::State& state)
{
    NJob::NShape source("EdgeShape", nullptr);
    FillConcave(source, static_cast<int>(state.range(0)));
    source.AdjustAlongNormal(2.0, false, false); // offset without loop removal
    for (auto _ : state) {
        NJob::NShape s(source);
        s.FixBadShapePoints();
        benchmark::DoNotOptimize(s.GetNumPoints());
    }
}
BENCHMARK(BM_FixBadShapePoints)->Arg(300)->Arg(1200)->Arg(4800);
} // namespace
