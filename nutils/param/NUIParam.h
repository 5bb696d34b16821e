#pragma once
// Parameters shown on an HMI page: the value parameter together with how the
// page shows it (label, visibility, enabled state, unit, decimals, format
// options, the user level needed to change it).
//
// A change of the decoration is told only to observers of type 2 (the HMI
// widget bindings), by the value part, and never marks the value as changed.
// Code holding only the value part recognises an HMI parameter by its type
// code (6 to 12) and reaches the decoration with NUIParam::FromParam.

#include "nutils/param/NAngleParam.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NListParam.h"
#include "nutils/param/NParam.h"
#include "nutils/param/NStringParam.h"

#include <cstdint>
#include <string>

namespace NUtils {

class NUIParam {
public:
    enum UNIT {
        UNIT_NONE = 0,
        UNIT_MM = 1,
        UNIT_DEGREE = 2,
        UNIT_RADIAN = 3,
        UNIT_NONE_4 = 4,
        UNIT_DIOPTER = 5,
        UNIT_POUND = 6,
        UNIT_PERCENT = 7,
        UNIT_KRPM = 8,
        UNIT_MM_PER_S = 9,
        UNIT_M_PER_MIN = 10,
        UNIT_SECOND = 11,
    };

    NUIParam() = default;
    NUIParam(const NUIParam&) = default;
    // All seven fields, silently.
    NUIParam& operator=(const NUIParam&) = default;
    virtual ~NUIParam() = default;

    virtual void SetUILabel(const std::string& label) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetUnit(int unit) = 0;
    virtual void SetPrecision(unsigned int precision) = 0;
    virtual void SetFormatOptions(unsigned int options) = 0;

    const std::string& GetUILabel() const { return mUILabel; }
    bool IsVisible() const { return mVisible; }
    bool IsEnabled() const { return mEnabled; }
    bool IsDisabled() const { return !mEnabled; }
    int GetUnit() const { return mUnit; }
    unsigned int GetPrecision() const { return mPrecision; }
    unsigned int GetFormatOptions() const { return mFormatOptions; }
    int GetRequiredUserLevel() const { return mRequiredUserLevel; }
    // Below 0 stores 0, above 1 stores 2; no notification.
    void SetRequiredUserLevel(int level);
    // The display text of the unit code; empty for codes without one.
    std::string GetDisplayUnit() const;
    static std::string GetDisplayUnit(int unit);

    // Setters of the decoration from HMI texts.
    static void StaticSetUILabel(NParam* param, const std::string& text);
    // Hidden for "FALSE", "false", "False" and "0", shown for any other text.
    static void StaticSetVisible(NParam* param, const std::string& text);
    // Enabled for "FALSE", "false", "False" and "0", disabled for any other text.
    static void StaticSetDisabled(NParam* param, const std::string& text);
    static void StaticSetUnit(NParam* param, const std::string& text);
    static void StaticSetFormatOptions(NParam* param, const std::string& text);

    // The decoration of an HMI parameter held as its value part; none for other parameters.
    static NUIParam* FromParam(NParam* param);
    static bool IsUIType(int type) { return type >= NParam::UI_BOOL_PARAM && type <= NParam::UI_BUTTON_PARAM; }

protected:
    // A decoration change: told to the HMI bindings only, by the value part.
    // The restriction goes with this notification alone and the value's
    // changed flag is left alone: a value change marked or told meanwhile on
    // another thread still reaches every observer.
    template <typename T>
    static void Decorate(NParam& valuePart, T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        valuePart.NotifyObservers(&valuePart, nullptr, OBSERVER_HMI);
    }

    std::string mUILabel;
    bool mVisible = true;
    bool mEnabled = true;
    int32_t mUnit = 0;
    uint32_t mPrecision = 2;
    uint32_t mFormatOptions = 0;
    int32_t mRequiredUserLevel = 0;
};

// The six decoration setters of an HMI kind, each telling the value part's HMI observers.
#define NUI_DECORATION_SETTERS                                                                                   \
    void SetUILabel(const std::string& label) override { Decorate<std::string>(*this, mUILabel, label); }       \
    void SetVisible(bool visible) override { Decorate<bool>(*this, mVisible, visible); }                        \
    void SetEnabled(bool enabled) override { Decorate<bool>(*this, mEnabled, enabled); }                        \
    void SetUnit(int unit) override { Decorate<int32_t>(*this, mUnit, unit); }                                  \
    void SetPrecision(unsigned int precision) override { Decorate<uint32_t>(*this, mPrecision, precision); }    \
    void SetFormatOptions(unsigned int options) override { Decorate<uint32_t>(*this, mFormatOptions, options); }

class NUIBoolParam : public NUIParam, public NBoolParam {
public:
    NUIBoolParam();
    NUIBoolParam(const NUIBoolParam& other);
    NUIBoolParam& operator=(const NUIBoolParam& other);
    NUIBoolParam& operator=(bool value);
    bool operator==(bool value) const { return GetValue() == value; }
    bool operator==(const NBoolParam& other) const { return GetValue() == other.GetValue(); }

