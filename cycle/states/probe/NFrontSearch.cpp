#include "cycle/states/probe/NFrontSearch.h"

#include "job/lens/NLensCurve.h"

#include <cmath>

namespace NEdgerCycleStates {

double NFrontSearch::FrontHeight(double dioptres, double radius)
{
    return NJob::NLensCurve::ComputeSag(dioptres, std::fabs(radius), kCurveIndex);
}

double NFrontSearch::Highest(double radius) { return FrontHeight(kSteepestFront, radius); }

std::vector<double> NFrontSearch::Heights(double radius)
{
    std::vector<double> heights;
    if (!std::isfinite(radius))
        return heights;
    const double top = Highest(radius);
    // The steepest front's sag never exceeds its sphere's radius (44 mm):
    // at most 16 steps.
    for (double height = 0.0; height < top; height += kStep)
        heights.push_back(height);
    heights.push_back(top);
    return heights;
}

} // namespace NEdgerCycleStates
