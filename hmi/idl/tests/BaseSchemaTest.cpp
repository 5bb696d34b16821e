// Value holders, commands, cycle control, status parts, server commands,
// data widgets, the data-entry tree and the alarm pages: exact bytes, reading
// rules, enumerations, printed forms and set flags.

#include <gtest/gtest.h>

#include "WireSupport.h"

#include "Actions_types.h"
#include "BaseTypes_types.h"
#include "CustomPageAlarm_types.h"
#include "CustomPagesIlvar_types.h"
#include "Cycle_types.h"
#include "DataEntry_types.h"
#include "DataWidget_types.h"
#include "GeneralHMIParts_types.h"
#include "Trays_types.h"
#include "UxServerCommand_types.h"
#include "Ux_types.h"

#include <thrift/transport/TTransportException.h>

#include <functional>

using namespace hmitest;
using apache::thrift::protocol::TProtocolException;
namespace T = apache::thrift::protocol;

namespace {

// Hand-written encodings of the value holders as nested structures.
Bytes BoolHolder(bool v) { return Wire().Field(T::T_BOOL, 1).Bool(v).Stop(); }
// By the protocol's layout IntHolder(5) is 08 00 01, then 00 00 00 05, then 00: type byte,
// big-endian id, value, stop. An address in field 2 is optional, so a holder without one ends
// after its value.
Bytes IntHolder(int32_t v) { return Wire().Field(T::T_I32, 1).I32(v).Stop(); }
// The double 0.0 has an all-zero bit pattern, so the eight zero bytes of an I64 stand in for it.
// The trick holds for zero alone; another value would need its own bit pattern here.
Bytes DoubleHolder0() { return Wire().Field(T::T_DOUBLE, 1).I64(0).Stop(); }
// A text is a four-byte length and its bytes, so the empty text still takes its field header and
// four zero bytes; it is not left out.
Bytes StringHolder(const std::string& v) { return Wire().Field(T::T_STRING, 1).Str(v).Stop(); }

// A default UxCommand: type, running, disable, label and bgColor.
Bytes DefaultCommandBody(Wire w = Wire()) {
    // Takes the writer by value so that a caller can put fields in front. The ids jump from 4 to
    // 16 because the optional fields between them carry no mark in a default command.
    return w.Field(T::T_STRUCT, 2).Raw(BoolHolder(false))
        .Field(T::T_STRUCT, 3).Raw(BoolHolder(false))
        .Field(T::T_STRUCT, 4).Raw(StringHolder(""))
        .Field(T::T_STRUCT, 16).Raw(StringHolder("bg-white"))
        .Stop();
}
// The type goes in ahead of the rest because fields are expected in ascending order of id; 0 is
// CHANGE_PAGE.
Bytes DefaultCommand() { return DefaultCommandBody(Wire().Field(T::T_I32, 1).I32(0)); }

// label, currentValue, readonly false, disable false.
Wire EntryHead(const Bytes& currentValue) {
    // The result has no stop byte: callers append their own fields from id 5 on and must close the
    // structure themselves. The current value comes in already encoded, so the same head serves
    // the text, number, bool and selection entries.
    Wire w;
    w.Field(T::T_STRUCT, 1).Raw(StringHolder(""))
        .Field(T::T_STRUCT, 2).Raw(currentValue)
        .Field(T::T_STRUCT, 3).Raw(BoolHolder(false))
        .Field(T::T_STRUCT, 4).Raw(BoolHolder(false));
    return w;
}
Bytes DefaultDataString() { return EntryHead(StringHolder("")).Stop(); }
Bytes DefaultSelection() {
    // The empty list must be there, as an element type and a zero count: a selection without field
    // 5 is refused on reading, as the test of nested required fields shows.
    return EntryHead(IntHolder(0)).Field(T::T_LIST, 5).ListHeader(T::T_STRUCT, 0).Stop();
}

// One row of the byte test. The encoding is a function and not a finished value, so that it runs
// inside the loop, under the row's trace; through its argument it hands back the count the writer
// reported.
struct BytesCase {
    std::string name;
    std::function<Bytes(uint32_t*)> actual;
    Bytes expected;
};

} // namespace

