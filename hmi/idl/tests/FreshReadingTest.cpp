// readFresh(): a structure that already holds a message reads the next one
// exactly as a default-constructed structure would read it with read(),
// while it uses its storage again.

#include <gtest/gtest.h>

#include "PageSamples.h"
#include "WireSupport.h"

#include "Actions_types.h"
#include "DataEntry_types.h"
#include "Pages_types.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace hmitest;

namespace {

// The pages of the schema tests and of the fuzzing corpus that a fresh page
// reads (the corpus also holds other messages).
std::vector<std::pair<std::string, Bytes>> Pages() {
    std::vector<std::pair<std::string, Bytes>> pages;
    for (const auto& [name, page] : SamplePages()) pages.emplace_back(name, Encode(page));
    UxPage tree;
    tree.__set_id("diagnostic");
    tree.__set_pageDataTree(SampleDataTree(3, 4, 6));
    pages.emplace_back("small tree", Encode(tree));
    tree.__set_pageDataTree(SampleDataTree(5, 2, 9));
    pages.emplace_back("other tree", Encode(tree));
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(ARVEX_SOURCE_DIR) / "hmi/fuzz/corpus")) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (ReadFailureKind<UxPage>(bytes) == -1) pages.emplace_back(file.filename().string(), bytes);
    }
    return pages;
}

UxString Label(const std::string& value, const std::string& uri) {
    UxString s;
    s.__set_value(value);
    s.__set_value_URI(uri);
    return s;
}

UxWidget DoubleWidget(const std::string& label) {
    UxDataDouble d;
    d.__set_label(Label(label, "amqp://p_" + label + "_UILabel"));
    d.currentValue.__set_value(1.25);
    d.__set_unit(Label("mm", ""));
    UxWidget w;
    w.__set_index(3);
    w.__set_doubleWidget(d);
    return w;
}

UxWidgetGroup Group(int widgets) {
    UxWidgetGroup g;
    g.__set_groupUid("g" + std::to_string(widgets));
    for (int i = 0; i < widgets; ++i) g.widgets.push_back(DoubleWidget("w" + std::to_string(i)));
    return g;
}

} // namespace

TEST(HmiFreshReading, EveryPageReadOverAnyOtherGivesWhatAFreshPageReads) {
    const auto pages = Pages();
    ASSERT_GE(pages.size(), 30u);
    for (const auto& [earlierName, earlier] : pages) {
        UxPage reused;
        DecodeFreshInto(reused, earlier);
        for (const auto& [laterName, later] : pages) {
            SCOPED_TRACE(laterName + " over " + earlierName);
            UxPage current = reused;
            DecodeFreshInto(current, later);
            const auto fresh = Decode<UxPage>(later);
            EXPECT_TRUE(current == fresh);
            EXPECT_EQ(Encode(current), Encode(fresh));
            EXPECT_EQ(Text(current), Text(fresh));
        }
    }
}

TEST(HmiFreshReading, MembersTheInputLacksTakeTheirDefaultsAndFlags) {
    UxCommand earlier;
    earlier.__set_commandType(UxCommandType::SET_VALUE);
    earlier.__set_newPageId("next");
    earlier.__set_iconNormal(Label("file://icons/a.svg", "amqp://p_Icon"));
    earlier.__set_hasStatusLight(true);
    earlier.__set_bgColor(Label("bg-red", "amqp://p_Color"));
    earlier.__set_label(Label("Go", "amqp://p_Label"));
    UxCommand command;
    DecodeFreshInto(command, Encode(earlier));
    ASSERT_EQ(command.newPageId, "next");

    // Only the required field: every other member as in a default command,
    // also those a default command marks set and gives its own values
    // (bgColor is "bg-white" there, not the empty text of a plain UxString).
    UxCommand bare;
    bare.__set_commandType(UxCommandType::SEND_EVENT);
    const Bytes typeOnly = JoinFields({SplitFields(Encode(bare)).front()});
    DecodeFreshInto(command, typeOnly);
    EXPECT_EQ(command.commandType, UxCommandType::SEND_EVENT);
    EXPECT_EQ(command.newPageId, "");
    EXPECT_FALSE(command.__isset.newPageId);
    EXPECT_EQ(command.iconNormal.value, "");
    EXPECT_EQ(command.iconNormal.value_URI, "");
    EXPECT_FALSE(command.__isset.iconNormal);
    EXPECT_FALSE(command.hasStatusLight);
    EXPECT_EQ(command.bgColor.value, "bg-white");
    EXPECT_EQ(command.bgColor.value_URI, "");
    EXPECT_TRUE(command.__isset.bgColor);
    EXPECT_EQ(command.label.value, "");
    EXPECT_EQ(command.label.value_URI, "");
    EXPECT_FALSE(command.label.__isset.value_URI);
    EXPECT_TRUE(command.__isset.label);
    const auto fresh = Decode<UxCommand>(typeOnly);
    EXPECT_TRUE(command == fresh);
    EXPECT_EQ(Text(command), Text(fresh));
    EXPECT_EQ(Encode(command), Encode(fresh));
}

