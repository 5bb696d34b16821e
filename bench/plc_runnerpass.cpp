// One runner pass (all five levels over every machine of the three boards)
// on the simulated I2C bus, and the pass-start jitter against the 10 ms
// period of the runner's loop.
#include "plc/src/stateMachine/Timer.h"
#include "plc/src/system/kv4/System_Kv4.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

std::unique_ptr<System_Kv4> MakeSystem() {
    System_Kv4::Options options;
    options.simulate = true;
    auto system = std::make_unique<System_Kv4>(options);
    for (int i = 0; i < 3; ++i) system->GetIoSystem().GetRunner().ExecuteStates();  // initialise
    return system;
}

void BM_RunnerPass(benchmark::State& state) {
    auto system = MakeSystem();
    auto& runner = system->GetIoSystem().GetRunner();
    for (auto _ : state) {
        runner.ExecuteStates();
        system->GetSimulator()->ClearLog();
    }
}
BENCHMARK(BM_RunnerPass);

// The loop of StateMachineRunner::Run: pass, then poll the timer with 1 ms
// sleeps, then restart the timer. Reports how far pass starts stray from the
// 10 ms period.
void BM_RunnerPeriodJitter(benchmark::State& state) {
    auto system = MakeSystem();
    auto& runner = system->GetIoSystem().GetRunner();
    using Clock = std::chrono::steady_clock;
    Timer timer;
    double sumMs = 0, maxDevMs = 0, sumSq = 0;
    long n = 0;
    auto last = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        // The first wait ends at once (a new timer is timed out), so the
        // periods are counted from the second pass on.
        if (n >= 2) {
            const double period = std::chrono::duration<double, std::milli>(start - last).count();
            sumMs += period;
            sumSq += (period - 10.0) * (period - 10.0);
            maxDevMs = std::max(maxDevMs, std::fabs(period - 10.0));
        }
        last = start;
        ++n;
        runner.ExecuteStates();
        system->GetSimulator()->ClearLog();
        while (!timer.IsTimedOut()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        timer.ResetTimer(10);
    }
    if (n > 2) {
        state.counters["period_mean_ms"] = sumMs / (n - 2);
        state.counters["jitter_rms_ms"] = std::sqrt(sumSq / (n - 2));
        state.counters["jitter_max_ms"] = maxDevMs;
    }
}
BENCHMARK(BM_RunnerPeriodJitter)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
