// The angular buckets behind the spirals' look-ups: every segment that holds
// an angle is among the bucket's candidates, during a run each look-up
// (radius, base radius, largest radius, segment, speed ratio) answers
// exactly what the walk over every segment answers, on awkward paths too,
// and whole runs of every spiral kind come out the same either way.

#include "toolpath/tests/PathFixture.h"

#include "nutils/geometry/NInterpolate.h"
#include "tooling/NDrillToolMaterialSettings.h"
#include "toolpath/spiral/NSpiralAngleIndex.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/spiral/NTwoPhaseSegmentedSpiral.h"
#include "toolpath/spiral/NTwoPhaseShelvingSpiral.h"
#include "toolpath/spiral/NTwoPhaseSpiralToolPath.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

using namespace pathfixture;

namespace {

// Holds the bucketed look-ups to the answers of the plain walk over every segment, bit for bit.
// AwkwardPaths and Queries supply the hard inputs, first for the bare index, whose candidates must
// include every segment that InterpolateEx accepts. LookupSpiral then answers the same queries
// outside and inside the window between BeginLookups and EndLookups, where the buckets are in use.
// Finally whole runs of the spiral kinds are planned twice from equal outlines, with buckets off
// and on, and compared field by field.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Paths of point angles (radians) that make the look-ups hard: unwrapped and
// negative angles, repeated points, switch-backs, segments of a third and a
// half turn, clockwise runs, angles that are not numbers, dense jitter.
std::vector<std::pair<std::string, std::vector<double>>> AwkwardPaths()
{
    std::vector<std::pair<std::string, std::vector<double>>> paths;
    // Spreads n points evenly over one turn without repeating the first, since the closing segment
    // runs from the last point back to it. A sign of -1 makes the ring clockwise.
    const auto ring = [](int n, double offset, double sign) {
        std::vector<double> a;
        for (int i = 0; i < n; ++i)
            a.push_back(offset + sign * 2 * kPi * i / n);
        return a;
    };
    paths.emplace_back("ring", ring(36, 0, 1));
    paths.emplace_back("unwrapped", ring(40, 6 * kPi + 0.01, 1));
    paths.emplace_back("negative", ring(40, -2 * kPi - 0.3, 1));
    paths.emplace_back("clockwise", ring(25, 0, -1));
    paths.emplace_back("third turns", ring(3, 0.2, 1));
    paths.emplace_back("half turns", ring(2, 0, 1));
    paths.emplace_back("one point", std::vector<double>{1.0});
    auto repeats = ring(30, 0, 1);
    // Each insert doubles a point and so makes a segment of zero length. The first one also shifts
    // everything behind it by one, which the later indexes already allow for.
    repeats.insert(repeats.begin() + 5, repeats[5]);
    repeats.insert(repeats.begin() + 20, repeats[20]);
    // On this ring of 12 degree steps, points 10 to 13 now lie at 108, 120, about 107.4 and 144
    // degrees. One segment runs backwards and the next covers the same angles again, so some
    // angles have several matching segments.
    repeats[12] = repeats[10] - 0.01; // a switch-back
    paths.emplace_back("repeats and switch-back", repeats);
    auto wide = ring(12, 0, 1);
    // Removes points 3 to 6, so point 2 at 60 degrees is followed by the one at 210 degrees.
    wide.erase(wide.begin() + 3, wide.begin() + 7); // a gap of 5/12 turn
    // The added point lies 0.05 rad, about 2.9 degrees, short of a third of a turn past 330
    // degrees. That puts it beyond a whole turn, at about 447 degrees, and the closing segment
    // leads from there back to 0.
    wide.push_back(wide.back() + 2 * kPi / 3 - 0.05); // just at the wide limit
    paths.emplace_back("gaps", wide);
    auto broken = ring(20, 0, 1);
    // Each bad angle spoils the two segments that touch it, while the rest of the ring must still
    // be found.
    broken[4] = kNaN;
    broken[9] = kInf;
    paths.emplace_back("not numbers", broken);
    std::mt19937 random(45);
    // The ring's step is about 0.052 rad and two neighbours can approach by at most 0.024, so the
    // jitter varies the segment lengths but does not change the order of the points.
    std::uniform_real_distribution<double> jitter(-0.012, 0.012);
    auto dense = ring(120, 0.5, 1);
    for (double& a : dense)
        a += jitter(random);
    paths.emplace_back("dense jitter", dense);
    return paths;
}

// Angles to look up on a path: each point's angle and its neighbours by
// one and a few ulp, points between, a fine sweep, whole turns away, and
// values that are not numbers.
std::vector<double> Queries(const std::vector<double>& angles)
{
    // The neighbours by one ulp test the segment ends, where a bucket border rounded the wrong way
    // would lose a segment. For the closing segment the midpoint falls on the far side: 350 and 0
    // degrees give 175.
    std::vector<double> x;
    for (size_t i = 0; i < angles.size(); ++i) {
        const double a = angles[i];
        const double b = angles[(i + 1) % angles.size()];
        for (double v : {a, std::nextafter(a, -kInf), std::nextafter(a, kInf), a + 1e-12, a - 1e-12,
                         (a + b) / 2, a + 2 * kPi, a - 4 * kPi})
            x.push_back(v);
    }
    // Steps of 2.3 degrees from -1 to 360.1 cross the seam at both ends and do not line up with
    // the even rings.
    for (int k = -10; k <= 3610; k += 23)
        x.push_back(Deg(k * 0.1));
    // Both zeros, large angles many turns away and values that are not numbers have to pass
    // through the bucket calculation without leaving its range.
    for (double v : {0.0, -0.0, 2 * kPi, -2 * kPi, 1e7 + 0.25, -1e9, kNaN, kInf, -kInf})
        x.push_back(v);
    return x;
}

TEST(SpiralAngleIndexTest, EverySegmentHoldingTheAngleIsACandidateInOrder)
{
    for (const auto& [name, angles] : AwkwardPaths()) {
        SCOPED_TRACE(name);
        NSpiralAngleIndex index;
        index.Build(angles);
        // There are as many segments as points because segment s ends at point (s + 1) % m, which
        // closes the path.
        ASSERT_EQ(index.GetNbrOfSegments(), angles.size());
        const size_t m = angles.size();
        for (double x : Queries(angles)) {
            const auto candidates = index.Candidates(x);
            // Ascending order matters because a look-up that takes the first hit must meet the
            // segments in the same order as the walk. The binary search below relies on it as
            // well.
            ASSERT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
            // In a sorted list equal entries stand side by side, so this proves that no segment is
            // offered twice.
            ASSERT_EQ(std::adjacent_find(candidates.begin(), candidates.end()), candidates.end());
            for (size_t s = 0; s < m; ++s) {
                double value = 0.0;
                // InterpolateEx is the reference for whether a segment holds the angle. Extra
                // candidates are allowed; a missing one is a failure.
                if (!NUtils::NInterpolate::InterpolateEx(x, value, angles[s], angles[(s + 1) % m], 0.0, 1.0))
                    continue;
                ASSERT_TRUE(std::binary_search(candidates.begin(), candidates.end(), static_cast<uint32_t>(s)))
                    << "angle " << x << " segment " << s;
            }
        }
        // A realistic path gives few candidates per angle.
        if (name == "dense jitter") {
            // An index that returned every segment would pass the checks above. Fewer than 12
            // candidates out of 120 segments shows that the buckets do narrow the search.
            size_t most = 0;
            for (double x : Queries(angles))
                most = std::max(most, index.Candidates(x).size());
            EXPECT_LT(most, 12u);
        }
    }
    // An index built from no angles must give an empty list, not read a bucket that does not
    // exist.
    NSpiralAngleIndex empty;
    empty.Build({});
    EXPECT_TRUE(empty.Candidates(1.0).empty());
}

// Opens the run's look-up window for the tests.
class LookupSpiral : public NSpiralToolPath {
public:
    using NSpiralToolPath::NSpiralToolPath;
    using NSpiralToolPath::AngleIndexFor;
    using NSpiralToolPath::BeginLookups;
    using NSpiralToolPath::EndLookups;
    using NSpiralToolPath::FinalPath;
    using NSpiralToolPath::StartShape;
    // Sets the ratios directly, without any material settings behind them. The tests call it only
    // while no look-up window is open, so each window begins with the list it will answer from.
    void SetSpeedRatios(std::vector<std::pair<NAngle, double>> ratios) { mSpeedRatios = std::move(ratios); }
};

// A path whose points carry the given angles; radius and base angle vary
// along it so every look-up's value tells the segments apart.
std::vector<NPoint5D> PathOf(const std::vector<double>& angles, double radius)
{
    std::vector<NPoint5D> points;
    for (size_t i = 0; i < angles.size(); ++i) {
        NPoint5D p;
        // The wave in the radius gives neighbouring points different values, so an answer taken
        // from the wrong segment shows up as a different number. The base angle is shifted
        // slightly, so tool and base look-ups can land in different segments.
        p.SetRA(radius + 0.37 * std::sin(3.0 * static_cast<double>(i)), NAngle(angles[i], NAngle::RADIANS));
        p.SetBaseRA(radius - 5 + 0.1 * static_cast<double>(i % 7),
                    NAngle(angles[i] + 0.02 * std::cos(static_cast<double>(i)), NAngle::RADIANS));
        points.push_back(p);
    }
    return points;
}

// Compares the bits, which is stricter than == because 0.0 and -0.0 differ, and which lets two
// NaNs with the same bits count as equal. Both matter here, as some paths and queries are not
// numbers.
bool Same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every look-up of the spiral on list, once walking and once with buckets.
struct Answers {
    // Each query adds 13 values and 9 indexes, in a fixed order. A failing value k therefore
    // belongs to query k / 13: value 27 is the second entry of query 2.
    std::vector<double> values;
    std::vector<unsigned> indexes;
};

Answers LookUp(const LookupSpiral& spiral, const std::vector<NPoint5D>& list, const std::vector<double>& queries)
{
    Answers out;
    const unsigned m = static_cast<unsigned>(list.size());
    for (double x : queries) {
        const NAngle angle(x, NAngle::RADIANS);
        out.values.push_back(spiral.Interpolate(list, angle, nullptr));
        out.values.push_back(spiral.InterpolateBase(list, angle, nullptr));
        // The start index is tried as unset, in the middle, on the last point and one past the
        // end, so that wrapping round and an index outside the list are covered. With one point
        // these are unset, 0, 0 and 1.
        for (unsigned start : {NSpiralToolPath::NO_START_INDEX, m / 2, m - 1, m}) {
            unsigned at = start;
            out.values.push_back(spiral.Interpolate(list, angle, &at));
            out.indexes.push_back(at);
            // The look-up may write the index back through the pointer, so it is set again;
            // otherwise the base look-up would start where the previous one ended.
            at = start;
            out.values.push_back(spiral.InterpolateBase(list, angle, &at));
            out.indexes.push_back(at);
        }
        // These odd starting values show whether a look-up that finds nothing leaves its outputs
        // alone. Both ways must then return the same untouched numbers.
        double baseRadius = -1.5;
        double baseAngle = -2.5;
        out.values.push_back(spiral.InterpolateMaxR(list, x, baseRadius, baseAngle));
        out.values.push_back(baseRadius);
        out.values.push_back(baseAngle);
        out.indexes.push_back(spiral.GetPointIndex(list, x));
    }
    return out;
}

class SpiralLookupTest : public testing::Test {
protected:
    Job job;
};

TEST_F(SpiralLookupTest, RunLookUpsAnswerWhatTheWalkOverEverySegmentAnswers)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    for (const auto& [name, angles] : AwkwardPaths()) {
        SCOPED_TRACE(name);
        Given start(PathOf(angles, 40));
        std::vector<double> shifted = angles;
        // Turning the list by a third gives the final path another first point, so the two
        // outlines do not share segment numbers and an index used for the wrong list would be
        // noticed.
        std::rotate(shifted.begin(), shifted.begin() + static_cast<std::ptrdiff_t>(shifted.size() / 3),
                    shifted.end());
        Given final(PathOf(shifted, 30));
        LookupSpiral spiral(&start, &final, params.get());
        // The final path holds the same angles from another first point.
        const std::vector<double> queries = Queries(angles);

        // The reference answers must be taken before BeginLookups, while AngleIndexFor still
        // returns null and each look-up walks.
        const Answers walkStart = LookUp(spiral, spiral.StartShape(), queries);
        const Answers walkFinal = LookUp(spiral, spiral.FinalPath(), queries);
        EXPECT_EQ(spiral.AngleIndexFor(spiral.FinalPath(), false), nullptr);
        spiral.BeginLookups();
        ASSERT_NE(spiral.AngleIndexFor(spiral.FinalPath(), false), nullptr);
        ASSERT_NE(spiral.AngleIndexFor(spiral.StartShape(), true), nullptr);
        const Answers runStart = LookUp(spiral, spiral.StartShape(), queries);
        const Answers runFinal = LookUp(spiral, spiral.FinalPath(), queries);
        ASSERT_EQ(runStart.values.size(), walkStart.values.size());
        // One loop serves both lists because the number of answers depends on the queries alone,
        // not on the path.
        for (size_t k = 0; k < walkStart.values.size(); ++k) {
            ASSERT_TRUE(Same(runStart.values[k], walkStart.values[k])) << "start value " << k;
            ASSERT_TRUE(Same(runFinal.values[k], walkFinal.values[k])) << "final value " << k;
        }
        EXPECT_EQ(runStart.indexes, walkStart.indexes);
        EXPECT_EQ(runFinal.indexes, walkFinal.indexes);
        // Any other list, even a copy of the final path, is walked.
        const std::vector<NPoint5D> copy = spiral.FinalPath();
        // The index belongs to the spiral's own list, not to equal contents, so a copy with the
        // same points gets none.
        EXPECT_EQ(spiral.AngleIndexFor(copy, false), nullptr);
        spiral.EndLookups();
        // Closing the window must drop the index at once, since the caller may change the paths
        // afterwards.
        EXPECT_EQ(spiral.AngleIndexFor(spiral.FinalPath(), false), nullptr);
    }
}

