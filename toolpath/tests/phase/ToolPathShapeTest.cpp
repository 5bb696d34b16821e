// The lens's final outline smoothing: corners and arcs found and kept, the
// ripple of a traced outline taken out with the circumference kept, rough
// sections, duplicate points, re-seeding, and outlines it must refuse.

#include "toolpath/tests/PathFixture.h"

#include "toolpath/phase/cutting/NToolPathShape.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

using namespace pathfixture;
using NJob::NToolPathShape;

namespace {

NToolPathShape::Points Values(std::initializer_list<double> xs)
{
    NToolPathShape::Points points;
    for (double x : xs) {
        NToolPathShape::Point p;
        p.x = x;
        points.push_back(p);
    }
    return points;
}

void FillShape(NToolPathShape& shape, const NJob::NShape& from)
{
    for (int i = 0; i < from.GetNumPoints(); ++i)
        shape.AddPoint(from[i].X.GetValue(), from[i].Y.GetValue(), 0.0);
}

double Circumference(const NJob::NShape& shape)
{
    double c = 0;
    NToolPathShape::CalcABC(shape, nullptr, nullptr, &c);
    return c;
}

// An oval (30 by 22 mm) with a fine ripple of the given amplitude.
NJob::NShape RippledOval(int count, double ripple)
{
    NJob::NShape shape("", nullptr);
    for (int i = 0; i < count; ++i) {
        const double t = 2 * kPi * i / count;
        const double bump = ripple * ((i % 2) ? 1.0 : -1.0);
        const double x = 30 * std::cos(t), y = 22 * std::sin(t);
        const double r = std::hypot(x, y);
        shape.AddPoint(x * (r + bump) / r, y * (r + bump) / r, 0.0);
    }
    return shape;
}

// Sum of squared second differences of the radii: how rough an outline is.
double Roughness(const NJob::NShape& shape)
{
    const int n = shape.GetNumPoints();
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double d = shape[(i + n - 1) % n].R.GetValue() - 2 * shape[i].R.GetValue() +
                         shape[(i + 1) % n].R.GetValue();
        sum += d * d;
    }
    return sum;
}

TEST(ToolPathShapeTest, SmoothingCasesOfPlainValues)
{
    // One pass of the three-point rule, closed list; a corner value stays but
    // its neighbours still read it.
    std::vector<double> values{0, 0, 4, 0, 0};
    NToolPathShape::StandardSmooth(1, values, Values({0, 0, 0, 0, 0}));
    EXPECT_EQ(values, (std::vector<double>{0, 1, 2, 1, 0}));
    auto corners = Values({0, 0, 0, 0, 0});
    corners[2].corner = true;
    values = {0, 0, 4, 0, 0};
    NToolPathShape::StandardSmooth(1, values, corners);
    EXPECT_EQ(values, (std::vector<double>{0, 1, 4, 1, 0}));
    values = {0, 0, 4, 0, 0};
    NToolPathShape::StandardSmooth(0, values, Values({0, 0, 0, 0, 0}));
    EXPECT_EQ(values, (std::vector<double>{0, 0, 4, 0, 0}));
    // A section changes only its own indices; it wraps to read neighbours.
    values = {4, 0, 0, 0, 4};
    NToolPathShape::SmoothSection(1, 0, 0, values, Values({0, 0, 0, 0, 0}));
    EXPECT_EQ(values, (std::vector<double>{3, 0, 0, 0, 4}));
}

TEST(ToolPathShapeTest, RoughIndicesGroupIntoSections)
{
    using Sections = std::vector<std::pair<int, int>>;
    EXPECT_EQ(NToolPathShape::RoughSections({3, 5, 20, 22, 40}), (Sections{{3, 5}, {20, 22}, {40, 40}}));
    EXPECT_EQ(NToolPathShape::RoughSections({1, 11, 22}), (Sections{{1, 11}, {22, 22}}));
    EXPECT_EQ(NToolPathShape::RoughSections({40}), Sections{});
    EXPECT_EQ(NToolPathShape::RoughSections({}), Sections{});
}

TEST(ToolPathShapeTest, BoxValuesHoldTheOriginAndAngles)
{
    NJob::NShape shape("", nullptr);
    for (auto [x, y] : {std::pair{5.0, 1.0}, {15.0, 1.0}, {15.0, 4.0}, {5.0, 4.0}})
        shape.AddPoint(x, y, 0.0);
    double a = 0, b = 0, c = 0;
    NToolPathShape::CalcABC(shape, &a, &b, &c);
    EXPECT_DOUBLE_EQ(a, 15);
    EXPECT_DOUBLE_EQ(b, 4);
    EXPECT_DOUBLE_EQ(c, 26);
    EXPECT_DOUBLE_EQ(NToolPathShape::ComputeAngle(0, -1), 1.5 * kPi);
    EXPECT_DOUBLE_EQ(NToolPathShape::ComputeAngle(0, 0), 0);
}

