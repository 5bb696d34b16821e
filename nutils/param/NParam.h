#pragma once
// The abstract parameter: one typed, observable, serialisable value with a
// default, validity, empty and changed-since-saved flags and an optional link
// partner that follows its value.
//
// Notification arguments are small change codes (none = 0). A parameter is
// set on one thread (the MQTT link's delivery, a part's update) while others
// read it: its flags and a scalar kind's value are atomic, so a reader sees
// either the old or the new. Anything larger (a text, a list, the link,
// the limits) is for its users to serialise.

#include "nutils/file/NIoStream.h"
#include "nutils/param/NObservable.h"
#include "nutils/param/NSharedScalar.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NUtils {

class NParam : public NObservable, public NSerializable {
public:
    enum Type {
        BOOL_PARAM = 0,
        INT_PARAM = 1,
        DOUBLE_PARAM = 2,
        STRING_PARAM = 3,
        LIST_PARAM = 4,
        ANGLE_PARAM = 5,
        UI_BOOL_PARAM = 6,
        UI_INT_PARAM = 7,
        UI_DOUBLE_PARAM = 8,
        UI_STRING_PARAM = 9,
        UI_LIST_PARAM = 10,
        UI_ANGLE_PARAM = 11,
        UI_BUTTON_PARAM = 12,
    };

    NParam(int type, bool valueRequired);
    NParam(int type, const std::string& name, bool valueRequired);
    NParam(const NParam&) = delete;
    NParam& operator=(const NParam&) = delete;
    ~NParam() override;

    virtual bool IsValid() const = 0;
    // The setter through which setup files and the HMI write a value as text.
    // No kind uses the flag, the updater or the notify argument.
    virtual void SetValueAsString(const std::string& text, bool flag = false, void* updater = nullptr,
                                  bool notify = true) = 0;
    virtual void SetDefaultValueAsString(const std::string& text) = 0;
    virtual bool IsSetToDefault() const = 0;
    virtual void ResetToDefault() = 0;
    virtual std::string GetDefaultToString() const = 0;
    virtual std::string ToString() const = 0;
    virtual void UpdateFromLink() = 0;
    virtual void AutoEnableLink() = 0;

    // Header: type code, valid, empty, value required, name.
    void WriteObject(std::shared_ptr<NOutputStream> out) override;
    void ReadObject(std::shared_ptr<NInputStream> in) override;

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    int GetType() const { return mType; }
    bool IsEmpty() const { return mEmpty; }
    // A required parameter marked empty becomes not valid. No notification.
    void SetEmpty(bool empty);
    void SetValid(bool valid) { mValid = valid; }
    // A number read from a setup file outside the range is brought to the
    // nearer limit instead of being refused (a count that stops at the top).
    void SetClampedOnRead(bool clamped) { mClampedOnRead = clamped; }
    bool IsClampedOnRead() const { return mClampedOnRead; }
    void SetValueRequired(bool required) { mValueRequired = required; }
    bool IsValueRequired() const { return mValueRequired; }
    bool HasValueChanged() const { return mValueChanged; }
    void SetValueChanged(bool changed) { mValueChanged = changed; }
    void SetSaved() { mValueChanged = false; }

    // Empty, valid unless required, and notify (argument none).
    void ClearThisValue();
    // ClearThisValue here and, through an enabled link, on the partner.
    void Clear();

    void LinkWith(NParam* partner, bool enable);
    void EnableLink(bool enable, bool update);
    bool IsLinkEnabled() const { return mLinkPartner != nullptr && mLinkEnabled; }
    NParam* GetLinkPartner() const { return mLinkPartner; }
    // Hands this parameter's value to the partner through an enabled link.
    void UpdateLinkedValue() const;

    static void StaticSetValueAsString(NParam* param, const std::string& text);
    static void StaticSetDefaultValueAsString(NParam* param, const std::string& text);

    // An integer written as one: optional blanks and sign, decimal digits,
    // optional blanks, nothing else, within the int range. Anything else
    // (no digits, trailing text, a fraction, a value beyond int) is none:
    // an integer is never wrapped or cut short.
    static std::optional<int> ReadInt(const std::string& text);
    // A real number written as a finite decimal one: optional blanks and
    // sign, digits with an optional point, an optional exponent, optional
    // blanks, nothing else. Anything else (no digits, trailing text,
    // hexadecimal, "inf", "nan", a value beyond the double range) is none.
    static std::optional<double> ReadReal(const std::string& text);

protected:
    // printf-style formatting into a text of any length.
    static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The C library's reading of a real number in text: leading blanks, the
    // number; the rest is ignored and no number reads as 0.
    static double ReadDouble(const std::string& text);
    // Logs that the text was not taken as the named part of this parameter.
    void LogRefusedText(const char* what, const std::string& text) const;

    std::string mName;
    NSharedScalar<bool> mValueChanged{false};
    NSharedScalar<bool> mEmpty{true};
    NSharedScalar<bool> mValid{true};
    int mType;
    NParam* mLinkPartner = nullptr;
    bool mLinkEnabled = false;
    bool mValueRequired;
    bool mClampedOnRead = false;

private:
    void SetPartner(NParam* partner);
    // Parameters whose partner is this one; told when this one goes.
    std::vector<NParam*> mLinkedBy;
};

} // namespace NUtils
