// Speed ratios for the effective point spacing: the answer must be the one
// found by mirroring a copy of the outline about the 90 degree axis and
// reading its point angles, on the outlines a job really has.

#include "job/outline/NShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using NJob::NShape;

namespace {

// The ratios worked out on a mirrored copy of the outline.
std::vector<std::pair<NAngle, double>> RatiosOfMirroredCopy(const NShape& shape)
{
    std::vector<std::pair<NAngle, double>> out;
    if (shape.GetNumPoints() == 0)
        return out;
    // The flip is done on a copy, so the outline passed in keeps its points for the call under
    // test that follows.
    NShape copy(shape);
    copy.FlipPoints(NAngle(90.0, NAngle::DEGREES));
    const int m = copy.GetNumPoints();
    std::vector<double> angle(static_cast<size_t>(m));
    for (int j = 0; j < m; ++j) {
        double a = copy.GetOrigPoint(j).A.GetDegrees();
        // Angles are brought above zero by adding at most one turn, so -90 becomes 270.
        angle[static_cast<size_t>(j)] = a < 0.0 ? a + 360.0 : a;
    }
    std::vector<double> d(static_cast<size_t>(m));
    // No step is below a maximum of 0 unless it runs backwards, so an outline with only backward
    // steps keeps 0 here. The minimum starts far above any step and is replaced by the first one.
    double sum = 0.0, maximum = 0.0, minimum = 3.4028234663852886e38;
    for (int j = 0; j < m; ++j) {
        // Adding m before the remainder keeps the index from going negative: with four points,
        // point 0 is measured from point 3, which closes the outline.
        double step = angle[static_cast<size_t>(j)] - angle[static_cast<size_t>((j + m - 1) % m)];
        // The step goes the short way round: from 350 to 10 degrees gives -340, which becomes 20.
        // A step of exactly 180 stays as it is.
        if (std::fabs(step) > 180.0)
            step += step < 0.0 ? 360.0 : -360.0;
        d[static_cast<size_t>(j)] = step;
        // The mean takes the size of each step, while the maximum and minimum keep its sign, so a
        // backward step raises the mean and lowers the minimum.
        sum += std::fabs(step);
        maximum = std::max(maximum, step);
        minimum = std::min(minimum, step);
    }
    const double mean = sum / m;
    const double spread = maximum - minimum;
    for (int k = 0; k < m; ++k) {
        const double step = d[static_cast<size_t>(k)];
        double r = 0.0;
        // The ratio is 0 at the mean step and 1 at the smallest. With a mean of 2 and a minimum of
        // 1, a step of 1.5 gives 0.5 and a step of 3 gives 0. Nearly even steps all give 0, and
        // the last condition prevents a division by zero.
        if (!(step > mean || spread < 0.01) && mean - minimum != 0.0)
            r = (mean - std::fabs(step)) / (mean - minimum);
        out.emplace_back(NAngle(angle[static_cast<size_t>(k)], NAngle::DEGREES), r);
    }
    // A run of zeros keeps only its two ends: 0, 0, 0, 0, 0.5 becomes 0, 0, 0.5. The index stays
    // put after an erase because the next entry has moved into its place.
    size_t i = 1;
    while (out.size() >= 3 && i < out.size() - 1) {
        if (out[i - 1].second == 0.0 && out[i].second == 0.0 && out[i + 1].second == 0.0)
            out.erase(out.begin() + static_cast<long>(i));
        else
            ++i;
    }
    return out;
}

// A frame-like outline: wider than high, flattened at the nasal side, with
// points spaced evenly along the perimeter (so unevenly in angle).
void FrameOutline(NShape& s, int n, double turn, bool clockwise)
{
    for (int i = 0; i < n; ++i) {
        const double t = (clockwise ? -1.0 : 1.0) * NAngle::TWO_PI * i / n + turn;
        const double x = 26.0 * std::cos(t) + 2.5 * std::cos(2.0 * t);
        const double y = 17.0 * std::sin(t) - 1.5 * std::sin(3.0 * t);
        s.AddPoint(x, y, 0.3 * std::sin(t));
    }
}

} // namespace

