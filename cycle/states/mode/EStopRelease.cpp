/*
 * Polls the e-stop in a loop that ends as soon as the value reads released. Each round first asks
 * the daemon watch whether that value can be believed, and this decides between asking for the
 * release and waiting silently. A machine without a safety part returns at once.
 */
#include "cycle/states/mode/EStopRelease.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NCycleStatus.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/io/safety/NSafety.h"
#include "machine/part/NCycleExceptions.h"
#include "nutils/thread/NThread.h"

#include <vector>

namespace ModeStates {

namespace {

constexpr unsigned kLookMs = 100;

// Why the e-stop's reading cannot be trusted; empty when it can.
std::string UntrustedReason(NMachine& machine)
{
    NMachineParts* parts = machine.GetMachineParts();
    if (parts == nullptr)
        return {};
    // Only faults that concern this one signal count. Several of them are joined with a line break
    // each into one text.
    const std::vector<NUtils::NWException> faults = parts->GetDaemonWatch().DescribeSafetyFaults({"eStopPressed"});
    std::string text;
    for (const NUtils::NWException& fault : faults)
        text += (text.empty() ? "" : "\n") + fault.GetStringTranslatedForUI(false);
    return text;
}

} // namespace

void WaitForEStopRelease(NMachine& machine, const NCycleStatus& status,
                         const std::function<int(int, int, const std::string&)>& ask, const std::string& releaseText)
{
    NSafety* safety = machine.GetSafety();
    bool told = false;
    while (safety != nullptr && safety->mEStop.GetValue()) {
        const std::string reason = UntrustedReason(machine);
        if (reason.empty()) {
            // The reading is good again, so a later loss of it will be reported anew.
            told = false;
            ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK, releaseText);
            continue;
        }
        if (!told) {
            // Once while the reading cannot be trusted; then the reason stays
            // on screen while the state waits.
            ask(NCycleMessage::MSG_TYPE_INPUT, NCycleMessage::MSG_BUTTONS_OK, reason);
            ask(NCycleMessage::MSG_TYPE_SILENT, NCycleMessage::MSG_BUTTONS_NONE, reason);
            told = true;
            continue;
        }
        // No dialog is waiting in this branch, so the exit request has to be looked for here, or
        // the loop could not be left while the reading stays bad.
        if (status.IsExitRequested())
            throw NCycleExitException();
        NThread::Sleep(kLookMs);
    }
}

} // namespace ModeStates
