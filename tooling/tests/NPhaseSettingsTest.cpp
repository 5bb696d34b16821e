/*
 * Checks the settings objects of the machining phases: their names and parameter trees, which
 * parameters are shown, what the reset buttons restore, and how copies behave. The tests set
 * parameters directly and then read back values and visibility, so they show the rules that link
 * one parameter to another. A reset is triggered by giving a button the text it would receive.
 * Tree() flattens a settings object into a list of path names, which makes two layouts comparable
 * with a single equality check.
 */
#include "tooling/NPhaseSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Maker = std::function<NPhaseSettings*()>;

// A phase name and a factory for the settings class that should carry it.
struct Kind {
    std::string key;
    Maker make;
};

// The loop test covers just the kinds listed here, so a new settings class needs its own entry.
// The factories return plain pointers that the caller has to own.
std::vector<Kind> AllKinds()
{
    return {
        {NRoughMaterialSettings::GetPhaseName(), [] { return new NRoughMaterialSettings(); }},
        {NFinishMaterialSettings::GetPhaseName(), [] { return new NFinishMaterialSettings(); }},
        {NGrooveMaterialSettings::GetPhaseName(), [] { return new NGrooveMaterialSettings(); }},
        {NDryPolishMaterialSettings::GetPhaseName(), [] { return new NDryPolishMaterialSettings(); }},
        {NWetPolishMaterialSettings::GetPhaseName(), [] { return new NWetPolishMaterialSettings(); }},
        {NFrontSafetyBevelMaterialSettings::GetPhaseName(), [] { return new NFrontSafetyBevelMaterialSettings(); }},
        {NBackSafetyBevelMaterialSettings::GetPhaseName(), [] { return new NBackSafetyBevelMaterialSettings(); }},
        {NShelfMaterialSettings::GetPhaseName(), [] { return new NShelfMaterialSettings(); }},
        {NAdvancedRoughMaterialSettings::GetPhaseName(), [] { return new NAdvancedRoughMaterialSettings(); }},
        {NDrillMaterialSettings::GetPhaseName(), [] { return new NDrillMaterialSettings(); }},
    };
}

// "a/b/c" names of every parameter under a group, in order.
void Walk(const NUtils::NParamGroup& group, const std::string& prefix, std::vector<std::string>& out)
{
    // A group's own parameters come before those of its subgroups, so "name" heads each tree.
    // Hidden parameters are listed as well, since visibility is not asked for.
    for (unsigned i = 0; i < group.GetNumberOfParam(); ++i)
        out.push_back(prefix + group.GetParam(i)->GetName());
    for (unsigned i = 0; i < group.GetNumberOfGroup(); ++i)
        Walk(group.GetGroup(i), prefix + group.GetGroup(i).GetName() + "/", out);
}

std::vector<std::string> Tree(const NPhaseSettings& p)
{
    std::vector<std::string> out;
    Walk(*p.GetGroup(), "", out);
    return out;
}

TEST(NPhaseSettingsTest, KindsCarryTheirKeyAndCreateDefaultObjects)
{
    for (const Kind& kind : AllKinds()) {
        std::unique_ptr<NPhaseSettings> p(kind.make());
        EXPECT_EQ(p->GetName(), kind.key);
        // The qualified call bypasses the override and reads the base class's own name, which must
        // not be replaced by the phase name.
        EXPECT_EQ(p->NMaterialSettings::GetName(), "Phase");
        // Changed first so that the next check can tell the two apart: CreateNew() has to start
        // from the defaults, and a plain copy would be called "edited".
        p->name.SetValue("edited");
        std::unique_ptr<NPhaseSettings> fresh(p->CreateNew());
        EXPECT_EQ(fresh->GetName(), kind.key);
        EXPECT_EQ(Tree(*fresh), Tree(*p));
    }
}