// The window opens on 6 points and is used once before the path is replaced by 50 points running
// clockwise. Buckets kept from the old path would name the wrong segments, so the answers given
// inside the window must match a walk made after it closes.
TEST_F(SpiralLookupTest, ARunNoticesAPathReplacedByOneOfAnotherSize)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    Given start(PathOf({0, 1, 2, 3, 4, 5}, 40));
    Given final(PathOf({0, 1, 2, 3, 4, 5}, 30));
    LookupSpiral spiral(&start, &final, params.get());
    spiral.BeginLookups();
    const std::vector<double> queries = Queries({0, 1, 2, 3, 4, 5});
    (void)LookUp(spiral, spiral.FinalPath(), queries);
    std::vector<double> other;
    for (int i = 0; i < 50; ++i)
        other.push_back(-2 * kPi * i / 50); // clockwise, more points
    final.Set(PathOf(other, 25));
    const Answers run = LookUp(spiral, spiral.FinalPath(), queries);
    spiral.EndLookups();
    const Answers walk = LookUp(spiral, spiral.FinalPath(), queries);
    for (size_t k = 0; k < walk.values.size(); ++k)
        ASSERT_TRUE(Same(run.values[k], walk.values[k])) << k;
    EXPECT_EQ(run.indexes, walk.indexes);
}

