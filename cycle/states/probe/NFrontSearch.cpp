#include "cycle/states/probe/NFrontSearch.h"

#include "job/lens/NLensCurve.h"

#include <algorithm>
#include <cmath>

namespace NEdgerCycleStates {

double NFrontSearch::FrontHeight(double dioptres, double radius)
{
    return NJob::NLensCurve::ComputeSag(dioptres, std::fabs(radius), kCurveIndex);
}

double NFrontSearch::Highest(double radius) { return FrontHeight(kSteepestFront, radius); }

double NFrontSearch::Step(double idealReading, double lensReading)
{
    const double step = std::fabs(idealReading) - std::fabs(lensReading);
    if (!std::isfinite(step))
        return kMinStep;
    return std::max(step, kMinStep);
}

std::vector<double> NFrontSearch::Heights(double radius, double step)
{
    std::vector<double> heights;
    if (!std::isfinite(radius))
        return heights;
    step = std::isfinite(step) ? std::max(step, kMinStep) : kMinStep;
    const double top = Highest(radius);
    // The steepest front's sag never exceeds its sphere's radius (38 mm):
    // at most 76 heights at the smallest step, 38 at the 1 mm of an ideal
    // reading of -2 mm.
    for (int k = 0; k * step < top; ++k)
        heights.push_back(k * step);
    heights.push_back(top);
    return heights;
}

} // namespace NEdgerCycleStates
