// The command slot: its group, the hand-over of one command, and what each
// sender learns about its command.

#include "cycle/engine/NCycleCommand.h"

#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace NUtils;
using namespace std::chrono_literals;
using Outcome = NCycleCommandTicket::Outcome;

namespace {

// Records every value "commandId" takes.
class IdRecorder : public NObserver {
public:
    // The two static casts go down from NObservable through NParam to NIntParam without a runtime
    // check, so this observer may be attached to integer parameters alone. Here it is added to
    // parameter 0 of the group, which is "commandId".
    void UpdateObserver(NObservable* source, void*) override
    {
        values.push_back(static_cast<NIntParam*>(static_cast<NParam*>(source))->GetValue());
    }
    std::vector<int> values;
};

// Sets a single field and leaves the others of Arguments unset. Post writes just the fields that
// were set, so a command built here keeps whatever numbers the slot held before.
NCycleCommand::Arguments Job(const std::string& number)
{
    NCycleCommand::Arguments arguments;
    arguments.stringParameterA = number;
    return arguments;
}

} // namespace

TEST(NCycleCommand, GroupHoldsTheNineFieldsInOrderWithTheirDefaultsAndRanges)
{
    NCycleCommand command;
    NParamGroup& group = command.GetParamsGroup();
    EXPECT_EQ(group.GetName(), "command");
    // The position counts as much as the name: the tests below fetch "commandId" as parameter 0,
    // so a field inserted ahead of it would attach their observer to the wrong parameter.
    const std::vector<std::string> names = {"commandId",        "intParameterA",    "intParameterB",
                                            "intParameterC",    "doubleParameterA", "doubleParameterB",
                                            "doubleParameterC", "stringParameterA", "newCommand"};
    ASSERT_EQ(group.GetNumberOfParam(), names.size());
    for (unsigned i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        NParam* param = group.GetParam(i);
        EXPECT_EQ(param->GetName(), names[i]);
        // String fields are let off the validity check, while the numbers and the flag have to be
        // valid from construction on.
        EXPECT_TRUE(param->IsValid() || param->GetType() == NParam::STRING_PARAM);
        switch (param->GetType()) {
        case NParam::INT_PARAM: {
            auto* p = static_cast<NIntParam*>(param);
            EXPECT_EQ(p->GetValue(), 0);
            // The range is symmetric, so the lowest 32-bit integer, -2147483648, lies just outside
            // it.
            EXPECT_EQ(p->GetMinRange(), -2147483647);
            EXPECT_EQ(p->GetMaxRange(), 2147483647);
            break;
        }
        case NParam::DOUBLE_PARAM: {
            auto* p = static_cast<NDoubleParam*>(param);
            EXPECT_EQ(p->GetValue(), 0.0);
            EXPECT_DOUBLE_EQ(p->GetMax(), 3.4028234663852886e38);
            EXPECT_DOUBLE_EQ(p->GetMin(), -3.4028234663852886e38);
            break;
        }
        case NParam::STRING_PARAM:
            EXPECT_EQ(static_cast<NStringParam*>(param)->GetValue(), "");
            break;
        case NParam::BOOL_PARAM:
            EXPECT_FALSE(static_cast<NBoolParam*>(param)->GetValue());
            break;
        default:
            ADD_FAILURE() << "unexpected kind " << param->GetType();
        }
    }
    // With nothing posted the slot counts as processed. Otherwise a cycle polling a new slot would
    // find a command 0 that nobody sent.
    EXPECT_TRUE(command.HasBeenProcessed());
}

