/*
 * Keeps an ordered list of numbered choices and a pointer to the current one. Selecting by index,
 * text, default or link ends in GoToID, which searches by id and moves mCurrent and mCurrentIndex
 * together; MoveToNext and MoveToPrevious step by position instead. An id that is not in the list
 * leaves the selection as it was. The list owns its items, so when the current one is removed or
 * the list is cleared, mCurrent is replaced before observers are told.
 */
#include "nutils/param/NListParam.h"

#include <cstdio>
#include <cstdlib>

namespace NUtils {

// --- NListItem

NListItem::NListItem(const std::string& label, const std::string& imageLocation, int id, bool enabled, void* item)
    : mLabel(label), mImageLocation(imageLocation), mId(id), mEnabled(enabled), mItem(item), mDisplayed(enabled)
{
}

// As in the other constructors, mDisplayed starts equal to enabled, so an item created disabled is
// not displayed either. Later calls of SetEnabled leave mDisplayed alone.
NListItem::NListItem(int stringId, const std::string& imageLocation, int id, bool enabled, void* item)
    : mImageLocation(imageLocation), mStringId(stringId), mId(id), mEnabled(enabled), mItem(item), mDisplayed(enabled)
{
}

NListItem::NListItem(const std::string& idText, const std::string& label, int stringId,
                     const std::string& imageLocation, int id, bool enabled, void* item)
    : mLabel(label), mImageLocation(imageLocation), mIdText(idText), mStringId(stringId), mId(id), mEnabled(enabled),
      mItem(item), mDisplayed(enabled)
{
}

// The base is built empty on purpose: NObservable's own copy constructor would take over the
// source's observers.
NListItem::NListItem(const NListItem& other) : NObservable() { *this = &other; }

NListItem::NListItem(const NListItem* other)
{
    if (other)
        *this = other;
}

NListItem::~NListItem() { mItem = nullptr; }

NListItem& NListItem::operator=(const NListItem* other)
{
    if (other && other != this) {
        mLabel = other->mLabel;
        mId = other->mId;
        mEnabled = other->mEnabled;
        mImageLocation = other->mImageLocation;
        mItem = other->mItem;
        mStringId = other->mStringId;
        mIdText = other->mIdText;
        mDisplayed = other->mDisplayed;
    }
    SetChanged(true, nullptr);
    NotifyObservers();
    return *this;
}

bool NListItem::operator==(const NListItem& other) const
{
    return mLabel == other.mLabel && mId == other.mId && mEnabled == other.mEnabled &&
           mImageLocation == other.mImageLocation && mItem == other.mItem && mDisplayed == other.mDisplayed;
}

void NListItem::SetLabel(const std::string& label)
{
    // The early return keeps observers from hearing of a change that is none; the setters below
    // follow the same pattern, each with its own code.
    if (label == mLabel)
        return;
    mLabel = label;
    SetChanged(true, nullptr);
    NotifyObservers(CodeArg(LABEL_CHANGED));
}

void NListItem::SetEnabled(bool enabled)
{
    if (enabled == mEnabled)
        return;
    mEnabled = enabled;
    SetChanged(true, nullptr);
    NotifyObservers(CodeArg(ENABLED_CHANGED));
}

void NListItem::SetImageLocation(const std::string& location)
{
    if (location == mImageLocation)
        return;
    mImageLocation = location;
    SetChanged(true, nullptr);
    NotifyObservers(CodeArg(IMAGE_CHANGED));
}

void NListItem::SetDisplayed(bool displayed)
{
    if (displayed == mDisplayed)
        return;
    mDisplayed = displayed;
    SetChanged(true, nullptr);
    NotifyObservers(CodeArg(DISPLAYED_CHANGED));
}

// --- NListParam

NListParam::NListParam() : NParam(LIST_PARAM, true)
{
    mValid = false;
    mEmpty = true;
}

NListParam::NListParam(const NListParam& other) : NListParam()
{
    for (const auto& item : other.mItems)
        AddItem(std::make_unique<NListItem>(*item));
    // AddItem has already made the first item current and its id the default. Only the selection
    // follows the other list here; the other's default id is not copied.
    GoToID(other.GetId(), CURRENT_MOVED);
}

NListParam::~NListParam()
{
    for (auto& item : mItems)
        item->RemoveObserver(this);
}

NListParam& NListParam::operator=(const NListParam& other)
{
    if (&other == this)
        return *this;
    // IsSame ignores order, so a list with the same items in another order keeps its own order and
    // its item objects, and pointers handed out by GetListItem stay usable. A rebuild destroys
    // them.
    if (!IsSame(other)) {
        ClearItems();
        for (const auto& item : other.mItems)
            AddItem(std::make_unique<NListItem>(*item));
        if (other.mItems.empty())
            return *this;
    }
    GoToID(other.GetId(), CURRENT_MOVED);
    return *this;
}

NListParam& NListParam::operator=(int id)
{
    GoToID(id, CURRENT_MOVED);
    return *this;
}

void NListParam::Notify(int code)
{
    // The flag has to go up first: NotifyObservers returns without telling anyone when it is down.
    SetChanged(true, nullptr);
    NotifyObservers(CodeArg(code));
}

int NListParam::PositionOf(const NListItem* item) const
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

void NListParam::AddItem(std::unique_ptr<NListItem> item)
{
    if (!item)
        return;
    item->AddObserver(this, OBSERVER_NORMAL);
    mItems.push_back(std::move(item));
    int code = ITEM_ADDED;
    // The first item becomes both current and default, even when it is disabled; the list is then
    // not valid. mCurrent survives later growth of the vector because the items themselves do not
    // move.
    if (mEmpty) {
        mEmpty = false;
        mDefaultSelection = true;
        mDefaultId = mItems.back()->GetId();
        mCurrent = mItems.front().get();
        mValid = mCurrent->IsEnabled();
        code = FIRST_ITEM_ADDED;
    }
    Notify(code);
}

std::unique_ptr<NListItem> NListParam::RemoveAt(size_t position)
{
    // Moved out before the erase, so that the item is still alive for the comparison with mCurrent
    // and can be handed to the caller. The position must be below the item count, as it is in both
    // RemoveItem methods.
    std::unique_ptr<NListItem> removed = std::move(mItems[position]);
    removed->RemoveObserver(this);
    mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(position));
    bool wasLast = position == mItems.size();
    if (mItems.empty()) {
        Emptied();
    } else if (wasLast || removed.get() == mCurrent) {
        mCurrent = mItems.front().get();
        mValid = mCurrent->IsEnabled();
        Notify(REMOVED_CURRENT_TO_FRONT);
    } else {
        Notify(ITEM_REMOVED);
    }
    return removed;
}

