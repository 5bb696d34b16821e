// Boxing values, convex hull and minimum-area box of a lens outline of 300,
// 1,200 and 4,800 points.

#include "job/outline/NShape.h"
#include "job/outline/RotatingCalipers.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
// Samples one turn of a polar curve into an outline and times three queries on it. BM_Boxing
// changes a coordinate before its queries in each iteration, while BM_Hull asks the same unchanged
// outline again and again. BM_MinAreaRect extracts the XY points once, ahead of the loop, so that
// only the box search is timed.
void FillLens(NJob::NShape& s, int n)
{
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        const double r = 25.0 + 4.0 * std::cos(2.0 * a) + 1.5 * std::sin(3.0 * a);
        s.AddPoint(r * std::cos(a), r * std::sin(a), 0.0);
    }
}

void BM_Boxing(benchmark::State& state)
{
    NJob::NShape s("EdgeShape", nullptr);
    FillLens(s, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Z alternates between 0.001 and 0.0, so each iteration stores a value that differs from
        // the last one while X and Y keep the same outline.
        s[0].Z.SetValue(s[0].Z.GetValue() > 0.0 ? 0.0 : 0.001); // marks the values stale
        benchmark::DoNotOptimize(s.GetA());
        benchmark::DoNotOptimize(s.GetED());
    }
}
BENCHMARK(BM_Boxing)->Arg(300)->Arg(1200)->Arg(4800);

void BM_Hull(benchmark::State& state)
{
    NJob::NShape s("EdgeShape", nullptr);
    FillLens(s, static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.GetHullShape());
}
BENCHMARK(BM_Hull)->Arg(300)->Arg(1200)->Arg(4800);

void BM_MinAreaRect(benchmark::State& state)
{
    NJob::NShape s("EdgeShape", nullptr);
    FillLens(s, static_cast<int>(state.range(0)));
    std::vector<NJob::Point> pts;
    for (const auto& p : s.GetShapeAsVecXY())
        pts.emplace_back(p.first, p.second);
    for (auto _ : state)
        benchmark::DoNotOptimize(NJob::RotatingCalipers::minAreaRect(pts));
}
BENCHMARK(BM_MinAreaRect)->Arg(300)->Arg(1200)->Arg(4800);
} // namespace
