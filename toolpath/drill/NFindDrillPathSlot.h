#pragma once
// A slot the drill's own width: the drill plunges at the slot's end, runs at
// full depth to its start and back, then leaves through the front.

#include "toolpath/drill/NFindDrillPath.h"

class NFindDrillPathSlot : public NFindDrillPath {
public:
    NFindDrillPathSlot(NPoint5DTaskProcessor* previous, NSpiralParameters* parameters, NJob::NDrillFeature* feature,
                       NDrillToolMaterialSettings* settings);
    ~NFindDrillPathSlot() override = default;

    std::string GetTaskName() const override { return "FindDrillPathSlot"; }
    void FindFeatureBaseData() override;
    // The widening settings' bites.
    void GetNbrOfPullbacks() override;
    void DrillFeature() override;

    void MoveToEndPoint(double depth);
    void MoveToStartPoint(double depth);
    // The number of point periods a move of the distance at the speed takes.
    double GetPointsForDistance(double distance, double speed) const;
    // Orders two points so that the first has the larger X.
    static void SwapPointsIfNeeded(double& x1, double& y1, double& x2, double& y2);

    double GetFarX() const { return mFarX; }
    double GetFarY() const { return mFarY; }

protected:
    // A straight run at full depth from one point to another, its last point
    // on the other.
    void Run(double fromX, double fromY, double toX, double toY, double depth);

    NLogSource mSlotLogSource{"FindDrillPathSlot"};
    double mFarX = 0.0;
    double mFarY = 0.0;
};
