#pragma once
// A selection list with one entry field (UxComboEntryList).
//
// Value form: one value parameter (integer, double, text or boolean) and a
// list, side by side; each is bound by an inner widget of its own.
//
// List-only form: every item of the list carries a parameter as its payload,
// and the entry field edits the parameter of the selected item through an
// internal parameter ("Internal") of the items' common kind, kept in step with
// the selected item both ways. Items of mixed kinds, lists or angles give no
// entry field.
//
// The widget owns its inner widgets and the internal parameter; destruction
// withdraws their registrations before they go.

#include "nutils/param/NUIParam.h"
#include "ui/binding/widgets/NUxBinding.h"

#include "DataWidget_types.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NUxComboEntryList : public UxComboEntryList, public NUtils::NObserver, public NUxFields {
public:
    NUxComboEntryList() = default;
    NUxComboEntryList(NUtils::NIntParam* value, NUtils::NListParam* list, const std::string& prefix);
    NUxComboEntryList(NUtils::NDoubleParam* value, NUtils::NListParam* list, const std::string& prefix);
    NUxComboEntryList(NUtils::NStringParam* value, NUtils::NListParam* list, const std::string& prefix);
    NUxComboEntryList(NUtils::NBoolParam* value, NUtils::NListParam* list, const std::string& prefix);
    NUxComboEntryList(NUtils::NListParam* list, const std::string& prefix);
    NUxComboEntryList(const NUxComboEntryList& other);
    NUxComboEntryList& operator=(const NUxComboEntryList& other);
    ~NUxComboEntryList() override;

    void Initialize(const std::string& baseAddress);
    void SpecialInitialize(const std::string& baseAddress);
    bool IsListOnly() const;
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    UxComboEntryList GetRecord() const;
    // The internal parameter of the list-only form (none otherwise).
    NUtils::NParam* GetInternal() const { return mInternal.get(); }

private:
    struct Sources {
        NUtils::NIntParam* intParam = nullptr;
        NUtils::NDoubleParam* doubleParam = nullptr;
        NUtils::NStringParam* stringParam = nullptr;
        NUtils::NBoolParam* boolParam = nullptr;
        NUtils::NListParam* list = nullptr;
    };
    void Bind(const Sources& sources, const std::string& prefix);
    void Unbind();
    NUtils::NParam* ValueParam() const;
    // Copies one parameter of the common item kind onto another.
    void CopyKind(NUtils::NParam* from, NUtils::NParam* to) const;

    NUtils::NIntParam* mIntParam = nullptr;
    NUtils::NDoubleParam* mDoubleParam = nullptr;
    NUtils::NStringParam* mStringParam = nullptr;
    NUtils::NBoolParam* mBoolParam = nullptr;
    NUtils::NListParam* mList = nullptr;
    std::unique_ptr<NUtils::NParam> mInternal;
    int mInternalKind = -1;
    std::string mPrefix;
    // Declared after the internal parameter: they go first.
    std::vector<std::unique_ptr<NUtils::NObserver>> mInner;
    mutable std::recursive_mutex mMutex;
};
