// Counter tables: their rows and cells, resets through cells, the limit
// checks the start of a job asks, and rebuilds while another thread checks.

#include "CounterFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace CounterTest;

namespace {

// Checks the tables built from the machine, tool and material counters, over a tool store and a
// material library in a temporary folder. Each test builds its counters through the fixture and
// creates the tool counters it needs by asking for them by name. The table getters build a table
// each time and do not just return one, so the limit checks and the observer notices depend on
// which tables a test has asked for before. Column reads one column as text, with the heading in
// row 0, and Recorder collects the codes sent to observers.
std::vector<std::string> Column(const NCounterTable& table, unsigned column)
{
    std::vector<std::string> texts;
    for (unsigned row = 0; row < table.GetNbrOfRow(); ++row)
        texts.push_back(table.GetCell(column, row).GetStringValue());
    return texts;
}

// Keeps the code of each notice in order of arrival, so a test can check how many came and which
// was the last. The test that uses it removes it by hand at its end, because the recorder is
// declared after the counters and is therefore destroyed before them.
class Recorder : public NUtils::NObserver {
public:
    void UpdateObserver(NUtils::NObservable*, void* argument) override
    {
        codes.push_back(NUtils::NObservable::CodeOf(argument));
    }
    std::vector<intptr_t> codes;
};

} // namespace

