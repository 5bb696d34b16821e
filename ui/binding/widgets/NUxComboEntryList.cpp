#include "ui/binding/widgets/NUxComboEntryList.h"

#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"

using namespace NUtils;
using NUxBinding::Make;

namespace {
// A parameter without a decoration counts as visible.
bool IsVisible(NParam* param)
{
    const NUIParam* ui = NUIParam::FromParam(param);
    return param == nullptr || ui == nullptr || ui->IsVisible();
}

template <class T>
void Assign(NParam* from, NParam* to)
{
    auto* source = dynamic_cast<T*>(from);
    auto* target = dynamic_cast<T*>(to);
    if (source != nullptr && target != nullptr)
        *target = *source;
}
} // namespace

NUxComboEntryList::NUxComboEntryList(NIntParam* value, NListParam* list, const std::string& prefix)
{
    Sources s;
    s.intParam = value;
    s.list = list;
    Bind(s, prefix);
}

NUxComboEntryList::NUxComboEntryList(NDoubleParam* value, NListParam* list, const std::string& prefix)
{
    Sources s;
    s.doubleParam = value;
    s.list = list;
    Bind(s, prefix);
}

NUxComboEntryList::NUxComboEntryList(NStringParam* value, NListParam* list, const std::string& prefix)
{
    Sources s;
    s.stringParam = value;
    s.list = list;
    Bind(s, prefix);
}

NUxComboEntryList::NUxComboEntryList(NBoolParam* value, NListParam* list, const std::string& prefix)
{
    Sources s;
    s.boolParam = value;
    s.list = list;
    Bind(s, prefix);
}

NUxComboEntryList::NUxComboEntryList(NListParam* list, const std::string& prefix)
{
    Sources s;
    s.list = list;
    Bind(s, prefix);
}

NUxComboEntryList::NUxComboEntryList(const NUxComboEntryList& other)
    : UxComboEntryList(), NObserver(), NUxFields()
{
    Sources s{other.mIntParam, other.mDoubleParam, other.mStringParam, other.mBoolParam, other.mList};
    Bind(s, other.mPrefix);
}

NUxComboEntryList& NUxComboEntryList::operator=(const NUxComboEntryList& other)
{
    if (&other == this)
        return *this;
    Sources s{other.mIntParam, other.mDoubleParam, other.mStringParam, other.mBoolParam, other.mList};
    const std::string prefix = other.mPrefix;
    Unbind();
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        static_cast<UxComboEntryList&>(*this) = UxComboEntryList();
    }
    Bind(s, prefix);
    return *this;
}

NUxComboEntryList::~NUxComboEntryList()
{
    Unbind();
}

bool NUxComboEntryList::IsListOnly() const
{
    return mList != nullptr && ValueParam() == nullptr;
}

NParam* NUxComboEntryList::ValueParam() const
{
    if (mIntParam != nullptr)
        return mIntParam;
    if (mDoubleParam != nullptr)
        return mDoubleParam;
    if (mStringParam != nullptr)
        return mStringParam;
    return mBoolParam;
}

void NUxComboEntryList::Bind(const Sources& s, const std::string& prefix)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mIntParam = s.intParam;
    mDoubleParam = s.doubleParam;
    mStringParam = s.stringParam;
    mBoolParam = s.boolParam;
    mList = s.list;
    mPrefix = prefix;
    if (IsListOnly()) {
        SpecialInitialize(NUxBinding::BaseAddress(prefix, mList->GetName()));
        return;
    }
    NParam* value = ValueParam();
    if (value == nullptr || mList == nullptr)
        return;
    value->AddObserver(this, OBSERVER_HMI);
    mList->AddObserver(this, OBSERVER_HMI);
    Initialize(prefix + "_" + value->GetName() + "_" + mList->GetName() + "_");
}

