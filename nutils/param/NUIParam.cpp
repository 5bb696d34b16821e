#include "nutils/param/NUIParam.h"

#include <cstdio>
#include <cstdlib>

namespace NUtils {

namespace {
bool IsFalseText(const std::string& text)
{
    return text == "FALSE" || text == "false" || text == "False" || text == "0";
}
} // namespace

// ---------------------------------------------------------------- NUIParam

void NUIParam::SetRequiredUserLevel(int level)
{
    mRequiredUserLevel = level < 0 ? 0 : level > 1 ? 2 : level;
}

std::string NUIParam::GetDisplayUnit() const
{
    return GetDisplayUnit(mUnit);
}

std::string NUIParam::GetDisplayUnit(int unit)
{
    switch (unit) {
    case UNIT_MM: return "mm";
    case UNIT_DEGREE: return "\xC2\xB0";
    case UNIT_RADIAN: return "rad";
    case UNIT_DIOPTER: return "dpt";
    case UNIT_POUND: return "lbs";
    case UNIT_PERCENT: return "%";
    case UNIT_KRPM: return "kRPM";
    case UNIT_MM_PER_S: return "mm/s";
    case UNIT_M_PER_MIN: return "m/min";
    case UNIT_SECOND: return "s";
    default: return "";
    }
}

NUIParam* NUIParam::FromParam(NParam* param)
{
    if (!param || !IsUIType(param->GetType()))
        return nullptr;
    return dynamic_cast<NUIParam*>(param);
}

void NUIParam::StaticSetUILabel(NParam* param, const std::string& text)
{
    if (NUIParam* ui = FromParam(param))
        ui->SetUILabel(text);
}

void NUIParam::StaticSetVisible(NParam* param, const std::string& text)
{
    if (NUIParam* ui = FromParam(param))
        ui->SetVisible(!IsFalseText(text));
}

void NUIParam::StaticSetDisabled(NParam* param, const std::string& text)
{
    if (NUIParam* ui = FromParam(param))
        ui->SetEnabled(IsFalseText(text));
}

void NUIParam::StaticSetUnit(NParam* param, const std::string& text)
{
    if (NUIParam* ui = FromParam(param))
        ui->SetUnit(std::atoi(text.c_str()));
}

void NUIParam::StaticSetFormatOptions(NParam* param, const std::string& text)
{
    if (NUIParam* ui = FromParam(param))
        ui->SetFormatOptions(static_cast<unsigned int>(std::atoi(text.c_str())));
}

// ---------------------------------------------------------------- NUIBoolParam

NUIBoolParam::NUIBoolParam() : NBoolParam(false)
{
    mType = UI_BOOL_PARAM;
}

NUIBoolParam::NUIBoolParam(const NUIBoolParam& other) : NUIBoolParam()
{
    *this = other;
}

NUIBoolParam& NUIBoolParam::operator=(const NUIBoolParam& other)
{
    if (this == &other)
        return *this;
    bool empty = mEmpty;
    SetThisValue(other.GetValue(), false, nullptr, false);
    mEmpty = empty;
    mValid = other.mValid.load();
    mRequiredUserLevel = other.mRequiredUserLevel;
    SetVisible(other.mVisible);
    SetEnabled(other.mEnabled);
    mValueChanged = true;
    NParam::SetChanged(true, nullptr);
    NotifyObservers();
    UpdateLinkedValue();
    return *this;
}

NUIBoolParam& NUIBoolParam::operator=(bool value)
{
    SetValue(value, false, nullptr, true, true);
    return *this;
}

// ---------------------------------------------------------------- NUIIntParam

NUIIntParam::NUIIntParam() : NIntParam(true)
{
    mType = UI_INT_PARAM;
}

NUIIntParam::NUIIntParam(const NUIIntParam& other) : NUIIntParam()
{
    *this = other;
}

void NUIIntParam::CopyValue(const NIntParam& other)
{
    SetMinValue(other.GetMinRange());
    SetMaxValue(other.GetMaxRange());
    SetThisValue(other.GetRawValue(), false, nullptr, false);
    mEmpty = other.IsEmpty();
    mValid = other.IsValid();
    SetDefaultValue(other.GetDefaultValue());
}

void NUIIntParam::Announce()
{
    mValueChanged = true;
    NParam::SetChanged(true, nullptr);
    NotifyObservers();
    UpdateLinkedValue();
}

NUIIntParam& NUIIntParam::operator=(const NUIIntParam& other)
{
    if (this == &other)
        return *this;
    CopyValue(other);
    mRequiredUserLevel = other.mRequiredUserLevel;
    SetUILabel(other.mUILabel);
    SetVisible(other.mVisible);
    SetEnabled(other.mEnabled);
    SetUnit(other.mUnit);
    SetPrecision(other.mPrecision);
    Announce();
    return *this;
}

NUIIntParam& NUIIntParam::operator=(const NIntParam& other)
{
    if (static_cast<const NIntParam*>(this) == &other)
        return *this;
    CopyValue(other);
    Announce();
    return *this;
}

NUIIntParam& NUIIntParam::operator=(int value)
{
    SetValue(value, false, nullptr, true);
    return *this;
}

// ---------------------------------------------------------------- NUIDoubleParam

NUIDoubleParam::NUIDoubleParam() : NDoubleParam(UI_DOUBLE_PARAM, true)
{
}

NUIDoubleParam::NUIDoubleParam(const NUIDoubleParam& other) : NUIDoubleParam()
{
    *this = other;
}

NUIDoubleParam& NUIDoubleParam::operator=(const NUIDoubleParam& other)
{
    if (this == &other)
        return *this;
    mValue = other.mValue.load();
    mMin = other.mMin;
    mMax = other.mMax;
    mEmpty = other.mEmpty.load();
    mValid = other.mValid.load();
    mDefault = other.mDefault;
    mRequiredUserLevel = other.mRequiredUserLevel;
    SetVisible(other.mVisible);
    SetEnabled(other.mEnabled);
    SetUnit(other.mUnit);
    SetPrecision(other.mPrecision);
    SetUILabel(other.mUILabel);
    mValueChanged = true;
    NParam::SetChanged(true, nullptr);
    NotifyObservers();
    UpdateLinkedValue();
    return *this;
}

NUIDoubleParam& NUIDoubleParam::operator=(double value)
{
    SetValue(value, false, nullptr, true, true);
    return *this;
}

// ---------------------------------------------------------------- NUIStringParam

NUIStringParam::NUIStringParam()
{
    mType = UI_STRING_PARAM;
}

NUIStringParam::NUIStringParam(const std::string& value) : NUIStringParam()
{
    SetValue(value);
}

NUIStringParam::NUIStringParam(const NUIStringParam& other) : NUIStringParam()
{
    *this = other;
}

NUIStringParam& NUIStringParam::operator=(const NUIStringParam& other)
{
    if (this == &other)
        return *this;
    SetValue(other.GetValue());
    mValid = other.IsValid();
    mEmpty = other.mEmpty.load();
    SetDefaultValue(other.GetDefaultValue());
    mRequiredUserLevel = other.mRequiredUserLevel;
    SetUILabel(other.mUILabel);
    SetVisible(other.mVisible);
    SetEnabled(other.mEnabled);
    SetUnit(other.mUnit);
    NParam::SetChanged(true, nullptr);
    NotifyObservers();
    return *this;
}

NUIStringParam& NUIStringParam::operator=(const std::string& value)
{
    SetValueAsString(value, false, nullptr, true);
    return *this;
}

NUIStringParam& NUIStringParam::operator=(const char* value)
{
    SetValue(std::string(value ? value : ""));
    return *this;
}

// ---------------------------------------------------------------- NUIListParam

NUIListParam::NUIListParam()
{
    mType = UI_LIST_PARAM;
}

NUIListParam::NUIListParam(const NUIListParam& other) : NUIParam(other), NListParam(other)
{
    mType = UI_LIST_PARAM;
}

NUIListParam& NUIListParam::operator=(const NUIListParam& other)
{
    if (this == &other)
        return *this;
    NListParam::operator=(other);
    GoToID(other.GetId(), CURRENT_MOVED);
    mEnabled = other.mEnabled;
    mVisible = other.mVisible;
    mRequiredUserLevel = other.mRequiredUserLevel;
    NParam::SetChanged(true, nullptr);
    NotifyObservers(static_cast<NParam*>(this), nullptr);
    return *this;
}

NUIListParam& NUIListParam::operator=(const NListParam& other)
{
    if (static_cast<const NListParam*>(this) == &other)
        return *this;
    NListParam::operator=(other);
    GoToID(other.GetId(), CURRENT_MOVED);
    return *this;
}

NUIListParam& NUIListParam::operator=(int id)
{
    GoToID(id, CURRENT_MOVED);
    return *this;
}

// ---------------------------------------------------------------- NUIAngleParam

NUIAngleParam::NUIAngleParam() : NAngleParam(true)
{
    mType = UI_ANGLE_PARAM;
}

NUIAngleParam::NUIAngleParam(const NUIAngleParam& other) : NUIParam(other), NAngleParam(other)
{
    mType = UI_ANGLE_PARAM;
}

NUIAngleParam& NUIAngleParam::operator=(const NUIAngleParam& other)
{
    if (this == &other)
        return *this;
    NUIParam::operator=(other);
    NAngleParam::operator=(other);
    mType = UI_ANGLE_PARAM;
    return *this;
}

void NUIAngleParam::InitAngle(const NAngle& value, const NAngle& minimum, const NAngle& maximum,
                              const std::string& name)
{
    NAngleParam::InitAngle(value, minimum, maximum, name);
    SetUILabel(name);
}

// ---------------------------------------------------------------- NUIButtonParam

NUIButtonParam::NUIButtonParam() : NParam(UI_BUTTON_PARAM, false)
{
}

NUIButtonParam::NUIButtonParam(const NUIButtonParam& other)
    : NUIParam(other),
      NParam(UI_BUTTON_PARAM, other.GetName(), other.IsValueRequired()),
      mPressed(other.mPressed),
      mActionValue(other.mActionValue),
      mReceivedValue(other.mReceivedValue)
{
    NObservable::operator=(other);
    mValueChanged = other.mValueChanged.load();
    mEmpty = other.mEmpty.load();
    mValid = other.mValid.load();
}

void NUIButtonParam::SetActionValue(const std::string& value)
{
    mActionValue = value;
    NParam::SetChanged(true, nullptr);
    NotifyObservers(static_cast<NParam*>(this), nullptr);
}

std::string NUIButtonParam::GetActionValue() const
{
    return mActionValue.empty() ? GetName() : mActionValue;
}

void NUIButtonParam::SetReceivedValue(const std::string& value)
{
    std::printf("NUIButtonParam::SetReceivedValue %s\n", value.c_str());
    std::fflush(stdout);
    mReceivedValue = value;
    if (!value.empty()) {
        RestrictNotificationsTo(OBSERVER_NORMAL);
        NParam::SetChanged(true, nullptr);
        NotifyObservers(static_cast<NParam*>(this), nullptr);
    }
}

void NUIButtonParam::StaticSetReceivedValue(NParam* param, const std::string& text)
{
    if (auto* button = dynamic_cast<NUIButtonParam*>(param))
        button->SetReceivedValue(text);
}

void NUIButtonParam::Init(bool, const std::string& name)
{
    SetName(name);
}

void NUIButtonParam::SetValueAsString(const std::string& text, bool, void*, bool)
{
    std::printf("NUIButtonParam::SetValueAsString %s\n", text.c_str());
    std::fflush(stdout);
    mReceivedValue = text;
    if (!text.empty()) {
        NParam::SetChanged(true, nullptr);
        NotifyObservers(static_cast<NParam*>(this), nullptr);
    }
}

} // namespace NUtils
