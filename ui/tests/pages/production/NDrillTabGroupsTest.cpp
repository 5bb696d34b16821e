// One eye's drill tab: browsing, adding, removing, editing and moving the
// job's drill features through a local copy.

#include "ui/tests/binding/BindingFixture.h"

#include "job/drill/NDrillFeature.h"
#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "ui/pages/production/NDrillTabGroups.h"

#include <memory>
#include <string>

namespace {

using NJob::NDrillFeature;

// Drives the drill tab against a real NTray: command words go into the tab's command parameter,
// and the effects are read back from the tray's features, the selected index and the tab's local
// copy. The fixture hands the tab pointers into the tray, so the tray is built before a tab and
// released after it. A test calls Make first, then usually ReadyWith, which presses through the
// tab just made. The last test puts a second tab on the left eye, sharing the feature manager and
// the ready flag.
constexpr const char* kDrillPrefix = "amqp://page_production_right_eye_drill";

class NDrillTabGroupsTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        tray = std::make_unique<NJob::NTray>();
    }
    // The tabs were given pointers into the tray, so both go before it; the base fixture closes
    // last.
    void TearDown() override
    {
        left.reset();
        groups.reset();
        tray.reset();
        BindingFixture::TearDown();
    }
    // The returned reference is good until TearDown or a second Make, which replaces the tab.
    // Every test here leaves the reference list null.
    NDrillTabGroups& Make(NUtils::NUIListParam* reference = nullptr)
    {
        groups = std::make_unique<NDrillTabGroups>(kDrillPrefix, reference, &tray->Frame.RightEye, &tray->RightLens,
                                                   &tray->Frame.DrillFeatureMgr, &tray->JobDataReady);
        return *groups;
    }
    // Needs Make first, as it goes through groups. The tab handles the word during the write and
    // then sets the command back to empty, which is why the same word can be pressed several times
    // in a row.
    void Press(const std::string& word) { groups->GetCommand().SetValue(word); }
    NJob::NDrill& Drill() { return tray->Frame.RightEye.Drill; }
    int Selected() { return Drill().SelectedIndex.GetValue(); }
    // Dereferences the active feature without a check, so call it only while a feature is
    // selected, for example after ReadyWith(1).
    NDrillFeature& Active() { return *tray->Frame.DrillFeatureMgr.GetActiveFeature(); }
    // The job's data ready with n features added through the tab.
    void ReadyWith(int n)
    {
        // The flag goes up before the presses, so each add runs with the job's data ready.
        tray->JobDataReady.SetValue(true);
        for (int i = 0; i < n; ++i)
            Press("ADD_FEAT");
    }

    std::unique_ptr<NJob::NTray> tray;
    std::unique_ptr<NDrillTabGroups> groups;
    std::unique_ptr<NDrillTabGroups> left;
};

TEST_F(NDrillTabGroupsTest, BuildsFourGroupsWithTheFeatureViewShownAndOnlyAddEnabled)
{
    NDrillTabGroups& g = Make();
    const auto& all = g.GetGroups();
    ASSERT_EQ(all.size(), 4u);
    // Sizes and visibility are listed in group order. Index and uid count from 1, so all[0] must
    // carry index 1 and uid "1".
    const size_t sizes[] = {11, 5, 5, 6};
    const bool visible[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i].groupIndex, i + 1);
        EXPECT_EQ(all[i].groupUid, std::to_string(i + 1));
        EXPECT_EQ(all[i].widgets.size(), sizes[i]);
        EXPECT_EQ(all[i].groupVisible.value, visible[i]) << i;
    }
    // One switch shows the feature view and the other the movement view; the first and the last
    // group stand for the two views.
    EXPECT_EQ(all[0].groupVisible.value_URI, std::string(kDrillPrefix) + "_ShowGroups1_Value");
    EXPECT_EQ(all[3].groupVisible.value_URI, std::string(kDrillPrefix) + "_ShowGroups2_Value");

    const UxCommand& add = *all[1].widgets[0].actionWidget;
    EXPECT_EQ(add.label.value, "Add");
    EXPECT_EQ(add.valueData.value, "ADD_FEAT");
    EXPECT_EQ(add.value_URI, std::string(kDrillPrefix) + "_Command_Value");
    EXPECT_EQ(add.disable.value_URI, std::string(kDrillPrefix) + "_DisableAdd_Value");
    const UxCommand& left = *all[2].widgets[2].actionWidget;
    EXPECT_EQ(left.iconNormal.value, "file://icons/left.svg");
    EXPECT_TRUE(left.allowRepetition.value);
    const UxCommand& back = *all[2].widgets[4].actionWidget;
    EXPECT_EQ(back.label.value, "Back");
    EXPECT_EQ(back.disable.value_URI, std::string(kDrillPrefix) + "_DisableBack_Value");

    // With no job data and no feature yet, browsing and moving are disabled and the local copy's
    // fields are locked.
    EXPECT_TRUE(g.GetDisablePrev().GetValue());
    EXPECT_TRUE(g.GetDisableMove().GetValue());
    EXPECT_FALSE(g.GetLocalFeature().StartX.IsEnabled());
}

