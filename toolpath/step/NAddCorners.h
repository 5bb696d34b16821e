#pragma once
// Corners of the tool-centre path: where the outline turns sharply the tool
// must roll around the outline point, so arc points at the cutting radius
// around it replace the single offset point. The path must hold one point
// per outline point, in the same order.

#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <vector>

class NAddCorners : public NPoint5DTaskProcessor {
public:
    // A corner of the list's rounding, with the outline index every inserted
    // point carries.
    struct NCornerStruct : NListOfPoint5D::NCornerStruct {
        int32_t mShapeIndex = 0;
    };

    NAddCorners(NPoint5DTaskProcessor* path, NPoint5DTaskProcessor* shape, NSpiralParameters* parameters);
    ~NAddCorners() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "AddCorners"; }
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

private:
    // The included angle of the reference at a point, worked out once: each
    // task reads its own point's and both neighbours'.
    double IncludedAngle(int64_t index);
    // The shape step's results (none before the pre-processing).
    const std::vector<NPoint5D>& Reference() const;

    NPoint5DTaskProcessor* mPath;
    NPoint5DTaskProcessor* mShape;
    // The shape step's results, read in place: that step has finished and
    // nothing changes them while this one runs.
    const std::vector<NPoint5D>* mReferencePoints = nullptr;
    std::vector<double> mIncluded;     // by point, valid where mIncludedKnown is set
    std::vector<bool> mIncludedKnown;
    uint64_t mTaskCount = 1;
};
