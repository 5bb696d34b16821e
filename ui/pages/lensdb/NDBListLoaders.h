#pragma once
// The option lists of the three levels of a lens database on the production
// page's "Load" tab: manufacturers of the chosen database, models of the
// chosen manufacturer, eye sizes of the chosen model.
//
// Each loader turns one level of the database into one text parameter (the
// names sorted byte-wise and joined by ";"), and holds the level's current
// selection, an editable copy of it (for renaming or creating an entry) and
// a pair of edit-mode flags. A write of one level's selection refreshes the
// next level's list; the loaders never touch the HMI themselves, the widgets
// bound to their parameters do.
//
// The database is chosen by the "Type" list of the loader groups: its
// "Frame" entry (ID 1) carries the frame database, "Drill" (ID 2) the drill
// database, "Chem" (ID 3) none. The loaders take no lock: the databases
// guard their own trees, and a loader reacts on the thread that writes the
// parameter it observes.

#include "nutils/param/NUIParam.h"

#include <string>
#include <vector>

class NDcsDatabase;
class NDcsDBMfr;
class NDcsDBModel;
class NDcsDrillDatabase;
class NDcsFrameDatabase;

namespace NDBLists {

// The labels of the list's entries sorted by plain byte order (capitals
// before small letters, a name before every longer name it starts), the
// first alone and each further one preceded by ";"; no entries give "".
// Duplicates stay.
std::string SortedListText(const NUtils::NListParam& list);

// The database the type list's current entry names by its ID: 1 the frame
// database, 2 the drill database, none for any other.
NDcsDatabase* DatabaseOfType(int typeId, NDcsFrameDatabase* frames, NDcsDrillDatabase* drills);

// The manufacturer of that name (ignoring case) in the database, none when
// there is no database or no such manufacturer. Never creates one.
NDcsDBMfr* FindManufacturer(NDcsDatabase* database, const std::string& name);
// The model of that name (ignoring case) of the manufacturer, reading the
// manufacturer's files first when none is known yet. Never creates one.
NDcsDBModel* FindModel(NDcsDBMfr* mfr, const std::string& name);

} // namespace NDBLists

// What the three loaders share; each level says how its list is built and
// which outside parameter drives it.
class NDBListLoader : public NUtils::NObserver {
public:
    ~NDBListLoader() override;
    NDBListLoader(const NDBListLoader&) = delete;
    NDBListLoader& operator=(const NDBListLoader&) = delete;

    // Rebuilds the list parameter from the database.
    virtual void RefreshList() = 0;
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;
    // Writes the text into the selection (the copy follows, and the next
    // level's list is refreshed).
    void SetInitialValue(const std::string& text);

    // The names of the level, sorted and joined by ";".
    NUtils::NUIStringParam List;
    // The chosen name; not typed into (the list's selector writes it).
    NUtils::NUIStringParam Selection;
    // An editable copy of the selection, shown instead of it while editing.
    NUtils::NUIStringParam SelectionCopy;
    // Edit mode ("MfrEditable" on all three levels).
    NUtils::NUIBoolParam Editable;
    // Always the negation of Editable: disables the add and rename buttons.
    NUtils::NUIBoolParam Disable;

protected:
    struct Names {
        const char* list;
        const char* listLabel;
        const char* selection;
        const char* selectionLabel;
        const char* copy;
        const char* copyLabel;
    };

    NDBListLoader(NDcsFrameDatabase* frames, NDcsDrillDatabase* drills, NUtils::NUIListParam* types,
                  const Names& names);
    // Once the level is fully built: observes the outside parameter that
    // drives it, then its own edit flag, and fills the list once.
    void Start(NUtils::NObservable* upstream);
    // The refresh of a notification: an error of the database ends there
    // and the writer of the parameter never sees it.
    virtual void RefreshGuarded();
    // Writes the sorted list text of the scratch list into the list parameter.
    void Publish(const NUtils::NListParam& scratch);
    int CurrentTypeId() const;

    NDcsFrameDatabase* mFrames;
    NDcsDrillDatabase* mDrills;
    NUtils::NUIListParam* mTypes;
    // The outside parameter whose writes refresh this level.
    NUtils::NObservable* mUpstream = nullptr;
};

// The manufacturers of the database of the current type.
class NDBMfrLoader : public NDBListLoader {
public:
    NDBMfrLoader(NDcsFrameDatabase* frames, NDcsDrillDatabase* drills, NUtils::NUIListParam* types);
    void RefreshList() override;

protected:
    // A standard error is written to standard error; others pass on.
    void RefreshGuarded() override;
};

// The models of the manufacturer selected in the manufacturer loader.
class NDBModelLoader : public NDBListLoader {
public:
    NDBModelLoader(NDcsFrameDatabase* frames, NDcsDrillDatabase* drills, NUtils::NUIListParam* types,
                   NUtils::NUIStringParam* mfrSelection);
    void RefreshList() override;

private:
    NUtils::NUIStringParam* mMfrSelection;
};

// The eye sizes of the model selected in the model loader.
class NDBEyeLoader : public NDBListLoader {
public:
    NDBEyeLoader(NDcsFrameDatabase* frames, NDcsDrillDatabase* drills, NUtils::NUIListParam* types,
                 NUtils::NUIStringParam* mfrSelection, NUtils::NUIStringParam* modelSelection);
    void RefreshList() override;

private:
    NUtils::NUIStringParam* mMfrSelection;
    NUtils::NUIStringParam* mModelSelection;
};
