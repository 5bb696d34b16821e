// Shelf Z on the analytic lens (shelf reference 1.5 mm behind the front):
// pass offsets, shelf offsets, the collateral tilt correction, smoothing of
// segmented passes, later passes following the first, and the chuck.

#include "toolpath/tests/PathFixture.h"

#include "toolpath/edge/NFindShelfZPosition.h"

using namespace pathfixture;

namespace {

double ShelfAt(double r)
{
    return FrontAt(r) + 1.5;
}

// n points at radius 30 round a final radius and base radius.
std::vector<NPoint5D> ShelfRing(int n, double final, double base, double radius = 30)
{
    std::vector<NPoint5D> points;
    for (int i = 0; i < n; ++i) {
        const NAngle a(360.0 * i / n, NAngle::DEGREES);
        NPoint5D p(radius, a, 0.0);
        p.SetFinalRA(final, a);
        p.SetBaseRA(base, a);
        points.push_back(p);
    }
    return points;
}

class ShelfZTest : public testing::Test {
protected:
    ShelfZTest()
    {
        job.cylinder.SetRadius(5);
        job.cylinder.SetLength(10);
    }

    std::vector<NPoint5D> Run(const std::vector<NPoint5D>& input, double outlineRadius, int pass = 0,
                              NListOfPoint5D* previous = nullptr, bool smoothTilt = false,
                              int type = NSpiralParameters::SHELVING)
    {
        spiral.Set(input);
        outline.Set(ShelfRing(72, outlineRadius, outlineRadius, outlineRadius));
        params = job.Params(type);
        step = std::make_unique<NFindShelfZPosition>(&spiral, &outline, params.get(), nullptr, pass,
                                                     previous ? previous : &none, smoothTilt);
        RunSteps({step.get()});
        return Points(*step);
    }

