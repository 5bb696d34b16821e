#pragma once
// Bridge size of a Chemistrie clip: worked out from the inner bridge holes,
// the clip's box and the frame's DBL, shown as text, and used to place the
// bridge holes for a chosen actual bridge size.

#include "job/drill/NDrillFeatureMgr.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NObservable.h"
#include "nutils/param/NUIParam.h"

class NChemistrieHelper : public NUtils::NObserver {
public:
    static constexpr double kMinBridge = 26.0;
    static constexpr double kMaxBridge = 38.0;

    NChemistrieHelper();
    ~NChemistrieHelper() override;
    NChemistrieHelper(const NChemistrieHelper&) = delete;
    NChemistrieHelper& operator=(const NChemistrieHelper&) = delete;

    void LinkDrillManager(NJob::NDrillFeatureMgr* manager);
    void LinkFrameDBL(NUtils::NIntParam* dbl) { mFrameDBL = dbl; }
    void UpdateShapeBox(double box) { mShapeBox = box; }
    void UpdateClipBox(double box) { mClipBox = box; }

    double GetClipOversize() const { return mClipBox - mShapeBox; }
    double GetClipDBL() const;
    NUtils::NUIStringParam& GetBridgeSizeParam() { return BridgeSize; }
    NUtils::NUIDoubleParam& GetActualBridgeSizeParam() { return ActualBridgeSize; }

    NJob::NDrillFeature GetInnerBridgeHole() const;
    double GetClipInnerEdge() const;
    double GetClipShapeOffset() const;
    double CalcBridgeSize() const;
    void UpdateBridgeSize();
    // Refuses (NWException) an actual bridge size outside 26 to 38 mm.
    void UpdateBridgeHoleLocations();
    // Refuses (NWException) a computed size that rounds outside 26 to 38 mm.
    void AdjustActualBridgeToClosest(bool roundUp);

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    NUtils::NUIStringParam BridgeSize;
    NUtils::NUIDoubleParam ActualBridgeSize;

private:
    NUtils::NIntParam* mFrameDBL = nullptr;
    NJob::NDrillFeatureMgr* mDrillFeatureMgr = nullptr;
    double mShapeBox = 0.0;
    double mClipBox = 0.0;
};
