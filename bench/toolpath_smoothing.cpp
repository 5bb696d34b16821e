// Radial smoothing and sizing of the final outline of one lens (the largest
// single step of the planner's preparation): a traced oval of 450 points
// with a few microns of noise, as the spline fit hands it over. The passes
// are shared among the threads OpenMP offers (OMP_NUM_THREADS sets them).

#include "toolpath/phase/cutting/NToolPathShape.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<double, double>> TracedOval(int n)
{
    std::vector<std::pair<double, double>> points;
    uint64_t state = 7;
    for (int i = 0; i < n; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double noise = static_cast<double>(state >> 11) / static_cast<double>(1ULL << 52) - 1.0;
        const double t = 2 * std::numbers::pi * i / n;
        const double x = 26 * std::cos(t);
        const double y = 17 * std::sin(t) + 1.5 * std::sin(2 * t);
        const double r = std::hypot(x, y);
        const double bump = 0.003 * noise;
        points.emplace_back(x * (r + bump) / r, y * (r + bump) / r);
    }
    return points;
}

void BM_SmoothFinalOutline(benchmark::State& state)
{
    const auto points = TracedOval(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        NJob::NToolPathShape shape("", nullptr);
        for (const auto& [x, y] : points)
            shape.AddPoint(x, y, 0.0);
        shape.SmoothAndResize();
        benchmark::DoNotOptimize(shape.GetNumPoints());
    }
}
BENCHMARK(BM_SmoothFinalOutline)->Arg(450)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