TEST_F(CountersTest, TablesShowTheVisibleCountersUnderTheirHeadings)
{
    // The store files must exist before MakeCounters, because the fixture loads the store once on
    // first use and then keeps it.
    WriteToolStore();
    auto counters = MakeCounters();
    // A counter of the assembly that is not installed, a second counter of the
    // installed one.
    counters->GetToolCounters().GetToolAssembly("SPARE", "1002")->GetCounter("WHEEL");
    counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
    counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("POLISHER");
    counters->GetToolCounters().GetToolAssembly("DRILLS", "1003")->GetCounter("GROOVER");

    NCounterTable* machine = counters->GetMachineCounterTable();
    EXPECT_EQ(machine->GetNbrOfCol(), 4u);
    // Row 0 holds the headings. The third machine counter, software_start, is hidden and gets no
    // row, so two data rows remain.
    EXPECT_EQ(Column(*machine, 0), (std::vector<std::string>{"Name", "probe", "vacuum_bag"}));
    EXPECT_EQ(machine->GetCell(1, 0).GetStringValue(), "Cycles");
    EXPECT_EQ(machine->GetCell(2, 0).GetStringValue(), "Lifetime");
    EXPECT_EQ(machine->GetCell(3, 0).GetStringValue(), "Reset");

    // Assemblies come in store order, counters in their order within the assembly.
    NCounterTable* tools = counters->GetToolCounterTable();
    EXPECT_EQ(tools->GetNbrOfCol(), 5u);
    EXPECT_EQ(Column(*tools, 0)[0], "Name");
    EXPECT_EQ(Column(*tools, 1)[0], "Location");
    // Joining name and location lets one comparison catch a wrong order, a missing row and a wrong
    // spindle.
    std::vector<std::string> rows;
    for (unsigned row = 1; row < tools->GetNbrOfRow(); ++row)
        rows.push_back(tools->GetCell(0, row).GetStringValue() + "@" + tools->GetCell(1, row).GetStringValue());
    // The test does not assume in which order the store lists its assemblies; it looks the order
    // up and expects the rows to follow it. SPARE has a counter too but is not installed, so it
    // must give no row.
    unsigned roughAt = 0, drillsAt = 0;
    for (unsigned i = 0; i < Store().GetNumberOfTools(); ++i) {
        if (Store().GetToolAssembly(i) == AssemblyById("ROUGH"))
            roughAt = i;
        if (Store().GetToolAssembly(i) == AssemblyById("DRILLS"))
            drillsAt = i;
    }
    const bool roughFirst = roughAt < drillsAt;
    const std::vector<std::string> expected =
        roughFirst ? std::vector<std::string>{"WHEEL@MAIN_SPINDLE", "POLISHER@MAIN_SPINDLE", "GROOVER@AUX_SPINDLE"}
                   : std::vector<std::string>{"GROOVER@AUX_SPINDLE", "WHEEL@MAIN_SPINDLE", "POLISHER@MAIN_SPINDLE"};
    EXPECT_EQ(rows, expected);
    // WHEEL is the first counter of ROUGH: row 1 if ROUGH comes first, row 2 if the single GROOVER
    // row stands before it.
    const unsigned wheelRow = roughFirst ? 1 : 2;
    // The lifetime of a counter missing from the lifetimes is created at 0.
    EXPECT_EQ(counters->GetToolLifeTimes().GetToolLifeTime("POLISHER")->GetLifeTime()->GetValue(), 0);

    NCounterTable* materials = counters->GetMaterialCounterTable();
    EXPECT_EQ(materials->GetNbrOfCol(), 6u);
    EXPECT_EQ(Column(*materials, 0), (std::vector<std::string>{"Name", "CR-39", "Poly", "Trivex"}));
    EXPECT_EQ(materials->GetRow(0).GetCell(4).GetStringValue(), "Avg Time");

    // Describes one cell of data row 1. A null text skips the text comparison, while an empty one
    // demands that the cell has no text, as value cells carry their number in a parameter.
    struct Expected {
        NCounterTable* table;
        unsigned column;
        NCounterCell::COUNTER_CELL_TYPE type;
        bool editable;
        const char* text;
    };
    // Among the integer cells only the lifetimes can be edited: column 2 for the machine, column 3
    // for the tools. The location in tool row 1 has no expected text, because it is MAIN_SPINDLE
    // or AUX_SPINDLE depending on the store order.
    const Expected cells[] = {
        {machine, 0, NCounterCell::CELL_TEXT, false, "probe"},
        {machine, 1, NCounterCell::CELL_INT_VALUE, false, ""},
        {machine, 2, NCounterCell::CELL_INT_VALUE, true, ""},
        {machine, 3, NCounterCell::CELL_RESET, false, "Reset"},
        {tools, 2, NCounterCell::CELL_INT_VALUE, false, ""},
        {tools, 3, NCounterCell::CELL_INT_VALUE, true, ""},
        {tools, 4, NCounterCell::CELL_RESET, false, "Reset"},
        {tools, 1, NCounterCell::CELL_TEXT, false, nullptr},
        {materials, 1, NCounterCell::CELL_INT_VALUE, false, ""},
        {materials, 4, NCounterCell::CELL_REAL_VALUE, false, ""},
        {materials, 5, NCounterCell::CELL_RESET, false, "Reset"},
    };
    for (const Expected& e : cells) {
        const NCounterCell& cell = e.table->GetCell(e.column, 1);
        EXPECT_EQ(cell.GetType(), e.type) << e.column;
        if (e.text) {
            EXPECT_EQ(cell.GetStringValue(), e.text) << e.column;
        }
        // The parameter must be enabled exactly when its cell is editable. The assertion ends the
        // test before a null parameter would be dereferenced.
        if (e.type == NCounterCell::CELL_INT_VALUE) {
            EXPECT_EQ(cell.IsEditable(), e.editable) << e.column;
            NUtils::NUIIntParam* param = cell.GetIntParam();
            ASSERT_NE(param, nullptr);
            EXPECT_EQ(param->IsEnabled(), e.editable) << e.column;
            EXPECT_EQ(cell.GetDoubleParam(), nullptr);
        }
    }
    // Cells refer to the live counters and not to copies, so the count cell must hand out the very
    // parameter that the probe counter counts with.
    EXPECT_EQ(machine->GetCell(1, 1).GetIntParam(), &counters->GetProbeCounter()->GetCounterParam());
    EXPECT_EQ(machine->GetCell(1, 1).GetObjectPtr(), counters->GetProbeCounter());
    // The lifetime cell refers to the lifetime entry, which is found by counter name alone, and
    // not to the counter of the assembly.
    EXPECT_EQ(tools->GetCell(3, wheelRow).GetObjectPtr(), counters->GetToolLifeTimes().GetToolLifeTime("WHEEL"));
    // Indexes start at 0, so with 4 columns and 3 rows the first ones out of range are column 4
    // and row 3.
    EXPECT_THROW(machine->GetCell(4, 0), std::out_of_range);
    EXPECT_THROW(machine->GetCell(0, 3), std::out_of_range);
    EXPECT_THROW(machine->GetRow(3), std::out_of_range);
}

