#pragma once
// A real parameter with a range. A change of 1e-6 or less is stored silently.

#include "nutils/param/NParam.h"

#include <atomic>

namespace NUtils {

class NDoubleParam : public NParam {
public:
    // No value yet: empty, not valid, value and default -2147483648.0.
    explicit NDoubleParam(bool valueRequired);
    NDoubleParam(double) = delete; // say whether a value is required
    NDoubleParam(int) = delete;
    NDoubleParam(const NDoubleParam& other);
    // Value, range, flags and default from the source; always notifies.
    NDoubleParam& operator=(const NDoubleParam& other);
    NDoubleParam& operator=(double value);

    bool IsValid() const override { return mValid; }
    void SetValueAsString(const std::string& text, bool flag = false, void* updater = nullptr,
                          bool notify = true) override;
    void SetDefaultValueAsString(const std::string& text) override { mDefault = ReadDouble(text); }
    bool IsSetToDefault() const override { return GetValue() == mDefault; }
    // The link partner is not updated.
    void ResetToDefault() override;
    std::string GetDefaultToString() const override;
    // "%f" of the stored value, valid or not.
    std::string ToString() const override;
    void UpdateFromLink() override;
    void AutoEnableLink() override;
    void WriteObject(std::shared_ptr<NOutputStream> out) override;
    void ReadObject(std::shared_ptr<NInputStream> in) override;

    // Name, range, value, and the value as default.
    virtual void Init(double value, double minimum, double maximum, const std::string& name);

    void SetThisValue(double value, bool flag, void* updater, bool notify);
    void SetValue(double value, bool flag = false, void* updater = nullptr, bool notify = true, bool link = true);
    // The value when valid, else the default (inlined: outlines read it
    // millions of times a plan).
    [[gnu::always_inline]] double GetValue() const { return mValid ? mValue.load() : mDefault; }
    double GetRawValue() const { return mValue; }
    double GetClampedValue() const;
    double GetDefaultValue() const { return mDefault; }
    void SetDefaultValue(double value) { mDefault = value; }
    void SetValueIfEmpty(double value);

    void SetRange(double minimum, double maximum);
    double GetMin() const { return mMin; }
    double GetMax() const { return mMax; }
    void SetMinValue(double minimum) { mMin = minimum; }
    void SetMaxValue(double maximum) { mMax = maximum; }
    static void StaticSetMinValue(NParam* param, const std::string& text);
    static void StaticSetMaxValue(NParam* param, const std::string& text);

protected:
    NDoubleParam(int type, bool valueRequired);

    NSharedScalar<double> mValue;
    double mMin = -2147483648.0;
    double mMax = 2147483647.0;
    double mDefault;
};

} // namespace NUtils
