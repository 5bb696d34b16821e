// A full job as the host sends it (two 400-point traces, drills, bevels):
// framed bytes taken from the stream, checked, run through the operator's
// rules and converted into a job tray.

#include "dcs/convert/NDcsInterpreter.h"
#include "dcs/protocol/NDcsPacket.h"
#include "dcs/tests/JobPacketFixtures.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "job/tray/NTray.h"
#include "nutils/file/NIoStream.h"

namespace {

// One packet per iteration into the same tray. With `cleared` the tray's data
// is cleared first, as a download does, so drills and edge-style segments do
// not pile up from one packet to the next.
void PacketToTray(benchmark::State& state, bool cleared)
{
    const std::string bytes = dcstest::FullJobPacket(400).toBinary(true);
    const auto folder = std::filesystem::temp_directory_path() /
                        ((cleared ? "dcs_packettoclearedjob_" : "dcs_packettojob_") + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    NDcsInterpreter interpreter((folder / "DCSInterpreter.xml").string());
    interpreter.GetSupressionList()->GetDcsSuppressValue("REM", true, false);
    interpreter.GetEquateList()->GetDcsEquateValue("LNAM", "LMFR", true, false);
    interpreter.GetOverrideList()->GetDcsOverrideValue("TINT", "GRAY", true, false);

    NJob::NTray tray;
    auto stream = std::make_shared<NUtils::NInputStream>();
    for (auto _ : state) {
        if (cleared)
            tray.ClearData(true);
        stream->Write(bytes);
        NDcsPacket packet;
        packet.RecvPacket(stream);
        if (!packet.IsValid()) {
            state.SkipWithError("packet refused");
            break;
        }
        packet.Parse(&tray, &interpreter);
        benchmark::DoNotOptimize(tray.Frame.RightEye.EdgeTrace.GetNumPoints());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    std::filesystem::remove_all(folder);
}

void BM_PacketToJob(benchmark::State& state)
{
    PacketToTray(state, false);
}

void BM_PacketToClearedJob(benchmark::State& state)
{
    PacketToTray(state, true);
}

} // namespace

// ARVEX_BENCH_ITERATIONS=n runs each n times, whatever they take: the
// uncleared tray grows with every packet, so builds are compared at one count
// (under callgrind, say).
void FixedIterations(benchmark::internal::Benchmark* bench)
{
    if (const char* fixed = std::getenv("ARVEX_BENCH_ITERATIONS"))
        if (const long n = std::strtol(fixed, nullptr, 10); n > 0)
            bench->Iterations(n);
}

BENCHMARK(BM_PacketToJob)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);
BENCHMARK(BM_PacketToClearedJob)->Unit(benchmark::kMillisecond)->Apply(FixedIterations);