TEST_F(CountersTest, EveryRebuildIsANewTableOfNewCells)
{
    WriteToolStore();
    auto counters = MakeCounters();
    counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
    NCounterTable* first = counters->GetToolCounterTable();
    // A set drops duplicates, so its size matches rows times columns only if no two cells share a
    // number. One WHEEL row under the headings makes 2 rows of 5 cells, thus 10 numbers.
    std::set<unsigned> uids;
    for (unsigned row = 0; row < first->GetNbrOfRow(); ++row)
        for (unsigned column = 0; column < first->GetNbrOfCol(); ++column)
            uids.insert(first->GetCell(column, row).GetUid());
    EXPECT_EQ(uids.size(), first->GetNbrOfRow() * first->GetNbrOfCol());

    // From here on the first table is not read again; only its numbers, kept in the set, are
    // compared with the new cells.
    NCounterTable* second = counters->GetToolCounterTable();
    for (unsigned row = 0; row < second->GetNbrOfRow(); ++row)
        for (unsigned column = 0; column < second->GetNbrOfCol(); ++column)
            EXPECT_EQ(uids.count(second->GetCell(column, row).GetUid()), 0u);
    EXPECT_EQ(second->GetCell(0, 1).GetUidAsString(), std::to_string(second->GetCell(0, 1).GetUid()));

    // A copy keeps the number; a default cell is empty and takes a new one.
    const NCounterCell copy = second->GetCell(2, 1);
    EXPECT_EQ(copy.GetUid(), second->GetCell(2, 1).GetUid());
    const NCounterCell empty;
    EXPECT_EQ(empty.GetType(), NCounterCell::CELL_EMPTY);
    // Numbers rise with each new cell, so the default cell made last is above the copy, which kept
    // the number of its source.
    EXPECT_GT(empty.GetUid(), copy.GetUid());
    NCounterTable none;
    EXPECT_EQ(none.GetNbrOfCol(), 0u);
}

// The argument of IsError and IsWarning picks the tables: 0 covers machine and tools together, 1
// the machine table, 2 the tool table. Values outside this range, tried with 3 and -1, answer
// false. A counter over its limit stays unreported until its table has been built.
TEST_F(CountersTest, ChecksAnswerFromTheBuiltTablesOnly)
{
    WriteToolStore();
    auto counters = MakeCounters();
    NToolCounter* wheel = counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
    NToolCounter* spare = counters->GetToolCounters().GetToolAssembly("SPARE", "1002")->GetCounter("WHEEL");
    wheel->GetCycleCounterParam()->SetValue(500); // far beyond the lifetime of 100
    for (int kind : {0, 1, 2}) {
        EXPECT_FALSE(counters->IsError(kind)) << kind;
        EXPECT_FALSE(counters->IsWarning(kind)) << kind;
    }
    counters->GetMachineCounterTable();
    EXPECT_FALSE(counters->IsError(2)); // the tool table is not built yet
    counters->GetToolCounterTable();

    struct Case {
        int wheelCycles;
        int spareCycles;
        int vacuum;
        bool error[3];
        bool warning[3];
    };
    // The wheel lifetime is 100 and the vacuum limit 300. 95 cycles are above 90 percent of the
    // lifetime but not above the lifetime itself; 280 is past the warning point of 270, and 300
    // reaches the limit. The tables are not rebuilt between the cases, so the checks must read the
    // current counts.
    const Case cases[] = {
        {500, 0, 0, {true, false, true}, {true, false, true}},
        {95, 0, 0, {false, false, false}, {true, false, true}},
        {10, 500, 0, {false, false, false}, {false, false, false}}, // not installed: not checked
        {10, 0, 280, {false, false, false}, {true, true, false}},
        {10, 0, 300, {true, true, false}, {true, true, false}},
    };
    for (const Case& c : cases) {
        wheel->GetCycleCounterParam()->SetValue(c.wheelCycles);
        spare->GetCycleCounterParam()->SetValue(c.spareCycles);
        counters->GetVacuumCounter()->GetCounterParam().SetValue(c.vacuum);
        for (int kind : {0, 1, 2}) {
            EXPECT_EQ(counters->IsError(kind), c.error[kind]) << c.wheelCycles << "/" << c.vacuum << " kind " << kind;
            EXPECT_EQ(counters->IsWarning(kind), c.warning[kind])
                << c.wheelCycles << "/" << c.vacuum << " kind " << kind;
        }
        EXPECT_FALSE(counters->IsError(3));
        EXPECT_FALSE(counters->IsWarning(-1));
    }
    // The hidden start counter with its limit 0 never counts as an error.
    counters->GetVacuumCounter()->GetCounterParam().SetValue(0);
    // With vacuum and wheel back at 0, the start counter is the only one at or over its limit,
    // standing at 1 against 0. A true answer from the check below could come from nowhere else.
    wheel->GetCycleCounterParam()->SetValue(0);
    EXPECT_TRUE(counters->GetMachineCounters().GetCounter("software_start")->IsError());
    EXPECT_FALSE(counters->IsError(0));
}

