#include "edgeprofile/NLensProfileDrill.h"

#include "job/drill/NDrill.h"
#include "job/drill/NDrillFeature.h"
#include "job/tray/NEye.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "tooling/NTool.h"

#include <cmath>

namespace NEdgeProfile {

NLensProfileReference NLensProfileDrill::At(const NLensProfileReference& centre, double x, double y, double dz)
{
    NLensProfileReference p(centre);
    p.X.SetValue(x);
    p.Y.SetValue(y);
    p.Z.SetValue(centre.Z.GetValue() + dz);
    return p;
}

NLensProfileReference NLensProfileDrill::GetRefPoint(int index)
{
    NLensProfileReference ref;
    if (!mLens || !mEye || mEye->Drill.GetNumFeatures() <= 0)
        return ref;
    const NJob::NDrillFeature feature = static_cast<const NJob::NDrill&>(mEye->Drill)[index];
    ref.X.SetValue(feature.GetStartXFromCenter() / 2.0 + feature.GetEndXFromCenter() / 2.0);
    ref.Y.SetValue(feature.StartY.GetValue() / 2.0 + feature.EndY.GetValue() / 2.0);
    DetermineZPosition(feature, &ref);
    SetTiltAngle(feature, &ref);
    return ref;
}

void NLensProfileDrill::DetermineZPosition(const NJob::NDrillFeature& feature, NLensProfileReference* ref) const
{
    const double d = feature.Depth.GetValue();
    if (d < 0.0)
        ref->Z.SetValue(GetFront(*ref) + d);
    else if (d > 0.0)
        ref->Z.SetValue(GetBack(*ref) - d);
    else
        ref->Z.SetValue(GetFront(*ref) - 1.0);
}

void NLensProfileDrill::SetTiltAngle(const NJob::NDrillFeature& feature, NLensProfileReference* ref) const
{
    const int mode = feature.AngleMode.GetId();
    if (mode == 1) {
        ref->Tilt.SetRadians(FrontLensAngle(ref->GetShapePoint()).GetRadians());
    } else if (mode == 3) {
        const NJob::NShapePoint point = ref->GetShapePoint();
        NAngle angle;
        if (mSectorBack)
            angle = mSectorBack->GetLensAngle(point);
        else if (mLens)
            angle = mLens->BackCurve.GetLensAngle(point);
        ref->Tilt.SetRadians(angle.GetRadians());
    } else {
        ref->Tilt.SetRadians(feature.Angle.GetRadians());
    }
}

void NLensProfileDrill::GetEdgeProfile(int index, std::vector<NLensProfileReference>* front,
                                       std::vector<NLensProfileReference>* back)
{
    if (!mEye || !front || !back)
        return;
    const NJob::NDrillFeature feature = static_cast<const NJob::NDrill&>(mEye->Drill)[index];
    if (!feature.IsEnabled())
        return;
    double r = feature.Diameter.GetValue() / 2.0;
    const NJob::NLensToolSelection* selection = mEye->GetToolSelection();
    const NTool* drill = selection ? selection->GetDrillingTool() : nullptr;
    if (drill && drill->GetRadius() > r)
        r = drill->GetRadius();
    const NLensProfileReference p = GetRefPoint(index);
    NLensProfileReference q(p);
    q.Z.SetValue(p.Z.GetValue() + 10.0);
    front->push_back(p);
    back->push_back(q);
    switch (feature.Type.GetId()) {
    case 1:
        GetEdgeProfileHole(r, p, front, back);
        break;
    case 2:
        GetEdgeProfileSlot(index, r, p, front, back);
        break;
    case 3:
        GetEdgeProfileRectangle(index, r, p, q, front, back);
        break;
    default:
        break;
    }
}

void NLensProfileDrill::GetEdgeProfileHole(double r, const NLensProfileReference& centre,
                                           std::vector<NLensProfileReference>* front,
                                           std::vector<NLensProfileReference>* back) const
{
    for (int i = 0; i < 20; ++i) {
        const double a = 2.0 * NAngle::PI * i / 20.0;
        const double x = centre.X.GetValue() + r * std::cos(a), y = centre.Y.GetValue() + r * std::sin(a);
        front->push_back(At(centre, x, y, 0.0));
        back->push_back(At(centre, x, y, 10.0));
    }
}

void NLensProfileDrill::GetEdgeProfileSlot(int index, double r, const NLensProfileReference& centre,
                                           std::vector<NLensProfileReference>* front,
                                           std::vector<NLensProfileReference>* back) const
{
    const NJob::NDrillFeature feature = static_cast<const NJob::NDrill&>(mEye->Drill)[index];
    NLensProfileReference s, e;
    s.X.SetValue(feature.GetStartXFromCenter());
    s.Y.SetValue(feature.StartY.GetValue());
    e.X.SetValue(feature.GetEndXFromCenter());
    e.Y.SetValue(feature.EndY.GetValue());
    SwapCenterPointsIfNeeded(s, e);
    const double sx = s.X.GetValue(), sy = s.Y.GetValue(), ex = e.X.GetValue(), ey = e.Y.GetValue();
    double beta, sFrom, eFrom;
    if (sx >= 0.0) {
        beta = std::atan2(sy - ey, sx - ex);
        sFrom = -90.0;
        eFrom = 90.0;
    } else {
        beta = std::atan2(ey - sy, ex - sx);
        sFrom = 90.0;
        eFrom = -90.0;
    }
    auto half = [r](double cx, double cy, double from) {
        std::vector<std::pair<double, double>> points;
        for (int k = 0; k <= 10; ++k) {
            const double theta = (from + 18.0 * k) * NAngle::PI / 180.0;
            points.emplace_back(cx + r * std::cos(theta), cy + r * std::sin(theta));
        }
        return points;
    };
    std::vector<std::pair<double, double>> aroundS = half(sx, sy, sFrom);
    std::vector<std::pair<double, double>> aroundE = half(ex, ey, eFrom);
    RotatePoints(aroundS, s, beta);
    RotatePoints(aroundE, e, beta);
    for (const auto* points : {&aroundS, &aroundE}) {
        for (const auto& [x, y] : *points) {
            front->push_back(At(centre, x, y, 0.0));
            back->push_back(At(centre, x, y, 10.0));
        }
    }
}

void NLensProfileDrill::GetEdgeProfileRectangle(int index, double r, const NLensProfileReference& centreFront,
                                                const NLensProfileReference& centreBack,
                                                std::vector<NLensProfileReference>* front,
                                                std::vector<NLensProfileReference>* back) const
{
    const NJob::NDrillFeature feature = static_cast<const NJob::NDrill&>(mEye->Drill)[index];
    const double sx = feature.GetStartXFromCenter(), ex = feature.GetEndXFromCenter();
    const double sy = feature.StartY.GetValue(), ey = feature.EndY.GetValue();
    const double dx = sx == ex ? r : 0.0;
    const double dy = sy == ey ? r : 0.0;
    const double corners[4][2] = {{sx + dx, sy + dy}, {sx + dx, ey - dy}, {ex - dx, ey - dy}, {ex - dx, sy + dy}};
    for (const auto& c : corners) {
        front->push_back(At(centreFront, c[0], c[1], 0.0));
        back->push_back(At(centreBack, c[0], c[1], 0.0));
    }
}

void NLensProfileDrill::RotatePoints(std::vector<std::pair<double, double>>& points,
                                     const NLensProfileReference& centre, double angle) const
{
    const double cx = centre.X.GetValue(), cy = centre.Y.GetValue();
    const double c = std::cos(angle), s = std::sin(angle);
    for (auto& [x, y] : points) {
        const double dx = x - cx, dy = y - cy;
        x = cx + c * dx - s * dy;
        y = cy + s * dx + c * dy;
    }
}

void NLensProfileDrill::SwapCenterPointsIfNeeded(NLensProfileReference& a, NLensProfileReference& b) const
{
    if (std::fabs(a.X.GetValue()) >= std::fabs(b.X.GetValue()))
        return;
    const double ax = a.X.GetValue(), ay = a.Y.GetValue();
    a.X.SetValue(b.X.GetValue());
    a.Y.SetValue(b.Y.GetValue());
    b.X.SetValue(ax);
    b.Y.SetValue(ay);
}

void NLensProfileDrill::RotateFeature(std::vector<NLensProfileReference>* list, double r0, double z0) const
{
    if (!list || list->empty())
        return;
    const double t = list->front().Tilt.GetRadians();
    const double c = std::cos(t), s = std::sin(t);
    for (auto& p : *list) {
        const double dR = p.R.GetValue() - r0, dZ = p.Z.GetValue() - z0;
        p.R.SetValue(r0 + c * dR - s * dZ);
        p.Z.SetValue(z0 + s * dR + c * dZ);
    }
}

} // namespace NEdgeProfile
