// The two brokers between the parameters and the HMI: the inbound time
// filter with trailing coalescing, the ordered applier, the watcher registry
// and its access check; the outbound coalescing, text forms and sending.

#include "BindingFixture.h"

#include "nutils/param/NUIParam.h"

#include <chrono>
#include <condition_variable>
#include <stdexcept>

namespace {

// What the test setters write to: each applied write is logged as address=value.
struct BrokerTarget {
    std::string name;
    std::mutex* mutex;
    std::vector<std::string>* log;
    std::vector<std::chrono::steady_clock::time_point>* times = nullptr;
};

void RecordWrite(BrokerTarget* target, const std::string& value)
{
    std::lock_guard<std::mutex> lock(*target->mutex);
    target->log->push_back(target->name + "=" + value);
    if (target->times != nullptr)
        target->times->push_back(std::chrono::steady_clock::now());
}

void ThrowOnBad(BrokerTarget* target, const std::string& value)
{
    if (value == "bad")
        throw std::runtime_error("cannot read");
    RecordWrite(target, value);
}

class InboundTest : public BindingFixture {
protected:
    BrokerTarget Make(const std::string& name) { return BrokerTarget{name, &logMutex, &log}; }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }
    bool WaitLog(size_t n)
    {
        return ArvexTest::WaitUntil([&] { return Log().size() >= n; }, 5000);
    }
    std::mutex logMutex;
    std::vector<std::string> log;
};

struct Step {
    uint64_t at;          // tick of the write (or of the release when address is empty)
    const char* address;  // empty: release held writes at this tick
    const char* value;
};

struct FilterCase {
    const char* name;
    std::vector<Step> steps;
    HmiToParamBroker::EventQueue queued;
    HmiToParamBroker::EventQueue held;
};

