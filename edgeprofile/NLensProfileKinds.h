#pragma once
// The edge kinds besides the frame bevel: a groove cut into the edge at the
// bevel position, the rimless edge referenced to the front surface, and a
// shelf (step bevel) along the shelf outline.
#include "edgeprofile/NLensProfileBevel.h"
#include "job/outline/NShape.h"

#include <atomic>
#include <mutex>

namespace NEdgeProfile {

class NLensProfileGroove : public NLensProfileBevel {
public:
    NLensProfileGroove(NJob::NEye* eye, NJob::NLens* lens);
    NLensProfileGroove(const NLensProfileGroove& other);
    ~NLensProfileGroove() override = default;

    void TiltProfile(NLensProfileSegment* segment, double index) override;
    NLensProfileReference GetRefPoint(double index) override;
    NLensProfileReference GetRefPoint(double radius, const NAngle& angle) override;
    NLensProfileSegment GetEdgeProfile(double index) override;
    // The values GetRefPoint gives, without building the observable point.
    NLensProfileRefValues GrooveRefValues(double index);
    NLensProfileRefValues GrooveRefValues(double radius, const NAngle& angle);

    // The edge outline moved inward by the groove depth, computed once.
    void CalculateShape();
    const NJob::NShape& GetGrooveShape() const { return mGrooveShape; }

private:
    NJob::NShape mGrooveShape{"", nullptr};
    // Cleared once the outline is computed (or its computation failed); read
    // without the lock on every reference point.
    std::atomic<bool> mShapePending{true};
    std::mutex mShapeLock;
};

class NLensProfileRimless : public NLensProfileBase {
public:
    NLensProfileRimless(NJob::NEye* eye, NJob::NLens* lens) : NLensProfileBase(eye, lens) {}
    ~NLensProfileRimless() override = default;

    NLensProfileReference GetRefPoint(double index) override;
    NLensProfileReference GetRefPoint(double radius, const NAngle& angle) override;
    NLensProfileSegment GetEdgeProfile(double index) override;
    // The values GetRefPoint gives, without building the observable point.
    NLensProfileRefValues RimlessRefValues(double index);
    NLensProfileRefValues RimlessRefValues(double radius, const NAngle& angle);
};

class NLensProfileShelf : public NLensProfileBevel {
public:
    NLensProfileShelf(NJob::NEye* eye, NJob::NLens* lens);
    NLensProfileShelf(const NLensProfileShelf& other);
    ~NLensProfileShelf() override = default;

    void SetOptions(NLensProfileOptions* options) override;
    void SetProbeData(std::shared_ptr<NLensCurveProbedBySector> front,
                      std::shared_ptr<NLensCurveProbedBySector> back) override;
    NLensProfileReference GetRefPoint(double index) override;
    NLensProfileReference GetRefPoint(double radius, const NAngle& angle) override;
    NLensProfileSegment GetEdgeProfile(double index) override;

    void SetBevelTool(NTool* tool) { mFrameBevel.SetTool(tool); }
    NLensProfileBevel& GetFrameBevel() { return mFrameBevel; }

private:
    NLensProfileReference ShelfReference(NLensProfileReference result, bool byIndex, double radius,
                                         const NAngle& angle);

    NLensProfileBevel mFrameBevel;
};

} // namespace NEdgeProfile
