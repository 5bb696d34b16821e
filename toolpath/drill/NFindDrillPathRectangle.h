#pragma once
// A rectangular hole: plunged at its centre and milled out to the rectangle
// the tool centre must follow, inset by the tool radius. Its outlines are
// written to temp/ for inspection.

#include "toolpath/drill/NDrillMilling.h"
#include "toolpath/drill/NFindDrillPath.h"

class NFindDrillPathRectangle : public NFindDrillPath {
public:
    NFindDrillPathRectangle(NPoint5DTaskProcessor* previous, NSpiralParameters* parameters,
                            NJob::NDrillFeature* feature, NDrillToolMaterialSettings* settings);
    ~NFindDrillPathRectangle() override = default;

    std::string GetTaskName() const override { return "FindDrillPathRectangle"; }
    void FindFeatureBaseData() override;
    void GetNbrOfPullbacks() override;
    void EnterFront() override;
    void Drill() override;
    void DrillFeature() override;
    void ExitFront() override;

    void DefineRectPath();
    void DefineRect();

    double GetLeft() const { return mLeft; }
    double GetRight() const { return mRight; }
    double GetTop() const { return mTop; }
    double GetBottom() const { return mBottom; }
    NDrillMilling& GetMilling() { return mMilling; }

private:
    NLogSource mRectLogSource{"FindDrillPathRectangle"};
    NDrillMilling mMilling;
    double mRight = 0.0;
    double mLeft = 0.0;
    double mTop = 0.0;
    double mBottom = 0.0;
};
