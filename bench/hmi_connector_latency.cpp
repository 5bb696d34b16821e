// Publish-to-consume latency of one value through the test broker: the
// connector (publish on the producer channel, delivery to a registered
// consumer on the reader thread), next to python3-pika doing the same on the
// same broker (publish on one channel, consume on another, one message in
// flight). The time column is the latency of one message. Needs
// ARVEX_TEST_AMQP_PORT (scripts/brokers.sh).

#include "hmi/connector/QuintrelService.h"
#include "hmi/connector/QuintrelServiceTMessageProducer.h"
#include "nutils/system/NCommandRunner.h"

#include "UxServerCommand_types.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

using namespace Quintrel::Services::Connector;

namespace {

int BrokerPort()
{
    const char* p = std::getenv("ARVEX_TEST_AMQP_PORT");
    return p != nullptr ? std::atoi(p) : 0;
}

class Echo : public QuintrelServiceMessageConsumer {
public:
    Echo() : QuintrelServiceMessageConsumer("latency") {}
    void ProcessMessage(std::string) override
    {
        std::lock_guard lock(mMutex);
        ++mCount;
        mArrived.notify_all();
    }
    void WaitFor(uint64_t count)
    {
        std::unique_lock lock(mMutex);
        mArrived.wait(lock, [&] { return mCount >= count; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mArrived;
    uint64_t mCount = 0;
};

void BM_ConnectorValueLatency(benchmark::State& state)
{
    const int port = BrokerPort();
    if (port == 0) {
        state.SkipWithError("ARVEX_TEST_AMQP_PORT not set");
        return;
    }
    QuintrelServiceSettings settings;
    settings.brokerUrl = "amqp://guest:guest@127.0.0.1:" + std::to_string(port) + "/";
    QuintrelService service("bench" + std::to_string(::getpid()), settings);
    service.Connect();
    Echo echo;
    service.RegisterMessageConsumer(&echo);
    UxGetSetValue value;
    value.__set_uri("amqp://home_Speed_value");
    value.__set_valueString("1.500000");
    uint64_t sent = 0;
    for (auto _ : state) {
        QuintrelServiceTMessageProducer<UxGetSetValue> producer("latency", &value, false);
        service.SendMessageToService(producer, false);
        echo.WaitFor(++sent);
    }
}
BENCHMARK(BM_ConnectorValueLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PikaValueLatency(benchmark::State& state)
{
    const int port = BrokerPort();
    if (port == 0) {
        state.SkipWithError("ARVEX_TEST_AMQP_PORT not set");
        return;
    }
    const auto script =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "hmi/connector/tests/pika_roundtrip.py";
    for (auto _ : state) {
        auto r = NUtils::NSystemCommandRunner().Run(
            {"/usr/bin/python3", script.string(), "--port", std::to_string(port), "--count", "1000"});
        if (!r.Succeeded()) {
            state.SkipWithError("pika round trip failed");
            return;
        }
        // The time of one message, as pika measured it over 1000 round trips.
        const auto pos = r.mOutput.find("\"mean_us\": ");
        state.SetIterationTime(pos == std::string::npos ? 0.0 : std::atof(r.mOutput.c_str() + pos + 11) * 1e-6);
    }
}
BENCHMARK(BM_PikaValueLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
