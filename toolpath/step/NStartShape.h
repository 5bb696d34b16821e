#pragma once
// First step of every cutting phase: turns an outline into 5-D points (each
// keeping the index of its outline point) and drops points that lie on top
// of their predecessor in the lens plane.

#include "job/outline/NShape.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>

class NStartShape : public NPoint5DTaskProcessor {
public:
    // With smooth set the outline is first replaced by its spline fit.
    NStartShape(const NJob::NShape& shape, bool smooth);
    ~NStartShape() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "StartShape"; }
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

    const NJob::NShape& GetShape() const { return mShape; }

private:
    void RemoveDuplicates();

    NJob::NShape mShape;
    uint64_t mTaskCount = 1;
};