TEST(ToolPathShapeTest, CornersOfASquareAreMarkedWithTheirNeighbours)
{
    const NJob::NShape square = Square(10, 20);
    NToolPathShape::Points points;
    for (int i = 0; i < square.GetNumPoints(); ++i) {
        NToolPathShape::Point p;
        p.x = square[i].X.GetValue();
        p.y = square[i].Y.GetValue();
        points.push_back(p);
    }
    NToolPathShape::FindCorners(points);
    for (int i = 0; i < 80; ++i) {
        const bool central = i == 10 || i == 30 || i == 50 || i == 70;
        bool near = false;
        for (int c : {10, 30, 50, 70})
            near = near || std::abs(i - c) <= 5;
        EXPECT_EQ(points[static_cast<size_t>(i)].central, central) << i;
        EXPECT_EQ(points[static_cast<size_t>(i)].corner, near) << i;
    }
}

TEST(ToolPathShapeTest, ACircleIsOneArcAndStaysAsItIs)
{
    NToolPathShape shape("", nullptr);
    FillShape(shape, Circle(25, 100));
    shape.SetSmoothingPasses(50);
    shape.SmoothAndResize();
    ASSERT_EQ(shape.GetNumPoints(), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_NEAR(shape[i].R.GetValue(), 25, 1e-9) << i;
        EXPECT_TRUE(shape[i].IsACorner()) << i;
    }
}

TEST(ToolPathShapeTest, RippleIsSmoothedAndTheCircumferenceKept)
{
    for (int passes : {0, 5}) {
        SCOPED_TRACE(passes);
        const NJob::NShape traced = RippledOval(240, 0.004);
        NToolPathShape shape("", nullptr);
        FillShape(shape, traced);
        shape.SetSmoothingPasses(passes);
        shape.SmoothAndResize();
        ASSERT_EQ(shape.GetNumPoints(), 240);
        EXPECT_NEAR(Circumference(shape), Circumference(traced), NToolPathShape::SIZE_TOLERANCE);
        EXPECT_LT(Roughness(shape), 0.25 * Roughness(traced));
        for (int i = 0; i < 240; ++i) {
            EXPECT_NEAR(shape[i].R.GetValue(), traced[i].R.GetValue(), 0.02) << i;
            EXPECT_NEAR(shape[i].A.GetRadians(), traced[i].A.GetRadians(), 1e-3) << i;
        }
        // The working copies are kept; the original one is the traced outline.
        ASSERT_NE(shape.GetOriginalShape(), nullptr);
        EXPECT_NEAR(Circumference(*shape.GetOriginalShape()), Circumference(traced), 1e-12);
    }
}

TEST(ToolPathShapeTest, RoughSectionsAreSmoothedWithoutPlainPasses)
{
    const NJob::NShape traced = RippledOval(240, 0.004);
    NToolPathShape plain("", nullptr), rough("", nullptr);
    FillShape(plain, traced);
    FillShape(rough, traced);
    rough.SetRoughPoints({100, 110});
    plain.SmoothAndResize();
    rough.SmoothAndResize();
    // Outside the section and its neighbours' reach the two agree closely;
    // inside it the extra 100 passes flatten the ripple.
    double inside = 0;
    for (int i = 101; i < 110; ++i)
        inside += std::fabs(rough[i].R.GetValue() - plain[i].R.GetValue());
    EXPECT_GT(inside, 1e-4);
}

TEST(ToolPathShapeTest, ADuplicateClosingPointIsRemoved)
{
    NToolPathShape shape("", nullptr);
    FillShape(shape, Circle(25, 60));
    shape.AddPoint(25.00005, 0.00005, 0.0);
    shape.SmoothAndResize();
    EXPECT_EQ(shape.GetNumPoints(), 60);
}

TEST(ToolPathShapeTest, OutlinesThatCannotBeSmoothedAreRefused)
{
    NToolPathShape shape("", nullptr);
    for (int i = 0; i < 4; ++i)
        shape.AddPoint(10 * std::cos(i * kPi / 2), 10 * std::sin(i * kPi / 2), 0.0);
    EXPECT_EQ(KeyOf([&] { shape.SmoothAndResize(); }), "ERR_TOOLPATH_SHAPE_TOO_SHORT");
    EXPECT_EQ(shape.GetNumPoints(), 4);
    shape.AddPoint(std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0);
    EXPECT_EQ(KeyOf([&] { shape.SmoothAndResize(); }), "ERR_TOOLPATH_SHAPE_NOT_FINITE");
}

