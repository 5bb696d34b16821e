/*
 * Pins down the rules of data values and groups that the MQTT link relies on, with no broker
 * involved: the tests call DeserializeFromRemote and SerializeForRemote themselves, as receiving
 * and sending would. Two flags run through most of them. Set raises the local flag and
 * SerializeForRemote clears it; an accepted remote text raises the remote flag and Get clears it.
 * Reading a value therefore has side effects, and the order of the checks within a test matters.
 */
#include "data/DataGroup.h"
#include "data/DataLog.h"
#include "data/DataValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct DoubleCase {
    double mOld;
    double mNew;
    bool mChanges;
};

class DataValueDoubleSet : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DataValueDoubleSet, ComparesInMillionths) {
    const auto& c = GetParam();
    DataValueDouble value("v", c.mOld);
    value.Set(c.mNew);
    EXPECT_EQ(value.HasChangedLocally(), c.mChanges) << c.mOld << " -> " << c.mNew;
    // A Set that counts as no change also leaves the old number stored. Small steps are thus
    // measured from the last accepted value, and a slow drift is still noticed once it adds up.
    EXPECT_EQ(value.Get(), c.mChanges ? c.mNew : c.mOld);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataValueDoubleSet,
    ::testing::Values(DoubleCase{1.0, 1.0000004, false}, DoubleCase{1.0, 1.000002, true},
                      // 1.000001 * 1e6 is just below 1000001 and truncates to 1000000
                      DoubleCase{1.0, 1.000001, false}, DoubleCase{1.0000001, 1.0000009, false},
                      DoubleCase{0.9999999, 1.0, true}, DoubleCase{-1.0, -1.0000004, false},
                      DoubleCase{0.0, -0.0000009, false}, DoubleCase{0.0, 0.000001, true},
                      // far outside the range of the millionths
                      DoubleCase{1e300, 1e300, false}, DoubleCase{1e300, 2e300, true},
                      DoubleCase{1.0, std::numeric_limits<double>::infinity(), true}));

// NaN is unequal even to itself, so a plain comparison would report a change on every Set. The
// serialization in between clears the flag, so the last check sees the second Set alone.
TEST(DataValueDouble, NotANumberIsSetOnceAndThenEqual) {
    DataValueDouble value("v", 1.0);
    value.Set(std::nan(""));
    EXPECT_TRUE(value.HasChangedLocally());
    value.SerializeForRemote();
    value.Set(std::nan(""));
    EXPECT_FALSE(value.HasChangedLocally());
}

TEST(DataValue, ForcedSetMarksAnUnchangedValue) {
    DataValueInteger value("v", 4);
    value.Set(4);
    EXPECT_FALSE(value.HasChangedLocally());
    value.Set(4, true);
    EXPECT_TRUE(value.HasChangedLocally());
    // Not only a check of the text: this call clears the local flag that the next line tests.
    EXPECT_EQ(value.SerializeForRemote(), "4");
    EXPECT_FALSE(value.HasChangedLocally());
#if defined(ARVEX_DATA_APP)
    value.ForceUpdate();
    EXPECT_TRUE(value.HasChangedLocally());
    EXPECT_EQ(value.Get(), 4);
#endif
}

// Content from a peer must not count as a local change, or it would be published back. As Get
// clears the remote flag, a reader has to ask HasChangeRemotely first.
TEST(DataValue, RemoteFlagIsClearedByGet) {
    DataValueString value("v", "a");
    value.DeserializeFromRemote("b");
    EXPECT_TRUE(value.HasChangeRemotely());
    EXPECT_FALSE(value.HasChangedLocally());
    EXPECT_TRUE(value.EqualTo("b"));
    EXPECT_EQ(value.Get(), "b");
    EXPECT_FALSE(value.HasChangeRemotely());
}

// One text from a peer; when it is refused, mStored is the form of the initial value.
struct ReadCase {
    const char* mText;
    bool mAccepted;
    const char* mStored; // text form after reading
};

// Builds a fresh value for each case, so no flag or content carries over. Comparing the serialized
// form lets one helper serve every value type.
template <typename Value, typename T>
void CheckRead(T aInitial, const ReadCase& c) {
    Value value("v", aInitial);
    value.DeserializeFromRemote(c.mText);
    EXPECT_EQ(value.HasChangeRemotely(), c.mAccepted) << "\"" << c.mText << "\"";
    EXPECT_EQ(value.SerializeForRemote(), c.mStored) << "\"" << c.mText << "\"";
}

