// Members held by pointer (the widget kinds of UxWidget, the cells of a
// table, the values of a combo entry, the page kinds of UxPage and the slots
// of UxCustomPage): they cost a pointer while unset and otherwise behave as
// the members held by value did, on the wire and in C++.

#include <gtest/gtest.h>

#include "WireSupport.h"

#include "DataEntry_types.h"
#include "DataWidget_types.h"
#include "Pages_types.h"

using namespace hmitest;

namespace {

UxDataDouble Entry(const std::string& label) {
    UxDataDouble d;
    d.label.__set_value(label);
    d.currentValue.__set_value(2.5);
    d.currentValue.__set_value_URI("amqp://p_" + label + "_Value");
    return d;
}

} // namespace

TEST(HmiHeldMembers, UnsetKindsCostAPointerEach) {
    // By value a widget was 9,216 bytes, a page 97,336.
    EXPECT_LT(sizeof(UxWidget), 512u);
    EXPECT_LT(sizeof(tableCell), 128u);
    EXPECT_LT(sizeof(UxPage), 512u);
    EXPECT_LT(sizeof(UxCustomPage), 256u);
    const UxWidget w;
    EXPECT_FALSE(w.doubleWidget);
    EXPECT_FALSE(w.actionWidget);
}

TEST(HmiHeldMembers, CopiesAreDeepAndCompareByContent) {
    UxWidget original;
    original.__set_index(3);
    original.__set_doubleWidget(Entry("Size"));

    UxWidget copy(original);
    ASSERT_TRUE(copy.doubleWidget);
    EXPECT_NE(copy.doubleWidget.get(), original.doubleWidget.get());
    EXPECT_TRUE(copy == original);
    copy.doubleWidget->label.__set_value("Other");
    EXPECT_EQ(original.doubleWidget->label.value, "Size");
    EXPECT_FALSE(copy == original);

    UxWidget assigned;
    assigned.__set_intWidget(UxDataInt());
    assigned = original;
    EXPECT_TRUE(assigned == original);
    EXPECT_FALSE(assigned.__isset.intWidget);
    assigned.doubleWidget->currentValue.__set_value(9.0);
    EXPECT_EQ(original.doubleWidget->currentValue.value, 2.5);
    EXPECT_EQ(Encode(UxWidget(original)), Encode(original));

    UxWidget other;
    swap(other, original);
    EXPECT_EQ(other.doubleWidget->label.value, "Size");
    EXPECT_FALSE(original.doubleWidget);
    EXPECT_FALSE(original.__isset.doubleWidget);
}

TEST(HmiHeldMembers, AMarkedEmptyHolderActsAsTheDefaultStructure) {
    // The mark set by hand, nothing held: written, printed and compared as a
    // default-constructed structure, as a member held by value was.
    UxWidget marked;
    marked.__isset.intWidget = true;
    UxWidget filled;
    filled.__set_intWidget(UxDataInt());
    EXPECT_EQ(Encode(marked), Encode(filled));
    EXPECT_EQ(Text(marked), Text(filled));
    EXPECT_TRUE(marked == filled);
}

TEST(HmiHeldMembers, ReadingKeepsWhatItReadAndWhatTheInputLacks) {
    // A text entry with its required fields only: the compiler's own reading
    // dropped such a structure after reading it.
    UxWidget plain;
    plain.__set_stringWidget(UxDataString());
    const Bytes bytes = Encode(plain);
    const auto back = Decode<UxWidget>(bytes);
    ASSERT_TRUE(back.stringWidget);
    EXPECT_TRUE(back.__isset.stringWidget);
    EXPECT_EQ(Encode(back), bytes);

    // Read into a holder that already holds a structure: the fields the
    // input lacks keep their values.
    UxWidget target;
    target.__set_doubleWidget(Entry("Size"));
    target.doubleWidget->__set_unit(UxString());
    target.doubleWidget->unit.__set_value("mm");
    UxWidget incoming;
    incoming.__set_doubleWidget(Entry("Depth"));
    DecodeInto(target, Encode(incoming));
    EXPECT_EQ(target.doubleWidget->label.value, "Depth");
    EXPECT_TRUE(target.doubleWidget->__isset.unit);
    EXPECT_EQ(target.doubleWidget->unit.value, "mm");
}

TEST(HmiHeldMembers, PrintedLikeMembersHeldByValue) {
    UxWidget w;
    w.__set_index(1);
    w.__set_doubleWidget(Entry("Size"));
    const std::string text = Text(w);
    EXPECT_EQ(text.rfind("UxWidget(index=1, boolWidget=<null>, stringWidget=<null>, intWidget=<null>, ", 0), 0u)
        << text;
    EXPECT_NE(text.find("doubleWidget=" + Text(*w.doubleWidget) + ", imageWidget=<null>"), std::string::npos)
        << text;
}
