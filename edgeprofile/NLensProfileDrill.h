#pragma once
// Drill features of an eye (holes, slots, rectangles) as geometry: the
// reference point at the feature's centre with the Z where drilling starts
// and the drill-axis tilt, and two outlines of the feature, one at that Z and
// one 10 mm further back.
#include "edgeprofile/NLensProfileBase.h"

#include <utility>
#include <vector>

namespace NJob {
class NDrillFeature;
}

namespace NEdgeProfile {

class NLensProfileDrill : public NLensProfileBase {
public:
    NLensProfileDrill(NJob::NEye* eye, NJob::NLens* lens) : NLensProfileBase(eye, lens) {}
    ~NLensProfileDrill() override = default;
    using NLensProfileBase::GetEdgeProfile;
    using NLensProfileBase::GetRefPoint;

    // By feature index; an empty reference without a lens or features.
    NLensProfileReference GetRefPoint(int index);
    void DetermineZPosition(const NJob::NDrillFeature& feature, NLensProfileReference* ref) const;
    void SetTiltAngle(const NJob::NDrillFeature& feature, NLensProfileReference* ref) const;
    void GetEdgeProfile(int index, std::vector<NLensProfileReference>* front,
                        std::vector<NLensProfileReference>* back);
    void GetEdgeProfileHole(double r, const NLensProfileReference& centre, std::vector<NLensProfileReference>* front,
                            std::vector<NLensProfileReference>* back) const;
    void GetEdgeProfileSlot(int index, double r, const NLensProfileReference& centre,
                            std::vector<NLensProfileReference>* front,
                            std::vector<NLensProfileReference>* back) const;
    void GetEdgeProfileRectangle(int index, double r, const NLensProfileReference& centreFront,
                                 const NLensProfileReference& centreBack, std::vector<NLensProfileReference>* front,
                                 std::vector<NLensProfileReference>* back) const;

    void RotatePoints(std::vector<std::pair<double, double>>& points, const NLensProfileReference& centre,
                      double angle) const;
    void SwapCenterPointsIfNeeded(NLensProfileReference& a, NLensProfileReference& b) const;
    void RotateFeature(std::vector<NLensProfileReference>* list, double r0, double z0) const;

private:
    static NLensProfileReference At(const NLensProfileReference& centre, double x, double y, double dz);
};

} // namespace NEdgeProfile
