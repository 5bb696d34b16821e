// Cross-check with an independent implementation of the binary protocol:
// Debian's python3-thrift, from Python generated out of the same definitions.
// What this library writes decodes there (every required field present at
// every depth) and writes the same bytes again; what is written there
// decodes here.

#include <gtest/gtest.h>

#include "PageSamples.h"
#include "WireSupport.h"
#include "nutils/system/NCommandRunner.h"

#include "Cycle_types.h"
#include "Pages_types.h"
#include "ProductionPage_types.h"
#include "UxServerCommand_types.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace hmitest;

namespace {

// The peer script is run straight from the source tree, at a path fixed when the tests are built.
const std::string kPeer = std::string(ARVEX_SOURCE_DIR) + "/hmi/idl/tests/hmi_peer.py";

// One structure to send to the peer. The entries of paths and expectedValues belong together by
// index, so both need the same length: the check reads expectedValues[p] for each path p.
struct PeerCase {
    std::string definition;
    std::string structure;
    Bytes bytes;
    // Dotted member names; a number picks a list element counted from 0, so items.2 is the third
    // item.
    std::vector<std::string> paths;
    std::vector<std::string> expectedValues;  // Python repr of the value at each path
};

// Runs the peer on all cases at once; returns one output line per case.
std::vector<std::string> PeerDecode(const std::vector<PeerCase>& cases) {
    // The process id keeps test processes that run side by side from overwriting each other's case
    // file. Calls within one process share the name, which works because each call removes the
    // file after its run.
    const auto file = std::filesystem::path(testing::TempDir()) /
                      ("hmi_peer_cases_" + std::to_string(::getpid()) + ".txt");
    {
        // The enclosing block closes the stream, and so flushes it, before the peer opens the
        // file.
        std::ofstream out(file);
        for (const auto& c : cases) {
            std::string hex;
            // A case is one line of words separated by spaces, so the spaces and line breaks that
            // ToHex puts in have to go.
            for (char ch : ToHex(c.bytes)) {
                if (ch != ' ' && ch != '\n') hex += ch;
            }
            // For example "Pages UxPage <hex> id": the definition, the structure, its bytes and
            // then any number of paths.
            out << c.definition << ' ' << c.structure << ' ' << hex;
            for (const auto& p : c.paths) out << ' ' << p;
            out << '\n';
        }
    }
    const auto result = NUtils::NCommandRunner::Instance().Run(
        {"/usr/bin/python3", kPeer, "decode", ARVEX_HMI_GEN_PY, file.string()});
    std::filesystem::remove(file);
    // ASSERT_ macros only work in functions returning void. After a failure here the output is
    // still split and returned, and the callers' check of the line count stops the test.
    EXPECT_TRUE(result.Succeeded()) << result.mOutput;
    std::vector<std::string> lines;
    std::istringstream in(result.mOutput);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits a reply into the rewritten bytes and one value per path. An empty part between two tabs
// is kept, but one after a last tab is lost: "a\tb\t" gives two parts.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) out.push_back(part);
    return out;
}

// The bytes as one unbroken word of uppercase hex, the form in which the peer has to print what it
// wrote back.
std::string Compact(const Bytes& b) {
    std::string hex;
    for (char ch : ToHex(b)) {
        if (ch != ' ' && ch != '\n') hex += ch;
    }
    return hex;
}

} // namespace