// Nearness is measured round the circle, so 359.9 degrees is as close to 0 as 0.1 is. Where two
// entries are equally near, the earlier one in the list counts, and the buckets must keep that
// rule although they do not visit the entries in list order.
TEST_F(SpiralLookupTest, SpeedRatioOfARunIsTheFirstNearestEntry)
{
    const auto params = job.Params(NSpiralParameters::FINISHING);
    Given start(PathOf({0, 1, 2, 3, 4, 5}, 40));
    Given final(PathOf({0, 1, 2, 3, 4, 5}, 30));
    LookupSpiral spiral(&start, &final, params.get());
    // Repeated angles with other ratios, entries the same distance either
    // side of an angle (ties go to the first), entries about the seam, whole
    // turns apart, and a dense outline.
    std::vector<std::pair<NAngle, double>> ratios = {
        {NAngle(10, NAngle::DEGREES), 0.5},    {NAngle(30, NAngle::DEGREES), -0.4},
        {NAngle(10, NAngle::DEGREES), -0.9},   {NAngle(359.9, NAngle::DEGREES), 0.2},
        {NAngle(0.1, NAngle::DEGREES), -0.2},  {NAngle(90, NAngle::DEGREES), 0.7},
        {NAngle(450, NAngle::DEGREES), -0.7},  {NAngle(-90, NAngle::DEGREES), 0.3},
        {NAngle(270, NAngle::DEGREES), 0.9},   {NAngle(180, NAngle::DEGREES), 0.05}};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spread(0.0, 360.0);
    // Angles rounded to a tenth of a degree make repeats and exact ties likely among the 400
    // entries. The ratios run from -0.9 to 0.9 in steps of 0.1, so a wrong choice usually changes
    // the answer.
    for (int i = 0; i < 400; ++i)
        ratios.emplace_back(NAngle(std::floor(spread(random) * 10) / 10, NAngle::DEGREES), (i % 19) / 10.0 - 0.9);
    std::vector<double> queries;
    // Covers -2 to 362 degrees in the same tenths as the entries, so that many queries fall on an
    // entry or midway between two.
    for (int k = -20; k <= 3620; ++k)
        queries.push_back(Deg(k * 0.1));
    for (const auto& entry : ratios)
        queries.push_back(entry.first.GetRadians());
    // 20 degrees lies midway between the entries at 10 and 30, 0 midway between 359.9 and 0.1, and
    // 540 is one turn past the entry at 180.
    for (double v : {Deg(20), Deg(0), Deg(180), Deg(540), kNaN, kInf})
        queries.push_back(v);

    // The prefixes are a single entry, the ten chosen by hand and the full list of 410.
    for (size_t size : {size_t{1}, size_t{10}, ratios.size()}) {
        SCOPED_TRACE(size);
        spiral.SetSpeedRatios({ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(size)});
        std::vector<double> walk;
        for (double x : queries)
            walk.push_back(spiral.GetSpeedRatioForCurrentPoint(NAngle(x, NAngle::RADIANS)));
        spiral.BeginLookups();
        for (size_t k = 0; k < queries.size(); ++k)
            ASSERT_TRUE(Same(spiral.GetSpeedRatioForCurrentPoint(NAngle(queries[k], NAngle::RADIANS)), walk[k]))
                << "angle " << queries[k];
        spiral.EndLookups();
    }
    // The first of two entries 10 degrees either side.
    spiral.SetSpeedRatios({ratios.begin(), ratios.begin() + 2});
    spiral.BeginLookups();
    // The entry at 10 degrees with ratio 0.5 comes before the one at 30 degrees with -0.4, so it
    // wins the tie and gives 1 - 0.5 / 1.5, about 0.667.
    EXPECT_DOUBLE_EQ(spiral.GetSpeedRatioForCurrentPoint(NAngle(20, NAngle::DEGREES)), 1.0 - 0.5 / 1.5);
    spiral.EndLookups();
    // An entry that is not a number: the walk decides, as outside a run.
    spiral.SetSpeedRatios({{NAngle(kNaN, NAngle::RADIANS), 0.3}, {NAngle(1, NAngle::RADIANS), 0.6}});
    // The walk's own answer is the expected value, because what matters is that opening a window
    // does not change it.
    const double walked = spiral.GetSpeedRatioForCurrentPoint(NAngle(1, NAngle::RADIANS));
    spiral.BeginLookups();
    EXPECT_TRUE(Same(spiral.GetSpeedRatioForCurrentPoint(NAngle(1, NAngle::RADIANS)), walked));
    spiral.EndLookups();
}