TEST(NPhaseSettingsTest, GroupTreesOfSpiralShelfAndDrillPhases)
{
    NFinishMaterialSettings finish;
    // The order is compared as well as the names, so moving a parameter or adding one breaks this
    // test.
    const std::vector<std::string> spiral = {
        "name",
        "Spiral/GeneralSettings/toolRpm",
        "Spiral/GeneralSettings/takeOff",
        "Spiral/GeneralSettings/fragments",
        "Spiral/SpiralInSettings/distance",
        "Spiral/SpiralInSettings/speed",
        "Spiral/SpiralInSettings/angle",
        "Spiral/SpiralInSettings/contactAngle",
        "Spiral/SpiralSettings/method",
        "Spiral/SpiralSettings/feed",
        "Spiral/SpiralSettings/speed",
        "Spiral/SpiralOutSettings/distance",
        "Spiral/SpiralOutSettings/speed",
        "Spiral/SpiralOutSettings/angle",
        "Spiral/TwoPhaseSpiralSettings/firstCutFeed",
        "Spiral/TwoPhaseSpiralSettings/firstCutSpeed",
        "Spiral/TwoPhaseSpiralSettings/skimCutTakeOffX",
        "Spiral/TwoPhaseSpiralSettings/skimCutFeed",
        "Spiral/TwoPhaseSpiralSettings/skimCutSpeed",
    };
    EXPECT_EQ(Tree(finish), spiral);

    NShelfMaterialSettings shelf;
    const auto shelfTree = Tree(shelf);
    // Index 17 directly follows skimCutTakeOffX, which is entry 16 when "name" is counted as 0.
    // The finishing tree above has skimCutFeed at 17, so the Z take-off is an extra that the shelf
    // phase exposes.
    EXPECT_EQ(shelfTree[17], "Spiral/TwoPhaseSpiralSettings/skimCutTakeOffZ");
    EXPECT_EQ(shelfTree.back(), "SegmentedShelfSettings/pathExtension");

    NDrillMaterialSettings drill;
    const auto drillTree = Tree(drill);
    const std::vector<std::string> expectedStart = {
        "name",
        "DrillToolMaterialSettings/General/toolRpm",
        "DrillToolMaterialSettings/General/takeOff",
        "DrillToolMaterialSettings/General/fragments",
        "DrillToolMaterialSettings/Entry/safetyDistance",
    };
    // Only the first five entries are compared here, and the last one below.
    EXPECT_EQ(std::vector<std::string>(drillTree.begin(), drillTree.begin() + 5), expectedStart);
    EXPECT_EQ(drillTree.back(), "DrillToolMaterialSettings/Widening/pullbackSpeed");
    // Entry and Exit both report index 0, so the index does not tell these two groups apart.
    EXPECT_EQ(drill.mDrillToolMaterialSettings.mEntry.GetGroup()->GetIndex(), 0u);
    EXPECT_EQ(drill.mDrillToolMaterialSettings.mExit.GetGroup()->GetIndex(), 0u);
    // The take-off appears in the drill tree above and yet is hidden: being in the tree and being
    // shown are separate things.
    EXPECT_FALSE(drill.mDrillToolMaterialSettings.mGeneral.takeOff.IsVisible());
    EXPECT_TRUE(drill.mDrillToolMaterialSettings.mGeneral.toolRpm.IsVisible());
    EXPECT_EQ(drill.mDrillToolMaterialSettings.mGeneral.toolRpm.GetUILabel(), "K (RPM)");
}

TEST(NPhaseSettingsTest, VisibilityFollowsTakeOffAndMethod)
{
    NFinishMaterialSettings finish; // follows the take-off
    NSpiralToolMaterialSettings& s = finish.mSpiralToolSettings;
    // Takes a snapshot of eight flags in a fixed order: tool speed, spiral-in, spiral, spiral
    // feed, spiral-out, two-phase, take-off and fragments. The expected vectors below must keep
    // that order.
    auto shown = [&] {
        return std::vector<bool>{s.mGeneral.toolRpm.IsVisible(),
                                 s.mSpiralIn.MaterialSettingsGroupVisible.GetValue(),
                                 s.mSpiral.MaterialSettingsGroupVisible.GetValue(),
                                 s.mSpiral.feed.IsVisible(),
                                 s.mSpiralOut.MaterialSettingsGroupVisible.GetValue(),
                                 s.mTwoPhase.MaterialSettingsGroupVisible.GetValue(),
                                 s.mGeneral.takeOff.IsVisible(),
                                 s.mGeneral.fragments.IsVisible()};
    };
    // The starting state has a take-off above zero and method 1: everything is shown except the
    // two-phase group and the fragments.
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true, true, false, true, false}));
    // A take-off of zero hides everything but the take-off itself, which has to stay visible so
    // that it can be raised again.
    s.mGeneral.takeOff.SetValue(0.0);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, false, false, true, false}));
    // Method 4 normally shows the two-phase group, but the zero take-off has priority and nothing
    // changes.
    s.mSpiral.method.GoToID(4);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, false, false, true, false}));
    // Even 0.001 counts as a take-off. The method chosen while everything was hidden now takes
    // effect: the two-phase group appears and the single spiral feed goes.
    s.mGeneral.takeOff.SetValue(0.001);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, false, true, true, true, false}));
    s.mSpiral.method.GoToID(1);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true, true, false, true, false}));

    NRoughMaterialSettings rough; // ignores the take-off
    rough.mSpiralToolSettings.mGeneral.takeOff.SetValue(0.0);
    EXPECT_TRUE(rough.mSpiralToolSettings.mGeneral.toolRpm.IsVisible());
    EXPECT_TRUE(rough.mSpiralToolSettings.mSpiralOut.MaterialSettingsGroupVisible.GetValue());
}

