/*
 * Converts lens type, lens index and host status between the text values of a record and job
 * parameters, in both directions. The Parse overloads taking writable parameters read the record
 * into them, while the const overloads build a line from the parameters and hand it to AddLine.
 * Targets are narrowed with dynamic_cast, so a null parameter or one of another type is skipped on
 * reading and gives an empty text on writing. The lens type is one integer shared by four key
 * tables, each owning its own bits; reading sums the codes found, and writing tests the same bits
 * table by table.
 */
#include "dcs/protocol/records/NDcsRecordLensType.h"

#include "dcs/protocol/records/NDcsRecordCustom.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWException.h"

#include <climits>
#include <memory>

// ---------------------------------------------------------------- LTYPE

NDcsRecordLTYPE::NDcsRecordLTYPE(const std::string& text) : NDcsRecordChiral(NDcsFieldValue::FIELD_TEXT, false, text)
{
}

const NDcsRecordLTYPE::Table& NDcsRecordLTYPE::LensTypes()
{
    // These codes are plain numbers in the low byte, not flags: TR is 3, which is not SV and BI
    // together. They are compared as a whole byte.
    static const Table table{{"SV", 1}, {"BI", 2}, {"TR", 3}, {"PR", 4}, {"QD", 5}, {"DS", 6}, {"NV", 7}};
    return table;
}

const NDcsRecordLTYPE::Table& NDcsRecordLTYPE::TrifocalPowers()
{
    // The codes occupy bits 8 to 11 as one number, so they stay clear of the low byte and of the
    // attribute bits from 12 up.
    static const Table table{{"40", 0x100}, {"60", 0x200}, {"70", 0x300}};
    return table;
}

const NDcsRecordLTYPE::Table& NDcsRecordLTYPE::Attributes()
{
    // One bit per key, so attributes combine freely with each other and with a lens type.
    static const Table table{{"CT", 1 << 12}, {"EX", 1 << 13}, {"FT", 1 << 14}, {"RD", 1 << 15}};
    return table;
}

const NDcsRecordLTYPE::Table& NDcsRecordLTYPE::MoreAttributes()
{
    static const Table table{{"AS", 1 << 20}, {"AT", 1 << 21}, {"LT", 1 << 22},
                             {"FF", 1 << 23}, {"SO", 1 << 24}, {"OR", 1 << 25}};
    return table;
}

void NDcsRecordLTYPE::SetValue(const std::string& text, const Table& table, NUtils::NIntParam& parameter)
{
    // Keys are searched as substrings, so their order and the separators don't matter, and a
    // repeated key counts once. "TR 60 FT AS" gives 3 + 0x200 + 0x4000 + 0x100000 = 0x104203.
    for (const auto& [key, code] : table) {
        if (text.find(key) != std::string::npos) {
            parameter.SetValue(parameter.GetRawValue() + code);
        }
    }
}

void NDcsRecordLTYPE::SetLensType(std::string& text, const Table& table, const NUtils::NIntParam& parameter)
{
    // The unknown mark stays if no key matches, and the two functions that append to the text then
    // leave it alone. This function must therefore run before them.
    text = NDcsFieldValue::mUnknownData;
    for (const auto& [key, code] : table) {
        if (code == (parameter.GetValue() & 0xFF)) {
            text = key;
        }
    }
}

void NDcsRecordLTYPE::SetTrifocalPower(std::string& text, const Table& table, const NUtils::NIntParam& parameter)
{
    if (text == NDcsFieldValue::mUnknownData) {
        return;
    }
    // Bits 8 to 11 equal to 0 match no key, so nothing is appended; 0x203 appends " 60".
    for (const auto& [key, code] : table) {
        if (code == (parameter.GetValue() & 0xF00)) {
            text += ' ' + key;
        }
    }
}

void NDcsRecordLTYPE::SetAdditionalOptions(std::string& text, const Table& table, const NUtils::NIntParam& parameter)
{
    if (text == NDcsFieldValue::mUnknownData) {
        return;
    }
    // The map iterates in key order, so attributes come out alphabetically within a table,
    // whatever order the host used.
    for (const auto& [key, code] : table) {
        if ((parameter.GetValue() & code) == code) {
            text += ' ' + key;
        }
    }
}

