#pragma once
// The common base of every edge-profile kind and of an eye's composite
// profile: binds one eye and lens to the options, the probed surfaces and the
// finishing tool of the kind, and answers the surface heights, local surface
// spheres, the thinnest and thickest edge, the tilt an edge-angle setting asks
// for, and the cross-section a tool profile leaves at an outline index.
//
// Queries read the job and never write into it.
#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "edgeprofile/NLensProfilePoint.h"
#include "edgeprofile/NLensProfileSegment.h"
#include "edgeprofile/NSphere.h"
#include "tooling/NToolProfile.h"

#include <memory>

class NTool;

namespace NJob {
class NEye;
class NLens;
class NEdgeAngle;
} // namespace NJob

namespace NEdgeProfile {

class NLensProfileBase {
public:
    NLensProfileBase(NJob::NEye* eye, NJob::NLens* lens);
    NLensProfileBase(const NLensProfileBase&) = default;
    NLensProfileBase& operator=(const NLensProfileBase&) = default;

    virtual void TiltProfile(NLensProfileSegment* segment, double index);
    virtual ~NLensProfileBase();
    virtual void SetOptions(NLensProfileOptions* options) { mOptions = options; }
    virtual void SetInitProbeData(std::shared_ptr<NLensCurveProbed> front, std::shared_ptr<NLensCurveProbed> back);
    virtual void SetProbeData(std::shared_ptr<NLensCurveProbedBySector> front,
                              std::shared_ptr<NLensCurveProbedBySector> back);
    virtual void SetTool(NTool* tool) { mTool = tool; }
    virtual NLensProfileReference GetRefPoint(double index);
    virtual NLensProfileReference GetRefPoint(double radius, const NAngle& angle);
    virtual NLensProfileSegment GetEdgeProfile(double index);

    NTool* GetTool() const { return mTool; }
    NJob::NEye* GetEye() const { return mEye; }
    NJob::NLens* GetLens() const { return mLens; }
    NLensProfileOptions* GetOptions() const { return mOptions; }
    // The options set, or the defaults when none are.
    const NLensProfileOptions& Options() const;

    double GetFront(const NLensProfileReference& ref) const;
    double GetFront(double radius, const NAngle& angle) const;
    double GetBack(const NLensProfileReference& ref) const;
    double GetBack(double radius, const NAngle& angle) const;
    double GetFrontCurveSag(const NLensProfileReference& ref) const;
    NSphere GetFrontSphere(double radius, const NAngle& angle) const;
    NSphere GetBackSphere(double radius, const NAngle& angle) const;
    NLensProfileReference GetThinnest(double radialOffset, double* thickness) const;
    NLensProfileReference GetThickest(double radialOffset, double* thickness) const;
    NAngle GetTiltAngle(const NJob::NEdgeAngle& edgeAngle, const NLensProfileReference& ref) const;
    // The same three for a point held as plain values.
    double GetFront(const NLensProfileRefValues& ref) const { return FrontAt(ref.R(), ref.A()); }
    double GetBack(const NLensProfileRefValues& ref) const { return BackAt(ref.R(), ref.A()); }
    NAngle GetTiltAngle(const NJob::NEdgeAngle& edgeAngle, const NLensProfileRefValues& ref) const;
    NLensProfileSegment CreateEdgeProfile(double index, NToolSegmentType segmentType, unsigned pointType);
    int GetNumberOfEdgePoints() const;

    const std::shared_ptr<NLensCurveProbed>& GetInitFront() const { return mInitFront; }
    const std::shared_ptr<NLensCurveProbed>& GetInitBack() const { return mInitBack; }
    const std::shared_ptr<NLensCurveProbedBySector>& GetSectorFront() const { return mSectorFront; }
    const std::shared_ptr<NLensCurveProbedBySector>& GetSectorBack() const { return mSectorBack; }

    static NLensProfileReference MakeRef(double radius, const NAngle& angle);

protected:
    // Front and back surface Z at the radius and angle (radians) a point reads.
    double FrontAt(double r, double a) const;
    double FrontSagAt(double r, double a) const;
    double BackAt(double r, double a) const;
    // Whether the tool sits on a store location that can do four-axis work.
    bool ToolHasFourAxes() const;
    // The tilt of the front surface at a shape point (sector surface, else job curve).
    NAngle FrontLensAngle(const NJob::NShapePoint& point) const;
    void UpdateLensThickness(double frontZ, double backZ);
    NLensProfileReference FindEdge(double radialOffset, double* thickness, bool thinnest) const;

    NJob::NEye* mEye;
    NJob::NLens* mLens;
    NLensProfileOptions* mOptions = nullptr;
    std::shared_ptr<NLensCurveProbed> mInitFront;
    std::shared_ptr<NLensCurveProbed> mInitBack;
    std::shared_ptr<NLensCurveProbedBySector> mSectorFront;
    std::shared_ptr<NLensCurveProbedBySector> mSectorBack;
    NTool* mTool = nullptr;
};

} // namespace NEdgeProfile
