#pragma once
// The widget groups of the production page's "Load" tab, over the frame and
// drill databases and the Chemistrie presets.
//
// The operator chooses the database ("Type"), sees the manufacturer, model
// and eye size chosen, adds, renames and deletes entries at each level,
// loads a Chemistrie preset into the job, loads the chosen database entry
// into the job, saves the job as a database entry, and picks an entry in a
// three-level "Search & Load" selector that loads it into the job as soon
// as its eye size is picked.
//
// Eleven groups, in this order: "Type", "Filter", "Edit Select", then a
// select and an edit group per level (manufacturer, model, eye size), the
// Chemistrie group and "Search & Load". Three views: the main view, the
// Chemistrie view, and the editing view of one level; flags bound to the
// groups' visibility switch between them. Everything reaches the HMI
// through the bindings the groups keep; the groups never publish.
//
// Threads: operator input arrives on the HMI's write threads, the job's
// "JobDataReady" changes on the thread that loads a job (the cycle thread
// for a download). Commands and loads into the job run one at a time under
// the groups' own lock, so two of them never interleave their changes to
// the databases and the job; the list refreshes around them take no lock
// (the databases guard their trees).
//
// Names the operator types (or the HMI sends as a choice) become file paths
// and DCS record lines: they must pass the name allow-list first
// (IsAllowedName), and the database keeps every path inside its folder.

#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/common/PageWidgets.h"
#include "ui/pages/lensdb/NDBListLoaders.h"

#include "DataEntry_types.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class NCycleMessage;
class NDcsFrameDatabase;
class NDcsDrillDatabase;
class NFramePreferences;
class NHmiCycleLink;
class NUxBool;
class NUxString;

namespace NJob {
class NTray;
}

class NDBLoaderGroups_Language : public NUtils::NWLanguageDefinition {
public:
    NDBLoaderGroups_Language() : NWLanguageDefinition("Kv4", "NDBLoaderGroups") { LoadText(); }
    void DefineText() override;
};

// The parameters of the "Search & Load" selector: its own result, and per
// level the chosen name and the names offered ("Mfrs", "Models", "EyeSizes").
class DatabaseLoadStrings {
public:
    DatabaseLoadStrings();
    DatabaseLoadStrings(const DatabaseLoadStrings&) = delete;
    DatabaseLoadStrings& operator=(const DatabaseLoadStrings&) = delete;

    NUtils::NUIStringParam DB_FinalSelection;
    NUtils::NUIStringParam DB_MFR_Selection;
    NUtils::NUIStringParam DB_MFR_List;
    NUtils::NUIStringParam DB_MODEL_Selection;
    NUtils::NUIStringParam DB_MODEL_List;
    NUtils::NUIStringParam DB_EYE_Selection;
    NUtils::NUIStringParam DB_EYE_List;
};

class NDBLoaderGroups : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    // What the groups use of the machine: the two databases and the frame
    // preferences that fill a loaded job's open fields.
    struct Databases {
        NDcsFrameDatabase* frames = nullptr;
        NDcsDrillDatabase* drills = nullptr;
        NFramePreferences* framePreferences = nullptr;
    };

    // The longest name the groups accept for a manufacturer, model or eye size.
    static constexpr size_t kMaxNameLength = 64;

    // prefix: the address prefix of every binding of the groups. The
    // databases, the frame preferences and the tray are required; the link
    // shows the operator dialogs and the errors.
    NDBLoaderGroups(const std::string& prefix, const Databases& databases, NJob::NTray* tray, NHmiCycleLink* link);
    ~NDBLoaderGroups() override;
    NDBLoaderGroups(const NDBLoaderGroups&) = delete;
    NDBLoaderGroups& operator=(const NDBLoaderGroups&) = delete;

    // The eleven groups; complete once constructed, never changed after.
    std::vector<UxWidgetGroup>* GetGroups() { return &mGroups; }
    // A button that writes the word into "Command"; its label is the word's text.
    UxWidget ConvertToCommand(const std::string& word);

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;
    // Runs one command word; a word it does not know does nothing.
    void HandleCommands(const std::string& word);

    // A name that may become a file name and a DCS record value: 1 to 64
    // characters, letters, digits (any UTF-8 letter), blanks and
    // - _ . , ' & + ( ) # ! @ $ [ ] { } ~ ^; no leading dot and no "..".
    static bool IsAllowedName(const std::string& name);

    // The pause after each prompt of "SAVE_FILE" (the HMI settles on the
    // job screen before the next dialog).
    void SetPromptPause(std::chrono::milliseconds pause) { mPromptPause = pause; }

    // ---- What the production page and the tests reach.
    NUtils::NStringParam& GetCommandParam() { return mCommand; }
    NUtils::NUIListParam& GetTypeParam() { return mType; }
    NDBMfrLoader& GetMfrLoader() { return *mMfrLoader; }
    NDBModelLoader& GetModelLoader() { return *mModelLoader; }
    NDBEyeLoader& GetEyeLoader() { return *mEyeLoader; }
    DatabaseLoadStrings& GetLoadStrings() { return mLoadStrings; }
    NUtils::NBoolParam& GetEditMainFilter() { return mEditMainFilter; }
    NUtils::NBoolParam& GetLoadDBParam() { return mLoadDBParam; }
    NUtils::NBoolParam& GetEditSelect() { return mEditSelect; }
    NUtils::NBoolParam& GetEditMfr() { return mEditMfr; }
    NUtils::NBoolParam& GetEditModel() { return mEditModel; }
    NUtils::NBoolParam& GetEditEye() { return mEditEye; }
    NUtils::NBoolParam& GetSelectChem() { return mSelectChem; }
    bool AreFiltersReady() const { return mFiltersReady.load(); }
    // The value address of "Command", which every button writes.
    std::string GetCommandAddress() const;