TEST(HmiFreshReading, AMemberThatArrivesAgainIsMergedAsReadMergesIt) {
    // label {value "a", value_URI "u"}, then label {value "b"}: read() keeps
    // the address of the first arrival.
    UxCommand first;
    first.__set_commandType(UxCommandType::SET_VALUE);
    first.__set_label(Label("a", "u"));
    UxCommand second;
    second.__set_commandType(UxCommandType::SET_VALUE);
    UxString plain;
    plain.__set_value("b");
    second.__set_label(plain);
    auto fields = SplitFields(Encode(first));
    for (const auto& f : SplitFields(Encode(second))) {
        if (f.id == 4) fields.push_back(f);
    }
    const Bytes twice = JoinFields(fields);
    const auto fresh = Decode<UxCommand>(twice);
    ASSERT_EQ(fresh.label.value, "b");
    ASSERT_EQ(fresh.label.value_URI, "u");

    UxCommand reused;
    reused.__set_commandType(UxCommandType::SEND_EVENT);
    reused.__set_label(Label("old", "old-uri"));
    DecodeFreshInto(reused, twice);
    EXPECT_TRUE(reused == fresh);
    EXPECT_EQ(Text(reused), Text(fresh));
    EXPECT_EQ(Encode(reused), Encode(fresh));
}

TEST(HmiFreshReading, ListsAndHeldStructuresAreReadAgainInPlace) {
    UxWidgetGroup group;
    DecodeFreshInto(group, Encode(Group(3)));
    const UxWidget* firstWidget = group.widgets.data();
    const UxDataDouble* firstEntry = group.widgets[0].doubleWidget.get();

    // Shorter, then longer within the room the list has: the same elements
    // and the same held entry, holding the new message.
    for (int count : {1, 2, 3}) {
        SCOPED_TRACE(count);
        const Bytes bytes = Encode(Group(count));
        DecodeFreshInto(group, bytes);
        EXPECT_TRUE(group == Decode<UxWidgetGroup>(bytes));
        EXPECT_EQ(Encode(group), bytes);
        EXPECT_EQ(group.widgets.data(), firstWidget);
        EXPECT_EQ(group.widgets[0].doubleWidget.get(), firstEntry);
    }
    // Beyond its room the list is built anew, with the same result.
    const Bytes longer = Encode(Group(40));
    DecodeFreshInto(group, longer);
    EXPECT_TRUE(group == Decode<UxWidgetGroup>(longer));

    // A widget of another kind: the old kind's structure is dropped, as a
    // fresh widget never had it.
    UxWidget text;
    text.__set_stringWidget(UxDataString());
    text.stringWidget->__set_label(Label("Name", "amqp://p_Name_UILabel"));
    UxWidgetGroup other;
    other.__set_groupUid("other");
    other.widgets = {text};
    DecodeFreshInto(group, Encode(other));
    ASSERT_EQ(group.widgets.size(), 1u);
    EXPECT_FALSE(group.widgets[0].doubleWidget);
    EXPECT_FALSE(group.widgets[0].__isset.doubleWidget);
    EXPECT_FALSE(group.widgets[0].__isset.index);
    EXPECT_EQ(group.widgets[0].index, 0);
    EXPECT_TRUE(group == Decode<UxWidgetGroup>(Encode(other)));
}
