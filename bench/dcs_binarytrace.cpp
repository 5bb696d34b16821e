// Encoding and decoding of a 1,000-point radius trace in each binary format.

#include "dcs/protocol/NDcsBinaryTrace.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Both benchmarks build the same deterministic curve before their timed loops, so its cost stays
// out of the results. The registered argument goes to the encoder unchanged as the format number,
// and when decoding it also selects the matching extraction method. Decoding reuses one encoding
// made ahead of the loop.
std::vector<short> LensRadii(int n)
{
    std::vector<short> values;
    for (int i = 0; i < n; ++i) {
        // One full turn split into n steps: i = 0 gives 2500 + 400 + 0 = 2900. The sum stays
        // between 1950 and 3050, well inside a short.
        const double a = i * 6.283185307179586 / n;
        values.push_back(static_cast<short>(2500.0 + 400.0 * std::cos(2.0 * a) + 150.0 * std::sin(3.0 * a)));
    }
    return values;
}

void BM_Encode(benchmark::State& state)
{
    const std::vector<short> values = LensRadii(1000);
    const int format = static_cast<int>(state.range(0));
    for (auto _ : state) {
        NDcsBinaryTrace codec;
        benchmark::DoNotOptimize(codec.ConvertToBinaryData(values, format));
    }
}
BENCHMARK(BM_Encode)->Arg(2)->Arg(3)->Arg(4);

void BM_Decode(benchmark::State& state)
{
    const std::vector<short> values = LensRadii(1000);
    const int format = static_cast<int>(state.range(0));
    NDcsBinaryTrace encoder;
    const std::vector<unsigned char> escaped = encoder.ConvertToBinaryData(values, format);
    const std::string data(escaped.begin(), escaped.end());
    for (auto _ : state) {
        // Unescaping runs inside the loop, so its cost counts as part of each decode.
        const std::vector<unsigned char> bytes = NDcsRecordRA::RemoveEscapeCharacters(data);
        NDcsBinaryTrace codec;
        std::vector<double> out;
        if (format == 3) {
            codec.ExtractBinaryDifferential(&out, bytes.data(), bytes.size(), 1000);
        } else {
            // These two extractors get a vector already sized to the point count, while the
            // differential one above starts from an empty vector.
            out.assign(1000, 0.0);
            if (format == 2) {
                codec.ExtractAbsoluteBinaryData(&out, bytes.data(), bytes.size(), 1000);
            } else {
                codec.ExtractPackedBinaryData(&out, bytes.data(), bytes.size(), 1000);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Decode)->Arg(2)->Arg(3)->Arg(4);

} // namespace
