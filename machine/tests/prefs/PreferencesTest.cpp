// The cycle preferences: their two files, the probe-order / initial-probe
// style exclusion, out-of-range values and the vacuum flags.
#include "../core/CoreTestSupport.h"

#include "machine/prefs/NPreferences.h"
#include "machine/tests/MachineTestSupport.h"

#include <gtest/gtest.h>

using CoreTest::MachineFolder;
using NUtils::NListParam;

namespace {

using MachineTestSupport::Element;

// Checks the cycle preferences in memory and through setup/preferences.xml and
// setup/vacuumpreferences.xml. Construction gives the defaults; AddToSetupSystem then loads what
// the files hold and writes the vacuum file. Values are applied in the group's order, which
// matters because probe order and initial-probe style reset each other. Each test creates its
// folder before the preferences, so the folder is destroyed after them.
std::string Xml(const std::string& body) { return "<?xml version=\"1.0\"?>\n<root>" + body + "</root>\n"; }

// Searches by name because the flags are kept in a plain vector. An unknown name gives null, and
// the callers dereference the result directly, so pass only names the vector holds.
NUtils::NBoolParam* Flag(NPreferences& prefs, const std::string& name)
{
    for (NUtils::NBoolParam* flag : prefs.VacuumFlags)
        if (flag->GetName() == name)
            return flag;
    return nullptr;
}

TEST(Preferences, GroupOrderVacuumListAndDefaults)
{
    MachineFolder folder;
    NPreferences prefs;
    std::vector<std::string> names;
    for (unsigned i = 0; i < prefs.GetNumberOfParam(); ++i)
        names.push_back(prefs.GetParam(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"SimulateProbing", "CycleLoop", "ProbeLoop", "checkHomingError",
                                               "WheelCleaningBrushDia", "softwareUpdateNotification", "ProbeOrder",
                                               "InitProbeStyle", "CleanGrooves", "AutoAcceptToolpathQuestions",
                                               "INC_CAL_CHANGE", "RimPolishDryTakeoff", "BevelPolishBevelTakeoff",
                                               "DefaultGrooveTool", "InstalledChuck", "InstalledClamp",
                                               "OnlineBackup", "AllowSlowdown"}));
    EXPECT_EQ(prefs.GetDescription(), "Cycle");
    EXPECT_FALSE(prefs.softwareUpdateNotification.IsVisible());
    EXPECT_FALSE(prefs.SBBeforePolish.IsVisible());
    EXPECT_TRUE(prefs.CleanGrooves.GetValue());
    EXPECT_TRUE(prefs.INC_CAL_CHANGE.GetValue());
    EXPECT_EQ(prefs.WheelCleaningBrushDia.GetUnit(), NUtils::NUIParam::UNIT_MM);
    // The job's copy bears the same name as the stored default, so a name alone does not tell them
    // apart; the group lists that name once.
    EXPECT_EQ(prefs.ActiveInitProbeStyle.GetName(), "InitProbeStyle");
    EXPECT_EQ(prefs.ActiveProbeOrder.GetListItem(1)->GetLabel(), "Before Rough");
    EXPECT_EQ(prefs.InitProbeStyle.GetListItem(4)->GetLabel(), "Force Thick Decentration");

    // Vacuum items: phase type ids, the flag as item, hidden ones not displayed.
    ASSERT_EQ(prefs.VacuumPhases.GetItemCount(), 14u);
    // The loop below indexes the items and the flags together, so both sizes must hold before it
    // starts.
    ASSERT_EQ(prefs.VacuumFlags.size(), 14u);
    // The order is the list's own, not ascending: 31 stands fourth. Item i and flag i belong
    // together, so an entry added to one needs its partner at the same place in the other.
    const int ids[] = {2, 3, 8, 31, 13, 15, 17, 18, 19, 21, 23, 25, 27, 30};
    for (unsigned i = 0; i < 14; ++i) {
        NUtils::NListItem* item = prefs.VacuumPhases.GetListItem(static_cast<int>(i));
        EXPECT_EQ(item->GetId(), ids[i]);
        // The item points to the flag itself, so a change made through the list is a change of the
        // preference.
        EXPECT_EQ(item->GetItem(), prefs.VacuumFlags[i]);
        // Hidden phases keep their item and flag and are merely disabled, which is why the list
        // has 14 entries and not 10.
        const bool hidden = ids[i] == 17 || ids[i] == 18 || ids[i] == 25 || ids[i] == 30;
        EXPECT_EQ(item->IsEnabled(), !hidden) << ids[i];
    }
    EXPECT_EQ(prefs.VacuumPhases.GetListItem(10)->GetLabel(), "Back SB");
    EXPECT_TRUE(Flag(prefs, "ROUGHING")->GetValue());
    EXPECT_FALSE(Flag(prefs, "DRY_POLISHING")->GetValue());
}