// Starting from true tells a refusal from a reading of false. The first case also shows that the
// remote flag marks an accepted arrival, even when the content stays the same.
TEST(DataValueBoolean, ReadsItsOwnFormsAndRefusesTheRest) {
    // Any other text keeps the old value rather than reading as false.
    for (const ReadCase& c : {ReadCase{"true", true, "true"}, ReadCase{"1", true, "true"}, ReadCase{"yes", true, "true"},
                              ReadCase{"TRUE", false, "true"}, ReadCase{"no", true, "false"},
                              ReadCase{"0", true, "false"}, ReadCase{"false", true, "false"},
                              ReadCase{"", false, "true"}, ReadCase{"true ", false, "true"}, ReadCase{"on", false, "true"}})
        CheckRead<DataValueBoolean>(true, c);
    // Repeated from false, where a refused text must not turn the value true.
    for (const ReadCase& c : {ReadCase{"False", false, "false"}, ReadCase{"2", false, "false"},
                              ReadCase{"yes", true, "true"}})
        CheckRead<DataValueBoolean>(false, c);
}

// Leading blanks and trailing text are tolerated, but a number too large or too small for a double
// is refused and 7.0 stays.
TEST(DataValueDouble, ReadsTheLeadingNumber) {
    for (const ReadCase& c :
         {ReadCase{"2.5", true, "2.500000"}, ReadCase{"  -3.25mm", true, "-3.250000"}, ReadCase{"1e3", true, "1000.000000"},
          ReadCase{"abc", false, "7.000000"}, ReadCase{"", false, "7.000000"}, ReadCase{"1e999", false, "7.000000"},
          ReadCase{"1e-999", false, "7.000000"}})
        CheckRead<DataValueDouble>(7.0, c);
}

// The limits of 32 bits are accepted; one above them is refused, neither wrapped nor clamped.
TEST(DataValueInteger, ReadsTheLeadingInteger) {
    for (const ReadCase& c :
         {ReadCase{"12ab", true, "12"}, ReadCase{" -42", true, "-42"}, ReadCase{"+8", true, "8"},
          ReadCase{"2147483647", true, "2147483647"}, ReadCase{"-2147483648", true, "-2147483648"},
          ReadCase{"2147483648", false, "5"}, ReadCase{"99999999999999999999", false, "5"},
          ReadCase{"x1", false, "5"}, ReadCase{"", false, "5"}})
        CheckRead<DataValueInteger>(5, c);
}

// Empty text is valid content here, whereas numbers and booleans refuse it.
TEST(DataValueString, KeepsTheTextAsItIs) {
    for (const ReadCase& c : {ReadCase{" a b\t", true, " a b\t"}, ReadCase{"", true, ""}})
        CheckRead<DataValueString>(std::string("x"), c);
}

TEST(DataValue, TextForms) {
    EXPECT_EQ(DataValueDouble("d", 2.0).SerializeForRemote(), "2.000000");
    EXPECT_EQ(DataValueDouble("d", 1e-7).SerializeForRemote(), "0.000000");
    EXPECT_EQ(DataValueDouble("d", -1.5).SerializeForRemote(), "-1.500000");
    EXPECT_EQ(DataValueDouble("d", 1e20).SerializeForRemote(), "100000000000000000000.000000");
    // 301 digits before the point, then the point and six decimals: 308 characters in fixed
    // notation.
    EXPECT_EQ(DataValueDouble("d", 1e300).SerializeForRemote().size(), 301u + 7u);
    EXPECT_EQ(DataValueBoolean("b", true).SerializeForRemote(), "true");
    EXPECT_EQ(DataValueBoolean("b", false).SerializeForRemote(), "false");
    EXPECT_EQ(DataValueInteger("i", -17).SerializeForRemote(), "-17");
}

// The default depends on the build: a new value is no master with ARVEX_DATA_APP and is one
// without it. Changing mastership raises no change flag.
TEST(DataValue, MastershipOfANewValue) {
    DataValueInteger value("v", 0);
#if defined(ARVEX_DATA_APP)
    EXPECT_FALSE(value.IsMaster());
    value.SetMaster(true);
    EXPECT_TRUE(value.IsMaster());
#else
    EXPECT_TRUE(value.IsMaster());
    value.SetNotMaster();
    EXPECT_FALSE(value.IsMaster());
#endif
    EXPECT_FALSE(value.HasChangedLocally());
    EXPECT_FALSE(value.HasChangeRemotely());
    EXPECT_FALSE(value.IsConnected());
    EXPECT_FALSE(value.IsListeningToRemoteChanges());
    EXPECT_FALSE(value.HasTopicLink());
}

