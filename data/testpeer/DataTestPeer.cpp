// A separate process with the I/O daemon's variant of the data tree, for the
// tests: it answers every request it receives by copying it to its state.
//
//   data_testpeer PORT ROOT STATE_TOPIC [HEARTBEAT_TOPIC]
//
// Tree: ROOT/io/request (listening, not a master), ROOT/io/state (master).
// The link's will and is-connected message go to STATE_TOPIC
// ("DISCONNECTED" / "CONNECTED"); with HEARTBEAT_TOPIC the link publishes a
// heartbeat there every 250 ms, as the edger application's does. SIGTERM
// stops the link and ends the process.

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "data/sync/mqtt/MqttClient.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }
} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s PORT ROOT STATE_TOPIC [HEARTBEAT_TOPIC]\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    DataGroup root(argv[2]);
    DataGroup io("io");
    DataValueInteger request("request", 0);
    DataValueInteger state("state", 0);
    request.SetNotMaster();
    request.ListenToRemoteChanges(true);
    io.AddValue(&request);
    io.AddValue(&state);
    root.AddGroup(&io);

    MqttClient link(std::string("tcp://127.0.0.1:") + argv[1], std::string("peer-") + argv[2], &root, 50);
    link.SetLastWill(argv[3], "DISCONNECTED");
    link.SetIsConnectedMessage(argv[3], "CONNECTED");
    if (argc == 5)
        link.SetHeartbeat(argv[4], 250);
    link.Start();
    std::printf("STARTED\n");
    std::fflush(stdout);

    while (!gStop) {
        if (request.HasChangeRemotely())
            state.Set(request.Get());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    link.Stop();
    return 0;
}