std::unique_ptr<NListItem> NListParam::RemoveItem(int id)
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i]->GetId() == id)
            return RemoveAt(i);
    return nullptr;
}

std::unique_ptr<NListItem> NListParam::RemoveItem(void* item)
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i]->GetItem() == item)
            return RemoveAt(i);
    return nullptr;
}

void NListParam::HideItem(void* item)
{
    // A null reference would otherwise match every item that has none and hide them all.
    if (!item)
        return;
    for (auto& entry : mItems) {
        if (entry->GetItem() == item) {
            entry->SetDisplayed(false);
            entry->SetEnabled(false);
            entry->SetItem(nullptr);
        }
    }
}

void NListParam::ClearItems()
{
    for (auto& item : mItems)
        item->RemoveObserver(this);
    mItems.clear();
    Emptied();
}

void NListParam::Emptied()
{
    // The state is reset before Notify, so observers that ask during the call find no current item
    // and id 0. The default id stays until the next AddItem replaces it.
    mEmpty = true;
    mValid = false;
    mCurrent = nullptr;
    mCurrentIndex = 0;
    Notify(LIST_EMPTIED);
}

void NListParam::GoToID(int id, CHANGE_TYPE changeType)
{
    mEmpty = mItems.empty();
    if (mItems.empty() || (mCurrent && mCurrent->GetId() == id))
        return;
    const int size = static_cast<int>(mItems.size());
    // Walks forward from the current item, at most one full round. With ids 10, 20, 30, 40 and 30
    // current, a search for 20 visits positions 3, 0 and 1. Without a current item it starts at
    // the last position, so that the first step wraps to 0.
    const int start = mCurrent ? PositionOf(mCurrent) : size - 1;
    int pos = start;
    int index = mCurrentIndex;
    for (;;) {
        ++pos;
        ++index;
        if (pos == size) {
            pos = 0;
            index = 0;
        }
        if (pos == start || mItems[pos]->GetId() == id)
            break;
    }
    mCurrentIndex = index;
    // Without a current item the walk can end at start on a real match in the last position, so
    // pos alone cannot tell a hit from a failed round; the id test below decides.
    if (pos != start || !mCurrent) {
        if (mItems[pos]->GetId() == id) {
            mCurrent = mItems[pos].get();
            mValid = mCurrent->IsEnabled();
            mValueChanged = true;
            Notify(changeType);
            // Set after Notify, so observers still see the earlier state of
            // HasChangedSinceDefaultSelection during the call.
            mDefaultSelection = changeType == DEFAULT_CHOICE;
        }
    }
    UpdateLinkedValue();
}

