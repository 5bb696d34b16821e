// Round trip of a door request through the broker: a peer writes
// "_requestedState" of kv4/logic/operatorDoor and waits for the matching
// "_currentState", with the daemon on the simulated boards and machine
// model. Each repetition starts a new daemon, and the peer makes its first
// request as soon as it sees the door "OFF", while the daemon's first walk is
// still going. Needs ARVEX_TEST_MQTT_PORT (a broker on loopback). A run that
// cannot measure (no broker, no daemon, a request without answer) fails with
// exit status 1.
#include "data/sync/mqtt/MqttClient.h"
#include "plc/src/system/kv4/System_Kv4.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

bool gFailed = false;

void Fail(benchmark::State& state, const std::string& why) {
    std::fprintf(stderr, "bench_plc_doorroundtrip: cannot measure: %s\n", why.c_str());
    gFailed = true;
    state.SkipWithError(why.c_str());
}

bool WaitFor(DataValueString& aValue, const std::string& aText, int aTimeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (aValue.Get() == aText) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void BM_DoorRequestRoundTrip(benchmark::State& state) {
    const char* port = std::getenv("ARVEX_TEST_MQTT_PORT");
    if (!port) {
        Fail(state, "ARVEX_TEST_MQTT_PORT not set");
        return;
    }
    const std::string url = std::string("tcp://127.0.0.1:") + port;
    System_Kv4::Options options;
    options.simulate = true;
    options.broker = url;
    options.clientId = "bench-plc";
    System_Kv4 system(options);
    std::thread run([&] { system.Run(); });

    // The peer: the door's two state values under their topics.
    DataGroup root("kv4"), logic("logic"), door("operatorDoor");
    DataValueString requested("_requestedState", "");
    DataValueString current("_currentState", "");
    requested.SetNotMaster();
    current.SetNotMaster();
    current.ListenToRemoteChanges(true);
    root.AddGroup(&logic);
    logic.AddGroup(&door);
    door.AddValue(requested);
    door.AddValue(current);
    MqttClient peer(url, "bench-peer", &root, 5);
    peer.Start();
    const bool reached = WaitFor(current, "OFF", 10000);
    if (!reached) Fail(state, "daemon not reached");

    bool open = false;
    for (auto _ : state) {
        if (!reached) break;
        open = !open;
        const std::string target = open ? "OPEN" : "CLOSE";
        requested.Set(target);
        if (!WaitFor(current, target, 10000)) {
            Fail(state, "no answer to " + target);
            break;
        }
    }
    peer.Stop();
    system.GetIoSystem().GetRunner().Stop();
    run.join();
}
BENCHMARK(BM_DoorRequestRoundTrip)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return gFailed ? 1 : 0;
}
