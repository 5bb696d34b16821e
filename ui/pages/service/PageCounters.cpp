/*
 * Shows the counter tables as widgets and carries out the presses of their reset buttons.
 * CreatePage reads each table once through AddCountersForTab, which builds the widgets and records
 * in mShown the table's size and the identity behind every reset button. A press arrives as a word
 * in Command and goes through UpdateObserver to Reset, which takes the identity from mShown and
 * searches the current table for it. mShown must therefore stay as it was at build time, because
 * the buttons on screen keep their old positions.
 */
#include "ui/pages/service/PageCounters.h"

#include "machine/core/NMachine.h"
#include "machine/counters/NCounterTable.h"
#include "machine/counters/NCounters.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"

#include <cstdint>
#include <iostream>
#include <stdexcept>

using namespace NUtils;

namespace {

using NPageFields::Flag;
using NPageFields::Text;

// Any name other than "machine" and "tool" gives the material table, so a new group needs its own
// test here. The callers pass only the three names they list themselves.
NCounters::COUNTER_TABLE TableOf(const std::string& group)
{
    if (group == "machine")
        return NCounters::MACHINE_TABLE;
    if (group == "tool")
        return NCounters::TOOL_TABLE;
    return NCounters::MATERIAL_TABLE;
}

// A row or column number of a reset word: decimal digits only.
unsigned Number(const std::string& text)
{
    // The digit test comes before stoul, which would otherwise accept a sign, leading blanks or
    // trailing text. Six digits allow at most 999999, so neither the conversion nor the cast can
    // overflow.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("not a counter position: \"" + text + "\"");
    return static_cast<unsigned>(std::stoul(text));
}

} // namespace

PageCounters::PageCounters(NMachine* machine)
    : UxPage(), NWLanguage(PageCounters_Language().GetClassID()), NObserver(), machine(machine)
{
    CreatePage();
}

PageCounters::~PageCounters()
{
    // The observer goes first, then the bindings, so no reset word is handled while the page is
    // being taken apart.
    Command.RemoveObserver(this);
    mCommandBinding.reset();
    mWidgets.Clear();
}

UxString PageCounters::GetCommandValue() const
{
    return mCommandBinding->GetRecord().currentValue;
}

void PageCounters::CreatePage()
{
    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    UxPageDataTree& tree = *pageDataTree;
    UxString selected;
    selected.__set_value("");
    selected.__set_value_URI(std::string(kPrefix) + "selectedItemUid");
    tree.__set_selectedItemUid(selected);

    tree.listItems.emplace_back();
    UxDataTreeListItem& item = tree.listItems.back();
    item.__set_itemVisible(Flag(true));
    item.__set_itemEnabled(Flag(true));
    item.__set_itemLabel(Text("Counters"));
    item.__set_selectedTabUid(UxString());
    item.__set_itemIndex(1);
    item.__set_itemUid("Counters");
    item.tabs.emplace_back();
    UxDataTreeTab& tab = item.tabs.back();
    tab.__set_tabEnabled(Flag(true));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabLabel(Text("Counters"));
    tab.__set_tabUid(kPrefix);
    tab.__set_tabIndex(1);

    mCommandBinding = NPage::MakeCommandParam(Command, kCommandPrefix, this);

    // Without counters the page still has its empty tab, and mShown stays empty, which makes Reset
    // return early.
    NCounters* counters = machine->GetCounters();
    if (counters == nullptr)
        return;
    for (const char* group : {"machine", "tool", "material"})
        counters->ReadTable(TableOf(group), [&](const NCounterTable& table) {
            AddCountersForTab(&tab, &table, kPrefix, group);
        });
}

