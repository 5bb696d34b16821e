// The process-settings page: one list item per material of a tool type, one
// tab per phase, bound groups and widgets, visibility and reset.

#include "ui/tests/pages/process/ProcessPageFixture.h"

#include "nutils/param/NUIParam.h"
#include "tooling/NPhaseSettings.h"
#include "tooling/NProcessDataLibrary.h"
#include "ui/pages/process/PageProcessSettings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using ProcessPageTest::DumpTree;

namespace {

// Drives a process-settings page from XML that is written into the fixture's folder and imported.
// The string builders nest phases in materials in one tool type, and Load turns the text into a
// library, a tool type and a page over it. The tests then read the page tree, or write to a widget
// address as the HMI would and look for the result in the parameter or in the messages sent back.
// Messages are collected with Drain, which a test calls before the step it wants to observe, so
// that earlier traffic is not taken for the answer. The page points into the library, so it has to
// go before the library is replaced.
std::string ToolType(const std::string& name, const std::string& materials)
{
    return "<?xml version=\"1.0\"?>\n<root><ToolType><uid>T</uid><name>" + name + "</name>" + materials +
           "</ToolType></root>\n";
}

// The one name fills both the name and the default name. It is pasted in unescaped, as the phases
// are, so a name with an ampersand or an angle bracket would break the XML.
std::string Material(const std::string& name, const std::string& phases)
{
    return "<Material><name>" + name + "</name><Default_Name>" + name + "</Default_Name>" + phases + "</Material>";
}

// With no body the phase carries nothing but its name, which is how the tests make a phase without
// stored settings.
std::string Phase(const std::string& name, const std::string& body = "")
{
    return "<Phase><name>" + name + "</name>" + body + "</Phase>";
}

// A spiral phase whose general block holds the take-off.
std::string SpiralPhase(const std::string& name, double takeOff)
{
    // std::to_string writes six decimals, so 0.4 goes into the file as 0.400000.
    return Phase(name, "<Spiral><GeneralSettings><takeOff>" + std::to_string(takeOff) +
                           "</takeOff></GeneralSettings></Spiral>");
}

} // namespace

// Holds one library, its tool type and one page at a time. A test may call Load repeatedly, and
// each call replaces the three together.
class ProcessSettingsPageTest : public ProcessPageFixture {
protected:
    void Load(const std::string& toolTypeName, const std::string& materials)
    {
        // The widgets over an earlier library go before it.
        page.reset();
        // The generator is reached through a static call, so what it holds does not end with the
        // page. It is cleared here, while the old library still exists, because the assignment
        // below destroys that library.
        NUxGenerator::Clear();
        folder.WriteFile("setup/process/t.xml", ToolType(toolTypeName, materials));
        library = std::make_unique<NProcessDataLibrary>(folder / "setup/process/", folder / "defaults/process/");
        // The file has to be on disk before this call. Load passes a path in the defaults folder
        // as well but writes nothing there.
        library->ImportFile(folder / "setup/process/t.xml", folder / "defaults/process/t.xml");
        // The uid is T whatever the tool type is called, so the lookup does not depend on
        // toolTypeName. The pointer belongs to the library and goes stale with the next Load.
        toolType = library->GetToolType("T");
        // The first argument becomes the page id, which also starts the refusal messages. It is
        // not a part of the value addresses.
        page = std::make_unique<PageProcessSettings>("rough", toolType, nullptr);
    }
    void DropPages() override { page.reset(); }

    // Gives the settings of one phase in their concrete class, which differs by phase: the tests
    // ask for the rough class with Roughing, the finish class with Finishing and the drill class
    // with Drilling. A wrong class makes the cast null. EXPECT_NE records that but does not stop,
    // so the caller still gets the null pointer.
    template <class Settings>
    Settings* SettingsOf(const std::string& material, const std::string& phase)
    {
        auto* settings = dynamic_cast<Settings*>(toolType->GetPhaseProcessData(material, phase)->GetSettings());
        EXPECT_NE(settings, nullptr) << material << " " << phase;
        return settings;
    }

    // The declaration order matters: members are destroyed in reverse, so the page goes before the
    // library that owns the tool type it shows.
    std::unique_ptr<NProcessDataLibrary> library;
    NProcessToolType* toolType = nullptr;
    std::unique_ptr<PageProcessSettings> page;
};

