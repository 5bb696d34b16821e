#pragma once
// A synthetic lens with known surfaces, an elliptic edge outline and a bevel
// tool, shared by the profile tests.
//
// Front curve 5.3 D (sphere radius 100 mm), back curve -2.65 D (200 mm),
// thickness 4 mm, Z offset 0: front Z = sag100(r) - 4, back Z = sag200(r).

#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

#include <cmath>
#include <memory>

namespace lensfixture {

inline double Sag(double R, double r)
{
    return R - std::sqrt(R * R - r * r);
}
inline double Front(double r)
{
    return Sag(100.0, r) - 4.0;
}
inline double Back(double r)
{
    return Sag(200.0, r);
}

class Lens {
public:
    explicit Lens(double a = 30.0, double b = 20.0, int points = 36)
    {
        lens.FrontCurve.BaseCurve.SetValue(5.3);
        lens.FrontCurve.CrossCurve.SetValue(5.3);
        lens.BackCurve.BaseCurve.SetValue(-2.65);
        lens.BackCurve.CrossCurve.SetValue(-2.65);
        lens.Thickness.SetValue(4.0);
        lens.ZOffset.SetValue(0.0);
        for (int i = 0; i < points; ++i) {
            const double t = 2.0 * M_PI * i / points;
            lens.EdgeShape.AddPoint(a * std::cos(t), b * std::sin(t), 0.0);
        }
        tool.SetZ(5);
        tool.SetRadius(10);
        tool.SetRimlessRadius(12);
        tool.SetAngle(NAngle(90, NAngle::DEGREES));
        tool.SetLength(20);
        tool.GetFrontRimlessParam().SetValue(3);
    }
    void SetBevel(int type, double modifier = 0.0, double curve = 0.0)
    {
        lens.BevelPosition.Type.GoToID(type);
        lens.BevelPosition.Modifier.SetValue(modifier);
        lens.BevelPosition.Curve.SetValue(curve);
    }

    NJob::NLens lens{"RightLens", nullptr, nullptr};
    NBevelTool tool{"Bevel"};
};

} // namespace lensfixture
