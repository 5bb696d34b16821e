// The material page and the material-library page over a small material
// library and process data: trees, bindings, choosing, adding and removing
// materials with the dialogs answered by the test.

#include "ui/tests/pages/process/ProcessPageFixture.h"

#include "tooling/NMaterialLibrary.h"
#include "tooling/NPhaseSettings.h"
#include "tooling/NProcessDataLibrary.h"
#include "ui/pages/process/PageMaterial.h"
#include "ui/pages/process/PageMaterialLibrary.h"

#include <memory>

using ProcessPageTest::DumpTree;

namespace {

// The three codes are consecutive: regular itself, then +1 for AR and +2 for Thick. Poly with 20
// therefore gets 20, 21 and 22, so callers space their base codes by at least three to keep them
// distinct. The name goes in without escaping, so it must hold no XML markup characters; the comma
// and space of "Glass, Hi" are fine.
std::string MaterialXml(const std::string& name, int type, int regular, double roughFeed)
{
    return "<Material><name>" + name + "</name><Default_Name>" + name + "</Default_Name><dcs_lmattype>" +
           std::to_string(type) + "</dcs_lmattype><LensType><Regular><dcs_lmatid>" + std::to_string(regular) +
           "</dcs_lmatid><Roughing><RoughFeedPct>" + std::to_string(roughFeed) +
           "</RoughFeedPct></Roughing></Regular><AR><AR_dcs_lmatid>" + std::to_string(regular + 1) +
           "</AR_dcs_lmatid></AR><Thick><Thick_dcs_lmatid>" + std::to_string(regular + 2) +
           "</Thick_dcs_lmatid></Thick></LensType></Material>";
}

// The uid doubles as the tool type's name, and materials is pasted in as ready-made Material
// elements, in the order in which the caller joined them.
std::string ToolTypeXml(const std::string& uid, const std::string& materials)
{
    return "<?xml version=\"1.0\"?>\n<root><ToolType><uid>" + uid + "</uid><name>" + uid + "</name>" + materials +
           "</ToolType></root>\n";
}

// Both phases are present, but only Finishing carries a value. A distinct takeOff for each call
// lets a test tell which tool type's data a copied material came from.
std::string ProcessMaterial(const std::string& name, double takeOff)
{
    return "<Material><name>" + name + "</name><Default_Name>" + name +
           "</Default_Name><Phase><name>Roughing</name></Phase><Phase><name>Finishing</name><Spiral>"
           "<GeneralSettings><takeOff>" +
           std::to_string(takeOff) + "</takeOff></GeneralSettings></Spiral></Phase></Material>";
}

} // namespace

