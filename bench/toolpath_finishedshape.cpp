// What the finishing wheel leaves of the final outline, on the outlines that
// cost the check most: a notch narrower than the wheel, fine ripples the
// wheel bridges all round, and long rippled outlines on both sides of 4000
// points. The planner runs the check on its thread while it prepares, so
// every case should take milliseconds. A 10 mm wheel on lenses of about
// 50 mm; "departure_mm" is what the check found.
//
// Medians of five: `bench_toolpath_finishedshape --benchmark_repetitions=5
// --benchmark_report_aggregates_only=true`.

#include "toolpath/planner/NFinishedShapeCheck.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using XY = NFinishedShapeCheck::XY;

constexpr double kPi = std::numbers::pi;
constexpr double kWheel = 10.0;

std::vector<XY> Polar(int count, const std::function<double(double)>& radius)
{
    std::vector<XY> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * kPi * i / count;
        points.emplace_back(radius(a) * std::cos(a), radius(a) * std::sin(a));
    }
    return points;
}

double FromZero(double a) { return a > kPi ? a - 2.0 * kPi : a; }

std::vector<XY> Round(int count) { return Polar(count, [](double) { return 25.0; }); }

std::vector<XY> Notched(int count)
{
    return Polar(count, [](double a) { return std::fabs(FromZero(a)) < 3.5 * kPi / 180.0 ? 13.0 : 24.0; });
}

std::vector<XY> Ripple(int count, double amplitude, int waves)
{
    return Polar(count, [=](double a) { return 25.0 + amplitude * std::cos(waves * a); });
}

void Measure(benchmark::State& state, const std::vector<XY>& outline)
{
    double departure = 0.0;
    for (auto _ : state) {
        departure = NFinishedShapeCheck::LargestDeparture(outline, kWheel).distance;
        benchmark::DoNotOptimize(departure);
    }
    state.counters["points"] = static_cast<double>(outline.size());
    state.counters["departure_mm"] = departure;
}

void BM_Round1200(benchmark::State& state) { Measure(state, Round(1200)); }
void BM_Notch1200(benchmark::State& state) { Measure(state, Notched(1200)); }
void BM_Ripple60Waves(benchmark::State& state) { Measure(state, Ripple(1200, 0.02, 60)); }
void BM_Ripple300Waves(benchmark::State& state) { Measure(state, Ripple(1200, 0.05, 300)); }
void BM_Ripple2000Waves(benchmark::State& state)
{
    Measure(state, Ripple(static_cast<int>(state.range(0)), 0.2, 2000));
}
// The longest outlines that reach the check unrespaced: neighbouring radii
// differ by at most 0.01 mm. A steep ripple of five points to a wave,
// 0.016 mm from crest to trough, and a notch.
void BM_SteepRippleLong(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int waves = count / 5;
    const double amplitude = 0.0099 / (waves * 2.0 * kPi / count);
    Measure(state, Ripple(count, amplitude, waves));
}
void BM_NotchLong(benchmark::State& state) { Measure(state, Notched(static_cast<int>(state.range(0)))); }

} // namespace

BENCHMARK(BM_Round1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Notch1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ripple60Waves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ripple300Waves)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ripple2000Waves)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(3999)->Arg(4000)->Arg(4001);
BENCHMARK(BM_SteepRippleLong)->Unit(benchmark::kMillisecond)->Arg(20000)->Arg(100000);
BENCHMARK(BM_NotchLong)->Unit(benchmark::kMillisecond)->Arg(20000)->Arg(100000);
