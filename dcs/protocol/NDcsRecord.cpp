#include "dcs/protocol/NDcsRecord.h"

#include "nutils/text/NWException.h"

NDcsRecord_Language::NDcsRecord_Language() : NUtils::NWLanguageDefinition("NDcs", "NDcsRecord")
{
    LoadText();
}

void NDcsRecord_Language::DefineText()
{
    SetText("ERR_INVALID_INDEX", "Index out of range.");
    SetText("ERR_EYE_INDEX", "Eye Index out of range.");
    SetText("ERR_INT_INVALID_ARGUMENT", "NDcdRecordChiral::GetIntValue: Invalid Argument.");
    SetText("ERR_DOUBLE_INVALID_ARGUMENT", "NDcdRecordChiral::GetDoubleValue - Invalid Argument.");
    SetText("ERR_STRING_INVALID_ARGUMENT", "NDcdRecordChiral::GetStringValue - Invalid Argument.");
}

namespace {
NUtils::NWClassID RecordClassId()
{
    NDcsRecord_Language table;
    return table.GetClassID();
}
} // namespace

NDcsRecord::NDcsRecord() : NUtils::NWLanguage(RecordClassId()) {}

NDcsRecord::NDcsRecord(const std::string& text) : NDcsRecord()
{
    if (text.find(mLabelSeparator) == std::string::npos) {
        mLabel = std::make_unique<NDcsLabel>(text);
    } else {
        AddLine(text);
    }
}

NDcsRecord::NDcsRecord(const NDcsRecord& other) : NDcsRecord()
{
    *this = other;
}

NDcsRecord& NDcsRecord::operator=(const NDcsRecord& other)
{
    if (this == &other) {
        return *this;
    }
    if (other.mLabel) {
        mLabel = std::make_unique<NDcsLabel>(other.mLabel->Get());
    } else {
        mLabel.reset();
    }
    // Values already held stay ahead of the copies.
    std::vector<std::unique_ptr<NDcsFieldValue>> copies;
    copies.reserve(other.mValues.size());
    for (const auto& value : other.mValues) {
        copies.push_back(std::make_unique<NDcsFieldValue>(value->Get()));
    }
    for (auto& copy : copies) {
        mValues.push_back(std::move(copy));
    }
    return *this;
}

NDcsRecord::~NDcsRecord() = default;

void NDcsRecord::AddLine(const std::string& text)
{
    mLine += text;
    DecodeLine(text);
}

void NDcsRecord::DecodeLine(const std::string& text)
{
    const std::string line = Trim(text);
    if (!mLabel) {
        mLabel = std::make_unique<NDcsLabel>(std::string());
    }
    std::string valueText;
    const auto separator = line.find(mLabelSeparator);
    if (separator != std::string::npos) {
        mLabel->Set(line.substr(0, separator));
        valueText = Trim(line.substr(separator + 1));
    } else {
        valueText = line;
    }

    std::vector<std::string> fields;
    Split(valueText, std::string(1, mFieldSeparator), fields);
    for (const auto& rawField : fields) {
        const std::string field = Trim(rawField);
        std::string::size_type start = 0;
        while (true) {
            const auto comma = field.find(mCodeSeparator, start);
            if (comma == std::string::npos) {
                mValues.push_back(std::make_unique<NDcsFieldValue>(field.substr(start)));
                break;
            }
            mValues.push_back(std::make_unique<NDcsFieldValue>(field.substr(start, comma - start)));
            start = comma + 1;
        }
    }
}

NDcsFieldValue* NDcsRecord::GetValue(unsigned int index) const
{
    if (index >= mValues.size()) {
        throw NUtils::NWException(this, "ERR_INVALID_INDEX");
    }
    return mValues[index].get();
}

bool NDcsRecord::HasValue(unsigned int index) const
{
    return index < mValues.size() && !mValues[index]->IsEmpty() && !mValues[index]->IsUnknown();
}

void NDcsRecord::AddValue(NDcsFieldValue* value)
{
    AddValue(std::unique_ptr<NDcsFieldValue>(value));
}

void NDcsRecord::AddValue(std::unique_ptr<NDcsFieldValue> value)
{
    if (value) {
        mValues.push_back(std::move(value));
    }
}

std::string NDcsRecord::ToString() const
{
    if (!mLabel || mLabel->Get().empty()) {
        return {};
    }
    std::string result = mLabel->Get();
    result += mLabelSeparator;
    for (std::size_t i = 0; i < mValues.size(); ++i) {
        if (i > 0) {
            result += mFieldSeparator;
        }
        result += mValues[i]->Get();
    }
    return result;
}
