#pragma once
// The milling that the wide drill features share: at full depth the tool
// spirals out from the feature centre to the outline its centre must follow
// (optionally first to a skim outline inside it, then blending to the final
// one), closes a lap on it, leads out along it while drawing in, and returns
// to the centre. Points closer than one point period's travel to the last
// point are left out.

#include "job/drill/NDrillFeature.h"
#include "job/outline/NShape.h"
#include "nutils/thread/NLog.h"

#include <utility>
#include <vector>

class NFindDrillPath;

class NDrillMilling {
public:
    // Skim cuts need an allowance above 0 and, when limitByRadius is set,
    // below the maximum drill radius.
    NDrillMilling(NFindDrillPath& finder, bool limitByRadius, double maxRadius);
    NDrillMilling(const NDrillMilling&) = delete;
    NDrillMilling& operator=(const NDrillMilling&) = delete;

    bool CanSkimCut() const;
    double GetPointsForDistance(double distance, double speed) const;
    // From a centre out to an outline in laps, then (closeLap) once round it.
    void SpiralFromTo(double x, double y, NJob::NShape& outline, bool closeLap);
    // From the skim outline to the final one, then (closeLap) once round it.
    // The blend plans at most kMaxBlendSteps steps, and skipped candidates
    // stretch it by at most kMaxBlendStretch more.
    void SpiralFromTo(NJob::NShape& from, NJob::NShape& to, bool closeLap);
    // The lead-out: on along the outline while drawing in towards the centre.
    void SpiralTo(double x, double y);
    // Straight back to the feature centre at the slot entry speed.
    void MoveBackToStartingPoint();
    // The milling with the skim cut when there is one, logged under the
    // finder's own source; debugSkimFile, when given, receives the skim outline.
    void Mill(const NLogSource& source, const char* debugSkimFile);

    // The tool-centre outline done: clears the path record and, with
    // resizeSkim set, builds the skim outline when a skim cut is made (the
    // box resize about the centre).
    void OutlineBuilt(bool resizeSkim);
    // The size the laps are counted over, before the skim allowance.
    void SetSize(double size) { mSize = size; }

    NJob::NShape& GetToolCentreOutline() { return mToolCentre; }
    NJob::NShape& GetSkimOutline() { return mSkim; }
    // X, Y of every milling point emitted, in order.
    const std::vector<std::pair<double, double>>& GetPathRecord() const { return mPathRecord; }
    double GetMaxRadius() const { return mMaxRadius; }

    static constexpr double kMaxBlendSteps = 36000.0;
    static constexpr double kMaxBlendStretch = 720.0;

private:
    // 1 for "CW" (the outline's own order), -1 for "CCW".
    double Direction() const;
    double Stepover() const;
    double MinStep() const;
    // Emits a milling point unless it lies within one step of the last point.
    bool Candidate(double x, double y, double feed);

    NFindDrillPath& mFinder;
    bool mLimitByRadius;
    double mMaxRadius;
    double mSize = 0.0;
    NJob::NShape mToolCentre{"", nullptr};
    NJob::NShape mSkim{"", nullptr};
    std::vector<std::pair<double, double>> mPathRecord;
};

namespace NDrillMillingMath {

// The radius on which the tool centre runs to cut a circle of the feature's
// diameter.
inline double MaxDrillRadius(const NJob::NDrillFeature* feature, double toolRadius)
{
    return feature->Diameter.GetValue() / 2.0 - toolRadius;
}

} // namespace NDrillMillingMath
