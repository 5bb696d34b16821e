// Data tree over MQTT: time from Set on one tree until a second tree sees the
// value through the broker, and time for a fresh connection to republish
// 1,000 master values. Needs a broker: ARVEX_TEST_MQTT_PORT (see
// scripts/brokers.sh).

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "data/sync/mqtt/MqttClient.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int BrokerPort() {
    const char* text = std::getenv("ARVEX_TEST_MQTT_PORT");
    return text ? std::atoi(text) : 0;
}

std::string Address(int aPort) { return "tcp://127.0.0.1:" + std::to_string(aPort); }

std::string UniqueRoot(const char* aTag) {
    static int counter = 0;
    return "bench" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + aTag;
}

template <typename Pred>
bool WaitUntil(Pred aDone, std::chrono::seconds aTimeout) {
    auto deadline = std::chrono::steady_clock::now() + aTimeout;
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Argument: the link's period in milliseconds (100 in the edger, 50 in the daemon).
void BM_SetToPeer(benchmark::State& state) {
    const int port = BrokerPort();
    if (!port) {
        state.SkipWithError("ARVEX_TEST_MQTT_PORT is not set");
        return;
    }
    const auto period = static_cast<std::uint32_t>(state.range(0));
    const std::string rootName = UniqueRoot("latency");
    DataGroup rootA(rootName), rootB(rootName), partA("part"), partB("part");
    DataValueInteger sender("value", 0), receiver("value", -1);
    receiver.ListenToRemoteChanges(true);
    partA.AddValue(&sender);
    partB.AddValue(&receiver);
    rootA.AddGroup(&partA);
    rootB.AddGroup(&partB);
    MqttClient linkA(Address(port), rootName + "_a", &rootA, period);
    MqttClient linkB(Address(port), rootName + "_b", &rootB, period);
    linkB.Start();
    linkA.Start();
    if (!WaitUntil([&] { return linkA.IsConnected() && linkB.IsConnected(); }, std::chrono::seconds(15))) {
        state.SkipWithError("no connection");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * period));

    int next = 1;
    for (auto _ : state) {
        sender.Set(next);
        if (!WaitUntil([&] { return receiver.HasChangeRemotely() && receiver.Get() == next; }, std::chrono::seconds(10))) {
            state.SkipWithError("value did not arrive");
            break;
        }
        ++next;
    }
    linkA.Stop();
    linkB.Stop();
}
BENCHMARK(BM_SetToPeer)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Time from the start of a link until a subscriber in another process
// (mosquitto_sub) has received its 1,000 master values: the first walk of
// every new connection. (Two links in one process share the library's
// threads and slow each other down; the edger and the daemon are two
// processes.)
void BM_RepublishMastersOnConnect(benchmark::State& state) {
    const int port = BrokerPort();
    if (!port) {
        state.SkipWithError("ARVEX_TEST_MQTT_PORT is not set");
        return;
    }
    constexpr int kValues = 1000;
    const std::string rootName = UniqueRoot("republish");
    DataGroup root(rootName);
    std::vector<std::unique_ptr<DataGroup>> groups;
    std::vector<std::unique_ptr<DataValueInteger>> masters;
    for (int g = 0; g < 10; ++g) {
        auto group = std::make_unique<DataGroup>("g" + std::to_string(g));
        for (int v = 0; v < kValues / 10; ++v) {
            auto master = std::make_unique<DataValueInteger>("v" + std::to_string(v), g * 1000 + v);
#if defined(ARVEX_DATA_APP)
            master->SetMaster(true);
#endif
            group->AddValue(master.get());
            masters.push_back(std::move(master));
        }
        root.AddGroup(group.get());
        groups.push_back(std::move(group));
    }

    const std::string portText = std::to_string(port);
    const std::string filter = rootName + "/#";
    const std::string count = std::to_string(kValues);
    for (auto _ : state) {
        state.PauseTiming();
        // Subscribes with -R so that only live messages count.
        std::vector<const char*> argv{"mosquitto_sub", "-h", "127.0.0.1", "-p", portText.c_str(), "-q", "1", "-R",
                                      "-t", filter.c_str(), "-C", count.c_str(), "-W", "60", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int rc = posix_spawnp(&pid, "mosquitto_sub", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            state.SkipWithError("mosquitto_sub did not start");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        MqttClient link(Address(port), rootName, &root, 100);
        state.ResumeTiming();

        link.Start();
        int status = 0;
        ::waitpid(pid, &status, 0);

        state.PauseTiming();
        link.Stop();
        state.ResumeTiming();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the subscriber did not receive every master");
            break;
        }
    }
}
BENCHMARK(BM_RepublishMastersOnConnect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
