#pragma once
// The list parameter: one choice among numbered items. The list owns its
// items and observes them; every change of the list or of the selection is
// told to its own observers with a change code.

#include "nutils/param/NObservable.h"
#include "nutils/param/NParam.h"
#include "nutils/text/NWString.h"

#include <memory>
#include <string>
#include <vector>

namespace NUtils {

class NListItem : public NObservable {
public:
    // Notification codes of the item setters.
    enum ItemChange { LABEL_CHANGED = 0, ENABLED_CHANGED = 1, IMAGE_CHANGED = 2, DISPLAYED_CHANGED = 3 };

    NListItem(const std::string& label, const std::string& imageLocation, int id, bool enabled = true,
              void* item = nullptr);
    NListItem(int stringId, const std::string& imageLocation, int id, bool enabled = true, void* item = nullptr);
    NListItem(const std::string& idText, const std::string& label, int stringId, const std::string& imageLocation,
              int id, bool enabled = true, void* item = nullptr);
    // A copy made with the assignment below; it has no observers.
    NListItem(const NListItem& other);
    explicit NListItem(const NListItem* other);
    ~NListItem() override;

    // Copies everything but the observers, then notifies (code none).
    NListItem& operator=(const NListItem* other);
    NListItem& operator=(const NListItem& other) { return *this = &other; }
    // Label, id, enabled, image location, item and displayed; not the text ids.
    bool operator==(const NListItem& other) const;

    void SetLabel(const std::string& label);
    void SetLabel(const char* label) { SetLabel(std::string(label ? label : "")); }
    void SetEnabled(bool enabled);
    void SetImageLocation(const std::string& location);
    void SetDisplayed(bool displayed);
    void SetItem(void* item) { mItem = item; }

    const std::string& GetLabel() const { return mLabel; }
    const std::string& GetImageLocation() const { return mImageLocation; }
    const std::string& GetIdString() const { return mIdText; }
    int GetStringId() const { return mStringId; }
    int GetId() const { return mId; }
    bool IsEnabled() const { return mEnabled; }
    bool IsDisplayed() const { return mDisplayed; }
    void* GetItem() const { return mItem; }

private:
    std::string mLabel;
    std::string mImageLocation;
    std::string mIdText;
    int32_t mStringId = -1;
    int32_t mId = 0;
    bool mEnabled = true;
    void* mItem = nullptr;
    bool mDisplayed = true;
};

class NListParam : public NParam, public NObserver {
public:
    // Notification codes of the list; GoToID and GoToIndex take one.
    enum CHANGE_TYPE {
        LIST_EMPTIED = 3,
        FIRST_ITEM_ADDED = 4,
        CURRENT_MOVED = 5,
        REMOVED_CURRENT_TO_FRONT = 6,
        ITEM_ADDED = 7,
        ITEM_REMOVED = 8,
        DEFAULT_CHOICE = 10,
    };
    static constexpr int kUnknownValueId = static_cast<int>(0xA5A5A5A5u);

    NListParam();
    // Copies of the other list's items (same item references), then its current id.
    NListParam(const NListParam& other);
    ~NListParam() override;
    // Rebuilds the items when the lists differ, then goes to the other's id.
    NListParam& operator=(const NListParam& other);
    NListParam& operator=(int id);

    // The list takes the item over.
    void AddItem(std::unique_ptr<NListItem> item);
    void AddItem(NListItem* item) { AddItem(std::unique_ptr<NListItem>(item)); }
    // Takes the first item with the id (or the item reference) out of the list
    // and hands it back; nothing when there is none.
    std::unique_ptr<NListItem> RemoveItem(int id);
    std::unique_ptr<NListItem> RemoveItem(void* item);
    void HideItem(void* item);
    void ClearItems();

    void GoToID(int id, CHANGE_TYPE changeType = CURRENT_MOVED);
    void GoToIndex(int index, CHANGE_TYPE changeType = CURRENT_MOVED);
    void GoToFront();
    void MoveToNext(bool skipDisabled);
    void MoveToPrevious(bool skipDisabled);
    void MoveToClosestVisible();
    void DisableUnknownValue();

    int GetId() const { return mCurrent ? mCurrent->GetId() : 0; }
    void* GetItem() const { return mCurrent ? mCurrent->GetItem() : nullptr; }
    std::string GetLabel() const;
    NWString GetLabelW() const { return NWString(GetLabel()); }
    std::string GetImageLocation() const { return mCurrent ? mCurrent->GetImageLocation() : std::string(); }
    int GetStringId() const { return mCurrent ? mCurrent->GetStringId() : -1; }
    void SetLabel(const std::string& label);
    void SetLabel(const char* label) { SetLabel(std::string(label ? label : "")); }
    unsigned GetItemCount() const { return static_cast<unsigned>(mItems.size()); }
    unsigned GetSize() const { return GetItemCount(); }
    // A negative index gives the current item; none beyond the end.
    NListItem* GetListItem(int index) const;
    bool IsIdValid(int id) const;
    int GetCurrentIndex() const { return mCurrentIndex; }
    bool IsSame(const NListParam& other) const;
    void DebugPrint() const;

    bool IsValid() const override { return mCurrent != nullptr && mCurrent->IsEnabled(); }
    // The text is an id; the changed flag stays set afterwards. Text that is
    // no whole number within int (NParam::ReadInt) changes nothing and is
    // logged, as for the default.
    void SetValueAsString(const std::string& text, bool flag = false, void* updater = nullptr,
                          bool notify = true) override;
    void SetDefaultValueAsString(const std::string& text) override;
    bool IsSetToDefault() const override { return mDefaultId == GetId(); }
    void ResetToDefault() override { GoToID(mDefaultId, CURRENT_MOVED); }
    std::string GetDefaultToString() const override;
    std::string ToString() const override;
    void UpdateFromLink() override;
    void AutoEnableLink() override;
    // Header, then the current index.
    void WriteObject(std::shared_ptr<NOutputStream> out) override;
    void ReadObject(std::shared_ptr<NInputStream> in) override;
    void UpdateObserver(NObservable* source, void* argument) override;

    std::string ToChar() const;
    int GetDefaultValue() const { return mDefaultId; }
    void SetDefaultValue(int id) { mDefaultId = id; }
    int GetDefaultIndex() const;
    bool HasChangedSinceDefaultSelection() const { return !mDefaultSelection; }

private:
    int PositionOf(const NListItem* item) const;
    std::unique_ptr<NListItem> RemoveAt(size_t position);
    void Emptied();
    void Notify(int code);

    std::vector<std::unique_ptr<NListItem>> mItems;
    NListItem* mCurrent = nullptr;
    int32_t mCurrentIndex = 0;
    int32_t mDefaultId = 0;
    bool mDefaultSelection = false;
};

} // namespace NUtils
