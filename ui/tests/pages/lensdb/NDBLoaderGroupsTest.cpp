// The "Load" tab's lens-database groups: the eleven published groups, the
// views, the level commands on the files, loading an entry or a Chemistrie
// preset into the job, saving the job as an entry, and names that would
// leave the database folder.

#include "LensDbPageFixture.h"

#include <sstream>

using namespace NUtils;

namespace {

using LensDbTest::Writes;

using DBLoaderGroups = LensDbPageFixture;

// Which of the eleven groups the HMI shows, by their flags' values.
std::vector<bool> Views(NDBLoaderGroups& g)
{
    return {g.GetEditMainFilter().GetValue(), g.GetLoadDBParam().GetValue(), g.GetEditSelect().GetValue(),
            g.GetEditMfr().GetValue(),        g.GetEditModel().GetValue(),   g.GetEditEye().GetValue(),
            g.GetSelectChem().GetValue()};
}
const std::vector<bool> kMainView = {true, true, true, false, false, false, false};

} // namespace

TEST_F(DBLoaderGroups, ElevenGroupsWithTheirLabelsIndexesAndAddresses)
{
    NDBLoaderGroups& g = MakeGroups();
    const std::vector<UxWidgetGroup>& groups = *g.GetGroups();
    ASSERT_EQ(groups.size(), 11u);

    struct Expected {
        const char* label;
        const char* uid;
        int column;
        const char* visibleWith;
        size_t widgets;
    };
    const std::vector<Expected> table = {
        {"Type", "1", 1, "EditMainFilter", 1},    {"Filter", "2", 1, "LoadDBParam", 5},
        {"Edit Select", "3", 2, "EditSelect", 3}, {"Select MFR", "4", 1, "EditMfr", 4},
        {"Edit MFR", "5", 2, "EditMfr", 4},       {"Select Model", "6", 1, "EditModel", 4},
        {"Edit Model", "7", 2, "EditModel", 4},   {"Select Eye", "8", 1, "EditEye", 4},
        {"Edit Eye", "9", 2, "EditEye", 4},       {"Chemsitrie", "7", 2, "SelectChem", 2},
        {"Search & Load", "8", 2, "EditMainFilter", 1},
    };
    for (size_t i = 0; i < table.size(); ++i) {
        const UxWidgetGroup& group = groups[i];
        SCOPED_TRACE(table[i].label);
        EXPECT_EQ(group.groupLabel.value, table[i].label);
        EXPECT_EQ(group.groupUid, table[i].uid);
        EXPECT_EQ(std::to_string(group.groupIndex), table[i].uid);
        EXPECT_EQ(static_cast<int>(group.col), table[i].column);
        EXPECT_EQ(group.groupVisible.value_URI, std::string(kPrefix) + "_" + table[i].visibleWith + "_Value");
        ASSERT_EQ(group.widgets.size(), table[i].widgets);
        for (size_t w = 0; w < group.widgets.size(); ++w)
            EXPECT_EQ(group.widgets[w].index, static_cast<int16_t>(w + 1));
    }
    // Right after construction: the main view, on "Frame".
    EXPECT_EQ(Views(g), kMainView);
    EXPECT_EQ(g.GetTypeParam().GetId(), 1);
    const std::vector<bool> shown = {true, true, true, false, false, false, false, false, false, false, true};
    for (size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ(groups[i].groupVisible.value, shown[i]) << groups[i].groupLabel.value;

    // The "Filter" fields show the selections and are never typed into.
    for (size_t w = 0; w < 3; ++w)
        EXPECT_TRUE(groups[1].widgets[w].stringWidget->disable.value);
    EXPECT_EQ(groups[1].widgets[0].stringWidget->label.value, "Mfr");
    // A button writes its word into "Command"; its label is the English text.
    ASSERT_TRUE(groups[1].widgets[3].actionWidget);
    const UxCommand& load = *groups[1].widgets[3].actionWidget;
    EXPECT_EQ(load.label.value, "Load File");
    EXPECT_EQ(load.valueData.value, "LOAD_FILE");
    EXPECT_EQ(load.value_URI, std::string(kPrefix) + "_Command_Value");
    // Add and rename work only in edit mode; delete and back always.
    const std::vector<UxWidget>& editMfr = groups[4].widgets;
    EXPECT_EQ(editMfr[0].actionWidget->disable.value_URI, std::string(kPrefix) + "_MFR_DISABLES__Disable_Value");
    EXPECT_TRUE(editMfr[0].actionWidget->disable.value);
    EXPECT_EQ(editMfr[2].actionWidget->disable.value_URI, editMfr[0].actionWidget->disable.value_URI);
    EXPECT_FALSE(editMfr[1].actionWidget->disable.__isset.value_URI);
    EXPECT_FALSE(editMfr[3].actionWidget->disable.value);
    EXPECT_EQ(groups[8].widgets[2].actionWidget->label.value, "Rename Eye");

    // Every byte of the groups as published.
    std::ostringstream text;
    for (const UxWidgetGroup& group : groups)
        text << group << "\n";
    EXPECT_TRUE(MatchesGoldenText("pages/lensdb_groups.txt", text.str()));
}

TEST_F(DBLoaderGroups, ViewsFollowTheTypeOnceTheJobIsReadyAndTheEditCommands)
{
    SeedFrames();
    NDBLoaderGroups& g = MakeGroups();
    // Before any job data and any command, a type change does nothing here.
    g.GetTypeParam().GoToID(3);
    EXPECT_EQ(Views(g), kMainView);
    EXPECT_FALSE(g.AreFiltersReady());

    // The first ready job: the view follows the current type at once.
    JobReady("Acme", "X1", 52);
    EXPECT_TRUE(g.AreFiltersReady());
    EXPECT_EQ(Views(g), (std::vector<bool>{true, false, false, false, false, false, true}));
    g.GetTypeParam().GoToID(1);
    EXPECT_EQ(Views(g), kMainView);
    EXPECT_EQ(g.GetLoadStrings().DB_MFR_List.GetValue(), "Acme;Zeta");
    EXPECT_EQ(g.GetMfrLoader().List.GetValue(), "Acme;Zeta");
    // "Chem" emptied the lists and with them the choices: choose again.
    EXPECT_EQ(g.GetMfrLoader().Selection.GetValue(), "");
    g.GetMfrLoader().Selection.SetValue("Acme");
    g.GetModelLoader().Selection.SetValue("X1");
    g.GetEyeLoader().Selection.SetValue("52");
    EXPECT_EQ(g.GetEyeLoader().List.GetValue(), "52;54");

    Press("EDIT_MODEL");
    EXPECT_EQ(Views(g), (std::vector<bool>{false, false, false, false, true, false, false}));
    EXPECT_EQ(g.GetCommandParam().GetValue(), "");
    Press("EDIT_EYE");
    EXPECT_EQ(Views(g), (std::vector<bool>{false, false, false, false, false, true, false}));
    Press("BACK");
    EXPECT_EQ(Views(g), kMainView);
    EXPECT_EQ(g.GetMfrLoader().Selection.GetValue(), "Acme");
    EXPECT_EQ(g.GetModelLoader().Selection.GetValue(), "X1");
    EXPECT_EQ(g.GetEyeLoader().Selection.GetValue(), "52");

    // A new manufacturer choice empties the deeper choices.
    g.GetMfrLoader().Selection.SetValue("Zeta");
    EXPECT_EQ(g.GetModelLoader().Selection.GetValue(), "");
    EXPECT_EQ(g.GetEyeLoader().Selection.GetValue(), "");

    // A load starting ends edit mode on every level.
    g.GetModelLoader().Editable.SetValue(true);
    tray->JobDataReady.SetValue(false);
    EXPECT_FALSE(g.GetModelLoader().Editable.GetValue());
    EXPECT_FALSE(g.AreFiltersReady());
    Press("NOT_A_WORD");
    EXPECT_EQ(Views(g), kMainView);
    EXPECT_TRUE(g.AreFiltersReady());
}

TEST_F(DBLoaderGroups, LevelCommandsChangeTheFilesOnDisk)
{
    SeedFrames();
    NDBLoaderGroups& g = MakeGroups();
    JobReady("Acme", "X1", 52);
    NDBListLoader& mfr = g.GetMfrLoader();
    NDBListLoader& model = g.GetModelLoader();
    NDBListLoader& eye = g.GetEyeLoader();

    // Add and delete a manufacturer: its folder.
    mfr.Editable.SetValue(true);
    mfr.SelectionCopy.SetValue("Nova");
    Press("ADD_MFR");
    EXPECT_EQ(mfr.Selection.GetValue(), "Nova");
    EXPECT_TRUE(std::filesystem::is_directory("frames/Nova"));
    Press("DELETE_MFR");
    EXPECT_FALSE(Exists("frames/Nova"));

    // Rename a model: every entry file moves and names the new model.
    mfr.Selection.SetValue("Acme");
    model.Selection.SetValue("X1");
    model.Editable.SetValue(true);
    model.SelectionCopy.SetValue("X9");
    Press("SAVE_MODEL");
    EXPECT_EQ(model.Selection.GetValue(), "X9");
    EXPECT_FALSE(model.Editable.GetValue());
    EXPECT_EQ(Tree("frames/Acme"),
              (std::vector<std::string>{"Acme X9 52 Eye.frame", "Acme X9 54 Eye.frame", "Acme Y2 50 Eye.frame"}));
    EXPECT_TRUE(HasLine(Lines("frames/Acme/Acme X9 54 Eye.frame"), "FRAM=X9"));
    // No level command refreshes a list: the next manufacturer choice does.
    EXPECT_EQ(model.List.GetValue(), "X1;Y2");

    // Rename an eye size: the level stays in edit mode.
    eye.Editable.SetValue(true);
    eye.Selection.SetValue("52");
    eye.SelectionCopy.SetValue("56");
    Press("SAVE_EYE");
    EXPECT_EQ(eye.Selection.GetValue(), "56");
    EXPECT_TRUE(eye.Editable.GetValue());
    EXPECT_TRUE(HasLine(Lines("frames/Acme/Acme X9 56 Eye.frame"), "EYESIZ=56"));
    EXPECT_FALSE(Exists("frames/Acme/Acme X9 52 Eye.frame"));

    // Delete that eye size, then the model's last one with the model.
    Press("DELETE_EYE");
    EXPECT_FALSE(Exists("frames/Acme/Acme X9 56 Eye.frame"));
    Press("DELETE_MODEL");
    EXPECT_EQ(Tree("frames/Acme"), (std::vector<std::string>{"Acme Y2 50 Eye.frame"}));

    // Rename the manufacturer: a new folder, the records follow, edit mode ends.
    mfr.Editable.SetValue(true);
    mfr.SelectionCopy.SetValue("Apex");
    Press("SAVE_MFR");
    EXPECT_EQ(mfr.Selection.GetValue(), "Apex");
    EXPECT_FALSE(mfr.Editable.GetValue());
    EXPECT_FALSE(Exists("frames/Acme"));
    EXPECT_TRUE(HasLine(Lines("frames/Apex/Apex Y2 50 Eye.frame"), "FMFR=Apex"));
    EXPECT_EQ(Views(g), kMainView);

    // Add an eye size (once the database has read its folders again, as
    // its refresh thread does after a rename): the job written as the
    // entry, with the new eye size.
    frames->RefreshDataBaseContents();
    model.SelectionCopy.SetValue("Y2");
    eye.SelectionCopy.SetValue("60");
    Press("ADD_EYE");
    const auto lines = Lines("frames/Apex/Apex Y2 60 Eye.frame");
    EXPECT_TRUE(HasLine(lines, "EYESIZ=60"));
    EXPECT_TRUE(HasLine(lines, "FRAM=X1")) << "the job's own frame records stay";

    // Missing input does nothing.
    const auto before = Tree("frames");
    mfr.SelectionCopy.SetValue("");
    Press("ADD_MFR");
    mfr.Selection.SetValue("");
    Press("DELETE_MFR");
    mfr.Selection.SetValue("Nobody");
    model.Selection.SetValue("Y2");
    Press("DELETE_MODEL");
    EXPECT_EQ(Tree("frames"), before);
}

TEST_F(DBLoaderGroups, LoadFileNeedsAWholeSelectionAndMergesTheEntry)
{
    SeedFrames();
    NDBLoaderGroups& g = MakeGroups();
    JobReady("Acme", "Y2", 50);
    const std::vector<std::vector<std::string>> incomplete = {{"", "X1", "52"}, {"Acme", "", "52"}, {"Acme", "X1", "0"}};
    for (const auto& selection : incomplete) {
        g.GetMfrLoader().Selection.SetValue(selection[0]);
        g.GetModelLoader().Selection.SetValue(selection[1]);
        g.GetEyeLoader().Selection.SetValue(selection[2]);
        Press("LOAD_FILE");
    }
    ASSERT_EQ(link.shown.size(), 3u);
    for (const auto& dialog : link.shown) {
        EXPECT_EQ(dialog.text, "Please select valid Mfr/Model/Eye");
        EXPECT_EQ(dialog.type, NCycleMessage::MSG_TYPE_INPUT);
        EXPECT_EQ(dialog.buttons, NCycleMessage::MSG_BUTTONS_OK);
    }
    EXPECT_EQ(link.jobScreens, 3);
    EXPECT_EQ(tray->Frame.Model.GetValue(), "Y2");

    g.GetMfrLoader().Selection.SetValue("Acme");
    g.GetModelLoader().Selection.SetValue("X1");
    g.GetEyeLoader().Selection.SetValue("52");
    tray->MergedWithFrameFile.SetValue(false);
    Press("LOAD_FILE");
    // The job keeps frame makers in capitals.
    EXPECT_EQ(NDcsDBRecord::Upper(tray->Frame.Manufacturer.GetValue()), "ACME");
    EXPECT_EQ(tray->Frame.Model.GetValue(), "X1");
    EXPECT_EQ(tray->Frame.EyeSize.GetValue(), 52);
    EXPECT_EQ(tray->Frame.DBL.GetValue(), 18) << "the stored entry merged";
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    EXPECT_TRUE(tray->MergedWithFrameFile.GetValue());
    EXPECT_EQ(g.GetLoadStrings().DB_EYE_Selection.GetValue(), "52");
    EXPECT_EQ(link.shown.size(), 3u);
    EXPECT_TRUE(link.Errors().empty());
}

TEST_F(DBLoaderGroups, SearchAndLoadFillsItsLevelsAndLoadsOnTheEyeSize)
{
    SeedFrames();
    NDBLoaderGroups& g = MakeGroups();
    DatabaseLoadStrings& s = g.GetLoadStrings();
    Writes modelLists;
    s.DB_MODEL_List.AddObserver(&modelLists, OBSERVER_NORMAL);
    for (int i = 0; i < 2; ++i) {
        s.DB_MODEL_Selection.SetValue("X1");
        s.DB_MFR_Selection.SetValue("acme");
        EXPECT_EQ(s.DB_MODEL_List.GetValue(), "X1;Y2");
        EXPECT_EQ(s.DB_MODEL_Selection.GetValue(), "");
        EXPECT_EQ(s.DB_EYE_Selection.GetValue(), "");
    }
    EXPECT_EQ(modelLists.count, 2);
    s.DB_MODEL_List.RemoveObserver(&modelLists);

    s.DB_MODEL_Selection.SetValue("X1");
    EXPECT_EQ(s.DB_EYE_List.GetValue(), "52;54");
    s.DB_EYE_Selection.SetValue(" 54 Eye");
    EXPECT_EQ(NDcsDBRecord::Upper(tray->Frame.Manufacturer.GetValue()), "ACME");
    EXPECT_EQ(tray->Frame.EyeSize.GetValue(), 54);
    EXPECT_EQ(tray->Frame.DBL.GetValue(), 19);
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    // The loaders follow the loaded job.
    EXPECT_EQ(g.GetEyeLoader().Selection.GetValue(), "54");

    // An entry the database does not hold merges nothing, yet the load ends.
    tray->Frame.DBL.SetValue(7);
    tray->MergedWithFrameFile.SetValue(false);
    s.DB_MFR_Selection.SetValue("Acme");
    s.DB_MODEL_Selection.SetValue("X1");
    s.DB_EYE_Selection.SetValue("56");
    EXPECT_EQ(tray->Frame.EyeSize.GetValue(), 56);
    EXPECT_EQ(tray->Frame.DBL.GetValue(), 7);
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    EXPECT_TRUE(tray->MergedWithFrameFile.GetValue());
    // A choice of a new manufacturer list empties every level below it.
    s.DB_MFR_List.SetValue("Acme");
    EXPECT_EQ(s.DB_MFR_Selection.GetValue(), "");
    EXPECT_EQ(s.DB_MODEL_List.GetValue(), "");
    EXPECT_EQ(s.DB_EYE_List.GetValue(), "");
}

TEST_F(DBLoaderGroups, SaveFileWritesTheEntryAndAsksForWhatIsMissing)
{
    SeedFrames();
    NDBLoaderGroups& g = MakeGroups();
    JobReady("Other", "Q", 40);
    // The selections win over the job's frame; the records name them.
    g.GetMfrLoader().Selection.SetValue("acme");
    g.GetModelLoader().Selection.SetValue("X1");
    g.GetEyeLoader().Selection.SetValue("52");
    Press("SAVE_FILE");
    const auto lines = Lines("frames/Acme/Acme X1 52 Eye.frame");
    for (const char* line : {"FMFR=acme", "FRAM=X1", "EYESIZ=52"})
        EXPECT_TRUE(HasLine(lines, line)) << line;
    EXPECT_FALSE(HasLine(lines, "FRAM=Q"));
    EXPECT_TRUE(link.shown.empty());

    // Nothing chosen and an empty job frame: all three are asked for.
    JobReady("", "", 0);
    link.answers = {DialogLink::Ok("Nova"), DialogLink::Ok("N1"), DialogLink::OkNumber(50)};
    Press("SAVE_FILE");
    ASSERT_EQ(link.shown.size(), 3u);
    EXPECT_EQ(link.shown[0].text, "Enter Manufacturer");
    EXPECT_TRUE(link.shown[0].textEntry);
    EXPECT_EQ(link.shown[1].text, "Enter Model");
    EXPECT_EQ(link.shown[2].text, "Enter Eye Size");
    EXPECT_TRUE(link.shown[2].numberEntry);
    EXPECT_FALSE(link.shown[2].textEntry);
    EXPECT_EQ(link.shown[2].buttons, NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    EXPECT_EQ(link.jobScreens, 3);
    const auto saved = Lines("frames/Nova/Nova N1 50 Eye.frame");
    EXPECT_TRUE(HasLine(saved, "FMFR=Nova") && HasLine(saved, "FRAM=N1") && HasLine(saved, "EYESIZ=50"));
    EXPECT_EQ(g.GetLoadStrings().DB_MFR_List.GetValue(), "Acme;Nova;Zeta");
    EXPECT_EQ(g.GetMfrLoader().List.GetValue(), "Acme;Nova;Zeta");

    // Cancel leaves a text empty: the other prompts still come, nothing is saved.
    const auto before = Tree("frames");
    link.shown.clear();
    link.answers = {DialogLink::Ok("Late"), DialogLink::Cancel(), DialogLink::OkNumber(44)};
    Press("SAVE_FILE");
    EXPECT_EQ(link.shown.size(), 3u);
    // A dialog that cannot be shown answers nothing either.
    link.answers.clear();
    Press("SAVE_FILE");
    // "Chem" has no database: the questions, then nothing.
    link.shown.clear();
    link.answers = {DialogLink::Ok("Chemy"), DialogLink::Ok("C1"), DialogLink::OkNumber(44)};
    g.GetTypeParam().GoToID(3);
    Press("SAVE_FILE");
    EXPECT_EQ(link.shown.size(), 3u);
    EXPECT_EQ(Tree("frames"), before);
    EXPECT_FALSE(Exists("frames/Late") || Exists("frames/Chemy"));
}

TEST_F(DBLoaderGroups, TypedNamesThatCouldLeaveTheFolderAreRefused)
{
    for (const char* name : {"Acme", "Ray-Ban 2", "O'Neil & Co.", "\xC3\x89mile", "52", "a.b"})
        EXPECT_TRUE(NDBLoaderGroups::IsAllowedName(name)) << name;
    const std::vector<std::string> refused = {
        "", "..", "../evil", "a/b", "a\\b", ".hidden", "line\nbreak", "tab\tname", "semi;colon", "eq=ual",
        "x..y", std::string(65, 'a'), std::string("nul\0byte", 8)};
    for (const auto& name : refused)
        EXPECT_FALSE(NDBLoaderGroups::IsAllowedName(name)) << name;

    SeedFrames();
    NDBLoaderGroups& g = MakeGroups();
    JobReady("Acme", "X1", 52);
    const auto before = Tree(".");
    int errors = 0;
    for (const char* name : {"../evil", "a/b", "bad;name"}) {
        g.GetMfrLoader().SelectionCopy.SetValue(name);
        EXPECT_ANY_THROW(Press("ADD_MFR")) << name;
        EXPECT_EQ(g.GetCommandParam().GetValue(), "ADD_MFR") << "the word stays when the command fails";
        EXPECT_EQ(link.Errors().size(), static_cast<size_t>(++errors)) << "the operator is told";
        // Renames too.
        g.GetMfrLoader().Selection.SetValue("Acme");
        g.GetMfrLoader().SelectionCopy.SetValue(name);
        EXPECT_ANY_THROW(Press("SAVE_MFR")) << name;
        ++errors;
    }
    // A name typed into a prompt.
    g.GetMfrLoader().Selection.SetValue("");
    tray->Frame.Manufacturer.SetValue("");
    link.answers = {DialogLink::Ok("../../outside"), DialogLink::Ok("M"), DialogLink::OkNumber(50)};
    EXPECT_ANY_THROW(Press("SAVE_FILE"));
    EXPECT_EQ(Tree("."), before);
    EXPECT_FALSE(Exists("../outside") || Exists("../../outside"));
    EXPECT_EQ(g.GetMfrLoader().Selection.GetValue(), "");
}

TEST_F(DBLoaderGroups, ChemistriePresetsLoadIntoTheJob)
{
    NDBLoaderGroups& g = MakeGroups();
    Writes loaded;
    tray->Frame.DBFileLoaded.AddObserver(&loaded, OBSERVER_NORMAL);
    Press("LOAD_SUN");
    EXPECT_EQ(tray->Frame.Manufacturer.GetValue(), "Chemistrie");
    EXPECT_EQ(tray->Frame.Model.GetValue(), "Sun");
    EXPECT_EQ(tray->Frame.EyeSize.GetValue(), 0);
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    EXPECT_TRUE(tray->Frame.DBFileLoaded.GetValue());
    for (NJob::NEye* eye : {&tray->Frame.RightEye, &tray->Frame.LeftEye}) {
        EXPECT_TRUE(eye->Drill.EdgeChemLens.IsVisible());
        EXPECT_TRUE(eye->Drill.EdgeChemClip.IsVisible());
    }
    const int afterFirst = loaded.count;
    EXPECT_GE(afterFirst, 1);
    // Told again although it already was set.
    Press("LOAD_READER");
    EXPECT_EQ(tray->Frame.Model.GetValue(), "Reader");
    EXPECT_GT(loaded.count, afterFirst);
    tray->Frame.DBFileLoaded.RemoveObserver(&loaded);
    EXPECT_TRUE(g.AreFiltersReady());
}
