/*
 * Runs the lens-database groups: describes their widgets for the HMI, reacts to written parameters
 * and carries out the button commands. The constructor builds parameters, loaders and groups in
 * that order, since the groups take their addresses from the bindings. Afterwards work enters
 * through UpdateObserver: writes cascade from manufacturer to model to eye size, and an eye size
 * chosen in the search selector loads an entry into the job. Command words go to HandleCommands,
 * which works on the loaders' selections, the current database and the job. Boolean flags decide
 * which groups show, and mFiltersReady holds back filter resets during a job change.
 */
#include "ui/pages/lensdb/NDBLoaderGroups.h"

#include "cycle/engine/NCycleMessage.h"
#include "dcs/lensdb/NDcsLensDatabases.h"
#include "dcs/lensdb/NFramePreferences.h"
#include "job/tray/NTray.h"
#include "nutils/text/NWException.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/binding/widgets/NUxStringSelect.h"
#include "ui/pages/common/NHmiCycleLink.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <iostream>
#include <thread>

using namespace NUtils;

namespace {

// NDBLists::DatabaseOfType matches 1 and 2 as plain numbers, so a changed ID has to change there
// as well.
constexpr int kFrameType = 1;
constexpr int kDrillType = 2;
constexpr int kChemType = 3;
constexpr const char* kPageId = "production";

using NPageFields::Flag;
using NPageFields::Text;

// The eye size as the operator's entry gives it: leading blanks and a sign
// allowed, the number ends at the first character that is not a digit, no
// leading digits give 0. Bounded to the range of the job's eye size.
int ReadEyeSize(const std::string& text)
{
    // For example " 52mm" gives 52 and "-7" gives -7, while "x5" gives 0 because the digits have
    // to start right after the blanks and the sign.
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    long value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = std::min<long>(value * 10 + (text[at] - '0'), INT_MAX);
        ++at;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

// ---------------------------------------------------------------- texts

void NDBLoaderGroups_Language::DefineText()
{
    // The keys of the button texts are also the command words: ConvertToCommand sends the key as
    // the value and HandleCommands compares against it, so a renamed key has to change in all of
    // these places. The ENTER_ keys are the prompts of SaveFile.
    SetText("ADD_MFR", "Add Manufacturer");
    SetText("EDIT_MFR", "Select Manufacturer");
    SetText("SAVE_MFR", "Rename Manufacturer");
    SetText("DELETE_MFR", "Delete Manufacturer");
    SetText("BACK", "Back");
    SetText("ADD_MODEL", "Add Model");
    SetText("EDIT_MODEL", "Select Model");
    SetText("SAVE_MODEL", "Rename Model");
    SetText("DELETE_MODEL", "Delete Model");
    SetText("ADD_EYE", "Add EyeSize");
    SetText("EDIT_EYE", "Select EyeSize");
    SetText("SAVE_EYE", "Rename Eye");
    SetText("DELETE_EYE", "Delete EyeSize");
    SetText("LOAD_READER", "Load Reader");
    SetText("LOAD_SUN", "Load Sun");
    SetText("LOAD_FILE", "Load File");
    SetText("SAVE_FILE", "Save File");
    SetText("ENTER_MFR", "Enter Manufacturer");
    SetText("ENTER_MODEL", "Enter Model");
    SetText("ENTER_EYE", "Enter Eye Size");
    // Errors brought to the operator.
    SetText("ERR_INVALID_NAME",
            "Names hold 1 to 64 letters, digits, blanks and - _ . , ' & + ( ) # ! @ $ [ ] { } ~ ^, "
            "without a leading dot or \"..\"");
    SetText("ERR_RENAME_FAILED", "The database entry could not be renamed");
    SetText("ERR_WRITE_FAILED", "The database entry file could not be written");
}

// These lists and selections form the three levels of the search selector. They are separate from
// the loaders' parameters, so browsing here leaves the loaders' selections alone until an entry is
// loaded.
DatabaseLoadStrings::DatabaseLoadStrings()
{
    DB_FinalSelection.Init("", "DB_FinalSelection");
    DB_FinalSelection.SetUILabel("Search & Load");
    DB_MFR_Selection.Init("", "DB_MFR_Selection");
    DB_MFR_List.Init("", "DB_MFR_List");
    DB_MFR_List.SetUILabel("Mfrs");
    DB_MODEL_Selection.Init("", "DB_MODEL_Selection");
    DB_MODEL_List.Init("", "DB_MODEL_List");
    DB_MODEL_List.SetUILabel("Models");
    DB_EYE_Selection.Init("", "DB_EYE_Selection");
    DB_EYE_List.Init("", "DB_EYE_List");
    DB_EYE_List.SetUILabel("EyeSizes");
}

// ---------------------------------------------------------------- construction

NDBLoaderGroups::NDBLoaderGroups(const std::string& prefix, const Databases& databases, NJob::NTray* tray,
                                 NHmiCycleLink* link)
    : NObserver(), NWLanguage(NDBLoaderGroups_Language().GetClassID()), mDatabases(databases), mLink(link),
      mTray(tray), mPrefix(prefix)
{
    // Later code dereferences the job and both databases without a check, so a missing one is
    // refused here. The frame preferences stay optional: LoadSelectedEntry tests them.
    if (mTray == nullptr || mDatabases.frames == nullptr || mDatabases.drills == nullptr)
        throw std::invalid_argument("the lens-database groups need the job and both databases");
    // The command binding has to exist before CreateGroups, as each button takes its address from
    // it.
    mCommand.Init("", "Command");
    mCommandBinding = mWidgets.Add<NUxString>(&mCommand, mPrefix);
    mTypeRefresh = true;
    mCommand.AddObserver(this, OBSERVER_NORMAL);
    mTray->JobDataReady.AddObserver(this, OBSERVER_NORMAL);
    InitParams();
    CreateGroups();
}

NDBLoaderGroups::~NDBLoaderGroups()
{
    // The bindings go first: they observe the parameters below.
    mWidgets.Clear();
    mCommand.RemoveObserver(this);
    mTray->JobDataReady.RemoveObserver(this);
    mType.RemoveObserver(this);
    if (mMfrLoader)
        mMfrLoader->Selection.RemoveObserver(this);
    if (mModelLoader)
        mModelLoader->Selection.RemoveObserver(this);
    if (mEyeLoader)
        mEyeLoader->Selection.RemoveObserver(this);
    for (NStringParam* param : {&mLoadStrings.DB_MFR_List, &mLoadStrings.DB_MODEL_List, &mLoadStrings.DB_EYE_List,
                                &mLoadStrings.DB_MFR_Selection, &mLoadStrings.DB_MODEL_Selection,
                                &mLoadStrings.DB_EYE_Selection})
        param->RemoveObserver(this);
    // The loaders observe "Type" and each other: the deepest goes first.
    mEyeLoader.reset();
    mModelLoader.reset();
    mMfrLoader.reset();
}

std::string NDBLoaderGroups::GetCommandAddress() const
{
    return mCommandBinding->GetRecord().currentValue.value_URI;
}

void NDBLoaderGroups::InitParams()
{
    mType.SetName("Type");
    mType.SetUILabel("Type");
    // The entry carries a void* made from the concrete database type. NDBMfrLoader compares it
    // with a pointer converted the same way, so a pointer to the base class must not be stored
    // here.
    mType.AddItem(std::make_unique<NListItem>("Frame", "", kFrameType, true, static_cast<void*>(mDatabases.frames)));
    mType.AddItem(std::make_unique<NListItem>("Drill", "", kDrillType, true, static_cast<void*>(mDatabases.drills)));
    mType.AddItem(std::make_unique<NListItem>("Chem", "", kChemType, true, nullptr));
    mType.AddObserver(this, OBSERVER_NORMAL);
    // Frame becomes current before the loaders are built, because each of them fills its list in
    // its constructor from the current entry.
    mType.GoToID(kFrameType);

    // Built from the top level down: a deeper loader takes the address of the selections above it.
    mMfrLoader = std::make_unique<NDBMfrLoader>(mDatabases.frames, mDatabases.drills, &mType);
    mModelLoader =
        std::make_unique<NDBModelLoader>(mDatabases.frames, mDatabases.drills, &mType, &mMfrLoader->Selection);
    mEyeLoader = std::make_unique<NDBEyeLoader>(mDatabases.frames, mDatabases.drills, &mType,
                                                &mMfrLoader->Selection, &mModelLoader->Selection);

    InitFlag(mEditMainFilter, true, "EditMainFilter", mEditMainFilterBinding);
    InitFlag(mLoadDBParam, true, "LoadDBParam", mLoadDBBinding);
    InitFlag(mEditSelect, true, "EditSelect", mEditSelectBinding);
    InitFlag(mEditMfr, false, "EditMfr", mEditMfrBinding);
    InitFlag(mEditModel, false, "EditModel", mEditModelBinding);
    InitFlag(mEditEye, false, "EditEye", mEditEyeBinding);
    InitFlag(mSelectChem, false, "SelectChem", mSelectChemBinding);
}

void NDBLoaderGroups::InitFlag(NBoolParam& flag, bool value, const char* name, NUxBool*& binding)
{
    flag.Init(value, name);
    binding = mWidgets.Add<NUxBool>(&flag, mPrefix);
}

void NDBLoaderGroups::CreateGroups()
{
    CreateFilterGroup();
    mGroups.push_back(mTypeGroup);
    mGroups.push_back(mFilterGroup);
    CreateEditSelectGroup();
    mGroups.push_back(mEditSelectGroup);
    CreateEditMFRGroup();
    mGroups.push_back(mSelectMfrGroup);
    mGroups.push_back(mEditMfrGroup);
    CreateEditModelGroup();
    mGroups.push_back(mSelectModelGroup);
    mGroups.push_back(mEditModelGroup);
    CreateEditEyeGroup();
    mGroups.push_back(mSelectEyeGroup);
    mGroups.push_back(mEditEyeGroup);
    CreateChemGroup();
    mGroups.push_back(mChemGroup);
    CreateMultiLoadGroup();
    mGroups.push_back(mMultiLoadGroup);
}

// Ties a group's visibility to one flag by taking over the flag's record, address included, so the
// group can follow later writes of the flag. The group index doubles as the uid text, 4 giving
// "4", while the widgets are numbered from 1 in the order of the vector.
UxWidgetGroup NDBLoaderGroups::MakeGroup(const std::string& label, int column, NUxBool* visibleWith, int index,
                                         std::vector<UxWidget> widgets)
{
    UxWidgetGroup group;
    group.__set_col(static_cast<widgetGroupUseCol::type>(column));
    group.__set_groupEnabled(Flag(true));
    group.__set_groupLabel(Text(label));
    group.__set_groupVisible(visibleWith->GetRecord().currentValue);
    group.__set_groupIndex(static_cast<int16_t>(index));
    group.__set_groupUid(NBR2STR(index));
    for (size_t i = 0; i < widgets.size(); ++i)
        widgets[i].__set_index(static_cast<int16_t>(i + 1));
    group.__set_widgets(std::move(widgets));
    return group;
}

// Builds a button that writes its word to the command parameter. The word serves twice, as the key
// of the translated label and as the value sent: "BACK" is shown as "Back" and arrives as "BACK".
UxWidget NDBLoaderGroups::ConvertToCommand(const std::string& word)
{
    UxCommand button;
    button.__set_label(Text(GetTranslatedText(word).GetUTF8()));
    button.__set_disable(Flag(false));
    button.__set_visible(Flag(true));
    button.__set_commandType(UxCommandType::SET_VALUE);
    button.__set_value_URI(GetCommandAddress());
    button.__set_valueData(Text(word));
    UxWidget widget;
    widget.__set_actionWidget(button);
    return widget;
}

void NDBLoaderGroups::CreateFilterGroup()
{
    mTypeGroup = MakeGroup("Type", 1, mEditMainFilterBinding, 1, {mWidgets.Widget(&mType, mPrefix)});

    std::vector<UxWidget> widgets;
    const std::pair<NDBListLoader*, const char*> fields[] = {
        {mMfrLoader.get(), "Mfr"}, {mModelLoader.get(), "Model"}, {mEyeLoader.get(), "Eye"}};
    for (const auto& [loader, label] : fields) {
        UxWidget widget = mWidgets.Widget(&loader->Selection, mPrefix);
        // Shows the selection; never typed into.
        widget.stringWidget.Ensure().__set_label(Text(label));
        widget.stringWidget.Ensure().__set_disable(Flag(true));
        widgets.push_back(widget);
    }
    widgets.push_back(ConvertToCommand("LOAD_FILE"));
    widgets.push_back(ConvertToCommand("SAVE_FILE"));
    mFilterGroup = MakeGroup("Filter", 1, mLoadDBBinding, 2, std::move(widgets));
    mMfrLoader->Selection.AddObserver(this, OBSERVER_NORMAL);
    mModelLoader->Selection.AddObserver(this, OBSERVER_NORMAL);
    mEyeLoader->Selection.AddObserver(this, OBSERVER_NORMAL);
}

void NDBLoaderGroups::CreateEditSelectGroup()
{
    mEditSelectGroup = MakeGroup("Edit Select", 2, mEditSelectBinding, 3,
                                 {ConvertToCommand("EDIT_MFR"), ConvertToCommand("EDIT_MODEL"),
                                  ConvertToCommand("EDIT_EYE")});
}

// Gives one level the widgets of its two groups: first the chooser, the selection, its copy and
// the edit flag, then the buttons. The suffixes keep the addresses of the levels apart, because
// the edit and disable flags carry the same names on all three. The selection is bound a second
// time here, beside its binding under the plain prefix in the filter group.
std::pair<std::vector<UxWidget>, std::vector<UxWidget>>
NDBLoaderGroups::LevelWidgets(NDBListLoader& loader, const std::string& suffix, const std::string& copySuffix,
                              const std::string& disableSuffix, const std::vector<std::string>& words)
{
    const std::string prefix = mPrefix + suffix;
    std::vector<UxWidget> selectWidgets;
    UxWidget chooser;
    chooser.__set_stringSelectionWidget(
        mWidgets.Add<NUxStringSelect>(&loader.List, &loader.Selection, prefix)->GetRecord());
    selectWidgets.push_back(chooser);
    selectWidgets.push_back(mWidgets.Widget(&loader.Selection, prefix));
    selectWidgets.push_back(mWidgets.Widget(&loader.SelectionCopy, mPrefix + copySuffix));
    selectWidgets.push_back(mWidgets.Widget(&loader.Editable, prefix));

    // The add and rename buttons work only in edit mode (the copy is shown).
    NUxBool* disable = mWidgets.Add<NUxBool>(&loader.Disable, mPrefix + disableSuffix);
    std::vector<UxWidget> editWidgets;
    for (const std::string& word : words) {
        UxWidget button = ConvertToCommand(word);
        // rfind with position 0 tests the start of the word. "ADD_MFR" and "SAVE_MFR" take over
        // the record of the disable flag and follow it; "DELETE_MFR" and "BACK" keep the constant
        // false of ConvertToCommand and stay usable outside edit mode.
        if (word.rfind("ADD_", 0) == 0 || word.rfind("SAVE_", 0) == 0)
            button.actionWidget.Ensure().__set_disable(disable->GetRecord().currentValue);
        editWidgets.push_back(button);
    }
    return {std::move(selectWidgets), std::move(editWidgets)};
}

void NDBLoaderGroups::CreateEditMFRGroup()
{
    auto [select, edit] = LevelWidgets(*mMfrLoader, "_MFR_", "_MFR2_", "_MFR_DISABLES_",
                                       {"ADD_MFR", "DELETE_MFR", "SAVE_MFR", "BACK"});
    mSelectMfrGroup = MakeGroup("Select MFR", 1, mEditMfrBinding, 4, std::move(select));
    mEditMfrGroup = MakeGroup("Edit MFR", 2, mEditMfrBinding, 5, std::move(edit));
}

void NDBLoaderGroups::CreateEditModelGroup()
{
    auto [select, edit] = LevelWidgets(*mModelLoader, "_MODEL_", "_MODEL2_", "_MODEL_DISABLES_",
                                       {"ADD_MODEL", "DELETE_MODEL", "SAVE_MODEL", "BACK"});
    mSelectModelGroup = MakeGroup("Select Model", 1, mEditModelBinding, 6, std::move(select));
    mEditModelGroup = MakeGroup("Edit Model", 2, mEditModelBinding, 7, std::move(edit));
}

void NDBLoaderGroups::CreateEditEyeGroup()
{
    auto [select, edit] = LevelWidgets(*mEyeLoader, "_EYE_", "_EYE2_", "_EYE_DISABLES_",
                                       {"ADD_EYE", "DELETE_EYE", "SAVE_EYE", "BACK"});
    mSelectEyeGroup = MakeGroup("Select Eye", 1, mEditEyeBinding, 8, std::move(select));
    mEditEyeGroup = MakeGroup("Edit Eye", 2, mEditEyeBinding, 9, std::move(edit));
}

void NDBLoaderGroups::CreateChemGroup()
{
    // The label is the HMI's as it has always read; index 7 as well.
    mChemGroup = MakeGroup("Chemsitrie", 2, mSelectChemBinding, 7,
                           {ConvertToCommand("LOAD_READER"), ConvertToCommand("LOAD_SUN")});
}

void NDBLoaderGroups::CreateMultiLoadGroup()
{
    DatabaseLoadStrings& s = mLoadStrings;
    UxWidget selector;
    selector.__set_multiStringSelectWidget(
        mWidgets
            .Add<NUxMultiStringSelect>(&s.DB_FinalSelection,
                                       NUxMultiStringSelect::Levels{{&s.DB_MFR_List, &s.DB_MFR_Selection},
                                                                    {&s.DB_MODEL_List, &s.DB_MODEL_Selection},
                                                                    {&s.DB_EYE_List, &s.DB_EYE_Selection}},
                                       mPrefix + "SearchLoad")
            ->GetRecord());
    mMultiLoadGroup = MakeGroup("Search & Load", 2, mEditMainFilterBinding, 8, {selector});
    // Writes to these six parameters drive the search cascade in UpdateObserver. DB_FinalSelection
    // is bound to the widget but not observed here.
    for (NStringParam* param : {&s.DB_MFR_List, &s.DB_MODEL_List, &s.DB_EYE_List, &s.DB_MFR_Selection,
                                &s.DB_MODEL_Selection, &s.DB_EYE_Selection})
        param->AddObserver(this, OBSERVER_NORMAL);
}

// ---------------------------------------------------------------- names

bool NDBLoaderGroups::IsAllowedName(const std::string& name)
{
    // The length counts bytes, not letters, so a two-byte UTF-8 letter uses up two. "a.b" passes,
    // ".a" and "a..b" do not: names become parts of paths, where ".." means the parent folder.
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '.' || name.find("..") != std::string::npos)
        return false;
    // Look at how names are used before extending this set: a semicolon would split a name in the
    // lists joined by SortedListText, and a slash would turn one name into several path parts.
    static const std::string kPunctuation = " -_.,'&+()#!@$[]{}~^";
    return std::all_of(name.begin(), name.end(), [](char c) {
        // Plain char may be signed, and a byte such as 0xC3 would then compare as negative without
        // the conversion.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80)
            return true; // a byte of a UTF-8 letter
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               kPunctuation.find(c) != std::string::npos;
    });
}

void NDBLoaderGroups::RequireAllowedName(const std::string& name) const
{
    if (!IsAllowedName(name))
        throw NWException(GetStringID("ERR_INVALID_NAME"));
}

// Null for the Chem type, so a caller has to test the result or pass it to FindManufacturer, which
// accepts null.
NDcsDatabase* NDBLoaderGroups::CurrentDatabase() const
{
    return NDBLists::DatabaseOfType(CurrentTypeId(), mDatabases.frames, mDatabases.drills);
}

// ---------------------------------------------------------------- reactions

void NDBLoaderGroups::UpdateObserver(NObservable* observable, void*)
{
    // One function serves all observed parameters, and the tests below tell them apart by address.
    // Writes made here notify in turn, so the function is entered again on the same thread before
    // the outer call has ended; the cascade blocks ignore empty selections, which ends such
    // chains.
    if (observable == nullptr)
        return;
    DatabaseLoadStrings& s = mLoadStrings;
    const bool jobReady = observable == static_cast<NObservable*>(&mTray->JobDataReady);

    if (jobReady && !mTray->JobDataReady.GetValue()) {
        // Closes the gate before the job's names arrive, so that the selections written by
        // SetInitialFilters do not reach the resets at the end of this function.
        mFiltersReady = false;
        mMfrLoader->Editable.SetValue(false);
        mModelLoader->Editable.SetValue(false);
        mEyeLoader->Editable.SetValue(false);
    }
    if (observable == static_cast<NObservable*>(&s.DB_MFR_List)) {
        // A new manufacturer list invalidates what was chosen or listed below it. The levels are
        // emptied from the top down, and these writes come back here through their own blocks.
        s.DB_MFR_Selection.SetValue("");
        s.DB_MODEL_List.SetValue("");
        s.DB_MODEL_Selection.SetValue("");
        s.DB_EYE_List.SetValue("");
        s.DB_EYE_Selection.SetValue("");
    }
    if (observable == static_cast<NObservable*>(&s.DB_MODEL_List)) {
        s.DB_MODEL_Selection.SetValue("");
        s.DB_EYE_List.SetValue("");
        s.DB_EYE_Selection.SetValue("");
    }
    if (observable == static_cast<NObservable*>(&s.DB_EYE_List))
        s.DB_EYE_Selection.SetValue("");
    if (observable == static_cast<NObservable*>(&s.DB_MFR_Selection) && !s.DB_MFR_Selection.GetValue().empty()) {
        const std::string name = s.DB_MFR_Selection.GetValue();
        std::cout << "Loading model records for " << name << std::endl;
        NListParam scratch;
        // An unknown manufacturer or a type without a database leaves the scratch list empty. The
        // empty text is still written, and that write clears the model selection and the eye
        // level.
        if (NDcsDBMfr* mfr = NDBLists::FindManufacturer(CurrentDatabase(), name))
            mfr->FillModelList(scratch, false, false, "");
        std::cout << " Has " << scratch.GetItemCount() << " Models" << std::endl;
        s.DB_MODEL_List.SetValue(NDBLists::SortedListText(scratch));
    }
    if (observable == static_cast<NObservable*>(&s.DB_MODEL_Selection) && !s.DB_MODEL_Selection.GetValue().empty()) {
        const std::string name = s.DB_MODEL_Selection.GetValue();
        std::cout << "Loading eye records for " << name << std::endl;
        NListParam scratch;
        NDcsDBMfr* mfr = NDBLists::FindManufacturer(CurrentDatabase(), s.DB_MFR_Selection.GetValue());
        if (NDcsDBModel* model = NDBLists::FindModel(mfr, name))
            model->FillEyeSizeList(scratch, false, false, "");
        s.DB_EYE_List.SetValue(NDBLists::SortedListText(scratch));
    }
    if (observable == static_cast<NObservable*>(&s.DB_EYE_Selection) && !s.DB_EYE_Selection.GetValue().empty()) {
        // The operator sees a failed load; the writer learns of it as well.
        if (!NPage::RunHandler(mLink, kPageId, [this] { LoadSelectedEntry(); }))
            throw NWException(std::string("The database entry could not be loaded"));
    }
    if (jobReady && mTray->JobDataReady.GetValue())
        SetInitialFilters();
    if (observable == static_cast<NObservable*>(&mCommand) && !mCommand.GetValue().empty()) {
        const std::string word = mCommand.GetValue();
        if (!NPage::RunHandler(mLink, kPageId, [&] { HandleCommands(word); })) {
            // The error reached the operator; the word stays, and the
            // writer learns of the failure as well.
            throw NWException("Command " + word + " failed");
        }
        // The empty value notifies as well and is ignored by the test above. A command that
        // succeeded also opens the gate, so the resets below work even without a job.
        mCommand.SetValue("");
        mFiltersReady = true;
    }
    // What follows is held back until the job's names are in the filters or a command has run; the
    // search cascade above does not depend on the gate.
    if (!mFiltersReady.load())
        return;
    if (observable == static_cast<NObservable*>(&mType))
        ShowTypeView();
    if (observable == static_cast<NObservable*>(&mMfrLoader->Selection)) {
        // A model belongs to one manufacturer, so a name left over from the former one must not
        // stay selected. Adding or renaming a manufacturer writes this selection too and so clears
        // the deeper levels as well.
        mModelLoader->Selection.SetValue("");
        mEyeLoader->Selection.SetValue("");
    }
    if (observable == static_cast<NObservable*>(&mModelLoader->Selection))
        mEyeLoader->Selection.SetValue("");
}

void NDBLoaderGroups::SetInitialFilters()
{
    std::cout << "Jobdata ready set initial db filters from job " << std::endl;
    // Written from the top down, since each write refreshes the next level's list from the
    // selections above it. The eye size is a number in the job and becomes text here; 0 gives "0",
    // which LoadFile and SaveFile treat as no size.
    mMfrLoader->SetInitialValue(mTray->Frame.Manufacturer.GetValue());
    mModelLoader->SetInitialValue(mTray->Frame.Model.GetValue());
    mEyeLoader->SetInitialValue(NBR2STR(mTray->Frame.EyeSize.GetValue()));
    // Opened before the type notification below, because UpdateObserver would otherwise return
    // before it reaches ShowTypeView.
    mFiltersReady = true;
    // The exchange makes this a one-time step: the first ready job announces the unchanged type,
    // which fills the manufacturer lists, and later jobs leave the view as it is.
    if (mTypeRefresh.exchange(false)) {
        mType.SetChanged(true, nullptr);
        mType.NotifyObservers();
    }
}

void NDBLoaderGroups::LoadSelectedEntry()
{
    // LoadFile gets here while HandleCommands still holds the mutex on the same thread, so the
    // mutex has to be recursive.
    std::lock_guard<std::recursive_mutex> lock(mWorkMutex);
    DatabaseLoadStrings& s = mLoadStrings;
    NJob::NFrame& frame = mTray->Frame;
    // The names go into the job first, because the packet is built from the job and carries them
    // to LoadInfo.
    frame.Manufacturer.SetValue(s.DB_MFR_Selection.GetValue());
    frame.Model.SetValue(s.DB_MODEL_Selection.GetValue());
    frame.EyeSize.SetValue(std::clamp(ReadEyeSize(s.DB_EYE_Selection.GetValue()), frame.EyeSize.GetMinRange(),
                                      frame.EyeSize.GetMaxRange()));
    // Taking the job out of the ready state before its contents change warns the observers of
    // JobDataReady, this class among them. The ready signal is given again only once the new data
    // are in place.
    mTray->JobDataReady.SetValue(false);
    // Features and drill data of the former frame go before the packet is built, so that they do
    // not travel through it into the new job.
    frame.GetDrillFeatureMgr().ClearAllFeatures();
    frame.RightEye.Drill.Reset();
    frame.LeftEye.Drill.Reset();

    NDcsPacket packet;
    // Data goes from the job into the packet, through the database, and back into the job. The two
    // Parse calls differ in direction: the form with the reference reads the job, the one with the
    // pointer writes to it. With the Chem type neither LoadInfo runs.
    packet.Parse(*mTray, false);
    if (CurrentTypeId() == kFrameType)
        mDatabases.frames->LoadInfo(&packet);
    else if (CurrentTypeId() == kDrillType)
        mDatabases.drills->LoadInfo(&packet);
    packet.Parse(mTray, nullptr);
    if (mDatabases.framePreferences != nullptr)
        mDatabases.framePreferences->UpdateTray(frame.RightEye, mTray->RightLens, frame.LeftEye, mTray->LeftLens,
                                                false);
    // This write leads to SetInitialFilters, so the loaders' selections then show the entry that
    // was loaded.
    mTray->JobDataReady.SetValue(true);
    mTray->MergedWithFrameFile.SetValue(true);
}

// Switches the groups by their flags. The main filter flag is not touched, so the type list stays
// as it was and the operator can leave the Chem view through it. The flags of the old view are
// cleared before those of the new one are set, so the two do not show together in between.
void NDBLoaderGroups::ShowTypeView()
{
    if (CurrentTypeId() == kChemType) {
        mLoadDBParam.SetValue(false);
        mEditMfr.SetValue(false);
        mEditModel.SetValue(false);
        mEditEye.SetValue(false);
        mEditSelect.SetValue(false);
        mSelectChem.SetValue(true);
        return;
    }
    mEditMfr.SetValue(false);
    mEditModel.SetValue(false);
    mEditEye.SetValue(false);
    mSelectChem.SetValue(false);
    mEditSelect.SetValue(true);
    mLoadDBParam.SetValue(true);
    RefreshManufacturerLists();
}

// Gives the search selector and the manufacturer loader the same text. Writing DB_MFR_List also
// empties the search levels below it; without a database both texts become empty.
void NDBLoaderGroups::RefreshManufacturerLists()
{
    NListParam scratch;
    if (NDcsDatabase* database = CurrentDatabase())
        database->FillManufacturerList(scratch, false, "");
    const std::string text = NDBLists::SortedListText(scratch);
    mLoadStrings.DB_MFR_List.SetValue(text);
    mMfrLoader->List.SetValue(text);
}

void NDBLoaderGroups::ShowMainView()
{
    mEditMfr.SetValue(false);
    mEditModel.SetValue(false);
    mEditEye.SetValue(false);
    mEditMainFilter.SetValue(true);
    mLoadDBParam.SetValue(true);
    mEditSelect.SetValue(true);
}

// Shows one edit level and hides the main groups. The level is recognised by the address of its
// flag, so the argument has to be one of the three members itself and not a copy.
void NDBLoaderGroups::ShowEditView(NBoolParam& levelFlag)
{
    mEditSelect.SetValue(false);
    for (NBoolParam* flag : {&mEditMfr, &mEditModel, &mEditEye})
        if (flag != &levelFlag)
            flag->SetValue(false);
    mEditMainFilter.SetValue(false);
    mLoadDBParam.SetValue(false);
    levelFlag.SetValue(true);
}

// ---------------------------------------------------------------- commands

void NDBLoaderGroups::HandleCommands(const std::string& word)
{
    // Held for the whole command, so commands and loads do not overlap. An unknown word matches no
    // branch and counts as done, and UpdateObserver then clears it without a message.
    std::lock_guard<std::recursive_mutex> lock(mWorkMutex);
    if (word == "ADD_MFR")
        AddManufacturer();
    else if (word == "DELETE_MFR")
        DeleteManufacturer();
    else if (word == "EDIT_MFR")
        ShowEditView(mEditMfr);
    else if (word == "SAVE_MFR")
        RenameManufacturer();
    else if (word == "ADD_MODEL")
        AddModel();
    else if (word == "DELETE_MODEL")
        DeleteModel();
    else if (word == "EDIT_MODEL")
        ShowEditView(mEditModel);
    else if (word == "SAVE_MODEL")
        RenameModel();
    else if (word == "ADD_EYE")
        AddEyeSize();
    else if (word == "DELETE_EYE")
        DeleteEyeSize();
    else if (word == "EDIT_EYE")
        ShowEditView(mEditEye);
    else if (word == "SAVE_EYE")
        RenameEyeSize();
    else if (word == "BACK")
        ShowMainView();
    else if (word == "LOAD_READER")
        LoadChemistrie("Reader");
    else if (word == "LOAD_SUN")
        LoadChemistrie("Sun");
    else if (word == "LOAD_FILE")
        LoadFile();
    else if (word == "SAVE_FILE")
        SaveFile();
}

void NDBLoaderGroups::AddManufacturer()
{
    NDBListLoader& level = *mMfrLoader;
    const std::string name = level.SelectionCopy.GetValue();
    if (name.empty())
        return;
    RequireAllowedName(name);
    level.Selection.SetValue(name);
    NDcsDatabase* database = CurrentDatabase();
    if (database == nullptr)
        return;
    // The database keeps the manufacturer's folder inside its own.
    if (NDcsDBMfr* mfr = database->GetManufacturer(level.Selection.GetValue(), true)) {
        std::error_code error;
        std::filesystem::create_directories(mfr->GetPath(), error);
    }
}

void NDBLoaderGroups::AddModel()
{
    NDBListLoader& level = *mModelLoader;
    const std::string name = level.SelectionCopy.GetValue();
    if (name.empty())
        return;
    RequireAllowedName(name);
    level.Selection.SetValue(name);
    NDcsDBMfr* mfr = NDBLists::FindManufacturer(CurrentDatabase(), mMfrLoader->Selection.GetValue());
    if (mfr != nullptr) {
        // The known models are read before one is added: afterwards the count is no longer 0, and
        // FindModel would use the list without reading the files.
        if (mfr->GetNumberOfModels() == 0)
            mfr->CreateModels();
        mfr->GetModel(name, true);
    }
}

void NDBLoaderGroups::AddEyeSize()
{
    NDBListLoader& level = *mEyeLoader;
    const std::string eye = level.SelectionCopy.GetValue();
    if (eye.empty())
        return;
    RequireAllowedName(eye);
    level.Selection.SetValue(eye);
    NDcsDatabase* database = CurrentDatabase();
    NDcsDBMfr* mfr = NDBLists::FindManufacturer(database, mMfrLoader->Selection.GetValue());
    if (mfr == nullptr)
        return;
    const std::string modelName = mModelLoader->SelectionCopy.GetValue();
    if (modelName.empty())
        return;
    RequireAllowedName(modelName);
    if (mfr->GetNumberOfModels() == 0)
        mfr->CreateModels();
    NDcsDBModel* model = mfr->GetModel(modelName, true);
    if (model == nullptr)
        return;
    // Built from the stored names of the two nodes, which may differ in case from the typed ones
    // because the lookup ignores case.
    const std::string path =
        database->GetFileName(NDcsDBRecord(mfr->GetName(), model->GetName(), level.Selection.GetValue(), ""));
    model->GetEyeSize(level.Selection.GetValue(), true, path);
    WriteEntry(database, path, {{"EYESIZ", level.Selection.GetValue()}}, false);
}

void NDBLoaderGroups::DeleteManufacturer()
{
    const std::string name = mMfrLoader->Selection.GetValue();
    if (name.empty())
        return;
    // By the node: its folder goes as well, so it does not come back as an
    // empty manufacturer when the database is read again.
    if (NDcsDatabase* database = CurrentDatabase())
        if (NDcsDBMfr* mfr = database->GetManufacturer(name, false))
            database->DeleteMfr(mfr);
}

void NDBLoaderGroups::DeleteModel()
{
    const std::string name = mModelLoader->Selection.GetValue();
    if (name.empty())
        return;
    NDcsDBMfr* mfr = NDBLists::FindManufacturer(CurrentDatabase(), mMfrLoader->Selection.GetValue());
    // A model is found only through its manufacturer, so mfr cannot be null inside the branch.
    if (NDcsDBModel* model = NDBLists::FindModel(mfr, name))
        mfr->DeleteModel(model);
}

void NDBLoaderGroups::DeleteEyeSize()
{
    const std::string name = mEyeLoader->Selection.GetValue();
    if (name.empty())
        return;
    NDcsDBMfr* mfr = NDBLists::FindManufacturer(CurrentDatabase(), mMfrLoader->Selection.GetValue());
    if (NDcsDBModel* model = NDBLists::FindModel(mfr, mModelLoader->Selection.GetValue())) {
        if (model->GetNumberOfEyeSizes() == 0)
            model->CreateEyeSizes();
        model->DeleteEyeSize(name);
    }
}

void NDBLoaderGroups::RenameManufacturer()
{
    NDBListLoader& level = *mMfrLoader;
    // Ending edit mode changes visibility and the disable flag but not the texts read next. If the
    // rename then throws, the level is already out of edit mode, with the typed name still in the
    // copy and the edit view still shown.
    level.Editable.SetValue(false);
    const std::string from = level.Selection.GetValue();
    const std::string to = level.SelectionCopy.GetValue();
    if (from != to) {
        RequireAllowedName(to);
        if (NDcsDatabase* database = CurrentDatabase()) {
            NDcsDBMfr* mfr = database->GetManufacturer(from, false);
            // Only a refused rename is an error. A selection the database does not know, such as a
            // name taken from the job, skips the rename and still takes the new name.
            if (mfr != nullptr && !database->RenameManufacturer(mfr, to))
                throw NWException(GetStringID("ERR_RENAME_FAILED"));
        }
        level.Selection.SetValue(to);
    }
    ShowMainView();
}

void NDBLoaderGroups::RenameModel()
{
    NDBListLoader& level = *mModelLoader;
    level.Editable.SetValue(false);
    const std::string from = level.Selection.GetValue();
    const std::string to = level.SelectionCopy.GetValue();
    if (from != to) {
        RequireAllowedName(to);
        NDcsDBMfr* mfr = NDBLists::FindManufacturer(CurrentDatabase(), mMfrLoader->Selection.GetValue());
        if (mfr != nullptr) {
            if (NDcsDBModel* model = NDBLists::FindModel(mfr, from))
                if (!mfr->RenameModel(model, to))
                    throw NWException(GetStringID("ERR_RENAME_FAILED"));
            level.Selection.SetValue(to);
        }
    }
    ShowMainView();
}

void NDBLoaderGroups::RenameEyeSize()
{
    // The eye level stays in edit mode after a rename.
    NDBListLoader& level = *mEyeLoader;
    const std::string from = level.Selection.GetValue();
    const std::string to = level.SelectionCopy.GetValue();
    if (from != to) {
        RequireAllowedName(to);
        NDcsDBMfr* mfr = NDBLists::FindManufacturer(CurrentDatabase(), mMfrLoader->Selection.GetValue());
        if (NDcsDBModel* model = NDBLists::FindModel(mfr, mModelLoader->Selection.GetValue())) {
            if (model->GetNumberOfEyeSizes() == 0)
                model->CreateEyeSizes();
            if (NDcsDBEyeSize* eye = model->GetEyeSize(from, false, ""))
                if (!model->RenameEyeSize(eye, to))
                    throw NWException(GetStringID("ERR_RENAME_FAILED"));
            level.Selection.SetValue(to);
        }
    }
    ShowMainView();
}

void NDBLoaderGroups::LoadChemistrie(const std::string& model)
{
    NJob::NFrame& frame = mTray->Frame;
    frame.Manufacturer.SetValue("Chemistrie");
    frame.Model.SetValue(model);
    // Once the job is ready this appears as "0" in the eye filter, which LoadFile refuses as no
    // size.
    frame.EyeSize.SetValue(0);
    mTray->JobDataReady.SetValue(false);
    frame.GetDrillFeatureMgr().ClearAllFeatures();
    frame.AttempToLoadChem.SetValue(true);
    mTray->JobDataReady.SetValue(true);
    frame.RightEye.Drill.EdgeChemLens.SetVisible(true);
    frame.LeftEye.Drill.EdgeChemLens.SetVisible(true);
    frame.RightEye.Drill.EdgeChemClip.SetVisible(true);
    frame.LeftEye.Drill.EdgeChemClip.SetVisible(true);
    // Told also when it was already set: the job screen reloads the preset.
    frame.DBFileLoaded.SetValue(true);
    frame.DBFileLoaded.SetChanged(true, nullptr);
    frame.DBFileLoaded.NotifyObservers();
}

void NDBLoaderGroups::LoadFile()
{
    const std::string mfr = mMfrLoader->Selection.GetValue();
    const std::string model = mModelLoader->Selection.GetValue();
    const std::string eye = mEyeLoader->Selection.GetValue();
    // "0" is the text SetInitialFilters writes for a job without an eye size. Without a link the
    // dialog is left out and the command simply ends.
    if (mfr.empty() || model.empty() || eye.empty() || eye == "0") {
        NCycleMessage dialog;
        dialog.text.SetValue("Please select valid Mfr/Model/Eye");
        dialog.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        dialog.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
        if (mLink != nullptr) {
            mLink->SendCycleMessage(dialog);
            mLink->ShowJobScreen();
        }
        return;
    }
    // The order matters: the manufacturer write refills the model list, which empties the model
    // and eye selections, and the model write does the same one level down. The eye size therefore
    // comes last, and its write starts the load with all three names set.
    mLoadStrings.DB_MFR_Selection.SetValue(mfr);
    mLoadStrings.DB_MODEL_Selection.SetValue(model);
    mLoadStrings.DB_EYE_Selection.SetValue(eye);
}

// Asks the operator for one value and returns it as text. An empty answer stands for a cancelled
// dialog as well as for a missing link, and SaveFile gives up on it.
std::string NDBLoaderGroups::Prompt(const char* key, bool number)
{
    if (mLink == nullptr)
        return "";
    NCycleMessage dialog;
    dialog.text.SetValue(GetTranslatedText(key).GetUTF8());
    dialog.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    dialog.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    if (number)
        dialog.intValueA.SetVisible(true);
    else
        dialog.stringValueA.SetVisible(true);
    mLink->SendCycleMessage(dialog);
    std::string answer;
    if (dialog.responseId.GetValue() == NCycleMessage::RES_OK)
        answer = number ? NBR2STR(dialog.intValueA.GetValue()) : dialog.stringValueA.GetValue();
    mLink->ShowJobScreen();
    if (mPromptPause.count() > 0)
        std::this_thread::sleep_for(mPromptPause);
    return answer;
}

void NDBLoaderGroups::SaveFile()
{
    std::string mfrName;
    std::string modelName;
    std::string eye;
    NJob::NFrame& frame = mTray->Frame;
    // The names come from one source as a whole. With a manufacturer and a model selected but no
    // eye size, nothing is taken from the filters: the job supplies all three if it is complete,
    // otherwise each is asked for. A selected size of "0" counts as filled here, so in that case
    // only the size is asked for below.
    if (!mMfrLoader->Selection.GetValue().empty() && !mModelLoader->Selection.GetValue().empty() &&
        !mEyeLoader->Selection.GetValue().empty()) {
        mfrName = mMfrLoader->Selection.GetValue();
        modelName = mModelLoader->Selection.GetValue();
        eye = mEyeLoader->Selection.GetValue();
    } else if (!frame.Manufacturer.GetValue().empty() && !frame.Model.GetValue().empty() &&
               frame.EyeSize.GetValue() != 0) {
        mfrName = frame.Manufacturer.GetValue();
        modelName = frame.Model.GetValue();
        eye = NBR2STR(frame.EyeSize.GetValue());
    }
    if (mfrName.empty())
        mfrName = Prompt("ENTER_MFR", false);
    if (modelName.empty())
        modelName = Prompt("ENTER_MODEL", false);
    if (eye.empty() || eye == "0")
        eye = Prompt("ENTER_EYE", true);
    if (mfrName.empty() || modelName.empty() || eye.empty())
        return;
    // Checked before the first lookup that may create a node, so a refused name leaves no new
    // manufacturer or model behind.
    for (const std::string* name : {&mfrName, &modelName, &eye})
        RequireAllowedName(*name);

    NDcsDatabase* database = CurrentDatabase();
    if (database == nullptr)
        return;
    NDcsDBMfr* mfr = database->GetManufacturer(mfrName, true);
    if (mfr == nullptr)
        return;
    if (mfr->GetNumberOfModels() == 0)
        mfr->CreateModels();
    NDcsDBModel* model = mfr->GetModel(modelName, true);
    if (model == nullptr)
        return;
    const std::string path = database->GetFileName(NDcsDBRecord(mfr->GetName(), model->GetName(), eye, ""));
    model->GetEyeSize(eye, true, path);
    // Unlike AddEyeSize this adds the records the job lacks, so the saved file names its own
    // manufacturer, model and size.
    WriteEntry(database, path, {{"FMFR", mfrName}, {"FRAM", modelName}, {"EYESIZ", eye}}, true);
    RefreshManufacturerLists();
}

void NDBLoaderGroups::WriteEntry(NDcsDatabase* database, const std::string& path,
                                 const std::vector<std::pair<std::string, std::string>>& records, bool addMissing)
{
    (void)database;
    NDcsPacket packet;
    // The file is a snapshot of the whole job with the given records put over it: the pair
    // "EYESIZ" and "52" becomes the line EYESIZ=52. The changes are made in this local packet, so
    // the job's own values stay as they are.
    packet.Parse(*mTray, false);
    for (const auto& [label, value] : records) {
        const std::string text = label + "=" + value;
        if (NDcsRecord* record = packet.findRecord(label))
            record->mLine = text;
        else if (addMissing)
            packet.addRecord(std::make_unique<NDcsRecord>(text));
    }
    if (!packet.WritePacket(path, false))
        throw NWException(GetStringID("ERR_WRITE_FAILED"));
}
