/*
 * Carries lens data between record values and job parameters in both directions. Reading copies
 * the texts already held in mValues into the parameters; writing builds a complete line and hands
 * it to AddLine, while FormatRecord only returns such a line. The number setters format their
 * value and end in the text overload of SetValue. The non-chiral class builds on the same code but
 * reads value 0 for both of its targets.
 */
#include "dcs/protocol/records/NDcsRecordChiral.h"

#include <cstdio>

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NParam.h"
#include "nutils/text/NWException.h"

namespace {

std::string FixedTwoDecimals(double value)
{
    char text[400]; // room for the largest double in fixed notation
    // Rounds to two decimals, so 1.5 gives 1.50 and 0.004 gives 0.00. The largest double takes 309
    // digits, and with sign, point, decimals and terminator 314 characters, so nothing is cut off.
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

NDcsRecordChiral::NDcsRecordChiral(NDcsFieldValue::NDcsFieldType type, bool optionalChiral,
                                   const std::string& text)
    : NDcsRecord(text), mOptionalChiral(optionalChiral)
{
    // The field type is an inherited member, so it cannot stand in the initializer list.
    mFieldType = type;
}

void NDcsRecordChiral::ClearValue(NDcsFieldValue::EYE eye)
{
    SetValue(eye, std::string());
}

bool NDcsRecordChiral::IsEmpty(NDcsFieldValue::EYE eye) const
{
    switch (eye) {
    case NDcsFieldValue::RIGHT_EYE:
        return mValues.empty() || mValues[0]->IsEmpty();
    case NDcsFieldValue::LEFT_EYE:
        return mValues.size() < 2 || mValues[1]->IsEmpty();
    case NDcsFieldValue::BOTH_EYES:
        // One value alone counts as empty for both eyes, even if it has text and mOptionalChiral
        // is set: the flag plays no part here.
        return mValues.size() < 2 || (mValues[0]->IsEmpty() && mValues[1]->IsEmpty());
    }
    return true;
}

void NDcsRecordChiral::SetValue(NDcsFieldValue::EYE eye, const std::string& text)
{
    if ((eye == NDcsFieldValue::RIGHT_EYE || eye == NDcsFieldValue::BOTH_EYES) && !mValues.empty()) {
        mValues[0]->Set(text);
    }
    // Each eye is tested on its own, so BOTH_EYES on a record with one value stores the right text
    // and drops the left without an error.
    if ((eye == NDcsFieldValue::LEFT_EYE || eye == NDcsFieldValue::BOTH_EYES) && mValues.size() > 1) {
        mValues[1]->Set(text);
    }
}

void NDcsRecordChiral::SetValue(NDcsFieldValue::EYE eye, int value)
{
    SetValue(eye, std::to_string(value));
}

void NDcsRecordChiral::SetValue(NDcsFieldValue::EYE eye, double value)
{
    SetValue(eye, FixedTwoDecimals(value));
}

int NDcsRecordChiral::GetIntValue(NDcsFieldValue::EYE eye) const
{
    const auto index = static_cast<std::size_t>(eye);
    // The index is checked before the field type, so a short record of the wrong type reports the
    // index error.
    if (index >= mValues.size()) {
        throw NUtils::NWException(this, "ERR_EYE_INDEX");
    }
    if (mFieldType != NDcsFieldValue::FIELD_INTEGER && mFieldType != NDcsFieldValue::FIELD_INTEGER_OTHER) {
        throw NUtils::NWException(this, "ERR_INT_INVALID_ARGUMENT");
    }
    return mValues[index]->GetInt();
}

double NDcsRecordChiral::GetDoubleValue(NDcsFieldValue::EYE eye) const
{
    const auto index = static_cast<std::size_t>(eye);
    if (index >= mValues.size()) {
        throw NUtils::NWException(this, "ERR_INVALID_INDEX");
    }
    if (mFieldType != NDcsFieldValue::FIELD_DECIMAL && mFieldType != NDcsFieldValue::FIELD_DECIMAL_OTHER) {
        throw NUtils::NWException(this, "ERR_DOUBLE_INVALID_ARGUMENT");
    }
    return mValues[index]->GetFloat();
}

std::string NDcsRecordChiral::GetStringValue(NDcsFieldValue::EYE eye) const
{
    const auto index = static_cast<std::size_t>(eye);
    if (index >= mValues.size()) {
        throw NUtils::NWException(this, "ERR_INVALID_INDEX");
    }
    // Numbers are not handed out as text here: only FIELD_TEXT records pass, although each value
    // is stored through its text.
    if (mFieldType != NDcsFieldValue::FIELD_TEXT) {
        throw NUtils::NWException(this, "ERR_STRING_INVALID_ARGUMENT");
    }
    return mValues[index]->Get();
}

void NDcsRecordChiral::Parse(NUtils::NParam* right, NUtils::NParam* left) const
{
    if (right) {
        if (HasValue(0)) {
            right->SetValueAsString(mValues[0]->Get(), false, nullptr, true);
        } else {
            right->SetEmpty(true);
        }
    }
    if (left) {
        if (HasValue(1)) {
            // The single value serves the left eye only when no second value exists. A second
            // value that is present but empty fails the size test and empties the left parameter.
            left->SetValueAsString(mValues[1]->Get(), false, nullptr, true);
        } else if (mOptionalChiral && mValues.size() == 1 && HasValue(0)) {
            left->SetValueAsString(mValues[0]->Get(), false, nullptr, true);
        } else {
            left->SetEmpty(true);
        }
    }
}

void NDcsRecordChiral::Parse(const std::string& label, const NUtils::NParam* right, const NUtils::NParam* left)
{
    if (!right && !left) {
        return;
    }
    const std::string rightText = right ? right->ToString() : std::string();
    const std::string leftText = left ? left->ToString() : std::string();
    // Both parameters must be given for the short form. With right null and left "3" the line
    // keeps its separator, "label=;3", so the 3 stays in the left position.
    const bool agree = mOptionalChiral && right && left && rightText == leftText;
    std::string line = label + mLabelSeparator + rightText;
    if (!agree) {
        line += mFieldSeparator;
        line += leftText;
    }
    AddLine(line);
}

std::string NDcsRecordChiral::FormatRecord(const std::string& right, const std::string& left) const
{
    if (right.empty() && left.empty()) {
        return {};
    }
    std::string line = (mLabel ? mLabel->Get() : std::string()) + mLabelSeparator + right;
    // At least one text is filled here, so equal texts mean a real common value: 2.50 twice is
    // written once, while 2.50 and an empty left text keep the separator.
    if (!(mOptionalChiral && right == left)) {
        line += mFieldSeparator;
        line += left;
    }
    return line;
}

// Passing true for optional-chiral lets the inherited two-eye writers shorten equal texts to one
// value.
NDcsRecordNonChiral::NDcsRecordNonChiral(NDcsFieldValue::NDcsFieldType type, const std::string& text)
    : NDcsRecordChiral(type, true, text)
{
}

void NDcsRecordNonChiral::Parse(NUtils::NParam* first, NUtils::NParam* second) const
{
    for (NUtils::NParam* parameter : {first, second}) {
        if (!parameter) {
            continue;
        }
        if (HasValue(0)) {
            parameter->SetValueAsString(mValues[0]->Get(), false, nullptr, true);
        } else {
            parameter->SetEmpty(true);
        }
    }
}

void NDcsRecordNonChiral::Parse(const NUtils::NParam* parameter)
{
    if (!parameter) {
        return;
    }
    // A switch goes out as 1 or 0, the operator's switches included.
    const auto* boolean = dynamic_cast<const NUtils::NBoolParam*>(parameter);
    // An empty parameter still adds its line; only a null one adds none.
    const std::string text = boolean ? boolean->ToStringAsNumber() : parameter->ToString();
    AddLine((mLabel ? mLabel->Get() : std::string()) + mLabelSeparator + text);
}