TEST(HmiPeer, EveryPageAndMessageDecodesInThePeerAndIsWrittenBackTheSame) {
    std::vector<PeerCase> cases;
    for (const auto& [name, page] : SamplePages()) {
        // The first expected value is the page id in Python quotes. The loop below recognizes
        // pages by it.
        cases.push_back({"Pages", "UxPage", Encode(page), {"id"}, {"'" + page.id + "'"}});
    }
    // Values the peer reads deep inside the pages.
    cases[0].paths.push_back("pageHome.languageList.items.2.label.value");
    // Goes with the path added just above. Both rely on the first sample page being the one that
    // holds pageHome.
    cases[0].expectedValues.push_back("'Français'");
    for (auto& c : cases) {
        // Each match replaces the id check by deeper paths. The later conditions then see the new
        // first value, here "None", which equals none of the ids they look for. Pages that match
        // no condition keep the id check.
        if (c.expectedValues[0] == "'production'") {
            c.paths = {"pageCustom._ArvexProductionPage.leftEye.clampBtn.iconNormal",
                       "pageCustom._ArvexProductionPage.rightEye.clampBtn.iconNormal.value",
                       "pageCustom._ArvexProductionPage.pause.tabIndex",
                       "pageCustom._ArvexProductionPage.pause.positionModifierGroup.widgets.5.doubleWidget.label.value",
                       "pageCustom._ArvexProductionPage.cycleControl.errorAlarm.type",
                       "pageCustom._ArvexProductionPage.rightEye.dataEntryTabs.4.tabLabel.value"};
            // The two eyes form a pair: an optional icon left unset has to arrive as None, a set
            // one with its value. The alarm type, an enumeration, arrives as a plain number.
            c.expectedValues = {"None", "'file://icons/clamp.svg'", "4", "'BSB_Width'", "2", "'Load'"};
        }
        if (c.expectedValues[0] == "'diagnostic'") {
            c.paths = {"pageDataTree.listItems.2.itemLabel.value",
                       "pageDataTree.listItems.1.tabs.3.groups.0.widgets.2.intWidget.currentValue.value",
                       "pageDataTree.listItems.1.tabs.2.groups.0.col"};
            c.expectedValues = {"'Axis2 Ä'", "-6", "3"};
        }
        if (c.expectedValues[0] == "'ilvar'") {
            c.paths = {"pageCustom.ilvarProductionPage.roundtable.station6.stationStatus",
                       "pageCustom.ilvarProductionPage.jobTrays.0.btnJobtray.newPageId",
                       "pageCustom.ilvarProductionPage.lensTrays.0.lenses"};
            // An empty list that was written reads as [], which differs from the None of an absent
            // field.
            c.expectedValues = {"7", "'jobDetail'", "[]"};
        }
        if (c.expectedValues[0] == "'cyclemessage'") {
            c.paths = {"pageMessage.doubleInput.currentValue.value", "pageMessage.doubleInput.numDigits"};
            c.expectedValues = {"-1.5", "2"};
        }
    }
    // Fresh page kinds, with their defaults.
    UxPage fresh;
    // The generated setters also mark an optional field as present. Assigning the member alone
    // would leave the field out of the written bytes.
    fresh.__set_id("fresh");
    fresh.__set_pageHome(UxPageHome());
    fresh.__set_pageMenu(UxPageMenu());
    fresh.__set_pageSimpleCycle(UxPageSimpleCycle());
    fresh.__set_pageDataTree(UxPageDataTree());
    fresh.__set_pageMessage(UxPageMessage());
    fresh.__set_pageBirdView(UxPageBirdView());
    // Nothing above sets this icon, so the value can only come from the default that the C++ side
    // wrote.
    cases.push_back({"Pages", "UxPage", Encode(fresh), {"pageHome.button4.iconTouched.value"},
                     {"'file://icons/materialEditor.svg'"}});
    // Ten kinds of custom page in one object, so that a single case takes the defaults of all of
    // them through the peer.
    UxCustomPage allSlots;
    allSlots.__set_tolvadrinCyclePage(UxTolvadrinQorCyclePage());
    allSlots.__set_ilvarProductionPage(UxIlvarProductionPage());
    allSlots.__set_ilvarInspectionOverviewPage(UxIlvarInspectionOverviewPage());
    allSlots.__set_ilvarProductionStationPage(UxIlvarProductionStationPage());
    allSlots.__set_alarmPage(UxAlarmPage());
    allSlots.__set_alarmChartConfigPage(UxAlarmChartConfigPage());
    allSlots.__set_alarmListReportPage(UxAlarmListReportPage());
    allSlots.__set__ArvexProductionPage(UxArvexProductionPage());
    allSlots.__set__DarnixProductionPage(UxDarnixProductionPage());
    allSlots.__set__HelvoProductionPage(UxHelvoProductionPage());
    cases.push_back({"CustomPages", "UxCustomPage", Encode(allSlots),
                     {"ilvarProductionStationPage.selectedTab.value", "_HelvoProductionPage.frameDBL.numDigits"},
                     {"''", "3"}});

    UxGetSetValue set;
    set.__set_uri("amqp://system_Command_Value");
    set.__set_valueString("17");
    // valueInt was never set and has to read as None; a 0 would mean that an unset field had been
    // written.
    cases.push_back({"UxServerCommand", "UxGetSetValue", Encode(set), {"uri", "valueString", "valueInt"},
                     {"'amqp://system_Command_Value'", "'17'", "None"}});
    UxGetSetValue all;
    all.__set_uri("u");
    all.__set_valueBool(true);
    // The smallest 32-bit value, 80 00 00 00 on the wire. It is written as a subtraction because
    // 2147483648 does not fit an int and the minus sign is applied only afterwards.
    all.__set_valueInt(-2147483647 - 1);
    // A power of two, exact in binary, so Python prints precisely these digits.
    all.__set_valueDouble(-0.125);
    // Set to false is still set: the peer has to read False and not None.
    all.__set_useEventCall(false);
    cases.push_back({"UxServerCommand", "UxGetSetValue", Encode(all), {"valueInt", "valueDouble", "useEventCall"},
                     {"-2147483648", "-0.125", "False"}});
    UxCycleAlarm alarm;
    alarm.__set_type(ALARM_TYPE::ALARM_WARNING);
    // Only the type is set above; acknowledged.value is True by default.
    cases.push_back({"Cycle", "UxCycleAlarm", Encode(alarm), {"type", "acknowledged.value"}, {"1", "True"}});
    UxRoundtableStation station;
    // The enumeration travels as a signed 32-bit integer, so -4 is FF FF FF FC and has to keep its
    // sign.
    station.__set_stationStatus(static_cast<machineStationStatus::type>(-4));
    cases.push_back({"ProductionPage", "UxRoundtableStation", Encode(station), {"stationStatus"}, {"-4"}});

    const auto lines = PeerDecode(cases);
    // The loop indexes both vectors with i, so a missing line has to stop the test here.
    ASSERT_EQ(lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].structure + " " + (cases[i].expectedValues.empty() ? "" : cases[i].expectedValues[0]));
        const auto fields = SplitTabs(lines[i]);
        ASSERT_FALSE(fields.empty());
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. A rejected case has ERROR there in place of the bytes.
        ASSERT_EQ(fields[0].rfind("ERROR", 0), std::string::npos) << fields[0];
        // A field that the peer did not know, or a default that it added, would make its bytes
        // differ.
        EXPECT_EQ(fields[0], Compact(cases[i].bytes));
        // Also keeps the index 1 + p below within the reply.
        ASSERT_EQ(fields.size(), 1 + cases[i].paths.size());
        for (size_t p = 0; p < cases[i].paths.size(); ++p) {
            EXPECT_EQ(fields[1 + p], cases[i].expectedValues[p]) << cases[i].paths[p];
        }
    }
}

