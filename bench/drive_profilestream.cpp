// Streaming an 800-point three-axis PVT profile to the simulated drives, on
// the real clock, with points as short as the profile filter lets through
// (8 ms, its lowest minimum time per point), its default minimum (10 ms) and
// 12 ms, with and without real-time priority for the profile's thread, and
// beside busy threads (one per core the process may use, spinning until the
// run ends, their CPU time left out of the figures).
//
// The senders send faster than the drives play (a gap of three quarters of
// the shortest point, at most 12 ms), schedule each point by its due time
// and make up a late wake-up: every run must complete, whatever the machine
// does meanwhile. A second thread hands the drives' messages to the drive
// system every 10 ms, as the machine's parts update thread does; its work is
// part of the CPU figures.
//
// Each case streams the profile three times (--benchmark_min_time is not
// used: the iterations are fixed) and reports, over its runs: "runs" and
// "completed" (runs that ended as done; any other end fails the case), the
// smallest buffer margin of all runs and its median ("margin_min",
// "margin_median": points sent but not yet played, as the senders reckon it;
// 100 are preloaded, a drive's buffer holds 220, below 1 a drive ran dry),
// the smallest fill of the simulated drives' buffers the poller saw, the
// median CPU time per point and the median CPU share of one core. "rt" says
// whether the profile's thread asked for real-time priority (it may still
// be refused: without the right to it the thread runs at normal priority).
// Goal: every run completes, with a margin of at least 1.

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
#include <cstdio>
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

constexpr size_t kPoints = 800;
constexpr int kRuns = 3;

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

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

std::unique_ptr<NMultiAxisPvtProfile> Ramp(int pointMs)
{
    auto profile = std::make_unique<NMultiAxisPvtProfile>();
    for (char axis : std::string("XZC")) {
        auto* points = new NPvtProfile(static_cast<uint8_t>(axis));
        for (size_t i = 0; i < kPoints; ++i)
            points->AddPVT(new NPvt(static_cast<double>(i) * 0.01, 0.0, pointMs, 0.0, 0.0));
        profile->AddAxisPvtProfile(points);
    }
    return profile;
}

void BM_StreamProfile(benchmark::State& state)
{
    // The profile's thread takes its priority when it starts, below.
    const bool realTimeBefore = NThread::IsRealTimeAllowed();
    NThread::SetRealTimeAllowed(realTimeBefore && state.range(1) != 0);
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

    const int pointMs = static_cast<int>(state.range(0));
    const int busyThreads = UsableCores();
    std::vector<double> margins, cpuPerPoint, shares;
    int completed = 0;
    int runs = 0;
    size_t smallestFillOfAll = std::numeric_limits<size_t>::max();
    for (auto _ : state) {
        auto profile = Ramp(pointMs);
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
        ++runs;
        const int margin = runner->GetSmallestBufferMargin();
        if (margin != NTechnosoftMotionProfileSender::kNoMargin)
            margins.push_back(static_cast<double>(margin));
        smallestFillOfAll = std::min(smallestFillOfAll, smallestFill.load());
        if (runner->GetEndStatus() == NTechnosoftMultiAxisMotionProfile::END_DONE)
            ++completed;
        else
            std::fprintf(stderr, "%d ms points, run %d: the profile did not run to its end: %s\n", pointMs, runs,
                         runner->GetLastError().ToString().c_str());
        cpuPerPoint.push_back(used / kPoints * 1e6);
        shares.push_back(used / seconds);
    }
    state.counters["point_ms"] = pointMs;
    state.counters["runs"] = runs;
    state.counters["completed"] = completed;
    state.counters["margin_min"] = margins.empty() ? -1.0 : *std::min_element(margins.begin(), margins.end());
    state.counters["margin_median"] = Median(margins);
    state.counters["smallest_drive_fill"] =
        smallestFillOfAll == std::numeric_limits<size_t>::max() ? -1.0 : static_cast<double>(smallestFillOfAll);
    state.counters["cpu_us_per_point_median"] = Median(cpuPerPoint);
    state.counters["cpu_share_of_a_core_median"] = Median(shares);
    state.counters["busy_threads"] = busyThreads;
    state.counters["rt"] = NThread::IsRealTimeAllowed() ? 1.0 : 0.0;
    const bool met = completed == runs && !margins.empty() && margins.size() == static_cast<size_t>(runs) &&
                     *std::min_element(margins.begin(), margins.end()) >= 1.0;
    state.SetLabel(std::string(met ? "goal met" : "GOAL MISSED") + ": " + std::to_string(completed) + " of " +
                   std::to_string(runs) + " runs completed");
    if (completed != runs)
        state.SkipWithError("a run did not complete");

    polling = false;
    poller.join();
    system.reset();
    NTmlSimulation::Instance().Reset();
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    NThread::SetRealTimeAllowed(realTimeBefore);
}

} // namespace

// Arguments: the points' time in ms, and whether the profile's thread may
// ask for real-time priority (ARVEX_NO_RT=1 turns it off for every case).
BENCHMARK(BM_StreamProfile)
    ->ArgNames({"point_ms", "rt"})
    ->ArgsProduct({{8, 10, 12}, {1, 0}})
    ->Iterations(kRuns)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
