#pragma once
// A signed 32-bit integer parameter with a range.

#include "nutils/param/NParam.h"

#include <atomic>

#include <climits>

namespace NUtils {

class NIntParam : public NParam {
public:
    // No value yet: empty, not valid, value and default INT_MIN.
    explicit NIntParam(bool valueRequired);
    NIntParam(int value, bool valueRequired);
    NIntParam(int) = delete; // say whether a value is required
    NIntParam(const NIntParam& other);
    // Value, range, flags and default from the source; always notifies.
    NIntParam& operator=(const NIntParam& other);
    NIntParam& operator=(int value);
    bool operator==(const NIntParam& other) const { return GetValue() == other.GetValue(); }
    bool operator!=(const NIntParam& other) const { return GetValue() != other.GetValue(); }

    bool IsValid() const override { return mValid; }
    // Text that ReadValue refuses changes nothing; the refusal is logged.
    void SetValueAsString(const std::string& text, bool flag = false, void* updater = nullptr,
                          bool notify = true) override;
    // Text that ReadValue refuses changes nothing; the refusal is logged.
    void SetDefaultValueAsString(const std::string& text) override;
    bool IsSetToDefault() const override { return GetValue() == mDefault; }
    void ResetToDefault() override;
    std::string GetDefaultToString() const override;
    // "?" while not valid.
    std::string ToString() const override;
    void UpdateFromLink() override;
    void AutoEnableLink() override;
    void WriteObject(std::shared_ptr<NOutputStream> out) override;
    void ReadObject(std::shared_ptr<NInputStream> in) override;

    // Name, range, value, and the value as default.
    virtual void Init(int value, int minimum, int maximum, const std::string& name);

    void SetThisValue(int value, bool flag, void* updater, bool notify);
    // Stores, notifies when the value moved, and always updates the link.
    void SetValue(int value, bool flag = false, void* updater = nullptr, bool notify = true);
    // The value when valid, else the default (inlined, as the real one).
    [[gnu::always_inline]] int GetValue() const { return mValid ? mValue.load() : mDefault; }
    int GetRawValue() const { return mValue; }
    int GetClampedValue() const;
    int GetDefaultValue() const { return mDefault; }
    void SetDefaultValue(int value) { mDefault = value; }

    // Sets both limits and applies the stored value again.
    void SetRange(int minimum, int maximum);
    int GetMinRange() const { return mMin; }
    int GetMaxRange() const { return mMax; }
    // One limit; the value is not checked again until the next setter.
    void SetMinValue(int minimum) { mMin = minimum; }
    void SetMaxValue(int maximum) { mMax = maximum; }
    static void StaticSetMinValue(NParam* param, const std::string& text);
    static void StaticSetMaxValue(NParam* param, const std::string& text);

    // A whole-number field that others write with decimals (a lab's frame
    // bridge, "20.00" or "18.5" mm): text with decimals is taken rounded to
    // the nearest whole number, halves away from zero. Set by the owner, like
    // the name; not copied.
    void SetTakesDecimals(bool takes) { mTakesDecimals = takes; }
    bool TakesDecimals() const { return mTakesDecimals; }
    // The value text gives this parameter (range not checked): a whole number
    // within int, or, when it takes decimals, a finite decimal number whose
    // rounding lies within int; none for any other text.
    std::optional<int> ReadValue(const std::string& text) const;

    // The one character whose code is the value, "?" while not valid.
    std::string ToChar() const;

private:
    NSharedScalar<int32_t> mValue;
    int32_t mMin = INT_MIN;
    int32_t mMax = INT_MAX;
    int32_t mDefault;
    bool mTakesDecimals = false;
};

} // namespace NUtils
