#pragma once
// First step of every cutting phase: turns an outline into 5-D points (each
// keeping the index of its outline point) and drops points that lie on top
// of their predecessor in the lens plane.

#include "job/outline/NShape.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class NStartShape : public NPoint5DTaskProcessor {
public:
    // With smooth set the outline is first replaced by its spline fit.
    // The step keeps the outline's point positions as they are now; later
    // changes to the outline do not reach it.
    NStartShape(const NJob::NShape& shape, bool smooth);
    ~NStartShape() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "StartShape"; }
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

    // The number of outline points the step converts.
    std::size_t GetNumShapePoints() const { return mShapePoints.size(); }

private:
    void ReadShape(const NJob::NShape& shape);
    void RemoveDuplicates();

    // X, Y and Z of every outline point, in outline order: all the step
    // reads of the outline, without the cost of a whole outline copy.
    std::vector<std::array<double, 3>> mShapePoints;
    uint64_t mTaskCount = 1;
};
