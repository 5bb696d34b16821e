// A packet holding one text-form frame trace (TRCFMT 1) of 300, 1,000 and
// 4,800 points, framed with its CRC, taken from the input stream, checked and
// converted into a job tray: the trace, its mirror for the other eye and the
// lens outlines copied from both.
//
// Each size is run five times; the report gives the median of the runs
// ("_median", with "_mean" and the spread beside it) and the goal for the
// 1,000-point trace: at most 0.75 ms a packet.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/tests/JobPacketFixtures.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "job/tray/NTray.h"
#include "nutils/file/NIoStream.h"

namespace {

void BM_TracePacketToTray(benchmark::State& state)
{
    const unsigned points = static_cast<unsigned>(state.range(0));
    NDcsPacket source("JOB=T-1\r\n");
    const std::vector<int> radii = dcstest::OvalRadii(points, 25.0, 17.5);
    source.addShape("R", points, radii.data(), nullptr);
    const std::string bytes = source.toBinary(true);

    NJob::NTray tray;
    auto stream = std::make_shared<NUtils::NInputStream>();
    for (auto _ : state) {
        stream->Write(bytes);
        NDcsPacket packet;
        packet.RecvPacket(stream);
        if (!packet.IsValid()) {
            state.SkipWithError("packet refused");
            break;
        }
        packet.Parse(&tray, nullptr);
        benchmark::DoNotOptimize(tray.LeftLens.EdgeShape.GetNumPoints());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    if (points == 1000)
        state.SetLabel("goal: at most 0.75 ms");
}

} // namespace

BENCHMARK(BM_TracePacketToTray)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(4800)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
