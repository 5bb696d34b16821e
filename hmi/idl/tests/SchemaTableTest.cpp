// Every HMI structure against one table: the fields a default object writes,
// the fields that reading requires, skipping of unknown and wrongly typed
// fields, and that libhmi exports every structure and enumeration.

#include <gtest/gtest.h>

#include "WireSupport.h"
#include "nutils/system/NCommandRunner.h"

#include "Actions_types.h"
#include "BaseTypes_types.h"
#include "CustomPageAlarm_types.h"
#include "CustomPagesIlvar_types.h"
#include "CustomPages_types.h"
#include "Cycle_types.h"
#include "DataEntry_types.h"
#include "DataWidget_types.h"
#include "GeneralHMIParts_types.h"
#include "Handling_types.h"
#include "Pages_types.h"
#include "ProductionPage_types.h"
#include "ProjectArvex_types.h"
#include "ProjectDarnix_types.h"
#include "ProjectHelvo_types.h"
#include "ProjectTolvadrin_types.h"
#include "Trays_types.h"
#include "UxServerCommand_types.h"
#include "Ux_types.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <type_traits>

using namespace hmitest;
using apache::thrift::protocol::TProtocolException;

namespace {

struct SchemaRow {
    std::string name;
    std::vector<int> defaultIds;   // fields a default-constructed object writes
    std::vector<int> requiredIds;  // fields whose absence fails reading
    Bytes (*encodeDefault)();
    int (*readFailure)(const Bytes&);
    Bytes (*reencode)(const Bytes&);  // read into a fresh object, write again
    // Reads each input in turn into one object with readFresh() and says
    // where it first differs from a fresh object that read the same ("" when
    // it never does).
    std::string (*freshOverEarlier)(const std::vector<Bytes>&);
};

// Where reading the inputs in turn into one object with readFresh() first
// differs from a fresh object that read the same: in value, in the bytes
// written or in the printed form (which shows the members == leaves out).
template <class T>
std::string FreshOverEarlier(const std::vector<Bytes>& inputs) {
    T reused;
    for (size_t i = 0; i < inputs.size(); ++i) {
        DecodeFreshInto(reused, inputs[i]);
        const T fresh = Decode<T>(inputs[i]);
        if (!(reused == fresh) || Encode(reused) != Encode(fresh) || Text(reused) != Text(fresh)) {
            return "input " + std::to_string(i) + ": " + Text(reused) + " instead of " + Text(fresh);
        }
    }
    return "";
}

template <class T>
SchemaRow Row(const char* name, std::vector<int> defaults, std::vector<int> required) {
    return SchemaRow{name, std::move(defaults), std::move(required),
                     [] { return Encode(T()); },
                     [](const Bytes& b) { return ReadFailureKind<T>(b); },
                     [](const Bytes& b) { return Encode(Decode<T>(b)); },
                     &FreshOverEarlier<T>};
}

#define ROW(T, defaults, required) Row<T>(#T, std::vector<int> defaults, std::vector<int> required)

const std::vector<SchemaRow>& Schema() {
    static const std::vector<SchemaRow> rows = {
        // BaseTypes
        ROW(UxBool, ({1}), ({1})),
        ROW(UxInteger, ({1}), ({1})),
        ROW(UxLong, ({1}), ({1})),
        ROW(UxDouble, ({1}), ({1})),
        ROW(UxString, ({1}), ({1})),
        // Actions
        ROW(UxCommand, ({1, 2, 3, 4, 16}), ({1})),
        ROW(UxMultipleCommands, ({1, 2}), ({1, 2})),
        ROW(UxCommandList, ({1}), ({1})),
        // Cycle
        ROW(UxCycleAlarm, ({1, 2, 3}), ({1, 2, 3})),
        ROW(UxCycleControl, ({}), ({})),
        // GeneralHMIParts
        ROW(UxShowStatus, ({1}), ({1})),
        ROW(UxHeaderAlarm, ({1}), ({1})),
        // UxServerCommand, Ux
        ROW(UxGetSetValue, ({1}), ({1})),
        ROW(UxHeartbeat, ({1, 2}), ({1, 2})),
        ROW(UxUserSession, ({1, 2, 3, 4, 5}), ({1, 2, 3, 4, 5})),
        // DataWidget
        ROW(UxDataBool, ({1, 2, 3, 4}), ({1, 2, 3, 4})),
        ROW(UxDataBoolControl, ({1, 2, 3, 4, 5, 6}), ({1, 2, 3, 4, 5, 6})),
        ROW(UxDataString, ({1, 2, 3, 4}), ({1, 2, 3, 4})),
        ROW(UxDataInt, ({1, 2, 3, 4}), ({1, 2, 3, 4})),
        ROW(UxDataDouble, ({1, 2, 3, 4, 5, 12}), ({1, 2, 3, 4, 5})),
        ROW(UxImage, ({1}), ({1})),
        ROW(UxDataSelection, ({1, 2, 3, 4, 5}), ({1, 2, 3, 4, 5})),
        ROW(UxDataSelectionItem, ({1, 2, 3}), ({1, 2, 3})),
        ROW(UxComboEntryList, ({1, 7, 8}), ({1, 7, 8})),
        ROW(tableCell, ({}), ({})),
        ROW(tableRow, ({1}), ({1})),
        ROW(UxDataTable, ({1, 2, 3, 4}), ({1, 2, 3, 4})),
        ROW(UxDataText, ({1, 2, 3, 4}), ({1, 2, 3, 4})),
        ROW(UxAddRemoveListItem, ({1, 2}), ({1, 2})),
        ROW(UxProgressBar, ({1, 2, 3, 4}), ({1, 2, 3, 4})),
        ROW(UxMultiStringList, ({1, 2, 3, 4, 5}), ({1, 2, 3, 4, 5})),
        ROW(UxStringList, ({1, 2, 3, 4, 5}), ({1, 2, 3, 4, 5})),
        // DataEntry
        ROW(UxWidget, ({}), ({})),
        ROW(UxWidgetGroup, ({1, 2}), ({1, 2})),
        ROW(UxDataTreeTab, ({1, 2}), ({1, 2})),
        ROW(UxDataTreeListItem, ({1, 3}), ({1, 3})),
        ROW(UxPageDataTree, ({1}), ({1})),
        // CustomPageAlarm
        ROW(UxAlarmType, ({}), ({})),
        ROW(UxStatusType, ({1}), ({1})),
        ROW(UxBarChart, ({1, 2, 3, 4}), ({1, 2, 3, 4})),
        ROW(UxAlarmChartConfigSelection, ({1, 2}), ({1, 2})),
        ROW(UxAlarmChartConfigPage, ({}), ({})),
        ROW(UxAlarmListReportPage, ({1, 2}), ({1, 2})),
        ROW(UxAlarmListRow, ({1, 2, 3, 4, 5}), ({1, 2, 3, 4, 5})),
        ROW(UxAlarmListHeader, ({}), ({})),
        ROW(UxInfiniteScroll, ({}), ({})),
        ROW(UxAlarmListTab, ({1}), ({1})),
        ROW(UxAlarmChartTab, ({1}), ({1})),
        ROW(UxAlarmPageTab, ({}), ({})),
        ROW(UxAlarmPage, ({2}), ({})),
        // CustomPagesIlvar
        ROW(UxIlvarProductionPage, ({}), ({})),
        ROW(UxIlvarInspectionOverviewPage, ({}), ({})),
        ROW(UxIlvarProductionLastJobsListHeader, ({}), ({})),
        ROW(UxIlvarProductionTableLastJobs, ({}), ({})),
        ROW(UxIlvarProductionStationCIARGeneral, ({}), ({})),
        ROW(UxIlvarProductionStationCITab, ({1}), ({1})),
        ROW(UxIlvarProductionStationARTab, ({1}), ({1})),
        ROW(UxIlvarProductionStationPage, ({1, 2, 3}), ({2, 3})),
        // CustomPages
        ROW(UxCustomPage, ({}), ({})),
        // Pages
        ROW(UxUserManagement, ({2, 3, 4}), ({2, 3, 4})),
        ROW(UxPageHome, ({1, 2, 3, 4, 5, 6, 7, 8, 9}), ({1, 2, 3, 4, 5, 6, 7})),
        ROW(UxPageMenu, ({1, 2}), ({1, 2})),
        ROW(UxPageSimpleCycle, ({1, 2}), ({1, 2})),
        ROW(UxPageMessage, ({}), ({})),
        ROW(UxPageBirdView, ({1, 2, 3}), ({1, 2, 3})),
        ROW(UxPage, ({1}), ({1})),
        // ProductionPage
        ROW(UxRoundtableGripper, ({1}), ({1})),
        ROW(UxRoundtableStation, ({1}), ({1})),
        ROW(UxRoundtable, ({1, 2, 3, 4, 5, 6, 7, 8}), ({1, 2, 3, 4, 5, 6, 7, 8})),
        // ProjectArvex
        ROW(UxArvexEyeTab, ({1}), ({1})),
        ROW(UxArvexPauseTab, ({1}), ({1})),
        ROW(UxArvexCombinedViewTab, ({1}), ({1})),
        ROW(UxArvexProductionPage, ({}), ({})),
        // ProjectDarnix, ProjectHelvo
        ROW(UxDarnixProductionPage, ({1, 2, 3, 4, 5, 6, 7}), ({1, 2, 3, 4, 5, 6, 7})),
        ROW(UxHelvoEye, ({1, 2}), ({1, 2})),
        ROW(UxHelvoProductionPage, ({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
            ({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})),
        // ProjectTolvadrin
        ROW(UxTolvadrinQorCycleTab, ({4}), ({4})),
        ROW(UxTolvadrinQorCyclePage, ({3}), ({})),
        // Trays, Handling
        ROW(UxLens, ({1, 2}), ({1, 2})),
        ROW(UxJobtray, ({1, 2}), ({1, 2})),
        ROW(UxLenstray, ({1}), ({1})),
        ROW(UxHandlingLoadingUnloading, ({}), ({})),
    };
    return rows;
}

#undef ROW

// A field of the given id whose wire type differs from the original one.
TopField WrongTyped(const TopField& original) {
    Wire w;
    if (original.type == apache::thrift::protocol::T_I32) {
        w.Field(apache::thrift::protocol::T_STRING, original.id).Str("wrong");
    } else {
        w.Field(apache::thrift::protocol::T_I32, original.id).I32(12345);
    }
    return TopField{w.Get()[0], original.id, w.Get()};
}

// A field the structure does not define, holding a nested structure and a list.
TopField Unknown(int16_t id) {
    Wire w;
    w.Field(apache::thrift::protocol::T_STRUCT, id)
        .Field(apache::thrift::protocol::T_STRING, 1).Str("ignored")
        .Field(apache::thrift::protocol::T_LIST, 2).ListHeader(apache::thrift::protocol::T_I64, 2).I64(1).I64(2)
        .Stop();
    return TopField{apache::thrift::protocol::T_STRUCT, id, w.Get()};
}

std::vector<TopField> Without(std::vector<TopField> fields, int id) {
    fields.erase(std::remove_if(fields.begin(), fields.end(), [id](const TopField& f) { return f.id == id; }),
                 fields.end());
    return fields;
}

} // namespace

TEST(HmiSchema, DefaultObjectsWriteExactlyTheirRequiredAndDefaultedFields) {
    for (const auto& row : Schema()) {
        SCOPED_TRACE(row.name);
        const Bytes bytes = row.encodeDefault();
        EXPECT_EQ(FieldIds(bytes), row.defaultIds);
        // What a default object writes reads back and writes the same bytes.
        EXPECT_EQ(row.readFailure(bytes), -1);
        EXPECT_EQ(row.reencode(bytes), bytes);
    }
}

TEST(HmiSchema, EachMissingRequiredFieldFailsWithInvalidData) {
    for (const auto& row : Schema()) {
        SCOPED_TRACE(row.name);
        const auto fields = SplitFields(row.encodeDefault());
        for (int id : row.requiredIds) {
            SCOPED_TRACE("field " + std::to_string(id));
            EXPECT_EQ(row.readFailure(JoinFields(Without(fields, id))), TProtocolException::INVALID_DATA);
        }
        // Without any optional field the input still reads.
        std::vector<TopField> requiredOnly;
        for (const auto& f : fields) {
            if (std::count(row.requiredIds.begin(), row.requiredIds.end(), f.id)) requiredOnly.push_back(f);
        }
        EXPECT_EQ(row.readFailure(JoinFields(requiredOnly)), -1);
    }
}

TEST(HmiSchema, RequiredFieldOfAnotherWireTypeIsSkippedAndCountsAsMissing) {
    for (const auto& row : Schema()) {
        SCOPED_TRACE(row.name);
        const auto fields = SplitFields(row.encodeDefault());
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!std::count(row.requiredIds.begin(), row.requiredIds.end(), fields[i].id)) continue;
            SCOPED_TRACE("field " + std::to_string(fields[i].id));
            auto changed = fields;
            changed[i] = WrongTyped(fields[i]);
            EXPECT_EQ(row.readFailure(JoinFields(changed)), TProtocolException::INVALID_DATA);
        }
    }
}

