#pragma once
// A generic DCS record: a label and its field values, decoded from and
// rendered to one line of the form LABEL=value;value;...

#include "dcs/protocol/NDcsElement.h"
#include "dcs/protocol/NDcsFieldValue.h"
#include "dcs/protocol/NDcsLabel.h"

#include <memory>
#include <string>
#include <vector>

#include "nutils/text/NWLanguage.h"

class NDcsRecord : public NDcsElement, public NUtils::NWLanguage {
public:
    static constexpr char mFieldSeparator = ';';
    static constexpr char mLabelSeparator = '=';
    static constexpr char mCodeSeparator = ',';

    NDcsRecord();
    // Without '=' the text is the label alone (no values, empty source line);
    // otherwise the text is added as a line (AddLine).
    explicit NDcsRecord(const std::string& text);
    NDcsRecord(const NDcsRecord& other);
    NDcsRecord& operator=(const NDcsRecord& other);
    ~NDcsRecord() override;

    // Appends the text to the source line, then decodes it.
    void AddLine(const std::string& text);
    // Decodes a line into this record without touching the source line.
    void DecodeLine(const std::string& text);

    NDcsLabel* GetLabel() const { return mLabel.get(); }
    bool HasLabelSeparator() const { return mLine.find(mLabelSeparator) != std::string::npos; }
    unsigned int GetNumberOfValue() const { return static_cast<unsigned int>(mValues.size()); }
    // Raises NUtils::NWException "ERR_INVALID_INDEX" past the last value.
    NDcsFieldValue* GetValue(unsigned int index) const;
    // The index holds a value that is neither empty nor unknown.
    bool HasValue(unsigned int index) const;
    // Appends the value; the record takes ownership.
    void AddValue(NDcsFieldValue* value);
    void AddValue(std::unique_ptr<NDcsFieldValue> value);
    // LABEL=v1;v2;... ; empty text without a label or with an empty label.
    virtual std::string ToString() const;

    // The record's source line (what the record-line file form writes).
    std::string mLine;

protected:
    NDcsFieldValue::NDcsFieldType mFieldType = NDcsFieldValue::FIELD_NONE;
    std::unique_ptr<NDcsLabel> mLabel;
    // The values in order. A decoded line keeps its values together in one
    // block (a packet holds thousands of them); added values are held on
    // their own. Neither moves once added.
    std::vector<NDcsFieldValue*> mValues;

private:
    std::unique_ptr<NDcsFieldValue[]> mFirstBlock;
    std::vector<std::unique_ptr<NDcsFieldValue[]>> mMoreBlocks;
    std::vector<std::unique_ptr<NDcsFieldValue>> mAddedValues;
};

// Texts of the records (module "NDcs", class "NDcsRecord").
class NDcsRecord_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsRecord_Language();
    void DefineText() override;
};