TEST(NCycleCommand, PostWritesTheFieldsAndTheCodeAsZeroThenItselfSoARepeatStillChanges)
{
    NCycleCommand command;
    IdRecorder recorder;
    // Attached after construction, so the starting 0 is not among the recorded values.
    command.GetParamsGroup().GetParam(0u)->AddObserver(&recorder);

    NCycleCommand::Arguments arguments;
    arguments.intParameterA = 6;
    arguments.doubleParameterB = 1.5;
    arguments.stringParameterA = "J-100";
    // Code 0 is the awkward one: the parameter already holds 0 and gets 0 twice, so no observer
    // hears of this command. It still waits in the slot, which shows that newCommand and not the
    // code marks a waiting command.
    auto first = command.Post(0, arguments);
    EXPECT_EQ(first->GetOutcome(), Outcome::PENDING);
    EXPECT_FALSE(command.HasBeenProcessed());

    NCycleCommand::Snapshot seen = command.Peek();
    EXPECT_TRUE(seen.newCommand);
    EXPECT_EQ(seen.commandId, 0);
    EXPECT_EQ(seen.intParameterA, 6);
    EXPECT_EQ(seen.doubleParameterB, 1.5);
    EXPECT_EQ(seen.stringParameterA, "J-100");
    // Peek above merely copied the fields. It is this call that empties the slot and settles the
    // ticket.
    command.SetHasBeenProcessed();
    EXPECT_EQ(first->GetOutcome(), Outcome::TAKEN);

    // Only the fields given change; the others keep their values.
    command.Post(1, Job("J-200"));
    seen = command.Peek();
    EXPECT_EQ(seen.commandId, 1);
    // The 6 is left from the first command, since Job gave no integer.
    EXPECT_EQ(seen.intParameterA, 6);
    EXPECT_EQ(seen.stringParameterA, "J-200");
    command.SetHasBeenProcessed();
    command.Post(1, Job("J-201"));

    // 0 -> 0 does not notify; 0 -> 1, 1 -> 0, 0 -> 1 do.
    EXPECT_EQ(recorder.values, (std::vector<int>{1, 0, 1}));
    // The recorder is declared after the command and so destroyed before it. Without this removal
    // the parameter would still hold a pointer to a dead observer.
    command.GetParamsGroup().GetParam(0u)->RemoveObserver(&recorder);
}

TEST(NCycleCommand, EachSenderLearnsWhatBecameOfItsCommand)
{
    struct Case {
        const char* name;
        // The second ticket is passed by reference and stays null in the cases that send nothing
        // more, hence the null test at the end of the loop.
        std::function<void(NCycleCommand&, NCycleCommand::Ticket&)> after; // acts after the first post
        Outcome first;
        bool slotWaiting; // a command waits afterwards
    };
    const std::vector<Case> cases = {
        {"taken by the cycle", [](NCycleCommand& c, NCycleCommand::Ticket&) { c.SetHasBeenProcessed(); },
         Outcome::TAKEN, false},
        {"replaced by a command posted without waiting",
         [](NCycleCommand& c, NCycleCommand::Ticket& second) {
             // Post does not wait unless told to, so it overwrites the waiting command 1 and
             // settles that ticket as dropped.
             second = c.Post(2);
             EXPECT_EQ(second->GetOutcome(), Outcome::PENDING);
         },
         Outcome::DROPPED, true},
        {"dropped by a refusal",
         [](NCycleCommand& c, NCycleCommand::Ticket& second) {
             // A refusal also pushes out the waiting command, but puts nothing in its place: its
             // own ticket is settled at once and the slot ends up empty.
             second = c.Refuse(9);
             EXPECT_EQ(second->GetOutcome(), Outcome::REFUSED);
             EXPECT_EQ(second->GetCode(), 9);
         },
         Outcome::DROPPED, false},
        {"still waiting when the slot goes", [](NCycleCommand&, NCycleCommand::Ticket&) {}, Outcome::PENDING, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tickets live outside the inner block so that they can still be read after the slot
        // is destroyed.
        NCycleCommand::Ticket first;
        NCycleCommand::Ticket second;
        {
            NCycleCommand command;
            first = command.Post(1, Job("A"));
            c.after(command, second);
            EXPECT_EQ(first->GetOutcome(), c.first);
            EXPECT_EQ(!command.HasBeenProcessed(), c.slotWaiting);
        }
        // A command the cycle never took is dropped when the slot goes.
        if (c.first == Outcome::PENDING) {
            EXPECT_EQ(first->GetOutcome(), Outcome::DROPPED);
        }
        // Code 2 picks out the replacing command, which was still waiting when the slot went. The
        // refused ticket carries code 9 and is left out, because its outcome was already final.
        if (second && second->GetCode() == 2) {
            EXPECT_EQ(second->GetOutcome(), Outcome::DROPPED);
        }
    }
}

TEST(NCycleCommand, AWaitingSenderWritesItsFieldsOnlyOnceThePreviousCommandWasTaken)
{
    NCycleCommand command;
    auto first = command.Post(1, Job("FIRST"));

    std::atomic<bool> posted{false};
    NCycleCommand::Ticket second;
    std::thread sender([&] {
        // The third argument makes Post block until the slot is free. The flag is set after Post
        // returns, so seeing it means that the ticket has been assigned.
        second = command.Post(1, Job("SECOND"), true);
        posted = true;
    });
    // Gives the sender time to reach its wait. On a slow machine the check below would still pass,
    // though it would show less.
    std::this_thread::sleep_for(60ms);
    EXPECT_FALSE(posted.load());
    // The waiting sender has not touched the command that waits.
    EXPECT_EQ(command.Peek().stringParameterA, "FIRST");

    const NCycleCommand::Snapshot seen = command.Peek();
    // The sequence names one particular command, so the slot is emptied only if that command is
    // still the one waiting. This also lets the blocked sender go on.
    EXPECT_TRUE(command.SetHasBeenProcessed(seen.sequence));
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return posted.load(); }, 5000));
    sender.join();
    EXPECT_EQ(first->GetOutcome(), Outcome::TAKEN);
    EXPECT_EQ(second->GetOutcome(), Outcome::PENDING);
    EXPECT_EQ(command.Peek().stringParameterA, "SECOND");
    // The snapshot of the first command no longer takes the slot.
    EXPECT_FALSE(command.SetHasBeenProcessed(seen.sequence));
    EXPECT_EQ(second->GetOutcome(), Outcome::PENDING);
}

