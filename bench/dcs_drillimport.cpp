// Binary drill-database import of 10,000 version-2 records into a drill
// database in a temporary folder, with 1, 2 and 8 conversion workers.

#include "dcs/lensdb/NDcsBinaryPz3DrillDB.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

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
    const std::string file = MakeFile(10000);
    std::string pattern = (std::filesystem::temp_directory_path() / "drillbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(pattern + "/drill");
        NDcsDrillDatabase drill(pattern + "/drill", 20000);
        state.ResumeTiming();
        NDcsBinaryPz3DrillDB import;
        import.SetThreadCount(static_cast<int>(state.range(0)));
        import.SetDatabasePointer(&drill);
        import.SetOverwrite(true);
        import.ExtractV2DBRecords(&file);
        import.WaitFor();
    }
    std::filesystem::remove_all(pattern);
}

} // namespace

BENCHMARK(BM_DrillImport)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2);
