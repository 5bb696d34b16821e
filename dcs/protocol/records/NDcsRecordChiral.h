#pragma once
// Typed DCS records: values paired with the eyes (value 0 right, value 1 left),
// and the single-value form for the whole job.

#include "dcs/protocol/NDcsRecord.h"

#include <string>

namespace NUtils {
class NParam;
}

class NDcsRecordChiral : public NDcsRecord {
public:
    // A label alone or a whole line (see NDcsRecord), with the values' type and
    // whether one value may stand for both eyes.
    NDcsRecordChiral(NDcsFieldValue::NDcsFieldType type, bool optionalChiral, const std::string& text);

    // Empties the addressed values that exist; creates none.
    void ClearValue(NDcsFieldValue::EYE eye);
    // True when an addressed value is missing or every addressed value is empty.
    bool IsEmpty(NDcsFieldValue::EYE eye) const;
    // Store into the addressed values that exist; never add values.
    void SetValue(NDcsFieldValue::EYE eye, const std::string& text);
    void SetValue(NDcsFieldValue::EYE eye, const char* text) { SetValue(eye, std::string(text)); }
    void SetValue(NDcsFieldValue::EYE eye, int value);
    void SetValue(NDcsFieldValue::EYE eye, double value);

    // Typed reads of the value at index `eye` (so BOTH_EYES addresses index 2).
    // An index past the values raises NUtils::NWException "ERR_EYE_INDEX"
    // (GetIntValue) or "ERR_INVALID_INDEX"; a record of another field type
    // raises "ERR_INT_INVALID_ARGUMENT", "ERR_DOUBLE_INVALID_ARGUMENT" or
    // "ERR_STRING_INVALID_ARGUMENT".
    int GetIntValue(NDcsFieldValue::EYE eye) const;
    double GetDoubleValue(NDcsFieldValue::EYE eye) const;
    std::string GetStringValue(NDcsFieldValue::EYE eye) const;

    // Copies the values into two job parameters (either may be null); a value
    // that is empty or unknown empties its parameter.
    void Parse(NUtils::NParam* right, NUtils::NParam* left) const;
    // Adds the line "label=right;left" built from two job parameters (the
    // right text alone when optional-chiral and both texts agree).
    void Parse(const std::string& label, const NUtils::NParam* right, const NUtils::NParam* left);
    // The line for two value texts; empty when both are empty.
    std::string FormatRecord(const std::string& right, const std::string& left) const;

    virtual bool IsValid() const { return true; }

    NDcsFieldValue::NDcsFieldType GetFieldType() const { return mFieldType; }
    bool IsOptionalChiral() const { return mOptionalChiral; }

protected:
    bool mOptionalChiral = false;
};

class NDcsRecordNonChiral : public NDcsRecordChiral {
public:
    NDcsRecordNonChiral(NDcsFieldValue::NDcsFieldType type, const std::string& text);

    using NDcsRecordChiral::ClearValue;
    using NDcsRecordChiral::GetDoubleValue;
    using NDcsRecordChiral::GetIntValue;
    using NDcsRecordChiral::GetStringValue;
    using NDcsRecordChiral::IsEmpty;
    using NDcsRecordChiral::Parse;
    using NDcsRecordChiral::SetValue;

    void ClearValue() { NDcsRecordChiral::ClearValue(NDcsFieldValue::RIGHT_EYE); }
    bool IsEmpty() const { return NDcsRecordChiral::IsEmpty(NDcsFieldValue::RIGHT_EYE); }
    void SetValue(int value) { NDcsRecordChiral::SetValue(NDcsFieldValue::RIGHT_EYE, value); }
    void SetValue(double value) { NDcsRecordChiral::SetValue(NDcsFieldValue::RIGHT_EYE, value); }
    void SetValue(const std::string& text) { NDcsRecordChiral::SetValue(NDcsFieldValue::RIGHT_EYE, text); }
    int GetIntValue() const { return NDcsRecordChiral::GetIntValue(NDcsFieldValue::RIGHT_EYE); }
    double GetDoubleValue() const { return NDcsRecordChiral::GetDoubleValue(NDcsFieldValue::RIGHT_EYE); }
    std::string GetStringValue() const { return NDcsRecordChiral::GetStringValue(NDcsFieldValue::RIGHT_EYE); }

    // The single value into every given parameter (either may be null).
    void Parse(NUtils::NParam* first, NUtils::NParam* second) const;
    // Adds the line "label=value" from one parameter (a boolean as 1 or 0).
    void Parse(const NUtils::NParam* parameter);

    bool IsValid() const override { return true; }
};
