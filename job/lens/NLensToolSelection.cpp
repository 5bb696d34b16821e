/*
 * Keeps the tool choices of a lens in step with its material and edge style. A change in either
 * parameter reaches UpdateObserver, which has UpdateLists empty the lists, fill them from the tool
 * source and look for a starting tool per role. The lists, UID parameters and name table share the
 * order of Role and are paired by index. SaveToolUID stores the choices, and the next selection
 * reads the finishing and grooving UIDs back. After construction the lists hold just placeholders
 * until they are filled.
 */
#include "job/lens/NLensToolSelection.h"

#include "job/outline/NJobTypes.h"

namespace NJob {

namespace {
const char* const kUIDNames[] = {"_ZRV_ROUGH_TOOL", "_ZRV_FINISH_TOOL", "_ZRV_DRY_POLISH_TOOL",
                                 "_ZRV_WET_POLISH_TOOL", "_ZRV_DRILL_TOOL", "_ZRV_SHELF_TOOL",
                                 "_ZRV_GROOVE_TOOL", "_ZRV_FRONT_SB_TOOL", "_ZRV_BACK_SB_TOOL"};
} // namespace

NLensToolSelection::NLensToolSelection(ToolSource source, NUtils::NListParam* material,
                                       NUtils::NListParam* edgeStyleType)
    : NWLanguage(NLensToolSelection_Language().GetClassID()),
      mSource(std::move(source)),
      mMaterial(material),
      mEdgeStyleType(edgeStyleType)
{
    ResetLists();
    auto uids = UIDs();
    for (size_t i = 0; i < uids.size(); ++i)
        uids[i]->Init(0, 0, 2147483647, kUIDNames[i]);
}

// Delegating first gives the UID parameters their ranges and names, which the assignment does not
// set.
NLensToolSelection::NLensToolSelection(const NLensToolSelection& other)
    : NLensToolSelection(other.mSource, other.mMaterial, other.mEdgeStyleType)
{
    *this = other;
}

// Both parameters belong to others and must outlive this object, because this call still reaches
// into them.
NLensToolSelection::~NLensToolSelection() { RemoveObservers(); }

NLensToolSelection& NLensToolSelection::operator=(const NLensToolSelection& other)
{
    if (this == &other)
        return *this;
    mSource = other.mSource;
    mMaterial = other.mMaterial;
    mEdgeStyleType = other.mEdgeStyleType;
    for (size_t i = 0; i < mLists.size(); ++i)
        mLists[i] = other.mLists[i];
    return *this;
}

void NLensToolSelection::FillListsFromToolStore()
{
    if (!mSource || !mMaterial || !mMaterial->IsValid())
        return;
    const std::string material = mMaterial->GetLabel();
    struct Fill {
        Role role;
        const char* phase;
        bool alwaysOn;
        bool byGeometry;
    };
    // Roughing gets the first switch with any style, the other eight through mRimlessOrGroove:
    // with FRAME_GROOVE the source sees true nine times, with a style that is neither rimless nor
    // groove once.
    const Fill fills[] = {
        {ROUGHING, "Roughing", true, true},           {FINISHING, "Finishing", false, true},
        {DRY_POLISHING, "DryPolishing", false, true}, {WET_POLISHING, "WetPolishing", false, true},
        {DRILLING, "Drilling", false, false},         {SHELVING, "Shelving", false, false},
        {GROOVING, "Grooving", false, true},          {BACK_SB, "BackSafetyBevelling", false, false},
        {FRONT_SB, "FrontSafetyBevelling", false, false},
    };
    for (const Fill& f : fills)
        mSource(mLists[static_cast<size_t>(f.role)], material, f.phase,
                              f.alwaysOn || mRimlessOrGroove, f.byGeometry, false);
}

// A uid of 0 takes the first enabled item. Any other uid must match an item's id, enabled or not,
// and falls back to the unknown item, whose negative id makes ChosenTool return null. Index 0 is
// skipped because it holds a placeholder.
void NLensToolSelection::SetInitialTool(NUtils::NListParam& list, int uid)
{
    for (unsigned i = 1; i < list.GetItemCount(); ++i) {
        const NUtils::NListItem* item = list.GetListItem(static_cast<int>(i));
        if ((uid == 0 && item->IsEnabled()) || (uid != 0 && item->GetId() == uid)) {
            list.GoToIndex(static_cast<int>(i), NUtils::NListParam::CURRENT_MOVED);
            return;
        }
    }
    if (uid != 0)
        list.GoToID(kUnknownId, NUtils::NListParam::CURRENT_MOVED);
}

// For uid 0 the tool must be installed as well as enabled; a remembered uid matches by id alone.
// Without a match the current choice stays.
void NLensToolSelection::SetInitialGrooveTool(NUtils::NListParam& list, int uid)
{
    for (unsigned i = 1; i < list.GetItemCount(); ++i) {
        const NUtils::NListItem* item = list.GetListItem(static_cast<int>(i));
        // A tool's item is shown exactly when the tool is installed.
        const bool installed = item->GetItem() != nullptr && item->IsDisplayed();
        const bool match = uid == 0 ? item->IsEnabled() && installed : item->GetId() == uid;
        if (match) {
            list.GoToIndex(static_cast<int>(i), NUtils::NListParam::CURRENT_MOVED);
            return;
        }
    }
}

void NLensToolSelection::SelectInitialTools()
{
    SetInitialTool(GetList(ROUGHING), 0);
    SetInitialTool(GetList(FINISHING), mFinishUID.GetValue());
    SetInitialTool(GetList(DRY_POLISHING), 0);
    SetInitialTool(GetList(WET_POLISHING), 0);
    SetInitialTool(GetList(DRILLING), 0);
    SetInitialTool(GetList(SHELVING), 0);
    SetInitialGrooveTool(GetList(GROOVING), mGrooveUID.GetValue());
    SetInitialTool(GetList(BACK_SB), 0);
    SetInitialTool(GetList(FRONT_SB), 0);
}

void NLensToolSelection::UpdateLists()
{
    const int style = mEdgeStyleType ? mEdgeStyleType->GetId() : 0;
    mRimlessOrGroove = style == FRAME_RIMLESS || style == FRAME_GROOVE;
    // The source appends, so filling without this reset would list tools twice.
    ResetLists();
    FillListsFromToolStore();
    SelectInitialTools();
}

void NLensToolSelection::UpdateObserver(NUtils::NObservable* source, void* argument)
{
    // Ignored codes depend on the source: 3 from the material, 1 from the edge style. The same
    // code from the other parameter does rebuild the lists.
    const intptr_t code = NUtils::NObservable::CodeOf(argument);
    if (source == mMaterial && code == 3)
        return;
    if (source == mEdgeStyleType && code == 1)
        return;
    if (source == mMaterial || source == mEdgeStyleType)
        UpdateLists();
}

void NLensToolSelection::SaveToolUID(NUtils::NListParam& list, NUtils::NIntParam& uid)
{
    const NUtils::NListItem* item = list.GetListItem(-1);
    // A tool's item carries the tool's UID as its id.
    const bool chosen = item && item->IsEnabled() && item->GetItem() != nullptr && item->GetId() >= 0;
    // Placeholder ids are negative, outside the range of the UID parameters, so NONE with id -2 is
    // saved as 0.
    uid.SetValue(chosen ? item->GetId() : 0);
}

void NLensToolSelection::SaveToolUID()
{
    auto uids = UIDs();
    for (size_t i = 0; i < mLists.size(); ++i)
        SaveToolUID(mLists[i], *uids[i]);
}

void NLensToolSelection::UnlinkTools()
{
    const Role all[] = {ROUGHING, FINISHING, DRY_POLISHING, WET_POLISHING, FRONT_SB,
                        BACK_SB,  GROOVING,  DRILLING,      SHELVING};
    // Links go off in a pass of their own, so no list is still linked when the first notification
    // goes out.
    for (Role r : all)
        GetList(r).EnableLink(false, false);
    for (Role r : all) {
        GetList(r).SetChanged(true, this);
        GetList(r).NotifyObservers();
    }
}

} // namespace NJob
