/*
 * Supplies what the finishing kinds share: surface heights, fitted spheres, the search for the
 * thinnest and thickest edge point, and a cross-section copied from the tool's shape. Heights come
 * from the sector probe if present, then the initial probe, then the lens's nominal curves.
 * Setting a pair of probe curves also rewrites the lens's thickness and Z offset, which later
 * height look-ups read back. The tool cross-section is built around GetRefPoint, so its position
 * is only as good as that reference.
 */
#include "edgeprofile/NLensProfileBase.h"

#include "job/lens/NLens.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "nutils/text/NWException.h"

#include <cfloat>
#include <cmath>

namespace NEdgeProfile {

NLensProfileBase::NLensProfileBase(NJob::NEye* eye, NJob::NLens* lens) : mEye(eye), mLens(lens) {}

NLensProfileBase::~NLensProfileBase() = default;

// Callers never need a null test: without options of its own, a profile reads one shared, constant
// default set.
const NLensProfileOptions& NLensProfileBase::Options() const
{
    if (mOptions)
        return *mOptions;
    static const NLensProfileOptions defaults;
    return defaults;
}

// Front 1 and back 4 give a thickness of 3 and a Z offset of 1. The values are written into the
// lens, so everything that reads it is affected.
void NLensProfileBase::UpdateLensThickness(double frontZ, double backZ)
{
    mLens->Thickness.SetValue(backZ - frontZ);
    mLens->ZOffset.SetValue(frontZ);
}

void NLensProfileBase::SetInitProbeData(std::shared_ptr<NLensCurveProbed> front,
                                        std::shared_ptr<NLensCurveProbed> back)
{
    mInitFront = std::move(front);
    mInitBack = std::move(back);
    // The members are tested, not the parameters, which are empty after the move. With one curve
    // missing, the lens keeps its earlier thickness and offset.
    if (mLens && mInitFront && mInitBack)
        UpdateLensThickness(mInitFront->GetZoffset(), mInitBack->GetZoffset());
}

void NLensProfileBase::SetProbeData(std::shared_ptr<NLensCurveProbedBySector> front,
                                    std::shared_ptr<NLensCurveProbedBySector> back)
{
    mSectorFront = std::move(front);
    mSectorBack = std::move(back);
    if (mLens && mSectorFront && mSectorBack)
        UpdateLensThickness(mSectorFront->GetZoffset(), mSectorBack->GetZoffset());
}

// This and the next two functions are neutral defaults: a blank point or an empty segment, not an
// error.
NLensProfileReference NLensProfileBase::GetRefPoint(double)
{
    return NLensProfileReference();
}

NLensProfileReference NLensProfileBase::GetRefPoint(double, const NAngle&)
{
    return NLensProfileReference();
}

NLensProfileSegment NLensProfileBase::GetEdgeProfile(double)
{
    return NLensProfileSegment();
}

NLensProfileReference NLensProfileBase::MakeRef(double radius, const NAngle& angle)
{
    NLensProfileReference ref;
    ref.R.SetValue(radius);
    ref.A.SetAngle(angle);
    return ref;
}

double NLensProfileBase::GetFrontCurveSag(const NLensProfileReference& ref) const
{
    return FrontSagAt(ref.R.GetValue(), ref.A.GetRadians());
}

double NLensProfileBase::FrontSagAt(double r, double a) const
{
    const NAngle angle(a, NAngle::RADIANS);
    if (mSectorFront)
        return mSectorFront->GetSag(angle, r);
    if (mInitFront)
        return mInitFront->GetSag(angle, r, true);
    if (mLens)
        return mLens->FrontCurve.GetLensSag(angle, r, true);
    return 0.0;
}

double NLensProfileBase::GetFront(const NLensProfileReference& ref) const
{
    return FrontAt(ref.R.GetValue(), ref.A.GetRadians());
}

// Places the front in the same frame as the back by lowering it by the thickness. With zero sag,
// thickness 3 and offset 1, the front is at -2 and BackAt gives 1, so back minus front is the
// thickness again.
double NLensProfileBase::FrontAt(double r, double a) const
{
    const double thickness = mLens ? mLens->Thickness.GetValue() : 0.0;
    const double zOffset = mLens ? mLens->ZOffset.GetValue() : 0.0;
    return FrontSagAt(r, a) - thickness + zOffset;
}

double NLensProfileBase::GetFront(double radius, const NAngle& angle) const
{
    return GetFront(MakeRef(radius, angle));
}

double NLensProfileBase::GetBack(const NLensProfileReference& ref) const
{
    return BackAt(ref.R.GetValue(), ref.A.GetRadians());
}

double NLensProfileBase::BackAt(double r, double a) const
{
    const double zOffset = mLens ? mLens->ZOffset.GetValue() : 0.0;
    const NAngle angle(a, NAngle::RADIANS);
    double sag = 0.0;
    if (mSectorBack)
        sag = mSectorBack->GetSag(angle, r);
    else if (mInitBack)
        sag = mInitBack->GetSag(angle, r, true);
    else if (mLens)
        sag = mLens->BackCurve.GetLensSag(angle, r, false);
    return sag + zOffset;
}

double NLensProfileBase::GetBack(double radius, const NAngle& angle) const
{
    return GetBack(MakeRef(radius, angle));
}

// Fits a sphere to the front from four surface points: a centre 10 inward from the asked position
// and three points 10 around it, 120 degrees apart. For radius 30 at angle 0 the centre is at x 20
// and the others at (30, 0) and (15, ±8.66), so the asked position is itself on the sphere.
NSphere NLensProfileBase::GetFrontSphere(double radius, const NAngle& angle) const
{
    NLensProfileReference p = MakeRef(radius, angle);
    p.Move(-10.0, angle);
    auto point = [this](const NLensProfileReference& q) {
        return NUtils::NPoint3D(q.X.GetValue(), q.Y.GetValue(), GetFront(q));
    };
    NUtils::NPoint3D pts[4] = {point(p)};
    for (int k = 0; k < 3; ++k) {
        // Each point starts from a fresh copy of the centre, as moves add up.
        NLensProfileReference q(p);
        q.Move(10.0, NAngle(angle.GetRadians() + k * 2.0 * NAngle::PI / 3.0, NAngle::RADIANS));
        pts[k + 1] = point(q);
    }
    return NSphere(pts[0], pts[1], pts[2], pts[3]);
}

NSphere NLensProfileBase::GetBackSphere(double radius, const NAngle& angle) const
{
    NLensProfileReference q = MakeRef(radius, angle);
    auto point = [this](const NLensProfileReference& r) {
        return NUtils::NPoint3D(r.X.GetValue(), r.Y.GetValue(), GetBack(r));
    };
    const NUtils::NPoint3D q0 = point(q);
    // The moves accumulate on one point. Relative to the start they give (2, 0), (-1, 1.73) and
    // (-1, -1.734), nearly an even triangle of radius 2 around the asked position.
    q.Move(2.0, 0.0);
    const NUtils::NPoint3D q1 = point(q);
    q.Move(-3.0, 1.73);
    const NUtils::NPoint3D q2 = point(q);
    q.Move(0.0, -3.464);
    const NUtils::NPoint3D q3 = point(q);
    return NSphere(q0, q1, q2, q3);
}

// Measures back minus front at each edge point, shifted by radialOffset; -1.5 measures 1.5 inside
// the edge. The strict comparison keeps the first of equal points. With no lens or no points the
// result is blank and the thickness is plus or minus FLT_MAX, so callers must expect that value.
NLensProfileReference NLensProfileBase::FindEdge(double radialOffset, double* thickness, bool thinnest) const
{
    double best = thinnest ? static_cast<double>(FLT_MAX) : -static_cast<double>(FLT_MAX);
    NLensProfileReference result;
    if (mLens) {
        const NJob::NShape& shape = mLens->EdgeShape;
        for (int i = 0; i < shape.GetNumPoints(); ++i) {
            NLensProfileReference ref(shape[i]);
            if (radialOffset != 0.0)
                ref.R.SetValue(ref.R.GetValue() + radialOffset);
            const double t = GetBack(ref) - GetFront(ref);
            if (thinnest ? t < best : t > best) {
                best = t;
                result = ref;
            }
        }
    }
    if (thickness)
        *thickness = best;
    return result;
}

NLensProfileReference NLensProfileBase::GetThinnest(double radialOffset, double* thickness) const
{
    return FindEdge(radialOffset, thickness, true);
}

NLensProfileReference NLensProfileBase::GetThickest(double radialOffset, double* thickness) const
{
    return FindEdge(radialOffset, thickness, false);
}

NAngle NLensProfileBase::FrontLensAngle(const NJob::NShapePoint& point) const
{
    if (mSectorFront)
        return mSectorFront->GetLensAngle(point);
    if (mLens)
        return mLens->FrontCurve.GetLensAngle(point);
    return NAngle();
}

NAngle NLensProfileBase::GetTiltAngle(const NJob::NEdgeAngle& edgeAngle, const NLensProfileReference& ref) const
{
    return GetTiltAngle(edgeAngle, NLensProfileRefValues::Of(ref));
}

// A fixed edge angle is scaled by its weight, so 10 degrees at 0.5 gives 5. Other types follow the
// front surface and ignore modifier and weight. Where no edge angle is defined, a default angle is
// returned.
NAngle NLensProfileBase::GetTiltAngle(const NJob::NEdgeAngle& edgeAngle, const NLensProfileRefValues& ref) const
{
    int type = 0;
    NAngle modifier;
    double weight = 0.0;
    if (!edgeAngle.GetEdgeAngle(NAngle(ref.A(), NAngle::RADIANS), &type, &modifier, &weight))
        return NAngle();
    if (type == NJob::EDGE_ANGLE_FIXED)
        return NAngle(modifier.GetDegrees() * weight, NAngle::DEGREES);
    return FrontLensAngle(ref.ShapePoint());
}

bool NLensProfileBase::ToolHasFourAxes() const
{
    if (!mTool || !mTool->IsInstalled())
        return false;
    const NToolStoreLocation* location = mTool->GetLocation();
    return location && location->HasFourAxes();
}

// Rotates the section about its reference point in the R-Z plane by the reference's tilt. It
// leaves the section alone unless the tool is installed at a location with four axes.
void NLensProfileBase::TiltProfile(NLensProfileSegment* segment, double index)
{
    if (!segment || !ToolHasFourAxes())
        return;
    const NLensProfileReference ref = GetRefPoint(index);
    const double tilt = ref.Tilt.GetRadians();
    const double r0 = ref.R.GetValue(), z0 = ref.Z.GetValue();
    const double c = std::cos(tilt), s = std::sin(tilt);
    for (auto& p : segment->GetPoints()) {
        // Both offsets are taken before R is overwritten, as the new Z needs the old R.
        const double dR = p.R.GetValue() - r0, dZ = p.Z.GetValue() - z0;
        p.R.SetValue(r0 + c * dR - s * dZ);
        p.Z.SetValue(z0 + s * dR + c * dZ);
    }
}

// Turns the tool's outline into the lens edge it leaves, taking the chosen tool segment as the
// origin. If that segment has radius 50, a tool point at 48 lands 2 outside the reference radius;
// a tool Z greater by 2 lands 2 lower. Without a tool the result is empty.
NLensProfileSegment NLensProfileBase::CreateEdgeProfile(double index, NToolSegmentType segmentType,
                                                        unsigned pointType)
{
    NLensProfileSegment result;
    if (!mTool)
        return result;
    const NToolProfile profile = mTool->GetToolProfile();
    const double toolR = profile.GetRadius(segmentType);
    const double toolZ = profile.GetPosition(segmentType, nullptr);
    const NLensProfileReference ref = GetRefPoint(index);
    const NAngle angle(ref.A.GetRadians(), NAngle::RADIANS);
    const FindToolPointByTypeFunctor inSegment(segmentType);
    for (unsigned j = 0; j < profile.Size(); ++j) {
        const NToolPoint tp = profile[static_cast<int>(j)];
        const bool member = inSegment(&tp);
        // The segment's own points are left out, except for a bevel, where they are kept and
        // flagged by adding 0x1000000 to their type.
        if (member && segmentType != TOOL_SEGMENT_BEVEL)
            continue;
        NLensProfilePoint p;
        p.R.SetValue(ref.R.GetValue());
        p.A.SetAngle(angle);
        p.Move(toolR - tp.R.GetValue(), angle);
        p.Z.SetValue(ref.Z.GetValue() + toolZ - tp.Z.GetValue());
        p.Type.SetValue(static_cast<int>(member ? pointType + 0x1000000u : pointType));
        result.AddPoint(p);
    }
    // Tilting comes last, because it turns the finished points about the same reference they were
    // laid out from.
    TiltProfile(&result, index);
    return result;
}

int NLensProfileBase::GetNumberOfEdgePoints() const
{
    return mLens ? mLens->EdgeShape.GetNumPoints() : 0;
}

} // namespace NEdgeProfile