TEST_F(ProcessSettingsPageTest, TreeAndValueAddressesFollowMaterialsPhasesAndBlocks)
{
    // Tabs follow the order of the phases, so Roughing is tab 0 and Shelving tab 4. Bare has no
    // phases and becomes item 1.
    Load("Rough",
         Material("CR39", SpiralPhase("Roughing", 0.4) + SpiralPhase("Finishing", 0) + Phase("Grooving") +
                              Phase("Drilling") + Phase("Shelving")) +
             Material("Bare", ""));
    const UxPage& shown = *page;
    EXPECT_EQ(shown.id, "rough");
    EXPECT_TRUE(MatchesGoldenText("pages/process_settings_page.txt", DumpTree(shown)));

    const UxPageDataTree& tree = *shown.pageDataTree;
    ASSERT_EQ(tree.listItems.size(), 2u);
    EXPECT_TRUE(tree.listItems[1].tabs.empty()) << "a material without phases has no tabs";
    const UxDataTreeTab& roughing = tree.listItems[0].tabs[0];
    const UxWidget& takeOff = roughing.groups[0].widgets[1];
    // An assertion rather than an expectation, because the next check reads through doubleWidget.
    ASSERT_TRUE(takeOff.__isset.doubleWidget);
    // The address joins material, tool type, phase, group and parameter: CR39, Rough, Roughing,
    // General and takeOff, with two underscores before the parameter.
    EXPECT_EQ(takeOff.doubleWidget->currentValue.value_URI,
              "amqp://page_process_settings_CR39_Rough_Roughing_General__takeOff_Value");
    EXPECT_EQ(roughing.groups[0].widgets[2].index, 2) << "the hidden fragments widget keeps its place";
    const UxDataTreeTab& shelving = tree.listItems[0].tabs[4];
    // The tab uid is made of material and phase alone, without the tool type that the value
    // address carries.
    EXPECT_EQ(shelving.tabUid, "CR39_Shelving");
    EXPECT_TRUE(shelving.groups.empty()) << "a phase of another kind has an empty tab";
}

TEST_F(ProcessSettingsPageTest, NamesAppearUnchangedInAddressesAndAnEmptyToolTypeHasNoItems)
{
    // These names hold spaces, commas and an underscore. The underscore is the hard one, as it
    // also joins the parts of an address: Hi Idx_1 must come through whole.
    const struct {
        std::string toolType;
        std::string material;
        std::string address;
    } cases[] = {
        {"Back SB, Wide", "Hi Idx_1", "amqp://page_process_settings_Hi Idx_1_Back SB, Wide_Finishing_General__takeOff_Value"},
        {"POLISH", "a,b", "amqp://page_process_settings_a,b_POLISH_Finishing_General__takeOff_Value"},
    };
    for (const auto& c : cases) {
        DropPages();
        Load(c.toolType, Material(c.material, SpiralPhase("Finishing", 0.2)));
        // The at calls throw when an item, tab, group or widget is absent, so a short tree fails
        // the test instead of being read past its end.
        const UxWidget& takeOff = page->pageDataTree->listItems.at(0).tabs.at(0).groups.at(0).widgets.at(1);
        EXPECT_EQ(takeOff.doubleWidget->currentValue.value_URI, c.address);
        EXPECT_EQ(page->pageDataTree->listItems[0].tabs[0].tabUid, c.material + "_Finishing");
    }
    DropPages();
    Load("Rough", "");
    EXPECT_TRUE(page->pageDataTree->listItems.empty());
    EXPECT_TRUE(page->pageDataTree->__isset.selectedItemUid);
    EXPECT_EQ(page->pageDataTree->selectedItemUid.value, "");
}

TEST_F(ProcessSettingsPageTest, HmiWritesReachTheParameterAndChangesReachTheHmi)
{
    Load("Rough", Material("CR39", SpiralPhase("Roughing", 0.4) + Phase("Drilling")));
    auto* rough = SettingsOf<NRoughMaterialSettings>("CR39", "Roughing");
    const std::string root = "amqp://page_process_settings_CR39_Rough_";
    // From the HMI to the parameter: the value travels as text and has to arrive as the number
    // 12.5.
    Write(root + "Roughing_SpiralIn__speed_Value", "12.5");
    EXPECT_DOUBLE_EQ(rough->mSpiralToolSettings.mSpiralIn.speed.GetValue(), 12.5);

    auto* drill = SettingsOf<NDrillMaterialSettings>("CR39", "Drilling");
    // Empties what the build and the write above have sent, so that the next Drain holds the
    // answer to SetValue.
    Drain();
    // The other direction: the value is set on the parameter itself, as the program would do it,
    // and not through an address.
    drill->mDrillToolMaterialSettings.mEntry.safetyDistance.SetValue(1.75);
    const auto sent = LastSent(Drain(), root + "Drilling_Entry__safetyDistance_Value");
    ASSERT_TRUE(sent.has_value()) << "a changed drill value is not published";
    // The text is turned back into a number, so the test does not depend on how many decimals are
    // sent. 1.75 is exact in binary, which makes plain equality sound.
    EXPECT_EQ(std::stod(*sent), 1.75);
}

