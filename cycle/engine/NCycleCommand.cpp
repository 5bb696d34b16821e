/*
 * Passes one command at a time from sender threads to the cycle thread and settles a ticket that
 * tells the sender how it ended. PostWith stores the fields, the ticket and a new sequence number;
 * the cycle side reads them with Peek and ends the command with SetHasBeenProcessed. The slot's
 * state is guarded by one recursive mutex, and a pending ticket is ended through SettlePending,
 * whichever way the command goes. Lowering newCommand also wakes senders waiting in PostWith. Each
 * ticket has a mutex of its own, so a sender can wait for the outcome without blocking the slot.
 */
#include "cycle/engine/NCycleCommand.h"

#include "cycle/engine/CycleValueLimits.h"

using namespace NUtils;

namespace {
// Used with both signs, which makes the range symmetric: -2147483648 lies just outside it.
constexpr int kIntLimit = 2147483647;
} // namespace

// ---------------------------------------------------------------- ticket

NCycleCommandTicket::Outcome NCycleCommandTicket::GetOutcome() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mOutcome;
}

NCycleCommandTicket::Outcome NCycleCommandTicket::WaitForOutcome(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate is tested before sleeping and after each wake-up, so a ticket settled earlier
    // returns at once and a spurious wake-up does not end the wait.
    mSettled.wait_for(lock, timeout, [this] { return mOutcome != PENDING; });
    return mOutcome;
}

const char* NCycleCommandTicket::GetOutcomeName(Outcome outcome)
{
    switch (outcome) {
    case PENDING:
        return "PENDING";
    case TAKEN:
        return "TAKEN";
    case REFUSED:
        return "REFUSED";
    case DROPPED:
        return "DROPPED";
    case CANCELLED:
        return "CANCELLED";
    }
    return "?";
}

void NCycleCommandTicket::Settle(Outcome outcome)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mOutcome != PENDING)
            return;
        mOutcome = outcome;
    }
    // Notified after the mutex is released, so a woken waiter does not run straight into it.
    // Several threads may share one ticket, hence notify_all.
    mSettled.notify_all();
}

// ---------------------------------------------------------------- slot

NCycleCommand::NCycleCommand()
{
    commandId.Init(0, -kIntLimit, kIntLimit, "commandId");
    intParameterA.Init(0, -kIntLimit, kIntLimit, "intParameterA");
    intParameterB.Init(0, -kIntLimit, kIntLimit, "intParameterB");
    intParameterC.Init(0, -kIntLimit, kIntLimit, "intParameterC");
    doubleParameterA.Init(0.0, -NCycleValueLimits::kDoubleLimit, NCycleValueLimits::kDoubleLimit, "doubleParameterA");
    doubleParameterB.Init(0.0, -NCycleValueLimits::kDoubleLimit, NCycleValueLimits::kDoubleLimit, "doubleParameterB");
    doubleParameterC.Init(0.0, -NCycleValueLimits::kDoubleLimit, NCycleValueLimits::kDoubleLimit, "doubleParameterC");
    stringParameterA.Init("", "stringParameterA");
    newCommand.Init(false, "newCommand");
    for (NParam* param : std::initializer_list<NParam*>{&commandId, &intParameterA, &intParameterB, &intParameterC,
                                                       &doubleParameterA, &doubleParameterB, &doubleParameterC,
                                                       &stringParameterA, &newCommand})
        mGroup.Add(param);
}

NCycleCommand::~NCycleCommand()
{
    // A sender still holding a ticket learns that its command will never run.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    SettlePending(NCycleCommandTicket::DROPPED);
}

NCycleCommand::Ticket NCycleCommand::Post(int code, const Arguments& arguments, bool wait,
                                          const std::function<bool()>& cancelled)
{
    return PostWith(code, arguments, wait, cancelled, {});
}

