#pragma once
// Text choices (UxStringList): one text parameter holds every entry, joined
// by ";", another the chosen entry. The HMI writes the chosen entry to the
// "Selection" address (and, as the HMI server does, also to "Items"); both
// set the selection. Emptying the entries empties the selection.
//
// NUxMultiStringSelect chains such lists into levels (UxMultiStringList)
// with one overall selection: a new choice at one level empties the choices
// of every deeper level.

#include "nutils/param/NStringParam.h"
#include "ui/binding/widgets/NUxBinding.h"

#include "DataWidget_types.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class NUxStringSelect : public UxStringList, public NUtils::NObserver, public NUxFields {
public:
    NUxStringSelect() = default;
    NUxStringSelect(NUtils::NStringParam* items, NUtils::NStringParam* selection, const std::string& prefix);
    NUxStringSelect(const NUxStringSelect& other);
    NUxStringSelect& operator=(const NUxStringSelect& other);
    ~NUxStringSelect() override;

    void Initialize(const std::string& baseAddress);
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    UxStringList GetRecord() const;

private:
    void Bind(NUtils::NStringParam* items, NUtils::NStringParam* selection, const std::string& prefix);
    void Unbind();

    NUtils::NStringParam* mItems = nullptr;
    NUtils::NStringParam* mSelection = nullptr;
    std::string mPrefix;
    mutable std::recursive_mutex mMutex;
};

class NUxMultiStringSelect : public UxMultiStringList, public NUtils::NObserver, public NUxFields {
public:
    using Level = std::pair<NUtils::NStringParam*, NUtils::NStringParam*>; // items, selection
    using Levels = std::vector<Level>;

    NUxMultiStringSelect() = default;
    NUxMultiStringSelect(NUtils::NStringParam* selection, Levels levels, const std::string& prefix);
    NUxMultiStringSelect(const NUxMultiStringSelect& other);
    NUxMultiStringSelect& operator=(const NUxMultiStringSelect& other);
    ~NUxMultiStringSelect() override;

    void Initialize(const std::string& baseAddress);
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    UxMultiStringList GetRecord() const;

private:
    void Bind(NUtils::NStringParam* selection, Levels levels, const std::string& prefix);
    void Unbind();

    NUtils::NStringParam* mSelection = nullptr;
    std::string mPrefix;
    Levels mLevels;
    std::vector<std::unique_ptr<NUxStringSelect>> mLevelWidgets;
    mutable std::recursive_mutex mMutex;
};
