// Cost of one NLog::Log call from 8 threads, and the time of one pass of the
// log thread over a backlog of queued lines spread over the 19 categories
// (the pass must grow linearly with the backlog).

#include "nutils/thread/NLog.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {
// The log writes into a private temporary folder, removed at the end.
struct BenchFolder {
    BenchFolder()
    {
        char pattern[] = "/tmp/arvex_bench_log_XXXXXX";
        if (const char* dir = ::mkdtemp(pattern))
            path = dir;
        NLog::SetLogPath(path + "/logs/");
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};
BenchFolder gFolder;

void BM_LogCall(benchmark::State& state)
{
    NLogSource source("Bench " + std::to_string(state.thread_index()));
    if (state.thread_index() == 0)
        NLog::GetInstance();
    int i = 0;
    for (auto _ : state) {
        ++i;
        NLog::Log(&source, NLog::LOG_CYCLE, 5, "axis %d moved to %.3f mm", i, i * 0.001);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        NLog::GetInstance()->WriteAll();
}
BENCHMARK(BM_LogCall)->Threads(8)->Iterations(100000)->UseRealTime();

void BM_LogPass(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    NLog* log = NLog::GetInstance();
    // Keep the log thread asleep so that the pass below is the only one.
    NLog::mLogUpdateTime = 3600000;
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    log->WriteAll();
    NLogSource source("Bench");
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < lines; ++i)
            NLog::Log(&source, i % NLog::LOG_CATEGORY_COUNT, 5, "queued line %d", i);
        state.ResumeTiming();
        log->WriteAll();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["ns_per_line"] = benchmark::Counter(static_cast<double>(state.iterations() * lines),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    NLog::mLogUpdateTime = 1000;
}
BENCHMARK(BM_LogPass)->Arg(10000)->Arg(100000)->Arg(200000)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