void NDcsRecordLTYPE::Parse(NUtils::NParam* right, NUtils::NParam* left)
{
    // The left lens never takes value 0: a single value serves the right lens only.
    const std::pair<NUtils::NParam*, unsigned> sides[] = {{right, 0u}, {left, 1u}};
    for (const auto& [target, index] : sides) {
        auto* type = dynamic_cast<NUtils::NIntParam*>(target);
        if (!type || !HasValue(index)) {
            continue;
        }
        const std::string& text = GetValue(index)->Get();
        // SetValue adds to what the parameter holds, so it has to start from 0 or codes of an
        // earlier value would be summed in. A side without a value was skipped above and keeps its
        // old type.
        type->SetValue(0);
        for (const Table* table : {&LensTypes(), &TrifocalPowers(), &Attributes(), &MoreAttributes()}) {
            SetValue(text, *table, *type);
        }
    }
}

std::string NDcsRecordLTYPE::ToText(const NUtils::NParam* parameter) const
{
    const auto* type = dynamic_cast<const NUtils::NIntParam*>(parameter);
    if (!type) {
        return {};
    }
    std::string text;
    SetLensType(text, LensTypes(), *type);
    SetTrifocalPower(text, TrifocalPowers(), *type);
    SetAdditionalOptions(text, Attributes(), *type);
    SetAdditionalOptions(text, MoreAttributes(), *type);
    return text;
}

void NDcsRecordLTYPE::Parse(const NUtils::NParam* right, const NUtils::NParam* left)
{
    AddLine((right || left) ? FormatRecord(ToText(right), ToText(left)) : std::string());
}

// ---------------------------------------------------------------- TIND

NDcsRecordINDEX::NDcsRecordINDEX(const std::string& text) : NDcsRecordChiral(NDcsFieldValue::FIELD_DECIMAL, false, text)
{
}

void NDcsRecordINDEX::Parse(NUtils::NParam* right, NUtils::NParam* left)
{
    const std::pair<NUtils::NParam*, unsigned> sides[] = {{right, 0u}, {left, 1u}};
    for (const auto& [target, index] : sides) {
        auto* value = dynamic_cast<NUtils::NDoubleParam*>(target);
        if (!value) {
            continue;
        }
        double index_value = kDefaultIndex;
        // Unlike the lens type, an absent or unreadable index still overwrites the parameter, with
        // the default.
        if (!NDcsCustom::ReadDecimal(*this, index, index_value)) {
            index_value = kDefaultIndex;
        }
        value->SetValue(index_value);
    }
}

void NDcsRecordINDEX::Parse(const NUtils::NParam* right, const NUtils::NParam* left)
{
    auto side = [](const NUtils::NParam* target) {
        const auto* value = dynamic_cast<const NUtils::NDoubleParam*>(target);
        return value ? value->ToString() : std::string();
    };
    AddLine((right || left) ? FormatRecord(side(right), side(left)) : std::string());
}

// ---------------------------------------------------------------- STATUS

NDcsRecordSTATUS::NDcsRecordSTATUS(const std::string& text) : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, text)
{
}

NDcsRecordSTATUS::NDcsRecordSTATUS(const std::string& label, unsigned int code, const std::string& text)
    : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, label)
{
    AddValue(std::make_unique<NDcsFieldValue>(DCS2STR(code)));
    AddValue(std::make_unique<NDcsFieldValue>(text));
    // The line is rendered from the values, so they have to be added first.
    mLine = ToString();
}

void NDcsRecordSTATUS::Parse(NUtils::NParam* code, NUtils::NParam* text)
{
    if (auto* codeParam = dynamic_cast<NUtils::NIntParam*>(code); codeParam && HasValue(0)) {
        int value = 0;
        try {
            value = GetValue(0)->GetInt();
        } catch (const NUtils::NWException&) {
            // A code beyond the integer range still reports a failure.
            value = GetValue(0)->Get()[0] == '-' ? INT_MIN : INT_MAX;
        }
        codeParam->SetValue(value);
    }
    // The message is handled independently of the code: either can be missing without stopping the
    // other.
    if (auto* textParam = dynamic_cast<NUtils::NStringParam*>(text); textParam && HasValue(1)) {
        textParam->SetValue(GetValue(1)->Get());
    }
}

void NDcsRecordSTATUS::Parse(const NUtils::NParam* code, const NUtils::NParam* text)
{
    const auto* codeParam = dynamic_cast<const NUtils::NIntParam*>(code);
    const auto* textParam = dynamic_cast<const NUtils::NStringParam*>(text);
    // Tests the pointers as passed, not the cast results: a parameter of an unexpected type still
    // produces a record, with that field empty.
    if (!code && !text) {
        AddLine(std::string());
        return;
    }
    AddLine(FormatRecord(codeParam ? codeParam->ToString() : std::string(),
                         textParam ? textParam->GetValue() : std::string()));
}