void NListParam::GoToIndex(int index, CHANGE_TYPE changeType)
{
    if (index < 0)
        index = 0;
    if (index >= static_cast<int>(mItems.size()))
        return;
    // The index is turned into an id, so it is exact only while ids are unique: with ids 5, 7, 5
    // and the 7 current, index 0 selects the last item.
    GoToID(mItems[index]->GetId(), changeType);
}

void NListParam::GoToFront()
{
    if (mItems.empty() || mCurrent == mItems.front().get())
        return;
    mCurrent = mItems.front().get();
    mCurrentIndex = 0;
    mValueChanged = true;
    Notify(CURRENT_MOVED);
}

void NListParam::MoveToNext(bool skipDisabled)
{
    if (mEmpty || !mCurrent)
        return;
    const int size = static_cast<int>(mItems.size());
    const int start = PositionOf(mCurrent);
    int pos = start;
    // Takes at least one step, then passes over disabled items if asked. With three items, the
    // second disabled and the first current, it goes to position 2. When no other item is enabled
    // it comes back to start, and nothing is notified.
    do {
        ++pos;
        ++mCurrentIndex;
        if (pos == size) {
            pos = 0;
            mCurrentIndex = 0;
        }
    } while (skipDisabled && pos != start && !mItems[pos]->IsEnabled());
    if (pos != start) {
        mCurrent = mItems[pos].get();
        mValueChanged = true;
        SetChanged(true, nullptr);
        mValid = mCurrent->IsEnabled();
        NotifyObservers(CodeArg(CURRENT_MOVED));
    }
    UpdateLinkedValue();
}

void NListParam::MoveToPrevious(bool skipDisabled)
{
    if (mEmpty || !mCurrent)
        return;
    const int size = static_cast<int>(mItems.size());
    const int start = PositionOf(mCurrent);
    int pos = start;
    do {
        // Tested before the step, so pos never becomes negative; the index is set outright at the
        // wrap.
        if (pos == 0) {
            pos = size - 1;
            mCurrentIndex = size - 1;
        } else {
            --pos;
            --mCurrentIndex;
        }
    } while (skipDisabled && pos != start && !mItems[pos]->IsEnabled());
    if (pos != start) {
        mCurrent = mItems[pos].get();
        mValueChanged = true;
        SetChanged(true, nullptr);
        mValid = mCurrent->IsEnabled();
        NotifyObservers(CodeArg(CURRENT_MOVED));
    }
    UpdateLinkedValue();
}

void NListParam::MoveToClosestVisible()
{
    if (mItems.empty() || !mCurrent || mCurrent->IsDisplayed())
        return;
    const int currentId = mCurrent->GetId();
    int p = -1;
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i]->GetId() == currentId)
            p = static_cast<int>(i);
    int best = -1;
    for (int i = 0; i < static_cast<int>(mItems.size()); ++i) {
        const auto& item = mItems[i];
        // Items sharing the current id are passed over because GoToID would return at once for
        // them.
        if (!item->IsDisplayed() || item->GetId() == currentId)
            continue;
        // Distance is counted in positions, and a tie keeps the earlier item: from position 3,
        // with 1 and 5 displayed, 1 wins. Whether the item is enabled plays no part.
        if (best < 0 || std::abs(i - p) < std::abs(best - p))
            best = i;
    }
    if (best >= 0)
        GoToID(mItems[best]->GetId(), CURRENT_MOVED);
}

