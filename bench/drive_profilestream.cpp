// Streaming a 3,000-point three-axis PVT profile to the simulated drives, on
// the real clock: the process CPU time per point and the CPU share of one
// core while streaming.
//
// The senders pace themselves at one point per 12 ms per axis, so the run
// lasts as long as the profile (points of 12 ms: about 36 s plus the
// preload). What the figure shows is the buffer-filling loop's cost between
// those gaps: a loop that spins would hold a whole core for the run. A
// second thread hands the drives' messages to the drive system every 10 ms,
// as the machine's parts update thread does; its work is part of the figure.

#include "drive/board/NTechnosoftGroup.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "drive/lib/NTmlSimulation.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr size_t kPoints = 3000;
constexpr int kPointMs = 12;

double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::unique_ptr<NMultiAxisPvtProfile> Ramp()
{
    auto profile = std::make_unique<NMultiAxisPvtProfile>();
    for (char axis : std::string("XZC")) {
        auto* points = new NPvtProfile(static_cast<uint8_t>(axis));
        for (size_t i = 0; i < kPoints; ++i)
            points->AddPVT(new NPvt(static_cast<double>(i) * 0.01, 0.0, kPointMs, 0.0, 0.0));
        profile->AddAxisPvtProfile(points);
    }
    return profile;
}

void BM_StreamProfile(benchmark::State& state)
{
    NTmlSimulation::Instance().Reset();
    const auto folder = std::filesystem::temp_directory_path() / ("arvex_bench_stream_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::filesystem::create_directories("temp");

    auto system = std::make_unique<NTechnosoftMotionSystem>(
        NTechnosoftCommunicationChannel("/dev/ttyACM2", 0, 0, 4, 115200));
    auto* group = new NTechnosoftGroup(1, "ALL");
    const std::pair<uint8_t, const char*> boards[] = {{3, "Y"}, {4, "X"}, {2, "C"}};
    for (const auto& [id, name] : boards) {
        const std::string setup = (folder / (std::string(name) + "_Axis.t.zip")).string();
        std::ofstream(setup) << "simulated setup";
        NTechnosoftBoardSettings settings(id, name, setup);
        settings.GetAxisSettings().SetLoadRatio(-80.0 / 25.4);
        settings.GetAxisSettings().SetEncoderLines(200);
        settings.GetAxisSettings().SetSamplePeriod(0.001);
        group->AddBoard(system->AddBoard(settings));
    }
    system->AddGroup(group);
    NTechnosoftMultiAxisMotionProfile* runner = system->GetMultiAxisMotionProfile();
    runner->StartProcess(false);
    while (!runner->IsReady())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::atomic<bool> polling{true};
    std::thread poller([&] {
        while (polling) {
            system->ProcessEventMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    double cpuPerPoint = 0.0;
    double share = 0.0;
    for (auto _ : state) {
        auto profile = Ramp();
        const double cpu = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        runner->Init(profile.get(), group, nullptr, runner->GetNextProfileId(),
                     NTechnosoftMultiAxisMotionProfile::PROFILE_MODE_PVT, "YXC");
        while (!runner->IsInitDone() && !runner->IsReady())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        runner->Start();
        while (!runner->IsReady())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double used = ProcessCpuSeconds() - cpu;
        if (runner->GetEndStatus() != NTechnosoftMultiAxisMotionProfile::END_DONE)
            state.SkipWithError("the profile did not run to its end");
        cpuPerPoint = used / kPoints * 1e6;
        share = used / seconds;
    }
    state.counters["cpu_us_per_point"] = cpuPerPoint;
    state.counters["cpu_share_of_a_core"] = share;

    polling = false;
    poller.join();
    system.reset();
    NTmlSimulation::Instance().Reset();
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

BENCHMARK(BM_StreamProfile)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
