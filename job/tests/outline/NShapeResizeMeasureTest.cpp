// Boxing values after a resize: whatever sequence of resizes an outline goes
// through (reloaded from its frame trace or not, by 0 or by a size, in box
// or circumference sizing, with invalid radii and quiet writes in between),
// its box, circumference, largest diameter and centre are bit for bit the
// values measured from scratch on the points it ends with.

#include "job/outline/NJobTypes.h"
#include "job/outline/NShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using NJob::NShape;

namespace {

struct Boxing {
    double a = 0, minX = 0, maxX = 0, b = 0, minY = 0, maxY = 0, c = 0, cSpace = 0, ed = 0, edAngle = 0, cx = 0,
           cy = 0, aDisplay = 0, bDisplay = 0, cDisplay = 0, edDisplay = 0;
};

Boxing Measure(NShape& shape)
{
    Boxing m;
    shape.GetA(&m.a, &m.minX, &m.maxX);
    shape.GetB(&m.b, &m.minY, &m.maxY);
    shape.GetC(&m.c, &m.cSpace);
    NAngle angle;
    shape.GetED(&m.ed, &angle);
    m.edAngle = angle.GetRadians();
    shape.GetDecentration(&m.cx, &m.cy);
    m.aDisplay = shape.ADisplay.GetValue();
    m.bDisplay = shape.BDisplay.GetValue();
    m.cDisplay = shape.CDisplay.GetValue();
    m.edDisplay = shape.EDDisplay.GetValue();
    return m;
}

// The same points in a new outline, measured from scratch.
Boxing MeasureFromScratch(const NShape& shape)
{
    NShape copy("", nullptr);
    copy = shape;
    return Measure(copy);
}

void ExpectSameBits(const Boxing& got, const Boxing& want)
{
    const char* names[] = {"A",  "minX",    "maxX", "B",  "minY",     "maxY",     "C",        "CSpace",
                           "ED", "EDAngle", "cx",   "cy", "ADisplay", "BDisplay", "CDisplay", "EDDisplay"};
    static_assert(sizeof(Boxing) == sizeof(names) / sizeof(names[0]) * sizeof(double));
    const auto* g = reinterpret_cast<const double*>(&got);
    const auto* w = reinterpret_cast<const double*>(&want);
    for (std::size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
        EXPECT_EQ(std::memcmp(&g[i], &w[i], sizeof(double)), 0) << names[i] << ": " << g[i] << " vs " << w[i];
}

// An oval of `count` points with a few awkward ones: radii the trace reader
// marks invalid (0, beyond 45 mm), one beyond the radius range and heights.
void FillFrame(NShape& frame, int count, bool awkward)
{
    for (int i = 0; i < count; ++i) {
        const double t = 2.0 * M_PI * i / count;
        const double r = std::hypot(25.0 * std::cos(t), 17.0 * std::sin(t));
        frame.AddPoint(r, NAngle(t, NAngle::RADIANS), awkward ? 0.05 * std::sin(3 * t) : 0.0);
    }
    if (!awkward)
        return;
    frame.GetOrigPoint(3).R.SetValue(0.0);
    frame.CheckAndSetPointRadiusInvalid(3);
    frame.GetOrigPoint(7).R.SetValue(46.0);
    frame.CheckAndSetPointRadiusInvalid(7);
    frame.GetOrigPoint(11).R.SetValue(130.0);
}

struct Step {
    std::function<void(NShape&)> apply;
    bool resizes;
};

Step ResizeBy(double value, NJob::NSizingMethodType method)
{
    return {[=](NShape& s) { s.Resize(value, method); }, true};
}

// Written without notification, as a writer holding a point by reference may.
Step QuietWrite(int index, double x)
{
    return {[=](NShape& s) { s.GetOrigPoint(index).X.SetValue(x, false, nullptr, false, false); }, false};
}

} // namespace

TEST(NShapeResizeMeasure, EveryResizeLeavesTheValuesMeasuredFromItsPoints)
{
    const std::vector<std::pair<const char*, std::vector<Step>>> sequences = {
        {"the packet's sizes of 0",
         {ResizeBy(0, NJob::SIZING_BOX), ResizeBy(0, NJob::SIZING_BOX), ResizeBy(0, NJob::SIZING_BOX)}},
        {"box sizes",
         {ResizeBy(0, NJob::SIZING_BOX), ResizeBy(1.5, NJob::SIZING_BOX), ResizeBy(1.5, NJob::SIZING_BOX),
          ResizeBy(0, NJob::SIZING_BOX)}},
        {"circumference sizes",
         {ResizeBy(0, NJob::SIZING_CIRCUMFERENCE), ResizeBy(2.0, NJob::SIZING_CIRCUMFERENCE),
          ResizeBy(0, NJob::SIZING_CIRCUMFERENCE), ResizeBy(0, NJob::SIZING_BOX)}},
        {"quiet writes between resizes of 0",
         {ResizeBy(0, NJob::SIZING_BOX), QuietWrite(5, 40.0), ResizeBy(0, NJob::SIZING_BOX), QuietWrite(9, -40.0),
          ResizeBy(0, NJob::SIZING_CIRCUMFERENCE)}},
    };
    for (const bool tied : {true, false}) {
        for (const bool awkward : {false, true}) {
            for (const auto& [name, steps] : sequences) {
                SCOPED_TRACE(std::string(name) + (tied ? ", tied to its frame" : ", on its own") +
                             (awkward ? ", awkward points" : ""));
                NShape frame("Frame", nullptr);
                FillFrame(frame, 120, awkward);
                NShape shape("EdgeShape", nullptr);
                if (tied) {
                    shape.SetFrameInfo(&frame, 'R');
                    shape.UpdateFromFrame();
                } else {
                    shape = frame;
                }
                for (std::size_t k = 0; k < steps.size(); ++k) {
                    SCOPED_TRACE("step " + std::to_string(k));
                    steps[k].apply(shape);
                    if (!steps[k].resizes)
                        continue;
                    const Boxing fromScratch = MeasureFromScratch(shape);
                    ExpectSameBits(Measure(shape), fromScratch);
                }
            }
        }
    }
}

// An outline reloaded from a frame outline it already holds keeps what was
// measured: whatever changed on either side in between (with or without
// notification, values, marks or points), the values after the reload are
// those measured from scratch on its points.
TEST(NShapeResizeMeasure, AReloadMeasuresAgainWhateverChangedOnEitherSide)
{
    struct Case {
        const char* name;
        std::function<void(NShape& frame, NShape& lens)> change;
    };
    const Case cases[] = {
        {"nothing", [](NShape&, NShape&) {}},
        {"a frame radius written", [](NShape& f, NShape&) { f.GetOrigPoint(4).R.SetValue(31.0); }},
        {"a frame position written quietly",
         [](NShape& f, NShape&) { f.GetOrigPoint(8).X.SetValue(-12.0, false, nullptr, false, false); }},
        {"a frame height written quietly",
         [](NShape& f, NShape&) { f.GetOrigPoint(20).Z.SetValue(0.7, false, nullptr, false, false); }},
        {"a frame point added", [](NShape& f, NShape&) { f.AddPoint(20.0, NAngle(0.01, NAngle::RADIANS), 0.0); }},
        {"a frame corner marked", [](NShape& f, NShape&) { f.GetOrigPoint(2).SetCorner(true); }},
        {"the frame scaled", [](NShape& f, NShape&) { f.ResizeByRatio(1.1); }},
        {"a lens position written quietly",
         [](NShape&, NShape& l) { l.GetOrigPoint(5).X.SetValue(40.0, false, nullptr, false, false); }},
        {"a lens radius written", [](NShape&, NShape& l) { l.GetOrigPoint(6).R.SetValue(10.0); }},
        {"the lens scaled", [](NShape&, NShape& l) { l.ResizeByRatio(0.9); }},
    };
    for (const bool awkward : {false, true}) {
        for (const Case& c : cases) {
            for (const bool byResize : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (awkward ? ", awkward points" : "") +
                             (byResize ? ", resized by 0" : ", reloaded"));
                NShape frame("Frame", nullptr);
                FillFrame(frame, 120, awkward);
                NShape lens("EdgeShape", nullptr);
                lens.SetFrameInfo(&frame, 'R');
                lens.UpdateFromFrame();
                ExpectSameBits(Measure(lens), MeasureFromScratch(lens));
                c.change(frame, lens);
                if (byResize)
                    lens.Resize(0.0, NJob::SIZING_BOX);
                else
                    lens.UpdateFromFrame();
                ASSERT_EQ(lens.GetNumPoints(), frame.GetNumPoints());
                ExpectSameBits(Measure(lens), MeasureFromScratch(lens));
                // The reload brings the frame's points back (a resize also
                // writes the default radius over an invalid one).
                for (int i = 0; !byResize && i < frame.GetNumPoints(); ++i) {
                    const double want = frame.GetOrigPoint(i).X.GetValue();
                    const double got = lens.GetOrigPoint(i).X.GetValue();
                    ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << i;
                    ASSERT_EQ(lens.GetOrigPoint(i).IsACorner(), frame.GetOrigPoint(i).IsACorner()) << i;
                }
            }
        }
    }
}
