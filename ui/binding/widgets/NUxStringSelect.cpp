#include "ui/binding/widgets/NUxStringSelect.h"

#include "nutils/param/NUIParam.h"

#include <iostream>

using namespace NUtils;
using NUxBinding::Make;

// ------------------------------------------------------------------ one list

NUxStringSelect::NUxStringSelect(NStringParam* items, NStringParam* selection, const std::string& prefix)
{
    Bind(items, selection, prefix);
}

NUxStringSelect::NUxStringSelect(const NUxStringSelect& other) : UxStringList(), NObserver(), NUxFields()
{
    Bind(other.mItems, other.mSelection, other.mPrefix);
}

NUxStringSelect& NUxStringSelect::operator=(const NUxStringSelect& other)
{
    if (&other == this)
        return *this;
    NStringParam* items = other.mItems;
    NStringParam* selection = other.mSelection;
    const std::string prefix = other.mPrefix;
    Unbind();
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        static_cast<UxStringList&>(*this) = UxStringList();
    }
    Bind(items, selection, prefix);
    return *this;
}

NUxStringSelect::~NUxStringSelect()
{
    Unbind();
}

void NUxStringSelect::Bind(NStringParam* items, NStringParam* selection, const std::string& prefix)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mItems = items;
    mSelection = selection;
    mPrefix = prefix;
    if (mItems == nullptr || mSelection == nullptr)
        return;
    mItems->AddObserver(this, OBSERVER_NORMAL);
    mSelection->AddObserver(this, OBSERVER_NORMAL);
    Initialize(NUxBinding::BaseAddress(prefix, mItems->GetName()));
}

void NUxStringSelect::Unbind()
{
    NUxBinding::Unwatch(this);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mItems != nullptr)
        mItems->RemoveObserver(this);
    if (mSelection != nullptr)
        mSelection->RemoveObserver(this);
    mItems = nullptr;
    mSelection = nullptr;
}

UxStringList NUxStringSelect::GetRecord() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return static_cast<const UxStringList&>(*this);
}

void NUxStringSelect::Initialize(const std::string& base)
{
    if (mItems == nullptr || mSelection == nullptr)
        return;
    if (const NUIParam* ui = NUIParam::FromParam(mItems); ui != nullptr && mItems->GetType() == NParam::UI_STRING_PARAM) {
        __set_label(Make<UxString>(ui->GetUILabel(), base + "UILabel"));
        __set_visible(Make<UxBool>(ui->IsVisible(), base + "Visible"));
    } else if (mItems->GetType() == NParam::STRING_PARAM) {
        __set_label(Make<UxString>(std::string()));
    }
    // Both addresses set the chosen entry; the items take no write.
    const auto refused = [this] {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        Republish(selection);
    };
    __set_selection(Make<UxString>(mSelection->GetValue(), base + "Selection"));
    NUxBinding::WatchValue(base + "Selection", mSelection, this, mItems, refused);
    __set_items(Make<UxString>(mItems->GetValue(), base + "Items"));
    NUxBinding::WatchValue(base + "Items", mSelection, this, mItems, refused);
}

void NUxStringSelect::UpdateObserver(NObservable* source, void*)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mItems == nullptr || mSelection == nullptr || source == nullptr)
        return;
    if (source == static_cast<NObservable*>(mItems)) {
        if (const NUIParam* ui = NUIParam::FromParam(mItems); ui != nullptr && mItems->GetType() == NParam::UI_STRING_PARAM) {
            CreateUpdateIfNeeded(&label, ui->GetUILabel());
            CreateUpdateIfNeeded(&visible, ui->IsVisible());
        }
        CreateUpdateIfNeeded(&items, mItems->GetValue());
        if (mItems->GetValue().empty())
            mSelection->SetValue(""); // no entries, no choice
    }
    if (source == static_cast<NObservable*>(mSelection))
        CreateUpdateIfNeeded(&selection, mSelection->GetValue());
}

// ------------------------------------------------------------------ levels

NUxMultiStringSelect::NUxMultiStringSelect(NStringParam* selection, Levels levels, const std::string& prefix)
{
    Bind(selection, std::move(levels), prefix);
}

NUxMultiStringSelect::NUxMultiStringSelect(const NUxMultiStringSelect& other)
    : UxMultiStringList(), NObserver(), NUxFields()
{
    Bind(other.mSelection, other.mLevels, other.mPrefix);
}