void NUxComboEntryList::Unbind()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    for (NParam* p : {static_cast<NParam*>(mIntParam), static_cast<NParam*>(mDoubleParam),
                      static_cast<NParam*>(mStringParam), static_cast<NParam*>(mBoolParam),
                      static_cast<NParam*>(mList), mInternal.get()})
        if (p != nullptr)
            p->RemoveObserver(this);
    // The inner widgets withdraw their registrations before the internal
    // parameter they write goes.
    mInner.clear();
    mInternal.reset();
    mInternalKind = -1;
    mIntParam = nullptr;
    mDoubleParam = nullptr;
    mStringParam = nullptr;
    mBoolParam = nullptr;
    mList = nullptr;
}

UxComboEntryList NUxComboEntryList::GetRecord() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return static_cast<const UxComboEntryList&>(*this);
}

void NUxComboEntryList::Initialize(const std::string& base)
{
    bool shown = true;
    if (mIntParam != nullptr) {
        auto widget = std::make_unique<NUxInteger>(mIntParam, base);
        __set_intValue(widget->GetRecord());
        shown = shown && IsVisible(mIntParam);
        mInner.push_back(std::move(widget));
    }
    if (mDoubleParam != nullptr) {
        auto widget = std::make_unique<NUxDouble>(mDoubleParam, base);
        __set_doubleValue(widget->GetRecord());
        shown = shown && IsVisible(mDoubleParam);
        mInner.push_back(std::move(widget));
    }
    if (mStringParam != nullptr) {
        auto widget = std::make_unique<NUxString>(mStringParam, base);
        __set_stringValue(widget->GetRecord());
        shown = shown && IsVisible(mStringParam);
        mInner.push_back(std::move(widget));
    }
    if (mBoolParam != nullptr) {
        auto widget = std::make_unique<NUxBool>(mBoolParam, base);
        __set_boolValue(widget->GetRecord());
        shown = shown && IsVisible(mBoolParam);
        mInner.push_back(std::move(widget));
    }
    if (mList != nullptr) {
        auto widget = std::make_unique<NUxList>(mList, base);
        __set_selection(widget->GetRecord());
        shown = shown && IsVisible(mList);
        mInner.push_back(std::move(widget));
    }
    __set_visible(Make<UxBool>(shown, base + "Visible"));
}

