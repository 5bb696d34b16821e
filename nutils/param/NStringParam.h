#pragma once
// A text parameter. Every value setter notifies, also with the same text.
// The text is read and replaced whole, whichever threads do it (the HMI's
// writes, the cycle, the drawing threads): reads hand out a copy.

#include "nutils/param/NParam.h"

#include <string>
#include <utility>
#include <vector>

namespace NUtils {

class NStringParam : public NParam {
public:
    NStringParam();
    explicit NStringParam(const std::string& value);
    NStringParam(const NStringParam& other);
    // Sets the source's value (notifying), then its validity, empty flag and default.
    NStringParam& operator=(const NStringParam& other);
    NStringParam& operator=(const std::string& value);
    NStringParam& operator=(const char* value);
    bool operator==(const std::string& text) const;
    bool operator==(const char* text) const { return *this == std::string(text ? text : ""); }
    bool operator!=(const std::string& text) const { return !(*this == text); }

    // The valid flag and a text that is not empty.
    bool IsValid() const override;
    void SetValueAsString(const std::string& text, bool flag = false, void* updater = nullptr,
                          bool notify = true) override;
    void SetDefaultValueAsString(const std::string& text) override { mDefault = text; }
    bool IsSetToDefault() const override { return GetValue() == mDefault; }
    void ResetToDefault() override { SetValue(mDefault); }
    std::string GetDefaultToString() const override { return mDefault; }
    std::string ToString() const override { return GetValue(); }
    void UpdateFromLink() override;
    void AutoEnableLink() override;
    void WriteObject(std::shared_ptr<NOutputStream> out) override;
    void ReadObject(std::shared_ptr<NInputStream> in) override;

    // Value, default, then name.
    virtual void Init(const std::string& value, const std::string& name);

    void SetValue(const std::string& value);
    // The number with the given decimals ("%.<decimals>f").
    void SetValue(double value, unsigned decimals);
    std::string GetValue() const;
    const std::string& GetDefaultValue() const { return mDefault; }
    void SetDefaultValue(const std::string& value) { mDefault = value; }

    void ToUpper();
    void ToLower();
    bool IsLabel() const { return mLabel; }
    void SetLabel(bool label) { mLabel = label; }
    int GetSizeHint() const { return mSizeHint; }
    // A text that names a serial device: the HMI's writes take only the path
    // of a character device (NUxBinding::SetCheckedValue).
    bool NamesSerialDevice() const { return mNamesSerialDevice; }
    void SetNamesSerialDevice(bool names) { mNamesSerialDevice = names; }
    // A text that names a network host: the HMI's writes take only an IPv4
    // address or a host name (NUxBinding::SetCheckedValue).
    bool NamesHost() const { return mNamesHost; }
    void SetNamesHost(bool names) { mNamesHost = names; }
    // The only texts the HMI's writes may set (a tab, a command word); none
    // listed: any text. Set before the parameter is bound to the HMI.
    const std::vector<std::string>& GetChoices() const { return mChoices; }
    void SetChoices(std::vector<std::string> choices) { mChoices = std::move(choices); }

private:
    int32_t mSizeHint;
    std::string mValue;
    std::string mDefault;
    bool mLabel = false;
    bool mNamesSerialDevice = false;
    bool mNamesHost = false;
    std::vector<std::string> mChoices;
};

} // namespace NUtils
