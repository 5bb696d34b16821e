#pragma once
// Reference points taken from outline positions without building an outline
// point first: the profile kinds ask for one per outline point and phase.

#include "edgeprofile/NLensProfilePoint.h"
#include "job/outline/NShapePointValues.h"

namespace NEdgeProfile {

// The reference point as assigning shape.GetPoint(position, false) makes it:
// the point's five values, Tilt 0.
inline void SetFromShapePoint(NLensProfileReference& ref, const NJob::NShapePointValues& v)
{
    ref.RemoveObservers();
    ref.R.SetValue(v.r, false, nullptr, false, false);
    ref.A.SetValue(v.a, false, nullptr, false, false);
    ref.X.SetValue(v.x, false, nullptr, false, false);
    ref.Y.SetValue(v.y, false, nullptr, false, false);
    ref.Z.SetValue(v.z, false, nullptr, false, false);
    ref.AddObservers();
    ref.Tilt.SetRadians(0.0);
}

} // namespace NEdgeProfile