// A spiral whose look-ups can be told to walk every segment.
template <class Kind>
class Switchable : public Kind {
public:
    using Kind::Kind;
    using Kind::UseBuckets;
};

// A lens-like closed path: a rounded rectangle with a dent that makes the
// path switch back, sampled counter-clockwise with jitter.
std::vector<NPoint5D> LensLikeOutline(double grow, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.002, 0.002);
    std::vector<NPoint5D> points;
    for (int i = 0; i < count; ++i) {
        // The jitter of at most 0.002 rad is far below the step of about 0.021 rad at 300 points,
        // so t still rises from point to point. The seed makes two calls with the same arguments
        // return equal outlines.
        const double t = 2 * kPi * i / count + jitter(random);
        const double c = std::cos(t);
        const double s = std::sin(t);
        // The power is taken of the absolute value and the sign put back afterwards, since a
        // negative number raised to 0.6 would give NaN.
        double x = (26.0 + grow) * std::copysign(std::pow(std::fabs(c), 0.6), c);
        double y = (18.0 + grow) * std::copysign(std::pow(std::fabs(s), 0.6), s);
        // The dent is deepest at t = 1.1, where it takes 3 off x, and fades to nothing at both
        // ends.
        if (t > 1.0 && t < 1.2)
            x -= 3.0 * std::sin((t - 1.0) / 0.2 * kPi);
        NPoint5D p(x, y, 0.1 * std::sin(3 * t));
        const double r = p.GetRadius() - 5.0;
        // The lens point lies a little off the tool centre's ray.
        p.SetBaseRA(r, NAngle(p.GetAngle().GetRadians() + 0.02 * std::sin(2 * t), NAngle::RADIANS));
        p.SetShapeIndex(i);
        points.push_back(p);
    }
    return points;
}