TEST(NPhaseSettingsTest, ResetButtonsRestoreTheirScope)
{
    NFinishMaterialSettings finish;
    NSpiralToolMaterialSettings& s = finish.mSpiralToolSettings;
    s.mGeneral.takeOff.SetValue(0.0);
    s.mGeneral.toolRpm.SetValue(12);
    s.mSpiral.method.GoToID(4);
    // A text other than "RESET" must change nothing, so the speed is still 12 afterwards.
    s.mResetButton.SetReceivedValue("NOPE");
    EXPECT_DOUBLE_EQ(s.mGeneral.toolRpm.GetValue(), 12);
    s.mResetButton.SetReceivedValue("RESET");
    // The button clears its received text once the reset is done.
    EXPECT_EQ(s.mResetButton.GetReceivedValue(), "");
    EXPECT_DOUBLE_EQ(s.mGeneral.takeOff.GetValue(), 0.01);
    EXPECT_DOUBLE_EQ(s.mGeneral.toolRpm.GetValue(), 5);
    EXPECT_EQ(s.mSpiral.method.GetId(), 1); // the method's default is an offered item
    // The take-off was zero before, which hid the speed. The reset must therefore bring back the
    // visibility too and not just the values.
    EXPECT_TRUE(s.mGeneral.toolRpm.IsVisible());

    NShelfMaterialSettings shelf; // the spiral reset leaves the shelf block alone
    shelf.mSegmentedShelfSettings.cwFeed.SetValue(3);
    shelf.mSpiralToolSettings.mResetButton.SetReceivedValue("RESET");
    EXPECT_DOUBLE_EQ(shelf.mSegmentedShelfSettings.cwFeed.GetValue(), 3);

    NGrooveMaterialSettings groove;
    groove.mGrooveWideningSettings.wideningFeed.SetValue(0.3);
    groove.mSpiralToolSettings.mGeneral.takeOff.SetValue(2);
    groove.name.SetValue("x");
    // Lower case does not count, so the widening feed keeps its 0.3.
    groove.mResetButton.SetReceivedValue("reset");
    EXPECT_DOUBLE_EQ(groove.mGrooveWideningSettings.wideningFeed.GetValue(), 0.3);
    // The phase's own button reaches further than the one on the spiral settings: it restores the
    // widening block, the spiral block inside it and the phase name, changed to "x" above.
    groove.mResetButton.SetReceivedValue("RESET");
    EXPECT_DOUBLE_EQ(groove.mGrooveWideningSettings.wideningFeed.GetValue(), 0.01);
    EXPECT_DOUBLE_EQ(groove.mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.01);
    EXPECT_EQ(groove.GetName(), "Grooving");
    EXPECT_EQ(groove.mResetButton.GetReceivedValue(), "");

    NDrillMaterialSettings drill;
    NDrillToolMaterialSettings& d = drill.mDrillToolMaterialSettings;
    // Values are changed in three different drill blocks, so that the single reset has to reach
    // each of them.
    d.mDrill.pullback.GoToID(1);
    d.mWidening.method.GoToID(1);
    d.mEntry.toolRpm.SetValue(20);
    d.mWidening.feed.SetValue(300);
    drill.mResetButton.SetReceivedValue("RESET");
    EXPECT_EQ(d.mDrill.pullback.GetId(), 0);
    EXPECT_EQ(d.mWidening.method.GetId(), 0);
    EXPECT_DOUBLE_EQ(d.mEntry.toolRpm.GetValue(), 5);
    EXPECT_DOUBLE_EQ(d.mWidening.feed.GetValue(), 0);
}