TEST_F(InboundTest, WritesWithinTheWindowAreHeldAndTheLatestIsReleasedAfterIt)
{
    const uint64_t wrap = 4294967296ull; // past the 32-bit range
    const std::vector<FilterCase> cases = {
        {"first write accepted, second 50 ms later held", {{0, "a", "1"}, {50, "a", "2"}}, {{"a", "1"}}, {{"a", "2"}}},
        {"a held write differs in value: still held", {{0, "a", "1"}, {50, "a", "1"}, {60, "a", "9"}},
         {{"a", "1"}}, {{"a", "9"}}},
        {"exactly 100 ms later is held", {{0, "a", "1"}, {100, "a", "2"}}, {{"a", "1"}}, {{"a", "2"}}},
        {"101 ms later is accepted", {{0, "a", "1"}, {101, "a", "2"}}, {{"a", "2"}}, {}},
        {"two addresses in the same millisecond", {{0, "a", "1"}, {0, "b", "1"}}, {{"a", "1"}, {"b", "1"}}, {}},
        {"unwatched address is dropped", {{0, "nobody", "1"}}, {}, {}},
        {"tick gone back: accepted at once", {{5000, "a", "1"}, {10, "a", "2"}}, {{"a", "2"}}, {}},
        {"held until the window has passed", {{0, "a", "1"}, {50, "a", "2"}, {60, "a", "3"}, {100, "", ""}},
         {{"a", "1"}}, {{"a", "3"}}},
        {"released with the latest value", {{0, "a", "1"}, {50, "a", "2"}, {60, "a", "3"}, {101, "", ""}},
         {{"a", "3"}}, {}},
        {"the release opens a new window", {{0, "a", "1"}, {50, "a", "2"}, {101, "", ""}, {150, "a", "4"}},
         {{"a", "2"}}, {{"a", "4"}}},
        {"no wrap past 32 bits", {{wrap + 200, "a", "1"}, {wrap + 250, "a", "2"}}, {{"a", "1"}}, {{"a", "2"}}},
        // A held write keeps its place: a later write of another address stays behind it.
        {"held, then another address", {{0, "a", "1"}, {50, "a", "2"}, {60, "b", "1"}}, {{"a", "1"}, {"b", "1"}},
         {{"a", "2"}}},
        {"released before the later address", {{0, "a", "1"}, {50, "a", "2"}, {60, "b", "1"}, {101, "", ""}},
         {{"a", "2"}, {"b", "1"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t now = 0, lastWrite = 0;
        HmiToParamBroker broker([&] { return now; });
        BrokerTarget a = Make("a"), b = Make("b");
        broker.WatchForEvent("a", &a, &RecordWrite);
        broker.WatchForEvent("b", &b, &RecordWrite);
        for (const Step& s : c.steps) {
            now = s.at;
            if (*s.address == '\0')
                broker.ReleaseHeldWrites();
            else
                broker.PublishEvent(s.address, s.value), lastWrite = s.at;
        }
        EXPECT_EQ(broker.GetEventQueue(), c.queued);
        EXPECT_EQ(broker.GetHeldWrites(), c.held);
        EXPECT_EQ(broker.GetLastReceivedMessageTime(), lastWrite) << "every write counts, accepted or not";
    }
}

TEST_F(InboundTest, WritesAreAppliedInOrderOnePerPassAndABurstEndsWithItsLastValue)
{
    std::vector<std::chrono::steady_clock::time_point> times;
    BrokerTarget a = Make("a"), b = Make("b"), c = Make("c");
    a.times = b.times = c.times = &times;
    In()->WatchForEvent("A", &a, &RecordWrite);
    In()->WatchForEvent("B", &b, &RecordWrite);
    In()->WatchForEvent("C", &c, &RecordWrite);
    In()->PublishEvent("A", "1");
    In()->PublishEvent("B", "1");
    In()->PublishEvent("C", "1");
    tick += 10;
    In()->PublishEvent("A", "2"); // held
    In()->PublishEvent("A", "3"); // replaces the held value
    StartInbound();
    ASSERT_TRUE(WaitLog(3));
    tick += 100;
    ASSERT_TRUE(WaitLog(4));
    EXPECT_TRUE(ArvexTest::WaitUntil([] { return In()->IsIdle(); }, 5000));
    EXPECT_EQ(Log(), (std::vector<std::string>{"a=1", "b=1", "c=1", "a=3"}));
    std::lock_guard<std::mutex> lock(logMutex);
    // Two passes of 10 ms lie between the first and the third (less the wake-up of the applier).
    EXPECT_GE(times[2] - times[0], std::chrono::milliseconds(10)) << "one write per pass";
}

TEST_F(InboundTest, AHeldWriteIsAppliedBeforeTheWritesThatArrivedAfterIt)
{
    BrokerTarget a = Make("a"), b = Make("b");
    In()->WatchForEvent("A", &a, &RecordWrite);
    In()->WatchForEvent("B", &b, &RecordWrite);
    In()->PublishEvent("A", "1");
    tick += 10;
    In()->PublishEvent("A", "2"); // held for the rest of the window
    In()->PublishEvent("B", "1"); // arrived after it
    StartInbound();
    ASSERT_TRUE(WaitLog(1));
    tick += 100;
    ASSERT_TRUE(WaitLog(3));
    EXPECT_TRUE(ArvexTest::WaitUntil([] { return In()->IsIdle(); }, 5000));
    EXPECT_EQ(Log(), (std::vector<std::string>{"a=1", "a=2", "b=1"}));
}

TEST_F(InboundTest, TheLatestRegistrationServesAndAWithdrawnOneGivesWayToTheEarlier)
{
    BrokerTarget first = Make("first"), second = Make("second");
    int ownerA = 0, ownerB = 0;
    In()->WatchForEvent("X", &first, &RecordWrite, &ownerA);
    In()->WatchForEvent("X", &first, &RecordWrite, &ownerA); // the same owner again: still one
    EXPECT_EQ(In()->GetObserverMap().at("X").size(), 1u);
    In()->WatchForEvent("X", &second, &RecordWrite, &ownerB);
    StartInbound();

    Write("X", "1");
    In()->Unwatch(&ownerB);
    Write("X", "2");
    In()->Unwatch(&ownerA);
    EXPECT_FALSE(In()->IsWatched("X"));
    Write("X", "3");
    EXPECT_EQ(Log(), (std::vector<std::string>{"second=1", "first=2"}));
}

TEST_F(InboundTest, AThrowingSetterCostsOnlyItsOwnWrite)
{
    BrokerTarget a = Make("a");
    In()->WatchForEvent("A", &a, &ThrowOnBad);
    StartInbound();
    testing::internal::CaptureStdout();
    Write("A", "bad");
    Write("A", "good");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Log(), (std::vector<std::string>{"a=good"}));
}

TEST_F(InboundTest, WritesPassOnlyWhileTheGuardIsEnabledAndTheUserLevelSuffices)
{
    NUtils::NUIIntParam guard;
    guard.Init(0, 0, 10, "Guarded");
    BrokerTarget a = Make("a");
    int refused = 0;
    In()->WatchForEvent("A", &a, &RecordWrite, &a, &guard, [&] { ++refused; });
    StartInbound();

    Write("A", "open");
    guard.SetEnabled(false);
    Write("A", "disabled");
    guard.SetEnabled(true);
    guard.SetRequiredUserLevel(2);
    testing::internal::CaptureStdout();
    Write("A", "level too low");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("write refused"), std::string::npos);
    Users()->GetUserLevel()->SetValue(2);
    Write("A", "admin");
    EXPECT_EQ(Log(), (std::vector<std::string>{"a=open", "a=admin"}));
    EXPECT_EQ(refused, 2);
}

TEST_F(InboundTest, ASetterThatStallsNoLongerHoldsTheQueue)
{
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool open = false;
    struct Gate {
        std::mutex* m;
        std::condition_variable* cv;
        bool* open;
    } gate{&gateMutex, &gateOpened, &open};
    In()->WatchForEvent("Slow", &gate, +[](Gate* g, const std::string&) {
        std::unique_lock<std::mutex> lock(*g->m);
        g->cv->wait(lock, [&] { return *g->open; });
    });
    BrokerTarget a = Make("a");
    In()->WatchForEvent("A", &a, &RecordWrite);
    StartInbound();

    In()->PublishEvent("Slow", "wait for the operator");
    In()->PublishEvent("A", "1");
    NThread::Sleep(50);
    EXPECT_TRUE(Log().empty()) << "in order: the slow setter runs first";
    tick += 1001; // past the stall time
    EXPECT_TRUE(WaitLog(1));
    EXPECT_EQ(Log(), (std::vector<std::string>{"a=1"}));
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gateOpened.notify_all();
    EXPECT_TRUE(ArvexTest::WaitUntil([] { return In()->IsIdle(); }, 5000));
}

TEST_F(InboundTest, MessagesFromTheHmiAreOfferedAsTheirAddressAndText)
{
    BrokerTarget a = Make("a");
    In()->WatchForEvent("amqp://page_A_Value", &a, &RecordWrite);
    UxGetSetValue withText;
    withText.__set_uri("amqp://page_A_Value");
    withText.__set_valueString("7");
    In()->ProcessTMessage(&withText);
    EXPECT_EQ(In()->GetEventQueue(), (HmiToParamBroker::EventQueue{{"amqp://page_A_Value", "7"}}));
    tick += 1000;
    UxGetSetValue withoutText;
    withoutText.__set_uri("amqp://page_A_Value");
    withoutText.__set_valueInt(5);
    In()->ProcessTMessage(&withoutText);
    EXPECT_EQ(In()->GetEventQueue(), (HmiToParamBroker::EventQueue{{"amqp://page_A_Value", ""}}));
}

// ------------------------------------------------------------------ outbound

TEST_F(BindingFixture, OutboundKeepsOneValuePerAddressInFirstQueuedOrder)
{
    Out()->PublishEvent("amqp://p_A_Value", 1);
    Out()->PublishEvent("amqp://p_B_Value", 1);
    Out()->PublishEvent("amqp://p_A_Value", 2);
    Out()->PublishEvent("amqp://p_A_Value", 2); // an equal value is still sent
    EXPECT_EQ(Drain(), (Sent{{"amqp://p_A_Value", "2"}, {"amqp://p_B_Value", "1"}}));
}

TEST_F(BindingFixture, OutboundTextsAndAddresses)
{
    Out()->PublishEvent("amqp://b", true);
    Out()->PublishEvent("amqp://f", false);
    Out()->PublishEvent("amqp://i", -5);
    Out()->PublishEvent("amqp://d", 2.5);
    Out()->PublishEvent("amqp://tiny", 0.0000001);
    Out()->PublishEvent("amqp://s", "as is");
    Out()->PublishEvent("amqp://e", "");
    Out()->PublishEvent("system_Command_Value", "x");
    Out()->PublishEvent("amqp://system_Command_Value", "y");
    Out()->PublishEvent("page_amqp://inside", "z");
    EXPECT_EQ(Drain(), (Sent{{"amqp://b", "true"},
                             {"amqp://f", "false"},
                             {"amqp://i", "-5"},
                             {"amqp://d", "2.500000"},
                             {"amqp://tiny", "0.000000"},
                             {"amqp://s", "as is"},
                             {"amqp://e", ""},
                             {"amqp://system_Command_Value", "x"},
                             {"amqp://system_Command_Value", "y"},
                             {"page_amqp://inside", "z"}}));
}

TEST_F(BindingFixture, AfterABrokerRestartTheLastValueOfEveryAddressGoesOutAgain)
{
    Out()->PublishEvent("amqp://p_A_Value", 1);
    Out()->PublishEvent("p_B_Value", "x");
    Out()->PublishEvent("amqp://p_A_Value", 2);
    Drain();
    Out()->PublishEvent("amqp://p_C_Value", 3.5);
    Drain();
    // A newer value waits: it goes out in its turn, the older one not again.
    Out()->PublishEvent("p_A_Value", 4);

    Out()->PublishAgain();
    EXPECT_EQ(Drain(), (Sent{{"amqp://p_B_Value", "x"}, {"amqp://p_C_Value", "3.500000"}, {"amqp://p_A_Value", "4"}}));
    Out()->PublishAgain();
    EXPECT_EQ(Drain(), (Sent{{"amqp://p_A_Value", "4"}, {"amqp://p_B_Value", "x"}, {"amqp://p_C_Value", "3.500000"}}));
}

TEST_F(BindingFixture, OutboundWaitsForAReceiverAndAFailedSendCostsOneValue)
{
    Out()->SetSender(nullptr);
    Out()->PublishEvent("amqp://a", 1);
    Out()->PublishEvent("amqp://b", 2);
    Out()->Pass();
    EXPECT_EQ(Out()->GetEventQueue().size(), 2u) << "no receiver: the values wait";

    Sent got;
    Out()->SetSender([&](const std::string& address, const std::string& value) {
        if (address == "amqp://a")
            throw std::runtime_error("connection lost");
        got.emplace_back(address, value);
    });
    testing::internal::CaptureStdout();
    Out()->Resume();
    EXPECT_TRUE(ArvexTest::WaitUntil([] { return Out()->GetEventQueue().empty(); }, 5000));
    Out()->Stop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ParamToHmiBroker::Execute exception: connection lost\n");
    EXPECT_EQ(got, (Sent{{"amqp://b", "2"}}));
}

} // namespace
