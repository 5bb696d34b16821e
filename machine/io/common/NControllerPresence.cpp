#include "machine/io/common/NControllerPresence.h"

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "data/sync/mqtt/MqttClient.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"

#include <atomic>
#include <unistd.h>

void NControllerPresence_Language::DefineText()
{
    SetText("ANOTHER_CONTROLLER", "Another edger application already controls the I/O daemon on the broker "
                                  "%ADDRESS%: this one does not start.");
}

bool NControllerPresence::AnotherIsRunning(const std::string& address, const Timing& timing)
{
    static std::atomic<unsigned> asked{0};
    DataGroup root("kv4");
    DataGroup application("application");
    DataValueString state("currentState", "");
    DataValueInteger heartbeat("heartbeat", 0);
    for (DataValue* value : {static_cast<DataValue*>(&state), static_cast<DataValue*>(&heartbeat)}) {
        value->ListenToRemoteChanges(true);
        application.AddValue(value);
    }
    root.AddGroup(&application);
    MqttClient probe(address,
                     "mrv-io-check-" + std::to_string(::getpid()) + "-" + std::to_string(asked.fetch_add(1)), &root,
                     50);
    probe.SetClearOnStop(false);
    probe.Start();

    auto waitFor = [](unsigned ms, const auto& done) {
        const uint64_t start = NThread::GetTickMs();
        while (!done()) {
            if (NThread::GetTickMs() - start >= ms)
                return false;
            NThread::Sleep(10);
        }
        return true;
    };
    bool another = false;
    // A broker that is not there (refused, or no answer in time): nobody can tell.
    waitFor(timing.connectMs, [&] { return probe.IsConnected() || probe.HasFailedToConnect(); });
    if (probe.IsConnected()) {
        // A running application's state is retained: it arrives at once.
        const bool connected = waitFor(timing.stateMs, [&] { return state.HasChangeRemotely(); }) &&
                               state.Get() == "CONNECTED";
        if (connected)
            another = waitFor(timing.heartbeatMs, [&] { return heartbeat.HasChangeRemotely(); });
    }
    probe.Stop();
    return another;
}

void NControllerPresence::CheckNoOther(const std::string& address)
{
    if (!AnotherIsRunning(address))
        return;
    NControllerPresence_Language texts;
    static const NLogSource source("NControllerPresence");
    NUtils::NWException error(NUtils::NWStringID(texts.GetClassID(), "ANOTHER_CONTROLLER"),
                              NUtils::NWStringVar("ADDRESS", address));
    NLog::Log(&source, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "%s", error.GetText().GetUTF8());
    throw error;
}
