#pragma once
// A round hole wider than the drill: plunged at its centre and milled out to
// the circle the tool centre must follow to cut the hole's diameter.

#include "toolpath/drill/NDrillMilling.h"
#include "toolpath/drill/NFindDrillPath.h"

class NFindDrillPathWide : public NFindDrillPath {
public:
    NFindDrillPathWide(NPoint5DTaskProcessor* previous, NSpiralParameters* parameters, NJob::NDrillFeature* feature,
                       NDrillToolMaterialSettings* settings);
    ~NFindDrillPathWide() override = default;

    std::string GetTaskName() const override { return "FindDrillPathWide"; }
    void FindFeatureBaseData() override;
    void GetNbrOfPullbacks() override;
    void DrillFeature() override { DrillSpiral(); }

    void DrillSpiral();
    void DefineHolePath();
    void DefineHole();

    NDrillMilling& GetMilling() { return mMilling; }

private:
    NLogSource mWideLogSource{"FindDrillPathWide"};
    NDrillMilling mMilling;
};