TEST(NCycleCommand, AWaitingSenderGivesUpWithoutPostingWhenTheCycleEnds)
{
    NCycleCommand command;
    auto first = command.Post(1, Job("FIRST"));
    std::atomic<bool> ending{false};
    NCycleCommand::Ticket second;
    // Setting the flag signals nothing to the slot, so a waiting Post has to ask the predicate
    // again by itself; if it did not, the join below would hang.
    std::thread sender([&] { second = command.Post(8, Job("LATE"), true, [&] { return ending.load(); }); });
    std::this_thread::sleep_for(40ms);
    ending = true;
    sender.join();
    EXPECT_EQ(second->GetOutcome(), Outcome::CANCELLED);
    EXPECT_EQ(first->GetOutcome(), Outcome::PENDING);
    const NCycleCommand::Snapshot seen = command.Peek();
    EXPECT_EQ(seen.commandId, 1);
    EXPECT_EQ(seen.stringParameterA, "FIRST");

    // An ended cycle takes nothing, waiting or not.
    auto third = command.Post(2, {}, false, [] { return true; });
    EXPECT_EQ(third->GetOutcome(), Outcome::CANCELLED);
    // Without the predicate this post would have replaced command 1. The end of the cycle is
    // therefore checked before anything is written.
    EXPECT_EQ(command.Peek().commandId, 1);
}

TEST(NCycleCommand, ConcurrentSendersNeverMixTheirFieldsAndEveryCommandIsTaken)
{
    NCycleCommand command;
    constexpr int kSenders = 4;
    constexpr int kEach = 25;
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::atomic<int> taken{0};
    std::thread cycle([&] {
        // Post returns once its command is written, not once it is taken, so the last one may
        // still wait when the senders are finished. The loop therefore needs both the flag and an
        // empty slot to stop.
        while (!done.load() || !command.HasBeenProcessed()) {
            const NCycleCommand::Snapshot s = command.Peek();
            if (s.newCommand) {
                // Each command carries its code three times, as code, integer and text. A snapshot
                // in which they differ would hold fields of two senders.
                if (s.stringParameterA != std::to_string(s.commandId) || s.intParameterA != s.commandId)
                    ++mixed;
                if (command.SetHasBeenProcessed(s.sequence))
                    ++taken;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::thread> senders;
    // Sized beforehand so that the threads can write without a lock: sender t uses its own
    // entries, t * 25 to t * 25 + 24, and the vector never reallocates.
    std::vector<NCycleCommand::Ticket> tickets(kSenders * kEach);
    for (int t = 0; t < kSenders; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Codes are unique and never 0. Sender 2 with i = 3 posts 2004, with the text
                // "2004", and stores its ticket at index 53.
                const int code = t * 1000 + i + 1;
                NCycleCommand::Arguments arguments;
                arguments.intParameterA = code;
                arguments.stringParameterA = std::to_string(code);
                tickets[t * kEach + i] = command.Post(code, arguments, true);
            }
        });
    }
    for (auto& s : senders)
        s.join();
    // Set after the joins, because a cycle that stopped earlier could leave a sender blocked for
    // good.
    done = true;
    cycle.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(taken.load(), kSenders * kEach);
    for (const auto& ticket : tickets)
        EXPECT_EQ(ticket->WaitForOutcome(0ms), Outcome::TAKEN);
}
