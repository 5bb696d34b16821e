/*
 * Exercises the shelf heights around a lens and the shelf outline derived from them. Setting a
 * side height updates its neighbouring corners through notifications, and HeightAll overwrites
 * sides and corners together. Interpolation of heights by angle is checked on plain vectors, apart
 * from any step object. The remaining tests build a shelf outline from an edge, clear a step and
 * assign one step to another, where observers, checks and links have to end up in the right state.
 */
#include "job/outline/NJobTypes.h"
#include "job/lens/NStepBevel.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using jobtest::Deg;
using jobtest::KeyOf;
using NJob::NStepBevel;

namespace {
// Counts notifications whatever their sender or argument.
struct NotificationCounter : NUtils::NObserver {
    int count = 0;
    void UpdateObserver(NUtils::NObservable*, void*) override { ++count; }
};

// Member order matters: the step is built from references to both shapes, and all three take the
// address of the group, so the group must come first and be destroyed last.
struct StepBevelFixture {
    NSetupGroup lens{"RightLens"};
    NJob::NShape edge{"EdgeShape", &lens};
    NJob::NShape shelf{"ShelfShape", &lens};
    NStepBevel step{shelf, edge, "ShelfPostion", &lens};
};
} // namespace

TEST(NStepBevel, SideHeightsFeedTheCornersAndHeightAllFeedsAll)
{
    StepBevelFixture f;
    NotificationCounter tray;
    f.step.AddObserver(&tray);
    f.step.HeightTop = 2.0;
    // A corner is the mean of its two sides. Top is 2 and left is still 0, which gives 1.
    EXPECT_DOUBLE_EQ(f.step.HeightTopLeft.GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(f.step.HeightTopRight.GetValue(), 1.0);
    // Two corners changed as well, but an outside observer hears of one change.
    EXPECT_EQ(tray.count, 1);
    f.step.HeightRight = 4.0;
    // Top 2 and right 4 give 3; bottom 0 and right 4 give 2 in the next check.
    EXPECT_DOUBLE_EQ(f.step.HeightTopRight.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(f.step.HeightBotRight.GetValue(), 2.0);
    f.step.HeightTopRight = 5.0; // a corner on its own
    EXPECT_DOUBLE_EQ(f.step.HeightTopRight.GetValue(), 5.0);

    f.step.HeightAll = 1.5;
    for (auto* h : {&f.step.HeightTop, &f.step.HeightBottom, &f.step.HeightLeft, &f.step.HeightRight,
                    &f.step.HeightTopLeft, &f.step.HeightBotLeft, &f.step.HeightTopRight, &f.step.HeightBotRight})
        EXPECT_DOUBLE_EQ(h->GetValue(), 1.5);
    EXPECT_EQ(f.step.ToString(), "1.50");

    const int before = tray.count;
    // The value is stored quietly, then announced with the step's own code. Were that code handled
    // like an ordinary change, the top left corner would become (3 + 1.5) / 2 = 2.25 and the
    // counter would rise.
    f.step.HeightTop.SetValue(3.0, false, nullptr, false);
    f.step.HeightTop.SetChanged(true, nullptr);
    f.step.HeightTop.NotifyObservers(NUtils::NObservable::CodeArg(NStepBevel::kOwnNotification));
    EXPECT_DOUBLE_EQ(f.step.HeightTopLeft.GetValue(), 1.5);
    EXPECT_EQ(tray.count, before);
    // The counter is destroyed before the fixture, so it has to detach while it still exists.
    f.step.RemoveObserver(&tray);
}

TEST(NStepBevel, ShelfOffsetByRegion)
{
    const std::vector<double> angles = {0, Deg(45), Deg(90), Deg(135), Deg(180), Deg(225), Deg(270), Deg(315), Deg(360)};
    // The last entry repeats the first, since 0 and 360 degrees are the same direction.
    const std::vector<double> heights = {1, 2, 3, 4, 5, 6, 7, 8, 1};
    EXPECT_DOUBLE_EQ(NStepBevel::GetShelfOffset(Deg(45), angles, heights), 2.0);
    // 112.5 lies halfway between 90 (height 3) and 135 (height 4).
    EXPECT_NEAR(NStepBevel::GetShelfOffset(Deg(112.5), angles, heights), 3.5, 1e-9);
    EXPECT_NEAR(NStepBevel::GetShelfOffset(Deg(-10), angles, heights), NStepBevel::GetShelfOffset(Deg(350), angles, heights),
                1e-12);
    // Halfway between 315 (height 8) and 360 (height 1), so the closing entry is what gives 4.5.
    EXPECT_NEAR(NStepBevel::GetShelfOffset(Deg(337.5), angles, heights), 4.5, 1e-9);
    EXPECT_EQ(NStepBevel::ModIndex(-1, 5), 4u);
    EXPECT_EQ(NStepBevel::ModIndex(5, 5), 0u);

    StepBevelFixture f;
    f.step.HeightTop = 2.0;
    f.step.HeightLeft = 0.0;
    ASSERT_DOUBLE_EQ(f.step.HeightTopLeft.GetValue(), 1.0);
    const std::vector<double> lensHeights = {0, 1, 2, 1, 0, 0, 0, 0, 0};
    EXPECT_NEAR(NStepBevel::GetShelfOffset(Deg(112.5), angles, lensHeights), 1.5, 1e-9);
}

TEST(NStepBevel, RoundEdgeGivesAnInsetShelf)
{
    StepBevelFixture f;
    jobtest::MakePolygon(f.edge, 360, 30.0);
    f.step.HeightAll = 2.0;
    f.step.CreateStepBevelFromEdge(0.0, 0.0);
    ASSERT_GT(f.shelf.GetNumPoints(), 300);
    for (int i = 0; i < f.shelf.GetNumPoints(); i += 17)
        EXPECT_NEAR(f.shelf[i].R.GetValue(), 28.0, 1e-3) << i;

    // Only the 'R' reference builds; an empty edge outline leaves the shelf alone.
    const int n = f.shelf.GetNumPoints();
    f.step.HeightAll = 1.0;
    f.step.LensSideReference = 'F';
    f.step.CreateStepBevelFromEdge(0.0, 0.0);
    // A rebuild with height 1 would have moved this radius to 29, so 28 shows that the shelf was
    // left as it was.
    EXPECT_NEAR(f.shelf[0].R.GetValue(), 28.0, 1e-3);
    f.step.LensSideReference = 'R';
    f.edge.ClearPoints();
    f.step.CreateStepBevelFromEdge(0.0, 0.0);
    EXPECT_EQ(f.shelf.GetNumPoints(), n);
}

TEST(NStepBevel, ClearingEmptiesHeightsAndWidthChecks)
{
    StepBevelFixture f;
    EXPECT_TRUE(f.step.HasHeight());
    EXPECT_EQ(f.step.Type.GetId(), NJob::BEVEL_FIXED);
    EXPECT_EQ(f.step.GetNumberOfWidthChecks(), 0u);

    f.step.Clear(false, false);
    // The width checks appear with this form of Clear; a new step has none.
    EXPECT_EQ(f.step.GetNumberOfWidthChecks(), 4u);
    f.step.HeightBottom = 8.0; // outside -10..6.5
    EXPECT_EQ(KeyOf([&] { f.step.CheckIsJobValid(4); }), "ERR_INVALID_SHELF_WIDTH");
    // The same bad height passes here because the width checks do not answer to mask 16.
    EXPECT_EQ(KeyOf([&] { f.step.CheckIsJobValid(16); }), "");

    f.step.Type.GoToID(NJob::BEVEL_BASE);
    f.step.Clear(true, true);
    EXPECT_FALSE(f.step.HasHeight());
    EXPECT_EQ(f.step.Type.GetId(), NJob::BEVEL_FIXED);
    EXPECT_NO_THROW(f.step.CheckIsJobValid(0xFFFFFFFF)); // no width checks, no shelf points
    // Observers are back: the sides still feed the corners.
    f.step.HeightTop = 2.0;
    // Both sides are set because clearing left them without a height; their mean is 2.
    f.step.HeightLeft = 2.0;
    EXPECT_DOUBLE_EQ(f.step.HeightTopLeft.GetValue(), 2.0);
}

TEST(NStepBevel, AssignmentCopiesHeightsAndKeepsLinks)
{
    StepBevelFixture f;
    StepBevelFixture other;
    f.step.HeightTop.LinkWith(&other.step.HeightTop, true);
    StepBevelFixture source;
    source.step.HeightAll = 3.0;
    // Must follow HeightAll, which would otherwise overwrite it with 3.
    source.step.HeightTop = 1.0;
    source.step.Type.GoToID(NJob::BEVEL_BEVEL);
    f.step = source.step;
    EXPECT_EQ(f.step.Type.GetId(), NJob::BEVEL_BEVEL);
    EXPECT_DOUBLE_EQ(f.step.HeightTop.GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(f.step.HeightBottom.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(other.step.HeightTop.GetValue(), 0.0); // not pushed while copying
    EXPECT_TRUE(f.step.HeightTop.IsLinkEnabled());
}
