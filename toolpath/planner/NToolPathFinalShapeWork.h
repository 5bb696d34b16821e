#pragma once

// The final outline's work, which the smoothing's thread starts on at Start
// and the preparation takes over: kept apart so that every file that makes
// or deletes a planner sees the whole type.

#include "job/outline/NShape.h"
#include "job/outline/NSplineFinder.h"
#include "toolpath/phase/cutting/NToolPathShape.h"
#include "toolpath/planner/NToolPath.h"

#include <exception>
#include <optional>
#include <vector>

struct NToolPath::FinalShapeWork {
    // What it starts from: the lens's edge outline (interpolated here), the
    // smoothing passes and the size adjustment.
    NJob::NShape edge{"", nullptr};
    int passes = 0;
    double sizeAdjustment = 0.0;
    // What it works out, as far as it gets.
    std::vector<int> roughPoints;
    std::exception_ptr splineError;
    std::optional<NJob::NShape> spline;
    std::optional<NJob::NToolPathShape::Smoothed> smoothed;
    // The respaced outline and the points it was respaced from.
    NShapeSpline::PointList resplinedFrom;
    std::optional<NShapeSpline::PointList> resplined;
};
