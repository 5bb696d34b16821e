// The geometry a lens must have before it is edged: one case per fault, each
// from a lens that passes, with the key of the text that names the fault.

#include "job/drill/NDrillFeature.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensGeometryCheck.h"
#include "job/tests/JobTestUtil.h"
#include "job/tray/NEye.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using jobtest::KeyOf;
using NJob::NLensGeometryCheck;

namespace {

using XY = NJob::NShape::XYPair;

// Every ordered comparison with NaN is false, so a check written as "below the minimum or above
// the maximum" would let it pass. The cases below use it for a size and for a position.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A lens-like outline, counter-clockwise around the centre.
std::vector<XY> Lens(int n, double wobble = 0.0)
{
    std::vector<XY> points;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        // At angle 0 the radius is 25 - 3 = 22, so the edge meets the x axis at 22; the hole cases
        // depend on that number. With a wobble of 6.0 the radius still stays at 16 or more, so
        // even the wavy outline does not cross itself.
        const double r = 25.0 - 3.0 * std::cos(2.0 * a) + wobble * std::cos(5.0 * a);
        points.emplace_back(r * std::cos(a), 0.8 * r * std::sin(a));
    }
    return points;
}

void SetOutline(NJob::NShape& shape, const std::vector<XY>& points)
{
    // AddPoint appends, and the job already has an outline of 200 points, so the old points have
    // to go first.
    shape.ClearPoints();
    for (const XY& p : points)
        shape.AddPoint(p.first, p.second, 0.0);
}

// A job that passes the check. Each case changes one thing in it, so the key that comes back
// belongs to that change.
struct Job {
    NSetupGroup root{"root"};
    NJob::NEye eye{"RightEye", &root};
    NUtils::NIntParam dbl{true};
    NJob::NLens lens{"RightLens", nullptr, &dbl};

    Job()
    {
        SetOutline(lens.EdgeShape, Lens(200));
        // The outline reaches about 22.7 from the centre, roughly 45 across. It fits a blank of
        // 65.0, but not the 40.0 of the case with the small blank.
        lens.Diameter.SetValue(65.0);
        lens.Thickness.SetValue(3.0);
    }
    NJob::NDrillFeature& AddHole(double x, double y, double diameter)
    {
        NJob::NDrillFeature hole("Feature", nullptr);
        hole.Type.GoToID(NJob::NDrillFeature::TYPE_HOLE);
        hole.StartX.SetValue(x);
        hole.StartY.SetValue(y);
        hole.Diameter.SetValue(diameter);
        eye.Drill.AddFeature(hole);
        // The feature handed in is a local object, so the reference returned is to the last one
        // held by the drill.
        return eye.Drill.GetFeature(eye.Drill.GetNumFeatures() - 1);
    }
};

} // namespace

