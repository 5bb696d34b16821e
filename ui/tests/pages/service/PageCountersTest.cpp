// The counters page: three tables with live counts and limits, and reset
// words that reset exactly the counter their button showed.

#include "ui/tests/pages/service/ServicePageFixture.h"

#include "machine/counters/NCounters.h"
#include "machine/counters/NMachineCounters.h"
#include "ui/pages/service/PageCounters.h"

using namespace NUtils;

namespace {

// Checks the counters page's three tables and the words its reset buttons send. A word names a
// table, a row and a column, and the page must turn it back into the counter that stood in that
// row when the page was built. Words are written to the command address as the HMI would, then the
// counters and the leftover command value are read. The last test leaves the page aside and checks
// that a table being read cannot be rebuilt under its reader.
const std::string kCountersCommand = "amqp://backuprestore_Command_Value";

} // namespace

TEST_F(ServicePageTest, CountersPublishThreeTablesWithResetButtons)
{
    PageCounters page(machine.get());
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "counters");
    ASSERT_TRUE(read.__isset.pageDataTree);
    const UxPageDataTree& tree = *read.pageDataTree;
    EXPECT_EQ(tree.selectedItemUid.value_URI, "amqp://pagecounters_selectedItemUid");
    ASSERT_EQ(tree.listItems.size(), 1u);
    const UxDataTreeListItem& item = tree.listItems[0];
    EXPECT_EQ(item.itemUid, "Counters");
    EXPECT_EQ(item.itemLabel.value, "Counters");
    ASSERT_EQ(item.tabs.size(), 1u);
    EXPECT_EQ(item.tabs[0].tabUid, "amqp://pagecounters_");
    EXPECT_EQ(page.GetCommandValue().value_URI, kCountersCommand);

    // Machine and material share the first column, while the group index runs on from 1 to 3 over
    // both columns.
    const struct {
        const char* name;
        widgetGroupUseCol::type col;
    } groups[] = {{"machine", widgetGroupUseCol::FIRST_COL},
                  {"tool", widgetGroupUseCol::SECOND_COL},
                  {"material", widgetGroupUseCol::FIRST_COL}};
    ASSERT_EQ(item.tabs[0].groups.size(), 3u);
    for (int g = 0; g < 3; ++g) {
        const UxWidgetGroup& group = item.tabs[0].groups[static_cast<std::size_t>(g)];
        SCOPED_TRACE(groups[g].name);
        EXPECT_EQ(group.groupLabel.value, groups[g].name);
        EXPECT_EQ(group.groupUid, std::string("amqp://pagecounters_") + groups[g].name);
        EXPECT_EQ(group.col, groups[g].col);
        EXPECT_EQ(group.groupIndex, g + 1);
        ASSERT_EQ(group.widgets.size(), 1u);
        ASSERT_TRUE(group.widgets[0].tableWidget);
        const UxDataTable& table = *group.widgets[0].tableWidget;
        EXPECT_TRUE(table.hasHeaderRow.value && table.formatFirstColumn.value && table.visible.value);
        EXPECT_FALSE(table.hasResultRow.value);
        ASSERT_GE(table.rows.size(), 1u) << "the heading row is always there";
        // The heading cells are read-only and bound to no address, so they are plain text that no
        // later message changes.
        for (const tableCell& cell : table.rows[0].cells) {
            ASSERT_TRUE(cell.stringValue);
            EXPECT_TRUE(cell.stringValue->readonly.value);
            EXPECT_EQ(cell.stringValue->currentValue.value_URI, "");
        }
    }

    // The machine table: name, count (shown disabled), limit (enabled), reset.
    const UxDataTable& machineTable = *item.tabs[0].groups[0].widgets[0].tableWidget;
    // The heading is row 0, so two counters make three rows.
    ASSERT_EQ(machineTable.rows.size(), 3u) << "probe and vacuum bag";
    // Starts after the heading, which has neither counts nor a button.
    for (std::size_t r = 1; r < 3; ++r) {
        const auto& cells = machineTable.rows[r].cells;
        ASSERT_EQ(cells.size(), 4u);
        // A cell may hold one of several kinds of content, so the expected kind must be there
        // before it is dereferenced.
        ASSERT_TRUE(cells[1].intValue && cells[2].intValue && cells[3].command);
        EXPECT_TRUE(cells[1].intValue->disable.value);
        EXPECT_FALSE(cells[2].intValue->disable.value);
        EXPECT_EQ(cells[1].intValue->label.value, "");
        EXPECT_EQ(cells[3].command->label.value, "Reset");
        // The word carries the row and the cell of the button: the first counter gives
        // "RESET_COUNTER_machine_1_3", where 3 is the button's place in the row.
        EXPECT_EQ(cells[3].command->valueData.value, "RESET_COUNTER_machine_" + std::to_string(r) + "_3");
        EXPECT_EQ(cells[3].command->value_URI, kCountersCommand);
    }
}

