#pragma once
// Base of every path step: a task processor that owns one list of 5-D points
// (its output is the list's transformed points) and writes that list as CSV
// rows. A phase chains steps, each reading its predecessors' transformed
// points; the steps run one after the other on the planner thread of the
// eye, so a step reads its predecessors' lists without locks.

#include "nutils/thread/NTaskProcessor.h"
#include "toolpath/point/NCsvRow.h"
#include "toolpath/point/NListOfPoint5D.h"

#include <memory>
#include <string>

class NSpiralParameters;

class NPoint5DTaskProcessor : public NTaskProcessor, public NCsvRowWriter {
public:
    // Column mask bits of the CSV rows, in the order the columns are written.
    enum Column {
        COLUMN_X = 1,
        COLUMN_Y = 2,
        COLUMN_Z = 4,
        COLUMN_RADIUS = 8,
        COLUMN_ANGLE = 16,
        COLUMN_BASE_X = 32,
        COLUMN_BASE_Y = 64,
        COLUMNS_ALL = 127,
    };

    // The parameter block may be null (the start shape has none).
    explicit NPoint5DTaskProcessor(NSpiralParameters* parameters);
    ~NPoint5DTaskProcessor() override;

    void PreExecute() override {}
    void ExecuteTask(unsigned long) override {}
    void PostExecute() override {}
    bool CanExecuteTask(unsigned long) const override { return false; }
    std::string GetTaskName() const override { return ""; }
    // One CSV row of the output: for row 0 first the titles of the selected
    // columns and a new line; then the selected values, each followed by ",".
    // Empty past the last output point. Rows carry no new line of their own.
    // The row's text, from AppendRow: the steps write their rows there.
    std::string ToString(unsigned long row) const final;
    void AppendRow(std::string& text, unsigned long row) const override;
    unsigned long GetNumberOfTask() const override { return 0; }

    NListOfPoint5D* GetListOfPoints() const { return mListOfPoints.get(); }
    NSpiralParameters* GetParameters() const { return mParameters; }
    int GetColumnMask() const { return mColumnMask; }
    void SetColumnMask(int mask) { mColumnMask = mask; }

protected:
    std::unique_ptr<NListOfPoint5D> mListOfPoints;
    int mColumnMask = COLUMN_X | COLUMN_Y | COLUMN_Z;
    NSpiralParameters* mParameters;
};
