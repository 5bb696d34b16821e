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
//
// The run must complete whatever the machine does meanwhile: the senders
// schedule each point by its due time and make up a late wake-up. The second
// case runs the same stream beside busy threads (one per core the process
// may use, spinning until the run ends), whose CPU time is left out of the
// figures. Each run prints the smallest buffer margin the senders saw
// (points sent but not yet played; 100 are preloaded, the buffer holds 220)
// and the smallest fill of the simulated drives' buffers the poller saw
// every 10 ms. Run it with and without ARVEX_NO_RT=1: the counter rt says
// whether the profile's thread could have real-time priority.

#include "drive/board/NTechnosoftGroup.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "sim/drives/NTmlSimulation.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <benchmark/benchmark.h>

#include "nutils/thread/NThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

double ThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Threads that spin until stopped (at the latest when they go out of scope),
// adding up their own CPU time.
class BusyLoad {
public:
    explicit BusyLoad(int threads)
    {
        for (int i = 0; i < threads; ++i)
            mThreads.emplace_back([this] {
                volatile uint64_t spins = 0;
                while (!mStop.load(std::memory_order_relaxed))
                    spins = spins + 1;
                const double cpu = ThreadCpuSeconds();
                double seen = mCpu.load();
                while (!mCpu.compare_exchange_weak(seen, seen + cpu)) {
                }
            });
    }
    ~BusyLoad() { Stop(); }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;
    // Stops the threads; returns the CPU seconds they used.
    double Stop()
    {
        mStop = true;
        for (auto& thread : mThreads)
            if (thread.joinable())
                thread.join();
        return mCpu.load();
    }

private:
    std::atomic<bool> mStop{false};
    std::atomic<double> mCpu{0.0};
    std::vector<std::thread> mThreads;
};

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
    std::atomic<bool> watching{false};
    std::atomic<size_t> smallestFill{std::numeric_limits<size_t>::max()};
    std::thread poller([&] {
        while (polling) {
            system->ProcessEventMessages();
            // The drives' fill while points remain to send (after the last
            // one the buffers drain to empty, as they should).
            if (watching && runner->IsSendingPoints()) {
                for (const auto& [id, name] : boards) {
                    if (!NTmlSimulation::Instance().IsPvtRunning(id))
                        continue;
                    const size_t fill = NTmlSimulation::Instance().GetPvtBufferCount(id);
                    if (fill < smallestFill)
                        smallestFill = fill;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    const int busyThreads = state.range(0) > 0 ? UsableCores() : 0;
    double cpuPerPoint = 0.0;
    double share = 0.0;
    for (auto _ : state) {
        auto profile = Ramp();
        smallestFill = std::numeric_limits<size_t>::max();
        watching = true;
        BusyLoad load(busyThreads);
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
        const double busy = load.Stop();
        watching = false;
        const double used = ProcessCpuSeconds() - cpu - busy;
        const int margin = runner->GetSmallestBufferMargin();
        state.counters["smallest_margin_points"] =
            margin == NTechnosoftMotionProfileSender::kNoMargin ? -1.0 : static_cast<double>(margin);
        state.counters["smallest_drive_fill"] =
            smallestFill == std::numeric_limits<size_t>::max() ? -1.0 : static_cast<double>(smallestFill.load());
        if (runner->GetEndStatus() != NTechnosoftMultiAxisMotionProfile::END_DONE) {
            const std::string why = "the profile did not run to its end: " + runner->GetLastError().ToString();
            state.SkipWithError(why.c_str());
        }
        cpuPerPoint = used / kPoints * 1e6;
        share = used / seconds;
    }
    state.counters["cpu_us_per_point"] = cpuPerPoint;
    state.counters["cpu_share_of_a_core"] = share;
    state.counters["busy_threads"] = busyThreads;
    state.counters["rt"] = NThread::IsRealTimeAllowed() ? 1.0 : 0.0;

    polling = false;
    poller.join();
    system.reset();
    NTmlSimulation::Instance().Reset();
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

BENCHMARK(BM_StreamProfile)->ArgName("busy")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
