// Binary drill-database import of version-2 records into a drill database in
// a temporary folder: 10,000 records with 1, 2 and 8 conversion workers, and
// 40,000 records with 8 workers once (run that one alone under
// /usr/bin/time -v to see the import's peak memory). The cases with save:0
// give the records to no database: the conversion alone.

#include "dcs/lensdb/NDcsBinaryPz3DrillDB.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string MakeFile(int count)
{
    std::vector<DBRecStruct> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        DBRecStruct& r = records[static_cast<std::size_t>(i)];
        std::memset(&r, 0, sizeof(r));
        const std::string mfr = "Mfr" + std::to_string(i % 40);
        const std::string model = "Model" + std::to_string(i) + "@" + std::to_string(40 + i % 20);
        std::memcpy(r.mManufacturer, mfr.data(), mfr.size());
        std::memcpy(r.mModel, model.data(), model.size());
        for (auto* p : {&r.mRightNasal, &r.mRightTemporal, &r.mLeftNasal, &r.mLeftTemporal}) {
            for (int k = 0; k < 3; ++k) {
                auto& e = p->mEntries[k];
                e.mKind = static_cast<std::uint8_t>(1 + k % 2);
                e.mX = 10.0f + static_cast<float>(k);
                e.mY = 5.0f;
                e.mDiameter = 2.0f;
                e.mWidth = 2.0f;
                e.mHeight = 6.0f;
            }
        }
    }
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(DBRecStruct));
}

void BM_DrillImport(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string file = MakeFile(count);
    std::string pattern = (std::filesystem::temp_directory_path() / "drillbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(pattern + "/drill");
        NDcsDrillDatabase drill(pattern + "/drill", 2 * count);
        state.ResumeTiming();
        const double before = ProcessCpuSeconds();
        NDcsBinaryPz3DrillDB import;
        import.SetThreadCount(static_cast<int>(state.range(1)));
        if (state.range(2) != 0)
            import.SetDatabasePointer(&drill);
        import.SetOverwrite(true);
        import.ExtractV2DBRecords(&file);
        import.WaitFor();
        cpu += ProcessCpuSeconds() - before;
    }
    // Every thread's CPU time per import: on a loaded machine the wall time
    // also holds the waits for a core.
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    std::filesystem::remove_all(pattern);
}

} // namespace

BENCHMARK(BM_DrillImport)
    ->ArgNames({"records", "workers", "save"})
    ->Args({10000, 1, 1})
    ->Args({10000, 2, 1})
    ->Args({10000, 8, 1})
    ->Args({10000, 1, 0})
    ->Args({10000, 8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_DrillImport)
    ->ArgNames({"records", "workers", "save"})
    ->Args({40000, 8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
