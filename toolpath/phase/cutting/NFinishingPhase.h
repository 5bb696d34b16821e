#pragma once
// The finishing pass (phase type 13; raw type 14 is a partial finish that
// follows the eye's edge style): the lens cut onto its finished outline with
// the finishing tool, with the tool's tilt and wrap along the cut. It keeps
// the outline as the tool really cut it, which the next cutting phase starts
// from.

#include "toolpath/phase/cutting/NCuttingPhase.h"

class NFinishingPhase : public NCuttingPhase {
public:
    // Where the final cut shape is written for the service engineer; the
    // file writer turns the backslashes into slashes, so it lands in C:/Temp
    // below the working folder when that folder exists.
    static constexpr const char* FINAL_CUT_SHAPE_FILE = "C:\\Temp\\FinalCutShape.csv";

    NFinishingPhase(NSpiralParameters* parameters, NJob::NShape* target);
    ~NFinishingPhase() override;

    std::string GetDescription() const override { return mIsPartial ? "Partial finishing" : "Finishing"; }
    std::string GetName() const override { return mIsPartial ? "PartialFinishing" : "Finishing"; }
    // Start shape: the previous phase's final outline, or, behind a grooving
    // phase, the one of the phase before it. Final shape: the target moved
    // by the offset.
    void GetShapes() override;
    void Calculate() override;
    // As every cutting phase's, with each point's shape index kept, and the
    // whole final cut shape written to FINAL_CUT_SHAPE_FILE (best effort).
    void FillFinalCutShape(const std::vector<NPoint5D>& points);

    bool IsPartial() const { return mIsPartial; }

private:
    bool mIsPartial = false;
};