TEST(ToolPathShapeTest, TheSizeIsCorrectedOrTheOutlineRefused)
{
    auto circle = [](double r, int n) {
        NToolPathShape::Points points(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            points[static_cast<size_t>(i)].x = r * std::cos(2 * kPi * i / n);
            points[static_cast<size_t>(i)].y = r * std::sin(2 * kPi * i / n);
        }
        return points;
    };
    // A circle 0.3 mm short of its circumference is scaled back onto it.
    auto points = circle(25, 200);
    const double target = 2 * 200 * 25.3 * std::sin(kPi / 200);
    ASSERT_TRUE(NToolPathShape::CorrectSize(points, target));
    EXPECT_NEAR(std::hypot(points[17].x, points[17].y), 25.3, 1e-4);
    // A star whose circumference is many times its width cannot be brought
    // to size by scaling its width: refused, never returned at a wrong size.
    NToolPathShape::Points star = circle(30, 100);
    for (size_t i = 1; i < star.size(); i += 2) {
        star[i].x /= 3;
        star[i].y /= 3;
    }
    double c = 0;
    for (size_t i = 0; i < star.size(); ++i)
        c += std::hypot(star[(i + 1) % star.size()].x - star[i].x, star[(i + 1) % star.size()].y - star[i].y);
    EXPECT_FALSE(NToolPathShape::CorrectSize(star, c + 1.0));
    auto flat = circle(25, 20);
    for (auto& p : flat)
        p.x = 0;
    EXPECT_FALSE(NToolPathShape::CorrectSize(flat, 150));
}

TEST(ToolPathShapeTest, ResetReseedsFromAnotherOutline)
{
    NToolPathShape shape("", nullptr);
    FillShape(shape, Circle(25, 100));
    shape.SetRoughPoints({1, 2, 3});
    shape.SmoothAndResize();
    const NJob::NShape other = Square(12, 8);
    NJob::NShape marked(other);
    marked[3].SetCorner(true);
    shape.Reset(marked);
    ASSERT_EQ(shape.GetNumPoints(), other.GetNumPoints());
    EXPECT_TRUE(shape.GetRoughPoints().empty());
    for (int i = 0; i < other.GetNumPoints(); ++i) {
        EXPECT_DOUBLE_EQ(shape[i].X.GetValue(), other[i].X.GetValue());
        EXPECT_FALSE(shape[i].IsACorner());
    }
    ASSERT_NE(shape.GetWorkShape(), nullptr);
    EXPECT_EQ(shape.GetWorkShape()->GetNumPoints(), other.GetNumPoints());
    // A copy carries the outline only.
    const NToolPathShape copy(shape);
    EXPECT_EQ(copy.GetNumPoints(), other.GetNumPoints());
    EXPECT_EQ(copy.GetWorkShape(), nullptr);

    // Seeding from X, Y pairs gives the same outline as from an outline of them.
    std::vector<std::pair<double, double>> pairs;
    for (int i = 0; i < other.GetNumPoints(); ++i)
        pairs.emplace_back(other[i].X.GetValue() + 0.5, other[i].Y.GetValue());
    NToolPathShape fromPairs("", nullptr);
    fromPairs.SetRoughPoints({4});
    fromPairs.Reset(pairs);
    NJob::NShape outline("", nullptr);
    for (const auto& [x, y] : pairs)
        outline.AddPoint(x, y, 0.0);
    shape.Reset(outline);
    ASSERT_EQ(fromPairs.GetNumPoints(), shape.GetNumPoints());
    EXPECT_TRUE(fromPairs.GetRoughPoints().empty());
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        EXPECT_EQ(fromPairs[i].X.GetRawValue(), shape[i].X.GetRawValue()) << i;
        EXPECT_EQ(fromPairs[i].Y.GetRawValue(), shape[i].Y.GetRawValue()) << i;
        EXPECT_EQ(fromPairs[i].R.GetRawValue(), shape[i].R.GetRawValue()) << i;
    }
    ASSERT_NE(fromPairs.GetOriginalShape(), nullptr);
    EXPECT_EQ(fromPairs.GetOriginalShape()->GetNumPoints(), shape.GetNumPoints());
}