class MaterialPagesTest : public ProcessPageFixture {
protected:
    // Materials in library order; each tool type holds process data of the listed names.
    void Load(const std::string& materials, const std::vector<std::pair<std::string, std::string>>& toolTypes = {})
    {
        // Only the file under defaults is written here; nothing is put at the setup path, so the
        // materials a test sees come from the defaults.
        folder.WriteFile("defaults/materials.xml", "<?xml version=\"1.0\"?>\n<root>" + materials + "</root>\n");
        library = std::make_unique<NMaterialLibrary>(folder / "setup/materials.xml", folder / "defaults/materials.xml");
        library->Load();
        processes = std::make_unique<NProcessDataLibrary>(folder / "setup/process/", folder / "defaults/process/");
        for (const auto& [uid, body] : toolTypes) {
            // The file has to be on disk before ImportFile is given its path.
            folder.WriteFile("setup/process/" + uid + ".xml", ToolTypeXml(uid, body));
            processes->ImportFile(folder / ("setup/process/" + uid + ".xml"),
                                  folder / ("defaults/process/" + uid + ".xml"));
        }
    }
    // Load has to run first: the pages are handed raw pointers to the library, the process data
    // and the link, and the fixture keeps ownership of all three.
    void MakePages()
    {
        materialPage = std::make_unique<PageMaterial>(library.get());
        libraryPage = std::make_unique<PageMaterialLibrary>(library.get(), processes.get(), &link);
    }
    // Called at the start of the fixture's TearDown. Leaving the pages to the member destructors
    // would be too late, because the generator's widgets are cleared before those run. A test that
    // made no pages is fine, as resetting an empty pointer does nothing.
    void DropPages() override
    {
        libraryPage.reset();
        materialPage.reset();
    }
    // Moves the list by label, as a selection made on the program's side instead of one written
    // from the HMI. With equal labels the first one wins.
    void Choose(const std::string& name)
    {
        NUtils::NUIListParam& list = libraryPage->GetMaterialList();
        for (unsigned i = 0; i < list.GetItemCount(); ++i)
            if (list.GetListItem(static_cast<int>(i))->GetLabel() == name) {
                list.GoToIndex(static_cast<int>(i));
                return;
            }
        // A fatal failure leaves only this helper; the calling test goes on with the earlier
        // choice still in place.
        FAIL() << "no material " << name << " in the list";
    }
    // Compares whole names with case, so "poly" is not found when only "Poly" exists.
    bool HasMaterial(const std::string& name) const
    {
        for (unsigned i = 0; i < library->GetNumberOfMaterials(); ++i)
            if (library->GetMaterial(i)->GetName() == name)
                return true;
        return false;
    }
    // An exception from either lookup counts as absent, as does a null result. An unknown uid
    // therefore reads as false too, so the uid must match one that was given to Load.
    bool HasProcessMaterial(const std::string& uid, const std::string& name) const
    {
        try {
            return processes->GetToolType(uid)->GetProcessMaterial(name) != nullptr;
        } catch (const NUtils::NWException&) {
            return false;
        }
    }
    const std::string kCommand = "amqp://pagemateriallibrary_Command_Value";

    // The types run 1, 2, 3, 2. Poly and Trivex share type 2 on purpose for the tests: they show
    // what happens when an index or a selection by type fits two materials.
    const std::string kThree = MaterialXml("CR-39", 1, 10, 55) + MaterialXml("Poly", 2, 20, 60) +
                               MaterialXml("Glass, Hi", 3, 30, 70) + MaterialXml("Trivex", 2, 40, 75);
    // The two tool types list the materials in different orders and with different takeOff values,
    // so a lookup by position or in the wrong tool type shows up. "Glass, Hi" is third with 0.3 in
    // EDGE but first with 0.4 in POL. Trivex has no process data in either.
    const std::vector<std::pair<std::string, std::string>> kTypes = {
        {"EDGE", ProcessMaterial("CR-39", 0.1) + ProcessMaterial("Poly", 0.2) + ProcessMaterial("Glass, Hi", 0.3)},
        {"POL", ProcessMaterial("Glass, Hi", 0.4) + ProcessMaterial("CR-39", 0.5) + ProcessMaterial("Poly", 0.6)}};

    // Declared ahead of the pages that keep its address; members are destroyed in reverse order,
    // so it outlives them.
    ResponderLink link;
    std::unique_ptr<NMaterialLibrary> library;
    std::unique_ptr<NProcessDataLibrary> processes;
    std::unique_ptr<PageMaterial> materialPage;
    std::unique_ptr<PageMaterialLibrary> libraryPage;
};

