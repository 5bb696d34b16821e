// One edge cross-section as the edge-profile page draws it every 50 ms: the
// bevel cross-section at an outline index, trimmed at the front and back
// surfaces through the local surface spheres.

#include "edgeprofile/NLensProfileBevel.h"
#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"
#include "tooling/NTool.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
struct Setup {
    Setup()
    {
        lens.FrontCurve.BaseCurve.SetValue(5.3);
        lens.FrontCurve.CrossCurve.SetValue(5.3);
        lens.BackCurve.BaseCurve.SetValue(-2.65);
        lens.BackCurve.CrossCurve.SetValue(-2.65);
        lens.Thickness.SetValue(4.0);
        for (int i = 0; i < 400; ++i) {
            const double t = 2.0 * M_PI * i / 400;
            lens.EdgeShape.AddPoint(30.0 * std::cos(t), 20.0 * std::sin(t), 0.0);
        }
        lens.BevelPosition.Type.GoToID(NJob::BEVEL_PERCENT);
        lens.BevelPosition.Modifier.SetValue(40.0);
        tool.SetZ(5);
        tool.SetRadius(10);
        tool.SetRimlessRadius(12);
        tool.SetAngle(NAngle(90, NAngle::DEGREES));
        tool.SetLength(20);
        tool.GetFrontRimlessParam().SetValue(3);
        profile.SetTool(&tool);
    }
    NJob::NLens lens{"RightLens", nullptr, nullptr};
    NBevelTool tool{"Bevel"};
    NEdgeProfile::NLensProfileBevel profile{nullptr, &lens};
};

void BM_EdgeCrossSection(benchmark::State& state)
{
    Setup setup;
    double index = 0.0;
    for (auto _ : state) {
        NEdgeProfile::NLensProfileSegment section = setup.profile.GetEdgeProfile(index);
        const NJob::NShapePoint point = setup.lens.EdgeShape.GetPoint(index, false);
        const NAngle angle(point.A.GetRadians(), NAngle::RADIANS);
        section.TrimAtFront(setup.profile.GetFrontSphere(point.R.GetValue(), angle));
        section.TrimAtBack(setup.profile.GetBackSphere(point.R.GetValue(), angle));
        benchmark::DoNotOptimize(section.GetSize());
        index = std::fmod(index + 7.5, 400.0);
    }
}
BENCHMARK(BM_EdgeCrossSection);
} // namespace
