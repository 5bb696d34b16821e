#pragma once
// The grooving pass (phase type 15; raw type 16 is a partial groove that
// follows the eye's edge style): a groove along the target outline at the
// cycle's groove depth, less the phase's depth reduction. A groove wider than
// the tool is cut in several axial segments by a wide-groove spiral.

#include "toolpath/phase/cutting/NCuttingPhase.h"

class NGroovingPhase : public NCuttingPhase {
public:
    // Spiral chosen by the width excess of the groove over the tool (mm).
    static constexpr double WIDE_GROOVE_EXCESS = 0.001;
    // Most points InterpolateExtraShapePoints inserts into one segment.
    static constexpr int MAX_EXTRA_POINTS = 100000;

    NGroovingPhase(NSpiralParameters* parameters, NJob::NShape* target, double depthReduction);
    ~NGroovingPhase() override;

    std::string GetDescription() const override { return mIsPartial ? "Partial grooving" : "Grooving"; }
    std::string GetName() const override { return mIsPartial ? "PartialGrooving" : "Grooving"; }
    // The middle of the tool's cutting width: its Z less half its length.
    double GetCuttingZ() const override;
    void Calculate() override;

    using NCyclePhase::GetFinalShape;
    using NCyclePhase::GetStartShape;
    // The groove's final shape: the target moved along its normals by the
    // depth reduction less the groove depth.
    void GetFinalShape();
    // Appends the points' X and Y (Z 0) to the start shape.
    void GetStartShape(const std::vector<NPoint>& points);
    // Inserts points so that no two neighbours (the closing pair aside) lie
    // spacing or more apart; refuses a spacing that is not above 0.
    void InterpolateExtraShapePoints(std::vector<NPoint>& points, double spacing) const;

    bool IsPartial() const { return mIsPartial; }
    double GetDepthReduction() const { return mDepthReduction; }
    double GetGrooveWidth() const { return mGrooveWidth; }
    double GetToolLength() const { return mToolLength; }

private:
    double mDepthReduction;
    bool mIsPartial = false;
    double mGrooveWidth = 0.0;
    double mToolLength = 0.0;
};
