#include "ui/binding/widgets/NUxCommand.h"

#include "ui/binding/broker/HmiToParamBroker.h"
#include "ui/binding/widgets/NUxAccess.h"

#include <iostream>

using namespace NUtils;
using NUxBinding::Make;

NUxCommand::NUxCommand(NUIButtonParam* button, const std::string& prefix, UxDataString* textTarget)
    : mTextTarget(textTarget)
{
    Bind(button, prefix);
}

NUxCommand::NUxCommand(const NUxCommand& other) : UxCommand(), NObserver(), NUxFields(), mTextTarget(other.mTextTarget)
{
    Bind(other.mButton, other.mPrefix);
}

NUxCommand& NUxCommand::operator=(const NUxCommand& other)
{
    if (&other == this)
        return *this;
    NUIButtonParam* button = other.mButton;
    const std::string prefix = other.mPrefix;
    Unbind();
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        static_cast<UxCommand&>(*this) = UxCommand();
    }
    Bind(button, prefix);
    return *this;
}

NUxCommand::~NUxCommand()
{
    Unbind();
}

void NUxCommand::Bind(NUIButtonParam* button, const std::string& prefix)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mButton = button;
    mPrefix = prefix;
    if (mButton == nullptr)
        return;
    NParam* part = mButton;
    part->AddObserver(this, OBSERVER_HMI);
    Initialize(NUxBinding::BaseAddress(prefix, part->GetName()));
}

void NUxCommand::Unbind()
{
    mLevelWatch.Leave();
    NUxBinding::Unwatch(this);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mButton != nullptr)
        static_cast<NParam*>(mButton)->RemoveObserver(this);
    mButton = nullptr;
}

UxCommand NUxCommand::GetRecord() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return static_cast<const UxCommand&>(*this);
}

void NUxCommand::Initialize(const std::string& base)
{
    if (mButton == nullptr || static_cast<NParam*>(mButton)->GetType() != NParam::UI_BUTTON_PARAM)
        return;
    NParam* part = mButton;
    __set_label(Make<UxString>(mButton->GetUILabel(), base + "UILabel"));
    __set_commandType(UxCommandType::SET_VALUE);
    if (mTextTarget != nullptr) {
        const std::string& address = mTextTarget->currentValue.value_URI;
        __set_value_URI(address);
        // The target's widget registered the address for its parameter;
        // only an address nobody watches is taken by the button.
        if (!address.empty() && !HmiToParamBroker::GetInstance()->IsWatched(address))
            HmiToParamBroker::GetInstance()->WatchForEvent(address, part, &NParam::StaticSetValueAsString, this, part);
    } else {
        __set_value_URI(base + "Value");
        HmiToParamBroker::GetInstance()->WatchForEvent(base + "Value", part, &NUIButtonParam::StaticSetReceivedValue,
                                                       this, part);
    }
    __set_valueData(Make<UxString>(mButton->GetActionValue(), base + "ActionValue"));
    __set_disable(Make<UxBool>(NUxAccess::IsDisabled(mButton, false), base + "Disable"));
    __set_visible(Make<UxBool>(mButton->IsVisible(), base + "Visible"));
    if (mButton->GetRequiredUserLevel() != 0)
        mLevelWatch.Watch();
}

void NUxCommand::UpdateObserver(NObservable* source, void*)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    std::cout << "NUxCommand::UpdateObserver" << std::endl;
    std::cout << static_cast<const void*>(mButton) << " | " << static_cast<const void*>(source) << std::endl;
    if (mButton == nullptr || source == nullptr || static_cast<NParam*>(mButton)->GetType() != NParam::UI_BUTTON_PARAM)
        return;
    CreateUpdateIfNeeded(&label, mButton->GetUILabel());
    CreateUpdateIfNeeded(&disable, NUxAccess::IsDisabled(mButton, true));
    CreateUpdateIfNeeded(&visible, mButton->IsVisible());
    CreateUpdateIfNeeded(&valueData, mButton->GetActionValue());
}
