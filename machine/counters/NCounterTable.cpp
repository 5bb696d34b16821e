/*
 * Builds tables whose cells refer to live counter parameters instead of copying their values.
 * Cells do not own those parameters, so the counters must outlive the table.
 */
#include "machine/counters/NCounterTable.h"

#include <algorithm>

// The increment is atomic, so cells built on different threads get different numbers, starting at
// 1.
std::atomic<unsigned> NCounterCell::sUidCounter{0};

NCounterCell::NCounterCell() : mUid(++sUidCounter) {}

NCounterCell::NCounterCell(COUNTER_CELL_TYPE type, const std::string& text, void* object)
    : mType(type), mText(text), mObject(object), mUid(++sUidCounter)
{
}

NCounterCell::NCounterCell(COUNTER_CELL_TYPE type, NUtils::NUIIntParam* param, bool editable, void* object)
    : mType(type),
      mText(type == CELL_RESET ? "Reset" : ""),
      mIntParam(param),
      mEditable(editable),
      mObject(object),
      mUid(++sUidCounter)
{
}

NCounterCell::NCounterCell(COUNTER_CELL_TYPE type, NUtils::NUIDoubleParam* param, bool editable, void* object)
    : mType(type),
      mText(type == CELL_RESET ? "Reset" : ""),
      mDoubleParam(param),
      mEditable(editable),
      mObject(object),
      mUid(++sUidCounter)
{
}

NUtils::NUIIntParam* NCounterCell::GetIntParam() const
{
    // The enabled state belongs to the parameter, not the cell. When a value cell and a reset cell
    // share one parameter, the cell asked last decides, so it is set again on each call.
    if (mIntParam)
        mIntParam->SetEnabled(mEditable);
    return mIntParam;
}

NUtils::NUIDoubleParam* NCounterCell::GetDoubleParam() const
{
    if (mDoubleParam)
        mDoubleParam->SetEnabled(mEditable);
    return mDoubleParam;
}

void NCounterCell::Reset()
{
    if (mType != CELL_RESET)
        return;
    if (mIntParam)
        mIntParam->SetValue(0);
    else if (mDoubleParam)
        mDoubleParam->SetValue(0.0);
}

NCounterTableRow& NCounterTable::AddRow()
{
    // A deque does not move its elements when it grows at the end, so references returned earlier
    // stay valid.
    mRows.emplace_back();
    return mRows.back();
}

unsigned NCounterTable::GetNbrOfCol() const
{
    // Rows may differ in length, so a column below this count can still be missing from a shorter
    // row.
    unsigned columns = 0;
    for (const NCounterTableRow& row : mRows)
        columns = std::max(columns, row.GetNbrOfCol());
    return columns;
}