TEST_F(CountersTest, ResetsThroughCellsZeroTheirCounterOnly)
{
    WriteToolStore();
    auto counters = MakeCounters();
    NToolCounter* wheel = counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
    wheel->GetCycleCounterParam()->SetValue(40);
    wheel->GetDurationParam()->SetValue(12.5);
    NPartCounter* probe = counters->GetProbeCounter();
    probe->GetCounterParam().SetValue(1500);
    // 1600 differs from the factory limit of 2000, so a reset that put the factory limit back
    // would be noticed as well.
    probe->GetLifeParam().SetValue(1600);
    NMaterialCounter* poly = counters->GetMaterialCounters().GetMaterialCounter("Poly");
    poly->GetFullCountParam()->SetValue(3);
    poly->GetTotalTimeParam()->SetValue(90.0);
    // 90 seconds over 3 full cycles give an average of 30.0, so the 0.0 expected after the reset
    // is a real change.
    poly->UpdateAverageTime();

    // Cells that are no reset cells leave everything as it is.
    NCounterTable* machine = counters->GetMachineCounterTable();
    // Columns 0 to 2 hold the name, the count and the lifetime.
    for (unsigned column : {0u, 1u, 2u}) {
        NCounterCell cell = machine->GetCell(column, 1);
        cell.Reset();
    }
    EXPECT_EQ(probe->GetCounterParam().GetValue(), 1500);
    EXPECT_EQ(probe->GetLifeParam().GetValue(), 1600);

    counters->ResetCounter(NCounters::MACHINE_TABLE, 1, 3);
    EXPECT_EQ(probe->GetCounterParam().GetValue(), 0);
    EXPECT_EQ(probe->GetLifeParam().GetValue(), 1600);

    // This test never asked for the tool or the material table, so ResetCounter must work without
    // an earlier call for them. Row 1 is WHEEL, the only tool counter here. Its cycles go to 0 but
    // its minutes stay.
    counters->ResetCounter(NCounters::TOOL_TABLE, 1, 4);
    EXPECT_EQ(wheel->GetCycleCounterParam()->GetValue(), 0);
    EXPECT_DOUBLE_EQ(wheel->GetDurationParam()->GetValue(), 12.5);

    counters->ResetCounter(NCounters::MATERIAL_TABLE, 2, 5); // row 2: Poly
    EXPECT_EQ(poly->GetFullCountParam()->GetValue(), 0);
    EXPECT_DOUBLE_EQ(poly->GetAverageTimeParam()->GetValue(), 0.0);
    // The reset parameter rests at 1 and returns there after each reset.
    EXPECT_EQ(poly->GetResetParam()->GetValue(), 1);

    EXPECT_THROW(counters->ResetCounter(NCounters::MACHINE_TABLE, 9, 3), std::out_of_range);

    // Resets reach the files through the autosave.
    AutoSave();
    EXPECT_NE(Read("setup/toolstore/ROUGH 1001.counters.xml").find("<cycle>0</cycle>"), std::string::npos);
}

