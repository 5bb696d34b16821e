#pragma once
// Plain tables of the usage counters for the counters page: rows of cells
// that hold texts or point at the counters' own parameters. Row 0 of a table
// is its heading row.

#include "nutils/param/NUIDoubleParam.h"
#include "nutils/param/NUIIntParam.h"

#include <atomic>
#include <deque>
#include <string>
#include <vector>

class NCounterCell {
public:
    enum COUNTER_CELL_TYPE {
        CELL_EMPTY = 0,
        CELL_HEADING = 1,
        CELL_TEXT = 2,
        CELL_INT_VALUE = 3,
        CELL_RESET = 4,
        CELL_REAL_VALUE = 5,
    };

    // Every constructed cell takes the next number; a copy keeps the number
    // of the cell it copies.
    static std::atomic<unsigned> sUidCounter;

    NCounterCell();
    NCounterCell(COUNTER_CELL_TYPE type, const std::string& text, void* object);
    // A reset cell built on a parameter carries the text "Reset".
    NCounterCell(COUNTER_CELL_TYPE type, NUtils::NUIIntParam* param, bool editable, void* object);
    NCounterCell(COUNTER_CELL_TYPE type, NUtils::NUIDoubleParam* param, bool editable, void* object);
    NCounterCell(const NCounterCell&) = default;
    NCounterCell& operator=(const NCounterCell&) = default;
    virtual ~NCounterCell() = default;

    const std::string& GetStringValue() const { return mText; }
    COUNTER_CELL_TYPE GetType() const { return mType; }
    unsigned GetUid() const { return mUid; }
    std::string GetUidAsString() const { return std::to_string(mUid); }
    bool IsEditable() const { return mEditable; }
    void* GetObjectPtr() const { return mObject; }
    // The parameter, after its editing has been enabled or disabled to match the cell.
    NUtils::NUIIntParam* GetIntParam() const;
    NUtils::NUIDoubleParam* GetDoubleParam() const;
    // A reset cell sets its parameter to 0; any other cell does nothing.
    void Reset();

private:
    COUNTER_CELL_TYPE mType = CELL_EMPTY;
    std::string mText;
    NUtils::NUIIntParam* mIntParam = nullptr;
    NUtils::NUIDoubleParam* mDoubleParam = nullptr;
    bool mEditable = false;
    void* mObject = nullptr;
    unsigned mUid;
};

class NCounterTableRow {
public:
    NCounterTableRow() = default;
    virtual ~NCounterTableRow() = default;

    void AddCol(const NCounterCell& cell) { mCells.push_back(cell); }
    unsigned GetNbrOfCol() const { return static_cast<unsigned>(mCells.size()); }
    // Throws std::out_of_range beyond the last column.
    const NCounterCell& GetCell(unsigned column) const { return mCells.at(column); }

private:
    std::vector<NCounterCell> mCells;
};

class NCounterTable {
public:
    NCounterTable() = default;
    virtual ~NCounterTable() = default;
    NCounterTable(const NCounterTable&) = delete;
    NCounterTable& operator=(const NCounterTable&) = delete;

    // A new empty row at the end; it stays where it is while rows are added.
    NCounterTableRow& AddRow();
    unsigned GetNbrOfRow() const { return static_cast<unsigned>(mRows.size()); }
    // The largest number of cells of any row.
    unsigned GetNbrOfCol() const;
    // Both throw std::out_of_range outside the table.
    const NCounterTableRow& GetRow(unsigned row) const { return mRows.at(row); }
    const NCounterCell& GetCell(unsigned column, unsigned row) const { return mRows.at(row).GetCell(column); }

private:
    std::deque<NCounterTableRow> mRows;
};