// The original is never read with Get before the copy, as that would clear the remote flag the
// copy is to take over.
TEST(DataValue, CopyKeepsNameLinkFlagsAndValue) {
    DataValueString original("name", "text");
    original.SetTopicLink("other/topic");
    original.ListenToRemoteChanges(true);
    original.SetIsConnected(true);
    original.DeserializeFromRemote("remote");
    original.Set("local");
    DataValueString copy(original);
    EXPECT_EQ(copy.GetName(), "name");
    EXPECT_EQ(copy.GetTopicLink(), "other/topic");
    EXPECT_TRUE(copy.IsListeningToRemoteChanges());
    EXPECT_TRUE(copy.IsConnected());
    EXPECT_TRUE(copy.HasChangeRemotely());
    EXPECT_TRUE(copy.HasChangedLocally());
    EXPECT_EQ(copy.IsMaster(), original.IsMaster());
    EXPECT_TRUE(copy.EqualTo("local"));
}

TEST(DataGroup, EntriesAreKeptByNameAndReplaced) {
    DataGroup root("kv4");
    DataGroup chuck("chuck"), chuckAgain("chuck"), door("door");
    DataValueInteger state("state", 1), stateAgain("state", 2), alpha("alpha", 3);
    std::vector<std::string> reports;
    // The sink lambda captures nothing, so it reaches the local vector through this static
    // pointer.
    static std::vector<std::string>* sReports = nullptr;
    sReports = &reports;
    DataLog::SetSink([](const std::string& aText) { sReports->push_back(aText); });
    EXPECT_TRUE(root.AddGroup(&door));
    EXPECT_TRUE(root.AddGroup(&chuck));
    EXPECT_TRUE(root.AddGroup(&chuck));  // the same group again: nothing to refuse
    EXPECT_TRUE(reports.empty());
    // A second group of a taken name is refused and reported, not swapped in.
    EXPECT_FALSE(root.AddGroup(&chuckAgain));
    // Removed before the assertion that can leave the test early, so no later log line reaches the
    // vector once it is gone.
    DataLog::SetSink(nullptr);
    EXPECT_EQ(root.GetGroup("chuck"), &chuck);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("kv4 already holds a group named chuck"), std::string::npos) << reports[0];
    root.ReplaceGroup(&chuckAgain);
    root.AddValue(&state);
    root.AddValue(alpha);
    // Unlike AddGroup, AddValue lets the newcomer take over a name already in use.
    root.AddValue(&stateAgain);

    EXPECT_EQ(root.GetGroup("chuck"), &chuckAgain);
    EXPECT_EQ(root.GetValue("state"), &stateAgain);
    EXPECT_TRUE(root.GroupExist("door"));
    EXPECT_FALSE(root.GroupExist("state"));
    EXPECT_TRUE(root.ValueExist("alpha"));
    EXPECT_EQ(root.GetGroup("nothing"), nullptr);
    EXPECT_EQ(root.GetValue("nothing"), nullptr);

    // Iteration follows the names, not the order of adding: door was added before chuck, and state
    // before alpha.
    std::vector<std::string> groups, values;
    for (auto it = root.GetDataGroupBegin(); it != root.GetDataGroupEnd(); ++it)
        groups.push_back(it->first);
    for (auto it = root.GetDataValueBegin(); it != root.GetDataValueEnd(); ++it)
        values.push_back(it->second->GetName());
    EXPECT_EQ(groups, (std::vector<std::string>{"chuck", "door"}));
    EXPECT_EQ(values, (std::vector<std::string>{"alpha", "state"}));
}

TEST(DataGroup, ClearIsConnectedReachesEveryLevel) {
    DataGroup root("kv4"), a("a"), b("b");
    DataValueBoolean v1("v1", false), v2("v2", false), v3("v3", false);
    root.AddGroup(&a);
    a.AddGroup(&b);
    root.AddValue(&v1);
    a.AddValue(&v2);
    b.AddValue(&v3);
    // New values start unconnected, so without this the checks below would prove nothing.
    for (DataValue* v : {static_cast<DataValue*>(&v1), static_cast<DataValue*>(&v2), static_cast<DataValue*>(&v3)})
        v->SetIsConnected(true);
    root.ClearIsConnected();
    EXPECT_FALSE(v1.IsConnected());
    EXPECT_FALSE(v2.IsConnected());
    EXPECT_FALSE(v3.IsConnected());
}

} // namespace