// Everything of an outline the smoothing sets, bit for bit: per point X, Y,
// Z and the two marks. Empty for no outline.
std::vector<std::uint64_t> Bits(const NJob::NShape* shape)
{
    std::vector<std::uint64_t> bits;
    if (shape == nullptr)
        return bits;
    for (int i = 0; i < shape->GetNumPoints(); ++i) {
        const NJob::NShapePoint& p = shape->GetOrigPoint(i);
        for (double v : {p.X.GetRawValue(), p.Y.GetRawValue(), p.Z.GetRawValue()})
            bits.push_back(std::bit_cast<std::uint64_t>(v));
        bits.push_back((p.IsACorner() ? 1u : 0u) | (p.IsCentralCorner() ? 2u : 0u));
    }
    return bits;
}

// What smoothing left: the error key, the console line, the outline and
// its three working copies.
struct Smoothing {
    std::string key;
    std::string printed;
    std::vector<std::vector<std::uint64_t>> outlines;
    bool operator==(const Smoothing&) const = default;
};

Smoothing Smooth(NToolPathShape& shape, const std::function<void()>& smooth)
{
    Smoothing s;
    testing::internal::CaptureStdout();
    s.key = KeyOf(smooth);
    s.printed = testing::internal::GetCapturedStdout();
    s.outlines = {Bits(&shape), Bits(shape.GetWorkShape()), Bits(shape.GetResultShape()),
                  Bits(shape.GetOriginalShape())};
    return s;
}

// The smoothing worked out ahead from a copy of the outline and applied to
// the outline: the same outline, working copies, error and console line as
// the outline's own smoothing. An outline that is no longer what the work
// started from (a point, the passes or the rough points changed) is
// smoothed anew.
TEST(ToolPathShapeTest, SmoothingWorkedOutAheadDoesWhatTheOutlinesOwnDoes)
{
    struct Case {
        const char* name;
        std::function<void(NToolPathShape&)> fill;
        int passes;
        std::vector<int> rough;
    };
    const auto oval = [](NToolPathShape& s) { FillShape(s, RippledOval(120, 0.004)); };
    const Case cases[] = {
        {"rippled oval", oval, 3, {}},
        {"rough points", oval, 0, {10, 12, 14, 40, 41}},
        {"duplicate closing point",
         [](NToolPathShape& s) {
             FillShape(s, Circle(25, 60));
             s.AddPoint(25.00005, 0.00005, 0.0);
         },
         2, {}},
        {"too short",
         [](NToolPathShape& s) {
             for (int i = 0; i < 4; ++i)
                 s.AddPoint(10 * std::cos(i * kPi / 2), 10 * std::sin(i * kPi / 2), 0.0);
         },
         1, {}},
        {"not finite",
         [](NToolPathShape& s) {
             FillShape(s, Circle(25, 12));
             s.AddPoint(std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0);
         },
         1, {}},
        {"really rough",
         [](NToolPathShape& s) {
             for (int i = 0; i < 60; ++i) {
                 const double r = i % 2 ? 20.0 : 24.0;
                 s.AddPoint(r * std::cos(2 * kPi * i / 60), r * std::sin(2 * kPi * i / 60), 0.0);
             }
         },
         1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [&] {
            auto shape = std::make_unique<NToolPathShape>("", nullptr);
            c.fill(*shape);
            shape->SetSmoothingPasses(c.passes);
            shape->SetRoughPoints(c.rough);
            return shape;
        };
        auto own = make();
        const Smoothing expected = Smooth(*own, [&] { own->SmoothAndResize(); });
        const NToolPathShape::Smoothed ahead = make()->WorkOutSmoothing();
        auto applied = make();
        EXPECT_TRUE(Smooth(*applied, [&] { applied->SmoothAndResize(ahead); }) == expected);

        if (std::string(c.name) == "really rough") {
            EXPECT_FALSE(expected.printed.empty());
        }
        if (&c != &cases[0])
            continue;
        // Outlines that changed since: each is smoothed as it now stands.
        const std::function<void(NToolPathShape&)> changes[] = {
            [](NToolPathShape& s) { s.GetOrigPoint(3).X.SetValue(s.GetOrigPoint(3).X.GetValue() + 1e-9); },
            [&](NToolPathShape& s) { s.SetSmoothingPasses(c.passes + 1); },
            [](NToolPathShape& s) { s.SetRoughPoints({2, 3}); },
        };
        for (const auto& change : changes) {
            auto changed = make();
            change(*changed);
            const Smoothing anew = Smooth(*changed, [&] { changed->SmoothAndResize(); });
            auto stale = make();
            change(*stale);
            EXPECT_TRUE(Smooth(*stale, [&] { stale->SmoothAndResize(ahead); }) == anew);
        }
    }
}

} // namespace