// Joins one line per text or value cell. A row with the text "Wheel" and one count gives
// "T:Wheel", a line break, then "O:" with the object's address and a line break. The address is
// used, not the count, so the identity stays the same while the counter runs. Reset, heading and
// empty cells add nothing.
std::string PageCounters::CounterId(const NCounterTable& table, unsigned row)
{
    std::string id;
    const NCounterTableRow& cells = table.GetRow(row);
    for (unsigned c = 0; c < cells.GetNbrOfCol(); ++c) {
        const NCounterCell& cell = cells.GetCell(c);
        switch (cell.GetType()) {
        case NCounterCell::CELL_TEXT:
            id += "T:" + cell.GetStringValue() + "\n";
            break;
        case NCounterCell::CELL_INT_VALUE:
        case NCounterCell::CELL_REAL_VALUE:
            id += "O:" + std::to_string(reinterpret_cast<std::uintptr_t>(cell.GetObjectPtr())) + "\n";
            break;
        default:
            break;
        }
    }
    return id;
}

void PageCounters::AddCountersForTab(UxDataTreeTab* tab, const NCounterTable* table, const std::string& prefix,
                                     const std::string& group)
{
    if (table == nullptr)
        return;
    UxWidgetGroup widgetGroup;
    // Machine and material share the first column; tool has the second to itself.
    widgetGroup.__set_col(group == "tool" ? widgetGroupUseCol::SECOND_COL : widgetGroupUseCol::FIRST_COL);
    widgetGroup.__set_groupEnabled(Flag(true));
    widgetGroup.__set_groupVisible(Flag(true));
    widgetGroup.__set_groupLabel(Text(group));
    widgetGroup.__set_groupUid(prefix + group);

    UxDataTable data;
    data.__set_formatFirstColumn(Flag(true));
    data.__set_hasHeaderRow(Flag(true));
    data.__set_hasResultRow(Flag(false));
    data.__set_visible(Flag(true));

    // Filled alongside the widgets. The cell counts are appended, so this method must run only
    // once per group.
    Shown& shown = mShown[group];
    shown.rows = table->GetNbrOfRow();
    const unsigned columns = table->GetNbrOfCol();
    for (unsigned r = 0; r < table->GetNbrOfRow(); ++r) {
        const NCounterTableRow& source = table->GetRow(r);
        shown.columns.push_back(source.GetNbrOfCol());
        tableRow row;
        // Both widths limit the loop: a row shorter than the table gives fewer cells instead of a
        // read past its end.
        for (unsigned c = 0; c < columns && c < source.GetNbrOfCol(); ++c) {
            const NCounterCell& cell = source.GetCell(c);
            UxDataString text;
            text.__set_disable(Flag(true));
            text.__set_visible(Flag(true));
            text.__set_readonly(Flag(true));
            text.__set_label(UxString());
            UxString value;
            value.__set_value_URI("");

            tableCell out;
            const std::string cellPrefix = prefix + group + "_" + cell.GetUidAsString();
            switch (cell.GetType()) {
            case NCounterCell::CELL_EMPTY:
            case NCounterCell::CELL_HEADING:
            case NCounterCell::CELL_TEXT:
                value.__set_value(cell.GetType() == NCounterCell::CELL_EMPTY ? "" : cell.GetStringValue());
                text.__set_currentValue(value);
                out.__set_stringValue(text);
                break;
            case NCounterCell::CELL_INT_VALUE: {
                // mWidgets keeps the binding alive while the cell gets a copy of its record. Only
                // that copy loses its label, as the cell needs none inside a table.
                UxDataInt record = mWidgets.Add<NUxInteger>(cell.GetIntParam(), cellPrefix)->GetRecord();
                record.__set_label(UxString());
                out.__set_intValue(record);
                break;
            }
            case NCounterCell::CELL_REAL_VALUE: {
                UxDataDouble record = mWidgets.Add<NUxDouble>(cell.GetDoubleParam(), cellPrefix)->GetRecord();
                record.__set_label(UxString());
                out.__set_doubleValue(record);
                break;
            }
            case NCounterCell::CELL_RESET: {
                UxCommand button;
                button.__set_commandType(UxCommandType::SET_VALUE);
                button.__set_label(Text("Reset"));
                // Row 2, column 4 of the tool table gives "RESET_COUNTER_tool_2_4"; Reset takes
                // this format apart, so both must change together.
                button.__set_valueData(Text(std::string(kResetWord) + group + "_" + NBR2STR(static_cast<int>(r)) +
                                            "_" + NBR2STR(static_cast<int>(c))));
                button.__set_value_URI(NPage::CommandAddress(kCommandPrefix));
                button.__set_visible(Flag(true));
                out.__set_command(button);
                shown.resets[{r, c}] = CounterId(*table, r);
                break;
            }
            }
            row.cells.push_back(std::move(out));
        }
        data.rows.push_back(std::move(row));
    }
    UxWidget widget;
    widget.__set_tableWidget(data);
    widget.__set_index(1);
    widgetGroup.widgets.push_back(std::move(widget));
    // Counted before the group is added, so the first group gets index 1.
    widgetGroup.__set_groupIndex(static_cast<int16_t>(tab->groups.size() + 1));
    tab->groups.push_back(std::move(widgetGroup));
}