NUxMultiStringSelect& NUxMultiStringSelect::operator=(const NUxMultiStringSelect& other)
{
    if (&other == this)
        return *this;
    NStringParam* selection = other.mSelection;
    Levels levels = other.mLevels;
    const std::string prefix = other.mPrefix;
    Unbind();
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        static_cast<UxMultiStringList&>(*this) = UxMultiStringList();
    }
    Bind(selection, std::move(levels), prefix);
    return *this;
}

NUxMultiStringSelect::~NUxMultiStringSelect()
{
    Unbind();
}

void NUxMultiStringSelect::Bind(NStringParam* selection, Levels levels, const std::string& prefix)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mSelection = selection;
    mLevels = std::move(levels);
    mPrefix = prefix;
    __set_visible(Make<UxBool>(true));
    if (mSelection == nullptr || mLevels.empty())
        return;
    mSelection->AddObserver(this, OBSERVER_NORMAL);
    for (const Level& level : mLevels)
        if (level.second != nullptr)
            level.second->AddObserver(this, OBSERVER_NORMAL);
    Initialize(NUxBinding::BaseAddress(prefix, mSelection->GetName()));
}

void NUxMultiStringSelect::Unbind()
{
    NUxBinding::Unwatch(this);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mSelection != nullptr)
        mSelection->RemoveObserver(this);
    for (const Level& level : mLevels)
        if (level.second != nullptr)
            level.second->RemoveObserver(this);
    mLevelWidgets.clear();
    mSelection = nullptr;
    mLevels.clear();
}

UxMultiStringList NUxMultiStringSelect::GetRecord() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return static_cast<const UxMultiStringList&>(*this);
}

void NUxMultiStringSelect::Initialize(const std::string& base)
{
    if (mSelection == nullptr || mLevels.empty())
        return;
    if (mSelection->GetType() == NParam::UI_STRING_PARAM) {
        const NUIParam* ui = NUIParam::FromParam(mSelection);
        __set_label(Make<UxString>(ui->GetUILabel(), base + "UILabel"));
        __set_visible(Make<UxBool>(true, base + "Visible"));
    } else if (mSelection->GetType() == NParam::STRING_PARAM) {
        __set_label(Make<UxString>(std::string()));
        __set_visible(Make<UxBool>(true));
    }
    __set_selection(Make<UxString>(mSelection->GetValue(), base + "Selection"));
    NUxBinding::WatchValue(base + "Selection", mSelection, this, mSelection, [this] {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        Republish(selection);
    });
    std::vector<UxStringList> lists;
    for (size_t i = 0; i < mLevels.size(); ++i) {
        const Level& level = mLevels[i];
        std::cout << "\n\nCreate StringList for " << (level.first != nullptr ? level.first->GetName() : std::string())
                  << std::endl;
        auto widget = std::make_unique<NUxStringSelect>(level.first, level.second,
                                                        mPrefix + "_" + std::to_string(i) + "_");
        lists.push_back(widget->GetRecord());
        mLevelWidgets.push_back(std::move(widget));
    }
    __set_items(lists);
    std::cout << "NUxMultiStringSelect now has " << lists.size() << "\n\n" << std::endl;
}

void NUxMultiStringSelect::UpdateObserver(NObservable* source, void*)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mSelection == nullptr || source == nullptr || mLevels.empty())
        return;
    if (source == static_cast<NObservable*>(mSelection)) {
        if (mSelection->GetType() == NParam::UI_STRING_PARAM) {
            const NUIParam* ui = NUIParam::FromParam(mSelection);
            CreateUpdateIfNeeded(&label, ui->GetUILabel());
            CreateUpdateIfNeeded(&visible, ui->IsVisible());
        }
        CreateUpdateIfNeeded(&selection, mSelection->GetValue());
        return;
    }
    for (size_t i = 0; i < mLevels.size(); ++i) {
        if (source != static_cast<NObservable*>(mLevels[i].second))
            continue;
        // A new choice here voids the choices below it.
        for (size_t deeper = i + 1; deeper < mLevels.size(); ++deeper)
            if (mLevels[deeper].second != nullptr)
                mLevels[deeper].second->SetValue("");
        return;
    }
}