// With three features the indexes run from 0 to 2: previous from 0 lands on 2, next from 2 on 0.
// From -1, nothing selected, previous takes the last feature and next the first.
TEST_F(NDrillTabGroupsTest, PreviousAndNextWrapAround)
{
    Make();
    ReadyWith(3);
    ASSERT_EQ(Drill().GetNumFeatures(), 3);
    struct Case {
        int from;
        const char* word;
        int to;
    } cases[] = {{0, "PREV_FEAT", 2}, {2, "NEXT_FEAT", 0}, {-1, "PREV_FEAT", 2}, {-1, "NEXT_FEAT", 0},
                 {1, "NEXT_FEAT", 2}, {1, "PREV_FEAT", 0}};
    for (const Case& c : cases) {
        // The starting index is planted directly in the eye's drill, so a case doesn't depend on
        // where the one before it ended.
        Drill().SelectedIndex.SetValue(c.from, false, nullptr, false);
        Press(c.word);
        EXPECT_EQ(Selected(), c.to) << c.from << " " << c.word;
        EXPECT_EQ(groups->GetCommand().GetValue(), "");
    }
}

// With no features there is no index to wrap to: the selection must stay -1 and not become 0, and
// the command is cleared all the same.
TEST_F(NDrillTabGroupsTest, BrowsingWithoutFeaturesChangesNothing)
{
    Make();
    tray->JobDataReady.SetValue(true);
    for (const char* word : {"PREV_FEAT", "NEXT_FEAT", "REM_FEAT"}) {
        Press(word);
        EXPECT_EQ(Selected(), -1) << word;
        EXPECT_EQ(groups->GetCommand().GetValue(), "");
    }
}

TEST_F(NDrillTabGroupsTest, AddWithoutPreferenceMakesACentreFeatureAndRemoveTakesItAway)
{
    NDrillTabGroups& g = Make();
    ReadyWith(1);
    ASSERT_EQ(Drill().GetNumFeatures(), 1);
    EXPECT_EQ(Active().CoordSystem.GetId(), NJob::DRILL_SYSTEM_CENTER);
    EXPECT_EQ(g.GetLocalFeature().CoordSystem.GetId(), NJob::DRILL_SYSTEM_CENTER);
    EXPECT_TRUE(g.GetLocalFeature().StartX.IsEnabled());
    EXPECT_FALSE(g.GetDisableMove().GetValue());

    Press("REM_FEAT");
    EXPECT_EQ(Drill().GetNumFeatures(), 0);
    // The removal was pressed on the right eye's tab, yet the left eye must be left without
    // features too.
    EXPECT_EQ(tray->Frame.LeftEye.Drill.GetNumFeatures(), 0);
    EXPECT_EQ(Selected(), -1);
    EXPECT_TRUE(g.GetDisableMove().GetValue());
}

TEST_F(NDrillTabGroupsTest, AnEditOfTheLocalCopyReachesTheJobsFeature)
{
    NDrillTabGroups& g = Make();
    ReadyWith(1);
    g.GetLocalFeature().Diameter.SetValue(2.5);
    EXPECT_DOUBLE_EQ(Active().Diameter.GetValue(), 2.5);
    // A hole keeps start and end together, in the copy and in the job.
    g.GetLocalFeature().StartX.SetValue(15.0);
    EXPECT_DOUBLE_EQ(g.GetLocalFeature().EndX.GetValue(), 15.0);
    EXPECT_DOUBLE_EQ(Active().StartX.GetValue(), 15.0);
    EXPECT_DOUBLE_EQ(Active().EndX.GetValue(), 15.0);
}

