#pragma once
// Closed tool-centre paths for the spiral tests.

#include "nutils/geometry/NAngle.h"
#include "toolpath/point/NPoint5D.h"

#include <numbers>
#include <vector>

namespace ringpath {

// A closed path sampled counter-clockwise from angle 0: tool centre at
// radius r, lens point (base) at radius base, shape index = point number.
inline std::vector<NPoint5D> Ring(double r, double base, int count, double tilt = 0.0)
{
    std::vector<NPoint5D> points;
    for (int i = 0; i < count; ++i) {
        const NAngle a(2 * std::numbers::pi * i / count, NAngle::RADIANS);
        NPoint5D p;
        p.SetRA(r, a);
        p.SetBaseRA(base, a);
        p.SetShapeIndex(i);
        p.SetTilt(NAngle(tilt, NAngle::RADIANS));
        points.push_back(p);
    }
    return points;
}

} // namespace ringpath
