#include "ui/binding/widgets/NUxList.h"

#include "nutils/param/NUIParam.h"
#include "ui/binding/widgets/NUxAccess.h"

#include <iostream>

using namespace NUtils;
using NUxBinding::Make;

// ------------------------------------------------------------------ item

NUxListItem::NUxListItem(NListItem* item, int position, const std::string& listBase) : mItem(item)
{
    if (mItem == nullptr)
        return;
    mItem->AddObserver(this, OBSERVER_NORMAL);
    Initialize(position, listBase);
}

NUxListItem::~NUxListItem()
{
    if (mItem != nullptr)
        mItem->RemoveObserver(this);
}

void NUxListItem::Initialize(int position, const std::string& listBase)
{
    if (mItem == nullptr)
        return;
    __set_index(Make<UxInteger>(position, listBase + "Index"));
    __set_uID(Make<UxInteger>(mItem->GetId(), listBase + "UID"));
    __set_label(Make<UxString>(mItem->GetLabel(), listBase + "Label"));
    __set_visible(Make<UxBool>(mItem->IsDisplayed(), listBase + "Visible"));
    __set_image_data(Make<UxString>(mItem->GetImageLocation(), listBase + "ImageData"));
    if (mItem->GetLabel() == "Rimless")
        std::cout << "Rimelss has index of " << position << " and a ID of " << mItem->GetId() << std::endl;
}

void NUxListItem::UpdateObserver(NObservable* source, void*)
{
    if (mItem == nullptr || source != mItem)
        return;
    CreateUpdateIfNeeded(&label, mItem->GetLabel());
    CreateUpdateIfNeeded(&visible, mItem->IsDisplayed());
    CreateUpdateIfNeeded(&image_data, mItem->GetImageLocation());
    CreateUpdateIfNeeded(&uID, mItem->GetId());
}

// ------------------------------------------------------------------ list

NUxList::NUxList(NListParam* list, const std::string& prefix) : mList(list)
{
    if (mList == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mFollowing = true;
    mList->AddObserver(this, OBSERVER_HMI);
    Initialize(NUxBinding::BaseAddress(prefix, mList->GetName()));
}

NUxList::NUxList(const NUxList& other) : UxDataSelection(other.GetRecord()), NObserver(), NUxFields(), mList(other.mList)
{
}

NUxList::~NUxList()
{
    mLevelWatch.Leave();
    NUxBinding::Unwatch(this);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mList != nullptr && mFollowing)
        mList->RemoveObserver(this);
    for (auto& retired : mRetired)
        retired->Forget();
}

UxDataSelection NUxList::GetRecord() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return static_cast<const UxDataSelection&>(*this);
}

void NUxList::Initialize(const std::string& base)
{
    if (mList == nullptr)
        return;
    mBase = base;
    if (mList->GetType() == NParam::UI_LIST_PARAM) {
        const NUIParam* ui = NUIParam::FromParam(mList);
        __set_label(Make<UxString>(ui->GetUILabel(), base + "UILabel"));
        __set_currentUID(Make<UxInteger>(mList->GetId(), base + "Value"));
        NUxBinding::WatchValue(base + "Value", mList, this, mList, [this] {
            std::lock_guard<std::recursive_mutex> lock(mMutex);
            Republish(currentUID);
        });
        readonly.__set_value(false);
        __set_disable(Make<UxBool>(NUxAccess::IsDisabled(ui, false), base + "Disable"));
        __set_defaultUID(Make<UxInteger>(mList->GetDefaultValue(), base + "DefaultValue"));
        __set_visible(Make<UxBool>(ui->IsVisible(), base + "Visible"));
        if (ui->GetRequiredUserLevel() != 0)
            mLevelWatch.Watch();
    } else if (mList->GetType() == NParam::LIST_PARAM) {
        __set_currentUID(Make<UxInteger>(mList->GetId(), base + "Value"));
        NUxBinding::WatchValue(base + "Value", mList, this, nullptr, [this] {
            std::lock_guard<std::recursive_mutex> lock(mMutex);
            Republish(currentUID);
        });
        __set_defaultUID(Make<UxInteger>(mList->GetDefaultValue(), base + "DefaultValue"));
    }
    BuildItems(base);
}

void NUxList::BuildItems(const std::string& base)
{
    for (auto& widget : mItemWidgets) {
        widget->Forget();
        mRetired.push_back(std::move(widget));
    }
    mItemWidgets.clear();
    std::vector<UxDataSelectionItem> entries;
    for (unsigned i = 0; i < mList->GetItemCount(); ++i) {
        NListItem* item = mList->GetListItem(static_cast<int>(i));
        auto widget = std::make_unique<NUxListItem>(item, static_cast<int>(i), base);
        if (item != nullptr) {
            const std::string at = base + "Item_" + std::to_string(i) + "_";
            widget->__set_uID(Make<UxInteger>(item->GetId()));
            widget->__set_visible(Make<UxBool>(item->IsDisplayed(), at + "Visible"));
            const std::string& image = item->GetImageLocation();
            // Only vector images travel by their location.
            widget->__set_image_data(Make<UxString>(image.find(".svg") != std::string::npos ? image : ""));
            widget->label.__set_value_URI(at + "Label");
        }
        entries.push_back(static_cast<const UxDataSelectionItem&>(*widget));
        mItemWidgets.push_back(std::move(widget));
    }
    __set_items(entries);
}

bool NUxList::ItemsChanged() const
{
    if (mItemWidgets.size() != mList->GetItemCount())
        return true;
    for (size_t i = 0; i < mItemWidgets.size(); ++i)
        if (mItemWidgets[i]->GetItem() != mList->GetListItem(static_cast<int>(i)))
            return true;
    return false;
}

void NUxList::UpdateObserver(NObservable* source, void*)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mList == nullptr || source == nullptr || !mFollowing)
        return;
    if (mList->GetType() == NParam::UI_LIST_PARAM) {
        const NUIParam* ui = NUIParam::FromParam(mList);
        CreateUpdateIfNeeded(&label, ui->GetUILabel());
        CreateUpdateIfNeeded(&currentUID, mList->GetId());
        CreateUpdateIfNeeded(&disable, NUxAccess::IsDisabled(ui, true));
        CreateUpdateIfNeeded(&defaultUID, mList->GetDefaultValue());
        CreateUpdateIfNeeded(&visible, ui->IsVisible());
    } else if (mList->GetType() == NParam::LIST_PARAM) {
        CreateUpdateIfNeeded(&currentUID, mList->GetId());
        CreateUpdateIfNeeded(&defaultUID, mList->GetDefaultValue());
    }
    // Items added, removed or replaced: the item widgets follow the new items
    // (the entries the HMI has came with the page).
    if (ItemsChanged())
        BuildItems(mBase);
    NotifyItemObservers();
}

void NUxList::NotifyItemObservers()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    for (auto& widget : mItemWidgets)
        widget->UpdateObserver(widget->GetItem(), nullptr);
}
