/*
 * Computes the reference point of an SB cut on the front or back edge of a lens; a front flag
 * selects the surface, width and signs. SBRefPoint starts from an edge shape point, solves a
 * triangle formed by the cut width, tool angle, edge angle and lens angle, and turns the middle of
 * the cut into offsets in radius and Z. Where the edge style is metal or plastic, a second bevel
 * profile held in mReference supplies shelf lengths, height and tilt, so the cut is placed against
 * the bevel flank instead of the plain edge.
 */
#include "edgeprofile/NLensProfileSB.h"

#include "job/tray/NEye.h"
#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "nutils/geometry/NCircle.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

#include <cmath>

namespace NEdgeProfile {

namespace {
constexpr double kDeg = NAngle::PI / 180.0;

NAngle Degrees(double d)
{
    return NAngle(d, NAngle::DEGREES);
}

// Solves a triangle by the law of sines: w lies opposite angle b, o opposite a, and p opposite the
// remaining angle. Width 1 with a 30 and b 90 gives a third angle of 60, o 0.5 and p about 0.866.
// Null outputs are skipped. The angle b must stay clear of 0 and 180 degrees, where its sine
// vanishes.
void Triangle(double w, double a, double b, NAngle* C, double* p, NAngle* A, double* o, NAngle* B, double* q)
{
    const double c = 180.0 - a - b;
    if (A)
        *A = Degrees(a);
    if (B)
        *B = Degrees(b);
    if (C)
        *C = Degrees(c);
    if (q)
        *q = w;
    if (o)
        *o = w * std::sin(a * kDeg) / std::sin(b * kDeg);
    if (p)
        *p = w * std::sin(c * kDeg) / std::sin(b * kDeg);
}
} // namespace

NLensProfileSB::NLensProfileSB(NJob::NEye* eye, NJob::NLens* lens, bool front)
    : NLensProfileBevel(eye, lens), mFront(front), mReference(std::make_unique<NLensProfileBevel>(eye, lens))
{
}

// Builds a separate bevel profile for the copy. If the source has none, mReference stays null,
// which the helpers below allow for.
NLensProfileSB::NLensProfileSB(const NLensProfileSB& other) : NLensProfileBevel(other), mFront(other.mFront)
{
    if (const auto* bevel = dynamic_cast<const NLensProfileBevel*>(other.mReference.get()))
        mReference = std::make_unique<NLensProfileBevel>(*bevel);
}

// The angles leave c + e for the third corner: c 45, e 0 and v 10 give b 100, a 35 and C 45.
void NLensProfileSB::GetFrontSBData(double w, const NAngle& c, const NAngle& e, const NAngle& v, NAngle* C, double* p,
                                    NAngle* A, double* o, NAngle* B, double* q)
{
    const double b = v.GetDegrees() + 90.0 - e.GetDegrees();
    const double a = 90.0 - c.GetDegrees() - v.GetDegrees();
    Triangle(w, a, b, C, p, A, o, B, q);
}

// Here the lens angle enters with the opposite sign in b: c 45, e 0 and v 10 give b 80, a 35 and C
// 65.
void NLensProfileSB::GetBackSBData(double w, const NAngle& c, const NAngle& e, const NAngle& v, NAngle* C, double* p,
                                   NAngle* A, double* o, NAngle* B, double* q)
{
    const double b = e.GetDegrees() + 90.0 - v.GetDegrees();
    const double a = c.GetDegrees() - v.GetDegrees();
    Triangle(w, a, b, C, p, A, o, B, q);
}

NLensProfileBevel* NLensProfileSB::ReferenceBevel() const
{
    return dynamic_cast<NLensProfileBevel*>(mReference.get());
}

const NBevelTool* NLensProfileSB::ReferenceTool() const
{
    const NLensProfileBevel* bevel = ReferenceBevel();
    return bevel ? dynamic_cast<const NBevelTool*>(bevel->GetTool()) : nullptr;
}

bool NLensProfileSB::IsBevelled(const NAngle& angle) const
{
    if (!mEye)
        return false;
    return mEye->EdgeStyle.HasStyleAtAngle(NJob::FRAME_METAL, angle) ||
           mEye->EdgeStyle.HasStyleAtAngle(NJob::FRAME_PLASTIC, angle);
}

double NLensProfileSB::Width() const
{
    if (!mLens)
        return 0.0;
    return mFront ? mLens->FrontSBWidth.GetValue() : mLens->BackSBWidth.GetValue();
}

double NLensProfileSB::Surface(const NLensProfileReference& ref) const
{
    return mFront ? GetFront(ref) : GetBack(ref);
}

double NLensProfileSB::ShelfLength(double index)
{
    NLensProfileBevel* bevel = ReferenceBevel();
    if (!bevel)
        return 0.0;
    return mFront ? bevel->GetFrontShelfLength(index) : bevel->GetBackShelfLength(index);
}

NAngle NLensProfileSB::LensAngle(const NJob::NShapePoint& point) const
{
    if (mFront)
        return FrontLensAngle(point);
    // A sector back surface, when set, takes precedence over the lens's own back curve.
    if (mSectorBack)
        return mSectorBack->GetLensAngle(point);
    return mLens ? mLens->BackCurve.GetLensAngle(point) : NAngle();
}

// Tells how far down the bevel flank the cut reaches, for shelf length s and projected cut width
// wc. If the shelf holds the whole cut, that is the full bevel height. If it is narrower, the cut
// climbs the flank: bevel width 1, a 90 degree tool, wc 0.5 and s 0.2 give 0.7.
double NLensProfileSB::FlankDepth(double s, double wc) const
{
    const NBevelTool* tool = ReferenceTool();
    if (!tool)
        return 0.0;
    const double bw = mFront ? tool->GetFrontBevelWidth() : tool->GetBackBevelWidth();
    const double halfTan = std::tan(tool->GetAngle().GetRadians() / 2.0);
    if (s >= wc)
        return tool->GetBevelHeight();
    if (s >= 0.0)
        return (s - wc + bw) / halfTan;
    return (bw + s) / halfTan;
}

NAngle NLensProfileSB::ComplementaryAngle() const
{
    const auto* tool = dynamic_cast<const NAngledTool*>(mTool);
    return tool ? tool->GetComplementaryAngle() : NAngle();
}

// Needs a lens. The plain edge point is returned unless the style is bevelled and a bevel tool is
// known; otherwise the point shifts along the outline normal and takes its height from the
// reference bevel.
NJob::NShapePoint NLensProfileSB::ShapePoint(double index, NAngle c)
{
    NJob::NShapePoint point = mLens->EdgeShape.GetPoint(index, false);
    const NAngle angle(point.A.GetRadians(), NAngle::RADIANS);
    if (!mReference || !IsBevelled(angle) || !ReferenceTool())
        return point;
    // The cut is inclined, so only its projection uses up shelf: width 1 at 60 degrees takes 0.5.
    const double wc = Width() * std::cos(std::fabs(c.GetRadians()));
    const double depth = FlankDepth(ShelfLength(index), wc);
    NJob::NShapePoint moved = mLens->EdgeShape.GetNormalPoint(index, -depth);
    moved.Z.SetValue(mReference->GetRefPoint(index).Z.GetValue());
    return moved;
}

NAngle NLensProfileSB::EdgeAngle(double index, NAngle c)
{
    const NJob::NShapePoint point = mLens->EdgeShape.GetPoint(index, false);
    const NAngle angle(point.A.GetRadians(), NAngle::RADIANS);
    if (mReference && IsBevelled(angle)) {
        double flank = 0.0;
        const NBevelTool* tool = ReferenceTool();
        if (tool) {
            const double wc = Width() * std::cos(std::fabs(c.GetRadians()));
            const double s = ShelfLength(index);
            // Inclination of the flank: a 110 degree tool gives 35 degrees, negative on the front
            // and positive on the back. It applies only when the cut leaves the shelf; otherwise
            // just the bevel's tilt counts.
            const double half = NAngle::PI / 2.0 - tool->GetAngle().GetRadians() / 2.0;
            if (mFront && s < wc)
                flank = -half;
            else if (!mFront && s < 0.0)
                flank = half;
        }
        return NAngle(flank + mReference->GetRefPoint(index).Tilt.GetRadians(), NAngle::RADIANS);
    }
    const NJob::NLensToolSelection* selection = mEye ? mEye->GetToolSelection() : nullptr;
    const NTool* finishing = selection ? selection->GetFinishingTool() : nullptr;
    // An unbevelled edge is given an angle only if the finishing tool can tilt; the location is
    // looked at only after the tool is known to be installed.
    if (finishing && finishing->IsInstalled() && finishing->GetLocation()->HasFourAxes()) {
        if (mLens->BevelPosition.EdgeAngle.Type.GetId() == NJob::EDGE_ANGLE_FIXED)
            return NAngle(mLens->BevelPosition.EdgeAngle.Modifier.GetRadians(), NAngle::RADIANS);
        return FrontLensAngle(point);
    }
    return NAngle();
}

NLensProfileReference NLensProfileSB::SBRefPoint(double index)
{
    NLensProfileReference result;
    if (!mLens)
        return result;
    const NAngle c = ComplementaryAngle();
    NJob::NShapePoint sp = CalculateShapePoint(index, c);
    const NAngle t = GetTiltAngle(mLens->BevelPosition.EdgeAngle, NLensProfileReference(sp));
    const double st = std::sin(t.GetRadians()), ct = std::cos(t.GetRadians());
    const double spR = sp.R.GetValue(), spZ = sp.Z.GetValue();
    const double near = mFront ? 25.0 : 50.0, far = mFront ? 50.0 : 25.0;
    // End points of a line through the shape point along the tilted edge. With no tilt, R 30 and Z
    // 2, the front line runs from Z 27 to Z -48 at R 30.
    const double r1 = spR - near * st, z1 = spZ + near * ct;
    const double r2 = spR + far * st, z2 = spZ - far * ct;
    const NAngle meridian(sp.A.GetRadians(), NAngle::RADIANS);
    // Approximates the lens surface along this meridian by a circle through its heights at the
    // centre, half radius and full radius.
    const NCircle circle(0.0, Surface(MakeRef(0.0, meridian)), r1 / 2.0, Surface(MakeRef(r1 / 2.0, meridian)), r1,
                         Surface(MakeRef(r1, meridian)));

    double k = 0.0;
    if (!mFront && t.GetDegrees() != 0.0) {
        const NLensProfileReference at(sp);
        // Tilt shifts the back rim against the front by the tangent times the thickness: 45
        // degrees and a difference of 2 give 2. The lens angle and surface height below are taken
        // at this shifted radius.
        k = std::tan(t.GetRadians()) * (GetBack(at) - GetFront(at));
        sp.R.SetValue(sp.R.GetValue() - k);
    }
    result = NLensProfileReference(sp);
    if (mFront)
        result.Tilt.SetRadians(t.GetRadians());
    const NAngle v = LensAngle(sp);
    const double w = Width();

    double x = 0.0, y = 0.0;
    // If the edge line misses the surface circle, the shape point is returned without any cut
    // offset.
    if (!circle.IntersectsLine(r1, z1, r2, z2, &x, &y))
        return result;

    const NAngle e = GetEdgeAngle(index, c);
    NAngle A, B;
    double p = 0.0;
    if (mFront)
        GetFrontSBData(w, c, e, v, nullptr, &p, &A, nullptr, &B, nullptr);
    else
        GetBackSBData(w, c, e, v, nullptr, &p, &A, nullptr, &B, nullptr);
    // Locates the middle of side w as seen from corner B, with side p as the axis. For w 1, A 30
    // and B 90 this gives 0.433 and 0.25, so beta is 30 degrees and d 0.5.
    const double px = p - std::cos(A.GetRadians()) * w / 2.0;
    const double py = std::sin(A.GetRadians()) * w / 2.0;
    const double beta = std::atan2(py, px) / kDeg;
    const double d = std::hypot(px, py);
    const double D = (v.GetDegrees() + (B.GetDegrees() - beta)) * kDeg;
    double dR = 0.0, dZ = 0.0;
    // A zero width leaves both offsets at 0 whatever the triangle returned. Front and back swap
    // sine and cosine.
    if (w != 0.0) {
        dR = mFront ? std::sin(D) * d : std::cos(D) * d;
        dZ = mFront ? std::cos(D) * d : std::sin(D) * d;
    }
    const double z0 = Surface(NLensProfileReference(sp));
    // The final point is measured from the plain edge shape, not from sp, so the flank depth and
    // the back shift k must be included in dR.
    if (IsBevelled(meridian) && ReferenceTool())
        dR += FlankDepth(ShelfLength(index), w * std::cos(std::fabs(c.GetRadians())));
    if (!mFront)
        dR += k;
    const NJob::NShapePoint n = mLens->EdgeShape.GetNormalPoint(index, -dR);
    result.X.SetValue(n.X.GetValue());
    result.Y.SetValue(n.Y.GetValue());
    result.Z.SetValue(mFront ? z0 + dZ : z0 - dZ);
    const NLensProfileOptions& options = Options();
    // Replaces the edge tilt set earlier, which therefore survives only in the early return.
    result.Tilt.SetRadians(mFront ? -options.FrontSB.TiltAngle.GetRadians() : options.BackSB.TiltAngle.GetRadians());
    return result;
}

NLensProfileSegment NLensProfileFrontSB::GetEdgeProfile(double index)
{
    return CreateEdgeProfile(index, TOOL_SEGMENT_FRONT_SB, 16);
}

NLensProfileSegment NLensProfileBackSB::GetEdgeProfile(double index)
{
    return CreateEdgeProfile(index, TOOL_SEGMENT_BACK_SB, 32);
}

// Checks the outline points that lie on a bevelled style and stops at the first whose front shelf
// is narrower than the projected cut; equal widths still fit. Without a tool, lens or reference
// bevel there is nothing to compare and the answer is true.
bool NLensProfileFrontSB::CanSafetyBevelFit()
{
    if (!mTool || !mLens)
        return true;
    NLensProfileBevel* bevel = ReferenceBevel();
    const double wc = Width() * std::cos(std::fabs(ComplementaryAngle().GetRadians()));
    for (int i = 0; i < mLens->EdgeShape.GetNumPoints(); ++i) {
        const NJob::NShapePoint point = mLens->EdgeShape[i];
        if (!IsBevelled(NAngle(point.A.GetRadians(), NAngle::RADIANS)))
            continue;
        if (bevel && wc > bevel->GetFrontShelfLength(i))
            return false;
    }
    return true;
}

} // namespace NEdgeProfile