// The expected bytes are spelled out by hand instead of being produced by the generated writers. A
// writer and a reader that were wrong in the same way would pass a round trip, but not this
// comparison.
TEST(HmiBaseSchema, WritesTheExactBytes) {
    const std::vector<BytesCase> cases = {
        {"default UxBool", Of<UxBool>([] { return UxBool(); }), BoolHolder(false)},
        {"default UxInteger", Of<UxInteger>([] { return UxInteger(); }), IntHolder(0)},
        {"default UxLong", Of<UxLong>([] { return UxLong(); }), Wire().Field(T::T_I64, 1).I64(0).Stop()},
        {"default UxDouble", Of<UxDouble>([] { return UxDouble(); }), DoubleHolder0()},
        {"default UxString", Of<UxString>([] { return UxString(); }), StringHolder("")},
        {"UxString with an empty address set", Of<UxString>([] {
             // The mark decides whether an optional field is written, not its content: the empty
             // address still costs 0B 00 02 and four zero bytes. Without the setter the encoding
             // would end after "abc".
             UxString s;
             s.__set_value("abc");
             s.__set_value_URI("");
             return s;
         }),
         Wire().Field(T::T_STRING, 1).Str("abc").Field(T::T_STRING, 2).Str("").Stop()},
        {"default UxCommand", Of<UxCommand>([] { return UxCommand(); }), DefaultCommand()},
        {"default UxCycleAlarm", Of<UxCycleAlarm>([] { return UxCycleAlarm(); }),
         Wire().Field(T::T_I32, 1).I32(0)
             .Field(T::T_STRUCT, 2).Raw(StringHolder(""))
             .Field(T::T_STRUCT, 3).Raw(BoolHolder(true)).Stop()},
        {"default UxCycleControl", Of<UxCycleControl>([] { return UxCycleControl(); }), Wire().Stop()},
        {"set-value message", Of<UxGetSetValue>([] {
             // Two fields go out, 1 and 5. The bool, integer and double forms and useEventCall
             // have no mark, so nothing at all stands for them in the body.
             UxGetSetValue v;
             v.__set_uri("amqp://system_Command_Value");
             v.__set_valueString("17");
             return v;
         }),
         Wire().Field(T::T_STRING, 1).Str("amqp://system_Command_Value")
             .Field(T::T_STRING, 5).Str("17").Stop()},
        {"first heartbeat pulse", Of<UxHeartbeat>([] {
             UxHeartbeat h;
             h.__set_appId("Arvex");
             h.__set_value(1);
             return h;
         }),
         Wire().Field(T::T_STRING, 1).Str("Arvex").Field(T::T_I32, 2).I32(1).Stop()},
        {"user session", Of<UxUserSession>([] {
             // The texts that are not set here are written as empty ones, since they are not
             // optional. The level is a signed byte, so -2 goes out as FE.
             UxUserSession s;
             s.__set_uid("u1");
             s.__set_userLevel(-2);
             return s;
         }),
         Wire().Field(T::T_STRING, 1).Str("u1").Field(T::T_STRING, 2).Str("").Field(T::T_STRING, 3).Str("")
             .Field(T::T_BYTE, 4).Byte(-2).Field(T::T_STRING, 5).Str("").Stop()},
        {"default UxDataString", Of<UxDataString>([] { return UxDataString(); }), DefaultDataString()},
        {"default UxDataDouble", Of<UxDataDouble>([] { return UxDataDouble(); }),
         EntryHead(DoubleHolder0()).Field(T::T_BYTE, 5).Byte(3)
             .Field(T::T_STRUCT, 12).Raw(BoolHolder(false)).Stop()},
        {"UxDataDouble with numDigits -128 and bankerInput unmarked", Of<UxDataDouble>([] {
             // -128 is the lowest value of a signed byte and goes out as 80. bankerInput is marked
             // from construction, so dropping field 12 takes clearing the mark by hand; the
             // default entry above still has it.
             UxDataDouble d;
             d.__set_numDigits(-128);
             d.__isset.bankerInput = false;
             return d;
         }),
         EntryHead(DoubleHolder0()).Field(T::T_BYTE, 5).Byte(-128).Stop()},
        {"UxDataBool with an empty switchStateNames list set", Of<UxDataBool>([] {
             // Setting an empty list counts as setting it: the header with a count of zero is
             // written, which a receiver can tell from a list that never arrived.
             UxDataBool b;
             b.__set_switchStateNames({});
             return b;
         }),
         EntryHead(BoolHolder(false)).Field(T::T_LIST, 8).ListHeader(T::T_STRUCT, 0).Stop()},
        {"default UxDataSelection", Of<UxDataSelection>([] { return UxDataSelection(); }), DefaultSelection()},
        {"default UxDataTable", Of<UxDataTable>([] { return UxDataTable(); }),
         Wire().Field(T::T_LIST, 1).ListHeader(T::T_STRUCT, 0)
             .Field(T::T_STRUCT, 2).Raw(BoolHolder(false))
             .Field(T::T_STRUCT, 3).Raw(BoolHolder(false))
             .Field(T::T_STRUCT, 4).Raw(BoolHolder(true)).Stop()},
        {"default UxProgressBar", Of<UxProgressBar>([] { return UxProgressBar(); }),
         Wire().Field(T::T_STRUCT, 1).Raw(StringHolder(""))
             .Field(T::T_STRUCT, 2).Raw(BoolHolder(false))
             .Field(T::T_STRUCT, 3).Raw(BoolHolder(true))
             .Field(T::T_STRUCT, 4).Raw(DoubleHolder0()).Stop()},
        {"default UxComboEntryList", Of<UxComboEntryList>([] { return UxComboEntryList(); }),
         Wire().Field(T::T_STRUCT, 1).Raw(StringHolder(""))
             .Field(T::T_STRUCT, 7).Raw(DefaultSelection())
             .Field(T::T_STRUCT, 8).Raw(BoolHolder(false)).Stop()},
        {"tableRow of two empty cells", Of<tableRow>([] {
             // An empty cell is nothing but its stop byte. Of the three stops expected, the first
             // two are the cells and the third ends the row.
             tableRow r;
             r.__set_cells({tableCell(), tableCell()});
             return r;
         }),
         Wire().Field(T::T_LIST, 1).ListHeader(T::T_STRUCT, 2).Stop().Stop().Stop()},
        {"UxStringList carries its choices in one holder", Of<UxStringList>([] {
             // The holder is filled in place, without a setter of the list itself, and field 3 is
             // written all the same. To the encoding the semicolons are ordinary characters: the
             // three choices travel as one text of 16 bytes.
             UxStringList l;
             l.items.__set_value("Alpha;Beta;Gamma");
             return l;
         }),
         Wire().Field(T::T_STRUCT, 1).Raw(StringHolder(""))
             .Field(T::T_STRUCT, 2).Raw(BoolHolder(false))
             .Field(T::T_STRUCT, 3).Raw(StringHolder("Alpha;Beta;Gamma"))
             .Field(T::T_STRUCT, 4).Raw(StringHolder(""))
             .Field(T::T_STRUCT, 5).Raw(BoolHolder(false)).Stop()},
        {"UxWidget with index and a decimal entry", Of<UxWidget>([] {
             // Of the widget kinds just the one that was set is written. Id 5 occurs twice in the
             // expected bytes, once for the widget's decimal entry and once for numDigits inside
             // it; ids count per structure, so they do not clash.
             UxWidget w;
             w.__set_index(4);
             w.__set_doubleWidget(UxDataDouble());
             return w;
         }),
         Wire().Field(T::T_I16, 1).I16(4)
             .Field(T::T_STRUCT, 5).Raw(EntryHead(DoubleHolder0()).Field(T::T_BYTE, 5).Byte(3)
                                         .Field(T::T_STRUCT, 12).Raw(BoolHolder(false)).Stop())
             .Stop()},
        {"default UxWidgetGroup", Of<UxWidgetGroup>([] { return UxWidgetGroup(); }),
         Wire().Field(T::T_LIST, 1).ListHeader(T::T_STRUCT, 0).Field(T::T_STRING, 2).Str("").Stop()},
        {"UxWidgetGroup with col 0 set", Of<UxWidgetGroup>([] {
             // Zero names no column, hence the cast. Once set it is written like any other value,
             // whereas the default group in the row before has no field 7.
             UxWidgetGroup g;
             g.__set_col(static_cast<widgetGroupUseCol::type>(0));
             return g;
         }),
         Wire().Field(T::T_LIST, 1).ListHeader(T::T_STRUCT, 0).Field(T::T_STRING, 2).Str("")
             .Field(T::T_I32, 7).I32(0).Stop()},
        {"default UxAlarmPage", Of<UxAlarmPage>([] { return UxAlarmPage(); }),
         FromHex("0C 00 02 0B 00 01 00 00 00 00 00 00")},
        {"default UxAlarmListTab", Of<UxAlarmListTab>([] { return UxAlarmListTab(); }),
         FromHex("0B 00 01 00 00 00 00 00")},
        {"default UxAlarmChartTab", Of<UxAlarmChartTab>([] { return UxAlarmChartTab(); }),
         FromHex("0B 00 01 00 00 00 00 00")},
        {"default UxAlarmType", Of<UxAlarmType>([] { return UxAlarmType(); }), FromHex("00")},
        {"UxAlarmChartConfigPage with an empty items list", Of<UxAlarmChartConfigPage>([] {
             // Read the hex as 0F for a list, 00 01 for the id, 0C for structures as elements,
             // four bytes of count and the stop.
             UxAlarmChartConfigPage p;
             p.__set_items({});
             return p;
         }),
         FromHex("0F 00 01 0C 00 00 00 00 00")},
        {"default UxAlarmListReportPage", Of<UxAlarmListReportPage>([] { return UxAlarmListReportPage(); }),
         Wire().Field(T::T_STRUCT, 1).Stop().Field(T::T_STRUCT, 2).Raw(DefaultDataString()).Stop()},
        {"UxAlarmPageTab with both tabs", Of<UxAlarmPageTab>([] {
             UxAlarmPageTab t;
             t.__set_alarmChartTab(UxAlarmChartTab());
             t.__set_alarmListTab(UxAlarmListTab());
             return t;
         }),
         Wire().Field(T::T_STRUCT, 1).Field(T::T_STRING, 1).Str("").Stop()
             .Field(T::T_STRUCT, 2).Field(T::T_STRING, 1).Str("").Stop().Stop()},
        {"default UxIlvarProductionStationPage", Of<UxIlvarProductionStationPage>([] {
             return UxIlvarProductionStationPage();
         }),
         Wire().Field(T::T_STRUCT, 1).Raw(StringHolder(""))
             .Field(T::T_STRUCT, 2).Field(T::T_STRING, 1).Str("").Stop()
             .Field(T::T_STRUCT, 3).Field(T::T_STRING, 1).Str("").Stop().Stop()},
        {"Ilvar CI tab with tabIndex 0 set", Of<UxIlvarProductionStationCITab>([] {
             // A tab index of zero is a real index, so setting it must put the field on the wire;
             // a writer that tested the value instead of the mark would lose it.
             UxIlvarProductionStationCITab t;
             t.__set_tabIndex(0);
             return t;
         }),
         Wire().Field(T::T_STRING, 1).Str("").Field(T::T_I16, 2).I16(0).Stop()},
        {"Ilvar station tab with an empty connectionStatuses list", Of<UxIlvarProductionStationCIARGeneral>([] {
             UxIlvarProductionStationCIARGeneral g;
             g.__set_connectionStatuses({});
             return g;
         }),
         Wire().Field(T::T_LIST, 2).ListHeader(T::T_STRUCT, 0).Stop()},
    };
    // Each row checks two things, the bytes and the count that the writer returned for them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t written = 0;
        const Bytes actual = c.actual(&written);
        // Compared as hex text, so that a failure prints both encodings in a form that can be read
        // against the protocol layout.
        EXPECT_EQ(ToHex(actual), ToHex(c.expected));
        // The count is summed from what the single write calls return, apart from the buffer. A
        // wrong return value would leave the bytes right and show up here alone.
        EXPECT_EQ(written, actual.size());
    }
}

