// Standard spiral: one finishing pass of a 400-point outline, from the
// tool-centre paths of the blank and the edge to the time-spaced path with
// contact points and the final cut shape.

#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLens.h"
#include "job/tray/NEye.h"
#include "nutils/thread/NTaskProcessor.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NMaterialSettings.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace {

// Oval() and Job's lens outline both sample this many points at the same angles, so index i means
// the same spot on each.
constexpr int kOutlinePoints = 400;

// A path step that publishes fixed points.
class Given : public NPoint5DTaskProcessor {
public:
    // Fills the lists at construction, so the step needs no run of its own before a follower reads
    // it.
    explicit Given(const std::vector<NPoint5D>& points) : NPoint5DTaskProcessor(nullptr) { Set(points); }
    void Set(const std::vector<NPoint5D>& points)
    {
        // Both lists get the same points, so the path reads alike with or without the
        // transformation.
        mListOfPoints->GetPoints() = points;
        mListOfPoints->GetTransformedPoints() = points;
    }
};

// An oval lens outline (half axes 26 and 18 mm) and its tool-centre path
// for a tool of the given radius, counter-clockwise from angle 0.
std::vector<NPoint5D> Oval(double grow, double blade)
{
    std::vector<NPoint5D> points;
    for (int i = 0; i < kOutlinePoints; ++i) {
        const double t = 2 * std::numbers::pi * i / kOutlinePoints;
        const double x = (26 + grow) * std::cos(t);
        const double y = (18 + grow) * std::sin(t);
        // The outward normal of the ellipse, from swapping the half axes. With grow 0 and blade
        // 50, t = 0 gives (18, 0), which scales to (1, 0) and puts the tool centre at x = 26 + 50
        // = 76.
        const double nx = (18 + grow) * std::cos(t);
        const double ny = (26 + grow) * std::sin(t);
        const double n = std::hypot(nx, ny);
        NPoint5D p(x + blade * nx / n, y + blade * ny / n);
        // The point itself is the tool centre; the edge point it cuts is kept beside it as the
        // base.
        p.SetBaseXY(x, y);
        p.SetShapeIndex(i);
        points.push_back(p);
    }
    return points;
}

// Members are built in declaration order and destroyed in reverse: the profile goes before the
// options, eye and lens it was given, and the tool before its location and library.
struct Job {
    Job()
    {
        lens.FrontCurve.BaseCurve.SetValue(5.3);
        lens.FrontCurve.CrossCurve.SetValue(5.3);
        lens.BackCurve.BaseCurve.SetValue(-2.65);
        lens.BackCurve.CrossCurve.SetValue(-2.65);
        lens.Thickness.SetValue(4.0);
        lens.Diameter.SetValue(70.0);
        for (int i = 0; i < kOutlinePoints; ++i) {
            const double t = 2 * std::numbers::pi * i / kOutlinePoints;
            lens.EdgeShape.AddPoint(26 * std::cos(t), 18 * std::sin(t), 0);
        }
        lens.Material.ClearItems();
        lens.Material.AddItem(std::make_unique<NUtils::NListItem>("CR-39", "", 1, true));
        lens.Material.GoToID(1);
        eye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS);
        profile = std::make_unique<NEdgeProfile::NLensProfile>(NEdgeProfile::VIEW_AS_IS, NEdgeProfile::BASE_NONE,
                                                               &eye, &lens);
        profile->SetOptions(&options);
        // The same name as the lens's material item above; the material is added by hand, with no
        // Load() here.
        library.AddNewMaterial("CR-39");
        tool.SetMaterialLibrary(&library);
        // The radius is repeated in SetBladeRadius() and in both Oval() calls of the benchmark;
        // change them together.
        tool.SetRadius(50);
        tool.SetLength(10);
        tool.SetLocation(&location);
        settings.mGeneral.toolRpm.SetValue(12);
        settings.mGeneral.takeOff.SetValue(0.5);
        settings.mSpiral.feed.SetValue(0.25);
        settings.mSpiral.speed.SetValue(6);
    }

    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("bench_spiral_" + std::to_string(::getpid()));
    // A member only so that the folder exists before the library below gets its paths. It is false
    // when the folder was already there.
    bool made = std::filesystem::create_directories(folder);
    NJob::NLens lens{"RightLens", nullptr, nullptr};
    NJob::NEye eye{"RightEye", nullptr};
    NEdgeProfile::NLensProfileOptions options;
    std::unique_ptr<NEdgeProfile::NLensProfile> profile;
    NMaterialLibrary library{folder / "materials.xml", folder / "materials-default.xml"};
    NToolStoreLocation location{"Spindle3", false, 0};
    NCylinderTool tool{"Cylinder"};
    NCycleParams cycle;
    NSpiralToolMaterialSettings settings{true, false};
};

void BM_FinishingSpiral400(benchmark::State& state)
{
    Job job;
    NSpiralParameters params(NSpiralParameters::FINISHING, &job.lens, &job.eye, job.profile.get(), &job.tool,
                             &job.cycle, &job.settings, true);
    params.SetBladeRadius(50);
    // The blank is 0.5 mm larger on both half axes, the same figure as takeOff: at angle 0 the
    // tool centre moves from x = 76.5 to 76.
    const auto start = Oval(0.5, 50);
    const auto final = Oval(0.0, 50);
    size_t points = 0;
    for (auto _ : state) {
        // New steps and a new spiral for each iteration, so building them is part of the measured
        // time, while the job and parameters are set up once outside it.
        Given startStep(start);
        Given finalStep(final);
        NSpiralToolPath spiral(&startStep, &finalStep, &params);
        spiral.SetExportData(false);
        NMultiThreadSystem system;
        // Only the spiral is added, as the two given steps already hold their points.
        system.AddTaskProcessor(&spiral);
        system.RunSequentially();
        // Overwritten each time, so the counter shows the last pass's points and not a sum.
        points = spiral.GetListOfPoints()->GetNbrOfTransformedPoint();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
    // Job creates this folder but has no destructor to remove it.
    std::filesystem::remove_all(job.folder);
}
BENCHMARK(BM_FinishingSpiral400)->Unit(benchmark::kMillisecond);

} // namespace