void PageCounters::UpdateObserver(NObservable* observable, void*)
{
    if (observable != static_cast<NObservable*>(&Command))
        return;
    const std::string word = Command.GetValue();
    if (word.empty())
        return;
    Reset(word);
    Command.SetValue("");
}

void PageCounters::Reset(const std::string& word)
{
    std::string group;
    std::size_t at = std::string::npos;
    // The prefix is in capitals and the group names are in small letters, so the prefix cannot be
    // mistaken for a group. A word that names no group is ignored.
    for (const char* name : {"material", "tool", "machine"}) {
        at = word.find(name);
        if (at != std::string::npos) {
            group = name;
            break;
        }
    }
    if (group.empty())
        return;
    // In "RESET_COUNTER_tool_2_4" the group starts at 14, so restAt is 19 and the rest is "2_4". A
    // word that ends with the group fails the size test before its missing underscore is read.
    const std::size_t restAt = at + group.size() + 1;
    if (restAt > word.size() || word[restAt - 1] != '_')
        throw std::invalid_argument("not a counter position: \"" + word + "\"");
    const std::string rest = word.substr(restAt);
    const std::size_t split = rest.find('_');
    if (split == std::string::npos)
        throw std::invalid_argument("not a counter position: \"" + word + "\"");
    const unsigned row = Number(rest.substr(0, split));
    const unsigned column = Number(rest.substr(split + 1));
    if (group == "material")
        std::cout << "Looking for material cell " << column << " " << row << std::endl;

    const auto shownAt = mShown.find(group);
    if (shownAt == mShown.end())
        return;
    const Shown& shown = shownAt->second;
    // The row is tested first because columns has one entry per recorded row; only then may it be
    // used as an index.
    if (row >= shown.rows || column >= shown.columns[row])
        throw std::out_of_range("no counter cell at row " + std::to_string(row) + ", column " +
                                std::to_string(column) + " of " + group);
    const auto reset = shown.resets.find({row, column});
    if (reset == shown.resets.end())
        return; // not a reset cell: nothing to reset
    const std::string& id = reset->second;

    // The counter that button showed, wherever its row is now; none when it has gone.
    machine->GetCounters()->ReadTable(TableOf(group), [&](const NCounterTable& table) {
        const unsigned rows = table.GetNbrOfRow();
        // The remembered row is tried first, so it wins if two rows have the same identity. With
        // row 2 of 4 the order is 2, 1, 3.
        std::vector<unsigned> order{row};
        for (unsigned r = 1; r < rows; ++r)
            if (r != row)
                order.push_back(r);
        for (unsigned r : order) {
            // Row 0 is never reset. The remembered row may lie past the end of a table that has
            // shrunk, so the bound is tested before the row is read.
            if (r == 0 || r >= rows || CounterId(table, r) != id)
                continue;
            const NCounterTableRow& cells = table.GetRow(r);
            for (unsigned c = 0; c < cells.GetNbrOfCol(); ++c) {
                if (cells.GetCell(c).GetType() != NCounterCell::CELL_RESET)
                    continue;
                NCounterCell cell = cells.GetCell(c);
                cell.Reset();
                // One press resets one counter: the first reset cell of the matching row ends the
                // search.
                return;
            }
        }
        std::cout << "PageCounters: the counter of " << group << " row " << row << " is gone" << std::endl;
    });
}