void NUxComboEntryList::SpecialInitialize(const std::string& base)
{
    if (mList == nullptr)
        return;
    bool shown = true;
    int kind = -1;
    for (unsigned i = 0; i < mList->GetItemCount(); ++i) {
        NListItem* item = mList->GetListItem(static_cast<int>(i));
        auto* param = item != nullptr ? static_cast<NParam*>(item->GetItem()) : nullptr;
        if (i == 0) {
            if (param != nullptr)
                kind = param->GetType();
        } else if (param != nullptr && param->GetType() != kind) {
            kind = -1;
        }
    }

    std::unique_ptr<NParam> internal;
    switch (kind) {
    case NParam::BOOL_PARAM: internal = std::make_unique<NBoolParam>(false); break;
    case NParam::INT_PARAM: internal = std::make_unique<NIntParam>(true); break;
    case NParam::DOUBLE_PARAM: internal = std::make_unique<NDoubleParam>(true); break;
    case NParam::STRING_PARAM: internal = std::make_unique<NStringParam>(); break;
    case NParam::UI_BOOL_PARAM: internal = std::make_unique<NUIBoolParam>(); break;
    case NParam::UI_INT_PARAM: internal = std::make_unique<NUIIntParam>(); break;
    case NParam::UI_DOUBLE_PARAM: internal = std::make_unique<NUIDoubleParam>(); break;
    case NParam::UI_STRING_PARAM: internal = std::make_unique<NUIStringParam>(); break;
    default: break; // lists, angles, mixed kinds: no entry field
    }
    if (internal) {
        internal->SetName("Internal");
        mInternal = std::move(internal);
        mInternalKind = kind;
        NParam* p = mInternal.get();
        if (kind == NParam::BOOL_PARAM || kind == NParam::UI_BOOL_PARAM) {
            auto widget = std::make_unique<NUxBool>(dynamic_cast<NBoolParam*>(p), base);
            UxDataBool record = widget->GetRecord();
            record.__set_visible(Make<UxBool>(true));
            __set_boolValue(record);
            mInner.push_back(std::move(widget));
        } else if (kind == NParam::INT_PARAM || kind == NParam::UI_INT_PARAM) {
            auto widget = std::make_unique<NUxInteger>(dynamic_cast<NIntParam*>(p), base);
            UxDataInt record = widget->GetRecord();
            record.__set_visible(Make<UxBool>(true));
            __set_intValue(record);
            mInner.push_back(std::move(widget));
        } else if (kind == NParam::DOUBLE_PARAM || kind == NParam::UI_DOUBLE_PARAM) {
            auto widget = std::make_unique<NUxDouble>(dynamic_cast<NDoubleParam*>(p), base);
            UxDataDouble record = widget->GetRecord();
            record.__set_visible(Make<UxBool>(true));
            __set_doubleValue(record);
            mInner.push_back(std::move(widget));
        } else {
            auto widget = std::make_unique<NUxString>(dynamic_cast<NStringParam*>(p), base);
            UxDataString record = widget->GetRecord();
            record.__set_visible(Make<UxBool>(true));
            __set_stringValue(record);
            mInner.push_back(std::move(widget));
        }
        mInternal->AddObserver(this, OBSERVER_NORMAL);
    }

    mList->AddObserver(this, OBSERVER_NORMAL);
    auto list = std::make_unique<NUxList>(mList, base);
    __set_selection(list->GetRecord());
    mInner.push_back(std::move(list));
    shown = shown && IsVisible(mList);
    const NUIParam* ui = NUIParam::FromParam(mList);
    __set_label(Make<UxString>(ui != nullptr ? ui->GetUILabel() : std::string()));
    __set_visible(Make<UxBool>(shown, base + "Visible"));
}

void NUxComboEntryList::CopyKind(NParam* from, NParam* to) const
{
    if (from == nullptr || to == nullptr || from->GetType() != mInternalKind)
        return;
    switch (mInternalKind) {
    case NParam::BOOL_PARAM: Assign<NBoolParam>(from, to); break;
    case NParam::INT_PARAM: Assign<NIntParam>(from, to); break;
    case NParam::DOUBLE_PARAM: Assign<NDoubleParam>(from, to); break;
    case NParam::STRING_PARAM: Assign<NStringParam>(from, to); break;
    case NParam::UI_BOOL_PARAM: Assign<NUIBoolParam>(from, to); break;
    case NParam::UI_INT_PARAM: Assign<NUIIntParam>(from, to); break;
    case NParam::UI_DOUBLE_PARAM: Assign<NUIDoubleParam>(from, to); break;
    case NParam::UI_STRING_PARAM: Assign<NUIStringParam>(from, to); break;
    default: break;
    }
}

void NUxComboEntryList::UpdateObserver(NObservable* source, void*)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mList == nullptr && ValueParam() == nullptr)
        return;
    bool shown = true;
    for (NParam* p : {static_cast<NParam*>(mIntParam), static_cast<NParam*>(mDoubleParam),
                      static_cast<NParam*>(mStringParam), static_cast<NParam*>(mBoolParam),
                      static_cast<NParam*>(mList)})
        shown = shown && IsVisible(p);
    CreateUpdateIfNeeded(&visible, shown);
    if (source == nullptr || !IsListOnly() || !mInternal)
        return;
    auto* selected = static_cast<NParam*>(mList->GetItem());
    if (source == static_cast<NObservable*>(mList))
        CopyKind(selected, mInternal.get()); // the entry shows the selected item
    else if (source == static_cast<NObservable*>(mInternal.get()))
        CopyKind(mInternal.get(), selected); // an edit reaches the selected item
}