TEST_F(MaterialPagesTest, MaterialPageShowsEveryMaterialWithItsFourTabs)
{
    Load(kThree);
    MakePages();
    EXPECT_TRUE(MatchesGoldenText("pages/material_page.txt", DumpTree(*materialPage)));

    const UxPageDataTree& tree = *materialPage->pageDataTree;
    // Fatal, because the lines below index items up to 3 without a bounds check.
    ASSERT_EQ(tree.listItems.size(), 4u) << "the placeholder never becomes an item";
    // Items 1 and 3 are Poly and Trivex, both of type 2, so the index alone does not identify an
    // item.
    EXPECT_EQ(tree.listItems[1].itemIndex, tree.listItems[3].itemIndex) << "items are indexed by material type";
    const UxDataTreeTab& ar = tree.listItems[2].tabs.at(2);
    EXPECT_EQ(ar.tabLabel.value, "AR");
    // The material's name is part of the address exactly as written, comma and space included.
    // Changing how names enter addresses breaks this line and the writes in the other tests.
    EXPECT_EQ(ar.groups.at(0).widgets.at(2).intWidget->currentValue.value_URI,
              "amqp://pagematerial_Glass, Hi_AR_AR__AR_dcs_lmatid_Value");
    EXPECT_TRUE(tree.listItems[0].tabs[0].groups[0].widgets.at(1).intWidget->disable.value)
        << "the material type is shown but not editable";

    // The value is read back from the library and not from the page, which proves that the write
    // passed through the binding to the data. The second write does the same for a value one level
    // deeper, in the Thick lens settings.
    Write("amqp://pagematerial_Poly__PolishWaterPumpPct_Value", "44");
    EXPECT_DOUBLE_EQ(library->GetMaterialByName("Poly")->polishWaterPumpPct.GetValue(), 44);
    Write("amqp://pagematerial_Poly_Thick_Thick__RoughFeedPct_Value", "81");
    EXPECT_DOUBLE_EQ(library->GetMaterialByName("Poly")->thick.RoughFeedPct.GetValue(), 81);
}

TEST_F(MaterialPagesTest, EmptyLibraryGivesEmptyPages)
{
    // The XML is a root element with no children, and no tool types are loaded.
    Load("");
    MakePages();
    EXPECT_TRUE(materialPage->pageDataTree->listItems.empty());
    ASSERT_EQ(libraryPage->pageDataTree->listItems.size(), 1u);
    EXPECT_EQ(libraryPage->pageDataTree->listItems[0].tabs.at(0).groups.size(), 1u) << "only the list group";
}

TEST_F(MaterialPagesTest, LibraryPageShowsTheChosenMaterialsGroupOnly)
{
    Load(kThree, kTypes);
    MakePages();
    EXPECT_TRUE(MatchesGoldenText("pages/material_library_page.txt", DumpTree(*libraryPage)));
    const auto& groups = libraryPage->pageDataTree->listItems[0].tabs[0].groups;
    // One list group plus one group for each of the four materials, so material i sits at groups[i
    // + 1]: CR-39 at 1, Poly at 2, "Glass, Hi" at 3.
    ASSERT_EQ(groups.size(), 5u);
    // Nothing has been chosen by the test yet; the first material is the one shown at the start.
    EXPECT_TRUE(groups[1].groupVisible.value);
    EXPECT_FALSE(groups[2].groupVisible.value);
    EXPECT_TRUE(groups[1].widgets.at(5).actionWidget->disable.value) << "CR-39 is built in";
    EXPECT_FALSE(groups[3].widgets.at(5).actionWidget->disable.value);

    libraryPage->ShowHideGroups();
    // Discards what has been sent so far, so that the Drain after the write holds only what the
    // new choice caused.
    Drain();
    const std::string listAddress = groups[0].widgets[0].selectionWidget->currentUID.value_URI;
    Write(listAddress, "2"); // the first material of type 2: Poly
    // This list has no entry for the list group, so the numbering is one lower than in groups:
    // Poly is shown[1] here and groups[2] above.
    const auto& shown = libraryPage->GetMaterialGroups();
    EXPECT_FALSE(shown[0].IsVisible());
    EXPECT_TRUE(shown[1].IsVisible());
    EXPECT_FALSE(shown[2].IsVisible());
    EXPECT_FALSE(shown[3].IsVisible()) << "a later material of the same type";
    const Sent sent = Drain();
    EXPECT_EQ(LastSent(sent, "amqp://pagemateriallibrary_Poly__Visible_Value"), "true");
    EXPECT_EQ(LastSent(sent, "amqp://pagemateriallibrary_CR-39__Visible_Value"), "false");
}