TEST_F(ProcessSettingsPageTest, GroupVisibilityFollowsTakeOffAndSpiralMethod)
{
    // The two take-offs set the starting point: Roughing has 0.4, Finishing has 0 and so starts
    // with its spiral groups hidden.
    Load("Rough", Material("CR39", SpiralPhase("Roughing", 0.4) + SpiralPhase("Finishing", 0) + Phase("Grooving")));
    const std::string root = "amqp://page_process_settings_CR39_Rough_";
    // Builds the address of a group's visibility from tab and group, for instance
    // Finishing_SpiralIn.
    const auto visible = [&](const std::string& tabAndGroup) {
        return root + tabAndGroup + "__MaterialSettingsGroupVisible_Value";
    };
    // Published at build: a finishing tab without take-off shows only General and Reset.
    const UxDataTreeTab& finishing = page->pageDataTree->listItems[0].tabs[1];
    for (int g : {1, 2, 3, 4}) {
        EXPECT_FALSE(finishing.groups[static_cast<size_t>(g)].groupVisible.value) << g;
        // A hidden group still needs an address, or it could not be shown later without building
        // the page anew.
        EXPECT_FALSE(finishing.groups[static_cast<size_t>(g)].groupVisible.value_URI.empty()) << g;
    }
    EXPECT_TRUE(finishing.groups[0].groupVisible.value);

    Drain();
    // Going from 0 to 0.5 gives the finishing tab a take-off, which has to bring up three of the
    // four hidden groups.
    Write(root + "Finishing_General__takeOff_Value", "0.5");
    Sent sent = Drain();
    EXPECT_EQ(LastSent(sent, visible("Finishing_SpiralIn")), "true");
    EXPECT_EQ(LastSent(sent, visible("Finishing_SpiralOut")), "true");
    EXPECT_EQ(LastSent(sent, visible("Finishing_Spiral")), "true");
    // No value at all means that nothing was sent for this address, so the group stays as it was
    // built, hidden.
    EXPECT_EQ(LastSent(sent, visible("Finishing_TwoPhaseSpiral")), std::nullopt) << "still the standard spiral";

    // Method 4 brings up the two-phase group and at the same time hides the feed widget of the
    // spiral group.
    Write(root + "Finishing_Spiral__method_Value", "4");
    sent = Drain();
    EXPECT_EQ(LastSent(sent, visible("Finishing_TwoPhaseSpiral")), "true");
    EXPECT_EQ(LastSent(sent, root + "Finishing_Spiral__feed_Visible"), "false");

    // Roughing never hides its spiral groups, whatever the take-off.
    Write(root + "Roughing_General__takeOff_Value", "0");
    sent = Drain();
    // This check passes when nothing was sent as well as when true was sent, so the parameter
    // itself is read next.
    EXPECT_NE(LastSent(sent, visible("Roughing_SpiralIn")), "false");
    EXPECT_TRUE(SettingsOf<NRoughMaterialSettings>("CR39", "Roughing")
                    ->mSpiralToolSettings.mSpiralIn.MaterialSettingsGroupVisible.GetValue());

    // Grooving binds only its two-phase group.
    Write(root + "Grooving_Spiral__method_Value", "4");
    sent = Drain();
    EXPECT_EQ(LastSent(sent, visible("Grooving_TwoPhaseSpiral")), "true");
}

TEST_F(ProcessSettingsPageTest, ResetRestoresOnlyThePhaseOfItsTab)
{
    Load("Rough", Material("CR39", SpiralPhase("Roughing", 0.4) + SpiralPhase("Finishing", 0.7) + Phase("Drilling")));
    auto* rough = SettingsOf<NRoughMaterialSettings>("CR39", "Roughing");
    auto* finish = SettingsOf<NFinishMaterialSettings>("CR39", "Finishing");
    auto* drill = SettingsOf<NDrillMaterialSettings>("CR39", "Drilling");
    const std::string root = "amqp://page_process_settings_CR39_Rough_";
    // Finishing and Drilling are both changed first, so that a reset reaching too far would show
    // in the other one. Roughing keeps its loaded 0.4 as a third witness.
    Write(root + "Finishing_SpiralIn__speed_Value", "33");
    Write(root + "Drilling_Drill__biteDepth_Value", "0.9");

    Write(root + "Finishing_ResetToDefault_Value", "RESET");
    EXPECT_TRUE(finish->mSpiralToolSettings.GetGroup()->IsSetToDefault()) << "finishing not reset";
    EXPECT_DOUBLE_EQ(rough->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.4) << "roughing touched";
    // The 0.9 has to survive the finishing reset. Drilling's own reset below then has something to
    // undo.
    EXPECT_DOUBLE_EQ(drill->mDrillToolMaterialSettings.mDrill.biteDepth.GetValue(), 0.9) << "drilling touched";

    Write(root + "Drilling_ResetToDefault_Value", "RESET");
    EXPECT_TRUE(drill->mDrillToolMaterialSettings.GetGroup()->IsSetToDefault()) << "drilling not reset";
    EXPECT_DOUBLE_EQ(rough->mSpiralToolSettings.mGeneral.takeOff.GetValue(), 0.4);
}