TEST(HmiBaseSchema, HeaderAlarmDefaultButtonMatchesGolden) {
    // The button is a UxCommand to which its parent gives other defaults than the type's own. A
    // default command has the fields 1, 2, 3, 4 and 16; here newPageId (5) and three icons (9 to
    // 11) come on top. Code that resets the button to a plain UxCommand would lose them.
    const UxHeaderAlarm alarm;
    const Bytes bytes = Encode(alarm);
    EXPECT_TRUE(MatchesGolden("header_alarm_default", bytes));
    EXPECT_EQ(FieldIds(Encode(alarm.buttonAlarm)),
              (std::vector<int>{1, 2, 3, 4, 5, 9, 10, 11, 16}));
    EXPECT_EQ(alarm.buttonAlarm.newPageId, "alarm");
    EXPECT_EQ(alarm.buttonAlarm.iconTouched.value, "file://icons/alarms_touch.svg");
}

TEST(HmiBaseSchema, ReadingKeepsWhatTheInputDoesNotHold) {
    // A command holding only its type keeps the four defaulted fields set.
    UxCommand command = Decode<UxCommand>(Wire().Field(T::T_I32, 1).I32(2).Stop());
    // The type arrived as 2, which shows that the input was read and that the marks checked next
    // are not those of an untouched object.
    EXPECT_EQ(command.commandType, UxCommandType::SET_VALUE);
    // These marks come from the constructor. The reader sets marks for what arrives and does not
    // clear the others, so the defaults stay set and are written again.
    EXPECT_TRUE(command.__isset.running && command.__isset.disable && command.__isset.label && command.__isset.bgColor);
    EXPECT_EQ(command.bgColor.value, "bg-white");
    EXPECT_FALSE(command.__isset.newPageId);

    // bankerInput stays set when absent from the input, and is written back.
    const Bytes withoutBanker = EntryHead(DoubleHolder0()).Field(T::T_BYTE, 5).Byte(6).Stop();
    // Decoding and encoding does not give back the input here: the body came without field 12 and
    // leaves with it, because the default mark outlived the reading.
    const UxDataDouble number = Decode<UxDataDouble>(withoutBanker);
    EXPECT_TRUE(number.__isset.bankerInput);
    EXPECT_EQ(number.numDigits, 6);
    EXPECT_EQ(FieldIds(Encode(number)), (std::vector<int>{1, 2, 3, 4, 5, 12}));

    // numDigits is a signed byte.
    EXPECT_EQ(Decode<UxDataDouble>(EntryHead(DoubleHolder0()).Field(T::T_BYTE, 5).Byte(-128).Stop()).numDigits, -128);

    // An absent optional field of a fresh object stays unset and unwritten.
    const UxString text = Decode<UxString>(Wire().Field(T::T_STRING, 1).Str("x").Stop());
    EXPECT_FALSE(text.__isset.value_URI);
    EXPECT_EQ(FieldIds(Encode(text)), (std::vector<int>{1}));

    // A "dataChanged" body with an integer form but no text hands on the empty text.
    const auto changed = Decode<UxGetSetValue>(
        Wire().Field(T::T_STRING, 1).Str("amqp://page_production_JobNumber_Value").Field(T::T_I32, 3).I32(3).Stop());
    // The integer 3 is not turned into text. A consumer that looks at valueString alone sees an
    // empty text, and has to ask the mark to know that none was sent.
    EXPECT_EQ(changed.uri, "amqp://page_production_JobNumber_Value");
    EXPECT_FALSE(changed.__isset.valueString);
    EXPECT_EQ(changed.valueString, "");

    // A field already present in the object survives input that lacks it.
    UxInteger bound;
    // The address is set before the reading, so it can survive only if the reader leaves absent
    // members alone. This is where plain reading differs from readFresh(), which puts an absent
    // member back to its starting value.
    bound.__set_value_URI("amqp://a_b_Value");
    // Id 99 is unknown to the type. The reader must skip it by its wire type, here four bytes of
    // length and one character, or it would take the wrong byte for the stop.
    DecodeInto(bound, Wire().Field(T::T_I32, 1).I32(5).Field(T::T_STRING, 99).Str("z").Stop());
    EXPECT_EQ(bound.value, 5);
    EXPECT_TRUE(bound.__isset.value_URI);
    EXPECT_EQ(bound.value_URI, "amqp://a_b_Value");
}

