#pragma once
// Lens surfaces measured by the probe instead of described by the job's
// curves: one sphere through the first probe points (after the quick initial
// probing), or a ring of sphere sectors fitted to a full probing pass (for
// cutting). Heights, the height on the lens axis and the curve in diopters
// (index 1.53) are answered from the fitted spheres.
#include "edgeprofile/NProbeData.h"
#include "edgeprofile/NSphere.h"
#include "job/lens/NLensCurve.h"
#include "nutils/thread/NLog.h"

#include <memory>
#include <vector>

namespace NEdgeProfile {

class NLensCurveProbed : public NJob::NLensCurve {
public:
    NLensCurveProbed(const NProbeData* data, double radiusOffset);
    NLensCurveProbed(const NLensCurveProbed&) = delete;
    NLensCurveProbed& operator=(const NLensCurveProbed&) = delete;
    ~NLensCurveProbed() override;

    double GetSag(const NAngle& angle, double radius, bool front = true) const;
    double GetZoffset() const;
    double GetBaseCurve() const;
    double GetCrossCurve() const { return GetBaseCurve(); }
    double GetLayoutAxis() const { return 0.0; }
    double GetPrismAxis() const { return 0.0; }
    double GetPrism() const { return 0.0; }
    double GetQuality() const { return 99.0; }
    // False for fewer than three points, for points that give no circle
    // (among them two points of one place), for two fits that disagree on a
    // steep surface and after a failed CheckAgainstPass.
    bool IsValid() const { return mValid && GetQuality() > 5.0; }
    // Refuses the surface (IsValid false) when its sphere disagrees with the
    // rest of the probe pass it was taken from: the circle through the
    // first, the middle and the last but one valid point of the pass (spread
    // over the pass; the last may already lie on the blank's rim) must give
    // the same curve by the rule the constructor applies to its two fits,
    // with both centres on the same side of the surface when steeper than
    // about 1 D. A
    // pass of fewer than five valid points has no rest to compare with and
    // leaves the surface as it is; one whose spread points give no circle
    // refuses it.
    void CheckAgainstPass(const NProbeData& pass);
    // Whether two fitted radii (mm) describe the same surface: both flatter
    // than about 1 D, or within 30 % of the larger.
    static bool RadiiAgree(double r1, double r2);
    // The tilt of the fitted sphere at the outline point.
    NAngle GetLensAngle(const NJob::NShapePoint& point) const override;
    const NSphere* GetSphere() const { return mSphere.get(); }

private:
    std::unique_ptr<NSphere> mSphere;
    bool mValid = true;
};

class NLensCurveProbedBySector : public NJob::NLensCurve {
public:
    class NProbedSector {
    public:
        // Sectors that straddle angle 0 share one sphere.
        NProbedSector(std::shared_ptr<NSphere> sphere, double from, double to, double radius)
            : mSphere(std::move(sphere)), mFrom(from), mTo(to), mRadius(radius)
        {
        }
        virtual ~NProbedSector() = default;
        // Read only: the surface keeps sums over its sector spheres.
        const NSphere* GetSphere() const { return mSphere.get(); }
        double GetFrom() const { return mFrom; }
        double GetTo() const { return mTo; }
        double GetRadius() const { return mRadius; }

    private:
        std::shared_ptr<NSphere> mSphere;
        double mFrom;
        double mTo;
        double mRadius;
    };

    NLensCurveProbedBySector(const NProbeData& data, double radiusOffset, bool front);
    NLensCurveProbedBySector(const NLensCurveProbedBySector&) = delete;
    NLensCurveProbedBySector& operator=(const NLensCurveProbedBySector&) = delete;
    ~NLensCurveProbedBySector() override;

    NProbeData* GetProbeData() { return mProbeData.get(); }
    const NProbeData* GetProbeData() const { return mProbeData.get(); }
    const NProbedSector* GetSector(const NAngle& angle) const;
    size_t GetNumberOfSectors() const { return mSectors.size(); }
    const NProbedSector& GetSectorAt(size_t index) const { return *mSectors.at(index); }

    double GetSag(const NAngle& angle, double radius) const;
    double GetZoffset() const;
    double GetBaseCurve() const;
    double GetCrossCurve() const { return GetBaseCurve(); }
    double GetLayoutAxis() const { return 0.0; }
    double GetPrismAxis() const { return 0.0; }
    double GetPrism() const { return 0.0; }
    // Mean centre and mean working radius of the sector spheres; a zero
    // sphere at the origin without sectors.
    NSphere GetAverageSphere() const;
    double GetLensCurveAtAxis(const NAngle& angle) const;
    NAngle GetLensAngle(const NJob::NShapePoint& point) const override;
    bool IntersectsLine(const NUtils::NPoint3D& a, const NUtils::NPoint3D& b, NUtils::NPoint3D* out) const;
    double GetQuality() const { return 99.0; }
    // More than nine points, and every sector sphere a sound fit.
    bool IsValid() const;

    void CreateSectors();
    void AddNewSector(const NUtils::NPoint3D& a, const NUtils::NPoint3D& b, const NUtils::NPoint3D& c,
                      const NUtils::NPoint3D& apex);

private:
    void PushSector(std::unique_ptr<NProbedSector> sector);

    std::vector<std::unique_ptr<NProbedSector>> mSectors;
    // The sum, in sector order, of each sector sphere's height on the lens
    // axis: the Z offset is asked for on every sag and the spheres never
    // change once their sector is added.
    double mAxisHeightSum = 0.0;
    std::unique_ptr<NProbeData> mProbeData;
    double mRadiusOffset;
    NLogSource mLogSource;
    bool mFitsSound = true;
};

} // namespace NEdgeProfile
