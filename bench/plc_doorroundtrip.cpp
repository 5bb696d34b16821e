// Round trip of a door request through the broker: a peer writes
// "_requestedState" of kv4/logic/operatorDoor and waits for the matching
// "_currentState", with the daemon on the simulated boards and machine
// model. Needs ARVEX_TEST_MQTT_PORT (a broker on loopback); skips without.
#include "data/sync/mqtt/MqttClient.h"
#include "plc/src/system/kv4/System_Kv4.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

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
        state.SkipWithError("ARVEX_TEST_MQTT_PORT not set");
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
    if (!WaitFor(current, "OFF", 10000)) state.SkipWithError("daemon not reached");

    bool open = false;
    for (auto _ : state) {
        open = !open;
        const std::string target = open ? "OPEN" : "CLOSE";
        requested.Set(target);
        if (!WaitFor(current, target, 10000)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    peer.Stop();
    system.GetIoSystem().GetRunner().Stop();
    run.join();
}
BENCHMARK(BM_DoorRequestRoundTrip)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