// Optional means that a field may be absent, not that it may be incomplete: once a nested
// structure arrives, its own required fields are checked and a gap fails the whole message.
TEST(HmiBaseSchema, NestedRequiredFieldFailureFailsTheEnclosingStructure) {
    struct Case {
        std::string name;
        std::function<int()> failure;
    };
    // Type (1) and acknowledged (3) are present, so the missing message (2) is the one reason for
    // the refusal.
    const Bytes alarmWithoutMessage = Wire().Field(T::T_I32, 1).I32(1).Field(T::T_STRUCT, 3).Raw(BoolHolder(true)).Stop();
    const Bytes tabWithoutUid = Wire().Field(T::T_LIST, 1).ListHeader(T::T_STRUCT, 0).Stop();
    const std::vector<Case> cases = {
        {"cycle control whose warning alarm lacks its message", [&] {
             // The same control without field 7 would be accepted, since every field of a cycle
             // control is optional.
             return ReadFailureKind<UxCycleControl>(Wire().Field(T::T_STRUCT, 7).Raw(alarmWithoutMessage).Stop());
         }},
        {"tree entry whose tab lacks tabUid", [&] {
             // The entry's own fields 1 and 3 are supplied, which leaves the tab inside the list
             // as the cause of the failure.
             return ReadFailureKind<UxDataTreeListItem>(Wire().Field(T::T_LIST, 1).ListHeader(T::T_STRUCT, 1)
                                                            .Raw(tabWithoutUid).Field(T::T_STRING, 3).Str("0").Stop());
         }},
        {"chart configuration whose entry lacks visible", [&] {
             // The first stop closes the list entry, the second the page.
             return ReadFailureKind<UxAlarmChartConfigPage>(
                 Wire().Field(T::T_LIST, 1).ListHeader(T::T_STRUCT, 1).Field(T::T_STRUCT, 1).Raw(IntHolder(4)).Stop().Stop());
         }},
        {"widget whose selection lacks its items", [&] {
             // The head is closed straight after its four fields, so the list in field 5 never
             // comes; field 8 of the widget is the selection.
             return ReadFailureKind<UxWidget>(
                 Wire().Field(T::T_STRUCT, 8).Raw(EntryHead(IntHolder(0)).Stop()).Stop());
         }},
        {"report page whose type arrives as a string", [&] {
             // A field whose wire type does not match is skipped like an unknown one. It therefore
             // counts as missing, and since field 2 is required the result is the same error as
             // for an absent field.
             return ReadFailureKind<UxAlarmListReportPage>(
                 Wire().Field(T::T_STRUCT, 1).Stop().Field(T::T_STRING, 2).Str("x").Stop());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number compared is the kind held by the protocol exception; the accepted list below
        // yields -1 instead.
        EXPECT_EQ(c.failure(), TProtocolException::INVALID_DATA);
    }
    // An empty item list is accepted.
    EXPECT_EQ(ReadFailureKind<UxDataSelection>(DefaultSelection()), -1);
}

TEST(HmiBaseSchema, TransportErrorsPassThroughUnchanged) {
    // A default message is 0B 00 01, four zero bytes for the empty uri, and the stop: eight bytes.
    // Cutting the last leaves every field complete, but the reader still asks for the next field
    // header and runs out of input.
    const Bytes full = Encode(UxGetSetValue());
    const Bytes truncated(full.begin(), full.end() - 1);
    UxGetSetValue value;
    // The transport's exception must come out as it is, because callers tell a short body from a
    // malformed one by its type.
    EXPECT_THROW(DecodeInto(value, truncated), apache::thrift::transport::TTransportException);
    // A negative string length is the protocol's own failure.
    EXPECT_EQ(ReadFailureKind<UxString>(Wire().Field(T::T_STRING, 1).I32(-5).Stop()),
              TProtocolException::NEGATIVE_SIZE);
}

// A peer may send a number this side has no name for; printing it must give the number and not
// fail on the missing name.
TEST(HmiBaseSchema, EnumerationsNameTheirValuesAndPrintOthersAsNumbers) {
    struct Case {
        std::string actual;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {to_string(UxCommandType::CHANGE_PAGE), "CHANGE_PAGE"},
        {to_string(UxCommandType::INC_VALUE), "INC_VALUE"},
        {to_string(static_cast<UxCommandType::type>(9)), "9"},
        {to_string(UxCommandAlignment::RIGHT), "RIGHT"},
        {to_string(static_cast<ALARM_TYPE::type>(0)), "0"},
        {to_string(ALARM_TYPE::ALARM_ERROR), "ALARM_ERROR"},
        {to_string(machineStationStatus::STATION_WARNING), "STATION_WARNING"},
        {to_string(static_cast<machineStationStatus::type>(4)), "4"},
        {to_string(alarmStatus::ALARM_STATUS_ERROR), "ALARM_STATUS_ERROR"},
        {to_string(RENDER_TYPE_BOOL::STATUS), "STATUS"},
        {to_string(RENDER_TYPE_TABLE::ILVAR), "ILVAR"},
        {to_string(static_cast<RENDER_TYPE_TABLE::type>(2)), "2"},
        {to_string(widgetGroupUseCol::THIRD_COL), "THIRD_COL"},
        {to_string(static_cast<widgetGroupUseCol::type>(0)), "0"},
        {to_string(lensPositionIlvarMachine::POS4_UNDLOADING), "POS4_UNDLOADING"},
        {to_string(static_cast<lensPositionIlvarMachine::type>(5)), "5"},
        {to_string(static_cast<lensPositionIlvarMachine::type>(-1)), "-1"},
        {Text(RENDER_TYPE_BOOL::DEFAULT), "DEFAULT"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);

    // The sizes pin the number of names in each table, so a value added to or lost from a
    // definition shows here even if no row above uses it.
    EXPECT_EQ(_UxCommandType_VALUES_TO_NAMES.size(), 4u);
    EXPECT_EQ(_UxCommandAlignment_VALUES_TO_NAMES.size(), 3u);
    EXPECT_EQ(_ALARM_TYPE_VALUES_TO_NAMES.size(), 2u);
    EXPECT_EQ(_machineStationStatus_VALUES_TO_NAMES.size(), 4u);
    EXPECT_EQ(_alarmStatus_VALUES_TO_NAMES.size(), 3u);
    EXPECT_EQ(_RENDER_TYPE_BOOL_VALUES_TO_NAMES.size(), 2u);
    EXPECT_EQ(_RENDER_TYPE_TABLE_VALUES_TO_NAMES.size(), 2u);
    EXPECT_EQ(_widgetGroupUseCol_VALUES_TO_NAMES.size(), 3u);
    EXPECT_EQ(_lensPositionIlvarMachine_VALUES_TO_NAMES.size(), 5u);
    // The column enumeration has no name for zero, which is why the cast zeros in the other tests
    // count as outside it.
    EXPECT_EQ(_widgetGroupUseCol_VALUES_TO_NAMES.count(0), 0u);
}

// An enumeration travels as a plain i32 and is read without a range check. Code that switches on
// such a member must therefore expect values outside its names.
TEST(HmiBaseSchema, EnumerationValuesOutsideTheEnumerationRoundTrip) {
    UxCommand command;
    command.__set_commandType(static_cast<UxCommandType::type>(9));
    UxMultipleCommands row;
    row.__set_aligned(static_cast<UxCommandAlignment::type>(-7));
    UxDataTable table;
    table.__set_renderType(static_cast<RENDER_TYPE_TABLE::type>(2));
    UxWidgetGroup group;
    group.__set_col(static_cast<widgetGroupUseCol::type>(0));

    EXPECT_EQ(Decode<UxCommand>(Encode(command)).commandType, 9);
    EXPECT_EQ(Decode<UxMultipleCommands>(Encode(row)).aligned, -7);
    EXPECT_EQ(Decode<UxDataTable>(Encode(table)).renderType, 2);
    const auto groupBack = Decode<UxWidgetGroup>(Encode(group));
    // The value alone would prove little, as zero may also be what an unset column holds; the mark
    // shows that the field really travelled.
    EXPECT_TRUE(groupBack.__isset.col);
    EXPECT_EQ(groupBack.col, 0);
    // Zero is no named ALARM_TYPE either, so even an untouched alarm depends on unnamed values
    // getting through.
    EXPECT_EQ(Decode<UxCycleAlarm>(Encode(UxCycleAlarm())).type, 0);
    EXPECT_EQ(Encode(Decode<UxCommand>(Encode(command))), Encode(command));
}

TEST(HmiBaseSchema, PrintedForms) {
    struct Case {
        std::string actual;
        std::string expected;
    };
    UxString abc;
    abc.__set_value("abc");
    UxString emptyAddress;
    // Tells the two printed forms apart: a set but empty address prints as nothing after the
    // equals sign, an unset one as <null>.
    emptyAddress.__set_value_URI("");
    // Doubles are printed with 17 significant digits, enough to restore the exact value; 0.1
    // therefore shows its rounding as 0.10000000000000001.
    UxDouble tenth;
    tenth.__set_value(0.1);
    UxCommand nine;
    // For this command only the first 23 characters are compared, up to and including the 9; the
    // remaining members are covered by the default command's row.
    nine.__set_commandType(static_cast<UxCommandType::type>(9));
    UxGetSetValue set;
    set.__set_uri("amqp://x");
    set.__set_valueString("17");
    // The same holder twice shows the separator between elements; the row cuts the text from the
    // list's name on, leaving out the members before it.
    UxDataBool switches;
    switches.__set_switchStateNames({abc, abc});
    UxWidgetGroup group;
    group.__set_col(static_cast<widgetGroupUseCol::type>(0));
    const std::vector<Case> cases = {
        {Text(UxBool()), "UxBool(value=0, value_URI=<null>)"},
        {Text(abc), "UxString(value=abc, value_URI=<null>)"},
        {Text(emptyAddress), "UxString(value=, value_URI=)"},
        {Text(tenth), "UxDouble(value=0.10000000000000001, value_URI=<null>)"},
        {Text(UxLong()), "UxLong(value=0, value_URI=<null>)"},
        {Text(UxCycleAlarm()),
         "UxCycleAlarm(type=0, message=UxString(value=, value_URI=<null>), acknowledged=UxBool(value=1, value_URI=<null>))"},
        {Text(UxCommand()),
         "UxCommand(commandType=CHANGE_PAGE, running=UxBool(value=0, value_URI=<null>), "
         "disable=UxBool(value=0, value_URI=<null>), label=UxString(value=, value_URI=<null>), newPageId=<null>, "
         "eventId=<null>, value_URI=<null>, valueData=<null>, iconNormal=<null>, iconTouched=<null>, "
         "iconDisabled=<null>, iconRunning=<null>, visible=<null>, hasStatusLight=<null>, statusLightValue=<null>, "
         "bgColor=UxString(value=bg-white, value_URI=<null>), allowRepetition=<null>)"},
        {Text(nine).substr(0, 23), "UxCommand(commandType=9"},
        {Text(set),
         "UxGetSetValue(uri=amqp://x, valueBool=<null>, valueInt=<null>, valueDouble=<null>, valueString=17, "
         "useEventCall=<null>)"},
        {Text(UxCycleControl()),
         "UxCycleControl(processName=<null>, processStatus=<null>, commands=<null>, estimatedTotalTimeSec=<null>, "
         "elapsedTimeSec=<null>, progressPercent=<null>, warningAlarm=<null>, errorAlarm=<null>)"},
        {Text(switches).substr(Text(switches).find("switchStateNames=")),
         "switchStateNames=[UxString(value=abc, value_URI=<null>), UxString(value=abc, value_URI=<null>)])"},
        {Text(group), "UxWidgetGroup(widgets=[], groupUid=, groupIndex=<null>, groupLabel=<null>, "
                      "groupVisible=<null>, groupEnabled=<null>, col=0)"},
        {Text(UxAddRemoveListItem()).substr(0, 42), "UxAddRemoveListItem(list=UxDataSelection(l"},
        {Text(UxHeartbeat()), "UxHeartbeat(appId=, value=0)"},
        {Text(UxAlarmPage()), "UxAlarmPage(tabs=<null>, selectedTab=UxString(value=, value_URI=<null>), "
                              "filter=<null>, btnApply=<null>, btnRevert=<null>)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(HmiBaseSchema, SettersMarkOptionalFieldsAndCopiesKeepTheMarks) {
    struct Case {
        std::string name;
        std::function<Bytes()> encode;
        std::vector<int> ids;
    };
    // Marks are observed through the encoding: an optional field's id is in the bytes exactly when
    // its mark is set. Required fields are listed in each row too, since they are written
    // regardless.
    const std::vector<Case> cases = {
        {"__set_value_URI", [] { UxBool b; b.__set_value_URI("amqp://p_x_Value"); return Encode(b); }, {1, 2}},
        {"__set_allowRepetition", [] { UxCommand c; c.__set_allowRepetition(UxBool()); return Encode(c); },
         {1, 2, 3, 4, 16, 17}},
        {"__set_hasStatusLight(false)", [] { UxCommand c; c.__set_hasStatusLight(false); return Encode(c); },
         {1, 2, 3, 4, 14, 16}},
        {"__set_valueString", [] { UxGetSetValue v; v.__set_valueString(""); return Encode(v); }, {1, 5}},
        {"__set_list and __set_itemToAddRemove (required: no mark)", [] {
             // Required members have no mark to set; both ids would be there without these calls.
             UxAddRemoveListItem i;
             i.__set_list(UxDataSelection());
             i.__set_itemToAddRemove(UxDataSelectionItem());
             return Encode(i);
         }, {1, 2}},
        {"member assigned without its setter", [] { UxImage i; i.altText = "x"; i.visible.value = true; return Encode(i); }, {1}},
        {"__set_altText", [] { UxImage i; i.__set_altText("x"); return Encode(i); }, {1, 2}},
        {"cleared mark", [] { UxCommand c; c.__isset.bgColor = false; return Encode(c); }, {1, 2, 3, 4}},
        {"copy construction", [] {
             // A copy that took over the values but not the marks would encode as field 1 alone
             // and silently lose the address.
             UxInteger i;
             i.__set_value_URI("amqp://a");
             const UxInteger copy(i);
             return Encode(copy);
         }, {1, 2}},
        {"copy assignment", [] {
             // The index is set to zero on purpose: its value may equal the default, so the third
             // id can come only from the copied mark.
             UxDataTreeTab t;
             t.__set_tabIndex(0);
             UxDataTreeTab other;
             other = t;
             return Encode(other);
         }, {1, 2, 3}},
        {"swap", [] {
             // The marks are set on one object and looked for in the other after the exchange.
             UxDataTreeListItem a, b;
             a.__set_selectedTabUid(UxString());
             a.__set_itemEnabled(UxBool());
             swap(a, b);
             return Encode(b);
         }, {1, 2, 3, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FieldIds(c.encode()), c.ids);
    }
    // The row above looks at one side of a swap; here both are checked, so that an exchange which
    // merely copied the marks, leaving them set in a as well, would fail. The required itemUid
    // shows that values move along with the marks.
    UxDataTreeListItem a, b;
    a.__set_itemUid("7");
    a.__set_itemLabel(UxString());
    swap(a, b);
    EXPECT_FALSE(a.__isset.itemLabel);
    EXPECT_TRUE(b.__isset.itemLabel);
    EXPECT_EQ(b.itemUid, "7");
}
