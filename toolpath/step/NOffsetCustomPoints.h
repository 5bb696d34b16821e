#pragma once
// Custom edge styles: a pass of a partial phase cuts only where the eye's
// edge style asks for its feature. Every point at an angle where it does not
// is moved 2 mm outward so the tool runs clear of the lens, and each change
// between cutting and clearing is ramped over 19 points 0.1 mm apart.

#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <initializer_list>

namespace NJob {
class NEdgeStyle;
}

class NOffsetCustomPoints : public NPoint5DTaskProcessor {
public:
    NOffsetCustomPoints(NPoint5DTaskProcessor* predecessor, NSpiralParameters* parameters,
                        NJob::NEdgeStyle* edgeStyle);
    ~NOffsetCustomPoints() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "OffsetCustomPoints"; }
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

    // Selects the styles by phase type: groove for grooving, the safety
    // bevels for safety bevelling, plastic and metal otherwise.
    void OffsetPoints();
    void OffsetCustomGroovingPoints();
    void OffsetSBPoints();
    void OffsetCustomPoints();

private:
    void Offset(std::initializer_list<int> styles);
    bool InStyle(const NPoint5D& point, std::initializer_list<int> styles) const;

    NPoint5DTaskProcessor* mPredecessor;
    NJob::NEdgeStyle* mEdgeStyle;
    uint64_t mTaskCount = 1;
};