TEST(NLensGeometryCheck, EachFaultIsRefusedWithTheTextThatNamesIt)
{
    struct Case {
        const char* name;
        std::function<void(Job&)> change;
        const char* key; // empty: the lens passes
    };
    // Several cases sit on either side of a limit. Nine points are refused and ten accepted. A
    // hole of diameter 2.0 at x 22.5 spans 21.5 to 23.5 and still cuts the edge at 22, while at
    // 23.5 it spans 22.5 to 24.5 and misses the lens. For the blank, 0 or empty means no size was
    // given and passes, but a negative size or NaN is an error. A hole has no such exception: size
    // 0 is refused with its own key.
    const std::vector<Case> cases = {
        {"a sound lens", [](Job&) {}, ""},
        {"a wavy lens", [](Job& j) { SetOutline(j.lens.EdgeShape, Lens(400, 6.0)); }, ""},
        {"a hole inside the lens", [](Job& j) { j.AddHole(15.0, 5.0, 2.0); }, ""},
        {"a notch over the edge", [](Job& j) { j.AddHole(22.5, 0.0, 2.0); }, ""}, // the edge is at x 22
        {"no blank size given", [](Job& j) { j.lens.Diameter.SetEmpty(true); j.lens.Thickness.SetEmpty(true); }, ""},
        {"three points", [](Job& j) { SetOutline(j.lens.EdgeShape, {{20, 0}, {-10, 15}, {-10, -15}}); },
         "ERR_OUTLINE_TOO_FEW_POINTS"},
        {"nine points", [](Job& j) { SetOutline(j.lens.EdgeShape, Lens(9)); }, "ERR_OUTLINE_TOO_FEW_POINTS"},
        {"ten points", [](Job& j) { SetOutline(j.lens.EdgeShape, Lens(10)); }, ""},
        {"a figure of eight",
         [](Job& j) {
             std::vector<XY> eight;
             for (int i = 0; i < 120; ++i) {
                 // The half step keeps the samples off t = 0 and t = pi, where the curve passes
                 // through the centre. The crossing therefore lies between points and has to be
                 // found from the edges, not from a repeated point.
                 const double t = 2.0 * M_PI * (i + 0.5) / 120;
                 eight.emplace_back(25.0 * std::sin(t), 12.0 * std::sin(2.0 * t));
             }
             SetOutline(j.lens.EdgeShape, eight);
         },
         "ERR_OUTLINE_CROSSES_ITSELF"},
        {"two points swapped",
         [](Job& j) {
             std::vector<XY> points = Lens(200);
             // Both points are still on the outline, only out of order, so the edges leading to
             // them cut across the lens. Checking the positions alone would not reveal it.
             std::swap(points[20], points[60]);
             SetOutline(j.lens.EdgeShape, points);
         },
         "ERR_OUTLINE_CROSSES_ITSELF"},
        {"a radius out of range", [](Job& j) { j.lens.EdgeShape[7].R.SetValue(-4.0); }, "ERR_R_INVALID"},
        {"a groove of negative depth", [](Job& j) { j.eye.Groove.Depth.SetValue(-0.3); }, "ERR_DEPTH_INVALID"},
        {"a groove too wide", [](Job& j) { j.eye.Groove.Width.SetValue(3.0); }, "ERR_WIDTH_INVALID"},
        {"a negative blank", [](Job& j) { j.lens.Diameter.SetValue(-70.0); }, "ERR_BLANK_DIAMETER_INVALID"},
        {"a blank size of 0: none given", [](Job& j) { j.lens.Diameter.SetValue(0.0); }, ""},
        {"a blank size not a number", [](Job& j) { j.lens.Diameter.SetValue(kNaN); }, "ERR_BLANK_DIAMETER_INVALID"},
        {"a blank smaller than the outline", [](Job& j) { j.lens.Diameter.SetValue(40.0); }, "ERR_BLANK_TOO_SMALL"},
        {"a negative thickness", [](Job& j) { j.lens.Thickness.SetValue(-3.0); }, "ERR_BLANK_THICKNESS_INVALID"},
        {"a thickness of 0: none given", [](Job& j) { j.lens.Thickness.SetValue(0.0); }, ""},
        {"a hole outside the lens", [](Job& j) { j.AddHole(40.0, 0.0, 2.0); }, "ERR_DRILL_OUTSIDE_LENS"},
        {"a hole just off the edge", [](Job& j) { j.AddHole(23.5, 0.0, 2.0); }, "ERR_DRILL_OUTSIDE_LENS"},
        {"a hole at no place", [](Job& j) { j.AddHole(kNaN, 0.0, 2.0); }, "ERR_START_X_INVALID"},
        {"a hole of negative size", [](Job& j) { j.AddHole(10.0, 0.0, -1.0); }, "ERR_DIAMETER_INVALID"},
        {"a hole of no size", [](Job& j) { j.AddHole(10.0, 0.0, 0.0); }, "ERR_DRILL_SIZE_INVALID"},
        {"a hole whose size is not a number", [](Job& j) { j.AddHole(10.0, 0.0, kNaN); }, "ERR_DIAMETER_INVALID"},
    };
    const NLensGeometryCheck check;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        c.change(job);
        // KeyOf gives an empty string when nothing is thrown, which is how the passing cases are
        // written in the table.
        EXPECT_EQ(KeyOf([&] { check.Check(job.eye, job.lens); }), c.key);
    }
}

TEST(NLensGeometryCheck, TheRefusalTextsNameTheirCause)
{
    Job job;
    job.AddHole(40.0, 0.0, 2.0);
    try {
        NLensGeometryCheck().Check(job.eye, job.lens);
        // Without this line the test would also succeed when the check accepts the hole and throws
        // nothing.
        FAIL() << "accepted";
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetText().Str(), "A drill feature lies outside the lens.");
    }
}

TEST(NLensGeometryCheck, CrossingsAreFoundInLargeOutlinesToo)
{
    // Around the centre, and away from it (where the angle about the centre
    // no longer tells the order).
    for (const double shift : {0.0, 100.0}) {
        SCOPED_TRACE(shift);
        // Comparing every pair of edges would take about five billion tests at this size, so the
        // search has to be faster than that to be usable here.
        std::vector<XY> points = Lens(100000);
        for (XY& p : points)
            p.first += shift;
        EXPECT_FALSE(NLensGeometryCheck::CrossesItself(points));
        // A repeated point, and the first repeated at the end, are no crossing.
        points.insert(points.begin() + 10, points[10]);
        points.push_back(points.front());
        EXPECT_FALSE(NLensGeometryCheck::CrossesItself(points));
        // One point pulled across the lens and out beyond its other side.
        points[50000] = {shift - 1.2 * (points[50000].first - shift), -1.2 * points[50000].second};
        EXPECT_TRUE(NLensGeometryCheck::CrossesItself(points));
    }
}
