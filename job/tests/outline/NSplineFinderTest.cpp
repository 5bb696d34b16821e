/*
 * Runs outlines with known answers, such as circles, waves and a lens shape, through NSplineFinder
 * and NShapeSpline and checks what comes back. Tests that read the diagnostic files first create a
 * FinderFolder, which redirects a static folder setting, so two such tests must not overlap in one
 * process. The files also serve as a trace: their names hold the window and the side, so their
 * presence shows which windows a search has tried. Search results are compared with a direct fit
 * at one window, and the resampled lens with a stored golden file.
 */
#include "job/outline/NSplineFinder.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using NJob::NShape;
using NJob::NSplineFinder;
using jobtest::KeyOf;
using jobtest::TempDir;

namespace {
// Sends the diagnostic files of one test to a private folder.
class FinderFolder {
public:
    FinderFolder() { NSplineFinder::SetDiagnosticFolder(mDir.Path().string()); }
    // This body runs before mDir is destroyed, so the static setting no longer names the temporary
    // folder when that goes away.
    ~FinderFolder() { NSplineFinder::SetDiagnosticFolder("temp"); }
    std::string operator/(const std::string& name) const { return mDir / name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(mDir / name); }
    std::vector<std::string> Lines(const std::string& name) const
    {
        // A file that cannot be opened gives an empty vector, because the first getline fails at
        // once.
        std::ifstream in(mDir / name);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

private:
    TempDir mDir;
};

// Appends n points at equal angles with radius 20 + amplitude * cos(waves * angle). With n = 360,
// amplitude 1 and waves 18, point 0 is a crest at 21 and point 10 a trough at 19. Amplitude 0
// gives a plain circle, whatever the wave count.
void Wave(NShape& s, int n, double amplitude, double waves, char side = 'R')
{
    for (int i = 0; i < n; ++i) {
        const double a = 360.0 * i / n;
        s.AddPoint(20.0 + amplitude * std::cos(waves * jobtest::Deg(a)), NAngle(a, NAngle::DEGREES), 0.0);
    }
    // The side letter ends up in the diagnostic file name, as _R or _L.
    s.SetFrameSide(side);
}
} // namespace

TEST(NSplineFinder, CircleSurvivesLocalFitting)
{
    FinderFolder dir;
    NShape circle("EdgeShape", nullptr);
    Wave(circle, 360, 0.0, 0.0);
    NSplineFinder finder(circle);
    const NShape out = finder.FindSpline();
    ASSERT_EQ(out.GetNumPoints(), 360);
    for (int i = 0; i < 360; ++i) {
        EXPECT_NEAR(out[i].R.GetValue(), 20.0, 1e-9);
        EXPECT_NEAR(out[i].A.GetDegrees(), circle[i].A.GetDegrees(), 1e-9);
        EXPECT_EQ(out[i].Z.GetValue(), 0.0);
    }
    // Window 20 already reproduces a constant radius, so the search ends there and window 10
    // leaves no file.
    EXPECT_TRUE(dir.Exists("NSplineFinderResults_20_R.csv"));
    EXPECT_FALSE(dir.Exists("NSplineFinderResults_10_R.csv"));
    const auto lines = dir.Lines("NSplineFinderResults_20_R.csv");
    ASSERT_EQ(lines.size(), 360u);
    // There is no header, so entry 1 belongs to point 1: its angle of 1 degree, then two radii,
    // with three decimals.
    EXPECT_EQ(lines[1], "1.000,20.000,20.000");

    NShape average("", nullptr);
    finder.FindAverageSplineRA(20, average);
    for (int i = 0; i < 360; ++i)
        EXPECT_NEAR(average[i].R.GetValue(), 20.0, 1e-9);
}

constexpr double WAVE_AMPLITUDE = 1.0;
// Over 360 points, one period spans 360 / 18 = 20 points. A wide window therefore takes in crests
// and troughs together, while a narrow one sees part of a slope.
constexpr double WAVE_COUNT = 18.0;

TEST(NSplineFinder, WindowSearch)
{
    FinderFolder dir;
    // A wave of 12 periods: windows 20 and 10 flatten it, window 5 follows it.
    NShape wave("W", nullptr);
    Wave(wave, 360, WAVE_AMPLITUDE, WAVE_COUNT, 'L');
    NSplineFinder finder(wave);
    // Fitting with one window at a time establishes the premise for the search below: 5 is the one
    // window of the three that stays within 0.1 of the wave.
    for (unsigned w : {20u, 10u, 5u}) {
        NShape c("", nullptr);
        finder.FindSplineRA(w, c);
        if (w == 5)
            ASSERT_LT(c.GetMaxRadiusDiff(wave), 0.1);
        else
            ASSERT_GE(c.GetMaxRadiusDiff(wave), 0.1) << w;
    }
    // The direct fits above have written these files too. Without the removal, the existence
    // checks below would pass even if FindSpline tried a single window.
    std::filesystem::remove(dir / "NSplineFinderResults_10_L.csv");
    std::filesystem::remove(dir / "NSplineFinderResults_20_L.csv");
    std::filesystem::remove(dir / "NSplineFinderResults_5_L.csv");
    const NShape out = finder.FindSpline();
    EXPECT_TRUE(dir.Exists("NSplineFinderResults_20_L.csv"));
    EXPECT_TRUE(dir.Exists("NSplineFinderResults_10_L.csv"));
    EXPECT_TRUE(dir.Exists("NSplineFinderResults_5_L.csv"));
    // The search has to return the fit of the window it settled on, unchanged, so it is compared
    // with a direct fit at window 5.
    NShape five("", nullptr);
    finder.FindSplineRA(5, five);
    EXPECT_TRUE(out.IsIdenticalShape(five));
    EXPECT_FALSE(out.IsIdenticalShape(wave));
    EXPECT_LT(out.GetMaxRadiusDiff(wave), 0.1);

    // Alternating radii: every window moves them, the copy comes back.
    NShape rough("R", nullptr);
    // The radii alternate between 19.5 and 20.5, so a smooth curve near 20 misses the points by
    // about 0.5, well over 0.1.
    for (int i = 0; i < 360; ++i)
        rough.AddPoint(20.0 + (i % 2 ? 0.5 : -0.5), NAngle(i, NAngle::DEGREES), 0.0);
    const NShape same = NSplineFinder(rough).FindSpline();
    EXPECT_TRUE(same.IsIdenticalShape(rough));

    // A range that names all 360 points has to give the same result as the search without a range.
    std::vector<int> all(360);
    for (int i = 0; i < 360; ++i)
        all[static_cast<size_t>(i)] = i;
    EXPECT_TRUE(finder.FindSplineBetweenRange(all).IsIdenticalShape(out));
}

TEST(NSplineFinder, StoredAnglesAndRangeFit)
{
    FinderFolder dir;
    NShape s("S", nullptr);
    // The stored angles run from 0 to 170, then from -180 to -10. Point 35 thus holds -10 rather
    // than 350, and both the fit and its file must keep that form.
    for (int i = 0; i < 36; ++i)
        s.AddPoint(20.0, NAngle(i < 18 ? 10.0 * i : 10.0 * i - 360.0, NAngle::DEGREES), 0.0);
    NSplineFinder finder(s);
    NShape out("", nullptr);
    finder.FindSplineRA(5, out);
    EXPECT_NEAR(out[35].A.GetDegrees(), -10.0, 1e-9);
    EXPECT_NEAR(out[35].R.GetValue(), 20.0, 1e-9);
    EXPECT_EQ(dir.Lines("NSplineFinderResults_5_R.csv")[35], "-10.000,20.000,20.000");

    NShape ring("G", nullptr);
    Wave(ring, 360, 0.0, 0.0);
    // A single bump in an otherwise constant radius shows which points the range fit touches.
    ring[1].R.SetValue(21.0);
    NSplineFinder rf(ring);
    std::vector<int> idx{0, 1, 2, 357, 358, 359};
    NShape fitted("", nullptr);
    rf.FindSplineRA(5, fitted, idx);
    // The index list is changed in place. The indices lie on both sides of the outline's start, so
    // they are put in walking order across it: 357, 358, 359, then 0, 1, 2.
    EXPECT_EQ(idx, (std::vector<int>{357, 358, 359, 0, 1, 2}));
    EXPECT_LT(fitted[1].R.GetValue(), 21.0);
    // Point 100 is not in the list and keeps its radius, while point 1 is in it and is pulled
    // below 21.
    EXPECT_NEAR(fitted[100].R.GetValue(), 20.0, 1e-12);
    std::vector<int> outside{3, 400};
    EXPECT_EQ(KeyOf([&] { rf.FindSplineBetweenRange(outside); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    // An empty range is no error: the outline comes back as it was, bump included.
    std::vector<int> none;
    EXPECT_TRUE(rf.FindSplineBetweenRange(none).IsIdenticalShape(ring));
}

TEST(NSplineFinder, ProfileFitAndItsFile)
{
    FinderFolder dir;
    NShape profile("P", nullptr);
    // X starts again at 0 after every 90 points, while Y climbs by 0.001 per point. Y is therefore
    // a straight line over the point number, not over X.
    for (int i = 0; i < 1300; ++i)
        profile.AddPoint(static_cast<double>(i % 90), 1.0 + 0.001 * i, 0.0);
    NSplineFinder finder(profile);
    const NShape out = finder.FindSplineZ();
    ASSERT_EQ(out.GetNumPoints(), 1300);
    EXPECT_NEAR(out[0].Y.GetValue(), 1.0, 1e-6); // a straight profile stays straight
    EXPECT_NEAR(out[1299].Y.GetValue(), 1.0 + 1.299, 1e-4);
    const auto lines = dir.Lines("NSplineFinderResultsZ_40_R.csv");
    ASSERT_EQ(lines.size(), 1300u);
    // The point number is padded to three digits and grows beyond that when needed, which is why
    // the profile has more than 1000 points.
    EXPECT_EQ(lines[7].substr(0, 4), "007,");
    EXPECT_EQ(lines[1234].substr(0, 5), "1234,");

    // Window 1 at the ends leaves too few samples: the values stay.
    NShape tiny("T", nullptr);
    // The heights are 0, 0.1, 0.4, 0.9 and 1.6, so the profile is curved and its first point must
    // still stay at 0.
    for (int i = 0; i < 5; ++i)
        tiny.AddPoint(static_cast<double>(i), i * i * 0.1, 0.0);
    NShape z("", nullptr);
    NSplineFinder(tiny).FindSplineZ(1, z);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(std::isfinite(z[i].Y.GetValue()));
    EXPECT_NEAR(z[0].Y.GetValue(), 0.0, 1e-12);
}

TEST(NSplineFinder, FilesPerEyeAndMissingFolder)
{
    FinderFolder dir;
    NShape right("R", nullptr), left("L", nullptr);
    Wave(right, 72, 0.0, 0.0, 'R');
    Wave(left, 72, 0.5, 3.0, 'L');
    // The threads have their own finders and outlines but share the static folder. Different sides
    // give different file names, so neither run overwrites the other's file.
    std::thread a([&] { NSplineFinder(right).FindSpline(); });
    std::thread b([&] { NSplineFinder(left).FindSpline(); });
    a.join();
    b.join();
    // With 72 points the step is 5 degrees, so entry 3 lies at 15 degrees.
    EXPECT_EQ(dir.Lines("NSplineFinderResults_20_R.csv")[3], "15.000,20.000,20.000");
    EXPECT_EQ(dir.Lines("NSplineFinderResults_20_L.csv").size(), 72u);

    NSplineFinder::SetDiagnosticFolder(dir / "missing");
    const NShape out = NSplineFinder(right).FindSpline(); // nothing written, smoothing goes on
    EXPECT_EQ(out.GetNumPoints(), 72);
}

TEST(NSplineFinder, CatmullRomReplacesTheHeldOutline)
{
    NShape s("S", nullptr);
    Wave(s, 36, 0.0, 0.0);
    NSplineFinder finder(s);
    // The finder keeps the smoothed outline as its new input, so the order of the calls matters.
    const NShape once = finder.CatMullRomSmooth(4, 0.5);
    // About the count per segment: the last step may fall just short of the next point.
    EXPECT_GE(once.GetNumPoints(), 36 * 4);
    EXPECT_LE(once.GetNumPoints(), 36 * 5);
    const NShape twice = finder.CatMullRomSmooth(2, 0.5); // works on the resampled outline
    // Starting again from the 36 original points would give at most 36 * 3 = 108 points, far below
    // twice the first result, which is at least 288.
    EXPECT_GE(twice.GetNumPoints(), 2 * once.GetNumPoints());
    EXPECT_LE(twice.GetNumPoints(), 3 * once.GetNumPoints());
    EXPECT_EQ(KeyOf([&] { finder.CatMullRomSmooth(-3, 0.5); }), "ERR_SPLINE_COUNT_INVALID");

    NSplineFinder copy(s);
    // The copy was built from the 36 points, so the matching count proves that assignment replaces
    // the held outline.
    copy = finder;
    EXPECT_EQ(copy.GetShape().GetNumPoints(), twice.GetNumPoints());
    NShape one("O", nullptr);
    one.AddPoint(1.0, 1.0, 0.0);
    EXPECT_EQ(KeyOf([&] { NSplineFinder(one).CatMullRomSmooth(3, 0.5); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
}

// ------------------------------------------------------------ NShapeSpline

namespace {
// Builds a closed outline around the origin without repeating the first point. The radius is 24 +
// 4 cos 2a + sin 3a, for example 28 at 0 degrees and 24 - 4 - 1 = 19 at 90 degrees.
NShape LensOutline(int n)
{
    NShape s("EdgeShape", nullptr);
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        const double r = 24.0 + 4.0 * std::cos(2.0 * a) + 1.0 * std::sin(3.0 * a);
        s.AddPoint(r * std::cos(a), r * std::sin(a), 0.0);
    }
    return s;
}
} // namespace

TEST(NShapeSpline, EvenlySpacedResamplingOfALensOutline)
{
    const NShape lens = LensOutline(300);
    NShapeSpline spline(lens);
    const NShape even = spline.GetEquallDistributedNShape(1200);
    ASSERT_LE(even.GetNumPoints(), 1200);
    ASSERT_GE(even.GetNumPoints(), 1190);
    // The closing chord from the last point back to the first is left out, so even spacing is
    // checked between consecutive points only.
    std::vector<double> chords;
    for (int i = 0; i + 1 < even.GetNumPoints(); ++i)
        chords.push_back(std::hypot(even[i + 1].X.GetValue() - even[i].X.GetValue(),
                                    even[i + 1].Y.GetValue() - even[i].Y.GetValue()));
    const auto [lo, hi] = std::minmax_element(chords.begin(), chords.end());
    EXPECT_LT(*hi - *lo, 1e-5);
    // The resampled outline stays on the lens outline.
    for (int i = 0; i < even.GetNumPoints(); i += 7)
        EXPECT_LT(std::fabs(lens.GetMinEdgeDistanceFromPoint({even[i].X.GetValue(), even[i].Y.GetValue()})), 0.05);

    const std::string golden = std::string(ARVEX_TEST_DATA) + "/resampled_lens_1200.csv";
    // With the variable set, the run writes the golden file and skips the rest, since comparing a
    // result with itself would prove nothing.
    if (std::getenv("ARVEX_WRITE_GOLDEN")) {
        even.Export(golden);
        GTEST_SKIP() << "golden file written";
    }
    NShape expect("G", nullptr);
    expect.Import(golden);
    ASSERT_EQ(expect.GetNumPoints(), even.GetNumPoints());
    for (int i = 0; i < even.GetNumPoints(); ++i) {
        EXPECT_NEAR(even[i].X.GetValue(), expect[i].X.GetValue(), 2e-6) << i;
        EXPECT_NEAR(even[i].Y.GetValue(), expect[i].Y.GetValue(), 2e-6) << i;
    }

    // The same points straight from the outline's X, Y pairs, to the bit.
    const NShapeSpline::PointList xy = NShapeSpline::ToXY(lens);
    ASSERT_EQ(xy.size(), 300u);
    EXPECT_EQ(xy[17].first, lens[17].X.GetValue());
    EXPECT_EQ(xy[17].second, lens[17].Y.GetValue());
    // The static route takes plain pairs and builds no NShapeSpline here, yet it must agree
    // exactly with the object route, with no tolerance.
    const NShapeSpline::PointList points = NShapeSpline::EquallyDistributed(xy, 1200);
    ASSERT_EQ(static_cast<int>(points.size()), even.GetNumPoints());
    for (int i = 0; i < even.GetNumPoints(); ++i) {
        ASSERT_EQ(points[static_cast<size_t>(i)].first, even[i].X.GetRawValue()) << i;
        ASSERT_EQ(points[static_cast<size_t>(i)].second, even[i].Y.GetRawValue()) << i;
    }
}

TEST(NShapeSpline, ConversionsAndErrors)
{
    // Construction accepts six points. The error about the degree comes later, when the spline is
    // requested.
    NShapeSpline six(NShapeSpline::PointList{{10, 0}, {5, 8}, {-5, 8}, {-10, 0}, {-5, -8}, {5, -8}});
    EXPECT_EQ(six.GetShape().GetNumPoints(), 6);
    try {
        six.GetSplinedNShape(50);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The degree of the spline must be lower than the number of points and greater than 16");
    }
    NShapeSpline three(LensOutline(40), 3, 1);
    EXPECT_EQ(three.GetSplinedNShape(400).GetNumPoints(), 400);
    // Forty points at 3 per segment give 120, or up to 160 if each segment yields one more.
    const int catmull = three.GetCatmullNShape(3, 0).GetNumPoints();
    EXPECT_GE(catmull, 120);
    EXPECT_LE(catmull, 160);

    NShape circle("C", nullptr);
    jobtest::MakePolygon(circle, 90, 20.0);
    NShapeSpline cs(circle);
    const NShape found = cs.FindSpline();
    EXPECT_LT(found.GetMaxRadiusDiff(circle), 1e-9);
    // FindSpline returns its result and leaves the held 90 points alone, whereas GetSmoothedNShape
    // below makes the outline passed to it the held one.
    EXPECT_EQ(cs.GetShape().GetNumPoints(), 90);
    const NShape smoothed = cs.GetSmoothedNShape(LensOutline(60), 5, 3, true);
    EXPECT_EQ(smoothed.GetNumPoints(), 60);
    EXPECT_EQ(cs.GetShape().GetNumPoints(), 60);
}