TEST(NPhaseSettingsTest, CopiesAreIndependentSnapshots)
{
    NShelfMaterialSettings shelf;
    shelf.mSpiralToolSettings.mTwoPhase.skimCutTakeOffZ.SetValue(1.5);
    // Set to zero so that the tool speed is hidden in the source when it is copied.
    shelf.mSpiralToolSettings.mGeneral.takeOff.SetValue(0.0);
    shelf.mSegmentedShelfSettings.feedZOffset.SetValue(-2);
    NShelfMaterialSettings copy(shelf);
    EXPECT_DOUBLE_EQ(copy.mSpiralToolSettings.mTwoPhase.skimCutTakeOffZ.GetValue(), 1.5);
    EXPECT_DOUBLE_EQ(copy.mSegmentedShelfSettings.feedZOffset.GetValue(), -2);
    // The copy takes over the visibility along with the values. Label and precision must come
    // across too, as the next lines check.
    EXPECT_FALSE(copy.mSpiralToolSettings.mGeneral.toolRpm.IsVisible());
    EXPECT_EQ(copy.mSpiralToolSettings.mGeneral.takeOff.GetUILabel(), "TakeOff");
    EXPECT_EQ(copy.mSpiralToolSettings.mGeneral.takeOff.GetPrecision(), 3u);
    EXPECT_EQ(Tree(copy), Tree(shelf));
    // The copy applies no rules and ignores its reset button.
    copy.mSpiralToolSettings.mGeneral.takeOff.SetValue(1.0);
    // In the original, raising the take-off to 1.0 would show the speed again; in the copy it
    // stays hidden, as it was when copied.
    EXPECT_FALSE(copy.mSpiralToolSettings.mGeneral.toolRpm.IsVisible());
    copy.mSpiralToolSettings.mResetButton.SetReceivedValue("RESET");
    EXPECT_DOUBLE_EQ(copy.mSpiralToolSettings.mGeneral.takeOff.GetValue(), 1.0);
    // The source still has its zero, so the two objects share no parameter.
    EXPECT_DOUBLE_EQ(shelf.mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.0);

    NDrillMaterialSettings drill;
    drill.mDrillToolMaterialSettings.mDrill.pullback.GoToID(1);
    drill.mDrillToolMaterialSettings.mExit.speed.SetValue(7);
    NDrillMaterialSettings drillCopy(drill);
    EXPECT_EQ(drillCopy.mDrillToolMaterialSettings.mDrill.pullback.GetId(), 1);
    EXPECT_DOUBLE_EQ(drillCopy.mDrillToolMaterialSettings.mExit.speed.GetValue(), 7);
    EXPECT_EQ(drillCopy.mDrillToolMaterialSettings.mExit.GetName(), "Exit");
    EXPECT_FALSE(drillCopy.mDrillToolMaterialSettings.mGeneral.takeOff.IsVisible());

    // CopySettingsFrom: the shelf take-off Z follows; a finishing copy has none.
    NShelfMaterialSettings other;
    // Unlike the copy constructor, this writes into an object that already exists.
    other.CopySettingsFrom(shelf);
    EXPECT_DOUBLE_EQ(other.mSpiralToolSettings.mTwoPhase.skimCutTakeOffZ.GetValue(), 1.5);
    EXPECT_DOUBLE_EQ(other.mSegmentedShelfSettings.feedZOffset.GetValue(), -2);
    NFinishMaterialSettings f1, f2;
    // Finishing settings have this member although their tree does not list it. The copy leaves it
    // at 0 in f2, while the ordinary spiral feed of 2 is taken over.
    f1.mSpiralToolSettings.mTwoPhase.skimCutTakeOffZ.SetValue(3);
    f1.mSpiralToolSettings.mSpiral.feed.SetValue(2);
    f2.CopySettingsFrom(f1);
    EXPECT_DOUBLE_EQ(f2.mSpiralToolSettings.mTwoPhase.skimCutTakeOffZ.GetValue(), 0);
    EXPECT_DOUBLE_EQ(f2.mSpiralToolSettings.mSpiral.feed.GetValue(), 2);
}

TEST(NPhaseSettingsTest, RangesOfTheExtraBlocks)
{
    // All cases act on this one block, and their pointers refer to its parameters, so it must be
    // declared before them.
    NMaterialSegmentedShelfSettings shelf;
    struct Case {
        NUtils::NUIDoubleParam* param;
        double value;
        bool valid;
    } cases[] = {{&shelf.ccwFeed, -20, true}, {&shelf.ccwFeed, 20, true}, {&shelf.feedZOffset, -5, true},
                 {&shelf.feedZOffset, 0, true}, {&shelf.feedZOffset, 0.1, false}};
    // For the Z offset 0 is still valid and 0.1 is not, so positive offsets are out, while the
    // counter-clockwise feed accepts both signs up to at least 20. The name and value in the
    // message identify the failing case.
    for (const auto& c : cases) {
        c.param->SetValue(c.value);
        EXPECT_EQ(c.param->IsValid(), c.valid) << c.param->GetName() << " " << c.value;
    }
}

} // namespace