TEST_F(ProcessSettingsPageTest, ASettingOutsideItsRangeIsRefusedShownAgainAndThePageSaysWhy)
{
    Load("Rough", Material("CR39", SpiralPhase("Roughing", 0.4) + SpiralPhase("Finishing", 0.7)));
    auto* rough = SettingsOf<NRoughMaterialSettings>("CR39", "Roughing");
    auto* finish = SettingsOf<NFinishMaterialSettings>("CR39", "Finishing");
    NUtils::NUIDoubleParam& takeOff = rough->mSpiralToolSettings.mGeneral.takeOff;
    NUtils::NUIDoubleParam& feed = finish->mSpiralToolSettings.mSpiral.feed;
    NUtils::NUIIntParam& fragments = rough->mSpiralToolSettings.mGeneral.fragments;
    // Known values within range, which the refused writes must leave alone. The take-off already
    // has its 0.4 from the file.
    feed.SetValue(2.0);
    fragments.SetValue(3);
    FakeHmiCycleLink link;
    link.SetCurrentPage("rough");
    // Declared after link, whose address it takes, so it is destroyed first.
    RefusalsToldTo telling(&link);
    const std::string root = "amqp://page_process_settings_CR39_Rough_";
    // One refused write. The value is a function because it has to be read after the write, not
    // when the table is built.
    struct Case {
        std::string address;
        const char* written;
        std::function<std::string()> value; // the parameter's value as the HMI shows it
        std::string kept;
        const char* told;
    };
    // The parameter is taken by reference and captured so, and the returned function reads the
    // live parameter after this lambda has ended. Both sides of the comparison use std::to_string,
    // so 0.4 is compared as 0.400000.
    const auto real = [](NUtils::NUIDoubleParam& p) { return [&p] { return std::to_string(p.GetValue()); }; };
    const auto whole = [&] { return std::to_string(fragments.GetValue()); };
    // The cases cover a value below the range, one above it, one that is not finite, and two texts
    // that are no valid whole number. 4294967297 is 2 to the power of 32 plus 1: cut to 32 bits it
    // would be 1, which lies within 1 to 10, so it has to be refused before any narrowing.
    const std::vector<Case> cases = {
        {root + "Roughing_General__takeOff_Value", "-1e9", real(takeOff), std::to_string(0.4),
         "rough: TakeOff was not changed: -1e9 is outside its range, 0 to 10."},
        {root + "Finishing_Spiral__feed_Value", "1e6", real(feed), std::to_string(2.0),
         "rough: Feed was not changed: 1e6 is outside its range, 0.001 to 20."},
        {root + "Finishing_Spiral__feed_Value", "inf", real(feed), std::to_string(2.0),
         "rough: Feed was not changed: \"inf\" is not a finite number. Its range is 0.001 to 20."},
        {root + "Roughing_General__fragments_Value", "4294967297", whole, "3",
         "rough: Fragments was not changed: \"4294967297\" is not a whole number within its range, 1 to 10."},
        {root + "Roughing_General__fragments_Value", "nan", whole, "3",
         "rough: Fragments was not changed: \"nan\" is not a whole number within its range, 1 to 10."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " <- " + c.written);
        Drain();
        // Keeps whatever the refused write prints out of the test output. Googletest allows one
        // capture of stdout at a time, so it is ended right after the write and its text dropped.
        testing::internal::CaptureStdout();
        Write(c.address, c.written);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.value(), c.kept) << "the old value is kept";
        // The kept value has to be sent again to the same address, as the HMI may still show what
        // was typed.
        EXPECT_EQ(LastSent(Drain(), c.address), c.kept) << "the page shows the old value again";
        // Stops the test before back is called on an empty list.
        ASSERT_FALSE(link.Errors().empty());
        EXPECT_EQ(link.Errors().back(), c.told);
    }
    EXPECT_EQ(link.Errors().size(), cases.size()) << "one report per refused write";

    // Within its range a value is taken without a word.
    Write(root + "Roughing_General__takeOff_Value", "10");
    EXPECT_DOUBLE_EQ(takeOff.GetValue(), 10.0);
    EXPECT_EQ(link.Errors().size(), cases.size());
}
