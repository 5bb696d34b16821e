#pragma once
// Opens the two DCS connections through which jobs arrive: the one to the
// local job folder (made once) and the one to the laboratory host (made again
// on every call). The machine's DCS options become the connection's
// environment: type, initialisation, address, port or serial device, the
// trace formats the edger offers and the labels of its DEF records. The
// connections are kept in the edger status, where DOWNLOAD_JOB finds them.
//
// No cycle command leads here: the cycle-preferences page runs ExecuteState
// on its own thread, and DOWNLOAD_JOB calls ConnectToHost when a host
// download finds no connection. The status swaps the connections under its
// lock, so the page and the cycle thread never see half a replacement.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <optional>

class NDcsEnvironment;

class CONNECT_TO_HOST_Language : public NUtils::NWLanguageDefinition {
public:
    CONNECT_TO_HOST_Language() : NWLanguageDefinition("Kv4", "CONNECT_TO_HOST") { LoadText(); }
    void DefineText() override;
};

namespace NEdgerCycleStates {

class CONNECT_TO_HOST : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    // Waits of the host link, for a scripted host that answers at once.
    struct LinkTimings {
        std::uint64_t requestDelayMs;
        std::uint64_t responseTimeoutMs;
        std::uint64_t dataTimeoutMs;
    };

    // The follow-up state (may be null) belongs to this state.
    CONNECT_TO_HOST(NEdgerCycleStatus* status, NMachine* machine, NEdgerCycleState* followUp);
    ~CONNECT_TO_HOST() override;
    CONNECT_TO_HOST(const CONNECT_TO_HOST&) = delete;
    CONNECT_TO_HOST& operator=(const CONNECT_TO_HOST&) = delete;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    NCycleState* HandleError(std::string errorText) override;

    // The local-folder connection, made once.
    static void ConnectToLocal(NEdgerCycleStatus* status, NMachine* machine);
    // A new host connection from the options, opened; see the failure rules in the .cpp.
    void ConnectToHost();
    // Identity, offered trace formats and DEF labels from the machine's DCS options.
    static void ConfigureEnvironment(NDcsEnvironment* environment, NMachine* machine);

    void ShowConnectingMessage();
    void ClearConnectingMessage();

    // Replaces the environment's waits of every host connection made from now
    // on (none: the environment's own). For tests with a scripted host.
    static void SetLinkTimings(std::optional<LinkTimings> timings);

private:
    NEdgerCycleState* followUpState;
};

} // namespace NEdgerCycleStates