TEST(Preferences, ChoosingOneProbingDefaultResetsTheOther)
{
    MachineFolder folder;
    NPreferences prefs;
    // Traced as style/order: 1/0, then order 1 gives 0/1, order 0 gives 0/0, and style 3 gives
    // 3/0. The two are never both non-zero.
    prefs.InitProbeStyle.GoToID(1, NListParam::CURRENT_MOVED); // FORCE_INITIAL
    EXPECT_EQ(prefs.ProbeOrder.GetId(), 0);
    prefs.ProbeOrder.GoToID(1, NListParam::CURRENT_MOVED); // FINAL_PROBE_ROUGH
    EXPECT_EQ(prefs.InitProbeStyle.GetId(), 0);
    prefs.ProbeOrder.GoToID(0, NListParam::CURRENT_MOVED);
    EXPECT_EQ(prefs.InitProbeStyle.GetId(), 0);
    prefs.InitProbeStyle.GoToID(3, NListParam::CURRENT_MOVED);
    EXPECT_EQ(prefs.ProbeOrder.GetId(), 0);
    // The job's copies are not bound by the rule.
    prefs.ActiveProbeOrder.GoToID(2, NListParam::CURRENT_MOVED);
    // The active order moved to 2, yet the stored style keeps its 3.
    EXPECT_EQ(prefs.InitProbeStyle.GetId(), 3);
    EXPECT_TRUE(prefs.IsChanged());
}

TEST(Preferences, FilesLoadInGroupOrderAndOutOfRangeReadsTheDefault)
{
    MachineFolder folder;
    // Order 1 and style 2 exclude each other. ProbeOrder comes first in the group, so 1 is set and
    // then falls back to 0 when style 2 arrives; swapping the two in the group would let the order
    // win.
    folder.WriteFile("setup/preferences.xml",
                     Xml(Element("ProbeLoop", "100000") + Element("WheelCleaningBrushDia", "80") +
                         Element("ProbeOrder", "1") + Element("InitProbeStyle", "2") + Element("CycleLoop", "true") +
                         Element("RimPolishDryTakeoff", "0.05") + Element("InstalledChuck", "77")));
    // A file without DRILLING; the hidden SHELVING flag is stored false.
    folder.WriteFile("setup/vacuumpreferences.xml",
                     Xml(Element("ROUGHING", "false") + Element("SHELVING", "false")));
    {
        NPreferences prefs;
        // Added before loading, so the list has an entry when the stored 77 is looked up and not
        // found.
        prefs.InstalledChuck.AddItem(std::make_unique<NUtils::NListItem>("NONE", "", -1, false, nullptr));
        prefs.AddToSetupSystem();
        EXPECT_EQ(prefs.ProbeOrder.GetId(), 0); // reset when the style came
        EXPECT_EQ(prefs.InitProbeStyle.GetId(), 2);
        EXPECT_TRUE(prefs.CycleLoop.GetValue());
        // 100000 is out of range and reads as the default 0, not as the nearest limit; likewise
        // the brush's 80 reads as 50.
        EXPECT_EQ(prefs.ProbeLoop.GetValue(), 0);
        EXPECT_DOUBLE_EQ(prefs.WheelCleaningBrushDia.GetValue(), 50.0);
        EXPECT_DOUBLE_EQ(prefs.RimPolishDryTakeoff.GetValue(), 0.05);
        EXPECT_EQ(prefs.InstalledChuck.GetId(), -1); // an id the list does not hold
        EXPECT_FALSE(Flag(prefs, "ROUGHING")->GetValue());
        // Hiding a flag does not stop its stored value from being loaded.
        EXPECT_FALSE(Flag(prefs, "SHELVING")->GetValue());
        // A flag the file lacks keeps its default, so older files with fewer flags still load.
        EXPECT_TRUE(Flag(prefs, "DRILLING")->GetValue());
    }
    // Written back at once with all 14 flags.
    const std::string vacuum = folder.ReadFile("setup/vacuumpreferences.xml");
    EXPECT_NE(vacuum.find(">true</DRILLING>"), std::string::npos) << vacuum;
    EXPECT_NE(vacuum.find(">false</SHELVING>"), std::string::npos);
    // The input held only two flags, so this name shows that the full set was written.
    EXPECT_NE(vacuum.find("ADVANCED_ROUGHING"), std::string::npos);
}

TEST(Preferences, RoundTripThroughTheFiles)
{
    MachineFolder folder;
    {
        NPreferences prefs;
        prefs.AddToSetupSystem();
        // The vacuum file appears on adding alone, before any save call.
        EXPECT_TRUE(folder.Exists("setup/vacuumpreferences.xml"));
        prefs.ProbeLoop.SetValue(3);
        prefs.InitProbeStyle.GoToID(4, NListParam::CURRENT_MOVED);
        prefs.OnlineBackup.SetValue(true);
        prefs.BevelPolishBevelTakeoff.SetValue(0.08);
        Flag(prefs, "FRONT_SAFETY_BEVELING")->SetValue(false);
        NSetupSystem::SaveParamGroups();
        NSetupSystem::Save(true);
    }
    const std::string text = folder.ReadFile("setup/preferences.xml");
    EXPECT_NE(text.find("<ProbeLoop"), std::string::npos) << text;
    EXPECT_LT(text.find("<SimulateProbing"), text.find("<AllowSlowdown"));
    NPreferences again;
    again.AddToSetupSystem();
    EXPECT_EQ(again.ProbeLoop.GetValue(), 3);
    // Style 4 survives the reload because the stored order is 0, and an order of 0 resets nothing.
    EXPECT_EQ(again.InitProbeStyle.GetId(), 4);
    EXPECT_TRUE(again.OnlineBackup.GetValue());
    EXPECT_DOUBLE_EQ(again.BevelPolishBevelTakeoff.GetValue(), 0.08);
    EXPECT_FALSE(Flag(again, "FRONT_SAFETY_BEVELING")->GetValue());
}

} // namespace
