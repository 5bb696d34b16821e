// The bridges between parameters and data-tree values, without a broker.
#include "machine/part/NIoData.h"

#include "nutils/param/NObservable.h"

#include <gtest/gtest.h>


namespace {

class CountingObserver : public NUtils::NObserver {
public:
    void UpdateObserver(NUtils::NObservable*, void*) override { ++count; }
    int count = 0;
};

// The parameter starts at !value. For a refused text that start is also the expected end: "YES"
// has value false, so the parameter starts true and must stay true. Were it misread as false, the
// value would show it; were it read as true, the returned flag would.
struct BoolCase {
    const char* text;
    bool value;
    bool accepted;
};

class BooleanBridge : public testing::TestWithParam<BoolCase> {};

TEST_P(BooleanBridge, ReadsTheLinksWordsAndKeepsItsValueForOthers)
{
    // Starting from the opposite value: a refused text keeps it.
    NUtils::NBoolParam param(!GetParam().value);
    NIoDataBoolean bridge("flag", &param);
    EXPECT_EQ(bridge.DeserializeFromRemote(GetParam().text), GetParam().accepted) << GetParam().text;
    EXPECT_EQ(param.GetValue(), GetParam().accepted ? GetParam().value : !GetParam().value) << GetParam().text;
    // A value that came from the remote side must not count as a local change, or it would be sent
    // straight back.
    EXPECT_FALSE(bridge.HasChangedLocally());
}

// The words are case-sensitive: "yes" is read, "YES" and "True" are refused. An empty text is
// refused too, not taken as false.
INSTANTIATE_TEST_SUITE_P(Words, BooleanBridge,
                         testing::Values(BoolCase{"true", true, true}, BoolCase{"1", true, true},
                                         BoolCase{"yes", true, true}, BoolCase{"YES", false, false},
                                         BoolCase{"True", false, false}, BoolCase{"false", false, true},
                                         BoolCase{"0", false, true}, BoolCase{"", false, false}));

// Shared by the double and the integer tests. A double holds each 32-bit integer exactly, so
// 2147483647.0 survives the cast back to int.
struct NumberCase {
    const char* text;
    double expected; // the value after the message
};

class DoubleBridge : public testing::TestWithParam<NumberCase> {};

TEST_P(DoubleBridge, KeepsItsValueForTextsThatAreNoFiniteNumber)
{
    NUtils::NDoubleParam param(false);
    // 12.5 is the value a refused text must leave behind. The limits lie far outside the values in
    // the table, so clamping cannot explain a result.
    param.Init(12.5, -1e9, 1e9, "Speed");
    NIoDataDouble bridge("speed", &param);
    CountingObserver observer;
    param.AddObserver(&observer);
    bridge.DeserializeFromRemote(GetParam().text);
    EXPECT_DOUBLE_EQ(bridge.Peek(), GetParam().expected) << GetParam().text;
    EXPECT_DOUBLE_EQ(param.GetValue(), GetParam().expected);
    // The observer is declared last and so destroyed first; it has to be taken off the parameter
    // before that.
    param.RemoveObserver(&observer);
}

// Leading blanks are skipped and text after the number is ignored, so "8.5 percent" gives 8.5.
// "nan" and "inf" parse as doubles and 1e999 overflows one, yet all three leave 12.5.
INSTANTIATE_TEST_SUITE_P(Texts, DoubleBridge,
                         testing::Values(NumberCase{"33.25", 33.25}, NumberCase{"  7", 7.0},
                                         NumberCase{"8.5 percent", 8.5}, NumberCase{"abc", 12.5},
                                         NumberCase{"", 12.5}, NumberCase{"nan", 12.5}, NumberCase{"inf", 12.5},
                                         NumberCase{"1e999", 12.5}));

class IntegerBridge : public testing::TestWithParam<NumberCase> {};

TEST_P(IntegerBridge, ReadsTheLeadingIntegerWithin32Bits)
{
    NUtils::NIntParam param(false);
    // With the whole int range allowed, the parameter's limits refuse nothing here; keeping 5 is
    // the bridge's own decision.
    param.Init(5, INT_MIN, INT_MAX, "Time");
    NIoDataInteger bridge("time", &param);
    bridge.DeserializeFromRemote(GetParam().text);
    EXPECT_EQ(param.GetValue(), static_cast<int>(GetParam().expected)) << GetParam().text;
}

// "12.7" is cut at the point, not rounded to 13. 2147483648 is one above INT_MAX and leaves 5,
// neither wrapping to a negative number nor stopping at the maximum.
INSTANTIATE_TEST_SUITE_P(Texts, IntegerBridge,
                         testing::Values(NumberCase{"2500", 2500}, NumberCase{"12.7", 12}, NumberCase{"-3", -3},
                                         NumberCase{"2147483647", 2147483647.0},
                                         NumberCase{"2147483648", 5}, NumberCase{"99999999999999999999", 5},
                                         NumberCase{"x1", 5}));

TEST(IoData, AFailedParseStillHandsTheKeptValueToTheParameter)
{
    NUtils::NDoubleParam param(false);
    param.Init(1.0, 0.0, 100.0, "Speed");
    NIoDataDouble bridge("speed", &param);
    // Changed after the bridge was built: the value kept through the failed parse must be this
    // 4.0, not the 1.0 the bridge started with.
    param.SetValue(4.0, false, nullptr, true, true);
    bridge.DeserializeFromRemote("garbage");
    EXPECT_DOUBLE_EQ(param.GetValue(), 4.0);
    // The parameter has already taken the value, so no remote change is left pending.
    EXPECT_FALSE(bridge.HasChangeRemotely());
}

TEST(IoData, EqualValuesPublishNothingAndForceUpdatePublishesAnyway)
{
    NUtils::NStringParam requested("OFF");
    NIoDataString bridge("_requestedState", &requested);
    // The bridge takes the parameter's value when it is built, and that first value does not count
    // as a change to publish.
    EXPECT_EQ(bridge.Peek(), "OFF");
    EXPECT_FALSE(bridge.HasChangedLocally());

    requested.SetValue("OFF");
    EXPECT_FALSE(bridge.HasChangedLocally());
    requested.SetValue("OPEN");
    EXPECT_TRUE(bridge.HasChangedLocally());
    // Serializing also clears the local-change mark, which is why the next check finds nothing to
    // publish.
    EXPECT_EQ(bridge.SerializeForRemote(), "OPEN");
    EXPECT_FALSE(bridge.HasChangedLocally());

    // Marks the unchanged "OPEN" for publishing again, so the same request can go out twice.
    bridge.ForceUpdate();
    EXPECT_TRUE(bridge.HasChangedLocally());
    EXPECT_EQ(bridge.SerializeForRemote(), "OPEN");
}

TEST(IoData, ARemoteChangeDoesNotEchoBack)
{
    NUtils::NIntParam param(false);
    param.Init(100, 0, 1000, "Time");
    NIoDataInteger bridge("time", &param);
    bridge.DeserializeFromRemote("250");
    EXPECT_EQ(param.GetValue(), 250);
    EXPECT_FALSE(bridge.HasChangedLocally());
    EXPECT_FALSE(bridge.HasChangeRemotely()); // the parameter read it
}

// With a null parameter the bridge holds the value itself, starting from 0.0.
TEST(IoData, AnUnboundBridgeIsAPlainValue)
{
    NIoDataDouble bridge("free", nullptr);
    EXPECT_DOUBLE_EQ(bridge.Peek(), 0.0);
    bridge.DeserializeFromRemote("3.5");
    EXPECT_DOUBLE_EQ(bridge.Get(), 3.5);
    bridge.ForceUpdate();
    // Doubles go out with six decimals, so 3.5 becomes "3.500000".
    EXPECT_EQ(bridge.SerializeForRemote(), "3.500000");
}

} // namespace
