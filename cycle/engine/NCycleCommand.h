#pragma once
// The command slot through which the HMI steers the cycle: one command at a
// time, its code and the fields that the receiving state reads, handed over
// by the "newCommand" flag.
//
// Senders (HMI threads, pages) and the cycle thread meet here. A sender
// writes the fields, then the code, and raises the flag in one step under the
// slot's lock (Post); the cycle thread reads them under the same lock (Peek),
// so a state never sees the fields of two commands mixed nor a text half
// written. The code is written as 0 and then as itself, so that sending the
// same code twice still changes "commandId".
//
// Every post hands a ticket back to its sender, which tells what became of
// the command: taken by the cycle, refused (the cycle showed a dialog),
// dropped (a refusal or a later command replaced it before the cycle took
// it) or cancelled (the cycle was ending while the sender waited for the
// slot; nothing was posted).

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NStringParam.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class NCycleCommandTicket {
public:
    enum Outcome { PENDING = 0, TAKEN = 1, REFUSED = 2, DROPPED = 3, CANCELLED = 4 };

    explicit NCycleCommandTicket(int code) : mCode(code) {}
    NCycleCommandTicket(const NCycleCommandTicket&) = delete;
    NCycleCommandTicket& operator=(const NCycleCommandTicket&) = delete;

    int GetCode() const { return mCode; }
    Outcome GetOutcome() const;
    // Waits until the command is no longer pending, at most the given time,
    // and returns the outcome then (PENDING when the time ran out).
    Outcome WaitForOutcome(std::chrono::milliseconds timeout) const;

    static const char* GetOutcomeName(Outcome outcome);

private:
    friend class NCycleCommand;
    // The first settlement wins; later ones change nothing.
    void Settle(Outcome outcome);

    const int mCode;
    mutable std::mutex mMutex;
    mutable std::condition_variable mSettled;
    Outcome mOutcome = PENDING;
};

class NCycleCommand {
public:
    using Ticket = std::shared_ptr<const NCycleCommandTicket>;
    // A sender that waits for the slot looks at its cancel test this often.
    static constexpr unsigned kWaitStepMs = 25;

    // The fields a sender fills; a field left unset keeps its value.
    struct Arguments {
        std::optional<int> intParameterA;
        std::optional<int> intParameterB;
        std::optional<int> intParameterC;
        std::optional<double> doubleParameterA;
        std::optional<double> doubleParameterB;
        std::optional<double> doubleParameterC;
        std::optional<std::string> stringParameterA;
    };

    // One consistent reading of the slot.
    struct Snapshot {
        bool newCommand = false;
        int commandId = 0;
        int intParameterA = 0;
        int intParameterB = 0;
        int intParameterC = 0;
        double doubleParameterA = 0.0;
        double doubleParameterB = 0.0;
        double doubleParameterC = 0.0;
        std::string stringParameterA;
        // Number of the post the slot holds (0 before the first one).
        uint64_t sequence = 0;
    };

    NCycleCommand();
    virtual ~NCycleCommand();
    NCycleCommand(const NCycleCommand&) = delete;
    NCycleCommand& operator=(const NCycleCommand&) = delete;

    // ---- Sender side. Never called while holding Lock().

    // Posts a command. With wait, first waits while the previous command has
    // not been taken, asking `cancelled` every 25 ms; once it answers true
    // nothing is posted and the ticket reads CANCELLED (it is also asked once
    // before posting without wait). Without wait a command still pending is
    // replaced and its sender's ticket reads DROPPED.
    Ticket Post(int code, const Arguments& arguments = {}, bool wait = false,
                const std::function<bool()>& cancelled = {});

    // The cycle does not take commands now (a dialog is up): a command still
    // pending is dropped (DROPPED for its sender), "newCommand" falls, and the
    // ticket returned for this code reads REFUSED.
    Ticket Refuse(int code);

    // ---- Cycle side.

    // True when no command waits ("newCommand" is false).
    bool HasBeenProcessed() const;
    // Takes the waiting command: "newCommand" falls and its sender's ticket
    // reads TAKEN. Nothing when no command waits.
    void SetHasBeenProcessed();
    // Takes the command only while the slot still holds the post of that
    // number (from a Snapshot); false when a later post replaced it, which
    // then stays waiting.
    bool SetHasBeenProcessed(uint64_t sequence);
    Snapshot Peek() const;

    // The slot's lock, for a reader that needs several steps to be one.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(mMutex); }

    NUtils::NParamGroup& GetParamsGroup() { return mGroup; }

protected:
    // Post with extra fields of a derived slot, written under the lock after
    // the arguments and before the code.
    Ticket PostWith(int code, const Arguments& arguments, bool wait, const std::function<bool()>& cancelled,
                    const std::function<void()>& writeMore);

    mutable std::recursive_mutex mMutex;

    NUtils::NParamGroup mGroup{"command"};
    NUtils::NIntParam commandId{false};
    NUtils::NIntParam intParameterA{false};
    NUtils::NIntParam intParameterB{false};
    NUtils::NIntParam intParameterC{false};
    NUtils::NDoubleParam doubleParameterA{false};
    NUtils::NDoubleParam doubleParameterB{false};
    NUtils::NDoubleParam doubleParameterC{false};
    NUtils::NStringParam stringParameterA;
    NUtils::NBoolParam newCommand{false};

private:
    void SettlePending(NCycleCommandTicket::Outcome outcome);

    std::condition_variable_any mTaken;
    std::shared_ptr<NCycleCommandTicket> mPending;
    uint64_t mSequence = 0;
};
