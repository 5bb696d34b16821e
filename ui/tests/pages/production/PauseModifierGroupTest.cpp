// The pause tab's modifier group: mirrors the active eye's bevel and groove
// settings in both directions.

#include "ui/tests/binding/BindingFixture.h"

#include "cycle/engine/NEdgerCycleStatus.h"
#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "ui/pages/production/PauseModifierGroup.h"

#include <memory>

namespace {

// Builds a PauseModifierGroup on a fresh tray and drives it from both ends: a test writes to the
// job and reads the group, or writes to the group and reads the job. The activeEye parameter
// decides which side of the tray the group is coupled to, and it starts on the right eye. A test
// calls Make() first, since SetUp leaves the group unbuilt. Changes are expected to have arrived
// as soon as the setter returns, so the tests check without waiting.
class PauseModifierGroupTest : public BindingFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes up before the tray and goes down after it, so TearDown mirrors
        // this order.
        BindingFixture::SetUp();
        tray = std::make_unique<NJob::NTray>();
        // Tests that do not touch activeEye work on the right side. The value 0, set later as an
        // eye that is neither side, lies within the same parameter.
        activeEye.Init(NEdgerCycleStatus::kRightEye, 0, 100, "(none)");
    }
    void TearDown() override
    {
        // The group was given raw pointers to the tray and to activeEye, so it has to go before
        // the tray does.
        group.reset();
        tray.reset();
        BindingFixture::TearDown();
    }
    // A second call within one test would build the new group before the old one is destroyed, and
    // references from the first call would dangle.
    PauseModifierGroup& Make()
    {
        group = std::make_unique<PauseModifierGroup>(tray.get(), &activeEye);
        return *group;
    }
    // The bevel and back safety bevel settings live on the lens, the groove settings on the
    // frame's eye, so a side is reached through two accessors.
    NJob::NLens& Right() { return tray->RightLens; }
    NJob::NLens& Left() { return tray->LeftLens; }
    NJob::NEye& RightEye() { return tray->Frame.RightEye; }
    NJob::NEye& LeftEye() { return tray->Frame.LeftEye; }

    // Members are destroyed in reverse order, so activeEye, declared first, outlives the group
    // that points to it.
    NUtils::NIntParam activeEye{false};
    std::unique_ptr<NJob::NTray> tray;
    std::unique_ptr<PauseModifierGroup> group;
};

TEST_F(PauseModifierGroupTest, PublishesOneGroupOfSixWidgetsUnderItsPrefix)
{
    PauseModifierGroup& g = Make();
    EXPECT_EQ(g.col, widgetGroupUseCol::FIRST_COL);
    EXPECT_EQ(g.groupLabel.value, "Modifier");
    EXPECT_TRUE(g.groupVisible.value);
    EXPECT_TRUE(g.groupEnabled.value);
    EXPECT_EQ(g.groupIndex, 1);
    EXPECT_EQ(g.groupUid, "1");
    // Stops the test before the fixed indexes 0 to 5 are used on a shorter list.
    ASSERT_EQ(g.widgets.size(), 6u);
    EXPECT_EQ(g.widgets[0].selectionWidget->currentUID.value_URI,
              std::string(PauseModifierGroup::kPrefix) + "_Position_Value");
    const char* doubles[] = {"Curve", "Modifier", "Width", "Depth", "BSB_Width"};
    // Widget 0 is the selection, so the names are shifted by one: i = 1 expects index 2 and
    // "Curve", i = 5 expects index 6 and "BSB_Width".
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(g.widgets[i].index, i + 1);
        EXPECT_EQ(g.widgets[i].doubleWidget->currentValue.value_URI,
                  std::string(PauseModifierGroup::kPrefix) + "_" + doubles[i - 1] + "_Value");
    }
    EXPECT_EQ(g.GetBsbWidth().GetUILabel(), "BSB Width");
    EXPECT_EQ(g.GetWidth().GetUnit(), 1);
}

TEST_F(PauseModifierGroupTest, JobChangesOfTheActiveSideArePulled)
{
    PauseModifierGroup& g = Make();
    Right().BevelPosition.Curve.SetValue(6.5);
    EXPECT_DOUBLE_EQ(g.GetCurve().GetValue(), 6.5);

    // From here on the group must listen to the left side, although it was built while the right
    // eye was active.
    activeEye.SetValue(NEdgerCycleStatus::kLeftEye);
    LeftEye().Groove.Depth.SetVisible(true);
    LeftEye().Groove.Depth.SetValue(0.8);
    EXPECT_DOUBLE_EQ(g.GetDepth().GetValue(), 0.8);
    EXPECT_TRUE(g.GetDepth().IsVisible());

    // The back safety bevel's width follows the value, never the visibility.
    Left().BackSBWidth.SetVisible(false);
    Left().BackSBWidth.SetValue(1.5);
    EXPECT_DOUBLE_EQ(g.GetBsbWidth().GetValue(), 1.5);
    EXPECT_TRUE(g.GetBsbWidth().IsVisible());
}

