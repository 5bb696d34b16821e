#pragma once
// A boolean parameter.

#include "nutils/param/NParam.h"

#include <atomic>

namespace NUtils {

class NBoolParam : public NParam {
public:
    explicit NBoolParam(bool value = false);
    NBoolParam(const NBoolParam& other);
    // Value and validity from the source, then always notifies and updates the link.
    NBoolParam& operator=(const NBoolParam& other);
    NBoolParam& operator=(bool value);

    bool IsValid() const override { return !mEmpty; }
    // True for "1", "true", "yes", "oui" and "ja" (case counts).
    void SetValueAsString(const std::string& text, bool flag = false, void* updater = nullptr,
                          bool notify = true) override;
    void SetDefaultValueAsString(const std::string& text) override;
    bool IsSetToDefault() const override { return mValue == mDefault; }
    void ResetToDefault() override;
    std::string GetDefaultToString() const override { return mDefault ? "true" : "false"; }
    std::string ToString() const override { return mValue ? "true" : "false"; }
    void UpdateFromLink() override;
    void AutoEnableLink() override;
    void WriteObject(std::shared_ptr<NOutputStream> out) override;
    void ReadObject(std::shared_ptr<NInputStream> in) override;

    virtual void SetValue(bool value, bool flag = false, void* updater = nullptr, bool notify = true,
                          bool link = true);
    // Sets the value and the name; the default stays.
    virtual void Init(bool value, const std::string& name);

    void SetThisValue(bool value, bool flag, void* updater, bool notify);
    bool GetValue() const { return mValue; }
    bool GetDefaultValue() const { return mDefault; }
    void SetDefaultValue(bool value) { mDefault = value; }
    std::string ToStringAsNumber() const { return mValue ? "1" : "0"; }

    static bool IsTrueText(const std::string& text);

private:
    NSharedScalar<bool> mValue;
    bool mDefault;
};

} // namespace NUtils
