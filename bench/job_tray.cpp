// Copy, save and load of a whole job: two 400-point traces and their lens
// outlines, several drill features on each eye.

#include "job/tray/NTray.h"
#include "nutils/system/NCommandRunner.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
// Builds a complete job in memory and times copying, saving and loading it. Fill runs before the
// timing starts: it traces both eyes, derives the lens outlines from them and adds the holes.
// Saving and loading also need a Files object, which has to live as long as the loop because its
// destructor deletes the folder. The load benchmark writes its input once and then reads it into
// the same tray over and over.
void Trace(NJob::NShape& s, int n, double mirror)
{
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        const double r = 25.0 + 4.0 * std::cos(2.0 * a) + 1.5 * std::sin(3.0 * a);
        s.AddPoint(mirror * r * std::cos(a), r * std::sin(a), 0.0);
    }
}

NJob::NDrillFeature Hole(double x, double y)
{
    NJob::NDrillFeature f("Source", nullptr);
    f.CoordSystem.GoToID(NJob::DRILL_SYSTEM_CENTER);
    f.StartX.SetValue(x);
    f.StartY.SetValue(y);
    // The end equals the start, so the feature is a round hole and not a slot.
    f.EndX.SetValue(x);
    f.EndY.SetValue(y);
    f.Diameter.SetValue(1.4);
    return f;
}

void Fill(NJob::NTray& tray)
{
    tray.Number = "BENCH-1";
    tray.DO = "B";
    tray.Frame.DBL = 18;
    Trace(tray.Frame.RightEye.EdgeTrace, 400, 1.0);
    // A mirror of -1.0 negates X only: the first point moves from (29, 0) to (-29, 0) and the
    // points run clockwise.
    Trace(tray.Frame.LeftEye.EdgeTrace, 400, -1.0);
    // The traces must be filled first, since the lens outlines are taken from them.
    tray.RightLens.EdgeShape.UpdateFromFrame();
    tray.LeftLens.EdgeShape.UpdateFromFrame();
    for (int i = 0; i < 4; ++i) {
        // The right holes run from (17, 2) to (20, -1); the left ones have the same Y and negated
        // X.
        tray.Frame.RightEye.Drill.AddFeature(Hole(17.0 + i, 2.0 - i));
        tray.Frame.LeftEye.Drill.AddFeature(Hole(-17.0 - i, 2.0 - i));
    }
}

// Setup files flush the file systems after a write; the bench does not.
struct Files {
    NUtils::NScopedCommandRunner commands{std::make_shared<NUtils::NFakeCommandRunner>()};
    // The process id keeps two runs at the same time out of each other's folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("arvex_bench_tray_" + std::to_string(::getpid()));
    Files() { std::filesystem::create_directories(dir); }
    ~Files() { std::filesystem::remove_all(dir); }
    std::string Path() const { return (dir / "BENCH-1.xml").string(); }
};

void BM_TrayCopy(benchmark::State& state)
{
    NJob::NTray tray;
    Fill(tray);
    for (auto _ : state) {
        NJob::NTray copy(tray);
        benchmark::DoNotOptimize(copy.RightLens.EdgeShape.GetNumPoints());
    }
}
BENCHMARK(BM_TrayCopy)->Unit(benchmark::kMillisecond);

void BM_TraySave(benchmark::State& state)
{
    Files files;
    NJob::NTray tray;
    Fill(tray);
    for (auto _ : state)
        benchmark::DoNotOptimize(tray.SaveToXml(files.Path()));
}
BENCHMARK(BM_TraySave)->Unit(benchmark::kMillisecond);

void BM_TrayLoad(benchmark::State& state)
{
    Files files;
    NJob::NTray tray;
    Fill(tray);
    tray.SaveToXml(files.Path());
    NJob::NTray loaded;
    for (auto _ : state) {
        // Clearing the previous job is part of the measured time.
        loaded.ClearData(true);
        loaded.ReadFromXml(files.Path());
        benchmark::DoNotOptimize(loaded.Frame.LeftEye.EdgeTrace.GetNumPoints());
    }
}
BENCHMARK(BM_TrayLoad)->Unit(benchmark::kMillisecond);
} // namespace
