/*
 * Exercises the parameter base class through a small integer kind defined here: its byte header,
 * its empty, valid and changed flags, and the link that copies a value between two partners.
 * LinkedIntParam sets the base flags itself and counts the copies it pulls, while CodeRecorder
 * keeps the code of each notification, so a test can tell a silent change from an announced one.
 */
#include "nutils/param/NParam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NUtils;

namespace {

// A minimal kind: one integer that the link partner copies.
class LinkedIntParam : public NParam {
public:
    explicit LinkedIntParam(bool required, const std::string& name = "(none)") : NParam(INT_PARAM, name, required) {}
    int value = 0;
    int fromLink = 0;
    // The value and flags are in place before NotifyObservers, so an observer that reads back sees
    // the new state. UpdateLinkedValue comes last and makes the partner pull the value: a.Set(5)
    // on an enabled link ends with 5 in b.
    void Set(int v)
    {
        value = v;
        mEmpty = false;
        mValueChanged = true;
        SetChanged(true, nullptr);
        NotifyObservers();
        UpdateLinkedValue();
    }
    bool IsValid() const override { return mValid; }
    void SetValueAsString(const std::string& t, bool, void*, bool) override { Set(std::stoi(t)); }
    void SetDefaultValueAsString(const std::string&) override {}
    bool IsSetToDefault() const override { return false; }
    void ResetToDefault() override {}
    std::string GetDefaultToString() const override { return ""; }
    std::string ToString() const override { return std::to_string(value); }
    // Pulls from the partner and leaves it untouched; because it does not go through Set, the copy
    // is not sent back. The cast holds only while both ends of the link are LinkedIntParam.
    void UpdateFromLink() override
    {
        ++fromLink;
        value = static_cast<LinkedIntParam*>(mLinkPartner)->value;
        mEmpty = false;
    }
    void AutoEnableLink() override {}
};

struct CodeRecorder : NObserver {
    std::vector<intptr_t> codes;
    void UpdateObserver(NObservable*, void* a) override { codes.push_back(NObservable::CodeOf(a)); }
};

std::string Hex(NIoStream& s)
{
    std::string out;
    char buf[4];
    while (!s.IsEmpty()) {
        // Without the cast a byte such as FF could be sign extended and fill the buffer with FFF.
        // The read has to take the byte out, since the loop ends on an empty stream.
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(s.Read(true)));
        out += out.empty() ? buf : std::string(" ") + buf;
    }
    return out;
}

} // namespace

TEST(NParam, HeaderBytesAndReadBack)
{
    LinkedIntParam p(true, "abc");
    p.Set(1);
    auto out = std::make_shared<NOutputStream>();
    p.WriteObject(out);
    // Hex drains what it prints, so it gets a copy and out still holds the header for the
    // read-back below.
    NIoStream snapshot(*out);
    EXPECT_EQ(Hex(snapshot), "01 00 00 00 FF 00 FF 61 62 63 00");

    // Reading a header written by another kind takes its type code too.
    LinkedIntParam other(false);
    // Set beforehand so that the check after reading shows ReadObject leaves the changed flag
    // alone.
    other.SetValueChanged(true);
    auto in = std::make_shared<NInputStream>();
    in->WriteBinaryStream(out.get());
    other.ReadObject(in);
    EXPECT_EQ(other.GetType(), NParam::INT_PARAM);
    EXPECT_EQ(other.GetName(), "abc");
    EXPECT_TRUE(other.IsValueRequired());
    EXPECT_FALSE(other.IsEmpty());
    EXPECT_TRUE(other.IsValid());
    EXPECT_TRUE(other.HasValueChanged());
    EXPECT_TRUE(in->IsEmpty());

    // A bad bool byte fails in the stream; fields read before keep their values.
    auto bad = std::make_shared<NInputStream>();
    // The type code 7 is read whole before the byte 1, which is neither of the written bool bytes
    // 00 and FF, so the type has already changed when the exception comes.
    bad->WriteBinaryInt(7);
    bad->Write(char(1));
    EXPECT_THROW(other.ReadObject(bad), NWUtilsException);
    EXPECT_EQ(other.GetType(), 7);
}

TEST(NParam, ClearAndEmptyRules)
{
    struct Case { bool required; bool validAfterClear; } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        LinkedIntParam p(c.required);
        CodeRecorder counter;
        p.AddObserver(&counter);
        p.Set(3);
        p.SetSaved();
        p.Clear();
        EXPECT_TRUE(p.IsEmpty());
        EXPECT_EQ(p.IsValid(), c.validAfterClear);
        // One code comes from Set and one from Clear; SetSaved tells nobody.
        EXPECT_EQ(counter.codes, (std::vector<intptr_t>{0, 0}));
        EXPECT_FALSE(p.HasValueChanged());
        // Clear changes flags, not the stored number.
        EXPECT_EQ(p.value, 3);
        p.SetEmpty(false);
        EXPECT_EQ(p.IsValid(), c.validAfterClear); // clearing the flag leaves valid alone
    }
    LinkedIntParam p(true);
    p.SetEmpty(true);
    EXPECT_FALSE(p.IsValid());
}

TEST(NParam, LinksFollowAndSwitch)
{
    LinkedIntParam a(true), b(true);
    CodeRecorder bObs;
    b.AddObserver(&bObs);

    // Linking an empty parameter switches both flags but copies nothing.
    a.LinkWith(&b, true);
    EXPECT_TRUE(a.IsLinkEnabled());
    EXPECT_TRUE(b.IsLinkEnabled());
    EXPECT_EQ(b.fromLink, 0);
    EXPECT_TRUE(bObs.codes.empty());

    a.Set(5);
    EXPECT_EQ(b.value, 5);
    b.Set(7);
    EXPECT_EQ(a.value, 7);

    // Switching on with update copies and tells the partner's observers.
    a.EnableLink(false, true);
    EXPECT_FALSE(b.IsLinkEnabled());
    a.Set(9);
    EXPECT_EQ(b.value, 7);
    bObs.codes.clear();
    a.EnableLink(true, true);
    EXPECT_EQ(b.value, 9);
    EXPECT_EQ(bObs.codes, (std::vector<intptr_t>{0}));

    // Clear reaches the partner only through an enabled link.
    a.Clear();
    EXPECT_TRUE(b.IsEmpty());
    // This also refills a, as the link is still on; the link is then switched off, so the second
    // Clear stops at a.
    b.Set(1);
    a.EnableLink(false, false);
    a.Clear();
    EXPECT_FALSE(b.IsEmpty());

    LinkedIntParam lone(true);
    // Without a partner there is nothing to enable, so the request is dropped.
    lone.EnableLink(true, true);
    EXPECT_FALSE(lone.IsLinkEnabled());

    NParam::StaticSetValueAsString(&lone, "42");
    EXPECT_EQ(lone.value, 42);
}

// When the inner block ends, c dies first and then b, whose own partner was c while a still
// pointed at b. The end of b must therefore also clear the pointer held by a, or the a.Set(3)
// below would make a dead object pull the value.
TEST(NParam, SurvivorOfALinkedPairIsDetached)
{
    LinkedIntParam a(true);
    {
        LinkedIntParam b(true);
        a.LinkWith(&b, true);
        LinkedIntParam c(true);
        b.LinkWith(&c, true); // a still points at b
    }
    EXPECT_EQ(a.GetLinkPartner(), nullptr);
    EXPECT_FALSE(a.IsLinkEnabled());
    a.Set(3); // must not reach the destroyed partner
    a.Clear();
}
