#pragma once
// The selection widget: a list parameter shown as UxDataSelection, one entry
// per list item, each followed by an item widget (NUxListItem) that sends the
// entry's label and visibility when they change.
//
// The HMI writes the chosen item's identifier to the "Value" address. The
// entries go out with the page; when the list's items are replaced later the
// item widgets follow the new items.

#include "nutils/param/NListParam.h"
#include "ui/binding/widgets/NUxBinding.h"

#include "DataWidget_types.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NUxListItem : public UxDataSelectionItem, public NUtils::NObserver, public NUxFields {
public:
    NUxListItem() = default;
    NUxListItem(NUtils::NListItem* item, int position, const std::string& listBase);
    NUxListItem(const NUxListItem&) = delete;
    NUxListItem& operator=(const NUxListItem&) = delete;
    ~NUxListItem() override;

    void Initialize(int position, const std::string& listBase);
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    NUtils::NObservable* GetItem() const { return mItem; }
    // Stops following an item that may already be gone.
    void Forget() { mItem = nullptr; }

private:
    NUtils::NListItem* mItem = nullptr;
};

class NUxList : public UxDataSelection, public NUtils::NObserver, public NUxFields {
public:
    NUxList() = default;
    NUxList(NUtils::NListParam* list, const std::string& prefix);
    // A passive snapshot: the record as it is and the list, following nothing.
    NUxList(const NUxList& other);
    NUxList& operator=(const NUxList&) = delete;
    ~NUxList() override;

    void Initialize(const std::string& baseAddress);
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    // Makes every item widget read its item again.
    void NotifyItemObservers();
    UxDataSelection GetRecord() const;

private:
    void BuildItems(const std::string& listBase);
    bool ItemsChanged() const;

    NUtils::NListParam* mList = nullptr;
    std::string mBase;
    bool mFollowing = false; // false for snapshots
    std::vector<std::unique_ptr<NUxListItem>> mItemWidgets;
    // Item widgets of items that left the list; kept (without touching
    // their items, which may be gone) until the widget goes.
    std::vector<std::unique_ptr<NUxListItem>> mRetired;
    mutable std::recursive_mutex mMutex;
    NUxUserLevelWatch mLevelWatch{this};
};