private:
    struct Level;

    // ---- Construction
    void InitParams();
    void CreateGroups();
    void CreateFilterGroup();
    void CreateEditSelectGroup();
    void CreateEditMFRGroup();
    void CreateEditModelGroup();
    void CreateEditEyeGroup();
    void CreateChemGroup();
    void CreateMultiLoadGroup();
    // The widgets of a level's select group and of its edit group.
    std::pair<std::vector<UxWidget>, std::vector<UxWidget>> LevelWidgets(NDBListLoader& loader,
                                                                         const std::string& suffix,
                                                                         const std::string& copySuffix,
                                                                         const std::string& disableSuffix,
                                                                         const std::vector<std::string>& words);
    UxWidgetGroup MakeGroup(const std::string& label, int column, NUxBool* visibleWith, int index,
                            std::vector<UxWidget> widgets);
    void InitFlag(NUtils::NBoolParam& flag, bool value, const char* name, NUxBool*& binding);

    // ---- Reactions and commands
    void LoadSelectedEntry();
    void SetInitialFilters();
    void ShowTypeView();
    void ShowMainView();
    void ShowEditView(NUtils::NBoolParam& levelFlag);
    void AddManufacturer();
    void AddModel();
    void AddEyeSize();
    void DeleteManufacturer();
    void DeleteModel();
    void DeleteEyeSize();
    void RenameManufacturer();
    void RenameModel();
    void RenameEyeSize();
    void LoadChemistrie(const std::string& model);
    void LoadFile();
    void SaveFile();
    // Asks for a missing name; the empty text on Cancel or when nothing was shown.
    std::string Prompt(const char* key, bool number);
    // Refreshes the selector's and the manufacturer loader's manufacturers.
    void RefreshManufacturerLists();
    // Raises the "INVALID_NAME" error for a name that is not allowed.
    void RequireAllowedName(const std::string& name) const;
    // The database of the current type; none for "Chem".
    NDcsDatabase* CurrentDatabase() const;
    int CurrentTypeId() const { return mType.GetId(); }
    // Builds a packet from the job, sets or adds the records and writes it
    // to the entry file; raises the write error when the file could not be written.
    void WriteEntry(NDcsDatabase* database, const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& records, bool addMissing);

    std::atomic<bool> mFiltersReady{false};
    std::vector<UxWidgetGroup> mGroups;
    Databases mDatabases;
    NHmiCycleLink* mLink;
    NJob::NTray* mTray;
    NUtils::NStringParam mCommand;
    UxWidgetGroup mTypeGroup;
    UxWidgetGroup mFilterGroup;
    UxWidgetGroup mEditSelectGroup;
    std::unique_ptr<NDBMfrLoader> mMfrLoader;
    std::unique_ptr<NDBModelLoader> mModelLoader;
    std::unique_ptr<NDBEyeLoader> mEyeLoader;
    UxWidgetGroup mSelectMfrGroup;
    UxWidgetGroup mEditMfrGroup;
    UxWidgetGroup mSelectModelGroup;
    UxWidgetGroup mEditModelGroup;
    UxWidgetGroup mSelectEyeGroup;
    UxWidgetGroup mEditEyeGroup;
    UxWidgetGroup mChemGroup;
    UxWidgetGroup mMultiLoadGroup;
    std::string mPrefix;
    NUtils::NUIListParam mType;
    NUtils::NBoolParam mLoadDBParam;
    NUtils::NBoolParam mEditMainFilter;
    NUtils::NBoolParam mEditSelect;
    NUtils::NBoolParam mEditMfr;
    NUtils::NBoolParam mEditModel;
    NUtils::NBoolParam mEditEye;
    NUtils::NBoolParam mSelectChem;
    NUxBool* mLoadDBBinding = nullptr;
    NUxBool* mEditMainFilterBinding = nullptr;
    NUxBool* mEditSelectBinding = nullptr;
    NUxBool* mEditMfrBinding = nullptr;
    NUxBool* mEditModelBinding = nullptr;
    NUxBool* mEditEyeBinding = nullptr;
    NUxBool* mSelectChemBinding = nullptr;
    DatabaseLoadStrings mLoadStrings;
    std::atomic<bool> mTypeRefresh{true};
    NUxString* mCommandBinding = nullptr;
    // The bindings; declared last, so they go before the parameters they bind.
    NPage::NWidgetSet mWidgets;
    // One command or one load into the job at a time (re-entrant: a command
    // writes the parameters whose reactions it waits for).
    std::recursive_mutex mWorkMutex;
    std::chrono::milliseconds mPromptPause{1000};
};
