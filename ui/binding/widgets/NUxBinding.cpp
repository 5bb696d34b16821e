#include "ui/binding/widgets/NUxBinding.h"

#include "machine/users/NUserManagement.h"
#include "nutils/param/NParam.h"
#include "ui/binding/broker/HmiToParamBroker.h"
#include "ui/binding/broker/ParamToHmiBroker.h"

#include "nutils/geometry/NAngle.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/thread/NLog.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

NLogSource& WriteLog()
{
    static NLogSource source{"NUxBinding"};
    return source;
}

[[noreturn]] void Refuse(const NUtils::NParam* param, const std::string& text, const std::string& why)
{
    std::cout << "HMI write refused: \"" << text << "\" " << why << " for " << param->GetName() << std::endl;
    NLog::Log(&WriteLog(), NLog::LOG_MACHINE, NLog::LEVEL_WRN, "HMI write \"%s\" for %s refused: %s",
              text.substr(0, 64).c_str(), param->GetName().c_str(), why.c_str());
    throw std::invalid_argument(why);
}

std::string RangeText(double minimum, double maximum)
{
    std::ostringstream range;
    range << "outside " << minimum << " to " << maximum;
    return range.str();
}

// An integer written as one: optional blanks and sign, digits, optional
// blanks; nothing else, and within the int range (never wrapped).
std::optional<int> ReadWholeInt(const std::string& text)
{
    const char* begin = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    if (*begin == '\0')
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end != '\0' || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// The HMI's write of a value. A value the parameter could not hold is
// refused, and the parameter keeps its value: a real number or an angle not
// a number or infinite, an integer that is no whole number within the int
// range, and any number outside the parameter's own range.
void SetCheckedValue(NUtils::NParam* param, const std::string& text)
{
    switch (param->GetType()) {
    case NUtils::NParam::DOUBLE_PARAM:
    case NUtils::NParam::UI_DOUBLE_PARAM: {
        const double value = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(value))
            Refuse(param, text, "is no finite number");
        const auto* number = dynamic_cast<const NUtils::NDoubleParam*>(param);
        if (number != nullptr && !(number->GetMin() <= value && value <= number->GetMax()))
            Refuse(param, text, RangeText(number->GetMin(), number->GetMax()));
        break;
    }
    case NUtils::NParam::ANGLE_PARAM:
    case NUtils::NParam::UI_ANGLE_PARAM: {
        const double degrees = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(degrees))
            Refuse(param, text, "is no finite number");
        const auto* angle = dynamic_cast<const NUtils::NAngleParam*>(param);
        const double radians = NAngle(degrees, NAngle::DEGREES).GetRadians();
        if (angle != nullptr && !(angle->GetMin() <= radians && radians <= angle->GetMax()))
            Refuse(param, text, RangeText(angle->GetMinAngle().GetDegrees(), angle->GetMaxAngle().GetDegrees()));
        break;
    }
    case NUtils::NParam::INT_PARAM:
    case NUtils::NParam::UI_INT_PARAM: {
        const std::optional<int> value = ReadWholeInt(text);
        if (!value)
            Refuse(param, text, "is no whole number within the int range");
        const auto* number = dynamic_cast<const NUtils::NIntParam*>(param);
        if (number != nullptr && !(number->GetMinRange() <= *value && *value <= number->GetMaxRange()))
            Refuse(param, text, RangeText(number->GetMinRange(), number->GetMaxRange()));
        break;
    }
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
