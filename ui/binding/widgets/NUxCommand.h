#pragma once
// The button widget: a button parameter shown as UxCommand of type SET_VALUE.
//
// A press makes the HMI write the button's action value ("valueData") to the
// press address. Without a text target the press address is the button's
// own "Value" address and the button receives the text (its observers, the
// pages, act on it). With a text target (the record of a text widget), the
// press address is the target's value address, so a press sets the target's
// parameter; the button registers the address only when nobody watches it.

#include "nutils/param/NUIParam.h"
#include "ui/binding/widgets/NUxBinding.h"

#include "Actions_types.h"
#include "DataWidget_types.h"

#include <mutex>
#include <string>

class NUxCommand : public UxCommand, public NUtils::NObserver, public NUxFields {
public:
    NUxCommand() = default;
    NUxCommand(NUtils::NUIButtonParam* button, const std::string& prefix, UxDataString* textTarget = nullptr);
    NUxCommand(const NUxCommand& other);
    // Takes over the other's button and prefix; keeps its own text target.
    NUxCommand& operator=(const NUxCommand& other);
    ~NUxCommand() override;

    void Initialize(const std::string& baseAddress);
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    UxCommand GetRecord() const;

private:
    void Bind(NUtils::NUIButtonParam* button, const std::string& prefix);
    void Unbind();

    NUtils::NUIButtonParam* mButton = nullptr;
    UxDataString* mTextTarget = nullptr;
    std::string mPrefix;
    mutable std::recursive_mutex mMutex;
    NUxUserLevelWatch mLevelWatch{this};
};