TEST_F(PauseModifierGroupTest, OperatorChangesReachOnlyTheActiveSide)
{
    PauseModifierGroup& g = Make();
    activeEye.SetValue(NEdgerCycleStatus::kLeftEye);
    // The right width is remembered rather than written as a number, so the check does not depend
    // on the job's default.
    const double rightWidth = RightEye().Groove.Width.GetValue();
    g.GetWidth().SetValue(1.1);
    EXPECT_DOUBLE_EQ(LeftEye().Groove.Width.GetValue(), 1.1);
    EXPECT_DOUBLE_EQ(RightEye().Groove.Width.GetValue(), rightWidth);

    // A new bevel type: the job's own reaction (a new modifier range) comes back.
    g.GetPosition().GoToID(NJob::BEVEL_PERCENT);
    EXPECT_EQ(Left().BevelPosition.Type.GetId(), NJob::BEVEL_PERCENT);
    // The minimum is compared with the job's own, so the group must have taken over the range that
    // the job set in reaction to the new type.
    EXPECT_DOUBLE_EQ(g.GetModifier().GetMin(), Left().BevelPosition.Modifier.GetMin());
    EXPECT_DOUBLE_EQ(g.GetModifier().GetMax(), 100.0);
}

TEST_F(PauseModifierGroupTest, SwitchingEyesPullsTheNewEyeAndNeverPushesTheOldOne)
{
    PauseModifierGroup& g = Make();
    // Both sides get different numbers for the same three settings (4.0 and 7.0, 0.9 and 0.3, 2.0
    // and 0.5), so a value copied across sides shows up.
    Right().BevelPosition.Curve.SetValue(4.0);
    RightEye().Groove.Width.SetValue(0.9);
    Right().BackSBWidth.SetValue(2.0);
    Left().BevelPosition.Curve.SetValue(7.0);
    LeftEye().Groove.Width.SetValue(0.3);
    Left().BackSBWidth.SetValue(0.5);
    // Proves that the group really holds the right eye's values before the switch; without that,
    // there would be nothing stale to push.
    ASSERT_DOUBLE_EQ(g.GetCurve().GetValue(), 4.0);

    activeEye.SetValue(NEdgerCycleStatus::kLeftEye);
    // The job is checked before the group: a group that pushed during the switch would have left
    // 4.0 here instead of 7.0.
    EXPECT_DOUBLE_EQ(Left().BevelPosition.Curve.GetValue(), 7.0);
    EXPECT_DOUBLE_EQ(LeftEye().Groove.Width.GetValue(), 0.3);
    EXPECT_DOUBLE_EQ(Left().BackSBWidth.GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(g.GetCurve().GetValue(), 7.0);
    EXPECT_DOUBLE_EQ(g.GetWidth().GetValue(), 0.3);
    EXPECT_DOUBLE_EQ(g.GetBsbWidth().GetValue(), 0.5);

    // Going back shows that the right side also survived the time it was inactive.
    activeEye.SetValue(NEdgerCycleStatus::kRightEye);
    EXPECT_DOUBLE_EQ(Right().BevelPosition.Curve.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(g.GetWidth().GetValue(), 0.9);
}

TEST_F(PauseModifierGroupTest, APullNeverWritesStaleGroupValuesBackIntoTheJob)
{
    PauseModifierGroup& g = Make();
    // Two job values change before the group hears of either (a download
    // writes them silently, then notifies one).
    Right().BackSBWidth.SetValue(2.5, false, nullptr, false, false);
    // This write notifies and starts the pull. The group still holds the old back safety bevel
    // width then, and writing that back while it fills its widgets would destroy the 2.5.
    RightEye().Groove.Depth.SetValue(0.7);
    EXPECT_DOUBLE_EQ(Right().BackSBWidth.GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(g.GetBsbWidth().GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(g.GetDepth().GetValue(), 0.7);
}

TEST_F(PauseModifierGroupTest, AnUnknownActiveEyeLeavesGroupAndJobAlone)
{
    PauseModifierGroup& g = Make();
    activeEye.SetValue(0);
    // Read after the switch to the unknown eye, so the comparison covers just the job change that
    // follows.
    const double groupCurve = g.GetCurve().GetValue();
    Right().BevelPosition.Curve.SetValue(9.0);
    EXPECT_DOUBLE_EQ(g.GetCurve().GetValue(), groupCurve);
    g.GetWidth().SetValue(1.2);
    // The group's own width may change, but 1.2 must reach neither eye. The check relies on 1.2
    // not being a width that an eye already has.
    EXPECT_NE(RightEye().Groove.Width.GetValue(), 1.2);
    EXPECT_NE(LeftEye().Groove.Width.GetValue(), 1.2);
}

TEST_F(PauseModifierGroupTest, AnHmiWriteReachesTheJob)
{
    Make();
    StartInbound();
    // The address is built as in the first test, prefix plus "_Depth_Value", and the value arrives
    // as text that has to become the number 0.6.
    Write(std::string(PauseModifierGroup::kPrefix) + "_Depth_Value", "0.6");
    EXPECT_DOUBLE_EQ(tray->Frame.RightEye.Groove.Depth.GetValue(), 0.6);
}

} // namespace