TEST(NShapeSpeedRatio, SameAsOnAMirroredCopy)
{
    struct Case {
        std::string name;
        std::function<void(NShape&)> build;
    };
    const std::vector<Case> cases = {
        {"Frame1200", [](NShape& s) { FrameOutline(s, 1200, 0.0, false); }},
        {"FrameStartingAtTheTop", [](NShape& s) { FrameOutline(s, 400, 1.7, false); }},
        {"FrameClockwise", [](NShape& s) { FrameOutline(s, 360, 0.4, true); }},
        {"EvenCircle",
         [](NShape& s) {
             // Even steps leave no spread, so every ratio is 0 and the list shrinks to its first
             // and last entries.
             for (int i = 0; i < 360; ++i)
                 s.AddPoint(20.0, NAngle(i, NAngle::DEGREES), 0.0);
         }},
        {"AnglesBeyondOneTurn",
         [](NShape& s) {
             // The angles run from -400 to 312 degrees, nearly two turns.
             for (int i = 0; i < 90; ++i)
                 s.AddPoint(20.0 + (i % 7) * 0.1, NAngle(-400.0 + 8.0 * i, NAngle::DEGREES), 0.0);
         }},
        {"AnglesOutsideTheParameterRange",
         [](NShape& s) {
             for (int i = 0; i < 24; ++i)
                 s.AddPoint(20.0, NAngle(700.0 + 5.0 * i, NAngle::DEGREES), 0.0);
         }},
        {"SwitchBack",
         [](NShape& s) {
             // The outline turns back twice, from 80 to 70 and from 200 to 199.
             for (double d : {0.0, 40.0, 80.0, 70.0, 120.0, 200.0, 199.0, 290.0, 350.0})
                 s.AddPoint(25.0, NAngle(d, NAngle::DEGREES), 0.0);
         }},
        {"OnePoint", [](NShape& s) { s.AddPoint(3.0, 4.0, 0.0); }},
        {"TwoPoints",
         [](NShape& s) {
             // Opposite points put both steps at the 180 degree limit of the short way round.
             s.AddPoint(3.0, 4.0, 0.0);
             s.AddPoint(-3.0, -4.0, 0.0);
         }},
        {"Empty", [](NShape&) {}},
    };
    for (const Case& c : cases) {
        NShape shape("S", nullptr);
        c.build(shape);
        // Worked out before the call under test, so a change made by that call could not reach the
        // expected values.
        const auto expected = RatiosOfMirroredCopy(shape);
        const auto actual = shape.GetSpeedRatioForEffectivePointDelta();
        // A size mismatch must end the test here, as the loop uses one index for both lists.
        ASSERT_EQ(actual.size(), expected.size()) << c.name;
        for (size_t i = 0; i < actual.size(); ++i) {
            // Bit for bit: the ratios set the spiral's feed.
            EXPECT_EQ(actual[i].first.GetRadians(), expected[i].first.GetRadians()) << c.name << " " << i;
            EXPECT_EQ(actual[i].second, expected[i].second) << c.name << " " << i;
        }
    }
}

TEST(NShapeSpeedRatio, LeavesTheOutlineAsItWas)
{
    NShape shape("S", nullptr);
    FrameOutline(shape, 200, 0.9, true);
    const NShape before(shape);
    (void)shape.GetSpeedRatioForEffectivePointDelta();
    ASSERT_EQ(shape.GetNumPoints(), before.GetNumPoints());
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        EXPECT_EQ(shape.GetOrigPoint(i).A.GetRadians(), before.GetOrigPoint(i).A.GetRadians()) << i;
        EXPECT_EQ(shape.GetOrigPoint(i).X.GetValue(), before.GetOrigPoint(i).X.GetValue()) << i;
    }
}

TEST(NShapeSpeedRatio, ReportsTheMirroringOnStandardOutput)
{
    NShape shape("S", nullptr);
    FrameOutline(shape, 50, 0.0, false);
    testing::internal::CaptureStdout();
    (void)shape.GetSpeedRatioForEffectivePointDelta();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Flip Shape Points \n");

    // With no points there is nothing to mirror, so no message is written either.
    NShape empty("E", nullptr);
    testing::internal::CaptureStdout();
    (void)empty.GetSpeedRatioForEffectivePointDelta();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
