/*
 * Builds the option texts of the manufacturer, model and eye size levels and keeps them in step
 * with the level above. The helpers look up database nodes and turn a scratch list into text;
 * NDBListLoader holds one level's parameters and reacts to notifications, and the derived classes
 * supply RefreshList. Control runs down a chain: a write to the type list refreshes the
 * manufacturers, a write to the manufacturer selection the models, and a write to the model
 * selection the eye sizes. Derived constructors call Start last, because its first fill already
 * needs the level's own pointers.
 */
#include "ui/pages/lensdb/NDBListLoaders.h"

#include "dcs/lensdb/NDcsLensDatabases.h"

#include <algorithm>
#include <exception>
#include <iostream>

using namespace NUtils;

// ---------------------------------------------------------------- helpers

namespace NDBLists {

// Sorts copies of the labels, so the list itself keeps its order: entries b, Ba, B give "B;Ba;b".
// An index without an item is skipped and leaves no empty field between separators.
std::string SortedListText(const NListParam& list)
{
    std::vector<std::string> labels;
    labels.reserve(list.GetItemCount());
    for (unsigned i = 0; i < list.GetItemCount(); ++i)
        if (const NListItem* item = list.GetListItem(static_cast<int>(i)))
            labels.push_back(item->GetLabel());
    // std::string compares as unsigned bytes: capitals first, prefixes first.
    std::sort(labels.begin(), labels.end());
    std::string text;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i > 0)
            text += ';';
        text += labels[i];
    }
    return text;
}

NDcsDatabase* DatabaseOfType(int typeId, NDcsFrameDatabase* frames, NDcsDrillDatabase* drills)
{
    if (typeId == 1)
        return frames;
    if (typeId == 2)
        return drills;
    return nullptr;
}

NDcsDBMfr* FindManufacturer(NDcsDatabase* database, const std::string& name)
{
    return database != nullptr ? database->GetManufacturer(name, false) : nullptr;
}

NDcsDBModel* FindModel(NDcsDBMfr* mfr, const std::string& name)
{
    if (mfr == nullptr)
        return nullptr;
    // A count of 0 also stands for a manufacturer that has no models, so its files are read again
    // on each such lookup.
    if (mfr->GetNumberOfModels() == 0)
        mfr->CreateModels();
    return mfr->GetModel(name, false);
}

} // namespace NDBLists

// ---------------------------------------------------------------- shared part

NDBListLoader::NDBListLoader(NDcsFrameDatabase* frames, NDcsDrillDatabase* drills, NUIListParam* types,
                             const Names& names)
    : mFrames(frames), mDrills(drills), mTypes(types)
{
    List.Init("", names.list);
    List.SetUILabel(names.listLabel);

    Selection.Init("", names.selection);
    Selection.SetEnabled(false);
    Selection.SetUILabel(names.selectionLabel);
    Selection.AddObserver(this, OBSERVER_NORMAL);

    SelectionCopy.Init("", names.copy);
    SelectionCopy.SetVisible(false);
    SelectionCopy.SetUILabel(names.copyLabel);

    // The three levels share the flag's name; the loader groups tell them
    // apart by the address prefixes of the widgets.
    Editable.Init(false, "MfrEditable");
    Editable.SetUILabel("Edit");
    Disable.Init(true, "Disable");
}

// The upstream parameter belongs to someone else and must still exist here, so a loader has to be
// destroyed before the loader whose selection it observes.
NDBListLoader::~NDBListLoader()
{
    if (mUpstream != nullptr)
        mUpstream->RemoveObserver(this);
    Editable.RemoveObserver(this);
    Selection.RemoveObserver(this);
}

void NDBListLoader::Start(NObservable* upstream)
{
    mUpstream = upstream;
    if (mUpstream != nullptr)
        mUpstream->AddObserver(this, OBSERVER_NORMAL);
    Editable.AddObserver(this, OBSERVER_NORMAL);
    // Unlike the refreshes after a notification, this first fill is unguarded: an exception leaves
    // the derived constructor. The virtual call reaches the derived RefreshList because Start runs
    // in that constructor's body.
    RefreshList();
}

int NDBListLoader::CurrentTypeId() const
{
    return mTypes != nullptr ? mTypes->GetId() : 0;
}

void NDBListLoader::Publish(const NListParam& scratch)
{
    // Written every time, also unchanged: the widgets and the groups follow
    // every refresh.
    List.SetValue(NDBLists::SortedListText(scratch));
}

void NDBListLoader::RefreshGuarded()
{
    try {
        RefreshList();
    } catch (...) {
        // A level that cannot be read simply keeps its last list.
    }
}