    Job job;
    Given spiral{{}};
    Given outline{{}};
    NListOfPoint5D none;
    std::unique_ptr<NSpiralParameters> params;
    std::unique_ptr<NFindShelfZPosition> step;
};

TEST_F(ShelfZTest, PassesCutDeeperByAShareOfTheShelfDepth)
{
    // The shelf depth is the back's height above the shelf at the final radius.
    const double depth = BackAt(22) - ShelfAt(22);
    ASSERT_GT(depth, 0);
    struct Case {
        int pass;
        double toolLength;
        double offset;
    };
    for (const Case c : {Case{0, 10, 0}, Case{3, 10, 0}, Case{2, 10, 2 * depth / 3}, Case{1, 10, depth / 2},
                         Case{1, 0.5, depth / 3}}) {
        job.cylinder.SetLength(c.toolLength);
        NListOfPoint5D previous;
        for (const NPoint5D& p : ShelfRing(24, 22, 21))
            previous.AddPoint(&p);
        previous.CopyPointsToTransformed();
        const std::vector<NPoint5D> out = Run(ShelfRing(24, 22, 21), 24, c.pass, &previous, true);
        ASSERT_EQ(out.size(), 24u);
        for (const NPoint5D& p : out)
            EXPECT_NEAR(p.GetZ(), ShelfAt(21) + c.offset, 1e-9) << c.pass << " " << c.toolLength;
    }
}

TEST_F(ShelfZTest, ShelfOffsetsAndTiltsOfTheFirstPass)
{
    std::vector<NPoint5D> input = ShelfRing(36, 22, 21);
    // The tool centre 2 degrees ahead of the final point: offset r - cos(d) * R.
    for (NPoint5D& p : input)
        p.SetRA(30, NAngle(p.GetFinalAngle().GetDegrees() + 2, NAngle::DEGREES));
    const std::vector<NPoint5D> out = Run(input, 24, 0, nullptr, true, NSpiralParameters::SEGMENTED_SHELVING);
    for (const NPoint5D& p : out) {
        EXPECT_NEAR(p.GetShelfOffset(), 30 - std::cos(Deg(2)) * 22, 1e-9);
        EXPECT_NEAR(p.GetTilt().GetRadians(), std::asin(0.22), 1e-9); // normal to the front at the final radius
    }
    EXPECT_EQ(step->GetTiltReduction() + step->GetTiltLimitation() + step->GetMaxEdgeThinning(), 0);
    EXPECT_EQ(step->GetCollisionStatus(), 0);
}

TEST_F(ShelfZTest, TheTiltTurnsOnlyWhereTheToolWouldCutTheShelfByThreeHundredthsOrMore)
{
    struct Case {
        double outlineRadius;
        bool corrected;
    };
    // The surface between final radius 22 and the outline bulges by about
    // dR^2 / 200: 0.02 mm at 2 mm, 0.18 mm at 6 mm.
    for (const Case c : {Case{24, false}, Case{28, true}}) {
        const std::vector<NPoint5D> out = Run(ShelfRing(36, 22, 22), c.outlineRadius);
        const double dR = c.outlineRadius - 22;
        const double excess = ShelfAt(c.outlineRadius) - ShelfAt(22) - std::tan(std::asin(0.22)) * dR;
        ASSERT_EQ(excess >= 0.03, c.corrected);
        const double expected =
            c.corrected ? std::atan((ShelfAt(c.outlineRadius) - ShelfAt(22)) / dR) : std::asin(0.22);
        for (const NPoint5D& p : out)
            EXPECT_NEAR(p.GetTilt().GetRadians(), expected, 1e-9) << c.outlineRadius;
    }
    // A segmented pass smooths the tilts instead and never corrects them.
    const std::vector<NPoint5D> segmented =
        Run(ShelfRing(36, 22, 22), 28, 0, nullptr, true, NSpiralParameters::SEGMENTED_SHELVING);
    EXPECT_NEAR(segmented[3].GetTilt().GetRadians(), std::asin(0.22), 1e-9);
}

TEST_F(ShelfZTest, TheCorrectionIsLimitedToTheShelfTiltOption)
{
    job.options.Shelf.MaxTiltShelf.SetRadians(0.1);
    const std::vector<NPoint5D> out = Run(ShelfRing(36, 22, 22), 28);
    EXPECT_NEAR(out[0].GetTilt().GetRadians(), 0.1, 1e-9);
}

TEST_F(ShelfZTest, NeighboursBaseNearerThanTwoHundredthsTellNothing)
{
    // Two points 0.015 mm apart in the lens plane, the second standing 1 mm
    // higher: seen from the first, its base is too near to count. Move it
    // 0.025 mm away and its height tilts the first point.
    job.cylinder.SetRadius(1);
    for (const auto& [gap, tilted] : {std::pair{0.015, false}, std::pair{0.025, true}}) {
        std::vector<NPoint5D> input;
        NPoint5D a(30, NAngle(0, NAngle::DEGREES), 0.0);
        a.SetFinalRA(22, NAngle(0, NAngle::DEGREES));
        a.SetBaseRA(22, NAngle(0, NAngle::DEGREES));
        NPoint5D b = a;
        b.SetXY(30, gap);
        b.SetBaseXY(22, gap);
        b.SetFinalXY(22, gap);
        b.SetZ(1.0);
        input = {a, b};
        const std::vector<NPoint5D> out = Run(input, 22.5);
        const double zf = ShelfAt(22);
        const double zb = ShelfAt(std::hypot(22, gap)) + 1.0;
        const double expected = tilted ? std::atan((zb - zf) / gap) : std::asin(0.22);
        EXPECT_NEAR(out[0].GetTilt().GetRadians(), std::min(expected, job.options.Shelf.MaxTiltShelf.GetRadians()),
                    1e-9)
            << gap;
    }
}

TEST_F(ShelfZTest, LaterPassesFollowTheFirstPassTilts)
{
    NListOfPoint5D first;
    for (NPoint5D p : ShelfRing(24, 22, 21)) {
        p.SetTilt(NAngle(0.3, NAngle::RADIANS));
        p.SetZ(ShelfAt(21) - 0.2);
        first.AddPoint(&p);
    }
    first.CopyPointsToTransformed();
    const double depth = BackAt(22) - ShelfAt(22);
    const std::vector<NPoint5D> out = Run(ShelfRing(24, 22, 21), 24, 2, &first, false);
    for (const NPoint5D& p : out) {
        EXPECT_NEAR(p.GetTilt().GetRadians(), 0.3, 1e-12);
        // Deeper by the Z step times the tilt's tangent: the radius shrinks by it.
        const double dz = ShelfAt(21) + 2 * depth / 3 - (ShelfAt(21) - 0.2);
        EXPECT_NEAR(p.GetRadius(), 30 - std::tan(0.3) * dz, 1e-9);
    }
    // A first pass with fewer points cannot be followed.
    NListOfPoint5D shorter;
    shorter.AddPoint(&out[0]);
    shorter.CopyPointsToTransformed();
    EXPECT_EQ(KeyOf([&] { Run(ShelfRing(24, 22, 21), 24, 1, &shorter); }), "ERR_PREVIOUS_PASS_TOO_SHORT");
}

TEST_F(ShelfZTest, ATiltReachingIntoTheChuckIsLoweredByADegreeBeyondContact)
{
    // Tool 10 mm long, radius 5: at radius r the clearance is r - 15. A
    // first-pass tilt of 0.3 reaches 10 sin(0.3) = 2.955 mm.
    NListOfPoint5D first;
    for (NPoint5D p : ShelfRing(8, 22, 21)) {
        p.SetTilt(NAngle(0.3, NAngle::RADIANS));
        first.AddPoint(&p);
    }
    first.CopyPointsToTransformed();
    std::vector<NPoint5D> input = ShelfRing(8, 22, 21);
    const double reach = 10 * std::sin(0.3);
    const double r = 15 + reach - 0.5; // 0.5 mm into the chuck
    input[3].SetRadius(r);
    // Follow the first pass's heights so that no radius shift applies.
    const double depth = BackAt(22) - ShelfAt(22);
    for (NPoint5D& p : first.GetTransformedPoints())
        p.SetZ(ShelfAt(21) + depth / 2);
    const std::vector<NPoint5D> out = Run(input, 24, 1, &first);
    EXPECT_NEAR(out[3].GetTilt().GetRadians(), std::asin((reach - 0.5) / 10) - Deg(1), 1e-9);
    EXPECT_NEAR(out[2].GetTilt().GetRadians(), 0.3, 1e-12);
    const std::string log = TplLog();
    EXPECT_NE(log.find("PRE - Point 3 would cut 0.50 mm into chuck."), std::string::npos);
    EXPECT_NE(log.find("Point 3 new tilt angle"), std::string::npos);

    // Nearer than the tool's length inside the chuck no tilt clears it.
    input[3].SetRadius(15 - 10.5);
    EXPECT_EQ(KeyOf([&] { Run(input, 24, 1, &first); }), "ERR_CHUCK_NOT_CLEARED");
}

TEST_F(ShelfZTest, AnOutlineThatMissesAnAngleIsAnErrorNotAHugeRadius)
{
    spiral.Set(ShelfRing(12, 22, 22));
    std::vector<NPoint5D> arc;
    for (int deg : {0, 30, 60})
        arc.push_back(NPoint5D(24, NAngle(deg, NAngle::DEGREES)));
    outline.Set(arc);
    params = job.Params(NSpiralParameters::SHELVING);
    NFindShelfZPosition z(&spiral, &outline, params.get(), nullptr, 0, &none, false);
    EXPECT_EQ(KeyOf([&] { RunSteps({&z}); }), "ERR_RADIUS_NOT_FOUND");
    EXPECT_NEAR(z.Interpolate(arc, Deg(45)), 24, 1e-12);
}

TEST_F(ShelfZTest, SmoothingModesAndExport)
{
    std::vector<double> values = {0, 4, 0, 4, 0};
    NFindShelfZPosition::Smooth(values, 1); // raises only
    EXPECT_EQ(values, (std::vector<double>{0, 4, 2, 4, 0}));
    values = {0, 4, 0, 4, 0};
    NFindShelfZPosition::Smooth(values, -1); // lowers only
    EXPECT_EQ(values, (std::vector<double>{0, 2, 0, 2, 0}));
    values = {0, 4};
    NFindShelfZPosition::Smooth(values, 0);
    EXPECT_EQ(values, (std::vector<double>{0, 4}));
    EXPECT_NEAR(NFindShelfZPosition::ComputeAngle(0, -1), 3 * kPi / 2, 1e-12);

    const std::vector<NPoint5D> out = Run(ShelfRing(4, 22, 21), 24, 0, nullptr, true);
    const std::string rows = Export(*step);
    std::ostringstream first;
    first << "X,Y,Z,Tilt,BX,BY,FX,FY\n" << out[0].GetX() << "," << out[0].GetY() << "," << out[0].GetZ() << ","
          << out[0].GetTilt().GetDegrees() << ",21,0,22,0\n";
    EXPECT_EQ(rows.substr(0, first.str().size()), first.str());
    EXPECT_EQ(step->GetNumberOfTask(), 4u);
}
} // namespace
