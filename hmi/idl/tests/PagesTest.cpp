// Page container, standard pages, home page, the production pages, trays,
// handling, the round table, the sibling cycle page and the custom-page
// holder: exact bytes, golden pages, reading rules and printed forms.

#include <gtest/gtest.h>

#include "PageSamples.h"
#include "WireSupport.h"

#include "Pages_types.h"

#include <functional>

using namespace hmitest;
using apache::thrift::protocol::TProtocolException;
namespace T = apache::thrift::protocol;

namespace {

// Eight bytes in total: a three-byte header (type 0B, id 00 01), a four-byte zero length and the
// closing stop. This is the whole encoding of a structure whose one required field is an empty
// string with id 1, so it serves as the expected form of a default station and gripper, and of the
// parts of the round table below.
Bytes EmptyStringField1() { return Wire().Field(T::T_STRING, 1).Str("").Stop(); }

} // namespace

// Pins the encoding byte by byte, mainly for default objects. Required fields are written even
// when nobody set them, while optional ones leave no trace until they are marked as set.
TEST(HmiPages, WritesTheExactBytes) {
    struct Case {
        std::string name;
        // Encodes a freshly built object and reports through the pointer the byte count that the
        // writer returned, so the count can be checked separately from the bytes.
        std::function<Bytes(uint32_t*)> actual;
        Bytes expected;
    };
    // Two required parts and a stop. Field 1 is a structure holding the i32 0, field 2 a structure
    // holding the bool false. The last 00 closes the lens itself.
    const Bytes lens = FromHex("0C 00 01 08 00 01 00 00 00 00 00  0C 00 02 02 00 01 00 00  00");
    const std::vector<Case> cases = {
        {"page home without content", Of<UxPage>([] { UxPage p; p.__set_id("home"); return p; }),
         FromHex("0B 00 01 00 00 00 04 68 6F 6D 65 00")},
        {"default eye tab", Of<UxArvexEyeTab>([] { return UxArvexEyeTab(); }), FromHex("0B 00 01 00 00 00 00 00")},
        {"default production page", Of<UxArvexProductionPage>([] { return UxArvexProductionPage(); }), FromHex("00")},
        {"default custom page", Of<UxCustomPage>([] { return UxCustomPage(); }), FromHex("00")},
        {"default message page", Of<UxPageMessage>([] { return UxPageMessage(); }), FromHex("00")},
        {"default station", Of<UxRoundtableStation>([] { return UxRoundtableStation(); }), EmptyStringField1()},
        {"default gripper", Of<UxRoundtableGripper>([] { return UxRoundtableGripper(); }), EmptyStringField1()},
        {"station with index 0 set", Of<UxRoundtableStation>([] {
             UxRoundtableStation s;
             // Zero is also the default value, so the setter's mark is what puts the index on the
             // wire, as 06 00 02 00 00. Compare the default station above, which has no field 2.
             s.__set_stationIndex(0);
             return s;
         }),
         Wire().Field(T::T_STRING, 1).Str("").Field(T::T_I16, 2).I16(0).Stop()},
        {"default lens", Of<UxLens>([] { return UxLens(); }), lens},
        {"default lens tray", Of<UxLenstray>([] { return UxLenstray(); }), FromHex("0C 00 01 08 00 01 00 00 00 00 00 00")},
        {"lens tray with an empty lens list", Of<UxLenstray>([] {
             UxLenstray t;
             // An empty list that was set differs from a list that was not set: it is written as
             // 0F 00 02, then element type 0C and a count of 0. The default tray above ends after
             // its id.
             t.__set_lenses({});
             return t;
         }),
         FromHex("0C 00 01 08 00 01 00 00 00 00 00 0F 00 02 0C 00 00 00 00 00")},
        {"default handling", Of<UxHandlingLoadingUnloading>([] { return UxHandlingLoadingUnloading(); }), FromHex("00")},
        {"default Tolvadrin cycle page", Of<UxTolvadrinQorCyclePage>([] { return UxTolvadrinQorCyclePage(); }),
         FromHex("0C 00 03 0B 00 01 00 00 00 00 00 00")},
        {"default Tolvadrin tab", Of<UxTolvadrinQorCycleTab>([] { return UxTolvadrinQorCycleTab(); }),
         FromHex("0B 00 04 00 00 00 00 00")},
        {"Tolvadrin page with one default tab", Of<UxTolvadrinQorCyclePage>([] {
             UxTolvadrinQorCyclePage p;
             // The list becomes 0F 00 02 0C with count 1, followed by the tab's own eight bytes
             // including its stop. The required field 3 comes after it although nothing set it
             // here.
             p.__set_tabs({UxTolvadrinQorCycleTab()});
             return p;
         }),
         FromHex("0F 00 02 0C 00 00 00 01 0B 00 04 00 00 00 00 00  0C 00 03 0B 00 01 00 00 00 00 00 00")},
        {"Tolvadrin tab with index 0 set", Of<UxTolvadrinQorCycleTab>([] {
             UxTolvadrinQorCycleTab t;
             // tabUid has id 4 and is written although empty; tabIndex follows as the i16 field 5,
             // present because the setter marked it even though its value is 0.
             t.__set_tabIndex(0);
             return t;
         }),
         FromHex("0B 00 04 00 00 00 00 06 00 05 00 00 00")},
        {"custom page holding a default Tolvadrin page", Of<UxCustomPage>([] {
             UxCustomPage c;
             // After the inner header 0B 00 01 come seven zero bytes: four for the empty string's
             // length, then the stops of the string structure, the cycle page and the custom page.
             c.__set_tolvadrinCyclePage(UxTolvadrinQorCyclePage());
             return c;
         }),
         FromHex("0C 00 01 0C 00 03 0B 00 01 00 00 00 00 00 00 00")},
        {"custom page holding a default Ilvar station page", Of<UxCustomPage>([] {
             UxCustomPage c;
             // Slot 4 holds a page with three required string structures, ids 1 to 3, of eight
             // content bytes each. The last two zero bytes close the station page and the custom
             // page.
             c.__set_ilvarProductionStationPage(UxIlvarProductionStationPage());
             return c;
         }),
         FromHex("0C 00 04  0C 00 01 0B 00 01 00 00 00 00 00  0C 00 02 0B 00 01 00 00 00 00 00"
                 "  0C 00 03 0B 00 01 00 00 00 00 00  00  00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t written = 0;
        const Bytes actual = c.actual(&written);
        // Comparing hex text instead of raw bytes makes a mismatch readable in the test output.
        EXPECT_EQ(ToHex(actual), ToHex(c.expected));
        // The writer's returned count has to agree with what really reached the buffer.
        EXPECT_EQ(written, actual.size());
    }

    // A default round table: eight required 8-byte parts behind 3-byte headers, then the stop.
    Wire table;
    // Each round adds 3 header bytes and 8 content bytes, so eight parts give 88 bytes and the
    // final stop makes 89.
    for (int16_t id = 1; id <= 8; ++id) table.Field(T::T_STRUCT, id).Raw(EmptyStringField1());
    EXPECT_EQ(Encode(UxRoundtable()), table.Stop().Get());
    EXPECT_EQ(Encode(UxRoundtable()).size(), 89u);
}

TEST(HmiPages, FilledPagesMatchGoldenFiles) {
    // Page names double as golden file names, so renaming a sample also changes the file it is
    // compared with.
    for (const auto& [name, page] : SamplePages()) {
        SCOPED_TRACE(name);
        const Bytes bytes = Encode(page);
        EXPECT_TRUE(MatchesGolden(name, bytes));
        UxPage back;
        // The return value is the number of bytes consumed; equality with the size shows that the
        // reader stopped exactly at the end and left nothing behind.
        EXPECT_EQ(DecodeInto(back, bytes), bytes.size());
        EXPECT_EQ(back, page);
        // Encoding the decoded page again must give identical bytes, so reading may neither drop a
        // field nor mark an extra one as set.
        EXPECT_EQ(Encode(back), bytes);
    }
    // The home page is encoded on its own here, not inside a UxPage, so it stands outside the loop
    // and has no decoding step.
    EXPECT_TRUE(MatchesGolden("page_home_default", Encode(UxPageHome())));
}

TEST(HmiPages, FreshHomePageIsAUsableHomeScreen) {
    const UxPageHome home;
    // Fields 1 to 9 are written straight from the constructor's defaults. button5, which has id
    // 10, is absent until it is set.
    EXPECT_EQ(FieldIds(Encode(home)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(home.version.value, "v0.0.0.1 demo");
    EXPECT_EQ(FieldIds(Encode(home.buttonPower)), (std::vector<int>{1, 2, 3, 4, 5, 9, 10, 11, 16}));

    struct Button {
        // Refers into the home object above, which therefore has to outlive the table.
        const UxCommand& command;
        std::string page, normal, touched, disabled, label;
    };
    const std::vector<Button> buttons = {
        {home.buttonPower, "exit", "shutDown.svg", "shutDown_touch.svg", "shutDown_dis.svg", ""},
        {home.buttonA, "logs", "alarms.svg", "alarms_touch.svg", "alarms_dis.svg", ""},
        {home.buttonB, "user", "user.svg", "user_touch.svg", "user_dis.svg", ""},
        {home.buttonC, "support", "helpDesk.svg", "helpDesk_touch.svg", "helpDesk_dis.svg", ""},
        {home.button1, "production", "production.svg", "production_touch.svg", "production_dis.svg", "Production"},
        {home.button2, "manual", "manual.svg", "manual_touch.svg", "manual_dis.svg", "Manual"},
        {home.button3, "maintenance", "maintenance.svg", "maintenance_touch.svg", "maintenance_dis.svg", "Maintenance"},
        {home.button4, "settings", "materialEditor.svg", "materialEditor.svg", "materialEditor.svg", "Settings"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.page);
        EXPECT_EQ(b.command.commandType, UxCommandType::CHANGE_PAGE);
        EXPECT_EQ(b.command.newPageId, b.page);
        EXPECT_EQ(b.command.iconNormal.value, "file://icons/" + b.normal);
        EXPECT_EQ(b.command.iconTouched.value, "file://icons/" + b.touched);
        EXPECT_EQ(b.command.iconDisabled.value, "file://icons/" + b.disabled);
        EXPECT_EQ(b.command.label.value, b.label);
        EXPECT_EQ(b.command.bgColor.value, "bg-white");
        // These optional fields must stay unmarked. A default that marked one of them would add it
        // to the encoding of the fresh home page.
        EXPECT_FALSE(b.command.__isset.iconRunning || b.command.__isset.eventId || b.command.__isset.visible);
    }

    UxPageHome withSetter;
    withSetter.__set_button5(UxCommand());
    UxPageHome assigned;
    // Plain assignment changes the value but not the mark, so the field is not written and the
    // last id stays 9. Going through the setter gives 10. Code that fills optional fields directly
    // has to set the mark itself.
    assigned.button5 = UxCommand();
    EXPECT_EQ(FieldIds(Encode(withSetter)).back(), 10);
    EXPECT_EQ(FieldIds(Encode(assigned)).back(), 9);
}

TEST(HmiPages, ReadingRules) {
    // Both page kinds set: both written in id order and both read back.
    UxPage two;
    two.__set_id("x");
    // The message page (id 6) is set before the menu (id 3), so the ids 1, 3, 6 checked below come
    // from the writer's order and not from the order of the setter calls.
    two.__set_pageMessage(UxPageMessage());
    two.__set_pageMenu(UxPageMenu());
    const Bytes twoBytes = Encode(two);
    EXPECT_EQ(FieldIds(twoBytes), (std::vector<int>{1, 3, 6}));
    const UxPage twoBack = Decode<UxPage>(twoBytes);
    EXPECT_TRUE(twoBack.__isset.pageMenu && twoBack.__isset.pageMessage);

    // Only the stop: a message page reads, a page lacks its id.
    EXPECT_EQ(ReadFailureKind<UxPageMessage>(FromHex("00")), -1);
    // A page needs its id, and reading ends with INVALID_DATA when the stop comes before it. The
    // value -1 in the line above stands for a read that succeeded.
    EXPECT_EQ(ReadFailureKind<UxPage>(FromHex("00")), TProtocolException::INVALID_DATA);

    // pageHome as a string and the undefined id 11 are skipped.
    const UxPage skipped = Decode<UxPage>(Wire().Field(T::T_STRING, 2).Str("home?")
                                              .Field(T::T_STRUCT, 11).Stop()
                                              .Field(T::T_STRING, 1).Str("logs")
                                              .Field(T::T_STRUCT, 8).Raw(Encode(Str("Logs"))).Stop());
    // A known id with the wrong wire type is passed over like an unknown id, and its mark stays
    // unset.
    EXPECT_FALSE(skipped.__isset.pageHome);
    // The id arrives after fields 2 and 11 and is still accepted, so the reader does not depend on
    // ascending ids.
    EXPECT_EQ(skipped.id, "logs");
    EXPECT_TRUE(skipped.__isset.header);
    EXPECT_EQ(skipped.header.value, "Logs");

    // A list that arrives replaces the whole list.
    UxPageSimpleCycle cycle;
    // Starting with five groups tells replacing apart from the alternatives: appending would leave
    // seven, and overwriting in place would leave five.
    cycle.cycleInfo.resize(5);
    UxPageSimpleCycle two_groups;
    two_groups.cycleInfo.resize(2);
    two_groups.cycleInfo[1].__set_groupUid("second");
    DecodeInto(cycle, Encode(two_groups));
    // Stops the test here if the size is wrong, since the next line indexes the second element.
    ASSERT_EQ(cycle.cycleInfo.size(), 2u);
    EXPECT_EQ(cycle.cycleInfo[1].groupUid, "second");

    // A home page read without userMgmt keeps that mark as it was.
    UxPageHome home;
    home.__set_userMgmt(UxUserManagement());
    // The fresh page does not write userMgmt, and decoding into an existing object does not clear
    // marks first. An object that is reused for several reads can thus still carry optional fields
    // from an earlier one.
    DecodeInto(home, Encode(UxPageHome()));
    EXPECT_TRUE(home.__isset.userMgmt);

    // Eye tab: tabIndex as i32 is skipped, later fields read, id 16 skipped, absent 15 kept.
    UxArvexEyeTab eye;
    eye.__set_selectedTab(Str("3"));
    // Field 2 is expected as i16. The reader has to skip it by the type found on the wire, four
    // bytes for an i32; skipping two would misplace the label that follows.
    DecodeInto(eye, Wire().Field(T::T_STRING, 1).Str("1").Field(T::T_I32, 2).I32(1)
                        .Field(T::T_STRUCT, 3).Raw(Encode(Str("Right")))
                        .Field(T::T_STRING, 16).Str("?").Stop());
    EXPECT_FALSE(eye.__isset.tabIndex);
    EXPECT_TRUE(eye.__isset.tabLabel);
    EXPECT_EQ(eye.tabLabel.value, "Right");
    EXPECT_EQ(eye.selectedTab.value, "3");
    EXPECT_TRUE(eye.__isset.selectedTab);

    // A station read without field 2 keeps its index and flag.
    UxRoundtableStation station;
    station.__set_stationIndex(5);
    // The encoded default station holds just its empty stationUid, so the read touches neither the
    // value 5 nor its mark.
    DecodeInto(station, Encode(UxRoundtableStation()));
    EXPECT_TRUE(station.__isset.stationIndex);
    EXPECT_EQ(station.stationIndex, 5);

    // A job tray in a list reads a button without newPageId and keeps "jobDetail".
    UxIlvarProductionPage ilvar;
    UxJobtray tray;
    // Clearing both mark and text keeps newPageId out of the encoded button. The "jobDetail" found
    // after reading therefore comes from the defaults of the newly created list element, not from
    // the wire.
    tray.btnJobtray.__isset.newPageId = false;
    tray.btnJobtray.newPageId.clear();
    ilvar.__set_jobTrays({tray});
    const auto ilvarBack = Decode<UxIlvarProductionPage>(Encode(ilvar));
    ASSERT_EQ(ilvarBack.jobTrays.size(), 1u);
    EXPECT_TRUE(ilvarBack.jobTrays[0].btnJobtray.__isset.newPageId);
    EXPECT_EQ(ilvarBack.jobTrays[0].btnJobtray.newPageId, "jobDetail");

    // A fresh Tolvadrin page reading an empty structure still writes selectedTab.
    EXPECT_EQ(Encode(Decode<UxTolvadrinQorCyclePage>(FromHex("00"))), Encode(UxTolvadrinQorCyclePage()));

    // A custom page with slots 2 and 8 reads both.
    UxCustomPage custom;
    // The holder is not a union: setting a second slot does not clear the first, and both come
    // back with their marks.
    custom.__set_ilvarProductionPage(UxIlvarProductionPage());
    custom.__set__ArvexProductionPage(UxArvexProductionPage());
    const auto customBack = Decode<UxCustomPage>(Encode(custom));
    EXPECT_TRUE(customBack.__isset.ilvarProductionPage && customBack.__isset._ArvexProductionPage);
    EXPECT_FALSE(customBack.__isset.alarmPage);
}

// Removes one required field at different depths and expects the read of the outermost page to
// fail with INVALID_DATA, whether the gap lies in a direct part, a list element or a structure
// several levels down.
TEST(HmiPages, NestedRequiredFieldFailureFailsTheWholePage) {
    auto pageWith = [](const std::function<void(UxPage&)>& fill) {
        UxPage p;
        // The page's own id is present, so a failure can only come from the nested part.
        p.__set_id("p");
        fill(p);
        return Encode(p);
    };
    // Drops the top-level field `id` of the innermost encoded part.
    auto without = [](const Bytes& part, int id) {
        // Works on whole encoded fields, so the others keep their bytes and order. The joined
        // result carries its own stop again, and the cases below add stops just for the enclosing
        // structures.
        auto fields = SplitFields(part);
        std::erase_if(fields, [id](const TopField& f) { return f.id == id; });
        return JoinFields(fields);
    };
    struct Case {
        std::string name;
        Bytes body;
    };
    const Bytes darnix = Encode(UxDarnixProductionPage());
    // Field 2 of a data tree tab is its required tabUid. The tab is placed in a list within a
    // list, and the entry around it still gets its own field 3.
    const Bytes badTab = without(Encode(UxDataTreeTab()), 2);
    const Bytes station = Encode(UxIlvarProductionStationPage());
    const std::vector<Case> cases = {
        {"Darnix page lacking its save button",
         Wire().Field(T::T_STRING, 1).Str("p")
             .Field(T::T_STRUCT, 7).Field(T::T_STRUCT, 9).Raw(without(darnix, 6)).Stop().Stop()},
        {"data tree whose tab lacks tabUid",
         Wire().Field(T::T_STRING, 1).Str("p")
             .Field(T::T_STRUCT, 5).Field(T::T_LIST, 1).ListHeader(T::T_STRUCT, 1)
             .Field(T::T_LIST, 1).ListHeader(T::T_STRUCT, 1).Raw(badTab)
             .Field(T::T_STRING, 3).Str("0").Stop().Stop().Stop()},
        {"Ilvar station page lacking arTab",
         Wire().Field(T::T_STRING, 1).Str("p")
             .Field(T::T_STRUCT, 7).Field(T::T_STRUCT, 4).Raw(without(station, 3)).Stop().Stop()},
        {"Tolvadrin page whose second tab lacks tabUid",
         Wire().Field(T::T_STRING, 1).Str("p")
             .Field(T::T_STRUCT, 7).Field(T::T_STRUCT, 1)
             .Field(T::T_LIST, 2).ListHeader(T::T_STRUCT, 2).Raw(Encode(UxTolvadrinQorCycleTab())).Stop()
             .Stop().Stop().Stop()},
        {"bird view lacking its image",
         Wire().Field(T::T_STRING, 1).Str("p").Field(T::T_STRUCT, 10).Raw(without(Encode(UxPageBirdView()), 3)).Stop()},
        {"round table lacking gripper6",
         Wire().Field(T::T_STRING, 1).Str("p").Field(T::T_STRUCT, 7).Field(T::T_STRUCT, 2)
             .Field(T::T_STRUCT, 5).Raw(without(Encode(UxRoundtable()), 8)).Stop().Stop().Stop()},
        {"lens without isLeftSide in a gripper", pageWith([](UxPage& p) {
             UxIlvarProductionPage ilvar;
             ilvar.roundtable.gripper2.__set_lens(UxLens());
             // Assigning the round table to itself changes no value; the call is there for the
             // mark, without which the edited gripper would not be encoded.
             ilvar.__set_roundtable(ilvar.roundtable);
             p.pageCustom.Ensure().__set_ilvarProductionPage(ilvar);
             // The custom page was filled through Ensure and not through a setter on the page, so
             // the mark is set by hand. Without it field 7 would be left out and no lens would
             // reach the bytes.
             p.__isset.pageCustom = true;
         })},
    };
    // The last case is built valid and then broken: the lens's field 2 is removed.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Bytes body = cases[i].body;
        // Goes by position, so new cases belong before the lens case. Appending one after it would
        // send the wrong body through this branch.
        if (i + 1 == cases.size()) {
            // Shows that the untouched body reads cleanly, so the later failure is due to the
            // removed bytes alone.
            EXPECT_EQ(ReadFailureKind<UxPage>(body), -1);
            const Bytes isLeft = Wire().Field(T::T_STRUCT, 2).Raw(Encode(UxBool())).Get();
            // The pattern is eight bytes, header 0C 00 02 and the encoded false flag 02 00 01 00
            // 00. The search takes the first occurrence, so sample data that wrote the same bytes
            // earlier would lose those instead.
            auto at = std::search(body.begin(), body.end(), isLeft.begin(), isLeft.end());
            ASSERT_NE(at, body.end());
            body.erase(at, at + long(isLeft.size()));
        }
        EXPECT_EQ(ReadFailureKind<UxPage>(body), TProtocolException::INVALID_DATA);
    }

    // Tabs read before the failing one stay, and the list has its announced length.
    UxTolvadrinQorCyclePage tolvadrin;
    UxTolvadrinQorCycleTab first;
    first.__set_tabUid("first");
    // Announces two tabs. The first is complete; the first of the two stops is the whole second
    // tab, which therefore has no tabUid, and the last one closes the page.
    const Bytes list = Wire().Field(T::T_LIST, 2).ListHeader(T::T_STRUCT, 2).Raw(Encode(first)).Stop().Stop();
    EXPECT_THROW(DecodeInto(tolvadrin, list), TProtocolException);
    // The list is sized from the announced count before its elements are read, so a failed read
    // leaves two entries, the second one incomplete. Callers that catch the exception must not
    // take the object as fully read.
    ASSERT_EQ(tolvadrin.tabs.size(), 2u);
    EXPECT_EQ(tolvadrin.tabs[0].tabUid, "first");
}

// Long printed forms are compared by their first characters only. Unset optional fields print as
// <null>, while required ones print their value even when it is empty.
TEST(HmiPages, PrintedForms) {
    struct Case {
        std::string actual;
        std::string expected;
    };
    const std::string home = Text(UxUserManagement());
    const std::vector<Case> cases = {
        {Text(UxPage()),
         "UxPage(id=, pageHome=<null>, pageMenu=<null>, pageSimpleCycle=<null>, pageDataTree=<null>, "
         "pageMessage=<null>, pageCustom=<null>, header=<null>, disableBackBtn=<null>, pageBirdView=<null>)"},
        {Text(UxArvexPauseTab()),
         "UxArvexPauseTab(tabUid=, tabIndex=<null>, tabLabel=<null>, tabVisible=<null>, tabEnabled=<null>, "
         "image=<null>, positionModifierGroup=<null>)"},
        {Text(UxCustomPage()),
         "UxCustomPage(tolvadrinCyclePage=<null>, ilvarProductionPage=<null>, ilvarInspectionOverviewPage=<null>, "
         "ilvarProductionStationPage=<null>, alarmPage=<null>, alarmChartConfigPage=<null>, "
         "alarmListReportPage=<null>, _ArvexProductionPage=<null>, _DarnixProductionPage=<null>, "
         "_HelvoProductionPage=<null>)"},
        {Text(UxPageMessage()).substr(0, 55), "UxPageMessage(image=<null>, text=<null>, intergerInput="},
        {home.substr(0, 54), "UxUserManagement(header=<null>, userSelection=UxDataSe"},
        {Text(UxLenstray()), "UxLenstray(id=UxInteger(value=0, value_URI=<null>), lenses=<null>, visible=<null>)"},
        {Text([] { UxRoundtableStation s; s.__set_stationStatus(static_cast<machineStationStatus::type>(7)); return s; }()),
         "UxRoundtableStation(stationUid=, stationIndex=<null>, btnStation=<null>, stationStatus=7, "
         "warningExists=<null>, errorExists=<null>, iconNormal=<null>, iconSelected=<null>)"},
        {Text([] { UxLenstray t; t.__set_lenses({UxLens()}); return t; }()).substr(0, 87),
         "UxLenstray(id=UxInteger(value=0, value_URI=<null>), lenses=[UxLens(jobtrayID=UxInteger("},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
    // An enumeration value with a name prints as that name, unlike the station status 7 above,
    // which has none and prints as a number.
    EXPECT_NE(home.find("buttonOk=UxCommand(commandType=CHANGE_PAGE"), std::string::npos);
    EXPECT_NE(home.find("input=UxDataString(label="), std::string::npos);
}

TEST(HmiPages, EnumerationValueOutsideTheEnumerationRoundTripsInAStation) {
    UxRoundtableStation station;
    // The cast is needed because 7 has no named constant in the enumeration.
    station.__set_stationStatus(static_cast<machineStationStatus::type>(7));
    const Bytes bytes = Encode(station);
    const auto back = Decode<UxRoundtableStation>(bytes);
    // The reader keeps the number as received instead of rejecting or replacing it, so a status
    // unknown to this side survives being read and written again.
    EXPECT_EQ(back.stationStatus, 7);
    EXPECT_EQ(Encode(back), bytes);
}