// Lays ten numbers per point end to end, so a failing field k belongs to point k / 10 and is entry
// k % 10 of the list below.
std::vector<double> Fields(const std::vector<NPoint5D>& points)
{
    std::vector<double> out;
    for (const NPoint5D& p : points)
        for (double v : {p.GetX(), p.GetY(), p.GetZ(), p.GetBaseX(), p.GetBaseY(), p.GetFinalX(), p.GetFinalY(),
                         p.GetFeedRate(), p.GetShapeIndex(), p.GetTilt().GetRadians()})
            out.push_back(v);
    return out;
}

template <class Kind>
void ExpectSameRuns(Job& job, int type)
{
    const auto params = job.Params(type);
    // Indexed by the bool of the loop: 0 holds the run that walks, 1 the run with buckets.
    std::vector<double> runs[2];
    std::vector<double> shapes[2];
    for (bool buckets : {false, true}) {
        // Outlines and spiral are new in each pass, so nothing the first run writes into its paths
        // can reach the second.
        Given start(LensLikeOutline(3.0, 300, 1));
        Given final(LensLikeOutline(0.0, 240, 2));
        Switchable<Kind> spiral(&start, &final, params.get());
        // Has to be set before PreExecute, so that look-ups made while preparing the run follow
        // the same choice as those of the tasks.
        spiral.UseBuckets(buckets);
        // The tasks' points, before the spacing by time re-spaces them.
        spiral.PreExecute();
        for (unsigned long i = 0; i < spiral.GetNumberOfTask(); ++i)
            spiral.ExecuteTask(i);
        runs[buckets] = Fields(spiral.GetListOfPoints()->GetPoints());
        shapes[buckets] = Fields(spiral.GetFinalCutShape());
    }
    // More than 3000 fields means more than 300 points. Without this, two empty runs would compare
    // as equal.
    ASSERT_GT(runs[0].size(), 3000u);
    ASSERT_EQ(runs[1].size(), runs[0].size());
    for (size_t k = 0; k < runs[0].size(); ++k)
        ASSERT_TRUE(Same(runs[1][k], runs[0][k])) << "field " << k;
    // The size of the final cut shape is fixed only for kinds other than roughing: ten fields for
    // each of FINAL_CUT_SAMPLES points. The two shapes are compared for roughing as well.
    if (type != NSpiralParameters::ROUGHING) {
        ASSERT_EQ(shapes[0].size(), 10u * NSpiralToolPath::FINAL_CUT_SAMPLES);
    }
    ASSERT_EQ(shapes[1].size(), shapes[0].size());
    for (size_t k = 0; k < shapes[0].size(); ++k)
        ASSERT_TRUE(Same(shapes[1][k], shapes[0][k])) << "final cut field " << k;
}