void NDBListLoader::UpdateObserver(NObservable* observable, void*)
{
    if (observable == nullptr)
        return;
    if (observable == mUpstream)
        RefreshGuarded();
    if (observable == static_cast<NObservable*>(&Editable)) {
        // The selection and its copy swap visibility, so one of the two shows at a time: Editable
        // true hides the selection, shows the copy and sets Disable to false.
        const bool editing = Editable.GetValue();
        Selection.SetVisible(!editing);
        SelectionCopy.SetVisible(editing);
        Disable.SetValue(!editing);
    }
    // Overwrites the copy whatever it holds: text typed there is lost as soon as the selection is
    // written again.
    if (observable == static_cast<NObservable*>(&Selection))
        SelectionCopy.SetValue(Selection.GetValue());
}

void NDBListLoader::SetInitialValue(const std::string& text)
{
    Selection.SetValue(text);
}

// ---------------------------------------------------------------- manufacturers

NDBMfrLoader::NDBMfrLoader(NDcsFrameDatabase* frames, NDcsDrillDatabase* drills, NUIListParam* types)
    : NDBListLoader(frames, drills, types,
                    {"MfrList", "Mfrs", "MfrListSelection", "Mfr", "MfrListSelectionCopy", "New Mfr"})
{
    Start(types);
}

void NDBMfrLoader::RefreshList()
{
    NListParam scratch;
    // Chosen by the pointer the current entry carries, not by its ID. An entry without a database
    // leaves the scratch list empty, and that empty text is still published, so no manufacturers
    // of the former type remain.
    void* chosen = mTypes != nullptr ? mTypes->GetItem() : nullptr;
    if (chosen != nullptr && chosen == static_cast<void*>(mFrames))
        mFrames->FillManufacturerList(scratch, false, "");
    else if (chosen != nullptr && chosen == static_cast<void*>(mDrills))
        mDrills->FillManufacturerList(scratch, false, "");
    Publish(scratch);
}

void NDBMfrLoader::RefreshGuarded()
{
    try {
        RefreshList();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
    }
}

// ---------------------------------------------------------------- models

NDBModelLoader::NDBModelLoader(NDcsFrameDatabase* frames, NDcsDrillDatabase* drills, NUIListParam* types,
                               NUIStringParam* mfrSelection)
    : NDBListLoader(frames, drills, types,
                    {"ModelList", "Models", "ModelListSelection", "Model", "ModelListSelectionCopy", "New Model"}),
      mMfrSelection(mfrSelection)
{
    Start(mfrSelection);
}

void NDBModelLoader::RefreshList()
{
    // A missing pointer leaves the old list standing, whereas an unknown manufacturer further down
    // publishes an empty one.
    if (mTypes == nullptr || mFrames == nullptr || mDrills == nullptr || mMfrSelection == nullptr)
        return;
    NDcsDBMfr* mfr = NDBLists::FindManufacturer(NDBLists::DatabaseOfType(CurrentTypeId(), mFrames, mDrills),
                                                mMfrSelection->GetValue());
    NListParam scratch;
    if (mfr != nullptr)
        mfr->FillModelList(scratch, false, false, "");
    Publish(scratch);
}

// ---------------------------------------------------------------- eye sizes

NDBEyeLoader::NDBEyeLoader(NDcsFrameDatabase* frames, NDcsDrillDatabase* drills, NUIListParam* types,
                           NUIStringParam* mfrSelection, NUIStringParam* modelSelection)
    : NDBListLoader(frames, drills, types,
                    {"EyeList", "Sizes", "EyeListSelection", "Size", "EyeListSelectionCopy", "New Size"}),
      mMfrSelection(mfrSelection), mModelSelection(modelSelection)
{
    Start(modelSelection);
}

void NDBEyeLoader::RefreshList()
{
    if (mTypes == nullptr || mFrames == nullptr || mDrills == nullptr || mMfrSelection == nullptr ||
        mModelSelection == nullptr)
        return;
    NDcsDBMfr* mfr = NDBLists::FindManufacturer(NDBLists::DatabaseOfType(CurrentTypeId(), mFrames, mDrills),
                                                mMfrSelection->GetValue());
    // Both names are looked up anew at every refresh, so the loader holds no node pointers in
    // between. A null manufacturer passes through FindModel as a null model.
    NDcsDBModel* model = NDBLists::FindModel(mfr, mModelSelection->GetValue());
    NListParam scratch;
    if (model != nullptr)
        model->FillEyeSizeList(scratch, false, false, "");
    Publish(scratch);
}
