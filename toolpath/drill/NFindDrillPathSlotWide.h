#pragma once
// A slot wider than the drill: plunged at the slot's middle and milled out
// to the stadium the tool centre must follow round both slot ends.

#include "toolpath/drill/NDrillMilling.h"
#include "toolpath/drill/NFindDrillPathSlot.h"

class NFindDrillPathSlotWide : public NFindDrillPathSlot {
public:
    NFindDrillPathSlotWide(NPoint5DTaskProcessor* previous, NSpiralParameters* parameters,
                           NJob::NDrillFeature* feature, NDrillToolMaterialSettings* settings);
    ~NFindDrillPathSlotWide() override = default;

    std::string GetTaskName() const override { return "FindDrillPathSlotWide"; }
    void FindFeatureBaseData() override;
    void EnterFront() override;
    void Drill() override;
    void ExitBack() override;
    void DrillFeature() override;
    void ExitFront() override;

    void DrillPullback();
    void DrillThrough();
    // Builds the stadium round the two slot points (and its skim copy).
    void DefineSlotPath(double x1, double y1, double x2, double y2);
    // The stadium of radius r round the two points, into an outline.
    static void DefineSlot(NJob::NShape& outline, double x1, double y1, double x2, double y2, double r);

    NDrillMilling& GetMilling() { return mMilling; }

private:
    NLogSource mSlotWideLogSource{"FindDrillPathSlotWide"};
    NDrillMilling mMilling;
};
