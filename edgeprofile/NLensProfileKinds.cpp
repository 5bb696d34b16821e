#include "edgeprofile/NLensProfileKinds.h"
#include "edgeprofile/NLensProfileShapeRead.h"
#include "edgeprofile/NProfileDetail.h"

#include "job/tray/NEye.h"
#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"
#include "tooling/NTool.h"

#include <cmath>

namespace NEdgeProfile {

namespace {
using NProfileDetail::Rad;

// Turns a point about (r0, z0) in the (R, Z) plane.
void Turn(NLensProfilePoint& p, double r0, double z0, double tilt)
{
    const double c = std::cos(tilt), s = std::sin(tilt);
    const double dR = p.R.GetValue() - r0, dZ = p.Z.GetValue() - z0;
    p.R.SetValue(r0 + c * dR - s * dZ);
    p.Z.SetValue(z0 + s * dR + c * dZ);
}
} // namespace

// ---------------------------------------------------------------- groove

NLensProfileGroove::NLensProfileGroove(NJob::NEye* eye, NJob::NLens* lens) : NLensProfileBevel(eye, lens)
{
    mGroove = true;
}

NLensProfileGroove::NLensProfileGroove(const NLensProfileGroove& other)
    : NLensProfileBevel(other), mShapePending(other.mShapePending.load())
{
    mGrooveShape = other.mGrooveShape;
}

void NLensProfileGroove::CalculateShape()
{
    // Two threads asking for the first reference point at once compute the
    // outline once; afterwards only the flag is read.
    if (!mShapePending.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mShapeLock);
    if (!mShapePending.load(std::memory_order_relaxed) || !mLens)
        return;
    // Done, also when the computation fails: it is not tried again. The
    // flag drops only once the outline is written.
    struct MarkDone {
        std::atomic<bool>& pending;
        ~MarkDone() { pending.store(false, std::memory_order_release); }
    } markDone{mShapePending};
    mGrooveShape = mLens->EdgeShape;
    if (mTool) {
        const double depth = mEye ? mEye->Groove.Depth.GetValue() : 0.0;
        mGrooveShape.AdjustAlongNormal(-depth, false, true);
        mGrooveShape.FixBadShapePoints();
    }
}

NLensProfileReference NLensProfileGroove::GetRefPoint(double index)
{
    NLensProfileReference result;
    if (!mLens)
        return result;
    CalculateShape();
    const NJob::NShapePointValues g = NJob::ReadShapePoint(mGrooveShape, index);
    const NJob::NShapePointValues e = NJob::ReadShapePoint(mLens->EdgeShape, index);
    SetFromShapePoint(result, e);
    result.Z.SetValue(GetBevel(result, mLens->BevelPosition, mLens->EdgeShape));
    result.R.SetValue(g.r);
    result.A.SetRadians(g.a);
    const NAngle tilt = GetTiltAngle(mLens->BevelPosition.EdgeAngle, result);
    if (tilt.GetRadians() > 0.0) {
        const double f = GetFront(e.r, Rad(e.a));
        result.R.SetValue(result.R.GetValue() - std::sin(tilt.GetRadians()) * (result.Z.GetValue() - f));
    }
    if (mLens->GrooveAngle.Type.GetId() == NJob::EDGE_ANGLE_FIXED)
        result.Tilt.SetRadians(mLens->GrooveAngle.Modifier.GetRadians());
    else
        result.Tilt.SetRadians(FrontLensAngle(result.GetShapePoint()).GetRadians());
    return result;
}

NLensProfileReference NLensProfileGroove::GetRefPoint(double radius, const NAngle& angle)
{
    NLensProfileReference result = MakeRef(radius, angle);
    if (mLens)
        result.Z.SetValue(GetBevel(result, mLens->BevelPosition, mLens->EdgeShape));
    return result;
}

NLensProfileRefValues NLensProfileGroove::GrooveRefValues(double index)
{
    NLensProfileRefValues result;
    if (!mLens)
        return result;
    CalculateShape();
    const NJob::NShapePointValues g = NJob::ReadShapePoint(mGrooveShape, index);
    const NJob::NShapePointValues e = NJob::ReadShapePoint(mLens->EdgeShape, index);
    result.Assign(e.r, e.a, e.x, e.y, e.z);
    result.SetZ(GetBevel(result, mLens->BevelPosition, mLens->EdgeShape));
    result.SetR(g.r);
    result.SetARadians(g.a);
    const NAngle tilt = GetTiltAngle(mLens->BevelPosition.EdgeAngle, result);
    if (tilt.GetRadians() > 0.0) {
        const double f = GetFront(e.r, Rad(e.a));
        result.SetR(result.R() - std::sin(tilt.GetRadians()) * (result.Z() - f));
    }
    if (mLens->GrooveAngle.Type.GetId() == NJob::EDGE_ANGLE_FIXED)
        result.SetTiltRadians(mLens->GrooveAngle.Modifier.GetRadians());
    else
        result.SetTiltRadians(FrontLensAngle(result.ShapePoint()).GetRadians());
    return result;
}

NLensProfileRefValues NLensProfileGroove::GrooveRefValues(double radius, const NAngle& angle)
{
    NLensProfileRefValues result = NLensProfileRefValues::At(radius, angle);
    if (mLens)
        result.SetZ(GetBevel(result, mLens->BevelPosition, mLens->EdgeShape));
    return result;
}

NLensProfileSegment NLensProfileGroove::GetEdgeProfile(double index)
{
    return CreateEdgeProfile(index, TOOL_SEGMENT_GROOVE, 2);
}

void NLensProfileGroove::TiltProfile(NLensProfileSegment* segment, double index)
{
    if (!segment || !mLens)
        return;
    const double r0 = NJob::ReadShapePoint(mLens->EdgeShape, index).r;
    const NLensProfileReference q = GetRefPoint(index);
    const double z0 = q.Z.GetValue(), t = q.Tilt.GetRadians();
    for (auto& p : segment->GetPoints())
        Turn(p, r0, z0, t);
}

// ---------------------------------------------------------------- rimless

NLensProfileReference NLensProfileRimless::GetRefPoint(double index)
{
    NLensProfileReference result;
    if (!mLens)
        return result;
    SetFromShapePoint(result, NJob::ReadShapePoint(mLens->EdgeShape, index));
    result.Z.SetValue(GetFront(result));
    result.Tilt.SetRadians(GetTiltAngle(mLens->BevelPosition.EdgeAngle, result).GetRadians());
    return result;
}

NLensProfileReference NLensProfileRimless::GetRefPoint(double radius, const NAngle& angle)
{
    NLensProfileReference result;
    if (!mLens)
        return result;
    result = MakeRef(radius, angle);
    result.Z.SetValue(GetFront(result));
    result.Tilt.SetRadians(GetTiltAngle(mLens->BevelPosition.EdgeAngle, result).GetRadians());
    return result;
}

NLensProfileRefValues NLensProfileRimless::RimlessRefValues(double index)
{
    NLensProfileRefValues result;
    if (!mLens)
        return result;
    const NJob::NShapePointValues v = NJob::ReadShapePoint(mLens->EdgeShape, index);
    result.Assign(v.r, v.a, v.x, v.y, v.z);
    result.SetZ(GetFront(result));
    result.SetTiltRadians(GetTiltAngle(mLens->BevelPosition.EdgeAngle, result).GetRadians());
    return result;
}

NLensProfileRefValues NLensProfileRimless::RimlessRefValues(double radius, const NAngle& angle)
{
    NLensProfileRefValues result;
    if (!mLens)
        return result;
    result = NLensProfileRefValues::At(radius, angle).Copied();
    result.SetZ(GetFront(result));
    result.SetTiltRadians(GetTiltAngle(mLens->BevelPosition.EdgeAngle, result).GetRadians());
    return result;
}

NLensProfileSegment NLensProfileRimless::GetEdgeProfile(double index)
{
    return CreateEdgeProfile(index, TOOL_SEGMENT_RIMLESS, 4);
}

// ---------------------------------------------------------------- shelf

NLensProfileShelf::NLensProfileShelf(NJob::NEye* eye, NJob::NLens* lens)
    : NLensProfileBevel(eye, lens), mFrameBevel(eye, lens)
{
    mShelf = true;
}

NLensProfileShelf::NLensProfileShelf(const NLensProfileShelf& other)
    : NLensProfileBevel(other), mFrameBevel(other.mFrameBevel)
{
}

void NLensProfileShelf::SetOptions(NLensProfileOptions* options)
{
    NLensProfileBevel::SetOptions(options);
    mFrameBevel.SetOptions(options);
}

void NLensProfileShelf::SetProbeData(std::shared_ptr<NLensCurveProbedBySector> front,
                                     std::shared_ptr<NLensCurveProbedBySector> back)
{
    NLensProfileBevel::SetProbeData(front, back);
    mFrameBevel.SetProbeData(front, back);
}

NLensProfileReference NLensProfileShelf::ShelfReference(NLensProfileReference result, bool byIndex, double radius,
                                                        const NAngle& angle)
{
    const NJob::NBevel& shelf = mLens->ShelfPosition;
    if (shelf.Type.GetId() == NJob::BEVEL_BEVEL) {
        NLensProfileReference b;
        if (byIndex) {
            int i = 0;
            mLens->EdgeShape.GetPointAtAngle(Rad(result.A.GetRadians()), &i);
            b = mFrameBevel.GetRefPoint(static_cast<double>(i));
        } else {
            b = mFrameBevel.GetRefPoint(radius, angle);
        }
        const NBevelTool* tool = dynamic_cast<const NBevelTool*>(mFrameBevel.GetTool());
        const double width = tool ? tool->GetBackBevelWidth() : 0.0;
        result.Z.SetValue(b.Z.GetValue() + width + shelf.Modifier.GetValue());
    } else {
        result.Z.SetValue(GetBevel(result, shelf, mLens->ShelfShape));
    }
    result.Tilt.SetRadians(GetTiltAngle(shelf.EdgeAngle, result).GetRadians());
    return result;
}

NLensProfileReference NLensProfileShelf::GetRefPoint(double index)
{
    if (!mLens)
        return NLensProfileReference();
    NLensProfileReference result;
    SetFromShapePoint(result, NJob::ReadShapePoint(mLens->ShelfShape, index));
    return ShelfReference(result, true, 0.0, NAngle());
}

NLensProfileReference NLensProfileShelf::GetRefPoint(double radius, const NAngle& angle)
{
    if (!mLens)
        return NLensProfileReference();
    return ShelfReference(MakeRef(radius, angle), false, radius, angle);
}

NLensProfileSegment NLensProfileShelf::GetEdgeProfile(double index)
{
    NLensProfileSegment result;
    if (!mLens || mLens->ShelfShape.GetNumPoints() == 0)
        return result;
    const double edgeAngle = NJob::ReadShapePoint(mLens->EdgeShape, index).a;
    int i = 0;
    const NJob::NShapePoint s = mLens->ShelfShape.GetPointAtAngle(Rad(edgeAngle), &i);
    const NLensProfileReference r = GetRefPoint(static_cast<double>(i));
    const double rs = r.R.GetValue(), zs = r.Z.GetValue();
    const double rows[3][2] = {{rs + 6.0, zs}, {rs, zs}, {rs, zs + 30.0}};
    const double tilt = mLens->FrontCurve.GetLensAngle(s).GetRadians();
    for (const auto& row : rows) {
        NLensProfilePoint p;
        p.A.SetRadians(r.A.GetRadians());
        p.R.SetValue(rs == 0.0 ? 0.0 : row[0]);
        p.Z.SetValue(row[1]);
        p.Type.SetValue(8);
        if (p.R.GetValue() != 0.0)
            Turn(p, rs, zs, tilt);
        result.AddPoint(p);
    }
    return result;
}

} // namespace NEdgeProfile