NCycleCommand::Ticket NCycleCommand::PostWith(int code, const Arguments& arguments, bool wait,
                                              const std::function<bool()>& cancelled,
                                              const std::function<void()>& writeMore)
{
    auto ticket = std::make_shared<NCycleCommandTicket>(code);
    std::unique_lock<std::recursive_mutex> lock(mMutex);
    // The flag is tested after the lock is retaken, and the lock is then kept until the post is
    // complete, so no second sender can slip in between finding the slot free and filling it.
    for (;;) {
        // The cancel test may take locks of its own: never ask it under this one.
        lock.unlock();
        const bool stop = cancelled && cancelled();
        lock.lock();
        if (stop) {
            // This ticket was never stored in mPending, so the slot and the command waiting in it
            // stay untouched.
            ticket->Settle(NCycleCommandTicket::CANCELLED);
            return ticket;
        }
        if (!wait || !newCommand.GetValue())
            break;
        // Ends on a notification or after the step time, and either way the loop goes back to the
        // cancel test. A cancel therefore needs no notification of its own.
        mTaken.wait_for(lock, std::chrono::milliseconds(kWaitStepMs));
    }

    // A command still waiting is replaced.
    SettlePending(NCycleCommandTicket::DROPPED);

    // Unset differs from zero: an argument of 0 writes 0, while an unset one leaves, say, the 7 of
    // an earlier command in the slot.
    if (arguments.intParameterA)
        intParameterA.SetValue(*arguments.intParameterA);
    if (arguments.intParameterB)
        intParameterB.SetValue(*arguments.intParameterB);
    if (arguments.intParameterC)
        intParameterC.SetValue(*arguments.intParameterC);
    if (arguments.doubleParameterA)
        doubleParameterA.SetValue(*arguments.doubleParameterA);
    if (arguments.doubleParameterB)
        doubleParameterB.SetValue(*arguments.doubleParameterB);
    if (arguments.doubleParameterC)
        doubleParameterC.SetValue(*arguments.doubleParameterC);
    if (arguments.stringParameterA)
        stringParameterA.SetValue(*arguments.stringParameterA);
    if (writeMore)
        writeMore();

    commandId.SetValue(0);
    commandId.SetValue(code);
    // The first post gets number 1. Number, ticket and flag change under the same lock, so a
    // Snapshot cannot pair one post's number with another's fields.
    ++mSequence;
    mPending = ticket;
    newCommand.SetValue(true);
    return ticket;
}

NCycleCommand::Ticket NCycleCommand::Refuse(int code)
{
    // Settled before anyone else can see it and never made pending, so waiting on it returns
    // immediately.
    auto ticket = std::make_shared<NCycleCommandTicket>(code);
    ticket->Settle(NCycleCommandTicket::REFUSED);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    SettlePending(NCycleCommandTicket::DROPPED);
    newCommand.SetValue(false);
    // Waiting senders wake together, but the first to get the lock raises the flag again and the
    // others go back to waiting.
    mTaken.notify_all();
    return ticket;
}

bool NCycleCommand::HasBeenProcessed() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return !newCommand.GetValue();
}

void NCycleCommand::SetHasBeenProcessed()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    SettlePending(NCycleCommandTicket::TAKEN);
    newCommand.SetValue(false);
    mTaken.notify_all();
}

bool NCycleCommand::SetHasBeenProcessed(uint64_t sequence)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // If Peek gave number 4 and a sender has since replaced that command with post 5, 4 does not
    // match and post 5 stays pending.
    if (sequence != mSequence)
        return false;
    // The other overload locks the mutex a second time on this thread, which works because it is
    // recursive.
    SetHasBeenProcessed();
    return true;
}

NCycleCommand::Snapshot NCycleCommand::Peek() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    Snapshot s;
    s.newCommand = newCommand.GetValue();
    s.commandId = commandId.GetValue();
    s.intParameterA = intParameterA.GetValue();
    s.intParameterB = intParameterB.GetValue();
    s.intParameterC = intParameterC.GetValue();
    s.doubleParameterA = doubleParameterA.GetValue();
    s.doubleParameterB = doubleParameterB.GetValue();
    s.doubleParameterC = doubleParameterC.GetValue();
    s.stringParameterA = stringParameterA.GetValue();
    s.sequence = mSequence;
    return s;
}

// The caller holds mMutex. Letting go of the ticket here keeps a later call from settling it
// again; the sender's shared pointer keeps the ticket itself alive.
void NCycleCommand::SettlePending(NCycleCommandTicket::Outcome outcome)
{
    if (mPending) {
        mPending->Settle(outcome);
        mPending.reset();
    }
}