// The shelving spirals plan all their points in one task.
template <class Kind>
void ExpectSameShelvingRuns(Job& job)
{
    const auto params = job.Params(NSpiralParameters::SHELVING);
    std::vector<double> runs[2];
    for (bool buckets : {false, true}) {
        Given start(LensLikeOutline(3.0, 300, 1));
        Given final(LensLikeOutline(0.0, 240, 2));
        Switchable<Kind> spiral(&start, &final, params.get());
        spiral.UseBuckets(buckets);
        spiral.PreExecute();
        spiral.ExecuteTask(0);
        runs[buckets] = Fields(spiral.GetListOfPoints()->GetPoints());
    }
    ASSERT_GT(runs[0].size(), 3000u);
    ASSERT_EQ(runs[1].size(), runs[0].size());
    for (size_t k = 0; k < runs[0].size(); ++k)
        ASSERT_TRUE(Same(runs[1][k], runs[0][k])) << "field " << k;
}

// The segmented spirals on a shelf (part of the outline) or, in advanced
// roughing, on the regions where the start shape stands proud.
template <class Kind>
void ExpectSameSegmentedRuns(Job& job, int type)
{
    const auto params = job.Params(type);
    // Both settings blocks are passed to params by address and stand outside the loop, so they
    // outlive both runs. Both are set whatever the type.
    NMaterialAdvancedRoughSettings rough;
    rough.cwFeed.SetValue(1);
    rough.ccwFeed.SetValue(1);
    rough.cwSpeed.SetValue(5);
    rough.ccwSpeed.SetValue(4);
    NMaterialSegmentedShelfSettings shelf;
    shelf.cwFeed.SetValue(0.6);
    shelf.ccwFeed.SetValue(0.4);
    shelf.cwSpeed.SetValue(5);
    shelf.ccwSpeed.SetValue(4);
    shelf.feedZOffset.SetValue(0.1);
    params->SetAdvancedRoughSettings(&rough);
    params->SetSegmentedShelvingSettings(&shelf);
    std::vector<double> runs[2];
    for (bool buckets : {false, true}) {
        // For advanced roughing the start outline has the same size as the final one, so the bump
        // added below is the only region that stands clearly proud. For a shelf it is 3 larger all
        // round.
        std::vector<NPoint5D> startPoints =
            LensLikeOutline(type == NSpiralParameters::ADVANCED_ROUGHING ? 0.0 : 3.0, 300, 1);
        std::vector<NPoint5D> finalPoints = LensLikeOutline(0.0, 240, 2);
        if (type == NSpiralParameters::ADVANCED_ROUGHING) {
            for (NPoint5D& p : startPoints) {
                const double a = p.GetAngle().GetRadians();
                if (a > 0.5 && a < 1.5) {
                    // Tool and base radius are both raised by 1.5, so the bump shifts the whole
                    // point outwards instead of stretching the distance between them.
                    p.SetRadius(p.GetRadius() + 1.5);
                    p.SetBaseRA(p.GetBaseRadius() + 1.5, p.GetBaseAngle());
                }
            }
        } else {
            // Keeps the points from 0.2 to 2.2 rad, about 115 degrees of the outline, which makes
            // the final path an open shelf.
            std::erase_if(finalPoints, [](const NPoint5D& p) {
                const double a = p.GetAngle().GetRadians();
                return a < 0.2 || a > 2.2;
            });
        }
        Given start(startPoints);
        Given final(finalPoints);
        Switchable<Kind> spiral(&start, &final, params.get());
        spiral.UseBuckets(buckets);
        // KeyOf returns an empty key when nothing is thrown. An error in either pass is thus
        // reported by its key and ends this helper before any points are compared.
        ASSERT_EQ(KeyOf([&] {
                      spiral.PreExecute();
                      for (unsigned long i = 0; i < spiral.GetNumberOfTask(); ++i)
                          spiral.ExecuteTask(i);
                  }),
                  "");
        runs[buckets] = Fields(spiral.GetListOfPoints()->GetPoints());
    }
    ASSERT_GT(runs[0].size(), 3000u);
    ASSERT_EQ(runs[1].size(), runs[0].size());
    for (size_t k = 0; k < runs[0].size(); ++k)
        ASSERT_TRUE(Same(runs[1][k], runs[0][k])) << "field " << k;
}