TEST_F(ServicePageTest, CountersResetExactlyTheCounterShown)
{
    NMachineCounters& counters = machine->GetCounters()->GetMachineCounters();
    // The probe stands in row 1 and the vacuum bag in row 2 of the machine table, which the first
    // two cases rely on.
    NPartCounter* probe = counters.GetCounter("probe");
    NPartCounter* bag = counters.GetCounter("vacuum_bag");
    PageCounters page(machine.get());

    struct Case {
        std::string word;
        int probeAfter;
        int bagAfter;
        std::string commandAfter; // the word stays when it cannot be handled
    } cases[] = {
        {"RESET_COUNTER_machine_2_3", 5, 0, ""},
        {"RESET_COUNTER_machine_1_3", 0, 7, ""},
        {"RESET_COUNTER_machine_1_1", 5, 7, ""},    // a count, not a reset cell
        {"RESET_COUNTER_machine_0_3", 5, 7, ""},    // the heading
        {"RESET_COUNTER_nothing_1_3", 5, 7, ""},    // no group
        {"RESET_COUNTER_machine_9_3", 5, 7, "RESET_COUNTER_machine_9_3"},
        {"RESET_COUNTER_machine_1_x", 5, 7, "RESET_COUNTER_machine_1_x"},
        {"RESET_COUNTER_machine_-1_3", 5, 7, "RESET_COUNTER_machine_-1_3"},
        {"RESET_COUNTER_machine_1", 5, 7, "RESET_COUNTER_machine_1"},
    };
    for (const Case& c : cases) {
        // Set anew for each case to two different values above 0, so a reset of the wrong counter
        // shows and nothing carries over from the case before.
        probe->GetCounterParam().SetValue(5);
        bag->GetCounterParam().SetValue(7);
        Write(kCountersCommand, c.word);
        EXPECT_EQ(probe->GetCounterParam().GetValue(), c.probeAfter) << c.word;
        EXPECT_EQ(bag->GetCounterParam().GetValue(), c.bagAfter) << c.word;
        // A word that can be read but hits no reset cell is still used up, as with
        // "RESET_COUNTER_machine_0_3". One with a row outside the table, a part that is no number
        // or a missing column stays.
        EXPECT_EQ(page.GetCommandParam().GetValue(), c.commandAfter) << c.word;
        // Removes a word that stayed, so the next case starts from an empty command.
        page.GetCommandParam().SetValue("");
    }
}

TEST_F(ServicePageTest, CountersNeverResetACounterTheyDidNotShow)
{
    NMachineCounters& counters = machine->GetCounters()->GetMachineCounters();
    PageCounters page(machine.get());
    // A counter that appears after the page was built takes row 3.
    NPartCounter* later = counters.AddCounter("later", false, 50);
    // Any value above 0 will do, as a wrongful reset would turn it into 0.
    later->GetCounterParam().SetValue(4);
    // Rows 1 and 2 are the probe and the bag, so the new counter is third in the machine's set,
    // but the page has no such row.
    Write(kCountersCommand, "RESET_COUNTER_machine_3_3");
    EXPECT_EQ(later->GetCounterParam().GetValue(), 4);
    // The counters shown still reset, and the count stays live on the page.
    NPartCounter* bag = counters.GetCounter("vacuum_bag");
    bag->GetCounterParam().SetValue(3);
    // Throws away the message about the 3 and the earlier traffic, so a 0 found below comes from
    // the reset.
    Drain();
    Write(kCountersCommand, "RESET_COUNTER_machine_2_3");
    EXPECT_EQ(bag->GetCounterParam().GetValue(), 0);
    const Sent sent = Drain();
    bool countSent = false;
    // The count's exact address is not spelled out: a 0 sent to some value address of the machine
    // table is enough.
    for (const auto& [address, value] : sent)
        if (address.rfind("amqp://pagecounters_machine_", 0) == 0 && address.find("_Value") != std::string::npos &&
            value == "0")
            countSent = true;
    EXPECT_TRUE(countSent);
    EXPECT_EQ(LastSent(sent, kCountersCommand), "");
}

TEST_F(ServicePageTest, CountersReadTablesThatNoRebuildFrees)
{
    NCounters* counters = machine->GetCounters();
    std::atomic<bool> rebuilt{false};
    // Lives outside the callback, because it can be joined only after the reader has let go. A
    // join inside would wait for a rebuild that waits for the reader.
    std::thread other;
    std::string name;
    counters->ReadTable(NCounters::MACHINE_TABLE, [&](const NCounterTable& table) {
        // A rebuild on another thread waits until the reader is done with
        // the table (the sanitizer build sees a read of a freed one).
        other = std::thread([&] {
            counters->GetMachineCounterTable();
            // Set after the rebuild has returned, so a true flag means that the rebuild is
            // through.
            rebuilt = true;
        });
        // Gives the other thread time to reach the rebuild before the flag is looked at.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(rebuilt.load());
        // Copied into a string of the test, so the name can be checked once the table may have
        // been replaced.
        name = table.GetCell(0, 1).GetStringValue();
    });
    // The thread must be joined before its object is destroyed, and the flag is certain to be set
    // only after the join.
    other.join();
    EXPECT_TRUE(rebuilt.load());
    EXPECT_EQ(name, "probe");
}