void NListParam::DisableUnknownValue()
{
    // The items stay in the list. If one of them is current, IsValid turns false at once, as it
    // asks the item itself.
    for (auto& item : mItems)
        if (item->GetId() == kUnknownValueId)
            item->SetEnabled(false);
}

std::string NListParam::GetLabel() const { return mEmpty || !mCurrent ? std::string() : mCurrent->GetLabel(); }

void NListParam::SetLabel(const std::string& label)
{
    if (mCurrent)
        mCurrent->SetLabel(label);
}

NListItem* NListParam::GetListItem(int index) const
{
    if (index < 0)
        return mCurrent;
    return index < static_cast<int>(mItems.size()) ? mItems[index].get() : nullptr;
}

bool NListParam::IsIdValid(int id) const
{
    for (const auto& item : mItems)
        if (item->GetId() == id)
            return item->IsEnabled();
    return false;
}

bool NListParam::IsSame(const NListParam& other) const
{
    // The loop below looks in one direction only, so without this test a list would count as the
    // same as a longer one that contains its items.
    if (mItems.size() != other.mItems.size())
        return false;
    for (const auto& mine : mItems) {
        bool found = false;
        for (const auto& theirs : other.mItems)
            if (*mine == *theirs) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

void NListParam::DebugPrint() const
{
    std::printf("List <%s> has %lld items.\n", mName.c_str(), static_cast<long long>(mItems.size()));
    for (const auto& item : mItems)
        std::printf(" Item ID=%d String=<%s> pointer=%p\n", item->GetId(), NWString(item->GetLabel()).GetUTF8(),
                    item->GetItem());
}

void NListParam::SetValueAsString(const std::string& text, bool, void*, bool)
{
    const std::optional<int> id = ReadInt(text);
    if (!id) {
        LogRefusedText("Value", text);
        return;
    }
    GoToID(*id, CURRENT_MOVED);
    // The notification in GoToID takes the flag down, so it is raised again here, also when the id
    // was not found.
    SetChanged(true, nullptr);
}

void NListParam::SetDefaultValueAsString(const std::string& text)
{
    // The id need not be in the list. GetDefaultIndex then gives -1, and ResetToDefault leaves the
    // selection alone.
    if (const std::optional<int> id = ReadInt(text))
        mDefaultId = *id;
    else
        LogRefusedText("Default", text);
}

std::string NListParam::GetDefaultToString() const { return Format("%d", mDefaultId); }

std::string NListParam::ToString() const { return Format("%i", GetId()); }

std::string NListParam::ToChar() const { return IsValid() ? std::string(1, static_cast<char>(GetId())) : "?"; }

int NListParam::GetDefaultIndex() const
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i]->GetId() == mDefaultId)
            return static_cast<int>(i);
    return -1;
}

void NListParam::UpdateFromLink()
{
    auto* partner = dynamic_cast<NListParam*>(mLinkPartner);
    if (!mLinkEnabled || !partner)
        return;
    // GoToID ends in UpdateLinkedValue. With the link off, an UpdateFromLink that comes back to
    // this list during the call returns at the test above.
    mLinkEnabled = false;
    GoToID(partner->GetId(), CURRENT_MOVED);
    mLinkEnabled = true;
}

void NListParam::AutoEnableLink()
{
    if (auto* partner = dynamic_cast<NListParam*>(mLinkPartner))
        EnableLink(GetId() == partner->GetId(), true);
}

void NListParam::WriteObject(std::shared_ptr<NOutputStream> out)
{
    NParam::WriteObject(out);
    // Only the position is written after the base part, neither the items nor the current id.
    out->WriteBinaryInt(mCurrentIndex);
}

void NListParam::ReadObject(std::shared_ptr<NInputStream> in)
{
    NParam::ReadObject(in);
    mCurrentIndex = in->ReadBinaryInt();
}

// Item changes are not passed on to the list's observers; IsValid and GetLabel read the current
// item when asked.
void NListParam::UpdateObserver(NObservable*, void*) {}

} // namespace NUtils