TEST(HmiPeer, PeerRejectsAStructureWhoseRequiredFieldIsMissing) {
    // Guards the check above: the peer does notice a missing required field.
    UxDataTreeTab tab;
    const Bytes good = Encode(tab);
    // Field 1 is an empty list of structures and field 2, also required, is left out: 0F 00 01, 0C
    // 00 00 00 00, then the stop byte 00.
    Bytes bad = Wire().Field(apache::thrift::protocol::T_LIST, 1)
                    .ListHeader(apache::thrift::protocol::T_STRUCT, 0).Stop();
    // PeerDecode expects the run to succeed, so the peer has to report a rejected case in its
    // output line and not through its exit status.
    const auto lines = PeerDecode({{"DataEntry", "UxDataTreeTab", good, {}, {}},
                                   {"DataEntry", "UxDataTreeTab", bad, {}, {}}});
    ASSERT_EQ(lines.size(), 2u);
    // Without paths the reply is the hex alone, so the whole line can be compared.
    EXPECT_EQ(lines[0], Compact(good));
    EXPECT_EQ(lines[1].rfind("ERROR", 0), 0u) << lines[1];
}

TEST(HmiPeer, BytesWrittenByThePeerDecodeHere) {
    const auto result = NUtils::NCommandRunner::Instance().Run(
        {"/usr/bin/python3", kPeer, "encode", ARVEX_HMI_GEN_PY});
    ASSERT_TRUE(result.Succeeded()) << result.mOutput;
    std::map<std::string, Bytes> peer;
    std::istringstream in(result.mOutput);
    // The output alternates name and hex, separated by white space. A repeated name would
    // overwrite the earlier entry and show up in the count below.
    for (std::string name, hex; in >> name >> hex;) peer[name] = FromHex(hex);
    ASSERT_EQ(peer.size(), 8u);

    const auto changed = Decode<UxGetSetValue>(peer["data_changed"]);
    EXPECT_EQ(changed.uri, "amqp://page_production_JobNumber_Value");
    // The __isset flags tell a value that was received from one that is merely the member's
    // default.
    EXPECT_TRUE(changed.__isset.valueString);
    EXPECT_EQ(changed.valueString, "4711");
    EXPECT_FALSE(changed.__isset.valueInt || changed.__isset.valueBool);

    const auto intOnly = Decode<UxGetSetValue>(peer["data_changed_int_only"]);
    EXPECT_FALSE(intOnly.__isset.valueString);
    EXPECT_EQ(intOnly.valueInt, 3);
    EXPECT_TRUE(intOnly.__isset.useEventCall && intOnly.useEventCall);

    const auto beat = Decode<UxHeartbeat>(peer["heartbeat"]);
    EXPECT_EQ(beat.appId, "Arvex");
    EXPECT_EQ(beat.value, 42);

    const auto alarm = Decode<UxCycleAlarm>(peer["cycle_alarm"]);
    EXPECT_EQ(alarm.type, ALARM_TYPE::ALARM_ERROR);
    // The escapes are the two UTF-8 bytes of ü, which makes the check independent of how this
    // source is encoded.
    EXPECT_EQ(alarm.message.value, "Fehler \xC3\xBC");
    EXPECT_FALSE(alarm.acknowledged.value);
    EXPECT_EQ(alarm.acknowledged.value_URI, "amqp://x_CYCLE_ERROR_ALARM");

    const auto station = Decode<UxRoundtableStation>(peer["station"]);
    EXPECT_EQ(station.stationUid, "S5");
    EXPECT_EQ(station.stationIndex, 5);
    EXPECT_EQ(station.stationStatus, machineStationStatus::STATION_ERROR);
    EXPECT_TRUE(station.__isset.errorExists && station.errorExists.value);
    EXPECT_FALSE(station.__isset.btnStation);
    // A status number has to come through unchanged, whether or not the enumeration names it.
    EXPECT_EQ(Decode<UxRoundtableStation>(peer["station_unnamed_status"]).stationStatus, 9);

    const auto page = Decode<UxPage>(peer["production_page"]);
    EXPECT_EQ(page.id, "production");
    // Has to stop the test on failure, since the next line follows both pointers.
    ASSERT_TRUE(page.__isset.pageCustom && page.pageCustom->__isset._ArvexProductionPage);
    const auto& production = *page.pageCustom->_ArvexProductionPage;
    EXPECT_FALSE(production.__isset.leftEye);
    EXPECT_EQ(production.rightEye.tabLabel.value, "Right");
    ASSERT_EQ(production.rightEye.dataEntryTabs.size(), 1u);
    // at() throws on an empty list, which fails the test instead of reading past the end.
    const auto& group = production.rightEye.dataEntryTabs[0].groups.at(0);
    EXPECT_EQ(group.col, widgetGroupUseCol::THIRD_COL);
    EXPECT_EQ(group.widgets.at(0).index, -3);
    EXPECT_EQ(production.selectedTab.value_URI, "amqp://page_production_selectedTab_Value");

    // Both sides agree on the defaults of the home page.
    EXPECT_EQ(ToHex(peer["home_default"]), ToHex(Encode(UxPageHome())));

    // Whatever the peer wrote, this side writes back byte for byte.
    EXPECT_EQ(Encode(changed), peer["data_changed"]);
    // Holds only if reading leaves absent fields unmarked: a valueString written here as well
    // would add bytes.
    EXPECT_EQ(Encode(intOnly), peer["data_changed_int_only"]);
    EXPECT_EQ(Encode(beat), peer["heartbeat"]);
    EXPECT_EQ(Encode(alarm), peer["cycle_alarm"]);
    EXPECT_EQ(Encode(station), peer["station"]);
    EXPECT_EQ(Encode(page), peer["production_page"]);
}