TEST_F(CountersTest, ChangesShownInTablesReachTheCountersObservers)
{
    WriteToolStore();
    auto counters = MakeCounters();
    Recorder recorder;
    counters->AddObserver(&recorder);
    NToolCounter* wheel = counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");

    counters->CycleEnded(); // no table yet: nobody is told
    EXPECT_TRUE(recorder.codes.empty());

    // Building a table is what connects its counters to the observers, so all three are built
    // before anything changes.
    counters->GetMachineCounterTable();
    counters->GetToolCounterTable();
    counters->GetMaterialCounterTable();
    // Five changes follow: the vacuum count, its limit, the wheel cycles, the wheel lifetime and a
    // material reset. The reset parameter goes from 1 to 0 and back to 1, yet the whole reset must
    // be told once.
    counters->CycleEnded();
    counters->GetVacuumCounter()->GetLifeParam().SetValue(250);
    wheel->GetCycleCounterParam()->SetValue(3);
    counters->GetToolLifeTimes().GetToolLifeTime("WHEEL")->GetLifeTime()->SetValue(80);
    counters->GetMaterialCounters().GetMaterialCounter("Poly")->GetResetParam()->SetValue(0);
    EXPECT_EQ(recorder.codes.size(), 5u);
    for (intptr_t code : recorder.codes)
        EXPECT_EQ(code, 0);

    // A change of the tool store is told with its own code.
    recorder.codes.clear();
    AssemblyById("SPARE")->mInstalled.SetValue(true);
    // Calling back() on an empty vector is undefined, so the test stops here if no notice came.
    ASSERT_FALSE(recorder.codes.empty());
    EXPECT_EQ(recorder.codes.back(), NCounters::kToolStoreChanged);

    // After a rebuild, changes are told once, not once per build.
    counters->GetMachineCounterTable();
    recorder.codes.clear();
    counters->CycleEnded();
    EXPECT_EQ(recorder.codes.size(), 1u);
    counters->RemoveObserver(&recorder);
}

TEST_F(CountersTest, TablesHoldOnlyInstalledAssemblies)
{
    WriteToolStore();
    auto counters = MakeCounters();
    counters->GetToolCounters().GetToolAssembly("SPARE", "1002")->GetCounter("WHEEL");
    // ROUGH and DRILLS are installed but nobody asked for a counter in them, and SPARE has one but
    // is not installed, so only the headings are left.
    EXPECT_EQ(counters->GetToolCounterTable()->GetNbrOfRow(), 1u);

    // Without a tool store only the headings remain.
    auto bare = std::make_unique<NCounters>(nullptr, nullptr, [this] { return mNow.load(); });
    EXPECT_EQ(bare->GetToolCounterTable()->GetNbrOfRow(), 1u);
    EXPECT_EQ(bare->GetMaterialCounterTable()->GetNbrOfRow(), 1u);
}

TEST_F(CountersTest, RemovingAnAssemblyRebuildsTheToolTableWithoutIt)
{
    WriteToolStore();
    auto counters = MakeCounters();
    NToolCounter* wheel = counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
    wheel->GetCycleCounterParam()->SetValue(500);
    counters->GetMachineCounterTable();
    counters->GetToolCounterTable();
    // The error must be seen first; otherwise the false after the removal would prove nothing.
    ASSERT_TRUE(counters->IsError(2));

    // The removal replaces the tool table by itself, as the check below runs without another call
    // of GetToolCounterTable. The pointer wheel belongs to the removed counters and is not used
    // again.
    counters->RemoveToolCounters("ROUGH", "1001");
    // The rebuilt table holds the assembly again, with a fresh counter file
    // loaded from nothing: the removed counts are gone.
    EXPECT_FALSE(counters->IsError(2));
    EXPECT_FALSE(mFolder.Exists("setup/toolstore/ROUGH 1001.counters.xml"));
}

TEST_F(CountersTest, ARebuildNeverFreesATableWhileAnotherThreadChecksIt)
{
    WriteToolStore();
    auto counters = MakeCounters();
    NToolCounter* wheel = counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
    // 500 cycles against a lifetime of 100 keep both checks in the thread true all the time. A
    // round that met a missing or half-built table would answer false and leave errors behind
    // checks.
    wheel->GetCycleCounterParam()->SetValue(500);
    counters->GetMachineCounterTable();
    counters->GetToolCounterTable();

    std::atomic<bool> done{false};
    std::atomic<int> checks{0};
    std::atomic<int> errors{0};
    std::thread checker([&] {
        while (!done) {
            if (counters->IsError(0) && counters->IsWarning(2))
                ++errors;
            ++checks;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int rebuilds = 0;
    // Both threads must complete at least 100 rounds, so that rebuilds and checks really overlap.
    // The deadline ends the loop if one of them is too slow.
    while ((checks < 100 || rebuilds < 100) && std::chrono::steady_clock::now() < deadline) {
        counters->GetToolCounterTable();
        counters->GetMachineCounterTable();
        ++rebuilds;
    }
    done = true;
    checker.join();
    // The two numbers are compared after the join only, since the checker raises errors before
    // checks and a reading in the middle of a round could differ by one.
    EXPECT_EQ(errors.load(), checks.load());
    EXPECT_GE(checks.load(), 100);
    EXPECT_TRUE(counters->IsError(2));
}