TEST_F(MaterialPagesTest, AddCopiesTheChosenMaterialIntoEveryLibraryAndAsksForTheRestart)
{
    Load(kThree, kTypes);
    MakePages();
    Choose("Glass, Hi");
    // Queued before the command is written; with an empty queue the link would answer OK with an
    // empty name, and no material would be added.
    link.answers = {{NCycleMessage::RES_OK, "Glass 2"}};
    Write(kCommand, "AddMaterial");

    ASSERT_TRUE(HasMaterial("Glass 2"));
    NMaterial* added = library->GetMaterialByName("Glass 2");
    // The default name still points at the source material, while the name is the one typed into
    // the dialog.
    EXPECT_EQ(added->GetDefaultName(), "Glass, Hi");
    EXPECT_DOUBLE_EQ(added->regular.RoughFeedPct.GetValue(), 70);
    // The source has code 30, so a 0 here cannot be mistaken for a copied value.
    EXPECT_EQ(added->regular.LMATID.GetValue(), 0) << "codes are not copied";
    // Each copy must come from the same tool type's own "Glass, Hi": 0.3 in EDGE and 0.4 in POL.
    // Copying one tool type's data into both would fail for one of them.
    for (const auto& [uid, takeOff] : {std::pair<std::string, double>{"EDGE", 0.3}, {"POL", 0.4}}) {
        NProcessMaterial* process = processes->GetToolType(uid)->GetProcessMaterial("Glass 2");
        EXPECT_EQ(process->GetDefaultName(), "Glass, Hi") << uid;
        ASSERT_EQ(process->GetNumberOfPhases(), 2u) << uid;
        // The spiral settings are reached through the finishing type, so the cast also checks that
        // the copied phase kept its concrete type.
        auto* finishing = dynamic_cast<NFinishMaterialSettings*>(process->GetPhaseSettings("Finishing"));
        ASSERT_NE(finishing, nullptr);
        EXPECT_DOUBLE_EQ(finishing->mSpiralToolSettings.mGeneral.takeOff.GetValue(), takeOff) << uid;
    }
    ASSERT_EQ(link.dialogs.size(), 1u);
    EXPECT_EQ(link.dialogs[0].type, NCycleMessage::MSG_TYPE_INPUT);
    EXPECT_EQ(link.dialogs[0].buttons, NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    ASSERT_EQ(link.restarts.size(), 1u);
    EXPECT_EQ(link.restarts[0].text, "To finish the change press OK to reboot");
    EXPECT_EQ(link.restarts[0].buttons, NCycleMessage::MSG_BUTTONS_OK);
    EXPECT_EQ(libraryPage->GetCommand().GetValue(), "AddMaterial");
}

TEST_F(MaterialPagesTest, RefusedOrCancelledAddsChangeNothing)
{
    // "Old" exists in EDGE's process data but not in the material library, which separates the two
    // name checks. POL holds only CR-39, so copying Poly works for EDGE but finds no source in
    // POL.
    Load(kThree, {{"EDGE", ProcessMaterial("CR-39", 0.1) + ProcessMaterial("Poly", 0.2) +
                               ProcessMaterial("Glass, Hi", 0.3) + ProcessMaterial("Old", 0.3)},
                  {"POL", ProcessMaterial("CR-39", 0.1)}});
    MakePages();
    // The reported flag separates refusals that raise an error from answers that are dropped
    // silently: cancel, empty and blank add no error. The names "poly" and "OLD" differ from the
    // existing ones only in case and are still refused.
    const struct {
        std::string chosen;
        ResponderLink::Answer answer;
        bool reported;
        const char* why;
    } cases[] = {
        {"Poly", {NCycleMessage::RES_CANCEL, "New"}, false, "cancelled"},
        {"Poly", {NCycleMessage::RES_OK, ""}, false, "empty name"},
        {"Poly", {NCycleMessage::RES_OK, "   "}, false, "blank name"},
        {"Poly", {NCycleMessage::RES_OK, "poly"}, true, "name of a material"},
        {"Poly", {NCycleMessage::RES_OK, "OLD"}, true, "name already in the process data"},
        {"Poly", {NCycleMessage::RES_OK, "New"}, true, "a tool type lacks the source"},
    };
    for (const auto& c : cases) {
        Choose(c.chosen);
        // Replaces the whole queue, so an answer left unused by one case cannot reach the next.
        link.answers = {c.answer};
        const std::size_t errors = link.Errors().size();
        const unsigned count = library->GetNumberOfMaterials();
        // The command can still hold "AddMaterial" from the previous round; clearing it makes the
        // next write a real change of value.
        Write(kCommand, "");
        Write(kCommand, "AddMaterial");
        EXPECT_EQ(library->GetNumberOfMaterials(), count) << c.why;
        // Matters most in the last case: EDGE has the source and POL does not, so a copy made tool
        // type by tool type could leave "New" behind in EDGE.
        EXPECT_FALSE(HasProcessMaterial("EDGE", "New")) << c.why;
        // Compared with the count taken before the command, because the errors of earlier cases
        // stay in the link.
        EXPECT_EQ(link.Errors().size(), errors + (c.reported ? 1u : 0u)) << c.why;
        EXPECT_TRUE(link.restarts.empty()) << c.why;
    }
    ASSERT_FALSE(link.dialogs.empty());
    // Relies on the cancelled case being first in the table: its input prompt is dialogs[0] and
    // the screen change that follows is dialogs[1].
    EXPECT_EQ(link.dialogs[1].type, NCycleMessage::MSG_TYPE_SHOW_SCREEN) << "a cancel shows screen 6";
    EXPECT_EQ(link.dialogs[1].intValueA, 6);
}

TEST_F(MaterialPagesTest, RemoveDeletesTheMaterialAndEveryPageLetsGoOfItAtOnce)
{
    Load(kThree, kTypes);
    MakePages();
    // Kept as a key for counting bindings; after the removal the test itself never reads through
    // it.
    NMaterial* glass = library->GetMaterialByName("Glass, Hi");
    // Without bindings at the start, the zero counts after the removal would prove nothing.
    ASSERT_GT(materialPage->BindingsOf(glass), 0u);
    ASSERT_GT(libraryPage->BindingsOf(glass), 0u);
    // Declining the reboot does not undo the removal: everything below must already hold without a
    // restart.
    link.restartAnswer = NCycleMessage::RES_CANCEL; // the reboot is declined
    Choose("Glass, Hi");
    Write(kCommand, "RemoveMaterial");

    EXPECT_FALSE(HasMaterial("Glass, Hi"));
    EXPECT_EQ(materialPage->BindingsOf(glass), 0u);
    EXPECT_EQ(libraryPage->BindingsOf(glass), 0u);
    EXPECT_EQ(libraryPage->GetCommand().GetValue(), "");
    EXPECT_EQ(link.restarts.size(), 1u);
    NUtils::NUIListParam& list = libraryPage->GetMaterialList();
    for (unsigned i = 0; i < list.GetItemCount(); ++i)
        EXPECT_NE(list.GetListItem(static_cast<int>(i))->GetLabel(), "Glass, Hi");
    EXPECT_EQ(list.GetItem(), nullptr) << "the choice moves to the placeholder";
    EXPECT_TRUE(libraryPage->GetMaterialGroups()[2].IsVisible()) << "no choice leaves the groups as they were";
    EXPECT_FALSE(libraryPage->GetMaterialGroups()[1].IsVisible());

    // The HMI still shows the old widgets: their writes go nowhere.
    Write("amqp://pagematerial_Glass, Hi__PolishWaterPumpPct_Value", "12");
    Write("amqp://pagemateriallibrary_Glass, Hi__dcs_lmattype_Value", "9");
    EXPECT_TRUE(HasMaterial("Poly"));
}

TEST_F(MaterialPagesTest, BuiltInMaterialsAreNeverRemoved)
{
    Load(kThree, kTypes);
    MakePages();
    Choose("CR-39");
    // Written straight to the command's address, past the disabled button, so the refusal has to
    // come from the command's handling. It shows as one error and no restart prompt.
    Write(kCommand, "RemoveMaterial");
    EXPECT_TRUE(HasMaterial("CR-39"));
    EXPECT_EQ(link.Errors().size(), 1u);
    EXPECT_TRUE(link.restarts.empty());
}
