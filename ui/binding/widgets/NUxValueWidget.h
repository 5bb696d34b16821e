#pragma once
// The binding shared by the five value widgets (NUxBool, NUxInteger,
// NUxDouble, NUxString, NUxAngle): an HMI record over one parameter.
//
// Bound over a parameter of the kind's HMI type, a widget binds the label,
// the value, the enabled state, the default, the visibility and (by kind)
// the limits, the unit and the entry options; over the plain kind only the
// value, the default and the limits. Only the value takes writes from the
// HMI. A parameter that needs a user level also makes the widget follow the
// current user level.
//
// Copies and assignments bind the same parameter under the same prefix
// anew, from the parameter (not from the other record). Destruction leaves
// every observer list and withdraws the widget's registrations.
//
// Notifications may come from several threads (a parameter change and a
// user-level change): one lock per widget serialises them, and GetRecord
// hands out a copy of the record taken under it.

#include "nutils/param/NUIParam.h"
#include "ui/binding/widgets/NUxBinding.h"

#include <mutex>
#include <string>

template <class Record, class Param>
class NUxValueWidget : public Record, public NUtils::NObserver, public NUxFields {
public:
    using RecordType = Record;
    using ParamType = Param;

    NUxValueWidget() = default;
    ~NUxValueWidget() override { Unbind(); }

    // Fills the record from the bound parameter with the addresses under the
    // base address and registers the value's write.
    virtual void Initialize(const std::string& baseAddress) = 0;

    void UpdateObserver(NUtils::NObservable* source, void*) override
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (mParam == nullptr || source == nullptr)
            return;
        Refresh();
    }

    Record GetRecord() const
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        return static_cast<const Record&>(*this);
    }
    Param* GetParam() const { return mParam; }
    const std::string& GetPrefix() const { return mPrefix; }

protected:
    // Re-reads every bound field, in the kind's order of publication.
    virtual void Refresh() = 0;

    void Bind(Param* param, const std::string& prefix)
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        mParam = param;
        mPrefix = prefix;
        if (mParam == nullptr)
            return;
        mParam->AddObserver(this, NUtils::OBSERVER_HMI);
        Initialize(NUxBinding::BaseAddress(prefix, mParam->GetName()));
    }

    void Rebind(const NUxValueWidget& other)
    {
        if (&other == this)
            return;
        Param* param = other.mParam;
        const std::string prefix = other.mPrefix;
        Unbind();
        {
            std::lock_guard<std::recursive_mutex> lock(mMutex);
            static_cast<Record&>(*this) = Record();
        }
        Bind(param, prefix);
    }

    void Unbind()
    {
        mLevelWatch.Leave();
        NUxBinding::Unwatch(this);
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (mParam != nullptr)
            mParam->RemoveObserver(this);
        mParam = nullptr;
    }

    // The decoration of a parameter of the HMI type, else none.
    NUtils::NUIParam* Decoration() const { return NUtils::NUIParam::FromParam(mParam); }

    // Registers the value's write, guarded by the parameter itself; a
    // refused write gets the field's value sent back.
    void WatchValue(const std::string& address)
    {
        NUxBinding::WatchValue(address, mParam, this, mParam, [this] {
            std::lock_guard<std::recursive_mutex> lock(mMutex);
            Republish(this->currentValue);
        });
    }

    void FollowUserLevel(const NUtils::NUIParam* ui)
    {
        if (ui != nullptr && ui->GetRequiredUserLevel() != 0)
            mLevelWatch.Watch();
    }

    Param* mParam = nullptr;
    std::string mPrefix;
    mutable std::recursive_mutex mMutex;
    NUxUserLevelWatch mLevelWatch{this};
};
