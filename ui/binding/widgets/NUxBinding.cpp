#include "ui/binding/widgets/NUxBinding.h"

#include "machine/users/NUserManagement.h"
#include "nutils/param/NParam.h"
#include "ui/binding/broker/HmiToParamBroker.h"
#include "ui/binding/broker/ParamToHmiBroker.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace {
// The HMI's write of a value. A real number (or an angle) the machine could
// not use, not a number or infinite, is refused: the parameter keeps its value.
void SetCheckedValue(NUtils::NParam* param, const std::string& text)
{
    switch (param->GetType()) {
    case NUtils::NParam::DOUBLE_PARAM:
    case NUtils::NParam::ANGLE_PARAM:
    case NUtils::NParam::UI_DOUBLE_PARAM:
    case NUtils::NParam::UI_ANGLE_PARAM:
        if (!std::isfinite(std::strtod(text.c_str(), nullptr))) {
            std::cout << "HMI write refused: \"" << text << "\" is no finite number for " << param->GetName()
                      << std::endl;
            throw std::invalid_argument("not a finite number");
        }
        break;
    default:
        break;
    }
    NUtils::NParam::StaticSetValueAsString(param, text);
}

template <class Field, class Value>
void Update(Field* field, const Value& value)
{
    if (field == nullptr || field->value == value)
        return;
    field->__set_value(value);
    if (field->__isset.value_URI && !field->value_URI.empty())
        ParamToHmiBroker::GetInstance()->PublishEvent(field->value_URI, value);
}

template <class Field>
void Send(const Field& field)
{
    if (field.__isset.value_URI && !field.value_URI.empty())
        ParamToHmiBroker::GetInstance()->PublishEvent(field.value_URI, field.value);
}
} // namespace

void NUxFields::CreateUpdateIfNeeded(UxBool* field, bool value) { Update(field, value); }
void NUxFields::CreateUpdateIfNeeded(UxInteger* field, int value) { Update(field, value); }
void NUxFields::CreateUpdateIfNeeded(UxDouble* field, double value) { Update(field, value); }
void NUxFields::CreateUpdateIfNeeded(UxString* field, const std::string& value) { Update(field, value); }

void NUxFields::Republish(const UxBool& field) { Send(field); }
void NUxFields::Republish(const UxInteger& field) { Send(field); }
void NUxFields::Republish(const UxDouble& field) { Send(field); }
void NUxFields::Republish(const UxString& field) { Send(field); }

void NUxUserLevelWatch::Watch()
{
    NUtils::NObservable* level = NUserManagement::GetInstance()->GetUserLevel();
    if (level == mLevel)
        return;
    Leave();
    mLevel = level;
    mLevel->AddObserver(this, NUtils::OBSERVER_NORMAL);
}

void NUxUserLevelWatch::Leave()
{
    if (mLevel != nullptr)
        mLevel->RemoveObserver(this);
    mLevel = nullptr;
}

void NUxUserLevelWatch::UpdateObserver(NUtils::NObservable* source, void* argument)
{
    mOwner->UpdateObserver(source, argument);
}

namespace NUxBinding {

std::string BaseAddress(const std::string& prefix, const std::string& name)
{
    return prefix + "_" + name + "_";
}

void WatchValue(const std::string& address, NUtils::NParam* param, const void* owner, NUtils::NParam* guard,
                std::function<void()> refused)
{
    HmiToParamBroker::GetInstance()->WatchForEvent(address, param, &SetCheckedValue, owner,
                                                   guard, std::move(refused));
}

void Unwatch(const void* owner)
{
    if (HmiToParamBroker* broker = HmiToParamBroker::ExistingInstance())
        broker->Unwatch(owner);
}

std::string LabelOrName(const std::string& uiLabel, const std::string& name)
{
    return uiLabel.empty() || uiLabel == "(none)" ? name : uiLabel;
}

} // namespace NUxBinding