    NUI_DECORATION_SETTERS
    void Init(bool value, const std::string& name) override { NBoolParam::Init(value, name); }
};

class NUIIntParam : public NUIParam, public NIntParam {
public:
    NUIIntParam();
    NUIIntParam(const NUIIntParam& other);
    NUIIntParam& operator=(const NUIIntParam& other);
    NUIIntParam& operator=(const NIntParam& other);
    NUIIntParam& operator=(int value);
    // operator!= (NIntParam) is the integer parameter's own.

    NUI_DECORATION_SETTERS
    void Init(int value, int minimum, int maximum, const std::string& name) override
    {
        NIntParam::Init(value, minimum, maximum, name);
    }

private:
    // Value, range, empty and valid flags and default, without notifying.
    void CopyValue(const NIntParam& other);
    void Announce();
};

class NUIDoubleParam : public NUIParam, public NDoubleParam {
public:
    NUIDoubleParam();
    NUIDoubleParam(const NUIDoubleParam& other);
    NUIDoubleParam& operator=(const NUIDoubleParam& other);
    NUIDoubleParam& operator=(double value);

    NUI_DECORATION_SETTERS
    void Init(double value, double minimum, double maximum, const std::string& name) override
    {
        NDoubleParam::Init(value, minimum, maximum, name);
    }
};

class NUIStringParam : public NUIParam, public NStringParam {
public:
    NUIStringParam();
    explicit NUIStringParam(const std::string& value);
    NUIStringParam(const NUIStringParam& other);
    NUIStringParam& operator=(const NUIStringParam& other);
    NUIStringParam& operator=(const std::string& value);
    NUIStringParam& operator=(const char* value);
    // operator!= (text) is the text parameter's own.

    NUI_DECORATION_SETTERS
    void Init(const std::string& value, const std::string& name) override { NStringParam::Init(value, name); }
};

class NUIListParam : public NUIParam, public NListParam {
public:
    NUIListParam();
    NUIListParam(const NUIListParam& other);
    NUIListParam& operator=(const NUIListParam& other);
    NUIListParam& operator=(const NListParam& other);
    NUIListParam& operator=(int id);

    NUI_DECORATION_SETTERS
};

class NUIAngleParam : public NUIParam, public NAngleParam {
public:
    NUIAngleParam();
    NUIAngleParam(const NUIAngleParam& other);
    NUIAngleParam& operator=(const NUIAngleParam& other);

    NUI_DECORATION_SETTERS
    // The angle part's InitAngle; the label starts equal to the name.
    void InitAngle(const NAngle& value, const NAngle& minimum, const NAngle& maximum,
                   const std::string& name) override;
};

// A button: the decoration with a bare parameter that carries a press as a
// received value; its observers (pages) act on a received value that is not empty.
class NUIButtonParam : public NUIParam, public NParam {
public:
    NUIButtonParam();
    // Decoration, name, flags and observers of the source (the copy is observed
    // by the source's observers), then pressed, action and received values.
    NUIButtonParam(const NUIButtonParam& other);

    NUI_DECORATION_SETTERS

    // Told to the HMI bindings only, when it differs.
    void SetButtonState(bool pressed) { Decorate<bool>(*this, mPressed, pressed); }
    bool IsButtonPressed() const { return mPressed; }
    // Stores it and tells every observer, every time.
    void SetActionValue(const std::string& value);
    // The action value, or the name while the action value is empty.
    std::string GetActionValue() const;
    void SetReceivedValue(const std::string& value);
    const std::string& GetReceivedValue() const { return mReceivedValue; }
    static void StaticSetReceivedValue(NParam* param, const std::string& text);
    // Sets the name; the value has no effect.
    void Init(bool value, const std::string& name);

    void SetValueAsString(const std::string& text, bool flag = false, void* updater = nullptr,
                          bool notify = true) override;
    bool IsValid() const override { return true; }
    void SetDefaultValueAsString(const std::string&) override {}
    bool IsSetToDefault() const override { return true; }
    void ResetToDefault() override {}
    std::string GetDefaultToString() const override { return GetActionValue(); }
    std::string ToString() const override { return mReceivedValue; }
    void UpdateFromLink() override {}
    void AutoEnableLink() override {}

private:
    bool mPressed = false;
    std::string mActionValue;
    std::string mReceivedValue;
};

#undef NUI_DECORATION_SETTERS

} // namespace NUtils