// The blocks share one job and depend on their order: the single-phase kinds come first, and the
// settings changed further down stay for the kinds after them. A failed ASSERT leaves only the
// helper it stands in, so the later kinds still run and the trace names the one that failed.
TEST_F(SpiralLookupTest, WholeRunsAnswerTheSameWithAndWithoutBuckets)
{
    job.settings.mSpiral.feed.SetValue(0.8);
    job.settings.mSpiralIn.distance.SetValue(1.0);
    job.settings.mSpiralIn.angle.SetAngle(NAngle(Deg(20), NAngle::RADIANS));
    job.settings.mSpiralOut.distance.SetValue(1.0);
    job.settings.mSpiralOut.angle.SetAngle(NAngle(Deg(15), NAngle::RADIANS));
    {
        SCOPED_TRACE("shelving");
        ExpectSameShelvingRuns<NShelvingSpiral>(job);
    }
    {
        SCOPED_TRACE("segmented shelving");
        ExpectSameSegmentedRuns<NSegmentedSpiral>(job, NSpiralParameters::SEGMENTED_SHELVING);
    }
    {
        SCOPED_TRACE("advanced roughing");
        ExpectSameSegmentedRuns<NSegmentedSpiral>(job, NSpiralParameters::ADVANCED_ROUGHING);
    }
    {
        SCOPED_TRACE("roughing");
        ExpectSameRuns<NSpiralToolPath>(job, NSpiralParameters::ROUGHING);
    }
    {
        SCOPED_TRACE("dry polishing");
        ExpectSameRuns<NSpiralToolPath>(job, NSpiralParameters::DRY_POLISHING);
    }
    // From here on the method is two-phase. A buffer of 0.3 at a skim feed of 0.15 asks for two
    // skim turns on the shelving spiral.
    job.settings.mSpiral.method.GoToID(NSpiralParameters::SPIRAL_TWO_PHASE);
    job.settings.mTwoPhase.skimCutTakeOffX.SetValue(0.3);
    job.settings.mTwoPhase.firstCutFeed.SetValue(0.6);
    job.settings.mTwoPhase.skimCutFeed.SetValue(0.15);
    {
        SCOPED_TRACE("two-phase roughing");
        ExpectSameRuns<NTwoPhaseSpiralToolPath>(job, NSpiralParameters::ROUGHING);
    }
    // The cut speeds are set only now, so the two-phase roughing above runs without them, while
    // the shelving and segmented kinds below have 4 and 2.
    job.settings.mTwoPhase.firstCutSpeed.SetValue(4);
    job.settings.mTwoPhase.skimCutSpeed.SetValue(2);
    {
        SCOPED_TRACE("two-phase shelving");
        ExpectSameShelvingRuns<NTwoPhaseShelvingSpiral>(job);
    }
    {
        SCOPED_TRACE("two-phase segmented shelving");
        ExpectSameSegmentedRuns<NTwoPhaseSegmentedSpiral>(job, NSpiralParameters::SEGMENTED_SHELVING);
    }
    {
        SCOPED_TRACE("two-phase advanced roughing");
        ExpectSameSegmentedRuns<NTwoPhaseSegmentedSpiral>(job, NSpiralParameters::ADVANCED_ROUGHING);
    }
}

} // namespace