TEST(HmiSchema, UnknownFieldsAndWronglyTypedOptionalFieldsAreSkipped) {
    for (const auto& row : Schema()) {
        SCOPED_TRACE(row.name);
        const Bytes plain = row.encodeDefault();
        auto fields = SplitFields(plain);
        // Wrongly typed optional fields that a default object writes are skipped:
        // the fresh object keeps its own default for them.
        for (auto& f : fields) {
            if (!std::count(row.requiredIds.begin(), row.requiredIds.end(), f.id)) f = WrongTyped(f);
        }
        fields.insert(fields.begin(), Unknown(99));
        fields.push_back(Unknown(-3));
        fields.push_back(Unknown(1000));
        const Bytes noisy = JoinFields(fields);
        EXPECT_EQ(row.readFailure(noisy), -1);
        EXPECT_EQ(row.reencode(noisy), plain);
    }
}

// Every structure read fresh over each of its own inputs: its default
// object's, the required fields alone and the default's with every optional
// field of another type and unknown fields around them, in every order.
TEST(HmiSchema, ReadingFreshOverAnEarlierInputGivesWhatAFreshObjectReads) {
    for (const auto& row : Schema()) {
        SCOPED_TRACE(row.name);
        const Bytes plain = row.encodeDefault();
        auto fields = SplitFields(plain);
        std::vector<TopField> requiredOnly;
        for (const auto& f : fields) {
            if (std::count(row.requiredIds.begin(), row.requiredIds.end(), f.id)) requiredOnly.push_back(f);
        }
        for (auto& f : fields) {
            if (!std::count(row.requiredIds.begin(), row.requiredIds.end(), f.id)) f = WrongTyped(f);
        }
        fields.insert(fields.begin(), Unknown(99));
        const std::vector<Bytes> inputs = {plain, JoinFields(requiredOnly), JoinFields(fields)};
        for (const Bytes& first : inputs) {
            for (const Bytes& second : inputs) {
                EXPECT_EQ(row.freshOverEarlier({first, second, first}), "");
            }
        }
    }
}

namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "struct X {" and "enum X {" declarations of all interface-definition files.
std::map<std::string, std::set<std::string>> Declarations() {
    std::map<std::string, std::set<std::string>> out;
    for (const auto& entry : std::filesystem::directory_iterator(ARVEX_HMI_IDL_DIR)) {
        if (entry.path().extension() != ".thrift") continue;
        std::istringstream text(ReadFile(entry.path()));
        for (std::string line; std::getline(text, line);) {
            std::istringstream words(line);
            std::string kind, name, brace;
            words >> kind >> name >> brace;
            if ((kind == "struct" || kind == "enum") && brace == "{") out[kind].insert(name);
        }
    }
    return out;
}

} // namespace

// Every enumeration holds any 32-bit value it travels as, named or not.
static_assert(std::is_same_v<std::underlying_type_t<UxCommandType::type>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<UxCommandAlignment::type>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<ALARM_TYPE::type>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<machineStationStatus::type>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<alarmStatus::type>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<RENDER_TYPE_BOOL::type>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<RENDER_TYPE_TABLE::type>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<widgetGroupUseCol::type>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<lensPositionIlvarMachine::type>, int32_t>);

TEST(HmiSchema, LibhmiHoldsAll82StructuresAnd9Enumerations) {
    auto declared = Declarations();
    ASSERT_EQ(declared["struct"].size(), 82u);
    ASSERT_EQ(declared["enum"].size(), 9u);

    std::set<std::string> tabled;
    for (const auto& row : Schema()) tabled.insert(row.name);
    EXPECT_EQ(tabled, declared["struct"]);

    const auto result = NUtils::NCommandRunner::Instance().Run({"nm", "-D", "--defined-only", ARVEX_LIBHMI_PATH});
    ASSERT_TRUE(result.Succeeded());
    std::set<std::string> symbols;
    std::istringstream lines(result.mOutput);
    for (std::string line; std::getline(lines, line);) symbols.insert(line.substr(line.rfind(' ') + 1));
    for (const auto& s : declared["struct"]) {
        // The virtual table, and with it read, write and printTo.
        EXPECT_TRUE(symbols.count("_ZTV" + std::to_string(s.size()) + s)) << s;
    }
    for (const auto& e : declared["enum"]) {
        EXPECT_TRUE(symbols.count("_" + e + "_VALUES_TO_NAMES")) << e;
    }
}