TEST_F(NDrillTabGroupsTest, MovementFollowsTheEditSwitches)
{
    NDrillTabGroups& g = Make();
    ReadyWith(1);
    NDrillFeature& local = g.GetLocalFeature();

    // A hole with only the end switched on: the end moves and the start follows.
    const double y = Active().StartY.GetValue();
    // Only the end is switched on, but a hole keeps both points together, so one press adds 0.1 to
    // StartY as well.
    g.GetEditEnd().SetValue(true);
    Press("MOVE_UP");
    EXPECT_NEAR(Active().EndY.GetValue(), y + 0.1, 1e-9);
    EXPECT_NEAR(Active().StartY.GetValue(), y + 0.1, 1e-9);

    // A slot with both switched on: start and end move left by one step each.
    local.Type.GoToID(NDrillFeature::TYPE_SLOT);
    ASSERT_EQ(Active().Type.GetId(), NDrillFeature::TYPE_SLOT);
    // Unlike a hole, a slot may have its ends apart. The 3.0 between them shows that each end
    // moves by its own step: a start at 10 and an end at 13 would become 9.9 and 12.9.
    local.EndX.SetValue(local.StartX.GetValue() + 3.0);
    const double startX = Active().StartX.GetValue();
    const double endX = Active().EndX.GetValue();
    // The end switch is still on from the hole part, so now both are on.
    g.GetEditStart().SetValue(true);
    Press("MOVE_LEFT");
    EXPECT_NEAR(Active().StartX.GetValue(), startX - 0.1, 1e-9);
    EXPECT_NEAR(Active().EndX.GetValue(), endX - 0.1, 1e-9);

    // Neither switched on: nothing moves, the command is still cleared.
    g.GetEditStart().SetValue(false);
    g.GetEditEnd().SetValue(false);
    Press("MOVE_RIGHT");
    // The value is still the one the left move gave; a right move would have brought it back to
    // startX.
    EXPECT_NEAR(Active().StartX.GetValue(), startX - 0.1, 1e-9);
    EXPECT_EQ(g.GetCommand().GetValue(), "");
}

TEST_F(NDrillTabGroupsTest, DepthEntryShowsOnlyForADepthOtherThanThrough)
{
    NDrillTabGroups& g = Make();
    ReadyWith(1);
    NDrillFeature& local = g.GetLocalFeature();
    local.UIDepthType.GoToID(NDrillFeature::DEPTH_REMOVE);
    EXPECT_TRUE(local.UIDepthEntry.IsVisible());
    local.UIDepthType.GoToID(NDrillFeature::DEPTH_THROUGH);
    EXPECT_FALSE(local.UIDepthEntry.IsVisible());
    local.UIDepthType.GoToID(NDrillFeature::DEPTH_REMAIN);
    EXPECT_TRUE(local.UIDepthEntry.IsVisible());
}

TEST_F(NDrillTabGroupsTest, JobDataNotReadyForcesTheFeatureViewAndDisablesTheBoxes)
{
    NDrillTabGroups& g = Make();
    ReadyWith(1);
    // Leaving the feature view first makes the forced return to it visible.
    Press("SHOW_MOVEMENT");
    ASSERT_TRUE(g.GetShowGroups2().GetValue());
    ASSERT_FALSE(g.GetShowGroups1().GetValue());
    testing::internal::CaptureStdout();
    tray->JobDataReady.SetValue(false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("JobData ready is false"), std::string::npos);
    EXPECT_TRUE(g.GetShowGroups1().GetValue());
    EXPECT_FALSE(g.GetShowGroups2().GetValue());
    EXPECT_FALSE(g.GetLocalFeature().StartX.IsEnabled());
    // Edits while the job's data is not ready reach nothing.
    const double diameter = Active().Diameter.GetValue();
    // The copy gets a value that differs by 1.0, so an edit passed on to the job would show.
    g.GetLocalFeature().Diameter.SetValue(diameter + 1.0);
    EXPECT_DOUBLE_EQ(Active().Diameter.GetValue(), diameter);
}

TEST_F(NDrillTabGroupsTest, BackStaysAvailableWhenTheLastFeatureGoesThroughTheOtherEye)
{
    NDrillTabGroups& g = Make();
    left = std::make_unique<NDrillTabGroups>("amqp://page_production_left_eye_drill", nullptr,
                                             &tray->Frame.LeftEye, &tray->LeftLens, &tray->Frame.DrillFeatureMgr,
                                             &tray->JobDataReady);
    ReadyWith(1);
    Press("SHOW_MOVEMENT");
    // The left tab removes the only feature while the right tab still shows its movement view. If
    // Back were disabled along with the moves, the operator could not leave that view.
    left->GetCommand().SetValue("REM_FEAT");
    EXPECT_EQ(Drill().GetNumFeatures(), 0);
    EXPECT_TRUE(g.GetDisableMove().GetValue());
    EXPECT_FALSE(g.GetDisableBack().GetValue());

    // The HMI's press of "Back" comes through the command address.
    StartInbound();
    Write(std::string(kDrillPrefix) + "_Command_Value", "HIDE_MOVEMENT");
    EXPECT_TRUE(g.GetShowGroups1().GetValue());
    EXPECT_FALSE(g.GetShowGroups2().GetValue());
}

} // namespace
