#include "dcs/protocol/NDcsRecord.h"

#include "nutils/text/NWException.h"
#include "nutils/text/NWTranslator.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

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
    SetText("ERR_RECORD_REFUSED", "The job's record <%STRING_A%> cannot be used.");
    SetText("ERR_RECORD_TOO_LONG", "The record holds %INT_A% characters; a job's record holds at most %INT_B%.");
}

namespace {
NUtils::NWClassID RecordClassId()
{
    // Building the text table asks whether this thread has seen the texts
    // registered, which only changes when the text store is erased (a new
    // generation): a packet's hundreds of records ask once per generation.
    struct Cached {
        unsigned generation = 0;
        std::optional<NUtils::NWClassID> id;
    };
    thread_local Cached cached;
    const unsigned generation = NUtils::NWTranslator::GetGeneration();
    if (!cached.id || cached.generation != generation) {
        NDcsRecord_Language table;
        cached.id = table.GetClassID();
        cached.generation = generation;
    }
    return *cached.id;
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
    for (const NDcsFieldValue* value : other.mValues) {
        copies.push_back(std::make_unique<NDcsFieldValue>(value->Get()));
    }
    for (auto& copy : copies) {
        AddValue(std::move(copy));
    }
    return *this;
}

NDcsRecord::~NDcsRecord() = default;

void NDcsRecord::AddLine(const std::string& text)
{
    mLine += text;
    DecodeLine(text);
}

namespace {

// The text without blanks at its ends (the same cut as NDcsElement::Trim),
// as a view into it.
std::string_view TrimmedView(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace

void NDcsRecord::DecodeLine(const std::string& text)
{
    // Every packet line comes through here (a trace packet holds hundreds),
    // so the line is cut up in place rather than into copies. The fields are
    // the runs between ';' (trailing separators give one empty field), each
    // trimmed and cut again at ',' into values.
    const std::string_view line = TrimmedView(text);
    if (!mLabel) {
        mLabel = std::make_unique<NDcsLabel>(std::string());
    }
    std::string_view valueText = line;
    const auto separator = line.find(mLabelSeparator);
    if (separator != std::string_view::npos) {
        mLabel->Set(std::string(line.substr(0, separator)));
        valueText = TrimmedView(line.substr(separator + 1));
    }

    std::size_t pieces = 2;
    for (const char c : valueText) {
        pieces += (c == mFieldSeparator || c == mCodeSeparator) ? 1 : 0;
    }
    const std::size_t needed = mValues.size() + pieces;
    if (needed > mValues.capacity()) {
        // Grown geometrically, so that lines added one after another stay linear.
        mValues.reserve(std::max(needed, 2 * mValues.capacity()));
    }
    // One block for the line's values: there are at most `pieces` of them
    // (one more field than ';', one more value per ',', one empty field at
    // the end). The block is held before it is filled.
    NDcsFieldValue* block = nullptr;
    {
        auto owned = std::make_unique<NDcsFieldValue[]>(pieces);
        block = owned.get();
        if (!mFirstBlock) {
            mFirstBlock = std::move(owned);
        } else {
            mMoreBlocks.push_back(std::move(owned));
        }
    }
    std::size_t used = 0;
    const auto addField = [this, block, pieces, &used](std::string_view rawField) {
        const std::string_view field = TrimmedView(rawField);
        std::string_view::size_type start = 0;
        while (true) {
            const auto comma = field.find(mCodeSeparator, start);
            const std::string_view value =
                field.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (used == pieces) {
                throw std::logic_error("NDcsRecord::DecodeLine: more values than pieces");
            }
            block[used] = NDcsFieldValue::FromView(value);
            mValues.push_back(&block[used]);
            ++used;
            if (comma == std::string_view::npos) {
                break;
            }
            start = comma + 1;
        }
    };
    const auto lastField = valueText.find_last_not_of(mFieldSeparator);
    const std::string_view fields =
        lastField == std::string_view::npos ? std::string_view() : valueText.substr(0, lastField + 1);
    std::string_view::size_type start = 0;
    while (true) {
        const auto next = fields.find(mFieldSeparator, start);
        if (next == std::string_view::npos) {
            addField(fields.substr(start));
            break;
        }
        addField(fields.substr(start, next - start));
        start = next + 1;
    }
    if (valueText.empty() || valueText.back() == mFieldSeparator) {
        addField(std::string_view());
    }
}

NDcsFieldValue* NDcsRecord::GetValue(unsigned int index) const
{
    if (index >= mValues.size()) {
        throw NUtils::NWException(this, "ERR_INVALID_INDEX");
    }
    return mValues[index];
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
        mValues.push_back(value.get());
        mAddedValues.push_back(std::move(value));
    }
}

std::string NDcsRecord::ToString() const
{
    if (!mLabel || mLabel->Get().empty()) {
        return {};
    }
    // Sized once: a trace line holds ten values and more.
    std::size_t size = mLabel->Get().size() + 1 + mValues.size();
    for (const NDcsFieldValue* value : mValues) {
        size += value->Get().size();
    }
    std::string result;
    result.reserve(size);
    result += mLabel->Get();
    result += mLabelSeparator;
    for (std::size_t i = 0; i < mValues.size(); ++i) {
        if (i > 0) {
            result += mFieldSeparator;
        }
        result += mValues[i]->Get();
    }
    return result;
}
